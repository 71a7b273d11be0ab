// Part operations and the parts clipboard: insert relative to a part, page
// header and footer, wrap the selection into a container, copy (as parts,
// text or Markdown), cut, paste, duplicate, delete, move, and split or join
// paragraphs at their line breaks.
//
// Invariants:
//  - Each operation that changes the document is exactly one applyChange
//    (one undo step); refusals are toasts and change nothing.
//  - Every piece of HTML that enters the document passes ZVX.sanitize and
//    ZVX.tidySpace first (the page slot included: user parts reach it).
//  - Parts travel between windows as PartsClipboardText on the system
//    clipboard; the internal clipboard backs it up, but is used only when
//    the system clipboard is empty or still holds what was written last, so
//    text copied elsewhere afterwards is never shadowed by older parts.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var api = (ZVX.editor = ZVX.editor || {});
  var kit = (ZVX.editorKit = ZVX.editorKit || {});
  var state = kit.state;

  var CLIP_OPEN = '<!--zvx-parts-->';
  var CLIP_CLOSE = '<!--/zvx-parts-->';
  var CLIP_RE = /<!--zvx-parts-->([\s\S]*?)<!--\/zvx-parts-->/;
  var TAG_LIKE = /<\/?[A-Za-z!][^>]*>/;
  var SPLIT_LIMIT = 1000;

  var MSG = {
    inserted: 'パーツを挿入しました',
    noDelete: 'このパーツは削除できません',
    noCut: 'このパーツは切り取れません',
    calendarCopy: 'カレンダーはダブルクリックで編集してください',
    wrapNone: '中に入れるパーツを選んでください',
    wrapLevel: '同じ階層のパーツだけを中に入れられます',
    wrapUnfit: 'このパーツは「中に入れて置き換える」に使えません',
    noText: 'テキストを取り出せませんでした',
    emptyText: 'コピーする文字がありません',
    clipFail: 'クリップボードへのコピーに失敗しました',
    noMd: 'Markdown に変換できませんでした',
    emptyMd: 'Markdown にできる中身がありません',
    pasteTags: 'クリップボードの文字にタグが含まれているため、段落としては貼り付けませんでした',
    pasteEmpty: 'クリップボードが空です',
    noMove: 'このパーツは移動できません',
    moveLevel: '同じ階層のパーツだけ移動できます',
    moveEdge: 'これ以上移動できません',
    splitNone: '段落パーツを選んでください',
    splitNoBr: '選んだ段落に改行がありません',
    joinFew: '2つ以上の段落パーツを選んでください',
    joinLevel: '同じ入れ物の中にある段落どうしをつなげます'
  };

  /** Parents whose children HTML itself fixes: never given a wrapper. */
  var NEVER_WRAP_IN = { UL: 1, OL: 1, DL: 1, TABLE: 1, THEAD: 1, TBODY: 1, TFOOT: 1, TR: 1, SELECT: 1, OPTGROUP: 1 };

  /** True when the last parts write to the system clipboard succeeded (informational since paste reads the text itself). */
  var systemWriteOk = true;
  /** The PartsClipboardText last written (or attempted). */
  var lastPartsText = null;

  function partOf(el) { return typeof ZVX.partOf === 'function' ? ZVX.partOf(el) : null; }
  function inDoc(el) { return !!el && kit.inPage(el) && el !== kit.pageEl(); }
  function toast(t) { kit.toast(t); }
  function docOrder(list) {
    return list.slice().sort(function (a, b) {
      if (a === b) return 0;
      return a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING ? -1 : 1;
    });
  }
  function hostInvoke(cmd, args) {
    try { return Promise.resolve(ZVX.host.invoke(cmd, args)); } catch (e) { return Promise.reject(e); }
  }
  function escText(s) { return typeof ZVX.esc === 'function' ? ZVX.esc(s) : String(s); }

  /* {==================================================================
     Parsing and fitting
     =================================================================== */

  /**
   * The element nodes of an HTML string, cleaned. Parsed in a template of the
   * frame document: its content is inert until the cleaner has seen it (the
   * page's security policy blocks any handler attribute on the way).
   */
  function parseNodes(html) {
    var fd = kit.frameDoc();
    if (!fd) return [];
    var tpl = fd.createElement('template');
    tpl.innerHTML = String(html === null || html === undefined ? '' : html).trim();
    if (typeof ZVX.sanitize === 'function') ZVX.sanitize(tpl);
    if (typeof ZVX.tidySpace === 'function') ZVX.tidySpace(tpl);
    return Array.prototype.slice.call(tpl.content.children);
  }

  function isListHost(el) { return typeof ZVX.isListHost === 'function' && ZVX.isListHost(el); }

  /** An item's content as paragraphs and blocks, for a place that is no list. */
  function unwrapItem(li, fd) {
    var out = [];
    var run = [];
    function flush() {
      var worth = run.some(function (n) { return n.nodeType === 1 || (n.nodeType === 3 && /\S/.test(n.nodeValue)); });
      if (worth) {
        var p = fd.createElement('p');
        run.forEach(function (n) { p.appendChild(n); });
        out.push(p);
      }
      run = [];
    }
    Array.prototype.slice.call(li.childNodes).forEach(function (n) {
      if (n.nodeType === 8) { flush(); return; }
      if (kit.isBlock(n)) { flush(); out.push(n); return; }
      run.push(n);
    });
    flush();
    if (!out.length) out.push(fd.createElement('p'));
    return out;
  }

  /** The wrapper an automatically wrapped part needs in this parent, or null. */
  function wrapperFor(node, parent) {
    if (NEVER_WRAP_IN[parent.tagName]) return null;
    var pk = ZVX.partKit;
    var def = pk && pk.specificPartOf ? pk.specificPartOf(node) : null;
    var html = def && pk.autoWrapFor ? pk.autoWrapFor(def, parent) : null;
    if (!html) return null;
    var tpl = parent.ownerDocument.createElement('template');
    tpl.innerHTML = html;
    return tpl.content.firstElementChild;
  }

  /**
   * Fits nodes to their new parent: the list rule first (items into a list,
   * anything else out of one), then the wrap rule.
   */
  function fitNodes(nodes, parent) {
    var fd = parent.ownerDocument;
    var listHost = isListHost(parent);
    var out = [];
    nodes.forEach(function (n) {
      var fitted;
      if (listHost && n.tagName !== 'LI') {
        var li = fd.createElement('li');
        li.appendChild(n);
        fitted = [li];
      } else if (!listHost && n.tagName === 'LI') {
        fitted = unwrapItem(n, fd);
      } else {
        fitted = [n];
      }
      fitted.forEach(function (f) {
        var w = wrapperFor(f, parent);
        if (w) { w.appendChild(f); out.push(w); } else out.push(f);
      });
    });
    return out;
  }

  /* }================================================================== */

  /* {==================================================================
     Section numbers and list reflow
     =================================================================== */

  function secNo(sec) { return sec.querySelector(':scope > .title-section > .sec-no'); }

  function sectionsOf(parent) {
    var out = [];
    for (var c = parent.firstElementChild; c; c = c.nextElementSibling) if (c.matches('section.block')) out.push(c);
    return out;
  }

  function numberOf(sec) {
    var no = secNo(sec);
    var t = no ? no.textContent.trim() : '';
    return /^\d+$/.test(t) ? parseInt(t, 10) : null;
  }

  /** The first numeric section number of a group, or null. */
  function groupBase(parent) {
    var list = sectionsOf(parent);
    for (var i = 0; i < list.length; i++) { var n = numberOf(list[i]); if (n !== null) return n; }
    return null;
  }

  /** Renumbers the numeric sections of a group from the base (else from its first number). */
  function renumberGroup(parent, base) {
    var counter = base === null || base === undefined ? groupBase(parent) : base;
    if (counter === null) return;
    sectionsOf(parent).forEach(function (sec) {
      if (numberOf(sec) === null) return;
      var no = secNo(sec);
      if (no.textContent !== String(counter)) no.textContent = String(counter);
      counter++;
    });
  }

  /** Renumbers every group that received a section among (or inside) the nodes. */
  function renumberFor(nodes) {
    var groups = [];
    nodes.forEach(function (n) {
      if (n.nodeType !== 1) return;
      var secs = Array.prototype.slice.call(n.querySelectorAll('section.block'));
      if (n.matches('section.block')) secs.unshift(n);
      secs.forEach(function (s) { if (s.parentElement && groups.indexOf(s.parentElement) < 0) groups.push(s.parentElement); });
    });
    groups.forEach(function (g) { renumberGroup(g, null); });
  }

  /** Taken out and put back as the same node: the numbered counters recount. */
  function reflowList(list) {
    var p = list.parentNode;
    if (!p) return;
    var next = list.nextSibling;
    p.removeChild(list);
    p.insertBefore(list, next);
  }

  /* }================================================================== */

  /* {==================================================================
     Insert, page slots, wrap
     =================================================================== */

  function firstBody() {
    var fd = kit.frameDoc();
    return (fd && fd.querySelector('.page-body')) || kit.pageEl();
  }

  /**
   * Where an insert puts its nodes: {parent, before} (before null = append),
   * for a target and a position; the calendar-cell redirect applied.
   */
  function placeFor(target, pos) {
    if (target && inDoc(target)) {
      var d = partOf(target);
      if (d && d.type === 'calendar-cell') {
        var cal = target.closest('table.zvx-calendar');
        if (cal) {
          target = cal;
          if (pos === 'inside') pos = 'after';
        }
      }
    }
    if (!target || !inDoc(target)) {
      var host = firstBody();
      return host ? { parent: host, before: null } : null;
    }
    var def = partOf(target);
    if (pos === 'inside') {
      var slot = null;
      if (def && def.childTarget) {
        try { slot = target.querySelector(def.childTarget); } catch (e) { slot = null; }
        if (!slot && !(typeof ZVX.partCanInside === 'function' && ZVX.partCanInside(def, target)) && target.parentElement) {
          return { parent: target.parentElement, before: target.nextSibling, target: target };
        }
      }
      return { parent: slot || target, before: null, target: target };
    }
    if (!target.parentElement) return null;
    if (pos === 'before') return { parent: target.parentElement, before: target, target: target };
    return { parent: target.parentElement, before: target.nextSibling, target: target };
  }

  /** Elements that hold phrasing content only: a block inside one is split off by the browser. */
  var PHRASING_HOST = { P: 1, H1: 1, H2: 1, H3: 1, H4: 1, H5: 1, H6: 1, PRE: 1 };
  /** Phrasing elements: they may stand inside a paragraph. */
  var PHRASING = {
    A: 1, ABBR: 1, AUDIO: 1, B: 1, BDI: 1, BDO: 1, BR: 1, BUTTON: 1, CANVAS: 1, CITE: 1, CODE: 1, DATA: 1,
    DEL: 1, DFN: 1, EM: 1, EMBED: 1, I: 1, IFRAME: 1, IMG: 1, INPUT: 1, INS: 1, KBD: 1, LABEL: 1, MARK: 1,
    METER: 1, OBJECT: 1, OUTPUT: 1, PICTURE: 1, PROGRESS: 1, Q: 1, RUBY: 1, S: 1, SAMP: 1, SELECT: 1,
    SMALL: 1, SPAN: 1, STRONG: 1, SUB: 1, SUP: 1, SVG: 1, TEXTAREA: 1, TIME: 1, U: 1, VAR: 1, VIDEO: 1, WBR: 1
  };
  function isPhrasingOnly(el) { return !!el && (PHRASING_HOST[el.tagName] === 1 || PHRASING[el.tagName.toUpperCase()] === 1); }
  function isBlockNode(n) { return n.nodeType === 1 && PHRASING[n.tagName.toUpperCase()] !== 1; }

  /**
   * A block placed beside an inline part would land inside the paragraph
   * that holds it, and the saved file would then be split apart by the
   * browser that opens it: such a place moves out to beside the block host
   * (before it for "before", after it otherwise), so what the editor shows
   * is what the file holds.
   */
  function liftForBlocks(place, nodes, pos) {
    if (!place || !nodes.some(isBlockNode)) return place;
    var page = kit.pageEl();
    var out = place;
    while (isPhrasingOnly(out.parent) && out.parent !== page && out.parent.parentElement && kit.inPage(out.parent)) {
      var host = out.parent;
      out = { parent: host.parentElement, before: pos === 'before' ? host : host.nextSibling, target: place.target };
    }
    return out;
  }

  /**
   * Would the HTML, inserted at the target and position, come out as the
   * part it is? The insertion is played on a detached shallow copy of the
   * place's ancestor line (part recognition looks at ancestors, never at
   * siblings), with the same place, lifting and fitting as
   * insertHtmlRelative, so the live document and its history stay
   * untouched. With a definition, the first inserted element (or one inside
   * it: a wrapper the part names, a list item) must be of that definition;
   * without one (a user part), the element must be the part it is at the
   * end of the page body, else at least a known part.
   */
  function insertComesOut(target, html, pos, def) {
    try {
      var nodes = parseNodes(html);
      if (!nodes.length) return true;
      var place = liftForBlocks(placeFor(target, pos), nodes, pos);
      if (!place) return true;
      var ref = detachedLine(firstBody());
      /** What the element is at the end of the page body: the part it was made as. */
      var asMade = function (el, deep) {
        if (!ref) return null;
        var probe = el.cloneNode(!!deep);
        ref.appendChild(probe);
        var d = partOf(probe);
        ref.removeChild(probe);
        return d && d.type !== 'unknown' ? d : null;
      };
      var own = def || asMade(nodes[0], true);
      var host = detachedLine(place.parent);
      if (!host) return true;
      var fitted = fitNodes(nodes, host);
      fitted.forEach(function (n) { host.appendChild(n); });
      var first = fitted[0];
      if (!first) return false;
      // A wrapper the definition names must itself stay that part (a
      // sticky's row inside columns would become a column).
      if (first !== nodes[0] && first.tagName !== 'LI' && asMade(first) && partOf(first) !== asMade(first)) return false;
      if (!own) { var d1 = partOf(first); return !!d1 && d1.type !== 'unknown'; }
      if (partOf(first) === own) return true;
      // The part may lie inside what was inserted (a list item, a wrapper,
      // a titled form field's box), but an element that is the part itself
      // elsewhere must be it here too (a nested block inside columns would
      // become a column).
      var made = nodes[0];
      if (made !== first || asMade(made, true) !== own) {
        if (partOf(made) === own) return true;
        if (asMade(made, true) === own) return false;
        var inner = made.querySelectorAll('*');
        for (var i = 0; i < inner.length; i++) if (partOf(inner[i]) === own) return true;
      }
      return false;
    } catch (e) {
      return true;
    }
  }

  /** A shallow copy of the element's ancestor line, detached; returns the copy of the element. */
  function detachedLine(el) {
    if (!el) return null;
    var line = [];
    for (var n = el; n && n.nodeType === 1; n = n.parentNode) line.push(n);
    var host = null;
    for (var i = line.length - 1; i >= 0; i--) {
      var c = line[i].cloneNode(false);
      if (host) host.appendChild(c);
      host = c;
    }
    return host;
  }

  function placeNodes(place, nodes) {
    nodes.forEach(function (n) { place.parent.insertBefore(n, place.before); });
  }

  /**
   * Inserts parts before, after or inside a target (or at the end of the
   * page body without one); the inserted parts become the selection.
   * @param {Element|null} target
   * @param {string} html
   * @param {string} pos "before", "after" or "inside"
   */
  function insertHtmlRelative(target, html, pos) {
    if (!kit.pageEl()) return;
    var nodes = parseNodes(html);
    if (!nodes.length) return;
    var place = liftForBlocks(placeFor(target, pos), nodes, pos);
    if (!place) return;
    var inserted = [];
    api.applyChange(function () {
      inserted = fitNodes(nodes, place.parent);
      // A copy of a part with an anchor would make a second target of the same name.
      if (ZVX.copyIds) ZVX.copyIds.separate(inserted, kit.frameDoc());
      placeNodes(place, inserted);
      state.sel = inserted.slice();
      renumberFor(inserted);
    });
    var last = inserted[inserted.length - 1];
    if (last && last.isConnected) api.scrollPartIntoView(last);
    toast(MSG.inserted);
  }

  /** Puts a page header or footer into its slot, replacing the one there. */
  function insertPageSlot(slot, html) {
    var page = kit.pageEl();
    if (!page || (slot !== 'header' && slot !== 'footer')) return;
    var el = parseNodes(html)[0];
    if (!el) return;
    var cls = slot === 'header' ? 'page-header' : 'page-footer';
    var replaced = false;
    api.applyChange(function () {
      var old = page.querySelector(':scope > .' + cls);
      if (old) {
        old.replaceWith(el);
        replaced = true;
      } else if (slot === 'header') {
        page.insertBefore(el, page.querySelector(':scope > .page-body') || page.firstChild);
      } else {
        page.appendChild(el);
      }
      state.sel = [el];
    });
    api.scrollPartIntoView(el);
    toast((slot === 'header' ? 'ヘッダー' : 'フッター') + (replaced ? 'を置き換えました' : 'を追加しました'));
  }

  /** Moves the selected parts into a new container; true when done. */
  function wrapSelection(html, def) {
    var targets = state.sel.filter(inDoc);
    if (!targets.length) { toast(MSG.wrapNone); return false; }
    var parent = targets[0].parentElement;
    if (!targets.every(function (t) { return t.parentElement === parent; })) { toast(MSG.wrapLevel); return false; }
    var spec = typeof ZVX.partWrapSpec === 'function' ? ZVX.partWrapSpec(def, html) : null;
    if (!spec) { toast(MSG.wrapUnfit); return false; }
    var container = parseNodes(html)[0];
    if (!container) { toast(MSG.wrapUnfit); return false; }
    var ordered = docOrder(targets);
    api.applyChange(function () {
      var host = null;
      if (spec.slot) { try { host = container.querySelector(spec.slot); } catch (e) { host = null; } }
      host = host || container;
      Array.prototype.slice.call(host.children).forEach(function (c) {
        var keep = false;
        if (spec.keep) { try { keep = c.matches(spec.keep); } catch (e) { keep = false; } }
        if (!keep) c.remove();
      });
      parent.insertBefore(container, ordered[0]);
      ordered.forEach(function (t) {
        var w = wrapperFor(t, host);
        if (w) { w.appendChild(t); host.appendChild(w); } else host.appendChild(t);
      });
      state.sel = [container];
      state.rangeAnchor = state.rangeFocus = container;
      renumberFor([container]);
    });
    api.scrollPartIntoView(container);
    toast(ordered.length + '個のパーツを中に入れました');
    return true;
  }

  /* }================================================================== */

  /* {==================================================================
     Delete and cut
     =================================================================== */

  function mayDelete(el) {
    var def = partOf(el);
    if (!def) return false;
    var pk = ZVX.partKit;
    if (pk && typeof pk.mayDelete === 'function') return pk.mayDelete(def, el);
    return !def.fixed || !!def.deletable;
  }

  /**
   * Removes the parts as one change and selects the next part: the first
   * later sibling not being removed, else the nearest earlier one, else the
   * parent part. Section groups and numbered lists are renumbered.
   */
  function removeParts(parts, ref) {
    var siblings = kit.siblingParts(ref);
    var i = siblings.indexOf(ref);
    var next = null;
    for (var k = i + 1; k < siblings.length && !next; k++) if (parts.indexOf(siblings[k]) < 0) next = siblings[k];
    for (var j = i - 1; j >= 0 && !next; j--) if (parts.indexOf(siblings[j]) < 0) next = siblings[j];
    if (!next) {
      next = kit.parentPart(ref);
      if (next === kit.pageEl()) next = null;
    }
    var groups = [];
    var lists = [];
    parts.forEach(function (p) {
      if (p.matches('section.block') && p.parentElement && !groups.some(function (g) { return g.el === p.parentElement; })) {
        groups.push({ el: p.parentElement, base: groupBase(p.parentElement) });
      }
      for (var a = p.parentElement; a; a = a.parentElement) {
        if (a.matches && a.matches('.list-decimal,.list-step') && lists.indexOf(a) < 0) lists.push(a);
      }
    });
    api.applyChange(function () {
      parts.forEach(function (p) { p.remove(); });
      state.sel = next && next.isConnected ? [next] : [];
      groups.forEach(function (g) { if (g.el.isConnected) renumberGroup(g.el, g.base); });
      lists.forEach(function (l) { if (l.isConnected) reflowList(l); });
    });
    if (state.sel.length) api.scrollPartIntoView(state.sel[0]);
  }

  function deleteSel() {
    var parts = state.sel.filter(function (el) { return inDoc(el) && mayDelete(el); });
    if (!parts.length) { toast(MSG.noDelete); return; }
    var p = api.primary();
    removeParts(parts, parts.indexOf(p) >= 0 ? p : parts[parts.length - 1]);
  }

  /** Deletes one part (the text-edit dialog's "emptied means deleted"); true when deleted. */
  function deletePart(el) {
    if (!inDoc(el) || !mayDelete(el)) return false;
    removeParts([el], el);
    return true;
  }

  /* }================================================================== */

  /* {==================================================================
     Copy, system clipboard
     =================================================================== */

  function partsText(list) { return CLIP_OPEN + '\n' + list.join('\n') + '\n' + CLIP_CLOSE; }

  /** Writes the parts to the system clipboard; the outcome sets the flag. */
  function writeParts(list) {
    if (!list.length) return Promise.resolve();
    var text = partsText(list);
    lastPartsText = text;
    return hostInvoke('clipboard_write_text', { text: text })
      .then(function () { systemWriteOk = true; }, function () { systemWriteOk = false; });
  }

  function outerClean(el) { return api.cleanHtml(ZVX.leadBreaks.outerHtml(el)); }

  /**
   * Copies the selected parts to the parts clipboard and the system's.
   * @returns {boolean} true when this copy took the key: the web view's own
   *   copy must not run after it (it would put its private pasteboard data
   *   over what was written to the system clipboard)
   */
  function copySel() {
    if (!state.sel.length) return false;
    var parts = docOrder(state.sel.filter(function (el) {
      var d = partOf(el);
      return inDoc(el) && !(d && d.type === 'calendar-cell');
    }));
    if (!parts.length) { toast(MSG.calendarCopy); return true; }
    state.clipboard = parts.map(outerClean);
    writeParts(state.clipboard);
    toast(parts.length + ' 個のパーツをコピーしました');
    return true;
  }

  /** As copySel, then the parts go; true when this cut took the key. */
  function cutSel() {
    var parts = docOrder(state.sel.filter(function (el) { return inDoc(el) && mayDelete(el); }));
    if (!parts.length) { toast(MSG.noCut); return state.sel.length > 0; }
    state.clipboard = parts.map(outerClean);
    writeParts(state.clipboard);
    var p = api.primary();
    removeParts(parts, parts.indexOf(p) >= 0 ? p : parts[parts.length - 1]);
    toast(parts.length + ' 個のパーツを切り取りました');
    return true;
  }

  function writeText(text, okMsg) {
    return hostInvoke('clipboard_write_text', { text: text }).then(function () { toast(okMsg); },
      function () { toast(MSG.clipFail); });
  }

  /** Copies the selected parts' text, as the saved document's copy box would (mail: wrapped for mail). */
  function copyText(mail) {
    if (!state.sel.length) return Promise.resolve();
    var RT = window.ZVXRT || {};
    var extract = mail ? RT.copyboxMail : RT.copyboxText;
    if (typeof extract !== 'function') { toast(MSG.noText); return Promise.resolve(); }
    var parts = docOrder(state.sel.filter(inDoc));
    var text;
    try {
      text = parts.map(function (el) { return String(extract.call(RT, el, true) || ''); })
        .filter(function (t) { return /\S/.test(t); }).join('\n\n');
    } catch (e) {
      text = '';
    }
    if (!text) { toast(MSG.emptyText); return Promise.resolve(); }
    return writeText(text, parts.length + ' 個のパーツのテキストを' + (mail ? 'メール用（折り返し）で' : '') + 'コピーしました');
  }

  function sizeText(text) {
    var bytes = new TextEncoder().encode(text).length;
    return bytes >= 1024 ? '約 ' + Math.round(bytes / 1024) + ' KB' : bytes + ' バイト';
  }

  /** Copies the selected parts as Markdown. */
  function copyMd() {
    if (!state.sel.length) return Promise.resolve();
    if (!ZVX.mdExport || typeof ZVX.mdExport.ofElements !== 'function') { toast(MSG.noMd); return Promise.resolve(); }
    var parts = docOrder(state.sel.filter(inDoc));
    var md;
    try { md = String(ZVX.mdExport.ofElements(parts, { unknown: 'text' }) || ''); } catch (e) { md = ''; }
    if (!/\S/.test(md)) { toast(MSG.emptyMd); return Promise.resolve(); }
    return writeText(md, parts.length + ' 個のパーツを Markdown（' + sizeText(md) + '）でコピーしました');
  }

  /* }================================================================== */

  /* {==================================================================
     Paste
     =================================================================== */

  /** The marked parts of a PartsClipboardText, or null. */
  function markedParts(text) {
    var m = CLIP_RE.exec(text);
    if (!m) return null;
    var inner = m[1].trim();
    return inner || null;
  }

  /**
   * Plain text as paragraphs: an empty line starts a new paragraph, a single
   * line end becomes a line break. Nothing for blank text or text that looks
   * like HTML (source is never pasted as text).
   */
  function textAsParagraphs(text) {
    var t = String(text || '').replace(/\r\n?/g, '\n');
    if (!/\S/.test(t) || TAG_LIKE.test(t)) return null;
    var blocks = t.split(/\n(?:[ \t]*\n)+/).filter(function (b) { return /\S/.test(b); });
    if (!blocks.length) return null;
    return blocks.map(function (b) {
      return '<p>' + b.split('\n').map(function (l) { return escText(l.trim()); }).join('<br />') + '</p>';
    }).join('\n');
  }

  function canHold(el) {
    var def = partOf(el);
    return !!def && typeof ZVX.partCanInside === 'function' && ZVX.partCanInside(def, el);
  }

  function canSibling(el) {
    var def = partOf(el);
    return !!def && !(def.fixed && canHold(el));
  }

  /** The paste position: the first possible of the wanted order, else "inside". */
  function pastePosition(target, want) {
    if (!target) return 'inside';
    var order = want === 'after' ? ['after', 'inside', 'before']
      : want === 'inside' ? ['inside', 'after', 'before'] : ['before', 'inside', 'after'];
    for (var i = 0; i < order.length; i++) {
      if (order[i] === 'inside' ? canHold(target) : canSibling(target)) return order[i];
    }
    return 'inside';
  }

  /**
   * The label of a fixed part the HTML would create on its own at that
   * place, or null. The nodes are put in for the moment and always taken
   * out again, outside any change: no undo step, no dirty mark.
   */
  function fixedPartProbe(target, html, pos) {
    var nodes = parseNodes(html);
    var place = liftForBlocks(placeFor(target, pos), nodes, pos);
    if (!place) return null;
    var inserted = [];
    try {
      inserted = fitNodes(nodes, place.parent);
      placeNodes(place, inserted);
      for (var i = 0; i < inserted.length; i++) {
        var d = partOf(inserted[i]);
        if (d && d.fixed && !d.deletable) return d.label || inserted[i].tagName.toLowerCase();
      }
      return null;
    } catch (e) {
      return null;
    } finally {
      inserted.forEach(function (n) { if (n.parentNode) n.parentNode.removeChild(n); });
    }
  }

  /**
   * Pastes the clipboard's parts (or its text as paragraphs) before, after or
   * inside the target: the context-menu part when fromCtx, else the primary
   * selection. The target is fixed before the clipboard is read.
   */
  function paste(want, fromCtx) {
    var ctx = ZVX.ctxMenu && typeof ZVX.ctxMenu.target === 'function' ? ZVX.ctxMenu.target() : state.lastCtxTarget;
    var target = fromCtx && inDoc(ctx) ? ctx : api.primary();
    if (!kit.pageEl()) return Promise.resolve();
    return hostInvoke('clipboard_read_text', {}).then(function (t) { return typeof t === 'string' ? t : ''; },
      function () { return ''; }).then(function (text) {
      var html = markedParts(text);
      if (!html) html = textAsParagraphs(text);
      if (!html && state.clipboard.length && (!/\S/.test(text) || text === lastPartsText)) html = state.clipboard.join('\n');
      if (!html) { toast(/\S/.test(text) ? MSG.pasteTags : MSG.pasteEmpty); return; }
      if (target && !inDoc(target)) target = null;
      var pos = pastePosition(target, want);
      var fixedLabel = fixedPartProbe(target, html, pos);
      if (fixedLabel) {
        toast('「' + fixedLabel + '」はパーツの一部なので、単独では貼り付けられません（元のパーツの編集画面から扱ってください）');
        return;
      }
      insertHtmlRelative(target, html, pos);
    });
  }

  /* }================================================================== */

  /* {==================================================================
     Duplicate and move
     =================================================================== */

  function duplicateSel() {
    var p = api.primary();
    if (!p || !inDoc(p)) return;
    var def = partOf(p);
    if (!def || def.fixed) return;
    insertHtmlRelative(p, outerClean(p), 'after');
  }

  function isRuntime(el) { return !!el && el.hasAttribute('data-zvx-runtime'); }

  /** Moves the selected parts one step up (-1) or down (1), as a block; never partly. */
  function moveSel(dir) {
    var parts = state.sel.filter(inDoc);
    if (!parts.length) return;
    if (parts.some(function (el) { var d = partOf(el); return !d || d.fixed; })) { toast(MSG.noMove); return; }
    var parent = parts[0].parentElement;
    if (!parts.every(function (el) { return el.parentElement === parent; })) { toast(MSG.moveLevel); return; }
    var ordered = docOrder(parts);
    var up = dir < 0;
    var lead = up ? ordered[0] : ordered[ordered.length - 1];
    var near = up ? lead.previousElementSibling : lead.nextElementSibling;
    if (!near || isRuntime(near)) { toast(MSG.moveEdge); return; }
    api.applyChange(function () {
      var seq = up ? ordered : ordered.slice().reverse();
      seq.forEach(function (el) {
        var nb = up ? el.previousElementSibling : el.nextElementSibling;
        if (!nb || parts.indexOf(nb) >= 0 || isRuntime(nb)) return;
        if (up) parent.insertBefore(el, nb); else parent.insertBefore(nb, el);
      });
      state.sel = ordered.slice();
      if (ordered.some(function (el) { return el.matches('section.block'); })) renumberGroup(parent, null);
    });
    api.scrollPartIntoView(lead);
  }

  /* }================================================================== */

  /* {==================================================================
     Split and join at line breaks
     =================================================================== */

  function isParagraphPart(el) {
    if (!el || el.tagName !== 'P') return false;
    var d = partOf(el);
    return !!d && !d.fixed && !d.container;
  }

  var SOLID = 'img,svg,video,audio,input,button,iframe,canvas,object';

  function isBlankPara(p) { return !/\S/.test(p.textContent) && !p.querySelector(SOLID); }

  function selectedParagraphs() { return docOrder(state.sel.filter(function (el) { return inDoc(el) && isParagraphPart(el); })); }

  /** Splits every selected paragraph at its line breaks into paragraphs of the same look. */
  function splitBr() {
    var paras = selectedParagraphs();
    if (!paras.length) { toast(MSG.splitNone); return; }
    paras = paras.filter(function (p) { return !!p.querySelector('br'); });
    if (!paras.length) { toast(MSG.splitNoBr); return; }
    var kept = [];
    var fd = kit.frameDoc();
    api.applyChange(function () {
      paras.forEach(function (para) {
        var pieces = [para];
        var cur = para;
        for (var n = 0; n < SPLIT_LIMIT; n++) {
          var br = cur.querySelector('br');
          if (!br) break;
          var r = fd.createRange();
          r.setStartAfter(br);
          r.setEnd(cur, cur.childNodes.length);
          var rest = r.extractContents();
          br.remove();
          var piece = cur.cloneNode(false);
          ['id', 'data-zvx-empty', 'data-zvx-over'].forEach(function (a) { piece.removeAttribute(a); });
          piece.appendChild(rest);
          cur.parentNode.insertBefore(piece, cur.nextSibling);
          pieces.push(piece);
          cur = piece;
        }
        var nonBlank = pieces.filter(function (p) { return !isBlankPara(p); });
        var keep = nonBlank.length ? nonBlank : [pieces[0]];
        pieces.forEach(function (p) { if (keep.indexOf(p) < 0) p.remove(); });
        kept.push.apply(kept, keep);
      });
      state.sel = kept.slice();
    });
    toast(paras.length + ' 個の段落を ' + kept.length + ' 個に分けました');
  }

  /** Joins the selected paragraphs into the first, with a line break between non-blank ones. */
  function joinBr() {
    var paras = selectedParagraphs();
    if (paras.length < 2) { toast(MSG.joinFew); return; }
    var parent = paras[0].parentElement;
    if (!paras.every(function (p) { return p.parentElement === parent; })) { toast(MSG.joinLevel); return; }
    var first = paras[0];
    var classesDiffer = paras.some(function (p) { return (p.className || '') !== (first.className || ''); });
    var fd = kit.frameDoc();
    api.applyChange(function () {
      paras.slice(1).forEach(function (p) {
        if (!isBlankPara(first) && !isBlankPara(p)) first.appendChild(fd.createElement('br'));
        while (p.firstChild) first.appendChild(p.firstChild);
        p.remove();
      });
      state.sel = [first];
    });
    toast(paras.length + ' 個の段落をつなぎました' + (classesDiffer ? '（見た目は先頭の段落にそろえました）' : ''));
  }

  /* }================================================================== */

  api.insertHtmlRelative = insertHtmlRelative;
  api.insertPageSlot = insertPageSlot;
  api.insertComesOut = insertComesOut;
  api.wrapSelection = wrapSelection;
  api.copySel = copySel;
  api.cutSel = cutSel;
  api.deleteSel = deleteSel;
  api.deletePart = deletePart;
  api.duplicateSel = duplicateSel;
  api.paste = paste;
  api.moveSel = moveSel;
  api.copyText = copyText;
  api.copyMd = copyMd;
  api.splitBr = splitBr;
  api.joinBr = joinBr;

  kit.mayDelete = mayDelete;
  kit.isParagraphPart = isParagraphPart;
  kit.textAsParagraphs = textAsParagraphs;
  kit.markedParts = markedParts;
  kit.pastePosition = pastePosition;
  kit.partsText = partsText;
  kit.renumberGroup = renumberGroup;
  kit.systemWriteOk = function () { return systemWriteOk; };
})();
