// HTML cleaner: ZVX.sanitize removes whatever could execute from HTML that
// comes from outside, ZVX.tidySpace and ZVX.tidyText remove the white space
// that another program's source formatting left in text runs.
//
// A saved file opened in a browser has no content security policy at all,
// so cleaning is the defence; the policies of the editor's page and its
// document frame are further layers. The cleaner keeps everything that only
// affects appearance: classes, style attributes, SVG drawings, data: URLs.
//
// The markup it reads is hostile: it reaches nodes only through the DOM's
// own members (js/document/safedom), judges markup the way a browser
// showing the saved file parses it, removes what it cannot judge, and
// never throws.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var dom = ZVX.safeDom;

  /* {==================================================================
     Sanitize
     =================================================================== */

  var SVG_NS = 'http://www.w3.org/2000/svg';
  var MATHML_NS = 'http://www.w3.org/1998/Math/MathML';
  var HTML_NS = 'http://www.w3.org/1999/xhtml';

  // Elements removed with their content, by local name, in any namespace.
  // A noscript holds markup when scripts are off (the cleaner's parse) and
  // text when they are on (a browser showing the saved file): what was
  // judged as a comment would run there as an element.
  var DROP = { script: 1, iframe: 1, object: 1, embed: 1, base: 1, meta: 1, link: 1, style: 1, noscript: 1 };

  // SVG elements removed with their content (case-sensitive: SVG elements
  // parsed from HTML keep their camel case). A foreignObject holds HTML of
  // its own; the animation elements can set attributes such as a link's
  // href at run time (<set attributeName="href" to="javascript:…">), which
  // no test of the source's attributes could catch, so they go as a whole.
  var SVG_DROP = { foreignObject: 1, set: 1, animate: 1, animateMotion: 1, animateTransform: 1, animateColor: 1 };

  function dropped(el) {
    var name = dom.localName(el);
    return DROP[name] === 1 || (SVG_DROP[name] === 1 && dom.namespace(el) === SVG_NS);
  }

  // Attributes whose value is a URL that a click, a submit or a load follows
  // (matched by local name too, so that any prefix bound to the XLink
  // namespace counts as xlink:href).
  var URL_ATTRS = { href: 1, src: 1, 'xlink:href': 1, action: 1, formaction: 1 };

  // Attributes whose URL the browser navigates to: a link target or a form's
  // destination. A data: URL there opens its content as a page of its own.
  var NAV_ATTRS = { href: 1, 'xlink:href': 1, action: 1, formaction: 1 };

  var SCHEMES = ['javascript:', 'vbscript:'];
  var LONGEST_SCHEME = 11;
  // Enough of a data: URL to read its media type and parameters; a header
  // longer than this is no honest one.
  var DATA_HEAD = 1024;

  /** Characters a browser ignores inside or around a URL's scheme. */
  function ignorable(code) {
    return code <= 32 || code === 127 || code === 160 || code === 8232 || code === 8233;
  }

  // Character references that spell the characters of a scheme or the
  // characters a browser ignores in it. The parser has already decoded the
  // values of a parsed tree; this serves callers that test raw text, which a
  // later parse would decode.
  var NAMED_REFS = { tab: '\t', newline: '\n', colon: ':', nbsp: '\u00a0', sol: '/', lpar: '(', rpar: ')' };

  function decodeRefs(s) {
    if (s.indexOf('&') < 0) return s;
    return s.replace(/&(?:#[xX]([0-9a-fA-F]+)|#([0-9]+)|([A-Za-z]+));?/g, function (m, hex, dec, name) {
      var code = hex ? parseInt(hex, 16) : dec ? parseInt(dec, 10) : -1;
      if (code >= 0) return code > 0 && code <= 0x10FFFF ? String.fromCodePoint(code) : '';
      var ch = NAMED_REFS[name.toLowerCase()];
      return ch === undefined ? m : ch;
    });
  }

  /** The first significant characters of a URL, lower-cased: the ignorable ones are left out wherever they stand. */
  function urlHead(value, max) {
    var s = String(value), head = '';
    for (var i = 0; i < s.length && head.length < max; i++) {
      if (!ignorable(s.charCodeAt(i))) head += s.charAt(i);
    }
    return head.toLowerCase();
  }

  function startsWithScript(head) {
    for (var k = 0; k < SCHEMES.length; k++) {
      if (head.slice(0, SCHEMES[k].length) === SCHEMES[k]) return true;
    }
    return false;
  }

  /**
   * True when the value, read without the ignorable characters wherever they
   * stand, begins with a script scheme in any letter case; also when it does
   * so once its character references are decoded. Only the first characters
   * are read, so a megabyte data: URL costs nothing.
   */
  function isScriptUrl(value) {
    var s = String(value);
    if (startsWithScript(urlHead(s, LONGEST_SCHEME))) return true;
    return s.indexOf('&') >= 0 && startsWithScript(urlHead(decodeRefs(s.slice(0, 400)), LONGEST_SCHEME));
  }

  /**
   * True for a data: URL whose content a browser opens as a document that
   * can hold scripts (HTML, XHTML, SVG or any XML). Images, attachments and
   * plain text are not.
   */
  function isScriptableDataUrl(value) {
    var head = urlHead(value, DATA_HEAD);
    if (head.slice(0, 5) !== 'data:') return false;
    var comma = head.indexOf(',');
    if (comma < 0 && head.length >= DATA_HEAD) return true;
    var type = head.slice(5, comma < 0 ? head.length : comma).split(';')[0];
    return /html|xml|svg/.test(type);
  }

  // Elements that navigate to the URL of a link or form attribute when they
  // are clicked or submitted; in MathML any element may carry a link.
  var NAVIGATORS = { a: 1, area: 1, form: 1, button: 1, input: 1 };

  function navigates(el) { return NAVIGATORS[dom.localName(el)] === 1 || dom.namespace(el) === MATHML_NS; }

  // Referrer policies that send more of the page's address than the
  // browser's default: the editor's address carries the page host's token.
  var WIDE_REFERRER = { 'unsafe-url': 1, 'no-referrer-when-downgrade': 1, origin: 1, 'origin-when-cross-origin': 1 };

  function widensReferrer(value) {
    return String(value).split(/[\s,]+/).some(function (v) { return WIDE_REFERRER[v.toLowerCase()] === 1; });
  }

  /* {------------------------------------------------------------------
     Named elements ("DOM clobbering")
     A named image or form becomes a property of its document and of the
     window, a form control one of its form, and such a property hides the
     DOM member of the same name from every script that reads it (the
     editor's own included). Names that collide with members are removed.
     ------------------------------------------------------------------- */

  var members = null;

  function namesOf(protos, keep) {
    var set = Object.create(null);
    protos.forEach(function (p) {
      for (; p; p = Object.getPrototypeOf(p)) {
        Object.getOwnPropertyNames(p).forEach(function (n) { set[n] = 1; });
      }
    });
    (keep || []).forEach(function (n) { delete set[n]; });
    return set;
  }

  /** The member names each kind of named element can hide, from this engine's prototypes. */
  function memberSets() {
    if (!members) {
      members = {
        // Document has named properties that override its built-in members.
        document: namesOf([Object.getPrototypeOf(document), Document.prototype]),
        // The window's named properties lie under its own members: they hide only inherited ones.
        window: namesOf([EventTarget.prototype]),
        // A form's controls hide any member of the form; its own attribute
        // members (a control named "action", "title", "submit" is common on
        // the web and only shadows a property no code here reads) are kept.
        form: namesOf([HTMLElement.prototype], ['id', 'title', 'lang', 'dir'])
      };
    }
    return members;
  }

  // Elements a document names after their name attribute, and the form
  // controls (and images) a form names after their name and id.
  var DOC_NAMED = { img: 1, form: 1, embed: 1, object: 1, iframe: 1 };
  var FORM_NAMED = { button: 1, fieldset: 1, input: 1, object: 1, output: 1, select: 1, textarea: 1, img: 1 };

  function has(set, value) { return value !== null && value !== '' && set[value] === 1; }

  /**
   * Which of an element's name and id would hide a DOM member: { name, id },
   * each true when that attribute goes.
   */
  function clobbering(el) {
    var out = { name: false, id: false };
    if (dom.namespace(el) !== HTML_NS) {
      // Any element's id names a window property.
      out.id = has(memberSets().window, dom.getAttr(el, 'id'));
      return out;
    }
    var sets = memberSets();
    var tag = dom.localName(el);
    var name = dom.getAttr(el, 'name');
    if ((DOC_NAMED[tag] === 1 && (has(sets.document, name) || has(sets.window, name))) ||
        (FORM_NAMED[tag] === 1 && has(sets.form, name))) {
      out.name = true;
      name = null;
    }
    var id = dom.getAttr(el, 'id');
    if (id === null) return out;
    // An image with a name is also named after its id; an object always is.
    var docById = tag === 'object' || (tag === 'img' && name !== null && name !== '');
    out.id = has(sets.window, id) || (docById && has(sets.document, id)) || (FORM_NAMED[tag] === 1 && has(sets.form, id));
    return out;
  }

  /** Removes the name and id attributes of an element that would hide a DOM member. */
  function unclobber(el) {
    var c = clobbering(el);
    if (c.name) dom.removeAttr(el, 'name');
    if (c.id) dom.removeAttr(el, 'id');
  }

  /* }------------------------------------------------------------------ */

  /** The attribute nodes of an element that the cleaner removes, last first. */
  function droppedAttributes(el, known) {
    var list = dom.attrs(el, known);
    // A link with download saves its data: URL as a file (attachments) instead of opening it.
    var saves = dom.localName(el) === 'a' && dom.namespace(el) === HTML_NS && dom.hasAttr(el, 'download');
    var nav = navigates(el) && !saves;
    var out = [];
    for (var i = list.length - 1; i >= 0; i--) {
      var a = list[i];
      var name = String(a.name).toLowerCase();
      var local = String(a.local || name).toLowerCase();
      var drop = name.slice(0, 2) === 'on' || local.slice(0, 2) === 'on';
      if (!drop && (URL_ATTRS[name] === 1 || URL_ATTRS[local] === 1)) {
        drop = isScriptUrl(a.value) ||
          (nav && (NAV_ATTRS[name] === 1 || NAV_ATTRS[local] === 1) && isScriptableDataUrl(a.value));
      }
      if (!drop && name === 'referrerpolicy') drop = widensReferrer(a.value);
      if (drop) out.push(a.node);
    }
    return out;
  }

  function cleanAttributes(el, known) {
    droppedAttributes(el, known).forEach(function (node) { dom.removeAttrNode(el, node); });
    unclobber(el);
  }

  /**
   * Whether an attribute of this name could be judged at all: only event
   * handlers, the URL attributes, the referrer policy, the name and the id
   * are ever removed. The name is read whole and after its prefix, so that
   * its local name counts as the judgement reads it.
   */
  function mayBeJudged(qualified) {
    var name = String(qualified).toLowerCase();
    var colon = name.indexOf(':');
    var local = colon < 0 ? name : name.slice(colon + 1);
    return name.slice(0, 2) === 'on' || local.slice(0, 2) === 'on' || URL_ATTRS[name] === 1 ||
      URL_ATTRS[local] === 1 || name === 'referrerpolicy' || name === 'id' || name === 'name';
  }

  /** Whether cleaning would change this element's attributes. */
  function attributesTouched(el, known) {
    var names = dom.attrNames(el);
    var judged = false;
    for (var i = 0; i < names.length && !judged; i++) judged = mayBeJudged(names[i]);
    if (!judged) return false;
    if (droppedAttributes(el, known).length) return true;
    var c = clobbering(el);
    return c.name || c.id;
  }

  /**
   * Visits every element below the root in document order (templates'
   * contents included, each as its own tree): judge(el) returns true to
   * remove the element with its content. An element that cannot be judged
   * (anything throws) is removed; one that cannot be removed is emptied.
   * The elements come as one list from the engine (a long table has a
   * quarter of a million of them, and text nodes between): those below a
   * removed one are no longer below the root and are passed over.
   */
  function walk(root, judge) {
    var all = dom.queryList(root, '*');
    var templates = [];
    var cut = false;
    for (var i = 0; i < all.length; i++) {
      var node = all[i];
      if (cut && !dom.contains(root, node)) continue;
      var remove;
      try {
        remove = judge(node);
        var inner = remove || dom.localName(node) !== 'template' ? null : dom.content(node);
        if (inner) templates.push(inner);
      } catch (e) {
        remove = true;
      }
      if (remove) {
        cut = true;
        if (!quietly(function () { return dom.detach(node); })) quietly(function () { dom.empty(node); });
      }
    }
    // A template's content is a separate fragment the walk does not enter.
    for (var t = 0; t < templates.length; t++) walk(templates[t], judge);
  }

  /**
   * Calls fn for every element below the root (templates' contents
   * included) that has an id or a name; one it cannot judge is removed, as
   * the walk does.
   */
  function eachNamed(root, fn) {
    dom.queryAll(root, '[id], [name]').forEach(function (el) {
      try {
        fn(el);
      } catch (e) {
        if (!quietly(function () { return dom.detach(el); })) quietly(function () { dom.empty(el); });
      }
    });
    dom.queryAll(root, 'template').forEach(function (el) {
      var inner = dom.content(el);
      if (inner) eachNamed(inner, fn);
    });
  }

  function quietly(f) {
    try { return f(); } catch (e) { return false; }
  }

  function searchable(node) {
    var t = dom.type(node);
    return t === 1 || t === 9 || t === 11;
  }

  /** Cleans a node that could not be judged: its attributes and content go. */
  function strip(el) {
    quietly(function () { dom.empty(el); });
    quietly(function () {
      dom.attrs(el).forEach(function (a) { dom.removeAttrNode(el, a.node); });
    });
  }

  /**
   * Cleans a node in place and returns it: removes executable elements, event
   * attributes, script URLs and names that hide DOM members. A template
   * element is cleaned through its content (and its own attributes); a null
   * node comes back unchanged. Never throws: what cannot be judged is removed.
   * `knownValue(el, name)`, when given, answers attribute values the caller
   * holds as strings and vouches are the tree's own (a file's long values,
   * ZVX.longValues.read); they are judged without being read again.
   * @param {Node|null} node
   * @param {function(Element, string): ?string} [knownValue]
   * @returns {Node|null}
   */
  function sanitize(node, knownValue) {
    if (!node || !searchable(node)) return node;
    var known = typeof knownValue === 'function' ? knownValue : null;
    function judgeForCleaning(el) {
      if (dropped(el)) return true;
      // Without attributes there is nothing to judge but the name (most cells of a long table).
      if (dom.hasAttrs(el)) cleanAttributes(el, known);
      return false;
    }
    try {
      if (dom.isElement(node)) cleanAttributes(node, known);
      var inner = dom.content(node);
      walk(inner || node, judgeForCleaning);
    } catch (e) {
      if (dom.isElement(node)) strip(node);
      else quietly(function () { dom.empty(node); });
    }
    return node;
  }

  /**
   * Whether ZVX.sanitize would leave the node exactly as it is: nothing to
   * remove, in the same judgement and the same walk (templates' contents
   * included), without changing anything. What cannot be judged counts as
   * not clean, as the cleaner would remove it. A tree this answers true for
   * serialises to the very text its cleaned copy would.
   *
   * `markup`, when given, is the element's outer HTML: then only the
   * elements that carry an attribute the cleaner could judge are visited
   * (see judgedByMarkup), not every element of a long page.
   * @param {Node|null} node
   * @param {string} [markup]
   * @returns {boolean}
   */
  function isClean(node, markup) {
    if (!node || !searchable(node)) return true;
    try {
      if (typeof markup === 'string' && dom.isElement(node) && !dom.content(node)) {
        var quick = judgedByMarkup(node, markup);
        if (quick !== null) return quick;
      }
      if (dom.isElement(node) && attributesTouched(node, null)) return false;
      return treeClean(dom.content(node) || node);
    } catch (e) {
      return false;
    }
  }

  /** The walk of isClean: every element below the root, then the templates' contents. */
  function treeClean(root) {
    var all = dom.queryList(root, '*');
    var templates = [];
    for (var i = 0; i < all.length; i++) {
      var el = all[i];
      if (dropped(el)) return false;
      if (dom.hasAttrs(el) && attributesTouched(el, null)) return false;
      var inner = dom.localName(el) === 'template' ? dom.content(el) : null;
      if (inner) templates.push(inner);
    }
    for (var t = 0; t < templates.length; t++) if (!treeClean(templates[t])) return false;
    return true;
  }

  // The elements the cleaner removes, as a selector: a name matches in any
  // namespace (the SVG ones outside SVG too), which only makes it stricter.
  var DROPPED_SEL = Object.keys(DROP).concat(Object.keys(SVG_DROP)).join(', ');
  // The names mayBeJudged accepts besides the event handlers: the URL
  // attributes by their local names, so that adding one there adds it here.
  var JUDGED_NAMES = Object.keys(URL_ATTRS).map(function (n) { return n.slice(n.indexOf(':') + 1); })
    .filter(function (n, i, all) { return all.indexOf(n) === i; })
    .concat(['referrerpolicy', 'id', 'name']);
  // Elements that carry one of them, in any namespace (xlink:href among them).
  var JUDGED_SEL = JUDGED_NAMES.map(function (n) { return '[*|' + n + ']'; }).concat(['[xlink\\:href]']).join(', ');
  // How the serialiser writes such attributes: a blank, the name, '="'; the
  // name may carry a prefix, so what matters is what follows the blank or
  // the colon. (Starting from a literal keeps the search fast over long
  // runs of text.)
  var ON_TOKEN = /[ :]on[^\s=]*="/i;
  var JUDGED_TOKEN = new RegExp('[ :](?:' + JUDGED_NAMES.join('|') + ')="', 'gi');

  /**
   * isClean of an element from its outer HTML; null when only the walk can
   * tell. The serialiser writes every attribute as a blank, its name and
   * '="' (the name as it stands on the element: the program's attributes
   * come from the HTML parser or setAttribute, whose names are their
   * qualified names), so an attribute the cleaner could judge shows in the
   * markup. None that is an event handler, and as many of the others as
   * the elements found for them carry: then every one sits on an element
   * judged here in full, and the rest of the page has nothing to judge but
   * its element names. A text that merely reads like an attribute, and
   * any template (its content is a tree of its own), leave it to the walk.
   */
  function judgedByMarkup(el, markup) {
    if (ON_TOKEN.test(markup)) return null;
    if (dom.query(el, DROPPED_SEL)) return false;
    if (dom.localName(el) === 'template' || dom.query(el, 'template')) return null;
    var tokens = 0;
    JUDGED_TOKEN.lastIndex = 0;
    while (JUDGED_TOKEN.exec(markup) !== null) tokens++;
    var carriers = dom.queryAll(el, JUDGED_SEL);
    carriers.unshift(el);
    var judged = 0;
    for (var i = 0; i < carriers.length; i++) {
      var names = dom.attrNames(carriers[i]);
      var any = false;
      for (var k = 0; k < names.length; k++) {
        if (mayBeJudged(names[k])) { judged++; any = true; }
      }
      if (any && attributesTouched(carriers[i], null)) return false;
    }
    return judged === tokens ? true : null;
  }

  /**
   * Removes only the names that hide DOM members, everywhere below the node
   * (the load road runs it over a whole parsed file before reading it, whose
   * head is kept as written). Never throws.
   * @param {Node|null} node
   * @returns {Node|null}
   */
  function declobber(node) {
    if (!node || !searchable(node)) return node;
    try {
      if (dom.isElement(node)) unclobber(node);
      // Only an id or a name makes an element a named property.
      eachNamed(dom.content(node) || node, unclobber);
    } catch (e) { /* the cleaner removes what this leaves */ }
    return node;
  }

  /* }================================================================== */

  /* {==================================================================
     White-space tidier
     =================================================================== */

  function tagSet(list) {
    var o = {};
    list.split(' ').forEach(function (t) { o[t] = 1; });
    return o;
  }

  var INLINE = tagSet('A ABBR B BDI BDO BIG CITE CODE DATA DEL DFN EM FONT I INS KBD LABEL MARK NOBR Q RB RP ' +
    'RT RTC RUBY S SAMP SMALL SPAN STRONG SUB SUP TIME TT U VAR');
  var ATOM = tagSet('IMG SVG MATH INPUT SELECT TEXTAREA BUTTON CANVAS VIDEO AUDIO IFRAME OBJECT EMBED PICTURE ' +
    'METER PROGRESS WBR');
  // Elements whose white space is their content (LISTING and XMP show it as PRE does).
  var SKIP = tagSet('PRE LISTING XMP SCRIPT STYLE TEMPLATE NOSCRIPT');
  var TEXT_BLOCK = tagSet('P H1 H2 H3 H4 H5 H6 LI DT DD TD TH FIGCAPTION BLOCKQUOTE CAPTION SUMMARY LEGEND ' +
    'ADDRESS BUTTON');

  var OBJ = '\uFFFC';   // an element inside the line
  var PARA = '\u2029';  // a BR

  // Upper-cased tag names, once per name: a long table has a quarter of a
  // million elements and a handful of names.
  var UPPER = Object.create(null);
  var upperCount = 0;

  function tagOf(el) {
    var t = String(dom.tagName(el));
    var up = UPPER[t];
    if (up === undefined) {
      up = t.toUpperCase();
      if (upperCount < 512) { UPPER[t] = up; upperCount++; }
    }
    return up;
  }

  function isSpace(code) { return code === 32 || code === 9 || code === 10 || code === 13 || code === 12; }

  var BREAK = /[\n\r]/;

  /** Wide characters: CJK and full-width forms, and every surrogate half. */
  function isWide(ch) {
    if (!ch) return false;
    var c = ch.charCodeAt(0);
    return (c >= 0x2E80 && c <= 0x312F) || (c >= 0x3190 && c <= 0xA4CF) || (c >= 0xF900 && c <= 0xFAFF) ||
      (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) ||
      (c >= 0xD800 && c <= 0xDFFF);
  }

  function hasOwnText(el) {
    for (var n = dom.first(el); n; n = dom.next(n)) {
      if (dom.type(n) !== 3) continue;
      var d = dom.data(n);
      for (var i = 0; i < d.length; i++) if (!isSpace(d.charCodeAt(i))) return true;
    }
    return false;
  }

  /** Flattens a container's line into text, remembering where each text node starts. */
  function flatten(el, out) {
    for (var n = dom.first(el); n; n = dom.next(n)) {
      var t = dom.type(n);
      if (t === 3) {
        out.nodes.push(n);
        out.starts.push(out.text.length);
        out.text += dom.data(n);
      } else if (t === 1) {
        var tag = tagOf(n);
        if (tag === 'BR') out.text += PARA;
        else if (INLINE[tag] === 1) flatten(n, out);
        else out.text += OBJ;
      }
    }
  }

  /** Tidies one container: replaces the runs of source white space in its line. */
  function tidyContainer(el) {
    // A line of one text (most cells of a table) changes only where a run
    // of white space stands at either end or holds a line break.
    var only = dom.first(el);
    if (only && !dom.next(only) && dom.type(only) === 3) {
      var d = dom.data(only);
      if (!BREAK.test(d) && !isSpace(d.charCodeAt(0)) && !isSpace(d.charCodeAt(d.length - 1))) return;
    }
    var line = { text: '', nodes: [], starts: [] };
    flatten(el, line);
    var text = line.text;
    // Edits per text node: [start, end, replacement] in the node's own offsets.
    var edits = new Array(line.nodes.length);
    var k = 0;  // index of the text node that holds position i
    for (var i = 0; i < text.length; i++) {
      if (!isSpace(text.charCodeAt(i))) continue;
      var s = i;
      var hasBreak = false;
      while (i < text.length && isSpace(text.charCodeAt(i))) {
        var c = text.charCodeAt(i);
        if (c === 10 || c === 13) hasBreak = true;
        i++;
      }
      var e = i;
      var before = s > 0 ? text.charAt(s - 1) : '';
      var after = e < text.length ? text.charAt(e) : '';
      var repl;
      if (!before || !after || before === PARA || after === PARA) repl = '';
      else if (hasBreak) repl = isWide(before) && isWide(after) ? '' : ' ';
      else continue;  // a typed blank inside a line stays
      // Spread the run over the text nodes that hold it; the blank goes to the first.
      while (line.starts[k] + dom.data(line.nodes[k]).length <= s) k++;
      for (var j = k; j < line.nodes.length && line.starts[j] < e; j++) {
        var ns = line.starts[j], len = dom.data(line.nodes[j]).length;
        var a = Math.max(s, ns) - ns, b = Math.min(e, ns + len) - ns;
        if (b <= a) continue;
        (edits[j] = edits[j] || []).push([a, b, j === k ? repl : '']);
      }
      i--;
    }
    for (var n = 0; n < line.nodes.length; n++) {
      if (!edits[n]) continue;
      var node = line.nodes[n], d = dom.data(node), out = '', pos = 0;
      edits[n].forEach(function (ed) {
        out += d.slice(pos, ed[0]) + ed[2];
        pos = ed[1];
      });
      out += d.slice(pos);
      if (out === d) continue;
      if (out === '') dom.detach(node);
      else dom.setData(node, out);
    }
  }

  function offer(el, tag) {
    if (TEXT_BLOCK[tag || tagOf(el)] === 1 || hasOwnText(el)) tidyContainer(el);
  }

  /** Visits the children of an element or fragment; returns whether it holds a block. */
  function visit(el) {
    var holds = false;
    for (var c = dom.firstElement(el); c; c = dom.nextElement(c)) {
      var tag = tagOf(c);
      if (tag === 'BR') continue;
      if (SKIP[tag] === 1) { holds = true; continue; }
      if (ATOM[tag] === 1) {
        if (tag === 'BUTTON' && !visit(c)) offer(c, tag);
        continue;
      }
      // An element without element children holds no block (most cells).
      var inner = dom.firstElementChild(c) ? visit(c) : false;
      if (INLINE[tag] === 1) {
        if (inner) holds = true;
        continue;
      }
      holds = true;
      if (!inner) offer(c, tag);
    }
    return holds;
  }

  /**
   * Tidies the source white space of a tree in place and returns the node;
   * for a template element its content is tidied.
   * @param {Node|null} node
   * @returns {Node|null}
   */
  function tidySpace(node) {
    if (!node || !searchable(node)) return node;
    // White space is only looks: a tree the tidier cannot walk stays as it is.
    quietly(function () {
      var root = dom.content(node) || node;
      if (!dom.first(root)) return;
      if (dom.type(root) === 9) root = dom.documentElement(root) || root;
      var holds = visit(root);  // fragments have element children too
      if (dom.type(root) === 1 && !holds) offer(root);
    });
    return node;
  }

  /**
   * Tidies an element as one text container whatever its tag (the body field
   * of the edit dialog wraps its inline content in a div).
   * @param {Element} el
   * @returns {Element}
   */
  function tidyText(el) {
    if (dom.isElement(el)) quietly(function () { if (!visit(el)) tidyContainer(el); });
    return el;
  }

  /* }================================================================== */

  ZVX.sanitize = sanitize;
  ZVX.isClean = isClean;
  ZVX.declobber = declobber;
  ZVX.tidySpace = tidySpace;
  ZVX.tidyText = tidyText;
  ZVX.isScriptUrl = isScriptUrl;
  ZVX.isScriptableDataUrl = isScriptableDataUrl;
})();
