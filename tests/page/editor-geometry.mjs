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

/**
 * The print estimate's probe, for the Chromium and the WebKitGTK tests: a
 * block that is the whole document, then the same block after 400 px of
 * content, each measured at the given document zoom. Returns the offered
 * heights and notes of "用紙1ページ分" and "このページの残り".
 */
export const ESTIMATE_PROBE = `(function (zoom) {
  var ed = ZVX.editor, L = ZVX.layersEditor;
  function open(body) {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head></head><body class="tc-slate td-comfort">' +
      '<div class="page"><div class="page-body">' + body + '</div></div></body></html>', null, 't.html');
    ed.setMode('edit');
    ed.setDocZoom(zoom);
    var blk = ZVX.docapi.frameDoc().getElementById('blk');
    var p = L.paginate(blk.ownerDocument, blk);
    return { one: L.onePageHeight(blk), rest: L.restOfPageHeight(blk), y: Math.round(p.yOf(blk) * 10) / 10 };
  }
  var out = { empty: open('<div id="blk" style="height:50px"></div>') };
  out.after400 = open('<div style="height:400px"></div><div id="blk" style="height:50px"></div>');
  out.zoom = ed.getDocZoom();
  out.full = L.pageFullPx();
  ed.setDocZoom(1);
  return JSON.stringify(out);
})`;

/**
 * What the estimate's probe must find in either engine at any zoom: an
 * empty document has nothing before its first block, a block after 400 px
 * of content has exactly those 400 px before it.
 */
export function checkEstimate(assert, res) {
  const whole = Math.round(res.full) - 6;
  assert.equal(res.empty.y, 0, `zoom ${res.zoom}: the first block starts the flow`);
  assert.deepEqual(res.empty.one, { h: whole + 'px', note: '（用紙1ページ分）' }, `zoom ${res.zoom}`);
  assert.deepEqual(res.empty.rest, { h: whole + 'px', note: '（このページの残り＝用紙1ページ分）' }, `zoom ${res.zoom}`);
  assert.equal(res.after400.y, 400, `zoom ${res.zoom}`);
  assert.equal(res.after400.rest.h, Math.round(res.full - 400) - 6 + 'px', `zoom ${res.zoom}`);
  assert.equal(res.after400.rest.note, '（用紙1ページ分から 前の内容 400px を引いた残り）', `zoom ${res.zoom}`);
  assert.equal(res.after400.one.h, whole + 'px', `zoom ${res.zoom}`);
  assert.match(res.after400.one.note, /^（用紙1ページ分） ※このページには前に 400px の内容があるので、/, `zoom ${res.zoom}`);
}
