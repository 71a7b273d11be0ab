// Markdown import: reading a file, the options dialog, the paste dialog and
// the new document built from a conversion (ZVX.mdImport, added to the
// conversion steps of md-import.js).
//
// Invariants:
// - Markdown is imported, never opened: the result is a new, unnamed, dirty
//   document, so its first save asks for an HTML name and the .md file is
//   never written.
// - The open document is replaced only after the conversion succeeded; a
//   failure leaves it as it was.
// - Markup inserted into the open document passes the one cleaner first
//   (raw HTML blocks of the Markdown come through the converter unchanged).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var md = (ZVX.mdImport = ZVX.mdImport || {});

  var DEFAULT_TITLE = 'ドキュメント';
  var HEADING_OPTS = [
    ['title', '大見出し（番号なし・既定）'],
    ['section', 'セクション（番号付き見出し＋インデント本文）']
  ];
  var PREVIEW_LINES = 12;
  var PREVIEW_CHARS = 600;
  var FOOT_NEW = '「新しい文書」は、いまの文書を閉じて置き換えます（保存していなければ確認します）。';

  function esc(s) { return ZVX.esc(s); }
  function ui() { return ZVX.state && ZVX.state.ui ? ZVX.state.ui : null; }
  function saveSoon() { if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon(); }
  function errText(e) { return ZVX.host && ZVX.host.errorText ? ZVX.host.errorText(e) : String(e && e.message || e); }
  function baseName(p) { var s = String(p || ''); return s.slice(Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')) + 1); }
  function dirOf(p) { var s = String(p || ''); var i = Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')); return i < 0 ? '' : s.slice(0, i + 1); }
  function stem(name) { var s = String(name || ''); var i = s.lastIndexOf('.'); return i > 0 ? s.slice(0, i) : s; }

  /** The stored defaults of the two persisted choices. */
  function storedOptions() {
    var u = ui() || {};
    return { headingMode: u.mdHeadingMode === 'section' ? 'section' : 'title', codeSwitch: u.mdCodeSwitch === true };
  }

  function storeOptions(o) {
    var u = ui();
    if (!u) return;
    u.mdHeadingMode = o.headingMode;
    u.mdCodeSwitch = !!o.codeSwitch;
    saveSoon();
  }

  // ==== Reading ==========================================================

  function bytesOfDataUrl(url) {
    var s = String(url || '');
    var bin = atob(s.slice(s.indexOf(',') + 1));
    var bytes = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
    return bytes;
  }

  function readPath(path) {
    return Promise.resolve(ZVX.host.readFileDataUrl(path)).then(function (url) {
      return md.decodeBytes(bytesOfDataUrl(url));
    });
  }

  function readDropped(file) {
    return file.arrayBuffer().then(function (buf) { return md.decodeBytes(new Uint8Array(buf)); });
  }

  // ==== Images beside the Markdown file ==================================

  // The long-edge limit of an embedded image, as the image picker's embed
  // mode takes it by default.
  var EMBED_LIMIT = 1600;

  /** The images that name a file: a path or a file URL (other schemes are the web's or the cleaner's). */
  function mdImageRefs(root) {
    return Array.prototype.filter.call(root.querySelectorAll('img[src]'), function (img) {
      var src = String(img.getAttribute('src')).trim();
      if (/^[a-z][a-z0-9+.-]*:/i.test(src) && !/^file:/i.test(src)) return false;
      return !!ZVX.imgRefs && ZVX.imgRefs.isRef(src);
    });
  }

  /** The image file at `abs` as a data URL for the document, or a rejection. */
  function readImage(abs, limit) {
    if (/\.eps$/i.test(abs)) {
      return Promise.resolve(ZVX.host.epsToImage(abs, limit)).then(function (r) {
        if (!r || typeof r.dataUri !== 'string') throw new Error('EPS を変換できませんでした');
        return r.dataUri;
      });
    }
    return Promise.resolve(ZVX.host.readFileDataUrl(abs)).then(function (url) {
      if (typeof url !== 'string' || !/^data:image\//i.test(url)) throw new Error('画像ではありません');
      // The type comes from the name: the bytes must be an image too.
      return decodes(url).then(function () { return ZVX.imgResizeDataUrl(url, limit); });
    });
  }

  function decodes(url) {
    var img = new Image();
    img.src = url;
    if (typeof img.decode === 'function') return img.decode();
    return new Promise(function (resolve, reject) { img.onload = resolve; img.onerror = reject; });
  }

  /**
   * Takes the images the Markdown refers to by path (relative ones read from
   * the Markdown file's folder): embedded, so the saved document stays one
   * file, or with `mode` "ref" shown from a display copy and kept as a
   * reference that the save writes relative to the saved file. An image
   * that cannot be resolved or read becomes the image placeholder and is
   * listed in `missing` with the reference as written; the import goes on.
   * @returns {Promise<{html: string, missing: string[]}>}
   */
  function takeImages(html, mdPath, mode) {
    var tpl = document.createElement('template');
    tpl.innerHTML = html;
    var imgs = mdImageRefs(tpl.content);
    if (!imgs.length || !ZVX.host || !ZVX.host.isNative) return Promise.resolve({ html: html, missing: [] });
    var ref = mode === 'ref';
    var failed = [];
    var cache = {};
    return Promise.all(imgs.map(function (img, i) {
      var written = img.getAttribute('src');
      var abs = ZVX.imgResolveAbs(mdPath, written);
      var fail = function () {
        img.setAttribute('src', ZVX.IMG_PLACEHOLDER);
        failed[i] = written;
      };
      if (!abs) { fail(); return undefined; }
      // EPS has no reference form: a browser never shows it.
      var asRef = ref && !/\.eps$/i.test(abs);
      if (!cache[abs]) cache[abs] = readImage(abs, EMBED_LIMIT);
      return cache[abs].then(function (url) {
        img.setAttribute('src', url);
        if (asRef) img.setAttribute('data-zvx-abspath', abs);
      }, fail);
    })).then(function () {
      // In the order the document shows them, each reference once.
      var missing = [];
      failed.forEach(function (w) { if (w !== undefined && missing.indexOf(w) < 0) missing.push(w); });
      return { html: tpl.innerHTML, missing: missing };
    });
  }

  function hasImages(text) { return /!\[[^\]]*\]\(|<img\b/i.test(String(text || '')); }

  /** Tells which images did not come in; the document is there already. */
  function noteMissing(missing) {
    if (!missing || !missing.length) return Promise.resolve();
    var list = missing.slice(0, 20).map(function (m) { return '・' + m; }).join('\n') +
      (missing.length > 20 ? '\n… ほか ' + (missing.length - 20) + ' 件' : '');
    return Promise.resolve(ZVX.host.messageDialog(
      '次の画像は見つからないか読み込めなかったため、取り込めませんでした（代わりに空の画像枠を置きました）:\n' + list,
      'Markdown の取り込み'));
  }

  // ==== The new document =================================================

  function convertText(body, options) {
    return Promise.resolve(ZVX.host.invoke('md_to_html', { text: body })).then(function (html) {
      return md.convert(html, options);
    }, function (err) {
      throw new Error('Markdown の変換に失敗しました: ' + errText(err));
    });
  }

  /** Colour and design theme of the new document: the open document's, else the settings'. */
  function themesForImport() {
    var doc = ZVX.doc;
    var app = ZVX.settings || {};
    var tc = doc && doc.tc ? doc.tc : (typeof app.defaultColorTheme === 'string' && /^tc-/.test(app.defaultColorTheme) ? app.defaultColorTheme : 'tc-slate');
    var td = doc && doc.td ? doc.td : (typeof app.defaultDesignTheme === 'string' && app.defaultDesignTheme ? app.defaultDesignTheme : 'td-comfort');
    var out = { tc: tc, td: td };
    if (tc === 'tc-custom' && doc && doc.customTheme) out.customTheme = doc.customTheme;
    return out;
  }

  /** The whole file of the new document. */
  function fileHtml(title, bodyHtml, themes) {
    var meta = { v: 1, app: 'Zentrivox', tc: themes.tc, td: themes.td };
    if (themes.customTheme) meta.customTheme = themes.customTheme;
    meta.title = title;
    return '<!DOCTYPE html>\n<html lang="ja">\n<head>\n<meta charset="UTF-8">\n<title>' + esc(title) + '</title>\n' +
      '<!-- Zentrivox:doc ' + ZVX.jsonEmbed(meta) + ' -->\n</head>\n' +
      '<body class="' + esc(themes.tc + ' ' + themes.td) + '">\n<div class="page">' +
      '<header class="page-header"><h1 class="title-hero">' + esc(title) + '</h1></header>' +
      '<div class="page-body">' + (bodyHtml || '<p></p>') + '</div></div>\n</body>\n</html>\n';
  }

  /**
   * Converts the text and opens the result as a new document.
   * @returns {Promise<object>} the conversion result
   */
  function importText(text, name, options, sourcePath) {
    var fm = md.splitFrontMatter(String(text || ''));
    var missing = [];
    return convertText(fm.body, options || {}).then(function (result) {
      if (!sourcePath) return result;
      return takeImages(result.html, String(sourcePath), options && options.images).then(function (taken) {
        missing = taken.missing;
        result.html = taken.html;
        return result;
      });
    }).then(function (result) {
      var title = result.title || fm.title || stem(name) || DEFAULT_TITLE;
      var themes = themesForImport();
      var doc = ZVX.doc;
      var fontSize = doc && doc.settings && Number(doc.settings.fontSize) || 0;
      var fontScale = doc && doc.settings && Number(doc.settings.fontScale) || 1;
      ZVX.docapi.loadFromHtml(fileHtml(title, result.html, themes), null, (stem(name) || title) + '.html');
      var now = ZVX.doc;
      if (now && now.settings) {
        now.settings.fontSize = fontSize;
        now.settings.fontScale = fontScale;
        ZVX.docapi.applyDocSettings();
      }
      if (typeof ZVX.syncThemeSelects === 'function') ZVX.syncThemeSelects();
      if (now) {
        now.dirty = true;
        if (sourcePath) now.saveDir = dirOf(sourcePath);
      }
      result.missingImages = missing;
      return noteMissing(missing).then(function () { return result; }, function () { return result; });
    });
  }

  function importPath(path, options) {
    return readPath(path).then(function (text) { return importText(text, baseName(path), options, path); });
  }

  /** The conversion result for insertion: front matter cut, the level-1 heading kept. */
  function toInsertHtml(text, options) {
    var o = Object.assign({}, options || {}, { keepTitle: true });
    return convertText(md.splitFrontMatter(String(text || '')).body, o).then(function (result) {
      // The raw HTML blocks of the Markdown are still in here.
      var tpl = document.createElement('template');
      tpl.innerHTML = result.html;
      ZVX.sanitize(tpl);
      return { title: result.title, html: tpl.innerHTML.trim() };
    });
  }

  // ==== Option fields shared by both dialogs =============================

  function headingField(id, note) {
    var cur = storedOptions().headingMode;
    return '<div class="zvx-field"><label for="' + id + '">「##」の割り当て</label><select id="' + id + '">' +
      HEADING_OPTS.map(function (o) {
        return '<option value="' + o[0] + '"' + (o[0] === cur ? ' selected' : '') + '>' + esc(o[1]) + '</option>';
      }).join('') + '</select><span class="fnote">' + note + '</span></div>';
  }

  function codeSwitchField(id) {
    return '<div class="zvx-field"><label class="zvx-mdi-check"><input type="checkbox" id="' + id + '"' +
      (storedOptions().codeSwitch ? ' checked' : '') + '> コードブロックに「折り返し切替」ボタンを付ける</label></div>';
  }

  function treeField(id, hidden) {
    return '<div class="zvx-field" id="' + id + 'Row"' + (hidden ? ' hidden' : '') + '><label class="zvx-mdi-check">' +
      '<input type="checkbox" id="' + id + '" checked> フォルダ構成の箇条書きを<strong>フォルダツリー</strong>にする</label>' +
      '<span class="fnote">「- 📁 名前 — 説明」の形の箇条書きをフォルダツリーのパーツにします。外すとふつうの箇条書きのまま取り込みます。</span></div>';
  }

  function imageField(id) {
    return '<div class="zvx-field"><label for="' + id + '">画像の取り込み方法</label><select id="' + id + '">' +
      '<option value="embed" selected>埋め込み（単一HTMLに含める）</option>' +
      '<option value="ref">ファイル参照（パスで指定）</option></select>' +
      '<span class="fnote">.md からの相対パスの画像は .md のフォルダから読み込みます。</span></div>';
  }

  var HEAD_NOTE = '「#」はドキュメントタイトル、「###」は中見出し、「####」以下は小見出しになります。見出しのまとまりは自動で入れもの（コンテナ）に入ります。';

  // ==== Options dialog (file and drop imports) ===========================

  /** Promise of the chosen options, or null when cancelled. */
  function optionsDialog(name, text) {
    return new Promise(function (resolve) {
      var answered = false;
      function answer(v) { if (!answered) { answered = true; resolve(v); } }
      var lines = String(text || '').split(/\r\n|\r|\n/).slice(0, PREVIEW_LINES).join('\n').slice(0, PREVIEW_CHARS);
      var showTree = md.hasFolderTree(text || '');
      var body = '<div class="zvx-mdi">' +
        '<p class="zvx-mdi-lead">' + esc(name) + ' を Zentrivox の文書に変換します。</p>' +
        (text !== null && text !== undefined
          ? '<div class="zvx-field"><label for="mdiPeek">読み取った内容（先頭）</label><textarea id="mdiPeek" class="mono" rows="6" readonly></textarea></div>'
          : '') +
        headingField('mdiHead', HEAD_NOTE) + codeSwitchField('mdiCode') + (showTree ? treeField('mdiTree', false) : '') +
        (hasImages(text) ? imageField('mdiImg') : '') +
        '<p class="fnote">新しい文書として開きます。元の .md は変わりません。保存すると HTML になります。</p></div>';
      var h = ZVX.openModal({
        title: 'Markdown を取り込み', size: 'sm', body: body, initialFocus: '#mdiHead',
        buttons: [
          { label: 'キャンセル' },
          { label: '取り込む', primary: true, onClick: function (handle) {
            var b = handle.body;
            var o = {
              headingMode: b.querySelector('#mdiHead').value === 'section' ? 'section' : 'title',
              codeSwitch: b.querySelector('#mdiCode').checked
            };
            storeOptions(o);
            var tree = b.querySelector('#mdiTree');
            o.folderTree = tree ? tree.checked : true;
            var img = b.querySelector('#mdiImg');
            o.images = img && img.value === 'ref' ? 'ref' : 'embed';
            answer(o);
          } }
        ],
        onClose: function () { answer(null); }
      });
      var peek = h.body.querySelector('#mdiPeek');
      if (peek) peek.value = lines;
    });
  }

  function afterImport(name, hasPath) {
    if (typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
    ZVX.toast('取り込みました: ' + name + (hasPath ? '（保存先は .md と同じフォルダが初期表示になります）' : '（保存時に保存先を指定してください）'));
  }

  function readFailed(err) {
    return ZVX.host.messageDialog('ファイルを読み取れませんでした:\n' + errText(err), 'Zentrivox');
  }

  function importFailed(err) {
    return ZVX.host.messageDialog('取り込みに失敗しました:\n' + errText(err), 'Zentrivox');
  }

  /** Reads, asks for the options, imports. Resolves when done (or cancelled). */
  function importWithDialog(read, name, path) {
    return read.then(function (text) {
      return optionsDialog(name, text).then(function (o) {
        if (!o) return undefined;
        return importText(text, name, o, path).then(function () { afterImport(name, !!path); }, importFailed);
      });
    }, readFailed);
  }

  function importPathWithDialog(path) {
    return importWithDialog(readPath(path), baseName(path), path);
  }

  function importDialog() {
    return Promise.resolve(ZVX.host.openMdDialog()).then(function (path) {
      if (!path) return undefined;
      return importPathWithDialog(path);
    });
  }

  function importDropped(file) {
    var path = file && typeof file.path === 'string' && file.path ? file.path : null;
    var name = file && file.name ? String(file.name) : baseName(path);
    var read = Promise.resolve().then(function () { return readDropped(file); });
    return importWithDialog(read, name, path);
  }

  // ==== Paste dialog =====================================================

  function inDoc(el) {
    var fd = ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null;
    return !!el && !!fd && el.ownerDocument === fd && fd.contains(el);
  }

  function pageOpen() {
    var fd = ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null;
    return !!ZVX.doc && !!fd && !!fd.querySelector('.page');
  }

  function editMode() { return ZVX.editorAccess ? ZVX.editorAccess.mode() === 'edit' : false; }

  /** Where the pasted text can go: {canInsert, target, def, canInside, pos, where}. */
  function pastePlace(o) {
    var canInsert = pageOpen() && editMode() && !!ZVX.editor && typeof ZVX.editor.insertHtmlRelative === 'function';
    var target = null;
    if (canInsert) {
      target = o.target && inDoc(o.target) ? o.target : null;
      if (!target && typeof ZVX.editor.primary === 'function') target = ZVX.editor.primary() || null;
      if (target && !inDoc(target)) target = null;
    }
    var def = target && typeof ZVX.partOf === 'function' ? ZVX.partOf(target) : null;
    var canInside = !!target && typeof ZVX.partCanInside === 'function' && !!ZVX.partCanInside(def, target);
    var u = ui() || {};
    var pos = o.pos || u.lastInsertPos || 'after';
    if (pos !== 'before' && pos !== 'after' && pos !== 'inside') pos = 'after';
    if (pos === 'inside' && !canInside) pos = 'after';
    return { canInsert: canInsert, target: target, def: def, canInside: canInside, pos: pos,
      where: o.where === 'insert' && canInsert ? 'insert' : 'new' };
  }

  function pasteBody(place) {
    var dis = place.canInsert ? '' : ' disabled';
    var pos = function (v, label) {
      return '<label><input type="radio" name="mdpPos" value="' + v + '"' + (place.pos === v ? ' checked' : '') + '> ' + label + '</label>';
    };
    return '<div class="zvx-mdi">' +
      '<div class="zvx-field"><label for="mdpText">Markdown</label>' +
      '<textarea id="mdpText" class="mono" rows="12" placeholder="ここに Markdown を貼り付けます"></textarea></div>' +
      '<div class="zvx-field"><span class="lbl">取り込み先</span><div class="zvx-radio-row">' +
      '<label><input type="radio" name="mdpWhere" value="new"' + (place.where === 'new' ? ' checked' : '') + '> 新しい文書にする</label>' +
      '<label class="' + (place.canInsert ? '' : 'is-off') + '"><input type="radio" name="mdpWhere" value="insert"' +
        (place.where === 'insert' ? ' checked' : '') + dis + '> いまの文書へ挿入する</label></div>' +
      '<span class="fnote" id="mdpWhy"></span></div>' +
      '<div class="zvx-field" id="mdpPosRow"><span class="lbl">挿入する位置</span><div class="zvx-radio-row">' +
      pos('before', '選択パーツの前') + pos('after', '選択パーツの後ろ') + (place.canInside ? pos('inside', '選択パーツの中（末尾）') : '') +
      '</div></div>' +
      headingField('mdpHead', '新しい文書では先頭の「#」がドキュメントタイトルになり、挿入するときは大見出しになります。「###」は中見出し、「####」以下は小見出しです。') +
      codeSwitchField('mdpCode') + treeField('mdpTree', true) + '</div>';
  }

  function pasteDialog(opts) {
    var o = opts || {};
    var place = pastePlace(o);
    var h = ZVX.openModal({
      title: 'Markdown を貼り付けて取り込み', size: 'mid', body: pasteBody(place), initialFocus: '#mdpText',
      footNote: FOOT_NEW,
      buttons: [
        { label: 'キャンセル' },
        { label: '取り込む', primary: true, onClick: function (handle) { return commit(handle.body); } }
      ]
    });
    var b = h.body;
    var text = b.querySelector('#mdpText');

    function where() {
      var r = b.querySelector('input[name="mdpWhere"]:checked');
      return r && r.value === 'insert' && place.canInsert ? 'insert' : 'new';
    }

    function refresh() {
      var w = where();
      b.querySelector('#mdpPosRow').hidden = w !== 'insert';
      var why = b.querySelector('#mdpWhy');
      if (!place.canInsert) why.innerHTML = '※ 挿入は<strong>編集モード</strong>のときに使えます（F5 で切り替え）。';
      else if (w === 'insert') {
        why.textContent = place.target
          ? '選択中の「' + (place.def && place.def.label ? place.def.label : 'パーツ') + '」を基準に入れます。'
          : 'パーツが選ばれていないので、本文の末尾に入れます。';
      } else why.textContent = 'いまの文書は閉じて、取り込んだ内容で置き換えます。';
    }

    Array.prototype.forEach.call(b.querySelectorAll('input[name="mdpWhere"]'), function (r) { r.addEventListener('change', refresh); });
    text.addEventListener('input', function () { b.querySelector('#mdpTreeRow').hidden = !md.hasFolderTree(text.value); });
    refresh();

    function commit(body) {
      var value = text.value;
      if (!/\S/.test(value)) { ZVX.toast('Markdown を貼り付けてください'); return false; }
      var options = {
        headingMode: body.querySelector('#mdpHead').value === 'section' ? 'section' : 'title',
        codeSwitch: body.querySelector('#mdpCode').checked
      };
      storeOptions(options);
      var treeRow = body.querySelector('#mdpTreeRow');
      options.folderTree = treeRow.hidden ? true : body.querySelector('#mdpTree').checked;
      var failed = function (err) { importFailed(err); return false; };
      if (where() === 'insert') {
        // The mode may have changed while the dialog was open.
        if (!pageOpen() || !editMode()) { ZVX.toast('挿入は編集モードのときに使えます'); return false; }
        var posEl = body.querySelector('input[name="mdpPos"]:checked');
        var pos = posEl ? posEl.value : place.pos;
        return toInsertHtml(value, options).then(function (r) {
          if (!r.html) { ZVX.toast('取り込める中身が見つかりませんでした'); return false; }
          var target = place.target && inDoc(place.target) ? place.target : null;
          ZVX.editor.insertHtmlRelative(target, r.html, target ? pos : 'inside');
          var u = ui();
          if (u && target) { u.lastInsertPos = pos; saveSoon(); }
          return true;
        }).catch(failed);
      }
      var ask = typeof o.confirmDiscard === 'function' ? Promise.resolve(o.confirmDiscard()) : Promise.resolve(true);
      return ask.then(function (ok) {
        if (!ok) return false;
        return importText(value, null, options, null).then(function () {
          if (typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
          ZVX.toast('取り込みました（保存は「名前を付けて保存」になります）');
          return true;
        });
      }).catch(failed);
    }
    return h;
  }

  md.importText = importText;
  md.importPath = importPath;
  md.importPathWithDialog = importPathWithDialog;
  md.importDialog = importDialog;
  md.importDropped = importDropped;
  md.toInsertHtml = toInsertHtml;
  md.takeImages = takeImages;
  md.pasteDialog = pasteDialog;
})();
