// Attachment editor (ZVX.attachEditor): a file put into the document as a
// download link, embedded as a data URL or referenced by path; either a
// block (badge, name, type and size, description) or a small link inside a
// paragraph. No script is involved: the link alone saves the file.
//
// Invariants:
// - An attachment without a file writes no href: a download link to "#"
//   would save the open document itself.
// - The name comes from the download attribute or the reference, never
//   from the text shown, so the placeholder never becomes a file name.
// - An OK that changes nothing leaves the part and the history alone.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var PLACEHOLDER = 'ファイルを選んでください';
  var NO_FILE_LINE = 'ダブルクリックで設定します';
  var MIB = 1024 * 1024;
  var FORM_NOTES = {
    block: '1つの塊として置く枚です。<b>アイコン（拡張子）・ファイル名・容量・説明</b>が並びます。',
    link: '文章の中に置く小さなリンクです。<b>段落の途中にも入れられます</b>（説明の行は付きません）。'
  };

  function esc(s) { return ZVX.esc(s); }
  function mp() { return ZVX.mediaPick; }
  function isData(v) { return /^data:/i.test(String(v || '')); }

  /** "2.4 MB", "12 KB", "900 バイト", or "" for no size. */
  function sizeText(n) {
    var b = Math.round(Number(n) || 0);
    if (b <= 0) return '';
    if (b >= MIB) return (b / MIB).toFixed(1) + ' MB';
    if (b >= 1024) return Math.round(b / 1024) + ' KB';
    return b + ' バイト';
  }

  /** The type-and-size line: "ZIP ファイル・2.4 MB". */
  function typeLine(name, bytes) {
    var e = mp().extOf(name);
    var s = sizeText(bytes);
    return (e ? e.toUpperCase() + ' ファイル' : 'ファイル') + (s ? '・' + s : '');
  }

  /** @param {Element} el  div.zvx-file or a.zvx-filelink */
  function parseFile(el) {
    var link = el.localName === 'a';
    var a = link ? el : el.querySelector('a.fl-a') || el.querySelector('a');
    var src = a ? a.getAttribute('href') || '' : '';
    var dl = a ? a.getAttribute('download') || '' : '';
    var ds = link ? null : el.querySelector('.fl-ds');
    var text = link ? el.textContent.trim() : '';
    var bytes = isData(src) ? ZVX.imgData.bytes(src) : parseInt(a ? a.getAttribute('data-zvx-size') : '', 10);
    return {
      kind: link ? 'link' : 'block',
      src: src,
      absPath: a ? a.getAttribute('data-zvx-abspath') || '' : '',
      name: dl || (src && !isData(src) ? decodeName(mp().baseName(src)) : ''),
      label: text === PLACEHOLDER ? '' : text,
      desc: ds ? ds.textContent.trim() : '',
      bytes: isFinite(bytes) && bytes > 0 ? bytes : 0,
      cls: Array.prototype.filter.call(el.classList, function (c) { return c !== 'zvx-file' && c !== 'zvx-filelink'; }).join(' ')
    };
  }

  function decodeName(n) { try { return decodeURIComponent(n); } catch (e) { return n; } }

  /** The link's attributes. ORDER: href, download, data-zvx-abspath, data-zvx-size. */
  function linkAttrs(m) {
    var ref = m.src && !isData(m.src);
    return (m.src ? ' href="' + esc(m.src) + '"' : '') + ' download' + (m.name ? '="' + esc(m.name) + '"' : '') +
      (m.src && m.absPath ? ' data-zvx-abspath="' + esc(m.absPath) + '"' : '') +
      (ref && m.bytes > 0 ? ' data-zvx-size="' + Math.round(m.bytes) + '"' : '');
  }

  /** The attachment's HTML. */
  function genFile(m) {
    if (m.kind === 'link') return '<a class="zvx-filelink"' + linkAttrs(m) + '>' + esc(m.label || m.name || PLACEHOLDER) + '</a>';
    return '<div class="zvx-file' + (m.cls ? ' ' + esc(m.cls) : '') + '">\n  <a class="fl-a"' + linkAttrs(m) + '>' +
      '<span class="fl-ic" aria-hidden="true">' + esc(mp().badgeOf(m.name)) + '</span><span class="fl-tx">' +
      '<span class="fl-nm">' + esc(m.name || PLACEHOLDER) + '</span><span class="fl-mt">' + esc(m.name ? typeLine(m.name, m.bytes) : NO_FILE_LINE) +
      '</span></span></a>\n  <div class="fl-ds">' + esc(m.desc) + '</div>\n</div>';
  }

  /** @param {Element} partEl  the attachment or an element inside it */
  function open(partEl) {
    var el = partEl && partEl.closest ? partEl.closest('.zvx-file, a.zvx-filelink') : null;
    if (!el) return null;
    var start = parseFile(el);
    var bytes = start.bytes;
    var handle = ZVX.openModal({
      title: '添付ファイルを編集', size: 'mid', initialFocus: '.at-form',
      body: '<div class="zvx-me">' +
        '<div class="zvx-field"><label>形</label><select class="at-form">' + ZVX.figureKit.options([
          ['block', '添付枚（アイコン＋名前＋容量＋説明）'], ['link', '文中リンク（文章の中に置く小さなリンク）']], start.kind) +
        '</select><div class="fnote at-formnote"></div></div>' +
        '<div class="at-picker"></div>' +
        '<div class="zvx-field"><label>保存されるファイル名</label><input type="text" class="at-name" placeholder="仕様書.zip" value="' + esc(start.name) + '">' +
        '<div class="fnote">押したときに保存される名前（download）です。<b>拡張子まで</b>入れてください。拡張子から札と種類の行が決まります。</div></div>' +
        '<div class="zvx-field at-labelrow"><label>文章に出す文字</label><input type="text" class="at-label" placeholder="（空欄ならファイル名）" value="' + esc(start.label) + '"></div>' +
        '<div class="zvx-field at-descrow"><label>説明（任意）</label><input type="text" class="at-desc" placeholder="例：2026年4月版・パスワードは別便でお送りします" value="' + esc(start.desc) + '"></div>' +
        '<div class="fnote at-size"></div></div>',
      buttons: [{ label: 'キャンセル' }, { label: 'OK（パーツへ反映）', primary: true, onClick: commit }]
    });
    handle.body.classList.add('zvx-imgeditor');
    var q = function (s) { return handle.body.querySelector(s); };
    var picker = ZVX.fileSource(start.src, {
      initialAbsPath: start.absPath || undefined,
      nameOf: function () { return q('.at-name').value.trim(); },
      onName: function (name, size) { q('.at-name').value = name; bytes = size || 0; sync(); },
      onClear: function () { q('.at-name').value = ''; bytes = 0; sync(); },
      onChange: function () { sync(); }
    });
    q('.at-picker').appendChild(picker.el);

    function currentBytes() {
      var src = picker.getSrc();
      return isData(src) ? ZVX.imgData.bytes(src) : bytes;
    }

    function sync() {
      var form = q('.at-form').value;
      q('.at-formnote').innerHTML = FORM_NOTES[form];
      q('.at-labelrow').hidden = form !== 'link';
      q('.at-descrow').hidden = form !== 'block';
      var src = picker.getSrc();
      var name = q('.at-name').value.trim();
      var n = currentBytes();
      var note;
      if (!src) {
        note = 'ファイルを選ぶと、ここに種類と容量が出ます。';
      } else if (isData(src)) {
        note = 'この文書に<b>埋め込まれます</b>（' + esc(sizeText(n) || 'サイズ不明') + '）。HTML はおよそ <b>' + esc(n ? sizeText(n * 1.37) : '?') +
          '</b> 大きくなります。<br>Base64 のファイルを含む文書は、メールのゲートウェイやウイルス対策ソフトに隔離されることがあります（実行ファイルはとくに）。' +
          '社外へ渡すなら「ファイル参照」もご検討ください。';
      } else {
        note = '<b>ファイル参照</b>です（HTML にファイルの中身は入りません）。配るときは HTML と一緒にこのファイルも渡してください。' +
          (name ? '　札は <b>' + esc(mp().badgeOf(name)) + '</b>、行は <b>' + esc(typeLine(name, n)) + '</b> と出ます。' : '');
      }
      // Built from the editor's own texts and escaped values.
      q('.at-size').innerHTML = note;
      picker.render();
    }

    function commit() {
      var src = picker.getSrc();
      var m = {
        kind: q('.at-form').value, src: src, absPath: picker.getAbsPath(), name: q('.at-name').value.trim(),
        label: q('.at-form').value === 'link' ? q('.at-label').value.trim() : start.label,
        desc: q('.at-form').value === 'block' ? q('.at-desc').value.trim() : start.desc,
        bytes: src ? currentBytes() : 0, cls: start.cls
      };
      if (src && !m.name) { ZVX.toast('保存されるファイル名を入れてください（例: 仕様書.zip）'); return false; }
      var same = ZVX.figureKit.same(m, start);
      ZVX.figureKit.replacePart(el, genFile(m), same);
      ZVX.toast('添付ファイルを反映しました');
      return true;
    }

    q('.at-form').addEventListener('change', sync);
    q('.at-name').addEventListener('input', sync);
    sync();
    return handle;
  }

  ZVX.attachEditor = { open: open, parseFile: parseFile, genFile: genFile, typeLine: typeLine };
})();
