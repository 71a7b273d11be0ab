// List, pair and progress editing: the text-edit dialog's line sections
// (simple lists, time lines, term lists: one line is one item), its progress
// section, ZVX.syncPercentText, and the bulk input dialog of the six block
// lists (ZVX.bulkListDialog).
//
// Invariants:
// - An unchanged text area writes nothing: ids, styles and data attributes
//   of the items stay exactly as they were.
// - A rebuild gives each new item the attributes of the old item at the
//   same index (the check mark of a bulk check list aside, which the line's
//   "[x]" decides); items beyond the old count follow the first item.
// - A line never spreads over two lines: a line feed inside an item and the
//   blanks after it become one space.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MIN_ROWS = 4, BULK_MAX_ROWS = 24;
  var CHECK_MARK = /^\[x\][ \t]*/i;

  function kit() { return ZVX.partTextKit; }
  function oneLine(html) { return String(html).replace(/\r?\n[ \t\r\n\f]*/g, ' ').trim(); }
  function rowsFor(n, max) { return Math.min(max || Infinity, Math.max(MIN_ROWS, n + 1)); }
  function splitLines(text) {
    return String(text).split(/\r?\n/).map(function (l) { return l.trim(); }).filter(Boolean);
  }
  function cut(line) {
    var i = line.indexOf('|');
    return i < 0 ? [line, null] : [line.slice(0, i), line.slice(i + 1)];
  }

  /** Copies every attribute of `from` onto `to` (the rebuilt item keeps its marks). */
  function carryAttrs(from, to, skipClass) {
    if (!from) return;
    Array.prototype.forEach.call(from.attributes, function (a) {
      if (skipClass && a.name === 'class') return;
      to.setAttribute(a.name, a.value);
    });
  }

  /** A line text area in a monospace field block, with the line decoration tools. */
  function lineArea(label, lines, opts) {
    var k = kit();
    var ta = k.make('textarea', { rows: rowsFor(lines.length, opts.maxRows) });
    ta.value = lines.join('\n');
    ta.spellcheck = false;
    var block = k.fieldBlock(label, ta, 'mono');
    var wrap = document.createElement('div');
    wrap.appendChild(block);
    if (opts.tools) ZVX.fieldTools.attach(ta, block, ZVX.fieldTools.lineNote(opts.toolName), opts.ctx || {});
    return { wrap: wrap, block: block, ta: ta };
  }

  /** The selected items of a list section, in document order. */
  function itemsOf(el, sel) {
    try { return Array.prototype.slice.call(el.querySelectorAll(sel)); } catch (e) { return []; }
  }

  /* {====================================================================
   * List section (listEdit, listWhen)
   * ==================================================================== */

  function whenLine(item) {
    var w = item.querySelector(':scope > .when');
    var clone = item.cloneNode(true);
    var cw = clone.querySelector(':scope > .when');
    if (cw) cw.remove();
    return (w ? w.innerHTML : '') + '|' + clone.innerHTML.trim();
  }

  function listSection(el, def) {
    var sel = def.listEdit;
    var items = itemsOf(el, sel);
    var isWhen = !!def.listWhen;
    var lines = items.map(function (it) { return oneLine(isWhen ? whenLine(it) : it.innerHTML.trim()); });
    var label = '項目（1行 = 1項目' + (isWhen ? '、「時期|内容」形式' : '') + '）';
    // Text inside a select option cannot be decorated.
    var tools = !/option/i.test(sel);
    var area = lineArea(label, lines, {
      tools: tools, toolName: 'カーソルのある項目',
      ctx: { kind: 'lines', items: isWhen ? ['時期', '内容'] : ['項目'], part: el }
    });
    var start = area.ta.value;
    return {
      node: area.wrap, order: 2,
      changed: function () { return area.ta.value !== start; },
      write: function () { writeList(el, sel, isWhen, items, splitLines(area.ta.value)); }
    };
  }

  function writeList(el, sel, isWhen, old, lines) {
    var sample = old[0] || null;
    var parent = sample ? sample.parentNode : el;
    var tag, cls;
    if (sample) {
      tag = sample.localName;
      cls = (sample.getAttribute('class') || '').split(/\s+/).filter(function (c) { return c && c !== 'done'; }).join(' ');
    } else if (/\.tag\b/.test(sel)) { tag = 'span'; cls = 'tag'; }
    else if (/\.ex\b/.test(sel)) { tag = 'div'; cls = 'ex'; }
    else { tag = 'li'; cls = ''; }
    old.forEach(function (it) { it.remove(); });
    var doc = el.ownerDocument;
    lines.forEach(function (line, i) {
      var twin = old[i];
      var item = doc.createElement(twin ? twin.localName : tag);
      if (twin) carryAttrs(twin, item);
      else if (cls) item.className = cls;
      var html;
      if (isWhen) {
        var parts = cut(line);
        var w = doc.createElement('span');
        w.className = 'when';
        w.innerHTML = clean(el, parts[1] === null ? '' : parts[0]);
        item.appendChild(w);
        item.appendChild(doc.createTextNode(' '));
        html = parts[1] === null ? parts[0] : parts[1];
        item.insertAdjacentHTML('beforeend', clean(el, html));
      } else {
        item.innerHTML = clean(el, line);
      }
      parent.appendChild(item);
    });
  }

  function clean(el, html) { return kit().cleanHtmlFor(el, html); }

  /* }====================================================================
   * Term list section (pairEdit)
   * ==================================================================== */

  function pairSection(el, def) {
    var spec = def.pairEdit || {};
    var dl = el;
    if (spec.scope) {
      try { dl = el.querySelector(spec.scope); } catch (e) { dl = null; }
    }
    if (!dl) return null;
    var dts = Array.prototype.filter.call(dl.children, function (c) { return c.localName === 'dt'; });
    var lines = dts.map(function (dt) {
      var dd = dt.nextElementSibling && dt.nextElementSibling.localName === 'dd' ? dt.nextElementSibling : null;
      return oneLine(dt.innerHTML.trim() + '|' + (dd ? dd.innerHTML.trim() : ''));
    });
    var area = lineArea('項目（1行 = 1組、「用語|説明」形式）', lines, {
      tools: true, toolName: 'カーソルのある用語／説明',
      ctx: { kind: 'lines', items: ['用語', '説明'], part: el }
    });
    var start = area.ta.value;
    return {
      node: area.wrap, order: 3,
      changed: function () { return area.ta.value !== start; },
      write: function () {
        var olds = Array.prototype.filter.call(dl.children, function (c) { return c.localName === 'dt' || c.localName === 'dd'; });
        var oldDt = olds.filter(function (c) { return c.localName === 'dt'; });
        var oldDd = oldDt.map(function (dt) {
          var n = dt.nextElementSibling;
          return n && n.localName === 'dd' ? n : null;
        });
        olds.forEach(function (c) { c.remove(); });
        var doc = el.ownerDocument;
        splitLines(area.ta.value).forEach(function (line, i) {
          var parts = cut(line);
          var dt = doc.createElement('dt'), dd = doc.createElement('dd');
          carryAttrs(oldDt[i], dt);
          carryAttrs(oldDd[i], dd);
          dt.innerHTML = clean(el, parts[0]);
          dd.innerHTML = clean(el, parts[1] === null ? '' : parts[1]);
          dl.appendChild(dt);
          dl.appendChild(dd);
        });
      }
    };
  }

  /* }====================================================================
   * Progress section (progressEdit)
   * ==================================================================== */

  /**
   * The text with its first number followed by a percent sign replaced by
   * n; only text between tags is looked at (a width of "62%" inside a tag
   * stays).
   * @param {string} text
   * @param {number} n
   * @returns {string}
   */
  function syncPercentText(text, n) {
    var t = String(text === null || text === undefined ? '' : text);
    var done = false;
    return t.split(/(<[^>]*>)/).map(function (part) {
      if (done || part.charAt(0) === '<') return part;
      return part.replace(/\d+(?:\.\d+)?([ \t]*[%％])/, function (m, tail) {
        done = true;
        return String(n) + tail;
      });
    }).join('');
  }

  function clampPct(v) {
    var n = parseFloat(v);
    if (!Number.isFinite(n)) n = 0;
    return Math.max(0, Math.min(100, n));
  }

  function progressSection(el) {
    var k = kit();
    var bar = null;
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === 'span') { bar = c; break; }
    var pct = bar ? parseInt(bar.style.width, 10) : 0;
    if (!Number.isFinite(pct)) pct = 0;
    var num = k.make('input', { type: 'number', min: 0, max: 100 });
    num.value = String(pct);
    var text = k.make('input', { type: 'text' });
    text.value = bar ? bar.innerHTML : '';
    var startNum = num.value, startText = text.value;
    var wrap = document.createElement('div');
    wrap.appendChild(k.fieldBlock('進捗率（%）', num));
    var tb = k.fieldBlock('バー内テキスト', text);
    wrap.appendChild(tb);
    ZVX.fieldTools.attach(text, tb, ZVX.fieldTools.lineNote('バー内テキスト'), { kind: 'line', items: ['バー内テキスト'], part: el });
    num.addEventListener('input', function () {
      var next = syncPercentText(text.value, clampPct(num.value));
      if (next !== text.value) text.value = next;
    });
    return {
      node: wrap, order: 4,
      changed: function () { return num.value !== startNum || text.value !== startText; },
      write: function () {
        if (!bar) { bar = el.ownerDocument.createElement('span'); el.appendChild(bar); }
        bar.style.width = clampPct(num.value) + '%';
        bar.innerHTML = clean(el, text.value);
      }
    };
  }

  /* }====================================================================
   * Bulk input dialog
   * ==================================================================== */

  var BULK_TITLE = '行をまとめて入力';
  var BULK_NOTE = 'OK を押すと、いまの項目を<b>すべて作り直します</b>。' +
    '項目の中に置いたパーツ（表・パネル・入れ子のリストなど）は失われます。' +
    '1つの項目だけを直すときは、その項目の文字を直接クリックしてください。';

  /** One `p` without attributes and no other text: the normalised list-item form. */
  function isPlain(li) {
    if (li.children.length !== 1) return false;
    var p = li.firstElementChild;
    if (p.localName !== 'p' || p.attributes.length) return false;
    for (var n = li.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 3 && /\S/.test(n.nodeValue)) return false;
    }
    return true;
  }

  function inDocument(el) {
    var fd = null;
    try { fd = ZVX.docapi.frameDoc(); } catch (e) { fd = null; }
    return !!fd && !!el && el.isConnected && el.ownerDocument === fd;
  }

  /**
   * Opens the bulk input dialog for a list whose definition has `bulkList`.
   * @param {Element} list
   */
  function bulkListDialog(list) {
    var def = list && ZVX.partOf(list);
    if (!def || !def.bulkList) return Promise.resolve();
    var items = itemsOf(list, def.bulkList);
    var rich = items.filter(function (li) { return !isPlain(li); }).length;
    var ask = rich ? ZVX.confirm('中に段落以外のもの（別のパーツ・入れ子のリストなど）を置いた項目が ' + rich + ' 個あります。\n' +
      '「行をまとめて入力」は項目をすべて作り直すので、その中身は失われます。\n\n続けますか？',
      { title: BULK_TITLE, okLabel: '続ける', danger: true }) : Promise.resolve(true);
    return ask.then(function (go) {
      if (!go || !inDocument(list)) return;
      openBulk(list, def, itemsOf(list, def.bulkList));
    });
  }

  function openBulk(list, def, items) {
    var k = kit();
    var isCheck = def.type === 'list-check';
    var lines = items.map(function (li) {
      var html = oneLine(isPlain(li) ? li.firstElementChild.innerHTML.trim() : li.innerHTML.trim());
      return (isCheck && li.classList.contains('done') ? '[x] ' : '') + html;
    });
    var label = '項目（1行 = 1項目' + (isCheck ? '、行頭 [x] で完了' : '') + '）';
    var area = lineArea(label, lines, {
      maxRows: BULK_MAX_ROWS, tools: true, toolName: 'カーソルのある項目',
      ctx: { kind: 'lines', items: ['項目'], part: list, mark: isCheck ? CHECK_MARK : null }
    });
    var body = document.createElement('div');
    body.appendChild(area.wrap);

    var startSpec = (Array.isArray(def.attrEdit) ? def.attrEdit : []).filter(function (s) { return s && s.attr === 'start' && !s.sel; })[0];
    var startInput = null;
    if (startSpec) {
      startInput = k.make('input', { type: 'number' });
      if (startSpec.placeholder) startInput.placeholder = startSpec.placeholder;
      startInput.value = list.getAttribute('start') || '';
      var sb = k.fieldBlock(startSpec.label, startInput);
      if (startSpec.note) sb.appendChild(k.textNote(startSpec.note));
      body.appendChild(sb);
    }
    body.appendChild(k.noteDiv(BULK_NOTE));
    var startText = area.ta.value, startNum = startInput ? startInput.value : '';

    ZVX.openModal({
      title: BULK_TITLE, size: 'mid', body: body, initialFocus: area.ta,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function () {
          if (!inDocument(list)) return true;
          if (area.ta.value === startText && (!startInput || startInput.value === startNum)) return true;
          var now = splitLines(area.ta.value);
          ZVX.editor.applyChange(function () {
            var old = itemsOf(list, def.bulkList);
            old.forEach(function (li) { li.remove(); });
            var doc = list.ownerDocument;
            now.forEach(function (line, i) {
              var li = doc.createElement('li');
              carryAttrs(old[i], li);
              var done = isCheck && CHECK_MARK.test(line);
              if (isCheck) {
                li.classList.toggle('done', done);
                if (!li.getAttribute('class')) li.removeAttribute('class');
              }
              var p = doc.createElement('p');
              p.innerHTML = clean(list, done ? line.replace(CHECK_MARK, '') : line);
              li.appendChild(p);
              list.appendChild(li);
            });
            if (startSpec && startInput) k.writeAttr(list, startSpec, startInput.value);
          });
          ZVX.toast('項目を入れ替えました');
          return true;
        } }
      ]
    });
  }

  /* }==================================================================== */

  ZVX.syncPercentText = syncPercentText;
  ZVX.bulkListDialog = bulkListDialog;
  ZVX.listSections = { list: listSection, pair: pairSection, progress: progressSection };
})();
