// Decoration dialog (ZVX.decoDialog): the kind and the settings of one
// inline decoration, for the decoration tree and for a field's menu and
// Insert key alike. Also the preview pane both decoration dialogs share.
//
// Invariants:
// - The dialog works on a detached copy (or a new element from the kind's
//   template); the element being edited is never touched, and Cancel hands
//   nothing back.
// - A setting the user did not touch is not rewritten: opening a decoration
//   and pressing OK hands back an element that serialises exactly as the
//   original did.
// - Sizes and side margins are relative (em); theme colours are written as
//   theme tokens, only custom colours as real colour values.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_NOT_DECO = 'この要素は装飾として編集できません（その他のタグ）';
  var MSG_EMPTY = '対象のテキストを入力してください';
  var NOTE_TEXT = 'この文字が装飾の対象になります。';
  var NOTE_LOCKED = '中に別の装飾が入っているため、ここでは文字を変更できません（装飾一覧で編集してください）。';
  var NOTE_PART = '細かい設定は下の「詳細を編集…」から、このパーツ自身の編集画面で行います。';
  var NOTE_FONT = 'サイズは相対指定（まわりの文字に対する倍率）です。';
  var NOTE_FREE = '入力すると上の選択より優先されます。空欄なら上の選択に従います。';

  var GROUPS = [
    ['文字の見た目', ['font', 'strong', 'em', 'u', 'del', 'hi', 'mark', 'muted']],
    ['意味色', ['t-important', 't-ref', 't-note']],
    ['ラベル', ['badge', 'tag', 'pill']],
    ['コード・記号', ['code', 'kbd', 'sup', 'sub', 'cite']],
    ['縦書き・和文', ['tcy', 'ruby', 'emph']],
    ['リンク・改行', ['link', 'br']],
    ['入力・ボタン', ['ff-text', 'ff-check', 'ff-radio', 'ff-select', 'mailcopy', 'formsave']],
    ['しるし（ページスクリプト）', ['mk-new']],
    ['その他', ['span']]
  ];

  var SIZES = [['', '指定なし（まわりと同じ）'], ['0.75em', 'とても小さい（0.75倍）'], ['0.85em', '小さい（0.85倍）'],
    ['1.15em', 'やや大きい（1.15倍）'], ['1.3em', '大きい（1.3倍）'], ['1.6em', 'とても大きい（1.6倍）'], ['2em', '特大（2倍）']];
  var WEIGHTS = [['', '指定なし'], ['700', '太くする'], ['400', '太字を解除する']];
  var STYLES = [['', '指定なし'], ['italic', '斜体にする'], ['normal', '斜体を解除する']];
  var MARGINS = [['', 'なし'], ['0.25em', 'とても狭い（0.25文字）'], ['0.5em', '狭い（0.5文字）'], ['1em', '標準（1文字）'],
    ['1.5em', '広い（1.5文字）'], ['2em', 'とても広い（2文字）']];
  var TEXT_COLORS = [['', '指定なし（まわりと同じ）'], ['var(--ink)', '本文色（テーマ）'], ['var(--muted)', '補助色・薄め（テーマ）'],
    ['var(--accent)', '主色（テーマ）'], ['var(--accent-ink)', '主色・濃い（テーマ）'], ['var(--surface)', '面の色＝ほぼ白（濃い背景の上で使う）']];
  var BACK_COLORS = [['', '指定なし（背景を付けない）'], ['var(--accent-soft)', '主色・淡い（テーマ）'], ['var(--accent)', '主色（テーマ）'],
    ['var(--accent-ink)', '主色・濃い（テーマ）'], ['var(--surface-2)', '面・薄い（テーマ）'], ['var(--line)', '罫線色（テーマ）']];

  var HEX6 = /^#[0-9a-f]{6}$/i;

  function M() { return ZVX.inline; }
  function esc(s) { return ZVX.esc(s); }
  function isTheme(v) { return String(v || '').indexOf('var(') === 0; }
  function inList(list, v) { return list.some(function (e) { return e[0] === v; }); }

  /* {====================================================================
   * Shared preview pane
   * ==================================================================== */

  var PREVIEW_PAGE = '<div class="page" style="box-shadow:none;margin:0;min-height:0;border-radius:0;overflow:visible">' +
    '<div class="page-body" style="padding:10px 12px"></div></div>';

  /**
   * A preview frame with the document's styles and themes above a splitter
   * bar, before `rest`. Content is cleaned before it enters the frame.
   * @returns {{node: Element, show: function(string):void, restore: function():void, frame: HTMLIFrameElement}}
   */
  function previewPane(opts) {
    var node = document.createElement('div');
    node.className = 'zvx-deco-preview';
    node.innerHTML = '<div class="dg-preview"><iframe title="プレビュー"></iframe></div><div class="dg-split"></div>';
    var frame = node.querySelector('iframe');
    var written = false;
    var pending = '';
    function write() {
      if (written) return;
      written = true;
      var doc = ZVX.doc || {};
      var html = ZVX.docapi && ZVX.docapi.frameHtml
        ? ZVX.docapi.frameHtml(PREVIEW_PAGE, doc.tc || 'tc-slate', doc.td || 'td-comfort')
        : '<!DOCTYPE html><html><body>' + PREVIEW_PAGE + '</body></html>';
      var fd = frame.contentDocument;
      fd.open();
      fd.write(html);
      fd.close();
    }
    function show(html) {
      pending = String(html || '');
      write();
      var fd = frame.contentDocument;
      var body = fd && fd.querySelector('.page-body');
      if (!body) return;
      var tpl = fd.createElement('template');
      tpl.innerHTML = pending;
      if (typeof ZVX.sanitize === 'function') ZVX.sanitize(tpl);
      while (body.firstChild) body.removeChild(body.firstChild);
      body.appendChild(tpl.content);
    }
    var splitter = null;
    return {
      node: node, frame: frame, show: show,
      /** After the dialog is placed: the frame is written and the height restored. */
      attach: function (rest) {
        write();
        show(pending);
        if (ZVX.attachSplitter) {
          splitter = ZVX.attachSplitter({ frame: node.querySelector('.dg-preview'), split: node.querySelector('.dg-split'),
            rest: rest, key: opts.key, def: opts.def, min: opts.min, restMin: opts.restMin });
          splitter.restore();
        }
      }
    };
  }

  /* }====================================================================
   * Elements
   * ==================================================================== */

  /** A new element of the kind, from its template, made in `doc`. */
  function makeElement(kind, doc) {
    var d = M().decoByKind(kind);
    if (!d || !d.make) return null;
    var tpl = (doc || document).createElement('template');
    tpl.innerHTML = d.make;
    return tpl.content.firstElementChild;
  }

  /** Fixed content: the template holds a child element (form fields, buttons). */
  function fixedByTemplate(d) {
    var tpl = document.createElement('template');
    tpl.innerHTML = d.make;
    var el = tpl.content.firstElementChild;
    return !!(el && el.firstElementChild);
  }

  /** Child elements other than the ruby's reading. */
  function hasChildElement(el) {
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) {
      if (c.localName !== 'rt' && c.localName !== 'rp') return true;
    }
    return false;
  }

  function rubyBase(el) {
    var out = '';
    el.childNodes.forEach(function (n) {
      if (n.nodeType === 1 && (n.localName === 'rt' || n.localName === 'rp')) return;
      out += n.textContent || '';
    });
    return out;
  }
  function rubyRt(el) {
    for (var c = el.firstElementChild; c; c = c.nextElementSibling) if (c.localName === 'rt') return c;
    return null;
  }

  function isTemplateCopy(el, kind) {
    var fresh = makeElement(kind, el.ownerDocument);
    return !!fresh && fresh.outerHTML === el.outerHTML;
  }

  /* }====================================================================
   * Form pieces
   * ==================================================================== */

  var uidN = 0;
  function uid() { uidN++; return 'zvxDeco' + uidN; }

  function field(label, input, note) {
    var block = document.createElement('div');
    block.className = 'zvx-field';
    var l = document.createElement('label');
    if (input) {
      if (!input.id) input.id = uid();
      l.htmlFor = input.id;
    }
    l.textContent = label;
    block.appendChild(l);
    if (input) block.appendChild(input);
    if (note) {
      var n = document.createElement('div');
      n.className = 'fnote';
      n.textContent = note;
      block.appendChild(n);
    }
    return block;
  }

  function selectOf(list, value) {
    var s = document.createElement('select');
    list.forEach(function (e) {
      var o = document.createElement('option');
      o.value = e[0];
      o.textContent = e[1];
      s.appendChild(o);
    });
    if (value !== undefined) s.value = value;
    return s;
  }

  function textInput(placeholder, value) {
    var t = document.createElement('input');
    t.type = 'text';
    if (placeholder) t.placeholder = placeholder;
    t.value = value || '';
    return t;
  }

  /** Colour input, code field and "クリア"; the code field decides. */
  function colorRow(label, code, note) {
    var row = document.createElement('div');
    row.className = 'zvx-colorrow';
    var color = document.createElement('input');
    color.type = 'color';
    color.title = label;
    color.value = HEX6.test(code) ? code.toLowerCase() : '#333333';
    var text = textInput('', code);
    text.className = 'mono';
    var clear = document.createElement('button');
    clear.type = 'button';
    clear.className = 'zvx-tb-btn';
    clear.textContent = 'クリア';
    row.appendChild(color);
    row.appendChild(text);
    row.appendChild(clear);
    var block = field(label, row, note);
    block.querySelector('label').htmlFor = text.id = uid();
    color.addEventListener('input', function () {
      text.value = color.value;
      text.dispatchEvent(new Event('input', { bubbles: true }));
    });
    text.addEventListener('input', function () { if (HEX6.test(text.value.trim())) color.value = text.value.trim().toLowerCase(); });
    if (ZVX.attachHexInput) ZVX.attachHexInput(text, function (c) { color.value = c; text.dispatchEvent(new Event('input', { bubbles: true })); });
    clear.addEventListener('click', function () {
      text.value = '';
      text.focus();
      text.dispatchEvent(new Event('input', { bubbles: true }));
    });
    return { node: block, text: text };
  }

  /** A select of a list; a value outside it is kept as an extra entry so OK leaves it as it was. */
  function listSelect(list, value) {
    var s = selectOf(list);
    if (value && !inList(list, value)) {
      var o = document.createElement('option');
      o.value = value;
      o.textContent = 'そのまま（' + value + '）';
      s.appendChild(o);
    }
    s.value = value || '';
    return s;
  }

  /* }====================================================================
   * Settings by kind
   * ==================================================================== */

  function fontSettings(el) {
    var st = el.style;
    var get = function (p) { return st.getPropertyValue(p).trim(); };
    var box = document.createElement('div');
    var size = get('font-size');
    var sizeSel = selectOf(SIZES, inList(SIZES, size) ? size : '');
    var sizeFree = textInput('例: 1.2em / 120%', inList(SIZES, size) ? '' : size);
    box.appendChild(field('文字サイズ', sizeSel));
    box.appendChild(field('サイズを自由に指定', sizeFree, NOTE_FREE));

    function colorPair(prop, list, selLabel, selNote, customLabel, customNote) {
      var v = get(prop);
      var themed = isTheme(v) && inList(list, v);
      var sel = selectOf(list, themed ? v : '');
      box.appendChild(field(selLabel, sel, selNote));
      var row = colorRow(customLabel, themed ? '' : M().colorToHex(v), customNote);
      box.appendChild(row.node);
      return { sel: sel, text: row.text };
    }
    var fg = colorPair('color', TEXT_COLORS, '文字色', 'テーマの色は、文書のカラーテーマを変えると一緒に変わります。',
      '文字色（カスタム）', '指定すると上の「文字色」より優先されます。空欄なら上の選択に従います');
    var bg = colorPair('background-color', BACK_COLORS, '背景色', null,
      '背景色（カスタム）', '指定すると上の「背景色」より優先されます。空欄なら上の選択に従います');

    var themes = [['', '現在のテーマに従う']].concat((ZVX.docapi && ZVX.docapi.COLOR_THEMES || []).map(function (t) { return [t[0], t[1]]; }));
    var tc = Array.prototype.filter.call(el.classList, function (c) { return c.indexOf('tc-') === 0; })[0] || '';
    var themeSel = listSelect(themes, tc);
    var themeField = field('テーマの指定', themeSel,
      'この装飾だけを、指定したテーマの配色にします。文字色または背景色に「テーマ」の色を選んでいるときだけ効きます（カスタム色を入れると効きません）。');
    box.appendChild(themeField);

    var weight = listSelect(WEIGHTS, get('font-weight'));
    box.appendChild(field('太さ', weight));
    var style = listSelect(STYLES, get('font-style'));
    box.appendChild(field('斜体', style, '斜体だけを付けたいときは、装飾の種類で「斜体」を選ぶこともできます。'));

    function margin(prop, label) {
      var v = get(prop);
      var sel = selectOf(MARGINS, inList(MARGINS, v) ? v : '');
      var free = textInput('自由に指定（例: 12px / 0.8em）', inList(MARGINS, v) ? '' : v);
      var row = document.createElement('div');
      row.className = 'zvx-deco-pair';
      row.appendChild(sel);
      row.appendChild(free);
      var f = field(label, row, NOTE_FREE);
      f.querySelector('label').htmlFor = sel.id = uid();
      box.appendChild(f);
      return { sel: sel, free: free };
    }
    var ml = margin('margin-left', '左の余白');
    var mr = margin('margin-right', '右の余白');
    var close = document.createElement('div');
    close.className = 'fnote';
    close.textContent = '入力欄とチェックボックスのように、文中の部品どうしを離したいときに使います。';
    box.appendChild(close);

    var pick = function (free, sel) { return free.value.trim() || sel.value; };
    function colors() { return { fg: pick(fg.text, fg.sel), bg: pick(bg.text, bg.sel) }; }
    return {
      node: box,
      refresh: function () {
        var c = colors();
        var on = isTheme(c.fg) || isTheme(c.bg);
        themeSel.disabled = !on;
        themeField.classList.toggle('is-disabled', !on);
      },
      write: function (target) {
        var c = colors();
        var set = function (p, v) { if (v) target.style.setProperty(p, v); else target.style.removeProperty(p); };
        set('font-size', pick(sizeFree, sizeSel));
        set('color', c.fg);
        set('background-color', c.bg);
        set('font-weight', weight.value);
        set('font-style', style.value);
        set('margin-left', pick(ml.free, ml.sel));
        set('margin-right', pick(mr.free, mr.sel));
        Array.prototype.slice.call(target.classList).forEach(function (k) { if (k.indexOf('tc-') === 0) target.classList.remove(k); });
        if (themeSel.value && (isTheme(c.fg) || isTheme(c.bg))) target.classList.add(themeSel.value);
        if (target.getAttribute('class') !== null && !target.getAttribute('class').trim()) target.removeAttribute('class');
        if (target.getAttribute('style') !== null && !target.getAttribute('style').trim()) target.removeAttribute('style');
      }
    };
  }

  function rubySettings(el) {
    var rt = rubyRt(el);
    var input = textInput('例: なごや', rt ? rt.textContent : '');
    return {
      node: field('読み（ふりがな）', input, '空欄にすると、ふりがなを外して文字だけに戻します。'),
      write: function (target) {
        var reading = input.value.trim();
        var cur = rubyRt(target);
        if (!reading) { if (cur) cur.remove(); return; }
        if (!cur) { cur = target.ownerDocument.createElement('rt'); target.appendChild(cur); }
        cur.textContent = reading;
      }
    };
  }

  function linkSettings(el) {
    var box = document.createElement('div');
    var href = textInput('https://example.com/ または #セクションID', el.getAttribute('href') || '');
    box.appendChild(field('リンク先アドレス（href）', href));
    var chk = document.createElement('label');
    chk.className = 'zvx-chk';
    var cb = document.createElement('input');
    cb.type = 'checkbox';
    cb.checked = el.getAttribute('target') === '_blank';
    chk.appendChild(cb);
    chk.appendChild(document.createTextNode('新しくウインドウを開く（target=_blank）'));
    box.appendChild(chk);
    return {
      node: box, href: href,
      refuse: function () { return !!ZVX.linkKit && ZVX.linkKit.refused(href.value); },
      write: function (target) {
        target.setAttribute('href', href.value.trim() || '#');
        if (cb.checked) { target.setAttribute('target', '_blank'); target.setAttribute('rel', 'noopener'); }
        else { target.removeAttribute('target'); target.removeAttribute('rel'); }
      }
    };
  }

  function partSettings(deco, openDetails) {
    var btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'zvx-tb-btn';
    btn.textContent = deco.label + 'の詳細を編集…';
    btn.addEventListener('click', openDetails);
    var block = field(deco.label + 'の設定', null, null);
    block.appendChild(btn);
    var n = document.createElement('div');
    n.className = 'fnote';
    n.textContent = '背景色・文字色・テーマなどを、このパーツ自身の編集画面で設定します。';
    block.appendChild(n);
    return { node: block };
  }

  /* }====================================================================
   * The dialog
   * ==================================================================== */

  /**
   * @param {{el?: Element, text?: string, content?: DocumentFragment,
   *   ancestorKinds?: string[], doc?: Document, onOk?: function(Element):void}} options
   */
  function open(options) {
    var o = options || {};
    var doc = o.doc || document;
    var ancestors = Array.isArray(o.ancestorKinds) ? o.ancestorKinds : [];
    var work;
    if (o.el) {
      if (!M().decoOf(o.el)) { ZVX.toast(MSG_NOT_DECO); return null; }
      work = o.el.cloneNode(true);
    } else {
      work = makeElement('font', doc);
      if (o.content) work.appendChild(o.content);
      else if (o.text) work.appendChild(work.ownerDocument.createTextNode(String(o.text)));
    }
    // A new decoration is of the text-style kind even while its span has no style yet.
    var kind = o.el ? M().decoOf(work).kind : 'font';
    var asking = false;
    // Settings the user touched since the working element was (re)built:
    // only those are written, so an untouched decoration keeps its bytes.
    var dirty = false, textDirty = false;

    var body = document.createElement('div');
    body.className = 'zvx-deco';
    var preview = previewPane({ key: 'decoPreviewH', def: 110, min: 56, restMin: 180 });
    body.appendChild(preview.node);
    var form = document.createElement('div');
    form.className = 'zvx-deco-form';
    body.appendChild(form);

    var kindSel = document.createElement('select');
    var kindNote = document.createElement('div');
    kindNote.className = 'fnote';
    var kindField = field('装飾の種類', kindSel);
    kindField.appendChild(kindNote);
    form.appendChild(kindField);

    var textArea = document.createElement('textarea');
    textArea.rows = 2;
    var textNote = document.createElement('div');
    textNote.className = 'fnote';
    var textField = field('対象のテキスト', textArea);
    textField.appendChild(textNote);
    form.appendChild(textField);
    var settingsBox = document.createElement('div');
    settingsBox.className = 'zvx-deco-settings';
    form.appendChild(settingsBox);
    var settings = null;

    function fillKinds() {
      kindSel.innerHTML = '';
      // The working element itself may be a link; one inside it forbids the kind.
      var noLink = !!work.querySelector('a');
      var offered = {};
      GROUPS.forEach(function (g) {
        var og = document.createElement('optgroup');
        og.label = g[0];
        g[1].forEach(function (k) {
          if (!M().canNest(k, ancestors)) return;
          if (k === 'link' && noLink) return;
          var opt = document.createElement('option');
          opt.value = k;
          opt.textContent = M().decoByKind(k).label;
          og.appendChild(opt);
          offered[k] = true;
        });
        if (og.children.length) kindSel.appendChild(og);
      });
      if (!offered[kind]) {
        // A kind outside the groups keeps its place until another is chosen.
        var cur = document.createElement('option');
        cur.value = kind;
        cur.textContent = M().decoByKind(kind).label;
        kindSel.insertBefore(cur, kindSel.firstChild);
      }
      kindSel.value = kind;
    }

    function deco() { return M().decoByKind(kind); }

    function textLocked() { return hasChildElement(work); }

    function fillText() {
      var d = deco();
      textField.style.display = d.empty ? 'none' : '';
      textArea.value = kind === 'ruby' ? rubyBase(work) : work.textContent;
      var locked = textLocked();
      textArea.disabled = locked;
      textNote.textContent = locked ? NOTE_LOCKED : NOTE_TEXT;
      textDirty = false;
    }

    function openDetails() {
      writeAll();
      var apply = function (writeBack) {
        writeBack();
        fillText();
        paint();
      };
      if (typeof ZVX.editPartDialogFor === 'function') ZVX.editPartDialogFor(work, { apply: apply });
    }

    function buildSettings() {
      var d = deco();
      settingsBox.innerHTML = '';
      settings = null;
      if (kind === 'font') settings = fontSettings(work);
      else if (kind === 'ruby') settings = rubySettings(work);
      else if (kind === 'link') settings = linkSettings(work);
      else if (d.part) settings = partSettings(d, openDetails);
      if (settings) settingsBox.appendChild(settings.node);
      kindNote.textContent = d.part ? NOTE_PART : kind === 'font' ? NOTE_FONT : d.note || '';
      if (settings && settings.refresh) settings.refresh();
      dirty = false;
    }

    function writeAll() {
      var d = deco();
      if (textDirty && !textArea.disabled && !d.empty) {
        var t = textArea.value;
        if (kind === 'ruby') {
          Array.prototype.slice.call(work.childNodes).forEach(function (n) {
            if (n.nodeType === 1 && (n.localName === 'rt' || n.localName === 'rp')) return;
            n.remove();
          });
          if (t) work.insertBefore(work.ownerDocument.createTextNode(t), work.firstChild);
        } else {
          work.textContent = t;
        }
      }
      if (dirty && settings && settings.write) settings.write(work);
    }

    function paint() {
      var d = deco();
      var html = d.empty ? '<p>行のおわり' + work.outerHTML + 'つぎの行</p>' : '<p>文中に ' + work.outerHTML + ' と置いたときの見え方です。</p>';
      preview.show(html);
    }

    function onSettingsInput() {
      dirty = true;
      writeAll();
      if (settings && settings.refresh) settings.refresh();
      paint();
    }
    settingsBox.addEventListener('input', onSettingsInput);
    settingsBox.addEventListener('change', onSettingsInput);
    textArea.addEventListener('input', function () {
      textDirty = true;
      writeAll();
      paint();
    });

    function changeKind() {
      var next = kindSel.value;
      if (asking) { kindSel.value = kind; return; }
      if (next === kind) return;
      writeAll();
      var nd = M().decoByKind(next);
      var fixedNew = !nd.empty && fixedByTemplate(nd);
      var fixedCur = !!deco().make && fixedByTemplate(deco());
      var moves = nd.empty || fixedNew ? 'none' : fixedCur ? 'text' : 'all';
      var hasStuff = /\S/.test(work.textContent) || !!work.firstElementChild;
      var ask = moves !== 'all' && !isTemplateCopy(work, kind) && hasStuff;
      var go = function () {
        var el = makeElement(next, work.ownerDocument);
        if (moves === 'all') {
          while (work.firstChild) el.appendChild(work.firstChild);
        } else if (moves === 'text') {
          var t = work.textContent.trim();
          if (t) el.appendChild(work.ownerDocument.createTextNode(t));
        }
        work = el;
        kind = next;
        fillKinds();
        fillText();
        buildSettings();
        paint();
      };
      if (!ask) { go(); return; }
      var msg = nd.empty ? '「改行」には文字を入れられません。中の文字は削除されます。よろしいですか？'
        : fixedNew ? '「' + nd.label + '」は中身が決まっているため、いまの中身は引き継げません。作り直してよろしいですか？'
          : 'いまの中身（入力部品など）は引き継げません。文字だけを残して作り直してよろしいですか？';
      asking = true;
      kindSel.disabled = true;
      ZVX.confirm(msg, { danger: true }).then(function (yes) {
        asking = false;
        kindSel.disabled = false;
        if (yes) go(); else kindSel.value = kind;
        setTimeout(function () { if (document.contains(kindSel)) kindSel.focus(); }, 0);
      });
    }
    kindSel.addEventListener('change', changeKind);

    fillKinds();
    fillText();
    buildSettings();

    var h = ZVX.openModal({
      title: o.el ? '装飾を編集' : '装飾を追加', size: 'mid', nopad: true, boxClass: 'zvx-deco-modal', body: body,
      initialFocus: kindSel,
      buttons: [
        { label: 'キャンセル' },
        { label: 'OK', primary: true, onClick: function () {
          writeAll();
          if (settings && settings.refuse && settings.refuse()) {
            ZVX.toast(ZVX.linkKit.MSG_REFUSED);
            settings.href.focus();
            return false;
          }
          if (!deco().empty && !/\S/.test(work.textContent) && !hasChildElement(work)) {
            ZVX.toast(MSG_EMPTY);
            return false;
          }
          if (typeof o.onOk === 'function') o.onOk(work);
          return true;
        } }
      ]
    });
    preview.attach(form);
    paint();
    return {
      handle: h,
      /** The working element (for callers that check the result). */
      element: function () { return work; }
    };
  }

  ZVX.decoDialog = {
    open: open, GROUPS: GROUPS, SIZES: SIZES, WEIGHTS: WEIGHTS, STYLES: STYLES,
    makeElement: makeElement, previewPane: previewPane
  };
})();
