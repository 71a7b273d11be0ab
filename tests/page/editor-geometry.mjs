// The frame-placement probe shared by the Chromium and the WebKitGTK
// geometry tests. It runs inside the application page: zooms the document,
// selects a paragraph and checks the selection frame against what the engine
// hit-tests at the frame's edges, which is the part's visual box whatever
// the engine's client rectangles report under CSS zoom.
//
// The frame is the part's box grown by 3 px: one pixel inside the part's
// edge must hit the part, one pixel outside must not.
export const FRAME_PROBE = `(function (zoom) {
  var ed = ZVX.editor;
  var fd = document.getElementById('docFrame').contentDocument;
  ed.setDocZoom(zoom);
  var p = fd.querySelector('.page-body p');
  ed.select([p]);
  var r = fd.querySelector('#zvx-overlay .selr').getBoundingClientRect();
  var edge = { left: r.left + 3, right: r.right - 3, top: r.top + 3, bottom: r.bottom - 3 };
  var midX = (edge.left + edge.right) / 2, midY = (edge.top + edge.bottom) / 2;
  function hits(x, y) { var e = fd.elementFromPoint(x, y); return !!e && (e === p || p.contains(e)); }
  var out = {
    zoom: ed.getDocZoom(),
    inside: [hits(edge.left + 1, midY), hits(edge.right - 1, midY), hits(midX, edge.top + 1), hits(midX, edge.bottom - 1)],
    outside: [hits(edge.left - 1, midY), hits(edge.right + 1, midY), hits(midX, edge.top - 1), hits(midX, edge.bottom + 1)],
    width: Math.round(edge.right - edge.left)
  };
  ed.setDocZoom(1);
  out.width1 = Math.round(fd.querySelector('#zvx-overlay .selr').getBoundingClientRect().width - 6);
  return JSON.stringify(out);
})`;

/** The fixture: one paragraph wide enough to measure, between neighbours. */
export const FRAME_FIXTURE = '<div class="page"><div class="page-body">' +
  '<section class="block"><div class="title-section"><span class="sec-no">1</span><h2>見出し</h2></div>' +
  '<div class="indent"><p style="width:300px">枠の位置を測る段落です。ズームしても枠は段落の見た目の箱に重なります。</p></div></section>' +
  '</div></div>';
