// Import of HTML written by AI chat services from the compact document skill
// (ZVX.aiImport): body markup only, icons named in data-icon, a theme
// comment on the first line. Pasted as a whole chat answer, the one fenced
// HTML block is the document (js/import/chat-answer). The import cleans
// it, builds the page frame, expands icon names into icon references and
// reports what it could not resolve, and what of the text is not the
// document, before the user imports.
//
// Invariants:
// - The pasted HTML is untrusted: it is parsed in an inert document, its
//   style, script and similar tags are dropped and counted, and the rest
//   passes the one cleaner before anything of it is shown or inserted.
// - Stylesheet rules and icon definitions are not added here: the save road
//   adds what the document uses.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var DROP = ['style', 'script', 'link', 'meta', 'base', 'title', 'noscript'];
  var THEME_RE = /<!--\s*Zentrivox\s*:([\s\S]*?)-->/i;
  var SUGGEST_MAX = 6;
  var FOOT_NEW = '「新しい文書」は、いまの文書を閉じて置き換えます（保存していなければ確認します）。';

  function esc(s) { return ZVX.esc(s); }
  function iconIds() { return ZVX.icons && Array.isArray(ZVX.icons.ids) ? ZVX.icons.ids : []; }

  /** {tc, td} named by the theme comment, or null. */
  function readThemeComment(text) {
    var m = THEME_RE.exec(String(text || ''));
    if (!m) return null;
    var tokens = m[1].split(/[\s,]+/).filter(Boolean);
    var tc = tokens.filter(function (t) { return t.indexOf('tc-') === 0; })[0] || '';
    var td = tokens.filter(function (t) { return t.indexOf('td-') === 0; })[0] || '';
    return tc || td ? { tc: tc, td: td } : null;
  }

  function countInto(map, name) { map[name] = (map[name] || 0) + 1; }

  function listOf(counts, sorted) {
    var names = Object.keys(counts);
    if (sorted) names.sort();
    return names.map(function (n) { return { name: n, count: counts[n] }; });
  }

  /** Unresolved icon names (as written, fixes applied) of the elements under root. */
  function expandIcons(root, fixes) {
    var f = fixes || {};
    var known = {};
    iconIds().forEach(function (id) { known[id] = true; });
    var missing = {};
    Array.prototype.forEach.call(root.querySelectorAll('[data-icon]'), function (el) {
      if (!el.classList.contains('illustArea') && !el.classList.contains('ico')) return;
      var written = String(el.getAttribute('data-icon')).trim();
      var name = Object.prototype.hasOwnProperty.call(f, written) ? f[written] : written;
      el.removeAttribute('data-icon');
      el.innerHTML = '';
      if (!name) return;
      var id = 'svg_' + name;
      if (!known[id]) { countInto(missing, written); return; }
      var svg = ZVX.illustCell.svgTag(id, '', 0, 0, 'single', 100);
      el.innerHTML = el.classList.contains('ico') ? '<span class="illustArea">' + svg + '</span>' : svg;
    });
    return listOf(missing, false);
  }

  function charSet(s) {
    var out = {};
    Array.from(String(s)).forEach(function (c) { out[c] = true; });
    return Object.keys(out);
  }

  /** Icon names close to the wanted one, best first. */
  function suggest(name, max) {
    var want = String(name || '').trim();
    if (!want) return [];
    var limit = max === undefined ? SUGGEST_MAX : max;
    var wantSet = charSet(want);
    var scored = iconIds().map(function (id, i) {
      var n = id.replace(/^svg_/, '');
      var score;
      if (n === want) score = 100;
      else if (n.indexOf(want) >= 0 || want.indexOf(n) >= 0) score = 60 + Math.min(20, Math.min(Array.from(n).length, Array.from(want).length));
      else {
        var set = charSet(n);
        var shared = set.filter(function (c) { return wantSet.indexOf(c) >= 0; }).length;
        score = 50 * (2 * shared / (set.length + wantSet.length));
      }
      return { name: n, score: score, i: i };
    }).filter(function (s) { return s.score > 12; });
    scored.sort(function (a, b) { return b.score - a.score || a.i - b.i; });
    return scored.slice(0, limit).map(function (s) { return s.name; });
  }

  function classesOfHtml(html, into) {
    String(html || '').replace(/class\s*=\s*"([^"]*)"/g, function (m, v) {
      v.split(/\s+/).filter(Boolean).forEach(function (c) { into[c] = true; });
      return m;
    });
  }

  function addValues(list, into) {
    var arr = typeof list === 'function' ? list() : list;
    if (!Array.isArray(arr)) return;
    arr.forEach(function (e) {
      var v = Array.isArray(e) ? e[0] : null;
      if (typeof v === 'string') v.split(/\s+/).filter(Boolean).forEach(function (c) { into[c] = true; });
    });
  }

  function rulesInto(rules, into) {
    Array.prototype.forEach.call(rules || [], function (r) {
      if (r.selectorText) String(r.selectorText).replace(/\.(-?[_a-zA-Z][\w-]*)/g, function (m, c) { into[c] = true; return m; });
      if (r.cssRules) rulesInto(r.cssRules, into);
    });
  }

  /** The classes the document knows; null when no style sheet could be read. */
  function knownClasses() {
    var fd = ZVX.docapi && typeof ZVX.docapi.frameDoc === 'function' ? ZVX.docapi.frameDoc() : null;
    var known = {};
    var sheets = 0;
    Array.prototype.forEach.call(fd ? fd.styleSheets : [], function (sh) {
      try { rulesInto(sh.cssRules, known); sheets++; } catch (e) { /* a sheet that cannot be read */ }
    });
    if (!sheets || !Object.keys(known).length) return null;
    (ZVX.registry || []).forEach(function (def) {
      classesOfHtml(def.html, known);
      (def.variants || []).forEach(function (v) { classesOfHtml(v.html, known); });
      (def.options || []).forEach(function (opt) { addValues(opt.group, known); addValues(opt.checks, known); });
    });
    return known;
  }

  /** Classes under root the document does not know, counted per name and sorted. */
  function unknownClasses(root) {
    var known = knownClasses();
    if (!known) return [];
    var counts = {};
    var els = [root].concat(Array.prototype.slice.call(root.querySelectorAll('[class]')));
    els.forEach(function (el) {
      if (!el.classList) return;
      Array.prototype.forEach.call(el.classList, function (c) {
        if (known[c] || /^(?:zvx-|tc-|td-)/.test(c)) return;
        countInto(counts, c);
      });
    });
    return listOf(counts, true);
  }

  /** The page built from the pasted text, with what could not be resolved. */
  function buildPage(text, fixes) {
    var source = ZVX.chatAnswer.documentOf(text);
    var dom = new DOMParser().parseFromString(source.html, 'text/html');
    var dropped = {};
    DROP.forEach(function (t) {
      Array.prototype.forEach.call(dom.querySelectorAll(t), function (el) { countInto(dropped, t); el.remove(); });
    });
    var body = dom.body;
    ZVX.sanitize(body);
    if (typeof ZVX.tidySpace === 'function') ZVX.tidySpace(body);
    var stray = ZVX.chatAnswer.strayText(body);

    var header = null, footer = null;
    var content = dom.createElement('div');
    content.className = 'page-body';
    (function sort(parent) {
      Array.prototype.slice.call(parent.childNodes).forEach(function (n) {
        if (n.nodeType === 1 && (n.classList.contains('page') || n.classList.contains('page-body'))) { sort(n); return; }
        if (n.nodeType === 1 && n.classList.contains('page-header')) { if (!header) header = n; return; }
        if (n.nodeType === 1 && n.classList.contains('page-footer')) { footer = n; return; }
        if (n.nodeType === 3 && !n.nodeValue.trim()) return;
        if (n.nodeType === 8) return;
        content.appendChild(n);
      });
    })(body);

    var missing = expandIcons(content, fixes);
    if (header) expandIcons(header, fixes);
    if (footer) expandIcons(footer, fixes);
    var unknown = unknownClasses(content);
    var page = dom.createElement('div');
    page.className = 'page';
    if (header) page.appendChild(header);
    page.appendChild(content);
    if (footer) page.appendChild(footer);
    ZVX.leadBreaks.protect(page);
    return { page: page.outerHTML, bodyHtml: content.innerHTML, missing: missing, unknown: unknown,
      dropped: dropped, hasContent: content.childNodes.length > 0,
      fenced: source.fenced, chatLines: source.chatLines, htmlBlocks: source.htmlBlocks, stray: stray,
      theme: readThemeComment(source.html) };
  }

  // ==== Dialog ===========================================================

  function themeOptions(list, cur) {
    return (list || []).map(function (t) {
      var v = Array.isArray(t) ? t[0] : t && t.value !== undefined ? t.value : t;
      var label = Array.isArray(t) ? t[1] : t && t.label !== undefined ? t.label : v;
      return '<option value="' + esc(v) + '"' + (v === cur ? ' selected' : '') + '>' + esc(label) + '</option>';
    }).join('');
  }

  function hasOption(select, v) {
    return Array.prototype.some.call(select.options, function (o) { return o.value === v; });
  }

  function box(kind, head, text) {
    return '<div class="zvx-ai-box ' + kind + '"><b>' + esc(head) + '</b><div>' + esc(text) + '</div></div>';
  }

  function openDialog(opts) {
    var o = opts || {};
    var fixes = {};
    var doc = ZVX.doc || {};
    var tc0 = doc.tc || 'tc-slate', td0 = doc.td || 'td-comfort';
    var body = '<div class="zvx-ai">' +
      '<p>Web版のAIが書いた HTML を貼り付けると、CSS・アイコン・ページ枠を補って文書にします。' +
      'AI の答えのコードブロックにある「コピー」ボタンで写してください（画面の文字を選んでコピーすると HTML になりません）。</p>' +
      '<div class="zvx-field"><label for="aiText">貼り付け（HTML）</label>' +
      '<textarea id="aiText" class="mono" rows="10" placeholder="ここに貼り付けます"></textarea>' +
      '<span class="fnote" id="aiThemeNote">貼り付けると、1行目のテーマ指定を読み取ります。</span></div>' +
      '<div class="zvx-ai-themes"><div class="zvx-field"><label for="aiTc">カラーテーマ</label><select id="aiTc">' +
        themeOptions(ZVX.docapi.COLOR_THEMES, tc0) + '</select></div>' +
      '<div class="zvx-field"><label for="aiTd">デザインテーマ</label><select id="aiTd">' +
        themeOptions(ZVX.docapi.DESIGN_THEMES, td0) + '</select></div></div>' +
      '<div class="zvx-field"><span class="lbl">取り込み先</span><div class="zvx-radio-row">' +
      '<label><input type="radio" name="aiWhere" value="new" checked> 新しい文書にする</label>' +
      '<label><input type="radio" name="aiWhere" value="append"> いまの文書の末尾へ追加する</label></div>' +
      '<span class="fnote">' + FOOT_NEW + '</span></div>' +
      '<div class="zvx-ai-check"><button type="button" class="zvx-tb-btn" id="aiCheck">取り込む前に確かめる</button>' +
      '<span class="fnote">解決できないアイコン名・知らないクラス・捨てたタグを一覧にします。</span></div>' +
      '<div class="zvx-ai-report" id="aiReport"></div></div>';
    var h = ZVX.openModal({
      title: 'コンパクト版Zentrivo HTMLを取り込み', size: 'mid', body: body, initialFocus: '#aiText',
      buttons: [
        { label: 'キャンセル' },
        { label: '取り込む', primary: true, onClick: function () { return commit(); } }
      ]
    });
    var b = h.body;
    var text = b.querySelector('#aiText');
    var tcSel = b.querySelector('#aiTc'), tdSel = b.querySelector('#aiTd');
    // COLOR_THEMES may be a list of class names only: a select without
    // the current theme falls back to the defaults.
    if (!tcSel.value) tcSel.value = 'tc-slate';
    if (!tdSel.value) tdSel.value = 'td-comfort';

    // The theme comment of a text presets the selects once; a text that came
    // in without an input event (put there by a program) is read at the
    // check or the import.
    var themeReadFrom = '';
    function readTheme() {
      if (text.value === themeReadFrom) return;
      themeReadFrom = text.value;
      var th = readThemeComment(ZVX.chatAnswer.documentOf(text.value).html);
      if (!th) return;
      if (th.tc && hasOption(tcSel, th.tc)) tcSel.value = th.tc;
      if (th.td && hasOption(tdSel, th.td)) tdSel.value = th.td;
      b.querySelector('#aiThemeNote').textContent = '1行目のテーマ指定を読み取りました（' +
        [th.tc, th.td].filter(Boolean).join(' ') + '）。下の欄で変えられます。';
    }
    text.addEventListener('input', readTheme);

    function report() {
      readTheme();
      var area = b.querySelector('#aiReport');
      if (!/\S/.test(text.value)) { area.textContent = 'まず HTML を貼り付けてください。'; return; }
      var r = buildPage(text.value, fixes);
      var out = [], lead = [];
      if (!r.hasContent) out.push(box('warn', '中身がありません', '貼り付けた内容から取り込めるものが見つかりませんでした。'));
      if (r.fenced && r.chatLines) {
        lead.push(box('info', 'コードブロックの HTML だけを取り込みます',
          'AI の答えの ```html のコードブロックの中を取り込みます。その外の文章（' + r.chatLines + ' 行）は取り込みません。'));
      }
      if (r.htmlBlocks > 1) {
        out.push(box('warn', 'HTML のコードブロックが ' + r.htmlBlocks + ' 個あります',
          'どれが文書か決められないため、貼り付けた全体を HTML として読みました。取り込む 1 つのコードブロックだけを貼り付けてください。'));
      }
      if (r.stray.length) {
        var shown = r.stray.slice(0, 3).map(function (t) { return '「' + (t.length > 40 ? t.slice(0, 40) + '…' : t) + '」'; });
        out.push('<div class="zvx-ai-sec"><b>HTML の外にある文章（' + r.stray.length + 'か所）</b>' +
          '<p class="fnote">タグの外の文章で、文書の部品ではありません。そのまま取り込むと段落になります。' +
          'AI の説明文やコードブロックの ``` なら、貼り付けから消してください。</p><div>' +
          esc(shown.join(' ') + (r.stray.length > 3 ? ' ほか' : '')) + '</div></div>');
      }
      if (r.missing.length) {
        out.push('<div class="zvx-ai-sec"><b>見つからないアイコン名（' + r.missing.length + '件）</b>' +
          '<p class="fnote">近い名前を選ぶとその絵を入れます。「そのままにする」は空きマスにします。</p>' +
          r.missing.map(function (m, i) {
            var cur = fixes[m.name];
            return '<div class="zvx-ai-miss"><span>' + esc(m.name) + '（' + m.count + 'か所）</span><select data-miss="' + i + '">' +
              '<option value="">そのままにする（絵は出ません）</option>' +
              suggest(m.name).map(function (s) {
                return '<option value="' + esc(s) + '"' + (s === cur ? ' selected' : '') + '>' + esc(s) + '</option>';
              }).join('') + '</select></div>';
          }).join('') + '</div>');
      }
      if (r.unknown.length) {
        out.push('<div class="zvx-ai-sec"><b>Zentrivox が知らないクラス（' + r.unknown.length + '種）</b>' +
          '<p class="fnote">取り込めますが、見た目は付きません。</p><div>' +
          esc(r.unknown.map(function (u) { return u.name + '（' + u.count + '）'; }).join(' / ')) + '</div></div>');
      }
      var dropped = DROP.filter(function (t) { return r.dropped[t]; });
      if (dropped.length) {
        out.push('<div class="zvx-ai-sec"><b>取り込まなかったもの</b><div>' +
          esc(dropped.map(function (t) { return '<' + t + '> ' + r.dropped[t] + '個'; }).join(' / ')) +
          '（CSS やスクリプトは Zentrivox が付けるため、持ち込みません）</div></div>');
      }
      if (!out.length) out.push(box('info', '問題は見つかりませんでした', 'そのまま取り込めます。'));
      area.innerHTML = lead.concat(out).join('');
      Array.prototype.forEach.call(area.querySelectorAll('select[data-miss]'), function (sel) {
        sel.addEventListener('change', function () {
          var name = r.missing[Number(sel.getAttribute('data-miss'))].name;
          if (sel.value) fixes[name] = sel.value; else delete fixes[name];
          report();
        });
      });
    }
    b.querySelector('#aiCheck').addEventListener('click', report);

    function missingToast(r) {
      var n = r.missing.reduce(function (s, m) { return s + m.count; }, 0);
      if (n) setTimeout(function () { ZVX.toast('アイコン ' + n + ' か所は名前が見つからず、空きマスにしました', 4000); }, 1200);
    }

    function commit() {
      if (!/\S/.test(text.value)) { ZVX.toast('HTML を貼り付けてください'); return false; }
      readTheme();
      var r = buildPage(text.value, fixes);
      if (!r.hasContent) { ZVX.toast('取り込める中身が見つかりませんでした'); return false; }
      var where = b.querySelector('input[name="aiWhere"]:checked').value;
      if (where === 'append') {
        var fd = ZVX.docapi.frameDoc();
        var host = fd && (fd.querySelector('.page-body') || fd.querySelector('.page'));
        if (!host) { ZVX.toast('いまの文書に本文が見つかりません'); return false; }
        var tpl = fd.createElement('template');
        tpl.innerHTML = r.bodyHtml;
        ZVX.sanitize(tpl);
        ZVX.editor.applyChange(function () {
          if (ZVX.copyIds) ZVX.copyIds.separate(Array.prototype.slice.call(tpl.content.childNodes), fd);
          host.appendChild(tpl.content);
        });
        ZVX.toast('いまの文書の末尾へ取り込みました');
        missingToast(r);
        return true;
      }
      var ask = typeof o.confirmDiscard === 'function' ? Promise.resolve(o.confirmDiscard()) : Promise.resolve(true);
      return ask.then(function (ok) {
        if (!ok) return false;
        var tc = tcSel.value || 'tc-slate', td = tdSel.value || 'td-comfort';
        var file = '<!DOCTYPE html><html lang="ja"><head><meta charset="UTF-8"><title></title></head>' +
          '<body class="' + esc(tc + ' ' + td) + '">' + r.page + '</body></html>';
        try {
          ZVX.docapi.loadFromHtml(file, null, null);
        } catch (e) {
          ZVX.host.messageDialog('取り込みに失敗しました:\n' + (e && e.message ? e.message : String(e)), 'Zentrivox');
          return false;
        }
        ZVX.docapi.setTheme(tc, td);
        if (ZVX.doc) ZVX.doc.dirty = true;
        if (typeof ZVX.updateFileLabel === 'function') ZVX.updateFileLabel();
        if (typeof o.onLoaded === 'function') o.onLoaded();
        ZVX.toast('取り込みました');
        missingToast(r);
        return true;
      });
    }
    return h;
  }

  ZVX.aiImport = {
    openDialog: openDialog,
    buildPage: buildPage,
    expandIcons: expandIcons,
    suggest: suggest,
    readThemeComment: readThemeComment,
    unknownClasses: unknownClasses,
    DROP: DROP
  };
})();
