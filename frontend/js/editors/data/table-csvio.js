// CSV import and export dialogs of the table grid editor
// (ZVX.tableCsvIo): a file or typed text read into the table, and the
// table (or the selection) written as CSV or TSV to the clipboard or a file.
//
// Both work through the editor's context `ctx`: model() gives the live
// model, apply(fn) runs a change as one step of the editor's history and
// redraws, selection() gives the selection grown over merges.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var OPENING = 'CSV をドロップするか、上の欄に直接入力してください。<b>現在の表は置き換えられます。</b>';
  var NOTHING = '有効な CSV データが見つかりませんでした。内容を確認してください。';
  // The sizes below are members of ZVX.tableCsvIo.limits (tests use small ones).
  var limits = {
    // A table of more rows than this is slow to draw, edit and save in the
    // document: the import asks before it builds one.
    rowsWell: 20000,
    // A text longer than this stays out of the text area (a field of tens
    // of megabytes takes the page seconds to lay out); the area shows its
    // first areaHead characters.
    areaMax: 1 << 20,
    areaHead: 20000
  };
  var MSG_BIG_TEXT = '（大きなファイルのため、欄には先頭だけを表示しています。取り込むのはファイル全体です）';

  var EXPORT_DEFAULTS = { tsv: false, selOnly: false, withColHeader: true, withRowHeader: true, quoteAll: false, crlf: true, enc: 'utf8' };

  function esc(s) { return ZVX.esc(s); }
  function errText(e) { return e && e.message ? e.message : String(e); }
  function native() { return !!(ZVX.host && ZVX.host.isNative); }
  function pickedPath(v) { return v && typeof v === 'object' ? v.path : v; }
  function csv() { return ZVX.tableCsv; }
  function num(v) { var n = parseInt(v, 10); return isFinite(n) ? n : 1; }

  /** Marks a drop target while files are dragged over it. */
  function dragMarks(el, onFile) {
    el.addEventListener('dragover', function (e) { e.preventDefault(); el.classList.add('drag'); });
    el.addEventListener('dragleave', function () { el.classList.remove('drag'); });
    el.addEventListener('drop', function (e) {
      e.preventDefault();
      e.stopPropagation();
      el.classList.remove('drag');
      var f = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      if (f) onFile(f);
    });
  }

  /**
   * Reads a file of the host by path into decoded text; the separator goes
   * by the file's name.
   * @returns {Promise<{text: string, sep: string}>}
   */
  function readPath(path) {
    return Promise.resolve(ZVX.host.readFileDataUrl(path)).then(function (url) {
      return { text: ZVX.tableSjis.decode(ZVX.tableSjis.dataUrlBytes(url)), sep: csv().separatorFor(path) };
    });
  }

  /**
   * "CSVを取り込み…": the dialog, preloaded with a dropped file (by the
   * host's path, or a browser File) when given.
   * @param {Object} ctx  the grid editor's context
   * @param {string} [path]
   * @param {File} [file]
   */
  function openImport(ctx, path, file) {
    var rows = [];
    var sep = ',';
    var handle = ZVX.openModal({
      title: 'CSV を取り込み', noBackdropClose: true, initialFocus: '.tbl-csv-text',
      body: '<div class="tbl-csv">' +
        '<div class="zvx-csv-drop tbl-drop">CSV ファイルをここにドロップ<br>または <button type="button" class="zvx-tb-btn tbl-pick">ファイルを選択</button></div>' +
        '<textarea class="zvx-csv-drop tbl-csv-text" rows="9" spellcheck="false"></textarea>' +
        '<div class="tbl-csv-status fnote"></div>' +
        '<div class="tbl-csv-choice"><label><input type="radio" name="tblCsvRows" value="all" checked> 全行</label>' +
        '<label><input type="radio" name="tblCsvRows" value="first"> 先頭 <input type="number" class="tbl-nrows" value="10" min="1"> 行</label></div>' +
        '<div class="tbl-csv-choice"><label><input type="radio" name="tblCsvCols" value="all" checked> 全列</label>' +
        '<label><input type="radio" name="tblCsvCols" value="range"> 列を指定：<input type="number" class="tbl-c1" value="1" min="1"> 〜 ' +
        '<input type="number" class="tbl-c2" value="1" min="1"> 列目</label></div>' +
        '</div>',
      buttons: [{ label: 'キャンセル' }, { label: '取り込む', primary: true, onClick: run }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var area = q('.tbl-csv-text');
    var okBtn = handle.el.querySelector('.zvx-modal-foot button.primary');

    var held = null;  // the whole text of a large file, which the area shows only the start of

    function text() { return held !== null ? held : area.value; }

    function reparse() {
      if (held === null && !/\S/.test(area.value)) sep = ',';
      rows = csv().parseCsv(text(), sep);
      okBtn.disabled = !rows.length;
      if (!rows.length) {
        q('.tbl-csv-status').innerHTML = /\S/.test(text()) ? NOTHING : OPENING;
        return;
      }
      var width = 0;
      rows.forEach(function (r) { width = Math.max(width, r.length); });
      q('.tbl-csv-status').innerHTML = '検出：<b>' + rows.length + ' 行 × ' + width + ' 列</b>。取り込む行・列を選んで「取り込む」を押してください。' +
        (held !== null ? esc(MSG_BIG_TEXT) : '');
      q('.tbl-c1').value = '1';
      q('.tbl-c2').value = String(width);
      q('.tbl-c1').max = q('.tbl-c2').max = String(width);
    }
    function setText(t, s) {
      sep = s || ',';
      held = t.length > limits.areaMax ? t : null;
      area.readOnly = held !== null;
      area.value = held !== null ? t.slice(0, limits.areaHead) : t;
      reparse();
    }

    /** Runs a long step under the busy sign, once the sign has had a frame to show. */
    function busyWhile(label, step) {
      var done = ZVX.busy(label);
      return ZVX.paint().then(step).then(function (v) { done(); return v; }, function (e) { done(); throw e; });
    }

    function loadPath(p) {
      return busyWhile('CSV を読み込んでいます…', function () {
        return readPath(p).then(function (r) { setText(r.text, r.sep); });
      }).then(null, function (e) {
        ZVX.toast('CSV を読めませんでした：' + errText(e));
      });
    }
    function loadFile(file) {
      var reader = new FileReader();
      var done = ZVX.busy('CSV を読み込んでいます…');
      reader.onload = function () {
        try { setText(ZVX.tableSjis.decode(new Uint8Array(reader.result)), csv().separatorFor(file.name)); }
        catch (e) { ZVX.toast('CSV 解析に失敗：' + errText(e)); }
        done();
      };
      reader.onerror = function () { done(); ZVX.toast('読み込みに失敗しました'); };
      reader.readAsArrayBuffer(file);
    }

    Array.prototype.forEach.call(body.querySelectorAll('.zvx-csv-drop'), function (el) {
      el.__zvxOnDropPath = loadPath;
      dragMarks(el, loadFile);
    });
    q('.tbl-pick').addEventListener('click', function () {
      if (native()) {
        Promise.resolve(ZVX.host.pickCsvFile()).then(function (p) { if (pickedPath(p)) loadPath(pickedPath(p)); });
        return;
      }
      var input = document.createElement('input');
      input.type = 'file';
      input.accept = '.csv,.txt,.tsv';
      input.addEventListener('change', function () { if (input.files && input.files[0]) loadFile(input.files[0]); });
      input.click();
    });
    area.addEventListener('input', function () { held = null; reparse(); });
    [['.tbl-nrows', 'tblCsvRows', 'first'], ['.tbl-c1', 'tblCsvCols', 'range'], ['.tbl-c2', 'tblCsvCols', 'range']].forEach(function (f) {
      q(f[0]).addEventListener('focus', function () { q('input[name="' + f[1] + '"][value="' + f[2] + '"]').checked = true; });
    });

    function run() {
      if (!rows.length) { ZVX.toast('CSV を選択してください'); return false; }
      var pick = {};
      if (q('input[name="tblCsvRows"]:checked').value === 'first') pick.rowLimit = Math.max(1, num(q('.tbl-nrows').value));
      if (q('input[name="tblCsvCols"]:checked').value === 'range') {
        var a = Math.max(1, num(q('.tbl-c1').value)), b = Math.max(1, num(q('.tbl-c2').value));
        pick.colFrom = Math.min(a, b);
        pick.colTo = Math.max(a, b);
      }
      var count = pick.rowLimit ? Math.min(pick.rowLimit, rows.length) : rows.length;
      return askLarge(count).then(function (answer) {
        if (answer === 'cancel') return false;
        if (answer === 'first') pick.rowLimit = limits.rowsWell;
        return busyWhile('CSV を取り込んでいます…', function () {
          var size = null;
          ctx.apply(function (m) { size = csv().applyRows(m, rows, pick); });
          if (!size) { ZVX.toast('取り込む行がありません'); return false; }
          ctx.selectFirst();
          ZVX.toast('CSV を取り込みました（' + size.rows + ' 行 × ' + size.cols + ' 列）');
          return true;
        });
      });
    }

    /** Asks before a table of more rows than it holds well: 'first', 'all', 'cancel' or 'go' when it is small. */
    function askLarge(count) {
      var well = limits.rowsWell;
      if (count <= well) return Promise.resolve('go');
      return ZVX.confirm3('取り込む CSV は ' + count.toLocaleString('ja-JP') + ' 行あります。\n' +
        'この表で快適に扱えるのは ' + well.toLocaleString('ja-JP') + ' 行までです。それより大きい表は、' +
        '表示・編集・保存に時間がかかります。\n先頭の ' + well.toLocaleString('ja-JP') + ' 行だけを取り込みますか？', {
        title: 'CSV を取り込み',
        saveLabel: '先頭 ' + well.toLocaleString('ja-JP') + ' 行だけ取り込む',
        discardLabel: 'すべて取り込む',
        cancelLabel: 'やめる'
      }).then(function (a) { return a === 'save' ? 'first' : a === 'discard' ? 'all' : 'cancel'; });
    }

    reparse();
    if (path) loadPath(path); else if (file) loadFile(file);
    return handle;
  }

  /**
   * Bytes as Base64, which the file command takes as well as a list of
   * numbers: a list costs the page, the message and the parser several
   * times the bytes. The engine's own encoder where it has one, else in
   * slices, each one call of btoa.
   * @param {Uint8Array} bytes
   */
  function base64(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    var SLICE = 8192 * 3;  // a multiple of 3: no padding inside; few enough arguments for apply
    var parts = [];
    for (var i = 0; i < bytes.length; i += SLICE) {
      var sub = bytes.subarray(i, Math.min(bytes.length, i + SLICE));
      parts.push(btoa(String.fromCharCode.apply(null, sub)));
    }
    return parts.join('');
  }

  function exportOptions() {
    var saved = (ZVX.state && ZVX.state.ui && ZVX.state.ui.tableCsvOut) || {};
    var o = {};
    for (var k in EXPORT_DEFAULTS) o[k] = saved[k] === undefined ? EXPORT_DEFAULTS[k] : saved[k];
    if (['utf8', 'utf8bom', 'sjis'].indexOf(o.enc) < 0) o.enc = 'utf8';
    return o;
  }

  function remember(o) {
    if (!ZVX.state || !ZVX.state.ui) return;
    ZVX.state.ui.tableCsvOut = o;
    if (typeof ZVX.saveStateSoon === 'function') ZVX.saveStateSoon();
  }

  /**
   * "CSV/TSVを書き出し…"
   * @param {Object} ctx  the grid editor's context
   */
  function openExport(ctx) {
    var m = ctx.model();
    var o = exportOptions();
    var out = { text: '', rows: 0 };
    var check = function (cls, label) { return '<label class="tbl-check"><input type="checkbox" class="' + cls + '"> ' + esc(label) + '</label>'; };
    var handle = ZVX.openModal({
      title: 'CSV / TSV を書き出す', noBackdropClose: true, initialFocus: '.zvx-modal-foot button.primary',
      body: '<div class="tbl-csv">' +
        '<div class="tbl-csv-choice"><label><input type="radio" name="tblOutKind" value="csv"> CSV（カンマ区切り）</label>' +
        '<label><input type="radio" name="tblOutKind" value="tsv"> TSV（タブ区切り・Excel に貼りやすい）</label></div>' +
        '<div class="tbl-csv-choice">' + check('tbl-o-sel', '選んでいる範囲だけ') + check('tbl-o-ch', '列見出しを含める') +
        check('tbl-o-rh', '行見出しを含める') + check('tbl-o-q', 'すべての値を"で囲む') + check('tbl-o-crlf', '改行を CRLF にする（Windows 既定）') + '</div>' +
        '<div class="tbl-csv-choice"><label>文字コード <select class="tbl-o-enc"><option value="utf8">UTF-8</option>' +
        '<option value="utf8bom">UTF-8（BOM付き・Excel向け）</option><option value="sjis">Shift_JIS</option></select></label>' +
        '<span class="fnote">ファイルに保存するときの文字コードです（コピーには関係ありません）。</span></div>' +
        '<label class="tbl-out-label">できあがり（選んでコピーできます）</label>' +
        '<textarea class="tbl-out-text" rows="10" readonly spellcheck="false"></textarea>' +
        '<div class="tbl-out-status fnote"></div></div>',
      buttons: [{ label: '閉じる' }, { label: 'ファイルに保存…', onClick: save }, { label: 'コピー', primary: true, onClick: copy }]
    });
    var body = handle.body;
    var q = function (s) { return body.querySelector(s); };
    var merged = ZVX.tableModel.hasMerge(m);

    q('input[name="tblOutKind"][value="' + (o.tsv ? 'tsv' : 'csv') + '"]').checked = true;
    q('.tbl-o-sel').checked = !!o.selOnly;
    q('.tbl-o-ch').checked = !!o.withColHeader;
    q('.tbl-o-rh').checked = !!o.withRowHeader;
    q('.tbl-o-q').checked = !!o.quoteAll;
    q('.tbl-o-crlf').checked = !!o.crlf;
    q('.tbl-o-enc').value = o.enc;

    function read() {
      return {
        tsv: q('input[name="tblOutKind"]:checked').value === 'tsv', selOnly: q('.tbl-o-sel').checked,
        withColHeader: q('.tbl-o-ch').checked, withRowHeader: q('.tbl-o-rh').checked, quoteAll: q('.tbl-o-q').checked,
        crlf: q('.tbl-o-crlf').checked, enc: q('.tbl-o-enc').value
      };
    }
    function regen() {
      o = read();
      q('.tbl-o-ch').disabled = !m.hasColHeader || o.selOnly;
      q('.tbl-o-rh').disabled = !m.hasRowHeader || o.selOnly;
      out = csv().tableToText(m, o, ctx.selection());
      q('.tbl-out-text').value = out.text;
      q('.tbl-out-status').innerHTML = '<b>' + out.rows + ' 行</b>・' + out.text.length + ' 文字（' + (o.tsv ? 'TSV' : 'CSV') +
        '／改行 ' + (o.crlf ? 'CRLF' : 'LF') + '）。' + (merged ? '結合セルは先頭のセルに値が入り、覆われた側は空になります。' : '');
    }
    body.addEventListener('change', regen);

    function copy() {
      remember(o);
      var kind = o.tsv ? 'TSV' : 'CSV';
      return Promise.resolve().then(function () { return ZVX.host.invoke('clipboard_write_text', { text: out.text }); }).then(function () {
        ZVX.toast('クリップボードにコピーしました（' + kind + '）');
      }, function () {
        var ta = q('.tbl-out-text');
        ta.focus();
        ta.select();
        ZVX.toast('コピーできませんでした。Ctrl+C でコピーしてください');
      }).then(function () { return false; });
    }

    function save() {
      remember(o);
      var enc = ZVX.tableSjis.encode(out.text, o.enc);
      var ask = enc.lost
        ? ZVX.confirm('Shift_JIS にできない文字が ' + enc.lost + ' 個あります。「?」に置き換えて保存しますか？（UTF-8 なら置き換えは起きません）',
          { title: 'CSV / TSV を書き出す', okLabel: '置き換えて保存', danger: true })
        : Promise.resolve(true);
      return Promise.resolve(ask).then(function (yes) {
        if (!yes) return false;
        return Promise.resolve(ZVX.host.saveCsvFile(null, o.tsv)).then(function (picked) {
          var p = pickedPath(picked);
          if (!p) return false;
          return ZVX.host.invoke('write_bytes_file', { path: p, bytes: base64(enc.bytes) }).then(function () {
            ZVX.toast('保存しました：' + p);
          }, function (e) {
            return ZVX.host.messageDialog('保存に失敗しました:\n' + errText(e), 'Zentrivox');
          }).then(function () { return false; });
        });
      });
    }

    regen();
    return handle;
  }

  ZVX.tableCsvIo = { openImport: openImport, openExport: openExport, readPath: readPath, base64: base64, limits: limits };
})();
