// The live preview of the structure editors: a frame written once with the
// document's styles and themes, of which only .page-body is replaced after
// each change, above a splitter that remembers its height.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  // A page without its sheet look, so that a block's own corners show.
  var BARE_PAGE = '<div class="page" style="box-shadow:none;margin:0;min-height:0;border-radius:0;overflow:visible">' +
    '<div class="page-body" style="padding:14px"></div></div>';

  /**
   * Sets up the preview in `wrap` (which holds an iframe, a .dg-split bar
   * and is followed by `rest`).
   * @param {{def?: number, restMin?: number, bare?: boolean}} [opts]  the
   *   default height, the room kept for the fields, and a page without
   *   shadow, margin, minimum height or rounding
   * @returns {{show: function(string):void, restore: function():void, body: function():Element}}
   */
  function create(wrap, rest, key, opts) {
    var o = opts || {};
    var frame = wrap.querySelector('iframe');
    var split = wrap.querySelector('.dg-split');
    var doc = ZVX.doc || {};
    var page = o.bare ? BARE_PAGE : '<div class="page"><div class="page-body"></div></div>';
    var html = ZVX.docapi && ZVX.docapi.frameHtml
      ? ZVX.docapi.frameHtml(page, doc.tc || 'tc-slate', doc.td || 'td-comfort')
      : '<!DOCTYPE html><html><body>' + page + '</body></html>';
    var fd = frame.contentDocument;
    fd.open();
    fd.write(html);
    fd.close();
    var splitter = ZVX.attachSplitter
      ? ZVX.attachSplitter({ frame: wrap.querySelector('.dg-preview'), split: split, rest: rest, key: key,
        def: o.def || 180, restMin: o.restMin || 200 })
      : null;
    var pageBody = function () { return frame.contentDocument && frame.contentDocument.querySelector('.page-body'); };
    return {
      show: function (bodyHtml) {
        var body = pageBody();
        if (body) body.innerHTML = bodyHtml;
      },
      body: pageBody,
      restore: function () { if (splitter && splitter.restore) splitter.restore(); }
    };
  }

  /** The preview's markup: the frame box and the splitter bar. */
  var HTML = '<div class="te-preview"><div class="dg-preview"><iframe title="プレビュー"></iframe></div><div class="dg-split"></div></div>';

  ZVX.structPreview = { create: create, HTML: HTML };
})();
