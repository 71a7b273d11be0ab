// Shared-container replacement dialog (ZVX.shareReplace.dialog): copies the
// open document's shared boxes into the saved documents of a folder that
// hold boxes of the same names, editing each file's text in place.
//
// Invariants:
// - A target file is never loaded as a document and saved again; only the
//   located ranges change (share-scan.js proves it before every write).
// - Every file is read again just before it is written, and written only
//   after its balance check, its verification and its backup succeeded.
// - The open document itself is never written, even inside the folder.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var sr = (ZVX.shareReplace = ZVX.shareReplace || {});

  var TITLE = '共有コンテナの一括置換';
  var PREVIEW_CHARS = 48;

  function esc(s) { return ZVX.esc(s); }
  function invoke(cmd, args) { return Promise.resolve().then(function () { return ZVX.host.invoke(cmd, args); }); }
  function errText(e) { return ZVX.host && ZVX.host.errorText ? ZVX.host.errorText(e) : String(e && e.message || e); }
  function baseName(p) { var s = String(p || ''); return s.slice(Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')) + 1); }
  function dirOf(p) { var s = String(p || ''); var i = Math.max(s.lastIndexOf('\\'), s.lastIndexOf('/')); return i < 0 ? '' : s.slice(0, i); }

  /** The open document's outermost shared boxes: [{name, html, preview}]. */
  function currentShares() {
    var page = ZVX.docapi && typeof ZVX.docapi.cleanPageHtml === 'function' ? ZVX.docapi.cleanPageHtml() : null;
    if (!page) return [];
    var all = Array.prototype.slice.call(page.querySelectorAll('[data-zvx-share]'));
    if (page.hasAttribute('data-zvx-share')) all.unshift(page);
    return all.filter(function (el) {
      if (!String(el.getAttribute('data-zvx-share')).trim()) return false;
      for (var p = el.parentElement; p; p = p.parentElement) {
        if (p.hasAttribute('data-zvx-share') && String(p.getAttribute('data-zvx-share')).trim()) return false;
      }
      return true;
    }).map(function (el) {
      return { name: el.getAttribute('data-zvx-share'), html: ZVX.leadBreaks.outerHtml(el),
        preview: String(el.textContent || '').replace(/\s+/g, ' ').trim().slice(0, PREVIEW_CHARS) };
    });
  }

  function sameName(shares, name) { return shares.filter(function (s) { return s.name === name; }).length; }

  function sharesHtml(shares) {
    if (!shares.length) {
      return '<p class="zvx-sr-empty">この文書には共有名の付いた共有コンテナがありません。</p>' +
        '<p class="fnote">「パーツを追加」の「共有コンテナ」（構造）に中身を入れ、その編集で「共有名」を付けて保存すると、同じ共有名の器を持つほかの文書へ配れます。</p>';
    }
    return shares.map(function (s, i) {
      var n = sameName(shares, s.name);
      return '<label class="zvx-sr-share"><input type="checkbox" data-share="' + i + '" checked> <b>' + esc(s.name) + '</b>' +
        (n > 1 ? '（この文書に ' + n + ' 個）' : '') + ' <span class="zvx-sr-prev">' + esc(s.preview || '（文字なし）') + '</span></label>';
    }).join('');
  }

  function dialogBody(shares, folder) {
    return '<div class="zvx-sr">' +
      '<h3>1. 配る共有コンテナ</h3><div class="zvx-sr-shares">' + sharesHtml(shares) + '</div>' +
      '<h3>2. 探すフォルダ</h3><div class="zvx-sr-dir">' +
        '<input type="text" id="srDir" placeholder="フォルダのパス" value="' + esc(folder) + '">' +
        '<button type="button" class="zvx-tb-btn" id="srPick">参照...</button>' +
        '<label><input type="checkbox" id="srSub" checked> 子フォルダも探す</label>' +
        '<button type="button" class="zvx-tb-btn" id="srFind">検索</button></div>' +
      '<h3>3. 置き換える対象</h3><div class="zvx-sr-status" id="srStatus"></div>' +
      '<div class="zvx-sr-rows" id="srRows"></div></div>';
  }

  function samePath(a, b) { return !!a && !!b && String(a) === String(b); }  // names here are case-sensitive

  /** One result row of the search for a file's text. */
  function rowFor(path, text, wanted, openPath) {
    var hits = sr.findShares(text).filter(function (s) { return wanted.indexOf(s.name) >= 0; });
    if (!hits.length) return null;
    var names = [];
    hits.forEach(function (s) { if (names.indexOf(s.name) < 0) names.push(s.name); });
    var row = { path: path, hits: hits.length, names: names, skip: '', done: '' };
    var bal = sr.checkBalance(text);
    if (!bal.ok) row.skip = 'タグの対応が取れません（' + bal.reason + '）';
    else if (hits.some(function (s) { return s.broken; })) row.skip = '器の終わりが見つかりません';
    if (samePath(path, openPath)) row.skip = '編集中のファイル';
    return row;
  }

  /** Replaces the boxes of one file; the outcome text and whether it was written. */
  function replaceFile(path, map, ids) {
    var names = Object.keys(map);
    return invoke('read_text_file', { path: path }).then(function (text) {
      text = String(text);
      var bal = sr.checkBalance(text);
      if (!bal.ok) return { note: '★中止（' + bal.reason + '）', done: false };
      var r = sr.replaceShares(text, map);
      if (!r.changed) return { note: r.hits ? '変更なし（中身が同じ）' : '器が見つかりません', done: false };
      if (!sr.verify(text, r.text, names)) return { note: '★中止（検算に失敗）', done: false };
      var icons = sr.injectIcons(r.text, ids, ZVX.buildUsedSprites);
      return Promise.resolve(ZVX.backup.before(path, 'replace')).then(function (ok) {
        if (!ok) return { note: '★中止（バックアップに失敗）', done: false };
        return invoke('write_text_file', { path: path, contents: icons.text }).then(function () {
          return { note: '置換 ' + r.changed + ' 個' + (icons.added ? ' ／ アイコン定義 ' + icons.added + ' 件を追加' : ''), done: true };
        }, function (err) { return { note: '★失敗: ' + errText(err), done: false }; });
      });
    }, function () { return { note: '★中止（読めません）', done: false }; });
  }

  function dialog() {
    if (!ZVX.doc || !ZVX.docapi || !ZVX.docapi.frameDoc() || !ZVX.docapi.frameDoc().querySelector('.page')) {
      ZVX.toast('文書が開かれていません');
      return undefined;
    }
    var shares = currentShares();
    var openPath = ZVX.doc.path || '';
    var rows = [];
    var truncated = false;
    var h = ZVX.openModal({
      title: TITLE, size: 'wide', body: dialogBody(shares, dirOf(openPath)), initialFocus: '#srDir',
      footNote: '対象は Zentrivox 形式の HTML だけです。器の中身だけを差し替え、ファイルのほかの部分は変えません。',
      buttons: [
        { label: '共有コンテナ置換', primary: true, onClick: function () { return run().then(function () { return false; }); } },
        { label: '閉じる' }
      ]
    });
    var b = h.body;

    function ticked() {
      return Array.prototype.filter.call(b.querySelectorAll('input[data-share]'), function (c) { return c.checked; })
        .map(function (c) { return shares[Number(c.getAttribute('data-share'))]; });
    }

    function wantedNames() {
      var out = [];
      ticked().forEach(function (s) { if (out.indexOf(s.name) < 0) out.push(s.name); });
      return out;
    }

    function showRows(status) {
      b.querySelector('#srStatus').textContent = status;
      b.querySelector('#srRows').innerHTML = rows.map(function (r, i) {
        return '<div class="zvx-sr-row' + (r.skip ? ' is-skip' : '') + '">' +
          '<input type="checkbox" data-row="' + i + '"' + (r.skip ? ' disabled' : ' checked') + '>' +
          '<span class="zvx-sr-name" title="' + esc(r.path) + '">' + esc(baseName(r.path)) + '</span>' +
          '<span class="zvx-sr-hits">' + (r.hits ? esc(r.hits + ' 個（' + r.names.join('・') + '）') : '-') + '</span>' +
          '<span class="zvx-sr-note">' + esc(r.done || r.skip) + '</span></div>';
      }).join('');
    }

    function searchStatus() {
      if (!rows.length) return '同じ共有名を持つ Zentrivox 形式の HTML は見つかりませんでした。';
      var offered = rows.filter(function (r) { return !r.skip; });
      var skipped = rows.length - offered.length;
      return '対象 ' + offered.length + ' ファイル / 器 ' + offered.reduce(function (n, r) { return n + r.hits; }, 0) + ' 個' +
        (skipped ? '（対象外 ' + skipped + '）' : '') + (truncated ? '　※ファイルが多いため途中で打ち切りました' : '');
    }

    function search() {
      var wanted = wantedNames();
      if (!wanted.length) { ZVX.toast('配る共有コンテナを選んでください'); return Promise.resolve(); }
      var dir = b.querySelector('#srDir').value.trim();
      if (!dir) { ZVX.toast('探すフォルダを入れてください'); return Promise.resolve(); }
      var done = ZVX.busy('探しています…');
      return invoke('find_files', { dir: dir, recursive: b.querySelector('#srSub').checked, exts: ['html', 'htm'] }).then(function (r) {
        truncated = !!(r && r.truncated);
        var files = r && Array.isArray(r.files) ? r.files : [];
        var found = [];
        return files.reduce(function (chain, f) {
          return chain.then(function () {
            return invoke('read_text_file', { path: f.path }).then(function (text) {
              text = String(text);
              if (!sr.isZentrivoxHtml(text)) return;
              var row = rowFor(f.path, text, wanted, openPath);
              if (row) found.push(row);
            }, function () {
              found.push({ path: f.path, hits: 0, names: [], skip: '読めません', done: '' });
            });
          });
        }, Promise.resolve()).then(function () {
          rows = found;
          showRows(searchStatus());
        });
      }, function (err) {
        return ZVX.host.messageDialog('フォルダを読めませんでした:\n' + errText(err), 'Zentrivox');
      }).then(done, function (e) { done(); throw e; });
    }

    function run() {
      var chosen = ticked();
      if (!chosen.length) { ZVX.toast('配る共有コンテナを選んでください'); return Promise.resolve(); }
      var picked = rows.filter(function (r, i) {
        var c = b.querySelector('input[data-row="' + i + '"]');
        return !r.skip && c && c.checked;
      });
      if (!picked.length) { ZVX.toast('置き換える対象を選んでください'); return Promise.resolve(); }
      var map = {};
      chosen.forEach(function (s) { map[s.name] = s.html; });   // of two with one name, the later wins
      var ids = [];
      chosen.forEach(function (s) { sr.usedIconIds(s.html).forEach(function (id) { if (ids.indexOf(id) < 0) ids.push(id); }); });
      var backupsOn = !ZVX.backup || typeof ZVX.backup.enabled !== 'function' || ZVX.backup.enabled();
      var msg = picked.length + ' 個のファイルの中の共有コンテナを、この文書の中身で置き換えます。\n\n共有名: ' +
        Object.keys(map).join('・') + '\n\n' +
        (backupsOn ? '★書き換える前の中身は、すべてバックアップします（ファイル →「バックアップの管理」で戻せます）。'
          : '★★「バックアップを行う」が外れています。このまま進めると元に戻せません。');
      return ZVX.confirm(msg, { title: TITLE, okLabel: '置き換える', danger: true }).then(function (ok) {
        if (!ok) return undefined;
        var done = ZVX.busy('置き換えています…');
        var written = 0, skipped = 0;
        return picked.reduce(function (chain, row) {
          return chain.then(function () {
            // The open document is never a target, whatever the search found.
            if (samePath(row.path, ZVX.doc && ZVX.doc.path)) { row.done = '編集中のファイル'; skipped++; return undefined; }
            return replaceFile(row.path, map, ids).then(function (r) {
              row.done = r.note;
              if (r.done) written++; else skipped++;
            });
          });
        }, Promise.resolve()).then(function () {
          done();
          showRows(written + ' ファイルを置き換えました' + (skipped ? '（' + skipped + ' ファイルは見送り）' : ''));
          ZVX.toast(written + ' ファイルを置き換えました' + (skipped ? '／見送り ' + skipped : ''));
        }, function (e) { done(); throw e; });
      });
    }

    b.querySelector('#srFind').addEventListener('click', function () { search(); });
    b.querySelector('#srDir').addEventListener('keydown', function (e) {
      if (e.key === 'Enter' && !e.ctrlKey && !e.isComposing) { e.preventDefault(); search(); }
    });
    b.querySelector('#srPick').addEventListener('click', function () {
      Promise.resolve(ZVX.host.pickFolder()).then(function (p) { if (p) b.querySelector('#srDir').value = p; });
    });
    return h;
  }

  sr.dialog = dialog;
  sr.currentShares = currentShares;
})();
