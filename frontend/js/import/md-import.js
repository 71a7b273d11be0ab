// Markdown import conversion: the pure steps between a Markdown file's bytes
// and document parts. The native md_to_html does the Markdown reading; this
// module decodes the bytes, takes off front matter, escapes tag-like words
// the converter passed through, and maps each element of the converter's
// HTML onto the document's parts (headings, containers, lists, tables,
// figures, code blocks, folder trees).
//
// Invariants:
// - The converter is trusted for the reading; this module only chooses the
//   part each element becomes. What it does not know (raw HTML blocks) is
//   passed on unchanged: the caller cleans the result before it reaches a
//   document.
// - The HTML is parsed in an inert template, so nothing in it loads or runs
//   while it is mapped.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** Icons that mark a folder-tree item, tested in this order. */
  var TREE_ICONS = ['📁', '📂', '📄', '🗂', '🗃', '🗄', '📃', '📑', '🗀', '🗁', '🗎'];
  var FOLDER = '📁';
  var VS16 = '\uFE0F';
  /** Tag names that pass as markup; any other tag-like run becomes text. */
  var KNOWN_TAGS = /^<\/?(?:h[1-6]|p|ul|ol|li|table|thead|tbody|tfoot|tr|th|td|pre|code|blockquote|hr|img|a|strong|em|del|s|input|br|div|span|sup|sub|section|dl|dt|dd)(?=[\s/>])/i;
  /** Code block languages worth a title (the export writes them by the same rule). */
  var LANG_RE = /^[A-Za-z0-9][A-Za-z0-9+#._-]*$/;
  /** Above this share of U+FFFD a UTF-8 reading is compared with Shift_JIS. */
  var BROKEN_LIMIT = 0.002;
  var ALIGNS = ['left', 'center', 'right'];
  var WRAP_SWITCH = '<label class="cb-sw"><input type="checkbox"><span>折り返し切替</span></label>';

  function esc(s) { return ZVX.esc(s); }

  // ==== Bytes and front matter ===========================================

  function brokenRatio(text) {
    if (!text.length) return 1;
    var n = 0;
    for (var i = 0; i < text.length; i++) if (text.charCodeAt(i) === 0xfffd) n++;
    return n / text.length;
  }

  /** The file's text: UTF-8, or Shift_JIS when that reads less broken; one byte-order mark removed. */
  function decodeBytes(bytes) {
    var utf8 = new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes);
    var text = utf8;
    var ratio = brokenRatio(utf8);
    if (!utf8.length || ratio > BROKEN_LIMIT) {
      var sjis = new TextDecoder('shift_jis').decode(bytes);
      if (sjis.length && brokenRatio(sjis) < ratio) text = sjis;
    }
    return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
  }

  var FRONT_MATTER = /^---[ \t]*\r?\n((?:[^\n]*\n)*?)(?:---|\.\.\.)[ \t]*(?:\r?\n|$)/;
  var TITLE_LINE = /^[ \t]*(?:title|name)[ \t]*:[ \t]*(.*)$/i;

  /** {body, title}: a leading "---" block removed, its title: or name: line as the title. */
  function splitFrontMatter(text) {
    var m = FRONT_MATTER.exec(text);
    if (!m) return { body: text, title: '' };
    var title = '';
    var lines = m[1].split('\n');
    for (var i = 0; i < lines.length; i++) {
      var t = TITLE_LINE.exec(lines[i].replace(/\r$/, ''));
      if (!t) continue;
      title = t[1].trim();
      if (/^["']/.test(title)) title = title.slice(1);
      if (/["']$/.test(title)) title = title.slice(0, -1);
      break;
    }
    return { body: text.slice(m[0].length), title: title };
  }

  // ==== Folder-tree icons ================================================

  /** The tree icon the text starts with (after white space), with its U+FE0F; null when none. */
  function treeIcon(text) {
    var t = String(text).replace(/^\s+/, '');
    for (var i = 0; i < TREE_ICONS.length; i++) {
      if (t.indexOf(TREE_ICONS[i]) !== 0) continue;
      var icon = TREE_ICONS[i];
      var rest = t.slice(icon.length);
      if (rest.charAt(0) === VS16) { icon += VS16; rest = rest.slice(1); }
      return rest === '' || /^\s/.test(rest) ? icon : null;
    }
    return null;
  }

  /** Whether the raw Markdown holds a bullet list that looks like a folder tree. */
  function hasFolderTree(text) {
    var lines = String(text).split(/\r?\n/);
    var count = 0, withIcon = 0, indents = {};
    var nIndents = 0;
    for (var i = 0; i < lines.length; i++) {
      var m = /^(\s*)[-*+]\s+(.*)$/.exec(lines[i]);
      if (!m) continue;
      count++;
      if (!indents[m[1].length]) { indents[m[1].length] = true; nIndents++; }
      if (treeIcon(m[2])) withIcon++;
    }
    return count >= 2 && withIcon === count && nIndents >= 2;
  }

  // ==== The converter's HTML =============================================

  /** Tag-like runs that are not known markup become visible text. */
  function escapeTagLike(html) {
    return String(html).replace(/<[^>]*>/g, function (run) {
      var second = run.charAt(1);
      if (second === '!' || second === '?' || KNOWN_TAGS.test(run)) return run;
      return run.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    });
  }

  function childElements(el, tag) {
    var out = [];
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (!tag || c.tagName === tag) out.push(c);
    return out;
  }

  function isCheckbox(el) { return el.tagName === 'INPUT' && String(el.getAttribute('type')).toLowerCase() === 'checkbox'; }
  function directCheckbox(li) { return childElements(li).filter(isCheckbox)[0] || null; }

  /** Replaces each direct p child by its content. */
  function unwrapParagraphs(el) {
    childElements(el, 'P').forEach(function (p) {
      while (p.firstChild) el.insertBefore(p.firstChild, p);
      el.removeChild(p);
    });
  }

  /** An element's inner HTML, trimmed, with inline code marked. */
  function inline(el) {
    el.querySelectorAll('code').forEach(function (code) {
      if (!code.parentElement || code.parentElement.tagName !== 'PRE') code.classList.add('code-inline');
    });
    return el.innerHTML.trim();
  }
  function inlineOf(el) { return inline(el.cloneNode(true)); }

  // ==== Element to part ==================================================

  function figureOf(p) {
    var nodes = Array.prototype.filter.call(p.childNodes, function (n) {
      return n.nodeType === 1 || (n.nodeType === 3 && n.nodeValue.trim() !== '');
    });
    if (nodes.length !== 1 || nodes[0].nodeType !== 1) return null;
    var img = nodes[0];
    if (img.tagName === 'A') {
      var inner = childElements(img);
      if (inner.length !== 1 || inner[0].tagName !== 'IMG') return null;
      img = inner[0];
    } else if (img.tagName !== 'IMG') {
      return null;
    }
    var alt = (img.getAttribute('alt') || '').trim();
    return '<figure class="zvx-figure sz-m al-center"><img src="' + esc(img.getAttribute('src') || '') + '" alt="' +
      esc(alt) + '">' + (alt ? '<figcaption>' + esc(alt) + '</figcaption>' : '') + '</figure>';
  }

  function tableOf(table) {
    function rows(group) {
      return childElements(group, 'TR').map(function (tr) {
        return '<tr>' + childElements(tr).filter(function (c) { return c.tagName === 'TH' || c.tagName === 'TD'; })
          .map(function (cell) {
            var tag = cell.tagName.toLowerCase();
            // The column's alignment (":--", ":-:", "--:") as the table editor writes it.
            var align = String(cell.getAttribute('align') || '').toLowerCase();
            var style = ALIGNS.indexOf(align) >= 0 ? ' style="text-align:' + align + '"' : '';
            return '<' + tag + style + '><p>' + inlineOf(cell) + '</p></' + tag + '>';
          }).join('') + '</tr>';
      }).join('');
    }
    var head = childElements(table, 'THEAD')[0];
    var body = childElements(table, 'TBODY')[0];
    return '<div class="tablewrap"><table class="table stripe">' + (head ? '<thead>' + rows(head) + '</thead>' : '') +
      '<tbody>' + (body ? rows(body) : '') + '</tbody></table></div>';
  }

  function codeOf(pre, options) {
    var code = pre.querySelector('code');
    var m = /(?:^|\s)language-(\S+)/.exec(code ? code.getAttribute('class') || '' : '');
    var out = [];
    if (m && LANG_RE.test(m[1])) out.push('<div class="panel-title pt-item pt-mb0">' + esc(m[1]) + '</div>');
    if (options.codeSwitch) out.push(WRAP_SWITCH);
    out.push('<pre class="code-block">' + ZVX.leadBreaks.textContent(esc((code || pre).textContent.replace(/\n$/, ''))) + '</pre>');
    return out.join('\n');
  }

  function quoteOf(bq) {
    var ps = childElements(bq, 'P');
    var content = ps.length ? ps.map(inlineOf).join('<br>') : inlineOf(bq);
    return '<blockquote class="blockquote">' + content + '</blockquote>';
  }

  function footnoteOf(div) {
    var copy = div.cloneNode(true);
    var ps = childElements(copy, 'P');
    // Paragraphs of one note read as lines of one muted paragraph.
    ps.forEach(function (p, i) { if (i > 0) copy.insertBefore(document.createElement('br'), p); });
    unwrapParagraphs(copy);
    var id = div.getAttribute('data-note-id');
    var back = div.getAttribute('data-note-ref');
    return '<p class="muted"' + (id ? ' id="' + esc(id) + '"' : '') + '>' + inline(copy) +
      (back ? ' <a class="footnote-back" href="#' + esc(back) + '" aria-label="本文へ戻る">↩</a>' : '') + '</p>';
  }

  /**
   * Pairs the converter's footnote references and definitions by ids of
   * the document's own: a reference jumps to its note ("#fn-N") and the
   * note links back to its first reference ("#fnref-N"). The converter
   * names both by the label as written, which may be a bare number or
   * clash with an anchor of the document.
   */
  function linkFootnotes(root) {
    var numbers = new Map();
    childElements(root, 'DIV').forEach(function (div) {
      if (!div.classList.contains('footnote-definition')) return;
      var label = div.querySelector('sup.footnote-definition-label');
      var n = label ? label.textContent.trim() : '';
      if (!/^\d+$/.test(n)) return;
      numbers.set(div.getAttribute('id'), { n: n, div: div, refs: 0 });
      div.setAttribute('data-note-id', 'fn-' + n);
    });
    if (!numbers.size) return;
    Array.prototype.forEach.call(root.querySelectorAll('sup.footnote-reference'), function (sup) {
      var a = sup.querySelector('a[href^="#"]');
      var note = a ? numbers.get(a.getAttribute('href').slice(1)) : null;
      if (!note) return;
      note.refs++;
      var id = 'fnref-' + note.n + (note.refs > 1 ? '-' + note.refs : '');
      sup.setAttribute('id', id);
      a.setAttribute('href', '#fn-' + note.n);
      if (note.refs === 1) note.div.setAttribute('data-note-ref', id);
    });
  }

  function partOf(el, options) {
    switch (el.tagName) {
      case 'P': {
        var fig = figureOf(el);
        if (fig) return fig;
        var c = inlineOf(el);
        return c ? '<p>' + c + '</p>' : '';
      }
      case 'UL': case 'OL': return listOf(el, options);
      case 'TABLE': return tableOf(el);
      case 'PRE': return codeOf(el, options);
      case 'BLOCKQUOTE': return quoteOf(el);
      case 'HR': return '<hr class="divider">';
      case 'DIV': return el.classList.contains('footnote-definition') ? footnoteOf(el) : el.outerHTML;
      default: return el.outerHTML;
    }
  }

  // ==== Lists and folder trees ===========================================

  function ownText(li) {
    var copy = li.cloneNode(true);
    childElements(copy).forEach(function (c) { if (c.tagName === 'UL' || c.tagName === 'OL') copy.removeChild(c); });
    return copy.textContent;
  }

  function looksLikeTree(ul) {
    var items = childElements(ul, 'LI');
    if (!items.length) return false;
    return items.every(function (li) {
      return !directCheckbox(li) && treeIcon(ownText(li)) && !li.querySelector('ol') &&
        childElements(li, 'UL').every(looksLikeTree);
    });
  }

  function treeOf(ul, outer) {
    var items = childElements(ul, 'LI').map(function (li) {
      var icon = treeIcon(ownText(li)) || FOLDER;
      var copy = li.cloneNode(true);
      var nested = childElements(copy, 'UL');
      nested.forEach(function (n) { copy.removeChild(n); });
      unwrapParagraphs(copy);
      var html = inline(copy);
      var base = icon.replace(VS16, '');
      var at = html.indexOf(base);
      if (at >= 0 && at < 8) {
        var after = html.slice(at + base.length);
        if (after.charAt(0) === VS16) after = after.slice(1);
        html = html.slice(0, at) + after.replace(/^\s+/, '');
      }
      var dash = html.indexOf(' — ');
      var name = (dash < 0 ? html : html.slice(0, dash)).trim();
      var desc = dash < 0 ? '' : html.slice(dash + 3).trim();
      return '<li data-icon="' + esc(icon) + '">' + name + (desc ? '<div class="desc">' + desc + '</div>' : '') +
        nested.map(function (n) { return treeOf(n, false); }).join('') + '</li>';
    });
    return (outer ? '<ul class="fs">' : '<ul>') + items.join('') + '</ul>';
  }

  function listOf(list, options) {
    if (list.tagName === 'UL' && options.folderTree !== false && looksLikeTree(list)) return treeOf(list, true);
    var items = childElements(list, 'LI');
    var boxes = items.filter(function (li) { return !!directCheckbox(li); }).length;
    // A check list when every item is a task; in a list where only some
    // are, the plain items stay plain and each task keeps its own box.
    var task = boxes > 0 && boxes === items.length;
    var open = task ? '<ul class="list-check">' : list.tagName === 'OL' ? '<ol class="list-decimal">' : '<ul class="list-disc">';
    var close = task || list.tagName === 'UL' ? '</ul>' : '</ol>';
    return open + items.map(function (li) {
      var copy = li.cloneNode(true);
      var box = directCheckbox(copy);
      var done = !!(box && box.hasAttribute('checked'));
      if (box) copy.removeChild(box);
      var nested = childElements(copy).filter(function (c) { return c.tagName === 'UL' || c.tagName === 'OL'; });
      nested.forEach(function (n) { copy.removeChild(n); });
      unwrapParagraphs(copy);
      var own = box && !task ? '<input type="checkbox" disabled' + (done ? ' checked' : '') + '>' : '';
      return '<li' + (done && task ? ' class="done"' : '') + '>' + own + inline(copy) +
        nested.map(function (n) { return listOf(n, options); }).join('') + '</li>';
    }).join('') + close;
  }

  // ==== Conversion =======================================================

  /** {title, html}: the converter's HTML as document parts. */
  function convert(rawHtml, options) {
    options = options || {};
    var sectionMode = options.headingMode === 'section';
    var tpl = document.createElement('template');
    tpl.innerHTML = escapeTagLike(rawHtml || '');
    linkFootnotes(tpl.content);
    // A raw HTML block of an unknown tag is text once escaped; it is kept
    // as a paragraph, not dropped with the blanks between elements.
    var elements = [];
    tpl.content.childNodes.forEach(function (n) {
      if (n.nodeType === 1) {
        elements.push(n);
      } else if (n.nodeType === 3 && n.nodeValue.trim() !== '') {
        var p = document.createElement('p');
        p.textContent = n.nodeValue.trim();
        elements.push(p);
      }
    });

    var top = [];
    var section = null, article = null, sectionNo = 0;
    function add(html) {
      if (!html) return;
      (article || section || top).push(html);
    }
    function closeArticle() {
      if (!article) return;
      var html = '<div class="block">' + article.join('\n') + '</div>';
      article = null;
      (section || top).push(html);
    }
    function closeSection() {
      closeArticle();
      if (!section) return;
      top.push('<section class="block"><div class="title-section"><span class="sec-no">' + section.no +
        '</span><h2>' + section.head + '</h2></div><div class="indent">' + section.join('\n') + '</div></section>');
      section = null;
    }

    var title = '';
    var firstH1 = elements.filter(function (el) { return el.tagName === 'H1'; })[0];
    if (firstH1) title = firstH1.textContent.trim();
    elements.forEach(function (el, i) {
      var tag = el.tagName;
      if (i === 0 && tag === 'H1' && !options.keepTitle) return;
      if (tag === 'H1' || tag === 'H2') {
        closeSection();
        if (sectionMode && tag === 'H2') {
          section = [];
          section.no = ++sectionNo;
          section.head = inlineOf(el);
        } else {
          top.push('<h2 class="title-lg">' + inlineOf(el) + '</h2>');
        }
      } else if (tag === 'H3') {
        closeArticle();
        article = ['<h3 class="title-md">' + inlineOf(el) + '</h3>'];
      } else if (tag === 'H4' || tag === 'H5' || tag === 'H6') {
        var t = tag.toLowerCase();
        add('<' + t + ' class="title-sm">' + inlineOf(el) + '</' + t + '>');
      } else {
        add(partOf(el, options));
      }
    });
    closeSection();
    return { title: title, html: top.join('\n') };
  }

  ZVX.mdImport = {
    TREE_ICONS: TREE_ICONS,
    LANG_RE: LANG_RE,
    decodeBytes: decodeBytes,
    splitFrontMatter: splitFrontMatter,
    hasFolderTree: hasFolderTree,
    treeIcon: treeIcon,
    escapeTagLike: escapeTagLike,
    convert: convert,
  };
})();
