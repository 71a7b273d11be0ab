// The decoration tools under the text fields of the editing dialogs: the
// "装飾一覧…" button with its note, and the hook through which the
// decorated-field component (ZVX.inlineField) adds its right-click menu and
// Insert keys to a field. Until that component is there, the button answers
// with the page's "not yet available" toast and the field stays a plain
// text area.
//
// A field's context (`ctx`) tells the decoration component how to read and
// write the field: `items` names what one line holds ("項目", "時期|内容", …),
// `toHtml` gives the field's text as HTML, `fromHtml` takes HTML back,
// `beforeDecorate` switches a plain field to HTML form first, `preview`
// builds the preview markup for a piece of HTML.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  var MSG_UNAVAILABLE = 'この機能はまだ使えません';
  var KEYS_NOTE = '（<b>Insert</b>＝選んだ文字に装飾、<b>Alt+Insert</b>＝装飾一覧。右クリックからも開けます）。';

  function deco() { return ZVX.inlineField && typeof ZVX.inlineField === 'object' ? ZVX.inlineField : null; }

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
    var row = toolsRow(noteHtml);
    after.parentNode.insertBefore(row, after.nextSibling);
    row.querySelector('button').addEventListener('click', function () {
      var d = deco();
      if (d && typeof d.openList === 'function') d.openList(field, ctx);
      else ZVX.toast(MSG_UNAVAILABLE);
    });
    var d = deco();
    if (d && typeof d.attach === 'function') {
      try { d.attach(field, ctx); } catch (e) { console.error('decoration tools: ' + (e && e.message || e)); }
    }
    return row;
  }

  ZVX.fieldTools = { attach: attach, lineNote: lineNote, KEYS_NOTE: KEYS_NOTE };
})();
