// Document runtime, part module copybox: a box whose edge is exactly what
// its buttons copy, as plain text, as Markdown baked in advance, or as
// plain text wrapped for e-mail.
//
// The text rule here (copyboxText) is also the editor's "copy text only":
// the editor calls this module on the selected parts, so the editor and a
// delivered page can never give different text. The runtime never makes
// Markdown itself; data-md is written by the Markdown exporter before every
// save and before view mode.
(function () {
  'use strict';
  var R = window.ZVXRT || (window.ZVXRT = {});

  var DEFAULT_MSG = 'コピーしました。';
  var MSG_EMPTY = 'コピーする文字がありません。';
  var MSG_NO_MD = 'Markdown を用意できませんでした。Zentrivox で保存し直してください。';
  var MSG_NO_CLIP = 'コピーできませんでした。';
  var MSG_FAILED = 'コピーできませんでした。枠の中を選んでコピーしてください。';
  var MAIL_BYTES = 70;
  var MAIL_MIN = 20;
  var MAIL_MAX = 200;

  // Brackets the index of a preserved code block in the intermediate text.
  // A control character, because no document text holds one (a space or a
  // digit would break texts such as "第 1 章"); built from its number so the
  // source holds no raw control character.
  var MARK = String.fromCharCode(1);
  var MARK_RE = new RegExp(MARK + '(\\d+)' + MARK, 'g');

  function set(list) {
    var m = {};
    for (var i = 0; i < list.length; i++) m[list[i]] = true;
    return m;
  }
  // Line break before and after.
  var BLOCK = set(['P', 'DIV', 'SECTION', 'ARTICLE', 'ASIDE', 'HEADER', 'FOOTER', 'FIGURE', 'FIGCAPTION',
    'BLOCKQUOTE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'DL', 'HR', 'TABLE']);
  // Line break before only.
  var LINE = set(['LI', 'DT', 'DD', 'TR', 'CAPTION']);
  // Never read.
  var SKIP = set(['SCRIPT', 'STYLE', 'TEMPLATE', 'NOSCRIPT']);
  var HEADING = set(['H1', 'H2', 'H3', 'H4', 'H5', 'H6']);
  // Characters that should not begin a wrapped line.
  var NO_HEAD = '。、．，・：；？！)]}>,.;:!?）］｝〕〉》」』】’”ぁぃぅぇぉっゃゅょゎァィゥェォッャュョヮヵヶーゝゞ々℃';

  // The forms, in the order of the choice dialog's labels.
  var FORM_LABEL = { copy: 'そのまま', md: 'Markdown', mail: 'メール用（折り返し）' };

  function hasClass(el, name) {
    var c = el && el.getAttribute ? el.getAttribute('class') : null;
    return !!c && (' ' + c + ' ').replace(/[\t\r\n\f]/g, ' ').indexOf(' ' + name + ' ') >= 0;
  }

  function tagOf(el) {
    return el && el.nodeType === 1 ? String(el.nodeName).toUpperCase() : '';
  }

  function prevElement(el) {
    var n = el.previousSibling;
    while (n && n.nodeType !== 1) n = n.previousSibling;
    return n;
  }

  function directChild(host, cls) {
    for (var n = host.firstChild; n; n = n.nextSibling) {
      if (n.nodeType === 1 && hasClass(n, cls)) return n;
    }
    return null;
  }

  function collapse(s) {
    return String(s).replace(/\s+/g, ' ');
  }

  function isHidden(el, win) {
    if (el.hasAttribute && el.hasAttribute('data-zvx-runtime')) return true;
    if (el.hidden) return true;
    try {
      var cs = win && win.getComputedStyle ? win.getComputedStyle(el) : null;
      if (cs && (cs.display === 'none' || cs.visibility === 'hidden')) return true;
    } catch (e) {
      // a style that cannot be computed counts as shown
    }
    return false;
  }

  // The heading's mark { pre, suf }, from the style library's heading
  // classes first (the same look is written with different tags), then the
  // tag. A section number just before the heading joins the prefix.
  function headingMark(el, tag) {
    var pre = null;
    var suf = '';
    if (hasClass(el, 'title-hero')) pre = '■■ ';
    else if (hasClass(el, 'title-lg')) pre = '■ ';
    else if (hasClass(el, 'title-md')) pre = '□ ';
    else if (hasClass(el, 'title-sm')) { pre = '['; suf = ']'; }
    else if (el.parentNode && hasClass(el.parentNode, 'title-section')) pre = '■ ';
    else if (tag === 'H1') pre = '■■ ';
    else if (tag === 'H2') pre = '■ ';
    else if (tag === 'H3') pre = '□ ';
    else { pre = '['; suf = ']'; }
    var prev = prevElement(el);
    if (prev && hasClass(prev, 'sec-no')) {
      var no = collapse(prev.textContent || '').replace(/^ +| +$/g, '');
      if (no !== '') pre += no + ' ';
    }
    return { pre: pre, suf: suf };
  }

  function walkChildren(el, cell, st) {
    for (var n = el.firstChild; n; n = n.nextSibling) walk(n, cell, st);
  }

  function walk(node, cell, st) {
    if (node.nodeType === 3) {
      st.out.push(collapse(node.nodeValue || ''));
      return;
    }
    if (node.nodeType !== 1) return;
    var tag = tagOf(node);
    if (SKIP[tag] || isHidden(node, st.win)) return;
    // Controls, not text; typed values are not read either.
    if (tag === 'SELECT' || tag === 'TEXTAREA') return;
    if (hasClass(node, 'cb-sw') || hasClass(node, 'cb-bar')) return;
    // The number moves into the heading's mark.
    if (hasClass(node, 'sec-no')) return;
    if (tag === 'BR') {
      st.out.push(cell ? ' ' : '\n');
      return;
    }
    if (tag === 'PRE') {
      // Kept away from every later step, which would change its blank lines
      // and indentation.
      st.codes.push(String(node.textContent || '').replace(/\s+$/, ''));
      st.out.push('\n' + MARK + (st.codes.length - 1) + MARK + '\n');
      return;
    }
    if (tag === 'TD' || tag === 'TH') {
      if (prevElement(node)) st.out.push('\t');
      walkChildren(node, true, st);
      return;
    }
    var ptag = tagOf(node.parentNode);
    var flat = !cell && (
      (tag === 'P' && (ptag === 'LI' || ptag === 'DT' || ptag === 'DD') && !prevElement(node)) ||
      ((tag === 'UL' || tag === 'OL') && ptag === 'LI'));
    var sep = cell ? ' ' : flat ? '' : (BLOCK[tag] || LINE[tag]) ? '\n' : '';
    if (sep) st.out.push(sep);
    var mark = HEADING[tag] ? headingMark(node, tag) : null;
    if (mark) st.out.push(mark.pre);
    else if (tag === 'LI' && hasClass(node.parentNode, 'list-disc')) st.out.push('・');
    walkChildren(node, cell, st);
    if (mark && mark.suf) st.out.push(mark.suf);
    if (sep && !cell && BLOCK[tag]) st.out.push(sep);
  }

  function normalise(s) {
    return s
      .replace(/ +/g, ' ')
      .replace(/ *\t */g, '\t')
      .replace(/[ \t]+\n/g, '\n')
      .replace(/\n[ \t]+/g, '\n')
      .replace(/\n{3,}/g, '\n\n')
      .replace(/^\s+|\s+$/g, '');
  }

  /**
   * The copy-box text of an element: block elements as paragraphs, list
   * items and rows as lines, cells separated by tabs, code blocks verbatim.
   * @param {Element} root
   * @param {boolean=} withSelf read the root element itself, not only its children
   * @param {function(string): string=} wrap applied before code blocks are put back
   * @returns {string}
   */
  R.copyboxText = function (root, withSelf, wrap) {
    if (!root) return '';
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var st = { out: [], codes: [], win: doc && doc.defaultView };
    if (withSelf) walk(root, false, st);
    else walkChildren(root, false, st);
    var text = normalise(st.out.join(''));
    if (typeof wrap === 'function') text = String(wrap(text));
    var codes = st.codes;
    return text.replace(MARK_RE, function (all, i) {
      var n = Number(i);
      return n < codes.length ? codes[n] : all;
    });
  };

  // ---- Mail wrapping ------------------------------------------------------

  // Width in Shift_JIS bytes of one code point: ASCII and half-width
  // katakana take one, everything else two (also what CP932 cannot encode).
  function byteWidth(ch) {
    var c = ch.charCodeAt(0);
    if (ch.length > 1) return 2;
    if (c < 0x80) return 1;
    if (c >= 0xFF61 && c <= 0xFF9F) return 1;
    return 2;
  }

  function widthOf(s) {
    var w = 0;
    var chars = codePoints(s);
    for (var i = 0; i < chars.length; i++) w += byteWidth(chars[i]);
    return w;
  }

  function codePoints(s) {
    return s.match(/[\uD800-\uDBFF][\uDC00-\uDFFF]|[\s\S]/g) || [];
  }

  function isAsciiWord(ch) {
    if (!ch || ch.length !== 1) return false;
    var c = ch.charCodeAt(0);
    return c >= 0x21 && c <= 0x7E;
  }

  function wrapLine(line, limit) {
    var out = [];
    var cur = '';
    var w = 0;
    var chars = codePoints(line);
    for (var i = 0; i < chars.length; i++) {
      var ch = chars[i];
      var cw = byteWidth(ch);
      if (cur !== '' && w + cw > limit) {
        // Closing punctuation and small kana may run up to two bytes over.
        if (NO_HEAD.indexOf(ch) >= 0 && w + cw <= limit + 2) {
          cur += ch;
          w += cw;
          continue;
        }
        var carry = '';
        // An ASCII word that crosses the limit moves whole to the next line.
        if (isAsciiWord(cur.charAt(cur.length - 1)) && isAsciiWord(ch)) {
          var sp = cur.lastIndexOf(' ');
          if (sp > 0) {
            carry = cur.slice(sp + 1);
            cur = cur.slice(0, sp);
          }
        }
        out.push(cur);
        cur = carry + ch;
        w = widthOf(cur);
        continue;
      }
      cur += ch;
      w += cw;
    }
    if (cur !== '') out.push(cur);
    return out.join('\n');
  }

  // Wraps every line that is not empty and holds no code-block mark (code
  // must stay usable when pasted). No hanging indent: mail programs without
  // a fixed-width font would misalign it.
  function wrapMailText(text, limit) {
    var lines = String(text).split('\n');
    for (var i = 0; i < lines.length; i++) {
      if (lines[i] === '' || lines[i].indexOf(MARK) >= 0) continue;
      lines[i] = wrapLine(lines[i], limit);
    }
    return lines.join('\n');
  }

  /**
   * The copy-box text wrapped for e-mail at `limit` Shift_JIS bytes
   * (missing, zero or negative: 70).
   * @param {Element} root
   * @param {boolean=} withSelf
   * @param {number=} limit
   * @returns {string}
   */
  R.copyboxMail = function (root, withSelf, limit) {
    var n = Number(limit);
    if (!(n > 0)) n = MAIL_BYTES;
    return R.copyboxText(root, withSelf, function (t) { return wrapMailText(t, n); });
  };

  // ---- Wiring -----------------------------------------------------------------

  function mailWidth(host) {
    var m = /^[0-9]+/.exec(host.getAttribute('data-mail-bytes') || '');
    var n = m ? parseInt(m[0], 10) : NaN;
    return n >= MAIL_MIN && n <= MAIL_MAX ? n : MAIL_BYTES;
  }

  function say(host, message) {
    if (typeof R.notify === 'function') R.notify(host, { message: message });
  }

  function copyIn(host, body, form) {
    var text;
    var empty = MSG_EMPTY;
    if (form === 'md') {
      text = host.getAttribute('data-md') || '';
      empty = MSG_NO_MD;
    } else if (form === 'mail') {
      text = R.copyboxMail(body, false, mailWidth(host));
    } else {
      text = R.copyboxText(body, false);
    }
    if (text === '') {
      say(host, empty);
      return;
    }
    if (typeof R.clip !== 'function') {
      say(host, MSG_NO_CLIP);
      return;
    }
    R.clip(host.ownerDocument, text).then(function () {
      say(host, host.getAttribute('data-msg') || DEFAULT_MSG);
    }, function () {
      say(host, MSG_FAILED);
    });
  }

  // The forms an ask button offers, in order, each once; "copy" when none.
  function askedForms(button) {
    var words = String(button.getAttribute('data-modes') || '').split(/[\s,]+/);
    var forms = [];
    for (var i = 0; i < words.length; i++) {
      var w = words[i];
      if (FORM_LABEL.hasOwnProperty(w) && forms.indexOf(w) < 0) forms.push(w);
    }
    return forms.length ? forms : ['copy'];
  }

  function ask(host, body, button) {
    var forms = askedForms(button);
    if (forms.length === 1 || typeof R.notifyChoose !== 'function') {
      copyIn(host, body, forms[0]);
      return;
    }
    var choices = [];
    for (var i = 0; i < forms.length; i++) choices.push({ key: forms[i], label: FORM_LABEL[forms[i]] });
    R.notifyChoose(host, { title: 'コピーする形', message: 'どの形でコピーしますか？', choices: choices }, function (key) {
      copyIn(host, body, key);
    });
  }

  function wire(host, offs) {
    var bar = directChild(host, 'cb-bar');
    var body = directChild(host, 'cb-body');
    if (!bar || !body) return;
    var buttons = bar.querySelectorAll('.cb-btn');
    var askBtn = null, plain = null, md = null, mail = null;
    for (var i = 0; i < buttons.length; i++) {
      var b = buttons[i];
      if (!askBtn && hasClass(b, 'cb-btn-ask')) askBtn = b;
      if (!md && hasClass(b, 'cb-btn-md')) md = b;
      if (!mail && hasClass(b, 'cb-btn-mail')) mail = b;
      if (!plain && !hasClass(b, 'cb-btn-md') && !hasClass(b, 'cb-btn-mail') && !hasClass(b, 'cb-btn-ask')) plain = b;
    }
    // An ask button replaces the plain one.
    if (askBtn) plain = null;
    function on(button, run) {
      if (!button) return;
      var fn = function (e) {
        if (e && e.preventDefault) e.preventDefault();
        run(button);
      };
      button.addEventListener('click', fn, false);
      offs.push(function () { button.removeEventListener('click', fn, false); });
    }
    on(askBtn, function (b) { ask(host, body, b); });
    on(plain, function () { copyIn(host, body, 'copy'); });
    on(md, function () { copyIn(host, body, 'md'); });
    on(mail, function () { copyIn(host, body, 'mail'); });
  }

  /**
   * Wires every copy box below the root (nested boxes each on their own).
   * @param {Document|Element} root
   * @returns {function()} off: removes the listeners, closes the notices
   */
  R.copybox = function (root) {
    var doc = root.nodeType === 9 ? root : root.ownerDocument;
    var offs = [];
    var hosts = root.querySelectorAll('.zvx-copybox');
    for (var i = 0; i < hosts.length; i++) wire(hosts[i], offs);
    return function () {
      for (var j = 0; j < offs.length; j++) offs[j]();
      offs = [];
      if (typeof R.notifyCloseAll === 'function') R.notifyCloseAll(doc);
    };
  };
})();
