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

/**
 * The overlay on a scrolled, zoomed page: the selection frame and the ↵
 * mark of a paragraph hit that paragraph, and after an image part is
 * inserted at the end and undone, the restored frame still lies on its
 * paragraph (not over the footer). Runs in the application page; resolves
 * to a list of misses (empty when everything lies where it belongs).
 */
export const SCROLL_PROBE = `(async function (zoom) {
  var ed = ZVX.editor;
  var fd = document.getElementById('docFrame').contentDocument;
  var fw = fd.defaultView;
  var frames = function () { return new Promise(function (r) { requestAnimationFrame(function () { requestAnimationFrame(r); }); }); };
  var misses = [];
  function hits(p, x, y) { var e = fd.elementFromPoint(x, y); return !!e && (e === p || p.contains(e)); }
  function check(what, p) {
    var ov = fd.getElementById('zvx-overlay');
    var r = ov.querySelector('.selr').getBoundingClientRect();
    // Zoomed in, the page scrolls sideways: its right edge may lie outside the view.
    var l = r.left + 4, t = r.top + 4, rt = Math.min(r.right - 4, document.getElementById('docFrame').clientWidth - 20), b = r.bottom - 4;
    if (!(hits(p, l, (t + b) / 2) && hits(p, rt, (t + b) / 2) && hits(p, (l + rt) / 2, t) && hits(p, (l + rt) / 2, b)))
      misses.push(what + ': frame ' + Math.round(r.top) + '..' + Math.round(r.bottom) + ' vs part ' +
        Math.round(ZVX.geometry.box(p).top) + '..' + Math.round(ZVX.geometry.box(p).bottom));
    var ps = [].slice.call(fd.querySelectorAll('.page-body > p'));
    var marks = [].slice.call(ov.querySelectorAll('.zvx-ov-fmt i')).filter(function (i) { return i.textContent === '↵'; });
    var vh = fw.innerHeight;
    marks.forEach(function (m, k) {
      var mb = m.getBoundingClientRect();
      var y = (mb.top + mb.bottom) / 2, x = mb.left - 2;
      if (y < 0 || y > vh || !ps[k]) return;
      if (!hits(ps[k], x, y)) misses.push(what + ': mark ' + k + ' at ' + Math.round(y));
    });
  }
  ed.setDocZoom(zoom);
  await frames();
  var ps = fd.querySelectorAll('.page-body > p');
  var p = ps[24];
  p.scrollIntoView();
  fw.scrollBy(0, -120);
  ed.select([p]);
  await frames();
  check('scrolled ' + Math.round(fw.scrollY), p);
  var last = ps[ps.length - 1];
  ed.select([last]);
  ed.insertHtmlRelative(last, ZVX.registry.find(function (d) { return d.type === 'figure'; }).html, 'after');
  await frames();
  ed.undo();
  await frames();
  await new Promise(function (r) { setTimeout(r, 150); });
  var back = ed.primary();
  if (back !== fd.querySelectorAll('.page-body > p')[ps.length - 1]) misses.push('undo: selection ' + (back && back.outerHTML.slice(0, 40)));
  else check('after undo ' + Math.round(fw.scrollY), back);
  ed.setDocZoom(1);
  return misses;
})`;

/** Paragraphs enough to scroll, a line break in some, and a footer. */
export const SCROLL_FIXTURE = (() => {
  let body = '';
  for (let i = 1; i <= 40; i++) body += `<p>段落 ${i}。${'行を折り返す長さの文章です。'.repeat(i % 4 + 1)}${i % 5 ? '' : '<br>改行のあと'}</p>`;
  return '<div class="page"><div class="page-body">' + body + '</div><footer class="page-footer"><p>フッター</p></footer></div>';
})();
