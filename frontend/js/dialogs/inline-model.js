// Inline decoration model (ZVX.inline): the vocabulary of decoration kinds,
// the conversion between a field's inline HTML and an editable model, the
// rows a decoration tree draws, short summaries of a decoration's settings,
// and the mapping between offsets in the field's HTML text and the nodes
// of the model. No user interface of its own.
//
// Invariants:
// - The model is the parsed DOM itself (the content of a detached template),
//   never a structure of its own: attribute order, quoting, character
//   references and white space of the input all survive, so an unedited
//   model serialises to exactly its input when that input is in the
//   browser's normal form (what innerHTML returns).
// - Tags and attributes outside the vocabulary are kept with their content;
//   nothing here drops a node.
// - Offsets are measured by the browser's own serialisation (shallow clones
//   and scratch elements), never by restating its escaping rules.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var FONT_PROPS = ['font-size', 'color', 'font-weight', 'font-style', 'background-color', 'font-family', 'margin-left', 'margin-right'];
  var COLOR_PROPS = ['color', 'background-color'];
  var VOID_TAGS = ['br', 'img', 'hr', 'input', 'area', 'base', 'col', 'embed', 'link', 'meta', 'param', 'source', 'track', 'wbr'];

  var G_LOOK = '文字の見た目', G_MEAN = '意味色', G_LABEL = 'ラベル', G_CODE = 'コード・記号', G_TATE = '縦書き・和文',
    G_LINK = 'リンク・改行', G_FORM = '入力・ボタン', G_MARK = 'しるし（ページスクリプト）', G_OTHER = 'その他';

  function span(cls) { return '<span class="' + cls + '"></span>'; }
  var LABELED = function (cls, type, extra) {
    return '<label class="zvx-ff ' + cls + '"><input type="' + type + '" class="ff-in"' + (extra || '') + '><span class="ff-cap">選択肢</span></label>';
  };

  // Matching order is the list order: class kinds before tag kinds, the
  // specific mark before the bare one, the form classes before the bare form
  // elements, `font` before `span`. Row: kind, label, ".class" or "tag tag",
  // registered part, flags, dialog group, template (true: an empty span of
  // the class; a string: that HTML; absent: none).
  var TABLE = [
    ['badge', 'バッジ', '.badge', 'badge', '', G_LABEL, true],
    ['tag', 'ラベル（枠線）', '.tag', '', '', G_LABEL, true],
    ['pill', 'ラベル（丸）', '.pill', '', '', G_LABEL, true],
    ['hi', '強調色', '.hi', '', '', G_LOOK, true],
    ['mark', 'マーカー', '.mark', '', '', G_LOOK, true],
    ['muted', '補助（うすい文字色）', '.muted', '', '', G_LOOK, true],
    ['t-important', '重要（意味色）', '.t-important', '', '', G_MEAN, true],
    ['t-ref', '参照（意味色）', '.t-ref', '', '', G_MEAN, true],
    ['t-note', '注意（意味色）', '.t-note', '', '', G_MEAN, true],
    ['code', 'コード', '.code-inline', '', '', G_CODE, '<code class="code-inline"></code>'],
    ['kbd', 'キー表記', '.kbd', '', '', G_CODE, true],
    ['cite', '出典', '.cite', '', '', G_CODE, true],
    ['u-fs-ss', '文字を小さく（SS）', '.u-fs-ss', '', '', '', true],
    ['u-fs-s', '文字を小さく（S）', '.u-fs-s', '', '', '', true],
    ['u-fs-l', '文字を大きく（L）', '.u-fs-l', '', '', '', true],
    ['u-fs-ll', '文字を大きく（LL）', '.u-fs-ll', '', '', '', true],
    ['u-fs-xl', '文字を大きく（XL）', '.u-fs-xl', '', '', '', true],
    ['u-bold', '太字（装飾）', '.u-bold', '', '', '', true],
    ['u-mono', '等幅', '.u-mono', '', '', '', true],
    ['u-border', '実線の囲み', '.u-border', '', '', '', true],
    ['u-dotted', '点線の囲み', '.u-dotted', '', '', '', true],
    ['ornament-a', '赤い破線の囲み', '.ornament-a', '', '', '', true],
    ['ornament-b', '黄色の塗り', '.ornament-b', '', '', '', true],
    ['tcy', '縦中横（数字を横に並べる）', '.tcy', '', '', G_TATE, true],
    ['emph', '圏点（傍点）', '.emph', '', '', G_TATE, true],
    ['ff-text', '入力欄（1行）', '.ff-text', 'fftext', '', G_FORM,
      '<span class="zvx-ff ff-text"><input type="text" class="ff-in" value=""></span>'],
    ['ff-area', '入力欄（複数行）', '.ff-area', 'ffarea', 'noEdit', ''],
    ['ff-check', 'チェックボックス', '.ff-check', 'ffcheck', '', G_FORM, LABELED('ff-check', 'checkbox')],
    ['ff-radio', 'ラジオボタン', '.ff-radio', 'ffradio', '', G_FORM, LABELED('ff-radio', 'radio', ' name="plan"')],
    ['ff-select', 'コンボボックス', '.ff-select', 'ffselect', '', G_FORM,
      '<span class="zvx-ff ff-select"><select class="ff-in"><option>選択肢1</option><option>選択肢2</option></select></span>'],
    ['ff-cap', '選択肢の文字', '.ff-cap', '', 'noEdit', ''],
    ['ff-in', '入力部品', '.ff-in', '', 'noEdit', ''],
    ['mailcopy', 'メールアドレスのコピー', '.zvx-mailcopy', 'mailcopy', '', G_FORM,
      '<span class="zvx-mailcopy" data-m=""><button type="button" class="mc-btn">メールアドレスをコピー</button></span>'],
    ['mc-btn', 'コピーボタン', '.mc-btn', '', 'noEdit', ''],
    ['formsave', '入力内容を保存', '.zvx-formsave', 'formsave', '', G_FORM,
      '<span class="zvx-formsave"><button type="button" class="fs-btn">入力内容を保存</button></span>'],
    ['fs-btn', '保存ボタン', '.fs-btn', '', 'noEdit', ''],
    ['mk-new', 'しるし（新着バッジ）', '.zvx-mk-new', '', '', G_MARK, span('zvx-mk zvx-mk-new')],
    ['mk', 'しるし（種類なし）', '.zvx-mk', '', 'noEdit', ''],
    ['ruby', 'ルビ（ふりがな）', 'ruby', '', '', G_TATE, '<ruby></ruby>'],
    ['rt', 'ルビの読み', 'rt rp', '', 'noEdit hidden', ''],
    ['link', 'リンク', 'a', '', 'nestNo:link', G_LINK, '<a href="#"></a>'],
    ['strong', '太字', 'strong b', '', '', G_LOOK, '<strong></strong>'],
    ['em', '斜体', 'em i', '', '', G_LOOK, '<em></em>'],
    ['del', '打ち消し線', 'del s strike', '', '', G_LOOK, '<del></del>'],
    ['u', '下線', 'u', '', '', G_LOOK, '<u></u>'],
    ['sup', '上付き', 'sup', '', '', G_CODE, '<sup></sup>'],
    ['sub', '下付き', 'sub', '', '', G_CODE, '<sub></sub>'],
    ['br', '改行', 'br', '', 'empty', G_LINK, '<br>'],
    ['raw-input', '入力部品（input）', 'input', '', 'empty noEdit', ''],
    ['raw-textarea', '入力部品（textarea）', 'textarea', '', 'noEdit', ''],
    ['raw-select', '選択部品（select）', 'select', '', 'noEdit', ''],
    ['raw-option', '選択肢（option）', 'option', '', 'noEdit', ''],
    ['raw-button', 'ボタン（button）', 'button', '', 'noEdit', ''],
    ['raw-label', 'ラベル（label）', 'label', '', 'noEdit', ''],
    ['font', '文字の指定', 'span', '', 'styled', G_LOOK, '<span></span>'],
    ['span', '範囲', 'span', '', '', G_OTHER, '<span></span>']
  ];

  var NOTES = {
    'u-bold': '見た目だけ太くします。意味として強調するときは <strong>（太字）を使ってください。',
    'ornament-a': '意味色の「重要」で囲みます（テーマを変えても赤のままです）。',
    'ornament-b': '意味色の「注意」で塗ります（テーマを変えても黄のままです）。',
    tcy: '縦書きの中で数字や短い英字を横に並べて立てます。2〜4桁までが目安です（5桁以上は1文字ぶんの幅に押し込まれて読めません）。横書きでは見た目は変わりません。',
    emph: '文字の脇にゴマ点を打ちます（縦書きでは右、横書きでは上）。',
    ruby: '漢字の脇に読みを振ります（縦書きでは右、横書きでは上）。読みは下の欄に書きます。'
  };

  var DECOS = TABLE.map(function (r) {
    var d = { kind: r[0], label: r[1] };
    if (r[2].charAt(0) === '.') d.cls = r[2].slice(1); else d.tags = r[2].split(' ');
    if (r[3]) d.part = r[3];
    r[4].split(' ').forEach(function (f) {
      if (!f) return;
      if (f.indexOf('nestNo:') === 0) d.nestNo = f.slice(7).split(',');
      else d[f] = true;
    });
    if (r[5]) d.group = r[5];
    if (r[6] === true) d.make = span(d.cls);
    else if (r[6]) d.make = r[6];
    if (NOTES[d.kind]) d.note = NOTES[d.kind];
    return d;
  });
  var BY_KIND = {};
  DECOS.forEach(function (d) { BY_KIND[d.kind] = d; });

  var THEME_TOKENS = {
    'var(--ink)': '本文色', 'var(--muted)': '補助色', 'var(--accent)': '主色', 'var(--accent-ink)': '主色・濃',
    'var(--accent-soft)': '主色・淡', 'var(--surface)': '面の色', 'var(--surface-2)': '面・薄', 'var(--line)': '罫線色'
  };

  /* {====================================================================
   * Parsing, serialising, kinds
   * ==================================================================== */

  /** A model of the HTML text: the content of a template made in `doc`. */
  function parse(html, doc) {
    var d = doc || document;
    var tpl = d.createElement('template');
    tpl.innerHTML = html === null || html === undefined ? '' : String(html);
    return { frag: tpl.content, doc: d };
  }

  /** The model's HTML text; the model itself is not changed. */
  function toHtml(model) {
    if (!model || !model.frag) return '';
    var tpl = model.doc.createElement('template');
    tpl.content.appendChild(model.frag.cloneNode(true));
    return tpl.innerHTML;
  }

  function hasFontStyle(el) {
    if (!el || !el.style) return false;
    for (var i = 0; i < FONT_PROPS.length; i++) if (el.style.getPropertyValue(FONT_PROPS[i]).trim()) return true;
    return false;
  }

  /** The kind entry of an element, or null (text, comments, unknown tags). */
  function decoOf(node) {
    if (!node || node.nodeType !== 1) return null;
    var tag = String(node.localName || '').toLowerCase();
    for (var i = 0; i < DECOS.length; i++) {
      var d = DECOS[i];
      if (d.cls) {
        if (node.classList && node.classList.contains(d.cls)) return d;
      } else if (d.tags.indexOf(tag) >= 0 && (!d.styled || hasFontStyle(node))) {
        return d;
      }
    }
    return null;
  }

  function decoByKind(kind) { return BY_KIND[kind] || null; }

  function otherLabel(el) { return 'その他（' + String(el.localName || '').toLowerCase() + '）'; }

  /** The elements from the node (a text: its parent) up to the fragment, innermost first. */
  function decoChain(node, model) {
    var out = [];
    var top = model && model.frag;
    for (var n = node; n && n !== top; n = n.parentNode) {
      if (n.nodeType !== 1) continue;
      var d = decoOf(n);
      out.push({ el: n, deco: d, label: d ? d.label : otherLabel(n) });
    }
    return out;
  }

  /** False only when one of the ancestor kinds is among the kind's forbidden ancestors. */
  function canNest(kind, ancestorKinds) {
    var d = BY_KIND[kind];
    if (!d || !d.nestNo) return true;
    return !(ancestorKinds || []).some(function (k) { return d.nestNo.indexOf(k) >= 0; });
  }

  /** White space shown, never collapsed: line break ⏎, tab →, spaces ␣. */
  function visibleText(text) {
    return String(text === null || text === undefined ? '' : text)
      .replace(/\r\n|\n/g, '⏎').replace(/\t/g, '→').replace(/[ \u00a0]/g, '␣');
  }

  function hex2(n) {
    var v = Math.max(0, Math.min(255, Math.round(n)));
    return (v < 16 ? '0' : '') + v.toString(16);
  }

  /** "rgb(…)"/"rgba(…)" as "#rrggbb" (plus "aa" when translucent); anything else trimmed. */
  function colorToHex(value) {
    var v = String(value === null || value === undefined ? '' : value).trim();
    var m = /^rgba?\(\s*([\d.]+)\s*[,\s]\s*([\d.]+)\s*[,\s]\s*([\d.]+)\s*(?:[,/]\s*([\d.]+)(%?)\s*)?\)$/i.exec(v);
    if (!m) return v;
    var out = '#' + hex2(+m[1]) + hex2(+m[2]) + hex2(+m[3]);
    if (m[4] !== undefined) {
      var a = m[5] ? +m[4] / 100 : +m[4];
      if (a < 1) out += hex2(a * 255);
    }
    return out;
  }

  function shownValue(v) {
    if (THEME_TOKENS[v]) return THEME_TOKENS[v];
    return /^rgba?\(/i.test(v) ? colorToHex(v) : v;
  }

  function fontSummary(el) {
    var parts = [];
    FONT_PROPS.forEach(function (p) {
      var raw = el.style.getPropertyValue(p).trim();
      if (!raw) return;
      var v = shownValue(raw);
      switch (p) {
        case 'font-size': parts.push('大きさ ' + (/^[\d.]+em$/.test(raw) ? raw.slice(0, -2) + '倍' : v)); break;
        case 'color': parts.push('文字色 ' + v); break;
        case 'background-color': parts.push('背景 ' + v); break;
        case 'font-weight':
          parts.push(raw === '700' || raw === 'bold' ? '太字' : raw === '400' || raw === 'normal' ? '太字を解除' : '太さ ' + v);
          break;
        case 'font-style': parts.push(raw === 'italic' ? '斜体' : raw === 'normal' ? '斜体を解除' : v); break;
        case 'font-family': parts.push('フォント ' + v); break;
        default: parts.push(v);
      }
    });
    Array.prototype.forEach.call(el.classList, function (c) {
      if (c.indexOf('tc-') === 0) parts.push('テーマ ' + c.slice(3));
    });
    return parts.join(' / ');
  }

  /** A short text of a decoration's settings (row detail, menu hint). */
  function summaryOf(el, deco) {
    if (!el || el.nodeType !== 1) return '';
    if (!deco) return String(el.localName || '').toLowerCase();
    switch (deco.kind) {
      case 'ruby': {
        var rt = null;
        for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === 'rt') { rt = c; break; }
        var reading = rt ? rt.textContent.trim() : '';
        return reading ? '読み: ' + reading : '読みなし';
      }
      case 'link':
        return (el.getAttribute('href') || '') + (el.getAttribute('target') === '_blank' ? '（別ウインドウ）' : '');
      case 'font': return fontSummary(el);
      case 'badge': {
        var bits = Array.prototype.filter.call(el.classList, function (c) { return c !== 'badge'; });
        var bg = el.style ? el.style.getPropertyValue('--bd-bg').trim() : '';
        if (bg) bits.push('カスタム色 ' + colorToHex(bg));
        return bits.join(' ');
      }
      default: return '';
    }
  }

  /* }====================================================================
   * Rows
   * ==================================================================== */

  /** Children of a node in the model (a nested template holds them in its content). */
  function kids(node) {
    return node.nodeType === 1 && node.localName === 'template' && node.content ? node.content.childNodes : node.childNodes;
  }

  /** The rows the tree draws: depth first, hidden kinds (the ruby reading) left out. */
  function rows(model) {
    var out = [];
    if (!model) return out;
    (function walk(list, depth) {
      for (var i = 0; i < list.length; i++) {
        var n = list[i];
        if (n.nodeType === 3) {
          out.push({ node: n, depth: depth, type: 'text', label: '文字', detail: visibleText(n.data) });
        } else if (n.nodeType === 8) {
          out.push({ node: n, depth: depth, type: 'other', label: 'コメント', detail: visibleText(n.data) });
        } else if (n.nodeType === 1) {
          var d = decoOf(n);
          if (d && d.hidden) continue;
          out.push(d
            ? { node: n, depth: depth, type: 'deco', kind: d.kind, deco: d, label: d.label, detail: summaryOf(n, d) }
            : { node: n, depth: depth, type: 'other', label: otherLabel(n), detail: summaryOf(n, null) });
          if (!(d && d.empty)) walk(kids(n), depth + 1);
        }
      }
    })(model.frag.childNodes, 0);
    return out;
  }

  /* }====================================================================
   * Source ranges
   * ==================================================================== */

  /**
   * The source range of every node, children before their element. Each
   * element is measured from a shallow clone (its start tag and closing
   * tag); text through a scratch copy of its parent, so raw-text parents
   * and character references count exactly as the serialiser writes them.
   */
  function ranges(model) {
    var out = [];
    if (!model) return out;
    var doc = model.frag.ownerDocument || model.doc;
    var topScratch = doc.createElement('div');
    function walk(parent, list, at, depth) {
      var scratch = null;
      for (var i = 0; i < list.length; i++) {
        var n = list[i];
        if (n.nodeType === 3) {
          if (!scratch) scratch = parent.nodeType === 1 ? parent.cloneNode(false) : topScratch;
          scratch.textContent = n.data;
          var len = scratch.innerHTML.length;
          out.push({ node: n, depth: depth, start: at, end: at + len, kind: 'text' });
          at += len;
        } else if (n.nodeType === 8) {
          var clen = 4 + n.data.length + 3;
          out.push({ node: n, depth: depth, start: at, end: at + clen, kind: 'comment' });
          at += clen;
        } else if (n.nodeType === 1) {
          var shell = n.cloneNode(false).outerHTML;
          var close = '</' + n.localName + '>';
          var closeLen = shell.length >= close.length && shell.slice(-close.length).toLowerCase() === close.toLowerCase() &&
            VOID_TAGS.indexOf(n.localName) < 0 ? close.length : 0;
          var innerStart = at + shell.length - closeLen;
          var innerEnd = closeLen ? walk(n, kids(n), innerStart, depth + 1) : innerStart;
          var end = innerEnd + closeLen;
          out.push({ node: n, depth: depth, start: at, end: end, innerStart: innerStart, innerEnd: innerEnd, kind: 'element' });
          at = end;
        }
      }
      return at;
    }
    walk(model.frag, model.frag.childNodes, 0, 0);
    return out;
  }

  /** True when the depth-0 ranges end exactly at the length of the serialised model. */
  function rangesCheck(model) {
    var list = ranges(model);
    var end = 0;
    list.forEach(function (r) { if (r.depth === 0) end = Math.max(end, r.end); });
    return end === toHtml(model).length;
  }

  /**
   * What lies at an offset of the serialised text: the hit range (deepest,
   * then the one starting last), the chain of elements around it (innermost
   * first) and the place: "text", "open" (in a start tag), "close" (in a
   * closing tag) or "gap" (between children, or nothing hit).
   */
  function locate(model, offset, list) {
    var all = list || ranges(model);
    var hit = null;
    for (var i = 0; i < all.length; i++) {
      var r = all[i];
      if (r.start > offset || offset > r.end) continue;
      if (!hit || r.depth > hit.depth || (r.depth === hit.depth && r.start > hit.start)) hit = r;
    }
    var place = 'gap';
    if (hit) {
      if (hit.kind !== 'element') place = hit.kind === 'text' ? 'text' : 'gap';
      else if (offset < hit.innerStart) place = 'open';
      else if (offset > hit.innerEnd) place = 'close';
    }
    var chain = [];
    if (hit) {
      var top = model.frag;
      for (var n = hit.kind === 'element' ? hit.node : hit.node.parentNode; n && n !== top; n = n.parentNode) {
        if (n.nodeType === 1) chain.push(n);
      }
    }
    return { hit: hit, node: hit ? hit.node : null, chain: chain, place: place };
  }

  var widthCache = {};

  /**
   * The number of characters of a text whose serialised form has the given
   * length; an offset inside a character reference gives the position
   * before that character.
   */
  function dataOffset(text, offset, doc) {
    var t = String(text === null || text === undefined ? '' : text);
    var scratch = null;
    var acc = 0;
    for (var i = 0; i < t.length; i++) {
      if (acc >= offset) return i;
      var ch = t.charAt(i);
      var w = widthCache[ch];
      if (w === undefined) {
        if (!scratch) scratch = (doc || document).createElement('div');
        scratch.textContent = ch;
        w = widthCache[ch] = scratch.innerHTML.length;
      }
      if (acc + w > offset) return i;
      acc += w;
    }
    return t.length;
  }

  /* }==================================================================== */

  ZVX.inline = {
    DECOS: DECOS, FONT_PROPS: FONT_PROPS, COLOR_PROPS: COLOR_PROPS, VOID_TAGS: VOID_TAGS, THEME_TOKENS: THEME_TOKENS,
    parse: parse, toHtml: toHtml, rows: rows, decoOf: decoOf, decoByKind: decoByKind, decoChain: decoChain,
    canNest: canNest, visibleText: visibleText, summaryOf: summaryOf, hasFontStyle: hasFontStyle,
    colorToHex: colorToHex, ranges: ranges, rangesCheck: rangesCheck, locate: locate, dataOffset: dataOffset,
    otherLabel: otherLabel, childrenOf: kids
  };
})();
