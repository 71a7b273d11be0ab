// Part registry: the one place where every rule about parts lives.
//
// A part is an element of the document that the editor recognises as one of
// the catalogue's kinds. `ZVX.registry` holds the definitions in registration
// order, and that single order is both the match priority (the first `match`
// that accepts an element wins; there is no scoring) and the order of the
// insert dialog. Where a later definition must win for some elements, the
// earlier one excludes them in its own `match` (ORDER PARTS: the catalogue
// files keep those exclusions next to the definitions they protect).
//
// This file holds the queries and the building kit (`ZVX.partKit`: shared
// option presets, value cleaners, template pieces, `register`). The catalogue
// itself lives in parts-text.js (rows 1-43), parts-layout.js (44-98),
// parts-diagram.js (99-126) and parts-web.js (127-160); each registers its
// block under its first row number, so the registry stays in row order.
//
// Every query degrades to a permissive answer and never throws: a throwing
// `match` is a non-match, a throwing `canInside` allows insertion, any failure
// inside `partFitsIn` allows the fragment.
(function () {
  'use strict';
  const ZVX = (window.ZVX = window.ZVX || {});

  /**
   * @typedef {Object} PartFieldSpec
   * @property {string} sel  target inside the part; "" and ":scope" name the part itself
   * @property {string} label
   * @property {boolean} [brk]        Enter inserts a line break
   * @property {boolean} [multiline]  prose of several lines, may hold inline HTML
   * @property {boolean} [text]       plain text only
   * @property {boolean} [optional]   a missing target leaves the field out
   */
  /**
   * @typedef {Object} PartOptionSpec
   * @property {string} label
   * @property {string} [note]
   * @property {string} [key]
   * @property {Array<[string,string]>|function():Array<[string,string]>} [group]
   * @property {Array<[string,string,boolean?]>|function():Array} [checks]
   * @property {function(Object):boolean} [enableWhen]
   */
  /**
   * @typedef {Object} PartVariant
   * @property {string} label
   * @property {string} html
   * @property {string} [desc]
   * @property {string} [cat]
   */
  /**
   * @typedef {Object} PartDefinition
   * @property {string} type
   * @property {string} label
   * @property {string} cat
   * @property {string} desc
   * @property {function(Element):boolean} match
   * @property {string} [html]
   * @property {PartVariant[]} [variants]
   * @property {boolean} [md]
   * The remaining keys (container, childTarget, canInside, wrap, wrapKeep,
   * inline, autoWrap, inlineHost, singleton, fixed, deletable, once,
   * fixedNoEmpty, fields, options, colorEdit, varEdit, attrEdit, listEdit,
   * listWhen, bulkList, pairEdit, progressEdit, linkEdit, editLabel,
   * noTextEdit, emptyDeletes, iconSel, designEdit, custom and the
   * dedicated-editor flags) are optional; absent means "no".
   */

  /* {====================================================================
   * Constants
   * ==================================================================== */

  /** The 16 categories of the insert dialog, in display order. Display text only. */
  const PART_CATS = Object.freeze([
    'ページ', '構造', '見出し', 'テキスト', 'リスト', 'レイアウト', 'パネル', 'データ',
    '帳票', '図解', '画像/動画', '添付ファイル', 'イラスト/リンク', 'Web', 'スクリプトパーツ', 'ユーザーパーツ',
  ]);

  /** Types that keep their shape in a Markdown export; when in doubt a part is not listed. */
  const MD_OK = Object.freeze([
    'page-body', 'section', 'block', 'indent',
    'title-hero', 'title-section', 'title-lg', 'title-md', 'title-sm', 'cap',
    'p', 'lead', 'eyebrow', 'footnote',
    'list-disc', 'list-decimal', 'list-check', 'list-step', 'list-arrow', 'list-plain', 'list-item',
    'timeline', 'steps-h', 'fs', 'tablewrap', 'table', 'code-block', 'blockquote', 'divider',
    'figure', 'link', 'btn', 'vlink', 'ytembed',
  ]);
  const MD_SET = new Set(MD_OK);

  // The six lists whose items are parts, and the parts that hold `li`
  // elements but manage them themselves. The list-item rule lives only in
  // isListItem / isListHost / listItemsIn below.
  const LIST_PART_SEL = '.list-check,.list-step,.list-disc,.list-decimal,.list-arrow,.list-plain';
  const LIST_PART_NG = '.fs,.flow,.toc,.timeline,.steps-h,.pl-feats,.list-inline,.zvx-pie,.zvx-radar,.zvx-bar';
  const LIST_ITEM_SEL = LIST_PART_SEL.split(',').map((s) => s + ' li').join(',');

  // Parents whose direct children always stand at part positions.
  const SLOT_CLASSES = ['page-body', 'indent', 'block'];

  /**
   * Image placeholder: "no image" on a light grey 480 x 300 board. Every
   * image template uses it; image editors read it as "nothing chosen yet".
   */
  const IMG_PLACEHOLDER = 'data:image/svg+xml,' +
    "<svg xmlns='http://www.w3.org/2000/svg' width='480' height='300' viewBox='0 0 480 300'>" +
    "<rect width='480' height='300' fill='%23eaeef3'/>" +
    "<text x='240' y='158' fill='%2390a3b6' font-family='sans-serif' font-size='20' text-anchor='middle'>no image</text>" +
    '</svg>';

  /**
   * Retired video poster. No template writes it; the video editor recognises
   * it in older documents as a poster that was never chosen.
   */
  const VIDEO_PLACEHOLDER = 'data:image/svg+xml,' +
    "<svg xmlns='http://www.w3.org/2000/svg' width='480' height='270' viewBox='0 0 480 270'>" +
    "<rect width='480' height='270' fill='%23263238'/>" +
    "<circle cx='240' cy='135' r='42' fill='none' stroke='%2378909c' stroke-width='4'/>" +
    "<path d='M226 113 L264 135 L226 157 Z' fill='%2378909c'/>" +
    "<text x='240' y='214' fill='%2378909c' font-family='sans-serif' font-size='18' text-anchor='middle'>no video</text>" +
    '</svg>';

  /** Returned by partOf for an unrecognised element at a part position; never in the registry. */
  const UNKNOWN_PART = Object.freeze({
    type: 'unknown',
    label: '非対応タグ',
    desc: 'Zentrivox が認識しないタグ。削除と HTML 編集のみ可能。',
    deletable: true,
    noTextEdit: true,
    unknown: true,
  });

  /** @type {PartDefinition[]} */
  const registry = [];

  /* }====================================================================
   * Element predicates (kept cheap: partOf runs them for every element)
   * ==================================================================== */

  function isEl(n) { return !!n && n.nodeType === 1; }
  function has(el, c) { return !!el.classList && el.classList.contains(c); }
  function hasAny(el, list) {
    const cl = el.classList;
    if (!cl) return false;
    for (let i = 0; i < list.length; i++) if (cl.contains(list[i])) return true;
    return false;
  }
  function tagIs(el, name) { return el.localName === name; }
  function parentHas(el, c) { const p = el.parentElement; return !!p && has(p, c); }
  function parentHasAny(el, list) { const p = el.parentElement; return !!p && hasAny(p, list); }

  /* }====================================================================
   * Recognition
   * ==================================================================== */

  // Candidate index. Every `match` built with `on` carries a gate: the
  // classes (".name") or tags of which an element must have one for the
  // match to possibly accept it. partOf then runs only the candidates, still
  // in registration order, so the first accepting definition is the same as
  // in a plain scan; definitions without a gate are always candidates. The
  // index is rebuilt whenever the registry array changes length or ends.
  let ix = null;
  function candidateIndex() {
    const n = registry.length;
    if (ix && ix.n === n && ix.first === registry[0] && ix.last === registry[n - 1]) return ix;
    const byClass = new Map();
    const byTag = new Map();
    const free = [];
    const add = (map, k, i) => { const l = map.get(k); if (l) l.push(i); else map.set(k, [i]); };
    for (let i = 0; i < n; i++) {
      const g = registry[i].match && registry[i].match.gate;
      if (!g) { free.push(i); continue; }
      for (const k of g) {
        if (k.charAt(0) === '.') add(byClass, k.slice(1), i); else add(byTag, k, i);
      }
    }
    ix = { n, first: registry[0], last: registry[n - 1], byClass, byTag, free };
    return ix;
  }

  function tryMatch(d, el) {
    try { return !!d.match(el); } catch (e) { return false; }
  }

  /** The registered definition of an element, never the unknown one. */
  function specificPartOf(el) {
    const x = candidateIndex();
    let cand = x.free;
    let merged = false;
    const more = (l) => {
      if (!l) return;
      if (!cand.length) { cand = l; return; }
      cand = cand.concat(l);
      merged = true;
    };
    more(x.byTag.get(el.localName));
    const cl = el.classList;
    if (cl) for (let i = 0; i < cl.length; i++) more(x.byClass.get(cl[i]));
    if (merged) cand.sort((a, b) => a - b);
    for (let i = 0, last = -1; i < cand.length; i++) {
      const k = cand[i];
      if (k === last) continue;
      last = k;
      if (tryMatch(registry[k], el)) return registry[k];
    }
    return null;
  }

  /** The same answer by a plain scan of every definition (the index's oracle in tests). */
  function scanPartOf(el) {
    for (let i = 0; i < registry.length; i++) if (tryMatch(registry[i], el)) return registry[i];
    return null;
  }

  /**
   * Gives a match predicate its gate: space-separated ".class" and tag
   * tokens of which an element must carry one for the predicate to accept it.
   * @param {string} spec
   * @param {function(Element):boolean} fn
   * @returns {function(Element):boolean}
   */
  function on(spec, fn) {
    fn.gate = String(spec).trim().split(/\s+/);
    return fn;
  }

  /**
   * Part-position rule: the parent carries page-body, indent or block, or is
   * a registered container without a slot. Children of a part with a
   * `childTarget` are its structure.
   */
  function isSlotChild(el) {
    const p = el.parentElement;
    if (!p) return false;
    if (hasAny(p, SLOT_CLASSES)) return true;
    const d = specificPartOf(p);
    return !!d && !!d.container && !d.childTarget;
  }

  /**
   * The part definition of an element.
   * @param {Node} el
   * @returns {PartDefinition|null} a registered definition, the unknown one
   *   for an unrecognised element at a part position, else null
   */
  function partOf(el) {
    if (!isEl(el)) return null;
    const d = specificPartOf(el);
    if (d) return d;
    return isSlotChild(el) ? UNKNOWN_PART : null;
  }

  /**
   * The nearest part, the element itself included, below the stop element.
   * @param {Node} el
   * @param {Node} [stop]
   * @returns {Element|null}
   */
  function resolvePartEl(el, stop) {
    for (let n = el; isEl(n) && n !== stop; n = n.parentNode) {
      if (partOf(n)) return n;
    }
    return null;
  }

  /**
   * Every part from the element up to (not including) the stop element, innermost first.
   * @param {Node} el
   * @param {Node} [stop]
   * @returns {Element[]}
   */
  function partChain(el, stop) {
    const out = [];
    for (let n = el; isEl(n) && n !== stop; n = n.parentNode) {
      if (partOf(n)) out.push(n);
    }
    return out;
  }

  /**
   * May parts be placed inside this element? The paste position, the
   * context menu's "中に貼り付け" and the insert dialog all use this answer.
   * @param {PartDefinition|null} def
   * @param {Element} el
   * @returns {boolean}
   */
  function partCanInside(def, el) {
    if (!def) return false;
    if (!def.container && !def.childTarget) return false;
    if (typeof def.canInside !== 'function') return true;
    try { return !!def.canInside(el); } catch (e) { return true; }
  }

  /**
   * Would the fragment's first element still be a known part in this
   * parent? Tested on a detached shallow copy of the parent's ancestor line
   * (predicates look at ancestors through `closest`, never at siblings), so
   * the live document, its layout and the undo history stay untouched.
   * @param {string} html
   * @param {Element} parent
   * @returns {boolean} false exactly when the element would be an unknown part
   */
  function partFitsIn(html, parent) {
    try {
      if (!html || !String(html).trim()) return true;
      if (!isEl(parent)) return true;
      const doc = parent.ownerDocument;
      if (!doc) return true;
      const line = [];
      for (let n = parent; isEl(n); n = n.parentNode) line.push(n);
      let host = null;
      for (let i = line.length - 1; i >= 0; i--) {
        const c = line[i].cloneNode(false);
        if (host) host.appendChild(c);
        host = c;
      }
      const tpl = doc.createElement('template');
      tpl.innerHTML = String(html);
      const el = tpl.content.firstElementChild;
      if (!el) return true;
      host.appendChild(el);
      return partOf(el) !== UNKNOWN_PART;
    } catch (e) {
      return true;
    }
  }

  /**
   * Where selected parts go when this template wraps them.
   * @param {PartDefinition|null} def
   * @param {string} [html] the template that will wrap
   * @returns {{slot: string|null, keep: string|null}|null}
   */
  function partWrapSpec(def, html) {
    if (!def || !def.container) return null;
    if (def.wrap === false) return null;
    const keep = def.wrapKeep || null;
    if (def.wrap === true) return { slot: null, keep };
    if (typeof def.wrap === 'string' && def.wrap.trim()) return { slot: def.wrap, keep };
    if (def.childTarget) return { slot: def.childTarget, keep };
    // Undeclared: only an empty container template may wrap. A template with
    // content mixes structure, the container's own pieces and sample content;
    // emptying it blindly would destroy the first two.
    try {
      const text = String(html == null ? '' : html).trim();
      if (!text) return null;
      const tpl = document.createElement('template');
      tpl.innerHTML = text;
      const first = tpl.content.firstElementChild;
      if (first && !first.firstElementChild) return { slot: null, keep: null };
    } catch (e) { /* a template that cannot be parsed gives no slot */ }
    return null;
  }

  /* }====================================================================
   * List items
   * ==================================================================== */

  /**
   * An `li` of one of the six part lists (looked up through the nearest outer
   * list, so unclassed nested lists count) and of no self-managed list.
   * @param {Node} el
   * @returns {boolean}
   */
  function isListItem(el) {
    if (!isEl(el) || el.localName !== 'li') return false;
    return !!el.closest(LIST_PART_SEL) && !el.closest(LIST_PART_NG);
  }

  /**
   * A `ul` or `ol` whose children must be `li` elements.
   * @param {Node} el
   * @returns {boolean}
   */
  function isListHost(el) {
    if (!isEl(el) || (el.localName !== 'ul' && el.localName !== 'ol')) return false;
    return !!el.closest(LIST_PART_SEL) && !el.closest(LIST_PART_NG);
  }

  /**
   * Every list item below the root, in document order.
   * @param {Element|Document} root
   * @returns {Element[]}
   */
  function listItemsIn(root) {
    try {
      if (!root || typeof root.querySelectorAll !== 'function') return [];
      return Array.prototype.filter.call(root.querySelectorAll(LIST_ITEM_SEL), isListItem);
    } catch (e) {
      return [];
    }
  }

  /* }====================================================================
   * Protections
   * ==================================================================== */

  /**
   * How many direct children of the element's parent this definition's
   * `match` accepts (the count behind `once`).
   */
  function siblingsOfKind(def, el) {
    const p = el && el.parentElement;
    if (!p || !def || typeof def.match !== 'function') return 0;
    let n = 0;
    for (let c = p.firstElementChild; c; c = c.nextElementSibling) if (tryMatch(def, c)) n++;
    return n;
  }

  /**
   * May this part be deleted on its own? Fixed pieces belong to their parent
   * part, unless `deletable` lifts the ban or `once` finds an extra copy.
   * @param {PartDefinition|null} def
   * @param {Element} el
   * @returns {boolean}
   */
  function mayDelete(def, el) {
    if (!def) return false;
    if (!def.fixed || def.deletable) return true;
    return !!def.once && siblingsOfKind(def, el) >= 2;
  }

  /* }====================================================================
   * Automatic wrappers
   * ==================================================================== */

  // Parents that take inline content as it is, and parents whose children
  // are fixed by HTML itself (a wrapper there would be invalid markup).
  const INLINE_OK_TAGS = new Set(['p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'td', 'th', 'li', 'dt', 'dd',
    'figcaption', 'caption', 'span', 'a', 'b', 'strong', 'em']);
  const NEVER_WRAP_IN = new Set(['ul', 'ol', 'dl', 'table', 'thead', 'tbody', 'tfoot', 'tr', 'select', 'optgroup']);

  /**
   * The wrapper to add around a new part of this definition placed into
   * this parent, or null. An inline part is wrapped exactly when the parent
   * does not accept inline content (an `inlineHost` part or one of the text
   * tags does); any other part is wrapped unless the parent carries the
   * `unless` class.
   * @param {PartDefinition|null} def
   * @param {Element} parent
   * @returns {string|null} HTML of the empty wrapper element
   */
  function autoWrapFor(def, parent) {
    const aw = def && def.autoWrap;
    if (!aw || !aw.wrap || !isEl(parent)) return null;
    if (NEVER_WRAP_IN.has(parent.localName)) return null;
    if (def.inline) {
      if (INLINE_OK_TAGS.has(parent.localName)) return null;
      const pd = specificPartOf(parent);
      return pd && pd.inlineHost ? null : aw.wrap;
    }
    return aw.unless && has(parent, aw.unless) ? null : aw.wrap;
  }

  /* }====================================================================
   * Building kit: shared presets, cleaners and template pieces
   * ==================================================================== */

  /** [class, label] group entry; '' is the entry without a class. */
  function alignOpt(note) {
    return { label: '文字の寄せ', note, group: [['', '既定'], ['u-left', '左'], ['u-center', '中央'], ['u-right', '右']] };
  }
  const PRINT_NOTE = '紙に出したくないナビ・ボタン等は「印刷しない」。編集画面では点線枠付きで見えます';
  function printOpt(note) {
    return {
      label: '表示条件', note: note || PRINT_NOTE,
      group: [['', '画面・印刷とも表示'], ['u-noprint', '印刷しない（画面のみ）'], ['u-printonly', '印刷のみ（画面では非表示）']],
    };
  }
  const BREAK_OPT = {
    label: '改ページ', note: '「途中で改ページしない」＝入りきらなければブロックごと次ページへ送る',
    group: [['', '自動'], ['u-avoid-break', '途中で改ページしない']],
  };
  /** The print preset (with the row's note) followed by the page-break preset. */
  function blockOpts(note) { return [printOpt(note), BREAK_OPT]; }
  const TEXT_INDENT_OPT = {
    label: '行頭の字下げ',
    note: '「字下げ」は1行目だけを1文字ぶん下げます。「ぶら下げ」は逆に2行目以降を下げます（行頭の語を目立たせたいとき）',
    group: [['', 'なし（既定）'], ['u-indent', '字下げ（1行目を下げる）'], ['u-hang', 'ぶら下げ（2行目以降を下げる）']],
  };
  const LINE_HEIGHT_OPT = {
    label: '行の間隔', note: 'テーマが決めた行間を、この段落だけ詰める／ゆったりにします',
    group: [['', 'テーマの既定'], ['u-lh-tight', '詰める'], ['u-lh-loose', 'ゆったり']],
  };
  const CURRENT_OPT = {
    label: '状態', note: 'いま開いているページのリンクを強調します（サイトのナビで使います）',
    group: [['', '通常'], ['is-current', '現在のページ']],
  };
  const FS_MUL_OPT = {
    label: '文字の大きさ', note: 'この見出し本来の大きさに対する倍率',
    group: [['', '標準（1倍）'], ['fs-x05', '0.5倍'], ['fs-x075', '0.75倍'], ['fs-x09', '0.9倍'],
      ['fs-x125', '1.25倍'], ['fs-x15', '1.5倍'], ['fs-x175', '1.75倍'], ['fs-x2', '2倍']],
  };
  const HERO_BAR_OPT = {
    label: '見せ方', note: '帯の色はカラーテーマに追従します',
    group: [['', '標準（背景なし）'], ['title-hero-bar', '帯（ページヘッダーと同じ地色）'], ['title-hero-bar-soft', '帯（テーマカラー・淡色）']],
  };
  const IMPACT_WIDTH_OPT = {
    label: '札の幅',
    note: '既定は文字の長さぶんだけ塗ります。「幅いっぱい」にすると器の幅いっぱいに塗った帯になります（中の文字は下の「文字の寄せ」で動かせます）',
    group: [['', '文字の長さぶん（既定）'], ['imp-full', '幅いっぱい（帯）']],
  };
  const ALIGN_NOTE_HEADING = '行の中でどこに置くかです（左＝既定／中央／右）。★縦書きの器の中では行の向きに合わせて回り、上（行の始め）／中央／下（行の終わり）になります';
  const ALIGN_NOTE_CHIP = 'この札を行の中のどこに置くかです（左＝既定／中央／右）。文字の長さぶんだけ塗る形はそのままで、位置だけが動きます。★縦書きの器の中では上（行の始め）／中央／下（行の終わり）になります';
  const ALIGN_NOTE_FILLED = '左＝既定／中央／右。「札の幅」が文字の長さぶんのときは**札そのもの**が動き、幅いっぱいのときは**帯の中の文字**が動きます。★縦書きの器の中では上（行の始め）／中央／下（行の終わり）になります';

  /**
   * Cleaner of the free font-size factor: a plain positive number up to 10
   * in its shortest decimal form, else "" (which removes `--fs-mul`).
   * @param {string} text
   * @returns {string}
   */
  function fsMulClean(text) {
    const t = String(text == null ? '' : text).trim();
    if (!t || !/^[0-9.]+$/.test(t)) return '';
    const n = parseFloat(t);
    if (!Number.isFinite(n) || n <= 0 || n > 10) return '';
    return String(n);
  }
  const FS_MUL_VAR = {
    var: '--fs-mul', label: '文字の大きさ（倍率・自由入力）', placeholder: '1（標準）',
    note: '上の選択肢に無い倍率はここに数字だけで入れます（例: 1.35）。空欄なら選択肢のとおりです',
    clean: fsMulClean,
  };

  /**
   * Cleaner of free length inputs: a bare number gets "px"; a number with
   * px, em, rem, %, ch, vw or vh is kept; anything else is "" (an invalid
   * value in a CSS variable would silently drop the declaration using it).
   * @param {string} text
   * @returns {string}
   */
  function lenClean(text) {
    const t = String(text == null ? '' : text).trim();
    if (!t) return '';
    if (/^\d+(\.\d+)?$/.test(t)) return t + 'px';
    if (/^\d+(\.\d+)?(px|em|rem|%|ch|vw|vh)$/.test(t)) return t;
    return '';
  }

  /**
   * Cleaner of a list's start number: kept only when it is written exactly
   * as a decimal integer other than 1 (so 1, "", "007", "1.5" and full-width
   * digits remove the attribute; 0 and negatives stay).
   * @param {string} text
   * @returns {string}
   */
  function startClean(text) {
    const t = String(text == null ? '' : text).trim();
    const n = parseInt(t, 10);
    if (!Number.isFinite(n) || String(n) !== t || n === 1) return '';
    return t;
  }
  /** A rendered list does not renumber when `start` changes; re-inserting the same node makes it recount. */
  function relist(el) {
    const p = el && el.parentNode;
    if (!p) return;
    const next = el.nextSibling;
    p.removeChild(el);
    p.insertBefore(el, next);
  }
  const START_ATTR = {
    attr: 'start', label: '開始番号', num: true, placeholder: '1',
    note: 'このリストの1つ目に出す番号です。空欄または 1 なら指定しません（1 から数えます）。' +
      '続きもののリストを 5 から始めたいときなどに使います',
    clean: startClean, after: relist,
  };

  /**
   * Cleaner of a shared container's name: no quotes or angle brackets, one
   * space per run of white space, at most 60 characters (whole code points).
   * @param {string} text
   * @returns {string}
   */
  function shareNameClean(text) {
    const t = String(text == null ? '' : text).replace(/["'<>]/g, '').replace(/\s+/g, ' ').trim();
    return Array.from(t).slice(0, 60).join('');
  }

  /** Cleaner of a positive whole number (rows, byte widths); "" otherwise. */
  function posIntClean(text) {
    const t = String(text == null ? '' : text).trim();
    return /^[1-9]\d{0,5}$/.test(t) ? t : '';
  }

  /** Escapes text for an attribute value or element content. */
  function esc(s) {
    return String(s).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
  }

  /**
   * Joins template lines with line feeds (callers indent them); templates
   * never start or end with white space.
   * @param {...string} ls
   */
  function lines(...ls) { return ls.join('\n'); }
  const SVG_CHECK = '<svg viewBox="0 0 24 24"><path d="M9 16.2 4.8 12l-1.4 1.4L9 19 21 7l-1.4-1.4z"/></svg>';
  const SVG_ARROW = '<svg viewBox="0 0 24 24" fill="currentColor"><path d="M2 10h12V6l8 6-8 6v-4H2z"/></svg>';

  // Layered-block pieces. Background pieces are single lines indented by two
  // spaces; a content layer spans several lines (its tags at two spaces, its
  // children at four). Every piece ends with a line feed.
  const LAYER = {
    bodyGeneric: '  <div class="lay body pos-c-c mw">\n' +
      '    <div class="kicker">キッカー</div>\n' +
      '    <h2 class="title-lg">タイトルを入力</h2>\n' +
      '    <p class="lead">説明文をここに書きます。</p>\n' +
      '  </div>\n',
    bodyHeader: '  <div class="lay body pos-c-c mw">\n' +
      '    <div class="kicker">キッカー</div>\n' +
      '    <h1 class="title-hero">ドキュメントタイトル</h1>\n' +
      '    <p class="lead">説明文をここに書きます。</p>\n' +
      '  </div>\n',
    bodyHero: '  <div class="lay body pos-c-c mw">\n' +
      '    <h2 class="title-lg fs-x125">ヒーロー見出し</h2>\n' +
      '    <p class="lead">補足テキスト</p>\n' +
      '  </div>\n',
    gradient: '  <div class="lay bg" style="--lay-bg:linear-gradient(135deg, var(--accent) 0%, var(--accent-ink) 100%)"' +
      ' data-bg="linear" data-c1="var(--accent)" data-c2="var(--accent-ink)" data-ang="135"></div>\n',
    solid: '  <div class="lay bg" style="--lay-bg:var(--accent)" data-bg="solid" data-c1="var(--accent)"></div>\n',
    dots: '  <div class="lay ptn" style="--lay-op:0.35;--lay-ptn:radial-gradient(circle at 1px 1px, var(--surface) 1.5px, transparent 0) 0 0/16px 16px"' +
      ' data-ptn="dots" data-ptn-c="var(--surface)" data-ptn-s="16"></div>\n',
    wave: '  <div class="lay wave at-bottom" style="--lay-wh:70px;--lay-wave:var(--surface)" data-wave="soft">' +
      '<svg viewBox="0 0 1200 120" preserveAspectRatio="none" aria-hidden="true">' +
      '<path d="M0,60 C150,110 350,10 600,60 C850,110 1050,10 1200,60 L1200,120 L0,120 Z"/></svg></div>\n',
    photo: '  <div class="lay img fit-cover"><img src="' + IMG_PLACEHOLDER + '" alt=""></div>\n',
    scrim: '  <div class="lay bg" style="--lay-op:0.4;--lay-bg:#000000" data-bg="solid" data-c1="#000000"></div>\n',
  };
  /**
   * A layered block: the outer element, a line feed, the background pieces,
   * then the content layer (none for the background-only form).
   * @param {string} tag  "div", or "header" for the page-header form
   * @param {string} classes
   * @param {string[]} pieces  background pieces, then optionally a content layer
   */
  function layered(tag, classes, pieces) {
    return '<' + tag + ' class="' + classes + '">\n' + pieces.join('') + '</' + tag + '>';
  }
  /** canInside of layered blocks: parts go only into an existing content layer. */
  function hasContentLayer(el) { return !!el.querySelector(':scope > .lay.body'); }

  /**
   * The six lists whose items are parts.
   * @param {string} type  also the class the list carries (any tag)
   * @param {string} label
   * @param {string} desc
   * @param {string} html
   * @param {Object} [extra]  keys copied over the result
   * @returns {PartDefinition}
   */
  function listDef(type, label, desc, html, extra) {
    const d = {
      type, label, cat: 'リスト', desc, bulkList: ':scope > li',
      match: on('.' + type, (el) => has(el, type)), html,
    };
    return Object.assign(d, extra || {});
  }

  /* }====================================================================
   * Registration
   * ==================================================================== */

  const blocks = []; // {first, defs}, kept sorted by first row

  /**
   * Adds one block of catalogue rows. Blocks are placed by their first row
   * number, so the registry keeps row order whatever order the catalogue
   * files load in. Types must be unique; a repeated type is refused.
   * @param {number} firstRow  row number (1-based) of the block's first definition
   * @param {PartDefinition[]} defs
   */
  function register(firstRow, defs) {
    const seen = new Set(registry.map((d) => d.type));
    const fresh = [];
    for (const d of defs) {
      if (!d || !d.type || typeof d.match !== 'function' || seen.has(d.type)) {
        console.error('parts: definition refused', d && d.type);
        continue;
      }
      seen.add(d.type);
      if (MD_SET.has(d.type)) d.md = true;
      fresh.push(d);
    }
    blocks.push({ first: firstRow, defs: fresh });
    blocks.sort((a, b) => a.first - b.first);
    registry.length = 0;
    for (const b of blocks) for (const d of b.defs) registry.push(d);
  }

  /* }====================================================================
   * Exports
   * ==================================================================== */

  ZVX.registry = registry;
  ZVX.partCats = PART_CATS;
  ZVX.partOf = partOf;
  ZVX.resolvePartEl = resolvePartEl;
  ZVX.partChain = partChain;
  ZVX.partCanInside = partCanInside;
  ZVX.partFitsIn = partFitsIn;
  ZVX.partWrapSpec = partWrapSpec;
  ZVX.isListItem = isListItem;
  ZVX.isListHost = isListHost;
  ZVX.listItemsIn = listItemsIn;
  ZVX.IMG_PLACEHOLDER = IMG_PLACEHOLDER;
  ZVX.VIDEO_PLACEHOLDER = VIDEO_PLACEHOLDER;

  /**
   * Building kit of the catalogue files (and a few helpers for the
   * edit-mode core). Not a place for new part rules: those belong in a
   * definition.
   */
  ZVX.partKit = {
    register, listDef, on, specificPartOf, scanPartOf, isSlotChild, mayDelete, siblingsOfKind, autoWrapFor,
    UNKNOWN_PART, MD_OK, LIST_PART_SEL, LIST_PART_NG,
    has, hasAny, tagIs, parentHas, parentHasAny,
    alignOpt, printOpt, blockOpts, BREAK_OPT, TEXT_INDENT_OPT, LINE_HEIGHT_OPT, CURRENT_OPT,
    FS_MUL_OPT, HERO_BAR_OPT, IMPACT_WIDTH_OPT, FS_MUL_VAR, START_ATTR,
    ALIGN_NOTE_HEADING, ALIGN_NOTE_CHIP, ALIGN_NOTE_FILLED,
    fsMulClean, lenClean, startClean, shareNameClean, posIntClean, relist,
    esc, lines, SVG_CHECK, SVG_ARROW, LAYER, layered, hasContentLayer,
  };
})();
