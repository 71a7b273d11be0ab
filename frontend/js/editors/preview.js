// The live preview of the structure editors: a frame written once with the
// document's styles and themes, of which only .page-body is replaced after
// each change, above a splitter that remembers its height.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /**
   * Sets up the preview in `wrap` (which holds an iframe, a .dg-split bar
   * and is followed by `rest`).
   * @returns {{show: function(string):void, restore: function():void}}
   */
  function create(wrap, rest, key) {
    var frame = wrap.querySelector('iframe');
    var split = wrap.querySelector('.dg-split');
    var doc = ZVX.doc || {};
    var html = ZVX.docapi && ZVX.docapi.frameHtml
      ? ZVX.docapi.frameHtml('<div class="page"><div class="page-body"></div></div>', doc.tc || 'tc-slate', doc.td || 'td-comfort')
      : '<!DOCTYPE html><html><body><div class="page"><div class="page-body"></div></div></body></html>';
    var fd = frame.contentDocument;
    fd.open();
    fd.write(html);
    fd.close();
    var splitter = ZVX.attachSplitter
      ? ZVX.attachSplitter({ frame: wrap.querySelector('.dg-preview'), split: split, rest: rest, key: key, def: 180, restMin: 200 })
      : null;
    return {
      show: function (bodyHtml) {
        var body = frame.contentDocument && frame.contentDocument.querySelector('.page-body');
        if (body) body.innerHTML = bodyHtml;
      },
      restore: function () { if (splitter && splitter.restore) splitter.restore(); }
    };
  }

  /** The preview's markup: the frame box and the splitter bar. */
  var HTML = '<div class="te-preview"><div class="dg-preview"><iframe title="プレビュー"></iframe></div><div class="dg-split"></div></div>';

  ZVX.structPreview = { create: create, HTML: HTML };
})();
