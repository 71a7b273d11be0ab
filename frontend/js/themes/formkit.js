// Small form aids shared by the colour and design theme editors: colour
// code fields, colour swatches that open the application's colour picker,
// and preview frames that are written once and then only restyled.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /** The first colour code in a text ("#abc", "#aabbcc", or the same without "#"), as "#rrggbb", or null. */
  function colorCodeIn(text) {
    var m = /#?\b([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b/.exec(String(text || ''));
    if (!m) return null;
    var c = ZVX.colorgen.hx(m[1]);
    return c ? ZVX.colorgen.hex(c) : null;
  }

  /**
   * Paste and Enter in a colour text field take a colour code out of the
   * text and hand it to apply. The dialog kit's helper does this when it is
   * there (with the native clipboard); otherwise the page's own paste event.
   */
  function hexInput(input, apply) {
    if (typeof ZVX.attachHexInput === 'function') { ZVX.attachHexInput(input, apply); return; }
    input.addEventListener('keydown', function (e) {
      if (e.key !== 'Enter' || e.isComposing) return;
      var c = colorCodeIn(input.value);
      if (c) { e.preventDefault(); apply(c); }
    });
    input.addEventListener('paste', function (e) {
      var text = e.clipboardData ? e.clipboardData.getData('text') : '';
      var c = colorCodeIn(text);
      if (c) { e.preventDefault(); apply(c); }
    });
  }

  /**
   * A colour swatch (input type=color): with the application's colour
   * picker present, a click opens it instead of the engine's own chooser;
   * every colour tried goes to preview, and the end result (or, on cancel,
   * the colour before) to commit.
   */
  function swatch(input, title, preview, commit) {
    input.addEventListener('input', function () { preview(input.value); });
    input.addEventListener('change', function () { commit(input.value); });
    input.addEventListener('click', function (e) {
      if (typeof ZVX.pickColor !== 'function') return;
      e.preventDefault();
      var before = input.value;
      Promise.resolve(ZVX.pickColor({ value: before, title: title, preview: preview })).then(function (c) {
        var v = typeof c === 'string' && colorCodeIn(c) ? colorCodeIn(c) : null;
        input.value = v || before;
        commit(input.value);
      });
    });
  }

  /**
   * Writes a preview frame once; afterwards callers change only its style
   * elements or the inner HTML of its .page-body, so it never reloads.
   */
  function writeFrame(iframe, html) {
    var d = iframe.contentDocument;
    if (!d) return null;
    d.open();
    d.write(html);
    d.close();
    return d;
  }

  /** The frame's style element of that id, created at the end of its head when missing. */
  function frameStyle(doc, id) {
    var el = doc.getElementById(id);
    if (!el) {
      el = doc.createElement('style');
      el.id = id;
      (doc.head || doc.documentElement).appendChild(el);
    }
    return el;
  }

  ZVX.themeForm = {
    colorCodeIn: colorCodeIn, hexInput: hexInput, swatch: swatch, writeFrame: writeFrame, frameStyle: frameStyle,
    PRIMARY: '.zvx-modal-foot button.primary'
  };
})();
