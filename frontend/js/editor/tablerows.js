// Long tables on screen: of a row group with thousands of rows, only the
// rows around the view are drawn; the others keep their place as two
// empty boxes of their estimated height above and below. Laying out every
// row of a table with tens of thousands of rows takes the web view many
// seconds and over a gigabyte, and appending rows bit by bit costs more
// still, because each addition lays the whole table out again.
//
// Nothing of the document changes: every row stays in the page (the save,
// undo, find, copy and the grid editor see the whole table); a stylesheet
// of the frame hides the far rows on screen only, so printing still draws
// every row. Each windowed row group carries the edit-only attribute
// data-zvx-rows (its number in that stylesheet), which a save and a copy
// drop like the other edit marks.
//
// Invariants: the rule of a group names exactly the rows outside its
// window [a, b); the window moves when the view comes within EDGE rows of
// one of its ends, and the row at the top of the view stays where it is
// on screen across the move.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MIN_ROWS = 1000;   // a row group this long is drawn in a window
  var SPAN = 400;        // rows drawn at once
  var EDGE = 100;        // closer than this to an end of the window, it moves
  var GUESS_PX = 40;     // a row's height before one was measured
  var ATTR = 'data-zvx-rows';
  var STYLE_ID = 'zvx-table-rows';

  /** Windowed groups of the current frame: { el, id, a, b, avg }. */
  var groups = [];
  var nextId = 1;
  var pending = false;

  function frameDoc() {
    var f = document.getElementById('docFrame');
    try { return f && f.contentDocument ? f.contentDocument : null; } catch (e) { return null; }
  }

  function sel(id) { return 'tbody[' + ATTR + '="' + id + '"]'; }

  function ruleOf(g, n) {
    var s = sel(g.id);
    var hide = [];
    if (g.a > 0) hide.push(s + ' > tr:nth-child(-n+' + g.a + ')');
    if (g.b < n) hide.push(s + ' > tr:nth-child(n+' + (g.b + 1) + ')');
    var out = hide.length ? hide.join(', ') + ' { display: none !important; }\n' : '';
    var above = Math.round(g.a * g.avg), below = Math.round((n - g.b) * g.avg);
    if (above > 0) out += s + '::before { content: ""; display: block; height: ' + above + 'px; }\n';
    if (below > 0) out += s + '::after { content: ""; display: block; height: ' + below + 'px; }\n';
    return out;
  }

  /** Writes the rules of every group into the frame's stylesheet (screen only: a print draws every row). */
  function writeRules(fd) {
    var el = fd.getElementById(STYLE_ID);
    if (!groups.length) { if (el) el.remove(); return; }
    if (!el) {
      el = fd.createElement('style');
      el.id = STYLE_ID;
      el.setAttribute('data-zvx-runtime', '1');
      (fd.head || fd.documentElement).appendChild(el);
    }
    var text = '@media screen {\n' + groups.map(function (g) { return ruleOf(g, g.el.rows.length); }).join('') + '}\n';
    if (el.textContent !== text) el.textContent = text;
  }

  /** The height of a drawn row in layout pixels, averaged over the window; 0 when nothing is drawn. */
  function measureAvg(g) {
    var rows = g.el.rows;
    var first = rows[g.a], last = rows[Math.min(g.b, rows.length) - 1];
    if (!first || !last) return 0;
    var h = last.offsetTop + last.offsetHeight - first.offsetTop;
    return h > 0 ? h / (Math.min(g.b, rows.length) - g.a) : 0;
  }

  /**
   * Finds the long row groups of the frame again (after a load or a change):
   * new ones get a window at the top, known ones keep theirs, groups that
   * went or got short are drawn whole again.
   * @param {Document} [fd]
   */
  function update(fd) {
    fd = fd || frameDoc();
    if (!fd || !fd.body) return;
    var page = fd.body.querySelector('.page');
    var found = [];
    var used = {};
    if (page) {
      Array.prototype.forEach.call(page.querySelectorAll('table > tbody'), function (tb) {
        if (tb.rows.length < MIN_ROWS) {
          if (tb.hasAttribute(ATTR)) tb.removeAttribute(ATTR);
          return;
        }
        var g = null;
        for (var i = 0; i < groups.length; i++) if (groups[i].el === tb) { g = groups[i]; break; }
        var id = tb.getAttribute(ATTR);
        // A copy (undo, paste) may bring a number another group holds.
        if (!id || used[id] || (!g && groups.some(function (o) { return o.id === id && o.el !== tb && o.el.isConnected; }))) {
          id = String(nextId++);
        }
        if (tb.getAttribute(ATTR) !== id) tb.setAttribute(ATTR, id);
        used[id] = true;
        if (!g) g = { el: tb, id: id, a: 0, b: 0, avg: GUESS_PX };
        g.id = id;
        var n = tb.rows.length;
        var span = Math.min(SPAN, n);
        if (g.b - g.a !== span || g.b > n) {
          g.a = Math.max(0, Math.min(g.a, n - span));
          g.b = g.a + span;
        }
        found.push(g);
      });
    }
    groups = found;
    writeRules(fd);
    bind(fd);
    schedule();
  }

  // A rewritten frame document drops its window's listeners; adding the
  // same function again to a window that kept them is no change.
  function bind(fd) {
    var fw = fd.defaultView;
    if (!fw) return;
    fw.addEventListener('scroll', schedule, { passive: true });
    fw.addEventListener('resize', schedule);
  }

  function schedule() {
    if (pending || !groups.length) return;
    pending = true;
    window.requestAnimationFrame(function () {
      pending = false;
      follow();
    });
  }

  /** Moves the window of group g to start at a; keeps the row at the view's top where it is on screen. */
  function moveTo(fd, g, a, anchorRow) {
    var n = g.el.rows.length;
    var span = Math.min(SPAN, n);
    a = Math.max(0, Math.min(a, n - span));
    if (a === g.a && g.b === a + span) return;
    var fw = fd.defaultView;
    var anchor = anchorRow >= 0 ? g.el.rows[anchorRow] : null;
    var before = anchor ? anchorTop(g, anchorRow) : null;
    g.a = a;
    g.b = a + span;
    writeRules(fd);
    var avg = measureAvg(g);
    if (avg > 0) g.avg = avg;
    if (anchor && before !== null && fw) {
      var after = ZVX.geometry.box(anchor).top;
      if (Math.abs(after - before) > 1) fw.scrollBy(0, after - before);
    }
  }

  /** Where on screen row r of group g starts now: drawn rows are measured, hidden ones estimated. */
  function anchorTop(g, r) {
    var row = g.el.rows[r];
    if (r >= g.a && r < g.b) return ZVX.geometry.box(row).top;
    var tb = ZVX.geometry.box(g.el);
    var k = g.el.offsetHeight > 0 ? tb.height / g.el.offsetHeight : 1;
    var drawn = g.b > g.a ? g.el.rows[g.b - 1].offsetTop + g.el.rows[g.b - 1].offsetHeight - g.el.rows[g.a].offsetTop : 0;
    var y = r < g.a ? r * g.avg : g.a * g.avg + drawn + (r - g.b) * g.avg;
    return tb.top + y * k;
  }

  /** The row index at a height y (layout pixels from the group's top), estimated in the hidden parts. */
  function indexAt(g, y, drawn) {
    var top = g.a * g.avg;
    if (y < top) return y / g.avg;
    if (y < top + drawn) return g.a + (y - top) / Math.max(1, drawn / (g.b - g.a));
    return g.b + (y - top - drawn) / g.avg;
  }

  /** Checks each group against the view and moves the windows the view came close to the ends of. */
  function follow() {
    var fd = frameDoc();
    var fw = fd && fd.defaultView;
    if (!fw || !ZVX.geometry) return;
    groups = groups.filter(function (g) { return g.el.isConnected; });
    groups.forEach(function (g) {
      var n = g.el.rows.length;
      if (n <= SPAN || !g.el.offsetHeight) return;
      var tb = ZVX.geometry.box(g.el);
      var k = tb.height / g.el.offsetHeight;
      if (!(k > 0)) return;
      var top = -tb.top / k, bottom = (fw.innerHeight - tb.top) / k;
      if (bottom < 0 || top > g.el.offsetHeight) return;   // the group is not in view
      var rows = g.el.rows;
      var drawn = rows[g.b - 1].offsetTop + rows[g.b - 1].offsetHeight - rows[g.a].offsetTop;
      var i0 = Math.max(0, Math.floor(indexAt(g, Math.max(0, top), drawn)));
      var i1 = Math.min(n - 1, Math.ceil(indexAt(g, bottom, drawn)));
      var nearTop = g.a > 0 && i0 < g.a + EDGE;
      var nearEnd = g.b < n && i1 > g.b - EDGE;
      if (!nearTop && !nearEnd) return;
      moveTo(fd, g, Math.floor((i0 + i1) / 2) - Math.floor(SPAN / 2), Math.min(i0, n - 1));
    });
  }

  /**
   * Draws the row holding el before something measures or scrolls to it
   * (find, a selection brought into view). True when the window moved.
   * @param {Node} el
   */
  function reveal(el) {
    if (!groups.length || !el) return false;
    var node = el.nodeType === 1 ? el : el.parentElement;
    for (var i = 0; i < groups.length; i++) {
      var g = groups[i];
      if (!node || !g.el.contains(node) || node === g.el) continue;
      var tr = node;
      while (tr && tr.parentElement !== g.el) tr = tr.parentElement;
      if (!tr) return false;
      var r = tr.sectionRowIndex;
      if (r >= g.a && r < g.b) return false;
      var fd = g.el.ownerDocument;
      moveTo(fd, g, r - Math.floor(SPAN / 2), -1);
      return true;
    }
    return false;
  }

  ZVX.tableRows = {
    update: update,
    reveal: reveal,
    ATTR: ATTR,
    /** The drawn window of each group, [a, b) (tests and benchmarks). */
    windows: function () { return groups.map(function (g) { return { a: g.a, b: g.b, n: g.el.rows.length }; }); }
  };
})();
