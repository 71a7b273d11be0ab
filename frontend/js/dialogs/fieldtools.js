// The decoration tools under the text fields of the editing dialogs: the
// "装飾一覧…" button with its note, and the decorated-field component
// (ZVX.attachDecoField, ZVX.attachLineDecoField) that gives the field its
// right-click menu, Insert keys and decoration tree.
//
// A field's context (`ctx`) tells the decoration component how to read and
// write the field: `kind` "lines" for one item per line (`items` names the
// halves of a two-part line: "時期|内容", "用語|説明"; `mark` is a line-start
// mark that is not part of the item), else the whole field is one piece of
// inline HTML: `label` names it, `toHtml` gives the field's text as HTML,
// `fromHtml` gives the field's text for HTML, `beforeDecorate` switches a
// plain field to HTML form first, `preview` builds the preview markup for a
// piece of HTML.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_UNAVAILABLE = 'この機能はまだ使えません';
  var KEYS_NOTE = '（<b>Insert</b>＝選んだ文字に装飾、<b>Alt+Insert</b>＝装飾一覧。右クリックからも開けます）。';

  /**
   * The tools row under a field: the button and a note (HTML, system text).
   * @param {string} noteHtml
   * @returns {HTMLDivElement}
   */
  function toolsRow(noteHtml) {
    var row = document.createElement('div');
    row.className = 'zvx-fieldtools';
    row.innerHTML = '<button type="button" class="zvx-tb-btn">装飾一覧…</button>' +
      '<span class="fnote">' + (noteHtml || '') + '</span>';
    return row;
  }

  /** The note of the line fields: what is decorated, then the keys. */
  function lineNote(name) {
    return ZVX.esc(name) + 'の文字に、太字・色・マーカーなどを付けられます' + KEYS_NOTE;
  }

  function frameDoc() {
    try { return ZVX.docapi && ZVX.docapi.frameDoc ? ZVX.docapi.frameDoc() : null; } catch (e) { return null; }
  }

  /**
   * Gives a field its decoration tools: the row goes right after `after`
   * (the field block), the field gets the component's menu and keys.
   * @param {HTMLTextAreaElement|HTMLInputElement} field
   * @param {Element} after
   * @param {string} noteHtml
   * @param {Object} ctx
   * @returns {HTMLDivElement} the row
   */
  function attach(field, after, noteHtml, ctx) {
    var c = ctx || {};
    var row = toolsRow(noteHtml);
    after.parentNode.insertBefore(row, after.nextSibling);
    var btn = row.querySelector('button');
    if (!ZVX.attachDecoField || !ZVX.attachLineDecoField || !ZVX.decoSeg) {
      btn.addEventListener('click', function () { ZVX.toast(MSG_UNAVAILABLE); });
      return row;
    }
    var doc = frameDoc();
    try {
      if (c.kind === 'lines') {
        var two = Array.isArray(c.items) && c.items.length === 2;
        ZVX.attachLineDecoField(field, {
          btn: btn, label: '項目', doc: doc,
          seg: two ? ZVX.decoSeg.splitLineSeg(c.items[0], c.items[1]) : ZVX.decoSeg.lineSeg(c.mark || null),
          sepName: two ? '「|」' : undefined
        });
      } else {
        ZVX.attachDecoField(field, {
          btn: btn, label: c.label || (Array.isArray(c.items) ? c.items[0] : '') || '', doc: doc,
          previewWrap: c.preview,
          toHtml: typeof c.toHtml === 'function' ? function () { return c.toHtml(); } : null,
          fromHtml: c.fromHtml, beforeDeco: c.beforeDecorate
        });
      }
    } catch (e) { console.error('decoration tools: ' + (e && e.message || e)); }
    return row;
  }

  ZVX.fieldTools = { attach: attach, lineNote: lineNote, KEYS_NOTE: KEYS_NOTE };
})();
