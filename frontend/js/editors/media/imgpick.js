// The image source picker (ZVX.imageSource): one control that every
// image-bearing editor places to choose an image, embedded as a data URL or
// referenced by path, from a file dialog, a drop, the clipboard or a typed
// path or URL; EPS files arrive converted. With illustrations allowed it
// gains a second tab that picks icons of the icon store instead.
//
// Invariants:
// - `src` changes only through setValue, which tells the editor each time.
// - Every read is numbered: an answer that arrives after a newer request
//   started (a second file, a mode switch, more typing) is dropped.
// - A failure leaves the value as it was and says why in the information line.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DEFAULT_MAX = 1600;
  var MIN_MAX = 64;
  var DISPLAY_LIMIT = 1600;
  var CHECK_DELAY_MS = 300;
  var WARN_BYTES = 2 * 1024 * 1024;
  var SCRIPT_URL = /^\s*javascript:/i;
  var WEB_URL = /^(https?:\/\/|\/\/)/i;

  var esc = function (s) { return ZVX.esc(s); };
  var D = function () { return ZVX.imgData; };
  function hostNative() { return !!(ZVX.host && ZVX.host.isNative); }
  function errText(e) { return ZVX.host && ZVX.host.errorText ? ZVX.host.errorText(e) : String(e && e.message || e); }
  function isPlaceholder(v) { return !v || v === ZVX.IMG_PLACEHOLDER; }
  function baseName(p) { return String(p || '').split('/').pop(); }

  // Web views draw no TIFF: the native side hands it over as PNG, and a
  // typed path to one would be a broken image in the saved page.
  var TIFF_PATH = /\.tiff?$/i;
  var TIFF_EMBEDDED = 'TIFF を PNG に変換して埋め込みました';
  var TIFF_SWITCHED = 'TIFF はブラウザが表示できないため、PNG に変換して「埋め込み」で取り込みました';
  var TIFF_TYPED = 'TIFF はブラウザが表示できないため、パスでは使えません。「画像ファイルを選択…」かドロップで取り込むと PNG に変換して埋め込みます';

  /**
   * The data URL when the web view draws it as an image; otherwise a
   * rejection with the picker's own word, so that no broken image is ever
   * embedded (a file of another kind, or a damaged one).
   */
  function shownImage(url, name) {
    var refused = '画像として表示できないファイルです: ' + name;
    if (!/^data:image\//i.test(url)) return Promise.reject(new Error(refused));
    return new Promise(function (resolve, reject) {
      var img = new Image();
      img.onload = function () { resolve(url); };
      img.onerror = function () { reject(new Error(refused + '（壊れているか、対応していない形式です）')); };
      img.src = url;
    });
  }

  var EPS_KIND = { illustrator: 'Illustrator の EPS', photo: '写真の EPS', postscript: 'PostScript の EPS' };

  /** The note shown after an EPS conversion (its parts joined by "。"). */
  function epsNote(r, switched) {
    var parts = [(EPS_KIND[r.kind] || 'EPS') + ' を' + (r.isVector ? 'ベクター（SVG）' : '画像') + 'に変換しました'];
    if (Array.isArray(r.pixelSize) && r.pixelSize.length === 2) parts.push(r.pixelSize[0] + '×' + r.pixelSize[1] + ' px');
    if (switched) parts.push('EPS はブラウザが表示できないため「埋め込み」で取り込みました');
    if (Array.isArray(r.notes) && r.notes.length) parts.push(r.notes.join(' / '));
    return parts.join('。');
  }

  function pickerHtml() {
    return '<div class="zvx-imgpick-prev"><img alt=""></div>' +
      '<div class="zvx-imgpick-ctl">' +
      '<label class="zvx-imgpick-row">取り込み方法 <select class="zvx-imgpick-mode">' +
      '<option value="embed">埋め込み（単一HTMLに含める）</option><option value="ref">ファイル参照（パスで指定）</option></select></label>' +
      '<div class="zvx-imgpick-row">' +
      '<button type="button" class="zvx-tb-btn zvx-imgpick-file">画像ファイルを選択…</button>' +
      '<button type="button" class="zvx-tb-btn zvx-imgpick-paste" title="クリップボードの画像を貼り付け（Ctrl+V）">クリップボードから貼り付け</button>' +
      '<button type="button" class="zvx-tb-btn zvx-imgpick-clear">クリア</button>' +
      '<span class="zvx-imgpick-hint">またはウインドウにドラッグ＆ドロップ</span></div>' +
      '<div class="zvx-imgpick-row zvx-imgpick-embedonly"><label><input type="checkbox" class="zvx-imgpick-resize" checked> 埋め込み時に長辺</label>' +
      '<input type="number" class="zvx-imgpick-max" value="' + DEFAULT_MAX + '" min="' + MIN_MAX + '" step="100"> px まで縮小</div>' +
      '<label class="zvx-imgpick-row zvx-imgpick-urlrow">URL / パス <input type="text" class="zvx-imgpick-url"></label>' +
      '<div class="zvx-imgpick-info"></div>' +
      '<input type="file" class="zvx-imgpick-input" accept="image/*,.eps" hidden>' +
      '</div>';
  }

  /* {==================================================================
     Ctrl+V routing: one receiver among the pickers of the topmost dialog
     =================================================================== */

  var pasteTargets = [];

  function isField(t) {
    if (!t || t.nodeType !== 1) return false;
    var n = t.localName;
    return n === 'input' || n === 'textarea' || n === 'select' || !!t.isContentEditable;
  }

  /** The picker that takes Ctrl+V: the last one holding the focus, else the last in the page. */
  function chosenReceiver() {
    var live = pasteTargets.filter(function (p) { return document.contains(p.el); });
    if (!live.length) return null;
    var active = document.activeElement;
    var focused = live.filter(function (p) { return p.el.contains(active); });
    if (focused.length) return focused[focused.length - 1];
    var ordered = Array.prototype.slice.call(document.querySelectorAll('.zvx-imgpick'));
    var last = null;
    ordered.forEach(function (el) { live.forEach(function (p) { if (p.el === el) last = p; }); });
    return last;
  }

  /* }================================================================== */

  /**
   * Builds one picker.
   * @param {string} initial  the value the editor starts with
   * @param {Object} [options]  onChange, onChanged, initialAbsPath, allowIllust, initialKind, initialIllust
   * @returns {{el: Element, getSrc: Function, getAbsPath: Function, setSrc: Function, getKind: Function, getIllust: Function}}
   */
  function imageSource(initial, options) {
    var o = options || {};
    var st = {
      src: String(initial || ''),
      absPath: o.initialAbsPath ? String(o.initialAbsPath) : '',
      lastPath: o.initialAbsPath ? String(o.initialAbsPath) : null,
      preview: '',
      note: null,
      kind: 'image',
      illust: copyIllust(o.initialIllust)
    };
    var seq = 0;         // every read or check takes the next number
    var pasting = false;
    var checkTimer = 0;

    var pick = document.createElement('div');
    pick.className = 'zvx-imgpick';
    pick.innerHTML = pickerHtml();
    var q = function (s) { return pick.querySelector(s); };
    var modeSel = q('.zvx-imgpick-mode'), field = q('.zvx-imgpick-url'), info = q('.zvx-imgpick-info');
    var resizeBox = q('.zvx-imgpick-resize'), maxBox = q('.zvx-imgpick-max'), prevImg = q('.zvx-imgpick-prev img');
    modeSel.value = st.absPath ? 'ref' : 'embed';

    var illustAllowed = !!o.allowIllust && !!ZVX.illustCell;
    var root = pick, tabs = null;
    if (illustAllowed) {
      root = document.createElement('div');
      root.className = 'zvx-imgsrc';
      root.innerHTML = '<div class="zvx-imgsrc-tabs"><button type="button" class="zvx-imgsrc-tab" data-tab="image">画像</button>' +
        '<button type="button" class="zvx-imgsrc-tab" data-tab="illust">イラスト</button></div>' +
        '<div class="zvx-imgsrc-pane" data-pane="image"></div>' +
        '<div class="zvx-imgsrc-pane" data-pane="illust"><div class="zvx-illsrc-box"></div><div class="zvx-illsrc-panel"></div></div>';
      root.querySelector('[data-pane="image"]').appendChild(pick);
      tabs = root;
      st.kind = o.initialKind === 'illust' ? 'illust' : 'image';
      buildIllustPanel();
    }

    function copyIllust(m) {
      var layers = m && Array.isArray(m.layers) ? m.layers.map(function (l) { return Object.assign({}, l); }) : [];
      return { layers: layers, raw: m && typeof m.raw === 'string' ? m.raw : '' };
    }

    function isRef() { return modeSel.value === 'ref'; }
    function alive() { return document.contains(pick); }

    /** The embed limit: the box's value (at least 64, 1600 when empty) when ticked, else 0. */
    function boxLimit() {
      if (!resizeBox.checked) return 0;
      var n = parseInt(maxBox.value, 10);
      return Math.max(MIN_MAX, isFinite(n) ? n : DEFAULT_MAX);
    }

    function changed() { if (typeof o.onChanged === 'function') o.onChanged(); }

    /* ---- display ---- */

    function infoLine() {
      if (st.note) return st.note;
      if (isRef()) {
        return { text: st.absPath ? 'ファイル参照（HTMLに画像は埋め込まれません。画像ファイルは別途必要）'
          : '参照する画像をドロップ／選択、または下の欄にパスを入力してください', warn: false };
      }
      if (D().isDataUrl(st.src) && !isPlaceholder(st.src)) {
        var n = D().bytes(st.src);
        var big = n > WARN_BYTES;
        return { text: '埋め込みサイズ 約 ' + D().sizeText(n) + (big ? ' ⚠ 大きめです。縮小をご検討ください' : ''), warn: big };
      }
      if (st.src && !isPlaceholder(st.src)) return { text: '外部参照（保存HTMLに画像は埋め込まれません）', warn: false };
      return { text: '', warn: false };
    }

    function display() {
      var shown = st.preview || st.src || ZVX.IMG_PLACEHOLDER;
      if (prevImg.getAttribute('src') !== shown) prevImg.setAttribute('src', shown);
      pick.classList.toggle('has-img', !isPlaceholder(shown));
      pick.classList.toggle('mode-ref', isRef());
      q('.zvx-imgpick-clear').disabled = isPlaceholder(st.src);
      q('.zvx-imgpick-embedonly').hidden = isRef();
      if (document.activeElement !== field) {
        if (isRef() && st.absPath) field.value = ZVX.imgToRefSrc(st.absPath);
        else if (D().isDataUrl(st.src)) field.value = '';
        else field.value = st.src;
      }
      field.placeholder = isRef() ? '画像をドロップ / 「画像ファイルを選択…」/ ./img.png'
        : D().isDataUrl(st.src) && !isPlaceholder(st.src) ? '（埋め込み画像）' : 'https://… / ./img.png / data:…';
      var line = infoLine();
      info.textContent = line.text;
      info.classList.toggle('warn', !!line.warn);
      if (tabs) showTab();
    }

    function setNote(text, warn) { st.note = { text: text, warn: !!warn }; display(); }

    /** The one entry point that changes the value. */
    function setValue(v) {
      st.src = v ? String(v) : '';
      st.preview = '';
      st.note = null;
      display();
      if (typeof o.onChange === 'function') o.onChange(st.src);
      changed();
    }

    /* ---- taking files ---- */

    function toImageTab() { if (tabs && st.kind !== 'image') { st.kind = 'image'; changed(); } }

    /** Takes an absolute path from the file dialog, a drop, the clipboard or a mode switch. */
    function takePath(path) {
      toImageTab();
      if (/\.eps$/i.test(path)) return takeEps(path);
      var mine = ++seq;
      // A saved page cannot show a referenced TIFF: it is always embedded, as PNG.
      var tiff = TIFF_PATH.test(path);
      var switched = tiff && isRef();
      if (switched) modeSel.value = 'embed';
      var ref = isRef();
      st.lastPath = path;
      st.preview = '';
      st.note = null;
      if (document.activeElement === field) field.blur();
      setNote(ref ? '参照を設定中…' : '埋め込み中…');
      return Promise.resolve().then(function () { return ZVX.host.readImageDataUrl(path); }).then(function (url) {
        return shownImage(String(url || ''), baseName(path));
      }).then(function (url) {
        return ZVX.imgResizeDataUrl(url, ref ? DISPLAY_LIMIT : boxLimit());
      }).then(function (url) {
        if (mine !== seq || !alive()) return;
        st.absPath = ref ? path : '';
        setValue(url);
        if (tiff) setNote(switched ? TIFF_SWITCHED : TIFF_EMBEDDED);
      }, function (e) {
        if (mine === seq && alive()) setNote(errText(e), true);
      });
    }

    function takeEps(path) {
      var mine = ++seq;
      var switched = false;
      if (isRef()) { modeSel.value = 'embed'; switched = true; }
      st.lastPath = null;
      st.absPath = '';
      st.preview = '';
      setNote('EPS を変換しています…（大きな写真は数秒かかります）');
      return Promise.resolve().then(function () { return ZVX.host.epsToImage(path, boxLimit()); }).then(function (r) {
        if (mine !== seq || !alive()) return;
        if (!r || typeof r.dataUri !== 'string') throw new Error('no image');
        setValue(r.dataUri);
        setNote(epsNote(r, switched), !!r.fallback);
      }, function (e) {
        if (mine === seq && alive()) setNote('EPS を変換できませんでした: ' + errText(e), true);
      });
    }

    /** A file chosen or dropped in the page (without the native host). */
    function takeBlob(file) {
      if (!file) return undefined;
      if (/\.eps$/i.test(file.name || '')) { ZVX.toast('EPS の取り込みはアプリ版でのみ利用できます'); return undefined; }
      if (!/^image\//.test(file.type || '')) { ZVX.toast('画像ファイルを選んでください'); return undefined; }
      toImageTab();
      var mine = ++seq;
      st.lastPath = null;
      st.absPath = '';
      return D().readBlob(file).then(function (url) { return ZVX.imgResizeDataUrl(url, boxLimit()); }).then(function (url) {
        if (mine === seq && alive()) setValue(url);
      }, function () {
        if (mine === seq && alive()) ZVX.toast('読み込みに失敗しました');
      });
    }

    function chooseFile() {
      if (hostNative()) {
        return Promise.resolve(ZVX.host.pickImageFile()).then(function (p) { if (p && alive()) return takePath(String(p)); });
      }
      if (isRef()) { ZVX.toast('ファイル参照はアプリ版でのみ利用できます'); return undefined; }
      q('.zvx-imgpick-input').click();
      return undefined;
    }

    function paste() {
      if (pasting) return undefined;
      pasting = true;
      setNote('クリップボードを読み込み中…');
      var mine = ++seq;
      return Promise.resolve().then(function () { return ZVX.host.readClipboardImage(); }).then(function (r) {
        if (!alive()) return undefined;
        if (r && r.kind === 'path' && r.path) return takePath(String(r.path));
        if (!r || r.kind !== 'png' || typeof r.dataUrl !== 'string') {
          if (mine === seq) setNote('クリップボードに画像がありません（画像をコピーしてから貼り付けてください）', true);
          return undefined;
        }
        toImageTab();
        var switched = isRef();
        if (switched) modeSel.value = 'embed';
        st.lastPath = null;
        st.absPath = '';
        return ZVX.imgResizeDataUrl(r.dataUrl, boxLimit()).then(function (url) {
          if (mine !== seq || !alive()) return;
          setValue(url);
          if (switched) setNote('クリップボードの画像はファイルではないため、「埋め込み」で取り込みました');
        });
      }).then(null, function (e) {
        if (mine === seq && alive()) setNote('クリップボードを読めませんでした: ' + errText(e), true);
      }).then(function () { pasting = false; });
    }

    function clear() {
      ++seq;
      st.lastPath = null;
      st.absPath = '';
      field.value = '';
      setValue('');
    }

    function switchMode() {
      if (st.lastPath) { takePath(st.lastPath); return; }
      ++seq;
      st.note = null;
      display();
      checkTyped();
    }

    /* ---- typed values ---- */

    function onTyped() {
      var text = field.value.trim();
      if (SCRIPT_URL.test(text)) return;
      ++seq;
      st.lastPath = null;
      st.absPath = '';
      setValue(text);
      clearTimeout(checkTimer);
      checkTimer = setTimeout(checkTyped, CHECK_DELAY_MS);
    }

    /** Checks a typed local path: it must exist; reference mode then takes it as the reference. */
    function checkTyped() {
      clearTimeout(checkTimer);
      checkTimer = 0;
      var mine = ++seq;
      var text = st.src;
      if (!text || D().isDataUrl(text) || WEB_URL.test(text) || st.absPath) return;
      if (!hostNative()) { setNote('ローカルパスのプレビューはアプリ版でのみ表示されます'); return; }
      var abs = ZVX.imgResolveAbs(ZVX.doc && ZVX.doc.path ? ZVX.doc.path : '', text);
      if (!abs) { setNote('文書を保存すると、相対パスの画像を確認できます（未保存のため場所を特定できません）', true); return; }
      if (TIFF_PATH.test(abs)) { setNote(TIFF_TYPED, true); return; }
      setNote('画像を確認中… ' + abs);
      Promise.resolve().then(function () { return ZVX.host.readFileDataUrl(abs); }).then(function (url) {
        return ZVX.imgResizeDataUrl(url, DISPLAY_LIMIT);
      }).then(function (url) {
        if (mine !== seq || !alive()) return;
        st.lastPath = abs;
        if (isRef()) {
          st.absPath = abs;
          setValue(url);
          setNote('ファイルを確認しました（ファイル参照。HTMLに画像は埋め込まれません）');
        } else {
          st.preview = url;
          setNote('ファイルを確認しました（このパスのまま外部参照として出力されます）。埋め込むには「画像ファイルを選択…」かドロップ、' +
            '参照として使うなら取り込み方法を「ファイル参照」にしてください');
        }
      }, function () {
        if (mine === seq && alive()) setNote('ファイルが見つかりません: ' + abs, true);
      });
    }

    /* ---- illustrations ---- */

    function buildIllustPanel() {
      var panel = root.querySelector('.zvx-illsrc-panel');
      var cell = ZVX.illustCell;
      if (typeof cell.panel === 'function') {
        cell.panel(panel, {
          title: 'イラストを選択',
          model: st.illust,
          onChange: function (m) { st.illust = copyIllust(m); st.kind = 'illust'; drawIllust(); changed(); }
        });
      } else {
        panel.innerHTML = '<div class="fnote">アイコンの選択はまだ使えません。いまのイラストはそのまま残ります。</div>';
      }
      root.addEventListener('click', function (e) {
        var b = e.target.closest('.zvx-imgsrc-tab');
        if (!b) return;
        var next = b.getAttribute('data-tab') === 'illust' ? 'illust' : 'image';
        if (next === st.kind) return;
        st.kind = next;
        showTab();
        changed();
      });
    }

    function drawIllust() {
      var box = root.querySelector('.zvx-illsrc-box');
      var html = ZVX.illustCell.areaHtml(st.illust);
      box.classList.toggle('has', !!html);
      // The cell markup is the store's own, built and escaped by the cell helpers.
      box.innerHTML = html || '<span class="zvx-illsrc-empty">イラスト未選択</span>';
    }

    function showTab() {
      Array.prototype.forEach.call(root.querySelectorAll('.zvx-imgsrc-tab'), function (b) {
        b.classList.toggle('active', b.getAttribute('data-tab') === st.kind);
      });
      Array.prototype.forEach.call(root.querySelectorAll('.zvx-imgsrc-pane'), function (p) {
        p.hidden = p.getAttribute('data-pane') !== st.kind;
      });
    }

    /* ---- wiring ---- */

    q('.zvx-imgpick-file').addEventListener('click', chooseFile);
    q('.zvx-imgpick-paste').addEventListener('click', paste);
    q('.zvx-imgpick-clear').addEventListener('click', clear);
    modeSel.addEventListener('change', switchMode);
    field.addEventListener('input', onTyped);
    field.addEventListener('blur', function () { if (checkTimer) checkTyped(); display(); });
    resizeBox.addEventListener('change', function () { maxBox.disabled = !resizeBox.checked; });
    prevImg.addEventListener('error', function () {
      if (WEB_URL.test(st.src) && prevImg.getAttribute('src') === st.src) setNote('画像を読み込めませんでした（URL を確認してください）', true);
    });
    // Drops: the drop window hands native paths over; without the native
    // host the picker reads the dropped or chosen file itself.
    pick.__zvxOnDropPath = function (path) { if (path) takePath(String(path)); };
    pick.__zvxOnPasteImage = paste;
    D().wirePageFiles(pick, q('.zvx-imgpick-input'), function (f, dropped) {
      if (dropped && isRef()) { ZVX.toast('ファイル参照はドロップ窓（アプリ版）で指定してください'); return; }
      takeBlob(f);
    });

    var entry = { el: pick, paste: paste };
    pasteTargets.push(entry);
    function onKey(e) {
      if (!alive()) {
        document.removeEventListener('keydown', onKey, true);
        pasteTargets = pasteTargets.filter(function (p) { return p !== entry; });
        return;
      }
      if (!e.ctrlKey || e.altKey || e.shiftKey || (e.key !== 'v' && e.key !== 'V')) return;
      if (e.isComposing || e.keyCode === 229) return;
      var rootEl = document.getElementById('zvx-modal-root');
      var top = rootEl ? rootEl.lastElementChild : null;
      if (!top || !top.contains(pick) || isField(e.target)) return;
      if (chosenReceiver() !== entry) return;
      e.preventDefault();
      e.stopPropagation();
      paste();
    }
    document.addEventListener('keydown', onKey, true);

    if (illustAllowed) drawIllust();
    display();

    return {
      el: root,
      getSrc: function () { return st.src; },
      getAbsPath: function () { return st.absPath; },
      setSrc: function (v) { ++seq; st.lastPath = null; st.absPath = ''; setValue(v); },
      getKind: function () { return illustAllowed ? st.kind : 'image'; },
      getIllust: function () { return copyIllust(st.illust); }
    };
  }

  ZVX.imageSource = imageSource;
  ZVX.imgPick = { epsNote: epsNote };
})();
