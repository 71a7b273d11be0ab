// Part text-edit dialog (ZVX._editPartDialog): the editing dialog generated
// from a part definition: its fields, the list, term and progress sections,
// the link, its class options, colours, free values and attributes, and the
// design-theme section.
//
// Invariants:
// - Nothing is written before OK, except what the design-theme section
//   applies live (and takes back on any other way of closing).
// - OK writes only what the user changed, in one undoable change (or through
//   the caller's `apply`). An OK without a change leaves the document as it
//   was, byte for byte, and adds no undo step.
// - HTML typed into a field passes the cleaner ZVX.sanitize before it enters
//   the document; text from the document is shown as input values, never
//   parsed as dialog markup.
//
// Every input block is a "section": {node, order, changed(), write(),
// values?(out), text?()}. The dialog builds them in display order and
// writes the changed ones in write order (`order`).
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // ORDER WRITE: fields, list, pairs, progress, groups, checks, link, colours, free values, attributes.
  var W = { field: 1, list: 2, pair: 3, progress: 4, group: 5, check: 6, link: 7, color: 8, vars: 9, attr: 10 };

  var BLANK = /^[ \t\n\r\f]+|[ \t\n\r\f]+$/g;
  var SOLID_TAGS = 'img,svg,video,audio,iframe,input,select,textarea,object,embed,canvas';
  var SOLID_RE = /<(img|svg|video|audio|iframe|input|select|textarea|object|embed|canvas)\b/i;
  var EXAMPLES = '（&lt;strong&gt;太字&lt;/strong&gt;、&lt;span class="hi"&gt;強調&lt;/span&gt;、' +
    '&lt;code class="code-inline"&gt;code&lt;/code&gt; 等）';

  var HINT = {
    brkPlain: 'Enter で改行（&lt;br&gt;）が入ります。',
    brkHtml: '装飾を含むため、インラインHTMLで表示しています。',
    brkSwitched: '装飾を含むため、インラインHTMLで表示しています。「装飾一覧…」で続けて編集できます。',
    decoSuffix: '「装飾一覧…」で文字ごとに太字・色・マーカーなどを付けられます。',
    prose: '改行するときは <b>Shift+Enter</b>（&lt;br&gt; が入ります）。Enter の改行は欄を見やすくするためだけのもので、OK で消えます。',
    proseTools: '文字と装飾をツリーで編集できます。インラインHTMLを直接書くこともできます' + EXAMPLES,
    noTools: 'インラインHTML可' + EXAMPLES
  };

  var esc = function (s) { return ZVX.esc(s); };
  function trimBlanks(s) { return String(s).replace(BLANK, ''); }
  function uid(prefix) { uid.n = (uid.n || 0) + 1; return prefix + uid.n; }

  /* {====================================================================
   * Shared pieces (also used by the list, pair and progress sections)
   * ==================================================================== */

  /** A field block: `div.zvx-field` with a label and the input. */
  function fieldBlock(labelText, input, extraClass) {
    var block = document.createElement('div');
    block.className = 'zvx-field' + (extraClass ? ' ' + extraClass : '');
    var label = document.createElement('label');
    if (!input.id) input.id = uid('zvxPt');
    label.htmlFor = input.id;
    label.textContent = labelText;
    block.appendChild(label);
    block.appendChild(input);
    return block;
  }

  function noteDiv(html) {
    var d = document.createElement('div');
    d.className = 'fnote';
    d.innerHTML = html;
    return d;
  }

  /** A note given as plain text by a definition. */
  function textNote(text) {
    var d = document.createElement('div');
    d.className = 'fnote';
    d.textContent = text;
    return d;
  }

  function make(tag, props) {
    var el = document.createElement(tag);
    Object.keys(props || {}).forEach(function (k) { el[k] = props[k]; });
    return el;
  }

  function clearButton() { return make('button', { type: 'button', className: 'zvx-tb-btn', textContent: 'クリア' }); }

  /** The clear button empties its field and puts the caret there. */
  function wireClear(button, text) {
    button.addEventListener('click', function () {
      text.value = '';
      text.focus();
      text.dispatchEvent(new Event('input', { bubbles: true }));
    });
  }

  /** HTML typed by the user, cleaned in a template of the target's document. */
  function cleanHtmlFor(target, html) {
    var doc = target.ownerDocument || document;
    var tpl = doc.createElement('template');
    tpl.innerHTML = String(html);
    if (typeof ZVX.sanitize === 'function') ZVX.sanitize(tpl);
    return tpl.innerHTML;
  }

  /** Whether a field text shows anything: a picture-like tag, or text other than blanks. */
  function hasVisible(text) {
    var t = String(text || '');
    if (SOLID_RE.test(t)) return true;
    // Character references decoded as text only: nothing is built from it.
    var ta = document.createElement('textarea');
    ta.innerHTML = t.replace(/<[^>]*>/g, '');
    return /\S/.test(ta.value.replace(/\u00a0/g, ' '));
  }

  /** Inserts text at the caret through the undoable editing command. */
  function insertAtCaret(ta, text) {
    ta.focus();
    var ok = false;
    try { ok = document.execCommand('insertText', false, text); } catch (e) { ok = false; }
    if (ok) return;
    var s = ta.selectionStart, e2 = ta.selectionEnd;
    ta.value = ta.value.slice(0, s) + text + ta.value.slice(e2);
    ta.setSelectionRange(s + text.length, s + text.length);
    ta.dispatchEvent(new Event('input', { bubbles: true }));
  }

  /* }====================================================================
   * Fields
   * ==================================================================== */

  function targetOf(el, sel) {
    if (!sel || sel === ':scope') return el;
    try { return el.querySelector(sel); } catch (e) { return null; }
  }

  function onlyBrChildren(t) {
    for (var c = t.firstElementChild; c; c = c.nextElementSibling) if (c.localName !== 'br') return false;
    return true;
  }

  function kindOf(spec, t) {
    if (spec.brk) return onlyBrChildren(t) ? 'brkPlain' : 'brkHtml';
    if (spec.text || (!spec.multiline && !t.firstElementChild)) return 'text';
    if (spec.multiline && t.localName !== 'pre') return 'prose';
    if (spec.multiline) return 'code';
    return 'inline';
  }

  /** The plain form of a line-break field: br as line breaks, blanks trimmed, a br at an end kept. */
  function brkPlainOf(t) {
    var BR = '\u0000';
    var out = '';
    t.childNodes.forEach(function (n) {
      if (n.nodeType === 8) return;
      if (n.nodeType === 1 && n.localName === 'br') out += BR;
      else out += n.textContent || '';
    });
    return trimBlanks(out).split(BR).join('\n');
  }

  function brkPlainHtml(text) { return String(text).split(/\r\n|\r|\n/).map(esc).join('<br>'); }

  // Prose work box: a div of a separate empty document, so nothing in it loads.
  var workDoc = null;
  function workBox(html, clean) {
    if (!workDoc) workDoc = document.implementation.createHTMLDocument('');
    var box = workDoc.createElement('div');
    box.innerHTML = String(html).replace(/\r\n?/g, '\n');
    // Cleaned before tidying: a script element would count as a block and keep the line feeds.
    if (clean && typeof ZVX.sanitize === 'function') ZVX.sanitize(box);
    if (typeof ZVX.tidyText === 'function') ZVX.tidyText(box);
    return box;
  }

  /** The show form: a line feed after every br outside pre. */
  function proseShow(html) {
    var box = workBox(html);
    Array.prototype.forEach.call(box.querySelectorAll('br'), function (br) {
      if (br.closest('pre')) return;
      br.parentNode.insertBefore(workDoc.createTextNode('\n'), br.nextSibling);
    });
    return box.innerHTML.replace(/[ \t\n\r\f]+$/, '');
  }

  /** The write form: the readability line feeds gone, every br kept. */
  function proseWrite(text) { return workBox(text, true).innerHTML; }

  function shownValue(kind, t, spec) {
    switch (kind) {
      case 'brkPlain': return brkPlainOf(t);
      case 'brkHtml': return trimBlanks(t.innerHTML);
      case 'text': return t.localName === 'pre' || spec.multiline ? t.textContent : trimBlanks(t.textContent);
      case 'prose': return proseShow(t.innerHTML);
      case 'code': return t.innerHTML;
      default: return trimBlanks(t.innerHTML);
    }
  }

  function fieldSection(el, spec, ctx) {
    var t = targetOf(el, spec.sel);
    if (!t) return null;
    var kind = kindOf(spec, t);
    var multi = kind === 'prose' || kind === 'code' || (kind === 'text' && spec.multiline);
    var input;
    if (kind === 'brkPlain' || kind === 'brkHtml') input = make('textarea', { rows: 2 });
    else if (multi) input = make('textarea', { rows: 4 });
    else input = make('input', { type: 'text' });
    var initial = shownValue(kind, t, spec);
    input.value = initial;
    var block = fieldBlock(spec.label, input);
    var withTools = !spec.text && (kind === 'brkPlain' || kind === 'brkHtml' || multi);
    var hint = null;
    if (kind === 'brkPlain' || kind === 'brkHtml') {
      hint = noteDiv(HINT[kind] + (withTools ? HINT.decoSuffix : ''));
    } else if (kind === 'prose') {
      hint = noteDiv(HINT.prose);
    } else if (multi && !withTools && kind !== 'text') {
      hint = noteDiv(HINT.noTools);
    }
    if (hint) block.appendChild(hint);
    if (spec.note) block.appendChild(textNote(spec.note));

    var sec = {
      node: block, order: W.field, isField: true, kind: kind, target: t, input: input,
      text: function () { return input.value; },
      changed: function () { return sec.kind !== kind || input.value !== initial; },
      write: function () { writeField(sec); }
    };

    if (kind === 'prose') {
      input.addEventListener('keydown', function (e) {
        if (e.key !== 'Enter' || e.isComposing || e.keyCode === 229 || e.ctrlKey || e.altKey || e.metaKey) return;
        e.preventDefault();
        insertAtCaret(input, e.shiftKey ? '<br>\n' : '\n');
      });
    }

    if (withTools) {
      var wrap = document.createElement('div');
      wrap.appendChild(block);
      sec.node = wrap;
      var note = kind === 'prose' ? HINT.proseTools : ZVX.fieldTools.lineNote('この欄');
      ZVX.fieldTools.attach(input, block, note, {
        kind: 'field', part: el, target: t,
        toHtml: function () { return fieldHtml(sec); },
        label: spec.label,
        // The field's text for the tree's HTML; the caller writes it through the field's own undo.
        fromHtml: function (html) {
          if (sec.kind === 'brkPlain') { sec.kind = 'brkHtml'; setHint(sec, HINT.brkSwitched); }
          return sec.kind === 'prose' ? proseShow(html) : trimBlanks(html);
        },
        beforeDecorate: function () { switchToHtml(sec); ctx.refresh(); },
        preview: function (html) {
          // The whole part, so styles that depend on its own classes apply.
          var clone = el.cloneNode(true);
          var ct = targetOf(clone, spec.sel);
          if (ct) ct.innerHTML = cleanHtmlFor(t, html);
          return clone.outerHTML;
        }
      });
    }
    sec.hint = hint;
    return sec;
  }

  function setHint(sec, html) {
    if (sec.hint) sec.hint.innerHTML = html;
  }

  /** The field's text as HTML (what a decoration tree receives). */
  function fieldHtml(sec) {
    var v = sec.input.value;
    if (sec.kind === 'brkPlain') return brkPlainHtml(v);
    if (sec.kind === 'prose') return proseWrite(v);
    if (sec.kind === 'text') return esc(v);
    return v;
  }

  /**
   * Plain to HTML, right before a decoration is inserted: the selection is
   * carried over (each line escaped, 4 more characters per br).
   */
  function switchToHtml(sec) {
    if (sec.kind !== 'brkPlain') return;
    var ta = sec.input, v = ta.value;
    function map(off) { return brkPlainHtml(v.slice(0, off)).length; }
    var s = map(ta.selectionStart), e = map(ta.selectionEnd);
    var html = brkPlainHtml(v);
    ta.focus();
    ta.select();
    insertAtCaret(ta, html);
    ta.setSelectionRange(s, e);
    sec.kind = 'brkHtml';
    setHint(sec, HINT.brkSwitched);
  }

  function writeField(sec) {
    var t = sec.target, v = sec.input.value;
    switch (sec.kind) {
      case 'brkPlain': t.innerHTML = brkPlainHtml(v); return;
      case 'text': t.textContent = v; return;
      case 'prose': t.innerHTML = cleanHtmlFor(t, proseWrite(v)); return;
      default: t.innerHTML = cleanHtmlFor(t, v);
    }
  }

  /* }====================================================================
   * Options
   * ==================================================================== */

  function listOf(v) {
    try { v = typeof v === 'function' ? v() : v; } catch (e) { v = null; }
    return Array.isArray(v) ? v : [];
  }

  function groupSection(el, spec, key) {
    var entries = listOf(spec.group);
    if (!entries.length) return null;
    var sel = make('select');
    var start = 0;
    for (var i = 0; i < entries.length; i++) {
      if (entries[i][0] && el.classList.contains(entries[i][0])) { start = i; break; }
    }
    entries.forEach(function (en, i) {
      var o = make('option', { value: String(i), textContent: en[1] });
      sel.appendChild(o);
    });
    sel.value = String(start);
    var block = fieldBlock(spec.label, sel);
    if (spec.note) block.appendChild(textNote(spec.note));
    var sec = {
      node: block, order: W.group, key: key, spec: spec, select: sel,
      current: function () { return entries[+sel.value] ? entries[+sel.value][0] : ''; },
      values: function (out) { out[key] = sec.current(); },
      changed: function () { return sel.value !== String(start); },
      write: function () {
        entries.forEach(function (en) { if (en[0]) el.classList.remove(en[0]); });
        var c = sec.current();
        if (c) el.classList.add(c);
      }
    };
    return sec;
  }

  function checksSection(el, spec) {
    var items = listOf(spec.checks);
    if (!items.length) return null;
    var block = document.createElement('div');
    block.className = 'zvx-field';
    var lbl = make('div', { className: 'lbl', textContent: spec.label });
    var row = make('div', { className: 'zvx-radio-row' });
    var boxes = items.map(function (it) {
      var on = el.classList.contains(it[0]);
      var ticked = it[2] ? !on : on;
      var l = document.createElement('label');
      var cb = make('input', { type: 'checkbox', checked: ticked });
      l.appendChild(cb);
      l.appendChild(document.createTextNode(it[1]));
      row.appendChild(l);
      return { cb: cb, start: ticked, item: it };
    });
    block.appendChild(lbl);
    block.appendChild(row);
    if (spec.note) block.appendChild(textNote(spec.note));
    return {
      node: block, order: W.check,
      changed: function () { return boxes.some(function (b) { return b.cb.checked !== b.start; }); },
      write: function () {
        boxes.forEach(function (b) {
          var want = b.item[2] ? !b.cb.checked : b.cb.checked;
          el.classList.toggle(b.item[0], want);
        });
      }
    };
  }

  /* }====================================================================
   * Link, colours, free values, attributes
   * ==================================================================== */

  function linkSection(el) {
    var href = make('input', { type: 'text', placeholder: 'https://example.com/ または #セクションID' });
    href.value = el.getAttribute('href') || '';
    var startHref = href.value;
    var cb = make('input', { type: 'checkbox', checked: el.getAttribute('target') === '_blank' });
    var startCb = cb.checked;
    var wrap = document.createElement('div');
    wrap.appendChild(fieldBlock('リンク先アドレス（href）', href));
    var chk = make('label', { className: 'zvx-chk' });
    chk.appendChild(cb);
    chk.appendChild(document.createTextNode('新しくウインドウを開く（target=_blank）'));
    wrap.appendChild(chk);
    return {
      node: wrap, order: W.link, href: href,
      changed: function () { return href.value !== startHref || cb.checked !== startCb; },
      refuse: function () { return ZVX.linkKit.refused(href.value); },
      write: function () { ZVX.linkKit.write(el, href.value, cb.checked); }
    };
  }

  var HEX6 = /^#[0-9a-f]{6}$/i;

  function colorSection(el, spec) {
    var cur = el.style.getPropertyValue(spec.var).trim();
    var color = make('input', { type: 'color', title: spec.label });
    color.value = HEX6.test(cur) ? cur.toLowerCase() : (HEX6.test(spec.sample || '') ? spec.sample.toLowerCase() : '#3a6ea5');
    var text = make('input', { type: 'text', placeholder: '未指定', className: 'mono' });
    text.value = cur;
    var clear = clearButton();
    var row = make('div', { className: 'zvx-colorrow' });
    row.appendChild(color);
    row.appendChild(text);
    row.appendChild(clear);
    var block = fieldBlock(spec.label, row);
    block.querySelector('label').htmlFor = text.id = uid('zvxPt');
    if (spec.note) block.appendChild(textNote(spec.note));
    color.addEventListener('input', function () { text.value = color.value; });
    text.addEventListener('input', function () { if (HEX6.test(text.value.trim())) color.value = text.value.trim().toLowerCase(); });
    ZVX.attachHexInput(text, function (c) { color.value = c; });
    wireClear(clear, text);
    return {
      node: block, order: W.color, styled: true,
      values: function (out) { out[spec.var] = text.value.trim(); },
      changed: function () { return text.value.trim() !== cur; },
      write: function () {
        var v = text.value.trim();
        if (v) el.style.setProperty(spec.var, v); else el.style.removeProperty(spec.var);
      }
    };
  }

  function varSection(el, spec) {
    var cur = el.style.getPropertyValue(spec.var).trim();
    var text = make('input', { type: 'text', placeholder: spec.placeholder || '未指定' });
    text.value = cur;
    var clear = clearButton();
    var row = make('div', { className: 'zvx-colorrow' });
    row.appendChild(text);
    row.appendChild(clear);
    var block = fieldBlock(spec.label, row);
    block.querySelector('label').htmlFor = text.id;
    if (spec.note) block.appendChild(textNote(spec.note));
    wireClear(clear, text);
    return {
      node: block, order: W.vars, styled: true,
      values: function (out) { out[spec.var] = text.value.trim(); },
      changed: function () { return text.value !== cur; },
      write: function () {
        var v = typeof spec.clean === 'function' ? String(spec.clean(text.value) || '') : text.value.trim();
        if (v) el.style.setProperty(spec.var, v); else el.style.removeProperty(spec.var);
      }
    };
  }

  /** UTF-8 bytes in standard padded Base64; a failure gives the empty text. */
  function b64encode(text) {
    try {
      var bytes = new TextEncoder().encode(String(text));
      var bin = '';
      for (var i = 0; i < bytes.length; i++) bin += String.fromCharCode(bytes[i]);
      return btoa(bin);
    } catch (e) { return ''; }
  }

  /** Base64 read as UTF-8; invalid input gives the empty text. */
  function b64decode(text) {
    try {
      var bin = atob(String(text).trim());
      var bytes = new Uint8Array(bin.length);
      for (var i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
      return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    } catch (e) { return ''; }
  }

  /** The written form of an attribute row's text: line feeds, clean or trim. */
  function attrValue(spec, raw) {
    var v = String(raw);
    if (spec.multiline) v = v.replace(/\r\n?/g, '\n');
    return typeof spec.clean === 'function' ? String(spec.clean(v) || '') : v.trim();
  }

  /** Writes one attribute by the row rules; `after` runs only on a real change. */
  function writeAttr(target, spec, raw) {
    var v = attrValue(spec, raw);
    var before = target.getAttribute(spec.attr);
    if (!v) target.removeAttribute(spec.attr);
    else target.setAttribute(spec.attr, spec.encode === 'base64' ? b64encode(v) : v);
    if (target.getAttribute(spec.attr) !== before && typeof spec.after === 'function') spec.after(target);
  }

  function attrSection(el, spec) {
    var target = spec.sel ? targetOf(el, spec.sel) : el;
    if (!target) return null;
    var input = spec.multiline ? make('textarea', { rows: 3 }) : make('input', { type: spec.num ? 'number' : 'text' });
    if (spec.placeholder) input.placeholder = spec.placeholder;
    var raw = target.getAttribute(spec.attr);
    var shown = raw === null ? '' : spec.encode === 'base64' ? b64decode(raw) : raw;
    input.value = shown;
    var start = input.value;
    var block = fieldBlock(spec.label, input);
    if (spec.note) block.appendChild(textNote(spec.note));
    return {
      node: block, order: W.attr, input: input,
      changed: function () { return input.value !== start; },
      write: function () { writeAttr(target, spec, input.value); }
    };
  }

  /* }====================================================================
   * The dialog
   * ==================================================================== */

  function inDocument(el) {
    var fd = null;
    try { fd = ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null; } catch (e) { fd = null; }
    var page = fd && fd.querySelector('.page');
    return !!page && page.contains(el) && page !== el;
  }

  function toArr(v) { return Array.isArray(v) ? v : []; }

  /**
   * Opens the text-edit dialog of a part.
   * @param {Element} el
   * @param {Object} def PartDefinition
   * @param {{apply?: function(function():void):void}} [opts]
   */
  function editPartDialog(el, def, opts) {
    var o = opts || {};
    if (!el || !def) return;
    var inDoc = inDocument(el);
    var secs = [];
    var ctx = { refresh: function () { refresh(); } };
    function add(s) { if (s) secs.push(s); }

    toArr(def.fields).forEach(function (spec) { add(fieldSection(el, spec, ctx)); });
    var lk = ZVX.listSections;
    if (def.listEdit && lk) add(lk.list(el, def));
    if (def.pairEdit && lk) add(lk.pair(el, def));
    if (def.progressEdit && lk) add(lk.progress(el, def));
    if (def.linkEdit && el.localName === 'a') add(linkSection(el));
    var groupIndex = 0;
    toArr(def.options).forEach(function (spec) {
      if (!spec) return;
      if (spec.group) {
        add(groupSection(el, spec, spec.key || 'opt' + groupIndex));
        groupIndex++;
      } else if (spec.checks) {
        add(checksSection(el, spec));
      }
    });
    toArr(def.colorEdit).forEach(function (spec) { add(colorSection(el, spec)); });
    toArr(def.varEdit).forEach(function (spec) { add(varSection(el, spec)); });
    toArr(def.attrEdit).forEach(function (spec) { add(attrSection(el, spec)); });

    if (!secs.length) {
      // Nothing to fill in: the part's HTML is the one thing left to edit.
      if (typeof ZVX.editHtmlDialog === 'function') ZVX.editHtmlDialog(el);
      return;
    }

    var body = document.createElement('div');
    body.className = 'zvx-ptedit';
    secs.forEach(function (s) { body.appendChild(s.node); });

    // Design-theme section: only for a part of the open document.
    var design = null, designKind = '';
    var dg = ZVX.designgen;
    if (def.designEdit && inDoc && !o.apply && dg && typeof dg.partSectionHtml === 'function') {
      try {
        designKind = typeof def.designEdit.kind === 'function' ? def.designEdit.kind(el) : def.designEdit.kind;
        var html = designKind ? dg.partSectionHtml(designKind) : '';
        if (html) {
          var holder = document.createElement('div');
          holder.className = 'zvx-ptedit-design';
          holder.innerHTML = html;
          body.appendChild(holder);
        } else designKind = '';
      } catch (e) { designKind = ''; }
    }

    function values() {
      var out = {};
      secs.forEach(function (s) { if (s.values) s.values(out); });
      return out;
    }

    function refresh() {
      var v = values();
      secs.forEach(function (s) {
        if (!s.spec || typeof s.spec.enableWhen !== 'function') return;
        var on = true;
        try { on = !!s.spec.enableWhen(v); } catch (e) { on = true; }
        s.select.disabled = !on;
        s.node.classList.toggle('is-disabled', !on);
      });
    }
    body.addEventListener('input', refresh);
    body.addEventListener('change', refresh);
    body.addEventListener('click', function (e) { if (e.target.closest && e.target.closest('button')) refresh(); });

    var committed = false;
    var title = (typeof ZVX.partEditLabel === 'function' ? ZVX.partEditLabel(def) : 'テキストを編集') + ' — ' + def.label;

    function ok() {
      var fields = secs.filter(function (s) { return s.isField; });
      if (def.emptyDeletes && inDoc && !o.apply && fields.length &&
          fields.every(function (s) { return !hasVisible(s.text()); })) {
        if (ZVX.editor.deletePart(el)) {
          ZVX.toast('空になったので' + def.label + 'を削除しました');
          committed = true;
          return true;
        }
      }
      var link = secs.filter(function (s) { return s.refuse && s.changed(); })[0];
      if (link && link.refuse()) {
        ZVX.toast(ZVX.linkKit.MSG_REFUSED);
        link.href.focus();
        return false;
      }
      var todo = secs.filter(function (s) { return s.changed(); });
      todo.sort(function (a, b) { return a.order - b.order; });
      if (todo.length) {
        var styled = secs.some(function (s) { return s.styled; });
        var writeBack = function () {
          todo.forEach(function (s) { s.write(); });
          if (styled) {
            var st = el.getAttribute('style');
            if (st !== null && !st.trim()) el.removeAttribute('style');
          }
        };
        if (typeof o.apply === 'function') o.apply(writeBack);
        else ZVX.editor.applyChange(writeBack);
      }
      committed = true;
      if (design && typeof design.commit === 'function') {
        try { design.commit(); } catch (e) { console.error('design section: ' + (e && e.message || e)); }
      }
      return true;
    }

    var h = ZVX.openModal({
      title: title, size: 'mid', body: body,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function () { return ok(); } }
      ],
      onClose: function () {
        if (!committed && design && typeof design.close === 'function') {
          try { design.close(); } catch (e) { /* the document keeps what the section restored */ }
        }
      }
    });
    if (designKind) {
      try { design = dg.wirePartSection(h.body, designKind, el, def); } catch (e) { design = null; }
    }
    refresh();
    return h;
  }

  ZVX._editPartDialog = editPartDialog;
  ZVX.partTextKit = {
    fieldBlock: fieldBlock, noteDiv: noteDiv, textNote: textNote, make: make, cleanHtmlFor: cleanHtmlFor,
    hasVisible: hasVisible, writeAttr: writeAttr, b64encode: b64encode, b64decode: b64decode,
    brkPlainHtml: brkPlainHtml, proseShow: proseShow, proseWrite: proseWrite, insertAtCaret: insertAtCaret
  };
})();
