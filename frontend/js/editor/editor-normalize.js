// After-change normalisers: single passes over the frame document that
// bring older or hand-written markup into the form the editor works with.
//
// Every step is idempotent (a second run changes nothing), so they run
// after every change and on every load; an older document reaches the
// current form just by being opened, without being marked changed.
// ORDER NORMALISE: cells, list items, copy boxes, URL panels, layer ink,
// flow nodes, spacing, empty containers.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.editorKit = ZVX.editorKit || {});

  /** Block tags: a child of one of these kinds already stands as a block. */
  var BLOCK_TAGS = {
    P: 1, DIV: 1, UL: 1, OL: 1, TABLE: 1, FIGURE: 1, BLOCKQUOTE: 1, PRE: 1, DL: 1, SECTION: 1,
    H1: 1, H2: 1, H3: 1, H4: 1, H5: 1, H6: 1, HR: 1, HEADER: 1, FOOTER: 1, ASIDE: 1
  };

  function isBlock(node) { return !!node && node.nodeType === 1 && BLOCK_TAGS[node.tagName] === 1; }
  function blankText(node) { return node.nodeType === 3 && !/\S/.test(node.nodeValue); }
  function each(root, sel, fn) { Array.prototype.forEach.call(root.querySelectorAll(sel), fn); }

  /** Moves the nodes, in order, into a new paragraph placed where the first one was. */
  function wrapRun(doc, nodes) {
    var p = doc.createElement('p');
    nodes[0].parentNode.insertBefore(p, nodes[0]);
    nodes.forEach(function (n) { p.appendChild(n); });
    return p;
  }

  /* ---- 2. Table and two-column-list cells -------------------------------- */

  /** Wraps the whole content of a cell in one paragraph, built aside and put in once. */
  function wrapCell(doc, cell) {
    var p = doc.createElement('p');
    while (cell.firstChild) p.appendChild(cell.firstChild);
    cell.appendChild(p);
  }

  /** True when the cell holds something and no block: its content goes into a paragraph. */
  function cellNeedsWrap(cell) {
    var first = cell.firstElementChild;
    if (!first && !/\S/.test(cell.textContent)) return false;
    for (var c = first; c; c = c.nextElementSibling) if (isBlock(c)) return false;
    return true;
  }

  /** Calls fn for each row of the table itself (not of a table nested in a cell). */
  function eachOwnRow(table, fn) {
    for (var s = table.firstElementChild; s; s = s.nextElementSibling) {
      var tag = s.tagName;
      if (tag === 'TR') fn(s);
      else if (tag === 'TBODY' || tag === 'THEAD' || tag === 'TFOOT') {
        for (var tr = s.firstElementChild; tr; tr = tr.nextElementSibling) if (tr.tagName === 'TR') fn(tr);
      }
    }
  }

  function normalizeCells(doc, root) {
    // The cells of each table of the part, row by row: a table of tens of
    // thousands of rows is walked without a selector match per cell, and
    // by siblings, because an indexed live list (rows, cells) is searched
    // from its start again after each change. Only the table's own rows
    // count, so a cell of a nested table that is not a part is left
    // alone, as the part's own are not.
    each(root || doc, 'table.table', function (table) {
      eachOwnRow(table, function (tr) {
        for (var cell = tr.firstElementChild; cell; cell = cell.nextElementSibling) {
          if ((cell.tagName === 'TD' || cell.tagName === 'TH') && cellNeedsWrap(cell)) wrapCell(doc, cell);
        }
      });
    });
    each(root || doc, '.deflist > .dl-row > .dl-k, .deflist > .dl-row > .dl-v', function (cell) {
      if (cellNeedsWrap(cell)) wrapCell(doc, cell);
    });
  }

  /* ---- 3. List items ------------------------------------------------------- */

  function normalizeListItems(doc) {
    var items = typeof ZVX.listItemsIn === 'function' ? ZVX.listItemsIn(doc) : [];
    items.forEach(function (li) {
      var runs = [];
      var run = [];
      Array.prototype.slice.call(li.childNodes).forEach(function (n) {
        if (isBlock(n) || n.nodeType === 8) {
          if (run.length) runs.push(run);
          run = [];
        } else {
          run.push(n);
        }
      });
      if (run.length) runs.push(run);
      runs.forEach(function (r) {
        var worth = r.some(function (n) { return n.nodeType === 1 || (n.nodeType === 3 && !blankText(n)); });
        if (worth) wrapRun(doc, r);
      });
    });
  }

  /* ---- 4. Copy boxes --------------------------------------------------------- */

  var BUTTON_KINDS = {
    copy: { cls: 'cb-btn', text: 'コピー' },
    md: { cls: 'cb-btn cb-btn-md', text: 'Markdown' },
    mail: { cls: 'cb-btn cb-btn-mail', text: 'メール用' }
  };

  function newButton(doc, kind) {
    var b = doc.createElement('button');
    b.setAttribute('type', 'button');
    b.className = BUTTON_KINDS[kind].cls;
    b.textContent = BUTTON_KINDS[kind].text;
    return b;
  }

  function setAttrIfDiffers(el, name, value) { if (el.getAttribute(name) !== value) el.setAttribute(name, value); }

  function normalizeCopyBox(doc, box, bar) {
    var cl = box.classList;
    if (cl.contains('cb-b-both')) { cl.remove('cb-b-both'); cl.add('cb-x-md'); }
    if (cl.contains('cb-b-md')) { cl.remove('cb-b-md'); cl.add('cb-x-md'); cl.add('cb-x-nocopy'); }
    var want = { copy: !cl.contains('cb-x-nocopy'), md: cl.contains('cb-x-md'), mail: cl.contains('cb-x-mail') };
    if (!want.copy && !want.md && !want.mail) { cl.remove('cb-x-nocopy'); want.copy = true; }

    var plain = null, md = null, mail = null;
    for (var c = bar.firstElementChild; c; c = c.nextElementSibling) {
      var bc = c.classList;
      if (!bc.contains('cb-btn')) continue;
      if (bc.contains('cb-btn-md')) { if (!md) md = c; } else if (bc.contains('cb-btn-mail')) { if (!mail) mail = c; } else if (!plain) plain = c;
    }

    if (cl.contains('cb-x-ask')) {
      if (md) md.remove();
      if (mail) mail.remove();
      if (!plain) { plain = newButton(doc, 'copy'); bar.appendChild(plain); }
      plain.classList.add('cb-btn-ask');
      var modes = ['copy', 'md', 'mail'].filter(function (k) { return want[k]; });
      setAttrIfDiffers(plain, 'data-modes', modes.join(','));
      return;
    }
    if (plain) {
      plain.classList.remove('cb-btn-ask');
      if (plain.hasAttribute('data-modes')) plain.removeAttribute('data-modes');
    }
    if (want.copy && !plain) bar.insertBefore(newButton(doc, 'copy'), bar.firstChild);
    if (!want.copy && plain) plain.remove();
    if (want.md && !md) bar.appendChild(newButton(doc, 'md'));
    if (!want.md && md) md.remove();
    if (want.mail && !mail) bar.appendChild(newButton(doc, 'mail'));
    if (!want.mail && mail) mail.remove();
  }

  function normalizeCopyBoxes(doc) {
    each(doc, '.zvx-copybox', function (box) {
      var bar = box.querySelector(':scope > .cb-bar');
      if (bar) normalizeCopyBox(doc, box, bar);
    });
  }

  /* ---- 5. URL panels ------------------------------------------------------- */

  function normalizeUrlPanels(doc) {
    each(doc, '.panel.url', function (panel) {
      Array.prototype.slice.call(panel.children).forEach(function (c) {
        if (c.tagName !== 'STRONG') return;
        var title = doc.createElement('div');
        title.className = 'panel-title';
        title.innerHTML = c.innerHTML;
        c.replaceWith(title);
        var next = title.nextSibling;
        while (next && blankText(next)) next = next.nextSibling;
        if (next && next.nodeType === 1 && next.tagName === 'BR') next.remove();
      });
      Array.prototype.slice.call(panel.children).forEach(function (c) {
        if (c.tagName !== 'A') return;
        var p = doc.createElement('p');
        c.parentNode.insertBefore(p, c);
        p.appendChild(c);
      });
    });
  }

  /* ---- 6. Layer ink ------------------------------------------------------------ */

  function normalizeLayerInk(doc) {
    // Light ink is only readable over a background; a wave is no background.
    each(doc, '.zvx-layers.ink-light', function (el) {
      if (!el.querySelector(':scope > .lay.bg, :scope > .lay.img, :scope > .lay.ptn')) el.classList.remove('ink-light');
    });
  }

  /* ---- 7. Flow nodes ------------------------------------------------------- */

  function normalizeFlowNodes(doc) {
    each(doc, '.flow .node', function (node) {
      if (node.querySelector(':scope > .nbody') || !node.querySelector('.nm')) return;
      var body = doc.createElement('div');
      body.className = 'nbody';
      var kids = Array.prototype.slice.call(node.childNodes);
      node.appendChild(body);
      kids.forEach(function (k) {
        if (k.nodeType === 1 && k.classList.contains('ico')) return;
        if (k.nodeType === 1 && k.tagName === 'SPAN' && !k.getAttribute('class') && k.querySelector('.nm')) {
          while (k.firstChild) body.appendChild(k.firstChild);
          k.remove();
          return;
        }
        body.appendChild(k);
      });
    });
  }

  /* ---- 9. Empty containers ------------------------------------------------- */

  function hostIsEmpty(host) {
    for (var c = host.firstElementChild; c; c = c.nextElementSibling) {
      if (!c.hasAttribute('data-zvx-runtime')) return false;
    }
    return true;
  }

  // Only elements that a container definition could match need partOf:
  // the definitions' gates (classes and tags) make one selector, so a large
  // page is searched natively. Without a gate on every such definition, all
  // elements are candidates. Rebuilt when the registry changes.
  //
  // Gates are ".class" and tag tokens, dozens of them, and a selector list
  // that long is matched against every element: a long table's rows, cells
  // and their paragraphs cost seconds. When every token has one of those two
  // forms, the page is searched for elements with a class or of a gate's
  // tag, and the classes are looked up here.
  var gateCache = { n: -1, sel: null, wide: null, tags: null, classes: null };
  var CLASS_TOKEN = /^\.-?[_a-zA-Z][_a-zA-Z0-9-]*$/;
  var TAG_TOKEN = /^[a-z][a-z0-9]*$/;

  function containerGate() {
    var reg = ZVX.registry || [];
    if (gateCache.n === reg.length) return gateCache;
    var tokens = [];
    var open = false;
    reg.forEach(function (d) {
      if (!(d.container || d.childTarget) || d.fixedNoEmpty) return;
      var g = d.match && d.match.gate;
      if (!g || !g.length) { open = true; return; }
      g.forEach(function (t) { if (tokens.indexOf(t) < 0) tokens.push(t); });
    });
    gateCache = { n: reg.length, sel: open || !tokens.length ? null : tokens.join(','), wide: null, tags: null, classes: null };
    if (gateCache.sel && tokens.every(function (t) { return CLASS_TOKEN.test(t) || TAG_TOKEN.test(t); })) {
      var tags = Object.create(null), classes = Object.create(null), wide = ['[class]'];
      tokens.forEach(function (t) {
        if (t.charAt(0) === '.') classes[t.slice(1)] = 1;
        else { tags[t] = 1; wide.push(t); }
      });
      gateCache.wide = wide.join(',');
      gateCache.tags = tags;
      gateCache.classes = classes;
    }
    return gateCache;
  }

  function passesGate(gate, el) {
    if (gate.tags[el.localName] === 1) return true;
    var cl = el.classList;
    for (var i = 0; i < cl.length; i++) if (gate.classes[cl[i]] === 1) return true;
    return false;
  }

  function emptyCandidates(page) {
    var gate = containerGate();
    if (gate.wide) {
      var wide = null;
      try { wide = page.querySelectorAll(gate.wide); } catch (e) { wide = null; }
      if (wide) {
        var out = [];
        for (var i = 0; i < wide.length; i++) if (passesGate(gate, wide[i])) out.push(wide[i]);
        return out;
      }
    }
    if (gate.sel) {
      try { return page.querySelectorAll(gate.sel); } catch (e) { /* a gate that is no selector: look at all */ }
    }
    return page.getElementsByTagName('*');
  }

  /**
   * Marks every container under the page that holds no part with
   * data-zvx-empty (drawn as a placeholder); the page itself never.
   * @param {Element} page
   */
  function markEmpty(page) {
    var partOf = ZVX.partOf;
    if (typeof partOf !== 'function') return;
    if (page.hasAttribute('data-zvx-empty')) page.removeAttribute('data-zvx-empty');
    // A mark left on an element that no longer is a candidate goes too.
    Array.prototype.forEach.call(page.querySelectorAll('[data-zvx-empty]'), function (el) {
      var d = partOf(el);
      if (!d || !(d.container || d.childTarget) || d.fixedNoEmpty) el.removeAttribute('data-zvx-empty');
    });
    var all = emptyCandidates(page);
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      var def = partOf(el);
      if (!def || !(def.container || def.childTarget) || def.fixedNoEmpty) {
        continue;
      }
      var host = null;
      if (def.childTarget) {
        try { host = el.querySelector(def.childTarget); } catch (e) { host = null; }
      }
      if (hostIsEmpty(host || el)) {
        if (el.getAttribute('data-zvx-empty') !== '1') el.setAttribute('data-zvx-empty', '1');
      } else if (el.hasAttribute('data-zvx-empty')) {
        el.removeAttribute('data-zvx-empty');
      }
    }
  }

  /** Steps 2 to 9 in their order over the frame document and its page. */
  function normalizeAll(doc, page) {
    normalizeCells(doc);
    normalizeListItems(doc);
    normalizeCopyBoxes(doc);
    normalizeUrlPanels(doc);
    normalizeLayerInk(doc);
    normalizeFlowNodes(doc);
    if (typeof ZVX.normalizeSpacing === 'function') ZVX.normalizeSpacing(page);
    // Only edit mode draws empty containers; view mode shows the output.
    if (!kit.state || kit.state.mode === 'edit') markEmpty(page);
  }

  kit.BLOCK_TAGS = BLOCK_TAGS;
  kit.isBlock = isBlock;
  kit.normalizeAll = normalizeAll;
  kit.markEmpty = markEmpty;
  /**
   * The cell step alone, on an element not yet shown (an opened page before
   * it enters the frame: there, each wrapping of a long table's cells is a
   * change of the live page that its observers and styles pay for).
   * @param {Element} root
   */
  kit.normalizeCellsIn = function (root) { normalizeCells(root.ownerDocument, root); };
})();
