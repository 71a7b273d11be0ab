// Small form aids shared by the colour and design theme editors: colour
// swatches, and preview frames that are written once and then only
// restyled. Colour code fields use the dialog kit's ZVX.attachHexInput.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /**
   * A colour swatch (input type=color). The application's colour picker
   * takes over every colour input of the page and reports through the
   * input's own events: every colour tried as "input", the end result (or,
   * on cancel, the colour before) as "change".
   */
  function swatch(input, preview, commit) {
    input.addEventListener('input', function () { preview(input.value); });
    input.addEventListener('change', function () { commit(input.value); });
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
    swatch: swatch, writeFrame: writeFrame, frameStyle: frameStyle,
    PRIMARY: '.zvx-modal-foot button.primary'
  };
})();
