// What the image trace and background removal dialogs share: taking in an
// image (file dialog, web-view drop, native drop path), its working copy,
// the preview backgrounds, and the live preview's "newest request wins"
// runner (ZVX.imageIntake).
//
// Invariants:
// - A preview result is shown only when no newer request was made after
//   it; an older result that arrives late is dropped.
// - A run asked for while one is in flight waits for it: previews go to the
//   native command one after another.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_NOT_IMAGE = '画像ファイルを選択してください';
  var MSG_LOADING = '読み込み中…';
  var PREV_BGS = [['checker', '市松'], ['#ffffff', '白'], ['#e6e9eb', '薄グレー'], ['#9aa2a8', 'グレー'], ['#454b50', '濃グレー']];

  var esc = function (s) { return ZVX.esc(s); };
  function errText(e) { return ZVX.host && ZVX.host.errorText ? ZVX.host.errorText(e) : String(e && e.message || e); }
  function baseName(p) { return String(p || '').split('/').pop(); }
  function stem(name) { var b = baseName(name); var i = b.lastIndexOf('.'); return i > 0 ? b.slice(0, i) : b; }

  /** Promise of the decoded image of a data URL, or null. */
  function decode(src) {
    if (ZVX.imgData && typeof ZVX.imgData.decode === 'function') return ZVX.imgData.decode(src);
    return new Promise(function (resolve) {
      var img = new Image();
      img.onload = function () { resolve(img); };
      img.onerror = function () { resolve(null); };
      img.src = src;
    });
  }

  /**
   * The working copy: scaled to fit max pixels on its longest side and
   * re-encoded as PNG; an image that fits, or that cannot be drawn, as it is.
   * @returns {Promise<string>}
   */
  function workingCopy(dataUrl, max) {
    return decode(dataUrl).then(function (img) {
      if (!img) return dataUrl;
      var w = img.naturalWidth, h = img.naturalHeight;
      var scale = Math.min(1, max / Math.max(w, h, 1));
      if (!(w > 0 && h > 0) || scale >= 1) return dataUrl;
      try {
        var c = document.createElement('canvas');
        c.width = Math.max(1, Math.round(w * scale));
        c.height = Math.max(1, Math.round(h * scale));
        c.getContext('2d').drawImage(img, 0, 0, c.width, c.height);
        var out = c.toDataURL('image/png');
        return /^data:image\/png/.test(out) ? out : dataUrl;
      } catch (e) {
        return dataUrl;
      }
    });
  }

  /** The drop area's markup. */
  function dropHtml(cls) {
    return '<div class="zit-drop ' + cls + '" tabindex="0" role="button">クリックして画像を選択（またはドラッグ＆ドロップ）' +
      '<small>PNG / JPEG / WebP / GIF / BMP</small></div><input type="file" class="zit-file" accept="image/*" hidden>';
  }

  /**
   * The drop area and the two panes: the source image and the preview.
   * @param {string} dropCls  the drop target class the native drop routing looks for
   * @param {string} title  the preview pane's heading
   * @param {string} inner  the preview pane's content before a result
   * @param {string} busyText  the overlay while a preview runs
   */
  function leftHtml(dropCls, title, inner, busyText) {
    return dropHtml(dropCls) +
      '<div class="zit-panes"><div class="zit-pane"><h4>元画像</h4><div class="zit-view zit-src">未選択</div></div>' +
      '<div class="zit-pane"><h4>' + esc(title) + '</h4><div class="zit-view zit-prev">' + inner +
      '<div class="zit-busy" hidden>' + esc(busyText) + '</div></div></div></div>';
  }

  /** Shows the working copy in the source pane. */
  function showSource(view, url) {
    view.innerHTML = '';
    var img = document.createElement('img');
    img.alt = '';
    img.src = url;
    view.appendChild(img);
  }

  /** A status line setter: plain text, red for errors. */
  function statusLine(el) {
    return function (text, err) {
      el.textContent = text || '';
      el.classList.toggle('err', !!err);
    };
  }

  /** The background swatches' markup. */
  function bgsHtml() {
    return '<span class="zit-bgs">' + PREV_BGS.map(function (b, i) {
      return '<button type="button" data-bg="' + esc(b[0]) + '" title="' + esc(b[1]) + '" class="' + (b[0] === 'checker' ? 'checker' : '') +
        (i ? '' : ' on') + '"' + (b[0] === 'checker' ? '' : ' style="background:' + esc(b[0]) + '"') + '></button>';
    }).join('') + '</span>';
  }

  /** Shows a background on a view; wires the swatches in `bar`. */
  function wireBgs(bar, view) {
    bar.addEventListener('click', function (e) {
      var b = e.target.closest('button[data-bg]');
      if (!b) return;
      Array.prototype.forEach.call(bar.querySelectorAll('button[data-bg]'), function (x) { x.classList.toggle('on', x === b); });
      var v = b.getAttribute('data-bg');
      view.classList.toggle('checker', v === 'checker');
      view.style.background = v === 'checker' ? '' : v;
    });
    view.classList.add('checker');
  }

  /**
   * Wires a drop area. Every file dropped, picked or handed over is a new
   * request; reading and scaling take longer for big images, so only the
   * newest request may reach onImage or the status line: the last file the
   * user gave wins, whichever finishes last.
   * @param {Element} drop  the area (its next sibling is the hidden file input)
   * @param {{workMax: number, status: function(string, boolean=):void, alive: function():boolean,
   *   onImage: function(string, string):void}} o  onImage gets the working copy and the file name
   */
  function wireDrop(drop, o) {
    var input = drop.parentNode.querySelector('.zit-file');
    var seq = 0;
    function current(req) { return req === seq && o.alive(); }
    function status(req, text, err) { if (current(req)) o.status(text, err); }
    function take(dataUrl, name, req) {
      if (req === undefined) req = ++seq;
      if (!/^data:image\//i.test(dataUrl)) { status(req, MSG_NOT_IMAGE, true); return Promise.resolve(); }
      return workingCopy(dataUrl, o.workMax).then(function (url) { if (current(req)) o.onImage(url, name); });
    }
    function takeFile(file) {
      var req = ++seq;
      if (!file) return Promise.resolve();
      if (!/^image\//.test(file.type || '')) { status(req, MSG_NOT_IMAGE, true); return Promise.resolve(); }
      return ZVX.imgData.readBlob(file).then(function (url) { return current(req) ? take(url, file.name, req) : undefined; },
        function (e) { status(req, '画像を読み込めません: ' + errText(e), true); });
    }
    function takePath(path) {
      var req = ++seq;
      o.status(MSG_LOADING);
      return Promise.resolve().then(function () { return ZVX.host.readFileDataUrl(path); }).then(function (url) {
        if (current(req)) return take(String(url || ''), baseName(path), req);
        return undefined;
      }, function (e) { status(req, '画像を読み込めません: ' + errText(e), true); });
    }
    function choose() {
      if (ZVX.host && ZVX.host.isNative && typeof ZVX.host.pickImageFile === 'function') {
        Promise.resolve(ZVX.host.pickImageFile()).then(function (p) { if (p && o.alive()) takePath(String(p)); },
          function (e) { o.status('画像を読み込めません: ' + errText(e), true); });
        return;
      }
      input.value = '';
      input.click();
    }
    drop.addEventListener('click', choose);
    drop.addEventListener('keydown', function (e) {
      if (e.key === ' ' || (e.key === 'Enter' && !e.ctrlKey && !e.metaKey)) { e.preventDefault(); e.stopPropagation(); choose(); }
    });
    input.addEventListener('change', function () { takeFile(input.files && input.files[0]); });
    drop.addEventListener('dragover', function (e) { e.preventDefault(); drop.classList.add('over'); });
    drop.addEventListener('dragleave', function () { drop.classList.remove('over'); });
    drop.addEventListener('drop', function (e) {
      e.preventDefault();
      drop.classList.remove('over');
      var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f) takeFile(f);
    });
    drop.__zvxOnDropPath = function (path) { if (path) takePath(String(path)); };
    return { takePath: takePath, takeFile: takeFile, takeDataUrl: take };
  }

  /**
   * The live preview's runner: `schedule` runs after `delay` ms of quiet,
   * `now` at once; each run gets a request number and its result reaches
   * `show` only while no newer request was made.
   * @param {number} delay
   * @param {function():Promise<*>} work  one native call
   * @param {{show: function(*):void, fail: function(*):void, busy: function(boolean):void}} o
   */
  function latestRunner(delay, work, o) {
    var seq = 0, timer = null, chain = Promise.resolve();
    function run() {
      if (timer) { clearTimeout(timer); timer = null; }
      var req = ++seq;
      o.busy(true);
      chain = chain.then(function () {
        // A request overtaken while it waited its turn is not sent at all.
        if (req !== seq) return undefined;
        return Promise.resolve().then(work).then(function (v) {
          if (req === seq) { o.busy(false); o.show(v); }
        }, function (e) {
          if (req === seq) { o.busy(false); o.fail(e); }
        });
      });
      return chain;
    }
    return {
      schedule: function () { if (timer) clearTimeout(timer); timer = setTimeout(run, delay); },
      now: run,
      /** Runs a scheduled preview at once and waits for the one in flight. */
      settle: function () { return timer ? run() : chain; },
      cancel: function () { if (timer) clearTimeout(timer); timer = null; seq++; }
    };
  }

  ZVX.imageIntake = {
    PREV_BGS: PREV_BGS, leftHtml: leftHtml, showSource: showSource, statusLine: statusLine, bgsHtml: bgsHtml, wireBgs: wireBgs, wireDrop: wireDrop,
    workingCopy: workingCopy, latestRunner: latestRunner, stem: stem, errText: errText
  };
})();
