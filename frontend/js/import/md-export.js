// Markdown export conversion (ZVX.mdExport): the document, or a few of its
// parts, as Markdown made for readers such as AI chat services. Parts with
// a Markdown form keep it; the others are written out by meaning (sentences,
// lists, tables) through the rule table, or as cleaned HTML or bare text
// when the caller asks so.
//
// Invariants:
// - The walk always runs on a deep copy: the rules take title elements out
//   of their boxes while they work, and the live document never changes.
// - The export is one way; nothing here is read back into a document.
// - Which parts keep their form follows the registry's MD_OK list; the two
//   must be changed together.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** Classes dropped with their content. */
  var DROP = ['page-footer', 'spacer', 'page-break', 'pagetop', 'illustArea', 'ico', 'zvx-mk', 'cb-sw'];
  /** Containers written as their content. */
  var PASS = ['page', 'page-body', 'block', 'indent', 'nbody', 'dl-v', 'ws-main', 'lay-body', 'tile', 'col', 'colmun',
    'ta-body', 'fitem-a', 'arrow-body'];
  var PASS_TAGS = { SECTION: 1, ARTICLE: 1, MAIN: 1 };
  var LI_BLOCK_RE = /^(?:p|div|ul|ol|table|figure|blockquote|pre|dl|section|h[1-6]|hr|header|footer|aside)$/i;
  var INLINE_ONLY = /^(?:span|a|strong|em|b|i|code|del|s|br|img|svg)$/i;
  var MEDIA = ['zvx-video', 'zvx-audio', 'zvx-vlink', 'zvx-ytembed'];
  var EMBED_IMG = '埋め込み画像';

  function langRe() { return (ZVX.mdImport && ZVX.mdImport.LANG_RE) || /^[A-Za-z0-9][A-Za-z0-9+#._-]*$/; }

  // ==== Small helpers ====================================================

  function isEl(n) { return !!n && n.nodeType === 1; }
  function tag(el) { return isEl(el) ? el.tagName.toUpperCase() : ''; }
  function hasClass(el, c) { return isEl(el) && !!el.classList && el.classList.contains(c); }
  function anyClass(el, list) { for (var i = 0; i < list.length; i++) if (hasClass(el, list[i])) return true; return false; }
  function kids(el) { return Array.prototype.filter.call(el.childNodes, isEl); }
  function collapse(s) { return String(s || '').replace(/\s+/g, ' '); }
  function TXT(el) { return el ? collapse(el.textContent).trim() : ''; }
  function q(el, sel) { try { return el.querySelector(sel); } catch (e) { return null; } }
  function direct(el, pred) { return kids(el).filter(pred)[0] || null; }
  function isData(u) { return /^\s*data:/i.test(String(u || '')); }
  function dropped(el) { return anyClass(el, DROP); }

  // ==== Escaping =========================================================

  function escText(s) {
    return String(s).replace(/\\/g, '\\\\').replace(/[`[\]]/g, '\\$&').replace(/<(?=[A-Za-z/!?])/g, '\\<');
  }

  /**
   * A backslash where a line would start a heading, quote or list. For an
   * ordered-list marker it goes between the digits and the full stop: a
   * backslash before a digit escapes nothing and would show.
   */
  function escLineHead(s) {
    return String(s).replace(/^(\s*)(?:([#>+-])|(\d+)\.)(?=\s)/, function (m, ws, mark, digits) {
      return digits !== undefined ? ws + digits + '\\.' : ws + '\\' + mark;
    });
  }

  // ==== Inline content ===================================================

  function inlineOf(el, o) {
    o = o || {};
    var out = '';
    Array.prototype.forEach.call(el.childNodes, function (n) { out += inl(n, o); });
    return out.trim();
  }

  function wrapped(el, mark, o) {
    var c = inlineOf(el, o);
    return c ? mark + c + mark : '';
  }

  function codeInline(el) {
    var t = String(el.textContent || '').replace(/\r\n|\r|\n/g, ' ');
    if (!/\S/.test(t)) return '';
    var longest = 0;
    (t.match(/`+/g) || []).forEach(function (r) { longest = Math.max(longest, r.length); });
    var fence = new Array(longest + 2).join('`');
    var pad = (/^ /.test(t) && / $/.test(t)) || /^`|`$/.test(t) ? ' ' : '';
    return fence + pad + t + pad + fence;
  }

  function fieldLabel(el) {
    var names = [el.getAttribute('name'), el.getAttribute('placeholder'), el.getAttribute('aria-label')];
    for (var i = 0; i < names.length; i++) if (names[i] && names[i].trim()) return '（' + escText(names[i].trim()) + '）';
    return '';
  }

  function fieldInline(el) {
    var t = tag(el);
    if (t === 'INPUT') {
      var type = String(el.getAttribute('type') || '').toLowerCase();
      if (type === 'checkbox' || type === 'radio') return el.checked || el.hasAttribute('checked') ? '[x] ' : '[ ] ';
      var v = el.value || el.getAttribute('value') || '';
      return (v ? escText(v) : '＿＿＿＿') + fieldLabel(el);
    }
    if (t === 'SELECT') {
      var opt = el.querySelector('option[selected]') || (el.selectedIndex >= 0 ? el.options[el.selectedIndex] : null) || el.querySelector('option');
      return opt ? escText(TXT(opt)) : '＿＿＿＿';
    }
    var text = el.value || el.textContent || '';
    return text.trim() ? escText(collapse(text).trim()) : '＿＿＿＿' + fieldLabel(el);
  }

  function linkInline(a, o) {
    var href = a.getAttribute('href');
    if (isData(href)) {
      var name = a.getAttribute('download') || TXT(a) || 'ファイル';
      return '**【添付】' + escText(name) + '**（HTML に埋め込み）';
    }
    var text = inlineOf(a, o);
    if (!text) return href ? '<' + href + '>' : '';
    if (!href || href === '#') return text;
    return (a.hasAttribute('download') ? '**【添付】** ' : '') + '[' + text + '](' + href + ')';
  }

  function imgInline(img) {
    var src = img.getAttribute('src') || '';
    var alt = escText(img.getAttribute('alt') || '');
    if (isData(src)) return '![' + (alt || EMBED_IMG) + '](' + EMBED_IMG + ')';
    return '![' + alt + '](' + src + ')';
  }

  function inl(n, o) {
    if (n.nodeType === 3) return escText(collapse(n.nodeValue));
    if (!isEl(n)) return '';
    if (hasClass(n, 'illustArea') || hasClass(n, 'ico') || dropped(n) || n.hasAttribute('data-zvx-runtime')) return '';
    switch (tag(n)) {
      case 'SVG': case 'SCRIPT': case 'STYLE': case 'RT': case 'RP': return '';
      case 'BR': return o.inTable ? '<br>' : '\n';
      case 'STRONG': case 'B': return wrapped(n, '**', o);
      case 'EM': case 'I': return wrapped(n, '*', o);
      case 'DEL': case 'S': case 'STRIKE': return wrapped(n, '~~', o);
      case 'CODE': return codeInline(n);
      case 'RUBY': {
        var base = '', reading = '';
        Array.prototype.forEach.call(n.childNodes, function (c) {
          if (tag(c) === 'RT') reading += c.textContent;
          else if (tag(c) !== 'RP') base += inl(c, o);
        });
        reading = collapse(reading).trim();
        return base.trim() + (reading ? '（' + escText(reading) + '）' : '');
      }
      case 'IMG': return imgInline(n);
      case 'SUP': return hasClass(n, 'footnote-reference') && noteLabel(n) ? '[^' + noteLabel(n) + ']' : childInline(n, o);
      case 'A': return hasClass(n, 'footnote-back') ? '' : linkInline(n, o);
      case 'INPUT': case 'SELECT': case 'TEXTAREA': return fieldInline(n);
      case 'LABEL': {
        var next = n.nextElementSibling;
        return inlineOf(n, o) + (tag(next) === 'LABEL' ? ' / ' : '');
      }
      default: return childInline(n, o);
    }
  }

  /** The label of a footnote reference or note: its number as shown. */
  function noteLabel(el) {
    var t = TXT(hasClass(el, 'footnote-reference') ? el : q(el, 'sup.footnote-definition-label'));
    return /^[^\s\[\]^]+$/.test(t) ? t : '';
  }

  /** A footnote as the import writes it: a paragraph that starts with its label. */
  function isNote(p) {
    return tag(p) === 'P' && hasClass(p.firstElementChild, 'footnote-definition-label') && !!noteLabel(p);
  }

  function noteMd(p, o) {
    var copy = p.cloneNode(true);
    var label = noteLabel(copy);
    var mark = q(copy, 'sup.footnote-definition-label');
    mark.parentNode.removeChild(mark);
    return '[^' + label + ']: ' + inlineOf(copy, o);
  }

  // Keeps the spaces at the edges of an element's text, as running text has them.
  function childInline(el, o) {
    var out = '';
    Array.prototype.forEach.call(el.childNodes, function (c) { out += inl(c, o); });
    return out;
  }

  // ==== Pipe tables ======================================================

  var ALIGN_RULES = { left: ':--', center: ':-:', right: '--:' };

  function cellAlign(c) {
    var a = String((c.style && c.style.textAlign) || c.getAttribute('align') || '').toLowerCase();
    return ALIGN_RULES[a] ? a : '';
  }

  /**
   * Each column's alignment: the header cell's, else the one every aligned
   * cell of the column shares ("" for none or a mix).
   */
  function columnAligns(rows, headFirst, width) {
    var seen = [];
    (headFirst ? rows.slice(0, 1) : rows).forEach(function (tr) {
      var col = 0;
      kids(tr).forEach(function (c) {
        if (tag(c) !== 'TH' && tag(c) !== 'TD') return;
        var a = cellAlign(c);
        if (a) seen[col] = seen[col] === undefined || seen[col] === a ? a : '';
        var span = parseInt(c.getAttribute('colspan'), 10);
        col += span > 1 ? span : 1;
      });
    });
    var out = [];
    for (var i = 0; i < width; i++) out.push(seen[i] || '');
    return out;
  }

  function tableMd(table) {
    if (tag(table) !== 'TABLE') table = q(table, 'table');
    if (!table) return '';
    var rows = Array.prototype.filter.call(table.querySelectorAll('tr'), function (tr) { return tr.closest('table') === table; });
    if (!rows.length) return '';
    var grid = rows.map(function (tr) {
      var cells = kids(tr).filter(function (c) { return tag(c) === 'TH' || tag(c) === 'TD'; });
      var line = [];
      cells.forEach(function (c) {
        line.push(inlineOf(c, { inTable: true, unknown: 'text' }).replace(/\|/g, '\\|'));
        var span = parseInt(c.getAttribute('colspan'), 10);
        for (var k = 1; k < span; k++) line.push('');
      });
      return { cells: line, head: cells.length > 0 && cells.every(function (c) { return tag(c) === 'TH'; }) };
    });
    var width = grid.reduce(function (w, r) { return Math.max(w, r.cells.length); }, 0);
    if (!width) return '';
    function line(cells) {
      var c = cells.slice();
      while (c.length < width) c.push('');
      return '| ' + c.join(' | ') + ' |';
    }
    var out = [];
    var aligns = columnAligns(rows, grid[0].head, width);
    var first = grid[0].head ? grid.shift().cells : [];
    out.push(line(first));
    out.push('|' + aligns.map(function (a) { return ' ' + (ALIGN_RULES[a] || '---') + ' |'; }).join(''));
    grid.forEach(function (r) { out.push(line(r.cells)); });
    return out.join('\n');
  }

  // ==== Lists ============================================================

  function indentLines(text, first, rest) {
    return text.split('\n').map(function (l, i) { return i === 0 ? first + l : (l === '' ? '' : rest + l); }).join('\n');
  }

  function itemText(li, kind, o) {
    if (kind === 'timeline') {
      var when = q(li, '.when');
      var w = TXT(when);
      if (when) when.parentNode.removeChild(when);
      var rest = inlineOf(li, o);
      return (w ? '**' + escText(w) + '** ' : '') + rest;
    }
    if (kind === 'fs') {
      var desc = direct(li, function (c) { return hasClass(c, 'desc'); });
      var d = TXT(desc);
      if (desc) li.removeChild(desc);
      var icon = li.getAttribute('data-icon') || '';
      return (icon ? icon + ' ' : '') + inlineOf(li, o) + (d ? ' — ' + escText(d) : '');
    }
    var blocks = kids(li).filter(function (c) { return LI_BLOCK_RE.test(c.tagName); });
    if (!blocks.length) return inlineOf(li, o);
    var onlyP = blocks.length === 1 && tag(blocks[0]) === 'P' && kids(li).length === 1 &&
      Array.prototype.every.call(li.childNodes, function (n) { return n === blocks[0] || n.nodeType !== 3 || !n.nodeValue.trim(); });
    return onlyP ? inlineOf(blocks[0], o) : blocksOf(li, o);
  }

  function listMd(list, depth, o, kind) {
    depth = depth || 0;
    o = o || {};
    if (!kind) kind = hasClass(list, 'list-check') ? 'check' : hasClass(list, 'fs') ? 'fs' : hasClass(list, 'timeline') ? 'timeline' : 'plain';
    var ordered = tag(list) === 'OL';
    var start = parseInt(list.getAttribute('start'), 10);
    var n = ordered && isFinite(start) ? start : 1;
    var pad = new Array(depth + 1).join('  ');
    var out = [];
    kids(list).filter(function (c) { return tag(c) === 'LI'; }).forEach(function (li) {
      var copy = li.cloneNode(true);
      var nested = kids(copy).filter(function (c) { return tag(c) === 'UL' || tag(c) === 'OL'; });
      nested.forEach(function (c) { copy.removeChild(c); });
      var marker = kind === 'check' ? (hasClass(li, 'done') ? '- [x] ' : '- [ ] ') : ordered ? (n++) + '. ' : '- ';
      out.push(indentLines(itemText(copy, kind, o), pad + marker, pad + new Array(marker.length + 1).join(' ')));
      nested.forEach(function (c) { var s = listMd(c, depth + 1, o, kind); if (s) out.push(s); });
    });
    return out.join('\n');
  }

  function flowMd(list, depth, o) {
    depth = depth || 0;
    var pad = new Array(depth + 1).join('  ');
    var out = [];
    kids(list).filter(function (c) { return tag(c) === 'LI'; }).forEach(function (li) {
      var node = direct(li, function (c) { return hasClass(c, 'node'); });
      if (node) {
        var nm = TXT(q(node, '.nm')), ds = TXT(q(node, '.ds'));
        var parts = [];
        if (nm) parts.push('**' + escText(nm) + '**');
        if (ds) parts.push(escText(ds));
        if (parts.length) out.push(pad + '- ' + parts.join(' — '));
      }
      kids(li).filter(function (c) { return tag(c) === 'UL'; }).forEach(function (ul) {
        var s = flowMd(ul, depth + 1, o);
        if (s) out.push(s);
      });
    });
    return out.join('\n');
  }

  // ==== Blocks ===============================================================

  function blocksOf(el, o) {
    var out = [];
    Array.prototype.forEach.call(el.childNodes, function (n) {
      var s = n.nodeType === 3 ? escText(collapse(n.nodeValue)).trim() : blockMd(n, o);
      if (s) out.push(s);
    });
    return out.join('\n\n');
  }

  function siblingSkippingDrop(el, forward) {
    var s = forward ? el.nextElementSibling : el.previousElementSibling;
    while (s && dropped(s)) s = forward ? s.nextElementSibling : s.previousElementSibling;
    return s;
  }

  function isLangTitle(el) {
    if (!hasClass(el, 'panel-title')) return false;
    var next = siblingSkippingDrop(el, true);
    return tag(next) === 'PRE' && langRe().test(TXT(el));
  }

  function preMd(pre) {
    var code = q(pre, 'code');
    var text = String((code || pre).textContent || '').replace(/\n+$/, '');
    var prev = siblingSkippingDrop(pre, false);
    var lang = prev && hasClass(prev, 'panel-title') && langRe().test(TXT(prev)) ? TXT(prev) : '';
    // The fence is longer than any run of backticks in the code, so no line of it closes the block.
    var longest = 2;
    (text.match(/`+/g) || []).forEach(function (r) { longest = Math.max(longest, r.length); });
    var fence = new Array(longest + 2).join('`');
    return fence + lang + '\n' + text + '\n' + fence;
  }

  function quoteMd(bq, o) {
    var hasBlocks = kids(bq).some(function (c) { return LI_BLOCK_RE.test(c.tagName); });
    var inner = hasBlocks ? blocksOf(bq, o) : inlineOf(bq, o);
    if (!inner) return '';
    return inner.split('\n').map(function (l) { return '> ' + l; }).join('\n');
  }

  function captionOf(fig, o) {
    var cap = q(fig, 'figcaption');
    var c = cap ? inlineOf(cap, o) : '';
    return c ? '*' + c + '*' : '';
  }

  function fileName(u) {
    var s = String(u || '').split(/[?#]/)[0];
    return s.slice(Math.max(s.lastIndexOf('/'), s.lastIndexOf('\\')) + 1) || s;
  }

  function mediaMd(fig, o) {
    var mode = o.unknown || 'text';
    if (mode === 'html') return htmlOf(fig);
    var cap = captionOf(fig, o);
    if (mode === 'plain') return cap;
    var head;
    if (hasClass(fig, 'zvx-vlink') || hasClass(fig, 'zvx-ytembed')) {
      var img = q(fig, 'img');
      var capEl = q(fig, 'figcaption');
      var face = img ? imgInline(img) : (TXT(capEl) ? escText(TXT(capEl)) : '動画');
      var a = q(fig, 'a[href]');
      var href = a ? a.getAttribute('href') : '';
      head = href && href !== '#' ? '[' + face + '](' + href + ')' : face;
    } else {
      var media = q(fig, 'video, audio');
      var kind = tag(media) === 'AUDIO' || hasClass(fig, 'zvx-audio') ? '音声' : '動画';
      var src = media ? media.getAttribute('src') || '' : '';
      if (!src && media) { var s = q(media, 'source[src]'); src = s ? s.getAttribute('src') : ''; }
      head = '**【' + kind + '】**' + (!src ? '（ファイル未設定）' : isData(src) ? '（HTML に埋め込み）' : ' [' + escText(fileName(src)) + '](' + src + ')');
    }
    return [head, cap].filter(Boolean).join('\n\n');
  }

  function figureMd(fig, o) {
    var out = [];
    if (hasClass(fig, 'zvx-qr') && fig.hasAttribute('data-qr')) out.push('QRコード: ' + escText(fig.getAttribute('data-qr')));
    else {
      var img = q(fig, 'img');
      if (img) out.push(imgInline(img));
    }
    var cap = captionOf(fig, o);
    if (cap) out.push(cap);
    return out.join('\n\n');
  }

  function htmlOf(el) {
    var copy = el.cloneNode(true);
    Array.prototype.forEach.call(copy.querySelectorAll('[data-zvx-runtime]'), function (n) { n.remove(); });
    return copy.outerHTML;
  }

  function blockMd(n, o) {
    o = o || {};
    if (!isEl(n)) return '';
    var t = tag(n);
    if (n.hasAttribute('data-zvx-runtime') || dropped(n) || t === 'SVG' || t === 'SCRIPT' || t === 'STYLE') return '';
    if (isLangTitle(n)) return '';
    if (/^H[1-6]$/.test(t)) {
      var h = inlineOf(n, o);
      return h ? new Array(Number(t[1]) + 1).join('#') + ' ' + h : '';
    }
    if (t === 'HR') return '---';
    if (t === 'PRE') return preMd(n);
    if (t === 'BLOCKQUOTE') return quoteMd(n, o);
    if (t === 'TABLE' || (hasClass(n, 'tablewrap') && q(n, 'table'))) return tableMd(n);
    if (t === 'FIGURE' && anyClass(n, MEDIA)) return mediaMd(n, o);
    if (t === 'FIGURE') return figureMd(n, o);
    if (t === 'UL' || t === 'OL') {
      if (hasClass(n, 'flow')) return (o.unknown || 'text') === 'text' ? flowMd(n, 0, o) : fallback(n, o);
      return listMd(n, 0, o);
    }
    if (t === 'P') return isNote(n) ? noteMd(n, o) : escLineHead(inlineOf(n, o));
    if (t === 'INPUT' || t === 'SELECT' || t === 'TEXTAREA') return fieldInline(n).trim();
    if (t === 'LABEL') return inlineOf(n, o);
    if (t === 'A' && (hasClass(n, 'linkblock') || hasClass(n, 'btn'))) {
      var href = n.getAttribute('href') || '';
      var text = inlineOf(n, o) || href;
      return href && href !== '#' ? '[' + text + '](' + href + ')' : text;
    }
    if (hasClass(n, 'title-section')) {
      var head = q(n, 'h1,h2,h3,h4,h5,h6');
      var level = head ? Number(head.tagName[1]) : 2;
      var no = TXT(q(n, '.sec-no'));
      return new Array(level + 1).join('#') + ' ' + (no ? escText(no) + ' ' : '') + (head ? inlineOf(head, o) : '');
    }
    if (PASS_TAGS[t] || anyClass(n, PASS)) {
      var first = kids(n)[0];
      if (hasClass(first, 'pt-item')) {
        var label = inlineOf(first, o);
        var rest = kids(n).slice(1).map(function (c) { return inlineOf(c, o); }).filter(Boolean).join(' ');
        return label ? '**' + label + '**: ' + rest : rest;
      }
      return blocksOf(n, o);
    }
    if (hasClass(n, 'page-header')) return blocksOf(n, o);
    return fallback(n, o);
  }

  function fallback(n, o) {
    var mode = o.unknown || 'text';
    if (mode === 'html') return htmlOf(n);
    if (mode === 'plain') return escLineHead(escText(TXT(n)));
    return ruled(n, o);
  }

  // ==== Rule table (meaning first) ======================================

  function labeled(name, titleSel) {
    return function (el, o) {
      var title = '';
      if (titleSel) {
        var t = typeof titleSel === 'function' ? titleSel(el) : q(el, titleSel);
        if (t && !isLangTitle(t)) { title = TXT(t); t.parentNode.removeChild(t); }
      }
      var body = blocksOf(el, o);
      var head = '**【' + (typeof name === 'function' ? name(el) : name) + '】' + escText(title) + '**';
      return body ? head + '\n\n' + body : head;
    };
  }

  function textList(name, el) {
    var items = kids(el).map(TXT).filter(Boolean);
    if (!items.length) return '**【' + name + '】** ' + escText(TXT(el));
    return '**【' + name + '】**\n\n' + items.map(function (s) { return '- ' + escText(s); }).join('\n');
  }

  function valueLines(el, labelSel, valueSel) {
    var label = TXT(q(el, labelSel));
    var value = TXT(q(el, valueSel)) || (label ? '' : TXT(el));
    return '- ' + (label ? '**' + escText(label) + '**: ' : '') + escText(value);
  }

  function chartMd(el) {
    var rows = [];
    if (hasClass(el, 'zvx-bar')) {
      Array.prototype.forEach.call(el.querySelectorAll('dt'), function (dt) {
        var dd = dt.nextElementSibling;
        rows.push([TXT(dt), tag(dd) === 'DD' ? TXT(dd) : '']);
      });
    } else {
      var items = el.querySelectorAll('.lg-item');
      if (!items.length) items = el.querySelectorAll('li');
      Array.prototype.forEach.call(items, function (it) {
        rows.push([TXT(q(it, '.lg-name, .nm, .name')), TXT(q(it, '.lg-val, .val, .num'))]);
      });
    }
    var cell = function (s) { return escText(s).replace(/\|/g, '\\|'); };
    return '**【グラフ】**\n\n| 項目 | 値 |\n| --- | --- |' +
      rows.map(function (r) { return '\n| ' + cell(r[0]) + ' | ' + cell(r[1]) + ' |'; }).join('');
  }

  function dlMd(dl, o) {
    var out = [];
    kids(dl).forEach(function (c) {
      if (tag(c) !== 'DT') return;
      var dd = c.nextElementSibling;
      var term = inlineOf(c, o);
      var def = tag(dd) === 'DD' ? inlineOf(dd, o) : '';
      if (term || def) out.push('- **' + term + '**: ' + def);
    });
    return out.join('\n');
  }

  function fileMd(el, o) {
    var a = tag(el) === 'A' ? el : q(el, 'a');
    var href = a ? a.getAttribute('href') || '' : '';
    var name = (a && a.getAttribute('download')) || TXT(q(el, '.fl-nm')) || 'ファイル';
    var head = isData(href) ? '**【添付】' + escText(name) + '**（HTML に埋め込み）'
      : !href ? '**【添付】' + escText(name) + '**（ファイル未設定）'
      : '**【添付】** [' + escText(name) + '](' + href + ')';
    var ds = TXT(q(el, '.fl-ds'));
    return ds ? head + '\n\n' + escText(ds) : head;
  }

  function calloutName(el) {
    return hasClass(el, 'is-warn') ? '注意' : hasClass(el, 'is-note') ? 'メモ' : hasClass(el, 'is-accent') ? 'ポイント' : '注記';
  }

  function bold(el, o) { var c = inlineOf(el, o); return c ? '**' + c + '**' : ''; }

  var RULES = [
    ['zvx-file', fileMd],
    ['matrix', labeled('マトリクス', '.mx-title')],
    ['gantt', function (el) { return q(el, 'table') ? tableMd(el) : textList('ガント', el); }],
    ['zvx-timesched', function (el) { return q(el, 'table') ? tableMd(el) : textList('タイムスケジュール', el); }],
    ['zvx-calendar', function (el) { return tableMd(el); }],
    ['zvx-bar', chartMd], ['zvx-pie', chartMd], ['zvx-radar', chartMd],
    ['progress', function (el) { return valueLines(el, '.pg-label, .label', '.pg-val, .val'); }],
    ['stat', function (el) { return valueLines(el, '.st-label, .label', '.st-num, .num'); }],
    ['illustList', function (el) { return textList('イラストリスト', el); }],
    ['callout', labeled(calloutName, '.callout-title, .ct')],
    ['title-article', labeled('見出し付き枠', '.ta-title')],
    ['ribbon-panel', labeled('パネル(帯)', '.rp-title')],
    ['panel', labeled('パネル', '.panel-title')],
    ['sticky', labeled('付箋', function (el) {
      return q(el, '.sticky-title') || direct(el, function (c) { return tag(c) === 'B' || tag(c) === 'STRONG'; });
    })],
    ['card', labeled('カード', '.card-head, .card-title')],
    ['appeal', labeled('アピール')],
    ['example', labeled('例')],
    ['qa', function (el, o) {
      var qq = q(el, '.q'), aa = q(el, '.a');
      return '- **Q**: ' + (qq ? inlineOf(qq, o) : '') + '\n- **A**: ' + (aa ? inlineOf(aa, o) : '');
    }],
    ['nested', labeled('入れ子ブロック', '.nested-title, .nt')],
    ['zvx-layers', blocksOf],
    ['DL', dlMd],
    ['meta', function (el, o) { var dl = q(el, 'dl'); return dl ? dlMd(dl, o) : escText(TXT(el)); }],
    ['deflist', function (el, o) {
      return Array.prototype.map.call(el.querySelectorAll('.dl-row'), function (row) {
        var k = TXT(q(row, '.dl-k'));
        var v = q(row, '.dl-v');
        return [k ? '**' + escText(k) + '**' : '', v ? blocksOf(v, o) : ''].filter(Boolean).join('\n\n');
      }).filter(Boolean).join('\n\n');
    }],
    ['title-ribbon', bold], ['title-impact', bold], ['title-sub', bold], ['kicker', bold], ['panel-title', bold],
    ['eyebrow', bold], ['appeal-big', bold],
    ['toc', function (el) {
      var links = Array.prototype.map.call(el.querySelectorAll('a'), function (a) {
        var href = a.getAttribute('href');
        return href ? '- [' + escText(TXT(a)) + '](' + href + ')' : '- ' + escText(TXT(a));
      });
      return '**【目次】**' + (links.length ? '\n\n' + links.join('\n') : '');
    }],
    ['zvx-gallery', function (el) { return Array.prototype.map.call(el.querySelectorAll('img'), imgInline).join('\n\n'); }],
    // Only the box's body: its bar holds the copy buttons, whose labels are no content.
    ['zvx-copybox', function (el, o) {
      var inner = copyBoxInner(el, o);
      return '**【コピー枠】**' + (inner ? '\n\n' + inner : '');
    }],
    ['zvx-formsave', inlineOf], ['zvx-mailcopy', inlineOf],
    ['tags', joinedKids], ['badges', joinedKids], ['btn-list', joinedKids],
  ];

  /** A copy box's body as Markdown: what the export writes under the box's label and what the box bakes. */
  function copyBoxInner(box, o) {
    var body = direct(box, function (c) { return hasClass(c, 'cb-body'); });
    return blocksOf(body || box, o);
  }

  function joinedKids(el, o) { return kids(el).map(function (c) { return inlineOf(c, o); }).filter(Boolean).join(' / '); }

  function ruled(el, o) {
    for (var i = 0; i < RULES.length; i++) {
      var test = RULES[i][0];
      if (test === tag(el) || hasClass(el, test)) return RULES[i][1](el, o);
    }
    var blocky = kids(el).some(function (c) { return !INLINE_ONLY.test(c.tagName); });
    return blocky ? blocksOf(el, o) : escLineHead(escText(TXT(el)));
  }

  // ==== Whole conversion =================================================

  /**
   * Runs of blank lines to one, no blanks at line ends, no blank lines at
   * either end; the lines of fenced code blocks stay exactly as written.
   */
  function tidy(text) {
    var lines = String(text).split('\n');
    var out = [];
    var fence = null;  // the open fence's prefix and backticks
    lines.forEach(function (line) {
      var m = /^((?:[ \t]*>)*[ \t]*)(`{3,})(.*)$/.exec(line);
      if (fence) {
        out.push(line);
        if (m && m[1].replace(/[ \t]/g, '') === fence.prefix && m[2].length >= fence.ticks && !/\S/.test(m[3])) fence = null;
        return;
      }
      if (m && m[3].indexOf('`') < 0) fence = { prefix: m[1].replace(/[ \t]/g, ''), ticks: m[2].length };
      var t = line.replace(/[ \t]+$/, '');
      if (t === '' && (!out.length || out[out.length - 1] === '')) return;
      out.push(t);
    });
    while (out.length && out[out.length - 1] === '') out.pop();
    return out.join('\n').replace(/^\s+/, '');
  }

  function convert(root, options) {
    var o = Object.assign({ unknown: 'text' }, options || {});
    var copy = root.cloneNode(true);
    var text = tidy(blocksOf(copy, o));
    if (!o.fragment && text && !/^#\s/m.test(text)) {
      var title = ZVX.docapi && typeof ZVX.docapi.docTitle === 'function' ? String(ZVX.docapi.docTitle() || '').trim() : '';
      if (title && title !== 'ドキュメント') text = '# ' + escText(title) + '\n\n' + text;
    }
    return text + '\n';
  }

  /**
   * Markdown of the elements themselves, as a fragment (no title line, no
   * final line break). The copies stand side by side in one holder, as in
   * the document: rules that read a neighbour (a panel title naming the
   * language of the code block after it) then give the text the file
   * export gives.
   */
  function ofElements(elements, options) {
    var o = Object.assign({ unknown: 'text' }, options || {}, { fragment: true });
    var list = Array.prototype.filter.call(elements || [], isEl);
    if (!list.length) return '';
    var holder = list[0].ownerDocument.createElement('div');
    list.forEach(function (el) { holder.appendChild(el.cloneNode(true)); });
    return tidy(blocksOf(holder, o)).replace(/\n+$/, '');
  }

  var MD_BOX = ['cb-x-md', 'cb-b-both', 'cb-b-md'];

  /** Stores each Markdown-offering copy box's text in data-md; the number baked. */
  function bakeCopyBoxes(root) {
    if (!root || typeof root.querySelectorAll !== 'function') return 0;
    var boxes = Array.prototype.slice.call(root.querySelectorAll('.zvx-copybox'));
    if (hasClass(root, 'zvx-copybox')) boxes.unshift(root);
    var n = 0;
    boxes.forEach(function (box) {
      if (!anyClass(box, MD_BOX)) { box.removeAttribute('data-md'); return; }
      var body = direct(box, function (c) { return hasClass(c, 'cb-body'); });
      if (!body) return;
      var o = { unknown: 'text', fragment: true };
      box.setAttribute('data-md', tidy(copyBoxInner(box.cloneNode(true), o)).replace(/\n+$/, ''));
      n++;
    });
    return n;
  }

  ZVX.mdExport = Object.assign(ZVX.mdExport || {}, {
    convert: convert,
    ofElements: ofElements,
    bakeCopyBoxes: bakeCopyBoxes,
    inlineOf: inlineOf,
    tableMd: tableMd,
    listMd: listMd,
    flowMd: flowMd,
    escText: escText,
    escLineHead: escLineHead,
  });
})();
