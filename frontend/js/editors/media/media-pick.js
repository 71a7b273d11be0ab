// The media source picker (ZVX.mediaSource) of the video and audio editors
// and, in file mode (ZVX.fileSource), of attachments. It looks like the
// image picker but references by default: video files may be hundreds of
// megabytes, and a referenced file is never read, only measured.
//
// Invariants:
// - Embedding a large or executable file is asked first; a declined
//   question, or a picker that left the page meanwhile, changes nothing.
// - Every take is numbered; a stale read is dropped.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MIB = 1024 * 1024;
  var WARN_BYTES = 20 * MIB;
  var STRONG_BYTES = 100 * MIB;
  var MEDIA_EXT = {
    video: ['mp4', 'webm', 'ogv', 'ogg', 'm4v', 'mov'],
    audio: ['mp3', 'wav', 'm4a', 'aac', 'oga', 'ogg', 'flac', 'opus', 'weba']
  };
  var EXEC_EXT = ['exe', 'bat', 'cmd', 'com', 'msi', 'msix', 'ps1', 'vbs', 'js', 'jse', 'wsf', 'wsh', 'scr', 'cpl', 'hta',
    'reg', 'lnk', 'jar', 'apk'];
  var IMAGE_EXT = ['png', 'jpg', 'jpeg', 'gif', 'webp', 'svg', 'bmp', 'avif', 'eps'];
  var SCRIPT_URL = /^\s*javascript:/i;

  var WORDS = {
    video: { file: '動画ファイルを選択…', what: '動画', embedded: '（埋め込み動画）', ph: './movie.mp4 / https://…' },
    audio: { file: '音声ファイルを選択…', what: '音声', embedded: '（埋め込み音声）', ph: './movie.mp4 / https://…' },
    file: { file: 'ファイルを選択…', what: 'ファイル', embedded: '（埋め込みファイル）', ph: './doc/spec.zip / https://…' }
  };

  function esc(s) { return ZVX.esc(s); }
  function errText(e) { return ZVX.host && ZVX.host.errorText ? ZVX.host.errorText(e) : String(e && e.message || e); }
  function native() { return !!(ZVX.host && ZVX.host.isNative); }
  function isData(v) { return /^data:/i.test(String(v || '')); }

  /** The last component of a path or URL (no query or fragment). */
  function baseName(p) { return String(p || '').split(/[?#]/)[0].split('/').pop(); }

  /** The lower-case extension of a name, or "". */
  function extOf(name) {
    var n = baseName(name);
    var i = n.lastIndexOf('.');
    return i > 0 ? n.slice(i + 1).toLowerCase() : '';
  }

  /** The badge text: the extension in capitals, at most 4 characters, "FILE" without one. */
  function badgeOf(name) {
    var e = extOf(name);
    return e ? e.toUpperCase().slice(0, 4) : 'FILE';
  }

  /** A size as the media picker shows it: one decimal MB, whole KB, else B. */
  function sizeText(n) {
    if (n >= MIB) return (n / MIB).toFixed(1) + ' MB';
    if (n >= 1024) return Math.round(n / 1024) + ' KB';
    return Math.round(n) + ' B';
  }

  /** Whether a dropped path suits a picker of this kind. */
  function accepts(kind, path) {
    var e = extOf(path);
    if (kind === 'file') return IMAGE_EXT.indexOf(e) < 0 && MEDIA_EXT.video.indexOf(e) < 0 && MEDIA_EXT.audio.indexOf(e) < 0;
    return MEDIA_EXT[kind].indexOf(e) >= 0;
  }

  /** Asks before embedding a file above 20 MiB; resolves true to go on. */
  function confirmLarge(size) {
    if (!(size > WARN_BYTES)) return Promise.resolve(true);
    var strong = size > STRONG_BYTES;
    return ZVX.confirm('このファイルは ' + sizeText(size) + ' あります。\n埋め込むと HTML が約 ' + sizeText(Math.round(size * 1.37)) +
      ' になり、開くのも保存するのも遅くなります。\n\n' + (strong ? 'この大きさでは「ファイル参照」を強くおすすめします。\n\n' : '') +
      'このまま埋め込みますか？', { title: '大きなファイルの埋め込み', okLabel: '埋め込む', danger: strong });
  }

  function confirmExecutable(name) {
    return ZVX.confirm(name + ' は実行できる種類のファイルです。\n\nHTML の中に埋め込むと、メールのゲートウェイやウイルス対策ソフトが\n' +
      '「HTML に実行ファイルが隠れている」と判断して、\n文書ごと削除・隔離することがあります（マルウェアの手口と同じ形になるため）。\n\n' +
      '社外へ渡す文書では「ファイル参照」にするか、zip にまとめることをおすすめします。\n\nこのまま埋め込みますか？',
    { title: '実行ファイルの埋め込み', okLabel: '埋め込む', danger: true });
  }

  /**
   * Builds one media picker.
   * @param {string} initial
   * @param {Object} [options]  kind ("video", "audio", "file"), initialAbsPath, onChange, nameOf, onName, onClear
   */
  function mediaSource(initial, options) {
    var o = options || {};
    var kind = o.kind === 'audio' || o.kind === 'file' ? o.kind : 'video';
    var words = WORDS[kind];
    var st = {
      src: String(initial || ''), absPath: o.initialAbsPath ? String(o.initialAbsPath) : '',
      lastPath: o.initialAbsPath ? String(o.initialAbsPath) : null, note: null
    };
    var seq = 0;

    var pick = document.createElement('div');
    pick.className = 'zvx-imgpick zvx-mediapick kind-' + kind;
    pick.innerHTML = '<div class="zvx-mediapick-box"></div><div class="zvx-imgpick-ctl">' +
      '<label class="zvx-imgpick-row">取り込み方法 <select class="zvx-imgpick-mode">' +
      '<option value="ref">ファイル参照（パスで指定）</option><option value="embed">埋め込み（単一HTMLに含める）</option></select></label>' +
      '<div class="zvx-imgpick-row"><button type="button" class="zvx-tb-btn zvx-imgpick-file">' + esc(words.file) + '</button>' +
      '<button type="button" class="zvx-tb-btn zvx-imgpick-clear">クリア</button>' +
      '<span class="zvx-imgpick-hint">またはウインドウにドラッグ＆ドロップ</span></div>' +
      '<label class="zvx-imgpick-row zvx-imgpick-urlrow">URL / パス <input type="text" class="zvx-imgpick-url"></label>' +
      '<div class="zvx-imgpick-info"></div><input type="file" class="zvx-imgpick-input" hidden' +
      (kind === 'file' ? '' : ' accept="' + kind + '/*"') + '></div>';
    var q = function (s) { return pick.querySelector(s); };
    var modeSel = q('.zvx-imgpick-mode'), field = q('.zvx-imgpick-url'), info = q('.zvx-imgpick-info'), box = q('.zvx-mediapick-box');
    modeSel.value = isData(st.src) ? 'embed' : 'ref';

    function isRef() { return modeSel.value === 'ref'; }
    function alive() { return document.contains(pick); }
    function shownName() {
      var n = typeof o.nameOf === 'function' ? String(o.nameOf() || '') : '';
      return n || (st.absPath ? baseName(st.absPath) : isData(st.src) ? '' : baseName(st.src));
    }

    function drawBox() {
      var html;
      if (kind === 'file') {
        html = st.src ? '<span class="zvx-mediapick-badge">' + esc(badgeOf(shownName() || st.src)) + '</span><span>' + esc(shownName()) + '</span>' : '未選択';
      } else if (isData(st.src)) {
        html = '<' + kind + ' controls preload="metadata" src="' + esc(st.src) + '"></' + kind + '>';
      } else {
        html = esc(shownName() || '未選択');
      }
      if (box.innerHTML !== html) box.innerHTML = html;
    }

    function infoLine() {
      if (st.note) return st.note;
      if (isData(st.src)) {
        var n = ZVX.imgData.bytes(st.src);
        return { text: '埋め込みサイズ 約 ' + sizeText(n) + '（HTML がこのぶん大きくなります）', warn: n > WARN_BYTES };
      }
      if (isRef()) return { text: 'ファイル参照（HTML に' + words.what + 'は含まれません。配るときは' + words.what + 'も一緒に渡してください）', warn: false };
      return { text: 'ファイルを選ぶか、パス／URL を入力してください', warn: false };
    }

    function render() {
      drawBox();
      q('.zvx-imgpick-clear').disabled = !st.src;
      pick.classList.toggle('mode-ref', isRef());
      pick.classList.toggle('has-img', !!st.src);
      if (document.activeElement !== field) {
        field.value = isRef() && st.absPath ? ZVX.imgToRefSrc(st.absPath) : isData(st.src) ? '' : st.src;
      }
      field.placeholder = isData(st.src) ? words.embedded : words.ph;
      var line = infoLine();
      info.textContent = line.text;
      info.classList.toggle('warn', !!line.warn);
    }

    function setNote(text, warn) { st.note = { text: text, warn: !!warn }; render(); }

    function setValue(v, keepNote) {
      st.src = v ? String(v) : '';
      if (!keepNote) st.note = null;
      render();
      if (typeof o.onChange === 'function') o.onChange(st.src);
    }

    function stampSize(path) {
      return Promise.resolve().then(function () { return ZVX.host.invoke('file_stamp', { path: path }); })
        .then(function (r) { return r && r.size > 0 ? Number(r.size) : 0; }, function () { return 0; });
    }

    /** Takes a native path (the file dialog, a drop, a mode switch). */
    function takePath(path) {
      var mine = ++seq;
      var ref = isRef();
      var name = baseName(path);
      var ask = kind === 'file' && !ref && EXEC_EXT.indexOf(extOf(name)) >= 0 ? confirmExecutable(name) : Promise.resolve(true);
      return Promise.resolve(ask).then(function (ok) {
        if (!ok || !alive() || mine !== seq) return undefined;
        st.lastPath = path;
        if (document.activeElement === field) field.blur();
        return stampSize(path).then(function (size) {
          if (!alive() || mine !== seq) return undefined;
          if (typeof o.onName === 'function') o.onName(name, size);
          if (ref) {
            st.absPath = path;
            setValue(ZVX.imgToRefSrc(path));
            setNote('ファイル参照に設定しました: ' + name + (size ? '（' + sizeText(size) + '）' : ''));
            return undefined;
          }
          return confirmLarge(size).then(function (go) {
            if (!go || !alive() || mine !== seq) return undefined;
            setNote('読み込み中… ' + name);
            return Promise.resolve().then(function () { return ZVX.host.readFileDataUrl(path); }).then(function (url) {
              if (!alive() || mine !== seq) return;
              st.absPath = '';
              setValue(url);
            }, function (e) {
              if (alive() && mine === seq) setNote(errText(e), true);
            });
          });
        });
      });
    }

    /** A file chosen or dropped in the page (without the native host). */
    function takeBlob(file) {
      if (!file) return undefined;
      var mine = ++seq;
      if (file.size > WARN_BYTES) ZVX.toast('大きなファイルです（' + sizeText(file.size) + '）。読み込みに時間がかかります');
      if (typeof o.onName === 'function') o.onName(file.name, file.size);
      return ZVX.imgData.readBlob(file).then(function (url) {
        if (!alive() || mine !== seq) return;
        st.lastPath = null;
        st.absPath = '';
        setValue(url);
      }, function () {
        if (alive() && mine === seq) setNote('読み込みに失敗しました', true);
      });
    }

    function chooseFile() {
      if (native()) {
        return Promise.resolve(ZVX.host.pickMediaFile(kind)).then(function (p) { if (p && alive()) return takePath(String(p)); });
      }
      if (isRef()) { ZVX.toast('ファイル参照はアプリ版でのみ利用できます'); return undefined; }
      q('.zvx-imgpick-input').click();
      return undefined;
    }

    function clear() {
      ++seq;
      st.lastPath = null;
      st.absPath = '';
      field.value = '';
      setValue('');
      if (typeof o.onClear === 'function') o.onClear();
    }

    function switchMode() {
      if (st.lastPath) { takePath(st.lastPath); return; }
      ++seq;
      if (!isRef()) st.absPath = '';
      st.note = null;
      render();
    }

    q('.zvx-imgpick-file').addEventListener('click', chooseFile);
    q('.zvx-imgpick-clear').addEventListener('click', clear);
    modeSel.addEventListener('change', switchMode);
    field.addEventListener('input', function () {
      var text = field.value.trim();
      if (SCRIPT_URL.test(text)) return;
      ++seq;
      st.lastPath = null;
      st.absPath = '';
      setValue(text);
    });
    field.addEventListener('blur', render);
    pick.__zvxDropAccept = function (path) { return accepts(kind, path); };
    pick.__zvxOnDropPath = function (path) { if (path) takePath(String(path)); };
    ZVX.imgData.wirePageFiles(pick, q('.zvx-imgpick-input'), function (f, dropped) {
      if (dropped && isRef()) { ZVX.toast('ファイル参照はアプリ版でのみ利用できます'); return; }
      takeBlob(f);
    });
    render();

    return {
      el: pick,
      getSrc: function () { return st.src; },
      getAbsPath: function () { return st.src ? st.absPath : ''; },
      setSrc: function (v, keepNote) { ++seq; st.lastPath = null; st.absPath = ''; setValue(v, keepNote); },
      render: render
    };
  }

  function fileSource(initial, options) { return mediaSource(initial, Object.assign({}, options, { kind: 'file' })); }

  ZVX.MEDIA_EXT = { video: MEDIA_EXT.video.slice(), audio: MEDIA_EXT.audio.slice() };
  ZVX.EXEC_EXT = EXEC_EXT.slice();
  ZVX.mediaSource = mediaSource;
  ZVX.fileSource = fileSource;
  ZVX.mediaPick = { extOf: extOf, badgeOf: badgeOf, baseName: baseName, sizeText: sizeText, accepts: accepts };
})();
