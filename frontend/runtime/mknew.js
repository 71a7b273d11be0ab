// Document runtime, page script mknew: a "NEW" badge next to every marked
// date that is recent on the day the page is opened. The reader's browser
// decides each time, so badges disappear by themselves as time passes.
//
// The date is read from the mark's text, so it can never disagree with what
// the reader sees; data-d is read only when the text holds no date. The two
// hooks mknewPreview and mknewFind serve the editor's page-script dialog, so
// that its list and the page's behaviour share one set of rules.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var DEF = { days: 30, text: 'NEW', bg: 'bc-red', pos: 'after', future: true };
  var DAY_MS = 86400000;
  var GAP = '0.4em';
  var UNREADABLE = '日付として読めません';

  // Year before each era's first year: year n of an era is base + n.
  var ERA = { '令和': 2018, '平成': 1988, '昭和': 1925, '大正': 1911, '明治': 1867 };

  // The patterns in the order they are tried. Patterns 2 and 3 need a
  // non-digit (or the start) before the year, so that "12026年" is no year;
  // written as a leading group, not a look-behind, which older engines
  // reject (and one syntax error stops every module of the page).
  var P_ERA = /(令和|平成|昭和|大正|明治)\s*(元|[0-9]{1,2})\s*年\s*([0-9]{1,2})\s*月\s*([0-9]{1,2})(?:\s*日)?/;
  var P_KANJI = /(^|[^0-9])([0-9]{4})\s*年\s*([0-9]{1,2})\s*月\s*([0-9]{1,2})(?:\s*日)?/;
  var P_SEP = /(^|[^0-9])([0-9]{4})([-\/.])([0-9]{1,2})\3([0-9]{1,2})(?![0-9])/;

  function merge(opt) {
    var o = {};
    var k;
    for (k in DEF) if (DEF.hasOwnProperty(k)) o[k] = DEF[k];
    if (opt && typeof opt === 'object') {
      for (k in DEF) {
        if (DEF.hasOwnProperty(k) && opt[k] !== null && opt[k] !== undefined) o[k] = opt[k];
      }
    }
    var days = Number(o.days);
    o.days = isFinite(days) && days > 0 ? days : DEF.days;
    return o;
  }

  // The local-midnight date of y-m-d when it is a real calendar date.
  function realDate(y, m, d) {
    if (!(y >= 1) || m < 1 || m > 12 || d < 1 || d > 31) return null;
    var t = new Date(2000, 0, 1);
    // setFullYear, not the constructor, which maps years below 100 to 19xx.
    t.setFullYear(y, m - 1, d);
    t.setHours(0, 0, 0, 0);
    if (t.getFullYear() !== y || t.getMonth() !== m - 1 || t.getDate() !== d) return null;
    return t;
  }

  // The first readable date of a text: { date, index, len } or null.
  // Positions count UTF-16 units of the given text.
  function findDate(text) {
    var t = String(text === null || text === undefined ? '' : text).replace(/[\uFF10-\uFF19]/g, function (c) {
      return String.fromCharCode(c.charCodeAt(0) - 0xFEE0);
    });
    var m = P_ERA.exec(t);
    if (m) {
      var date = realDate(ERA[m[1]] + (m[2] === '元' ? 1 : parseInt(m[2], 10)), parseInt(m[3], 10), parseInt(m[4], 10));
      if (date) return { date: date, index: m.index, len: m[0].length };
    }
    var found = [[P_KANJI, 2, 3, 4], [P_SEP, 2, 4, 5]];
    for (var i = 0; i < found.length; i++) {
      var p = found[i];
      m = p[0].exec(t);
      if (!m) continue;
      var d = realDate(parseInt(m[p[1]], 10), parseInt(m[p[2]], 10), parseInt(m[p[3]], 10));
      if (!d) continue;
      // The leading non-digit is not part of the date.
      var lead = m[1].length;
      return { date: d, index: m.index + lead, len: m[0].length - lead };
    }
    return null;
  }

  function dateOf(mark) {
    var f = findDate(mark.textContent);
    if (!f && mark.getAttribute) f = findDate(mark.getAttribute('data-d') || '');
    return f ? f.date : null;
  }

  // Whole days from the date to today: positive past, negative future.
  // Midnight to midnight, rounded, so the boundary day behaves the same in
  // the morning and at night and across a daylight-saving change.
  function ageDays(date, now) {
    var today = new Date(now.getTime());
    today.setHours(0, 0, 0, 0);
    return Math.round((today.getTime() - date.getTime()) / DAY_MS);
  }

  function isNew(date, o, now) {
    if (!date) return false;
    var age = ageDays(date, now);
    if (age < 0) return o.future === true;
    return age <= o.days;
  }

  function pad(n, width) {
    var s = String(n);
    while (s.length < width) s = '0' + s;
    return s;
  }

  function ymd(date) {
    return pad(date.getFullYear(), 4) + '-' + pad(date.getMonth() + 1, 2) + '-' + pad(date.getDate(), 2);
  }

  function badge(doc, o) {
    var el = doc.createElement('span');
    el.className = 'badge zvx-mk-new-badge' + (o.bg ? ' ' + o.bg : '');
    el.setAttribute('data-zvx-runtime', '1');
    el.textContent = String(o.text);
    // The gap is the badge's own margin, never a text node: a text node
    // cannot carry the runtime mark and would stay in a saved document.
    if (o.pos === 'before') el.style.marginRight = GAP;
    else el.style.marginLeft = GAP;
    return el;
  }

  /**
   * Places the badges below the root. options.opt: the document's option
   * values (days, text, bg, pos, future); missing ones take the defaults.
   * @param {Document|Element} root
   * @param {{opt?: object}=} options
   * @returns {function()} off: removes exactly the badges of this call
   */
  R.mknew = function (root, options) {
    var o = merge(options && options.opt);
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    // A run that was not cleaned up must not leave a second badge.
    var old = root.querySelectorAll('.zvx-mk-new-badge');
    for (var i = 0; i < old.length; i++) {
      if (old[i].parentNode) old[i].parentNode.removeChild(old[i]);
    }
    var now = new Date();
    var placed = [];
    var marks = root.querySelectorAll('.zvx-mk-new');
    for (var j = 0; j < marks.length; j++) {
      var mark = marks[j];
      var parent = mark.parentNode;
      if (!parent || !isNew(dateOf(mark), o, now)) continue;
      var b = badge(doc, o);
      parent.insertBefore(b, o.pos === 'before' ? mark : mark.nextSibling);
      placed.push(b);
    }
    return function () {
      for (var k = 0; k < placed.length; k++) {
        if (placed[k].parentNode) placed[k].parentNode.removeChild(placed[k]);
      }
      placed = [];
    };
  };

  /**
   * The state of one mark today: { on, note }, the note being the date as
   * YYYY-MM-DD with "（今日）", "（n日前）" or "（n日後）".
   * @param {Element} mark
   * @param {object=} opt option values
   */
  R.mknewPreview = function (mark, opt) {
    var d = mark ? dateOf(mark) : null;
    if (!d) return { on: false, note: UNREADABLE };
    var now = new Date();
    var age = ageDays(d, now);
    var when = age === 0 ? '今日' : age > 0 ? age + '日前' : (-age) + '日後';
    return { on: isNew(d, merge(opt), now), note: ymd(d) + '（' + when + '）' };
  };

  /**
   * The first readable date in a text: { index, len, note } (UTF-16
   * positions in the given text, note YYYY-MM-DD), or null.
   * @param {string} text
   */
  R.mknewFind = function (text) {
    var f = findDate(text);
    return f ? { index: f.index, len: f.len, note: ymd(f.date) } : null;
  };
})();
