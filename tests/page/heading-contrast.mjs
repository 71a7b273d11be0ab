// Whether every heading stays readable: each heading part of the catalogue
// (its template and its variants), on the page and on each surface that
// paints its own ground (the dark ones, and a light panel inside a dark
// one), under every design and colour theme, in edit mode, in view mode
// and in the saved file. Shared by the WebKitGTK test and its look in
// Chromium.
//
// HEADING_PROBE(td, min) runs in the application page; for one design theme
// it measures, per colour theme, mode, surface and heading, the lowest WCAG
// contrast between a text run of the heading and the ground under it, and
// returns those below min. The
// ground is what paints below the text: the nearest background (a colour,
// or every colour of a gradient, which is striped or blended) of the text's
// element or an ancestor, and for the content of a layered block the ground
// of its background layer; a ground that is not opaque lies over the next.

/** WCAG's large-text minimum (headings are large text). */
export const MIN_CONTRAST = 3;

// Surfaces: a template holding a slot ("@") where the headings go.
const SURFACES = {
  page: '@',
  'page-header': '<header class="page-header">@</header>',
  cover: '<div class="cover">@</div>',
  'panel-invert': '<div class="panel invert"><div class="panel-title">強調</div>@</div>',
  // Light ink chosen for a dark background (a photo, a dark colour).
  'layers-ink-light': '<div class="zvx-layers h-m ink-light"><div class="lay bg" style="--lay-bg:#1d232b" data-bg="solid" data-c1="#1d232b"></div>' +
    '<div class="lay body pos-c-l">@</div></div>',
  'callout-warn': '<div class="callout is-warn"><div class="co-title">警告</div>@</div>',
  'web-cta': '<div class="web-cta">@</div>',
  'panel-in-invert': '<div class="panel invert"><div class="panel">@</div></div>',
};

export const HEADING_PROBE = `(async function (td, min) {
  const SURFACES = ${JSON.stringify(SURFACES)};
  const frames = () => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  // Every heading part's template and variants, each once.
  const kinds = [];
  const seen = new Set();
  for (const d of ZVX.registry) {
    if (d.cat !== '見出し') continue;
    const forms = [{ label: d.label, html: d.html }].concat(d.variants || []);
    for (const v of forms) {
      if (!v || typeof v.html !== 'string' || seen.has(v.html)) continue;
      seen.add(v.html);
      kinds.push({ name: d.type + (v.label && v.label !== d.label ? ' / ' + v.label : ''), html: v.html });
    }
  }
  const body = Object.entries(SURFACES).map(([s, tpl]) => '<div data-surface="' + s + '">' +
    tpl.replace('@', kinds.map((k, i) => '<div data-kind="' + i + '">' + k.html + '</div>').join('')) + '</div>').join('');

  const channel = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
  const lum = (c) => 0.2126 * channel(c[0]) + 0.7152 * channel(c[1]) + 0.0722 * channel(c[2]);
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const over = (top, under) => top.slice(0, 3).map((v, i) => v * top[3] + under[i] * (1 - top[3])).concat([1]);
  /** Every colour in a computed value, as [r, g, b, a] (0-255, alpha 0-1). */
  function colours(text) {
    const out = [];
    const re = /rgba?\\(([^)]*)\\)|color\\(srgb ([^)]*)\\)/g;
    let m;
    while ((m = re.exec(text))) {
      if (m[1] !== undefined) {
        const p = m[1].split(/[ ,\\/]+/).filter(Boolean).map(Number);
        out.push([p[0], p[1], p[2], p.length > 3 ? p[3] : 1]);
      } else {
        const p = m[2].split(/[ \\/]+/).filter(Boolean).map(Number);
        out.push([p[0] * 255, p[1] * 255, p[2] * 255, p.length > 3 ? p[3] : 1]);
      }
    }
    return out;
  }
  /** The grounds an element paints itself: gradient colours, else its colour; [] when it paints none. */
  function ownGround(el) {
    const cs = el.ownerDocument.defaultView.getComputedStyle(el);
    const img = cs.backgroundImage || '';
    if (/gradient\\(/.test(img)) return colours(img);
    const c = colours(cs.backgroundColor)[0];
    return c && c[3] > 0 ? [c] : [];
  }
  /** The opaque grounds under an element's text. */
  function groundsOf(el) {
    const stack = [];
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      let g = ownGround(n);
      // The content layer of a layered block lies over the block's background layer.
      if (!g.length && n.classList.contains('zvx-layers')) {
        const bg = n.querySelector(':scope > .lay.bg');
        if (bg) g = ownGround(bg);
      }
      if (!g.length) continue;
      stack.push(g);
      if (g.every((c) => c[3] >= 1)) break;
    }
    let under = [[255, 255, 255, 1]];  // the window behind everything
    for (let i = stack.length - 1; i >= 0; i--) {
      const next = [];
      for (const c of stack[i]) for (const u of under) next.push(c[3] >= 1 ? c : over(c, u));
      under = next;
    }
    return under;
  }
  /** The lowest contrast of any text run inside the heading. */
  function worst(root) {
    const doc = root.ownerDocument;
    const walker = doc.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    let low = Infinity, at = null;
    for (let t = walker.nextNode(); t; t = walker.nextNode()) {
      if (!/\\S/.test(t.data)) continue;
      const el = t.parentElement;
      const cs = doc.defaultView.getComputedStyle(el);
      if (cs.visibility === 'hidden' || cs.display === 'none' || el.getClientRects().length === 0) continue;
      const ink = colours(cs.color)[0];
      if (!ink || ink[3] === 0) continue;
      for (const g of groundsOf(el)) {
        const shown = ink[3] >= 1 ? ink : over(ink, g);
        const r = ratio(shown, g);
        if (r < low) { low = r; at = { text: t.data.trim().slice(0, 20), ink: cs.color, ground: 'rgb(' + g.slice(0, 3).map(Math.round).join(', ') + ')' }; }
      }
    }
    return { low, at };
  }
  function measure(doc) {
    const out = [];
    doc.querySelectorAll('[data-surface]').forEach((s) => {
      s.querySelectorAll('[data-kind]').forEach((k) => {
        const w = worst(k);
        if (w.at) out.push({ surface: s.getAttribute('data-surface'), kind: kinds[+k.getAttribute('data-kind')].name, low: w.low, at: w.at });
      });
    });
    return out;
  }

  const failures = [];
  let measured = 0;
  for (const [tc] of ZVX.docapi.COLOR_THEMES) {
    ZVX.docapi.loadFromHtml('<!DOCTYPE html><html><head><title>t</title></head><body class="' + tc + ' ' + td + '">' +
      '<div class="page"><div class="page-body">' + body + '</div></div></body></html>', null, 't.html');
    ZVX.editor.setMode('edit');
    await frames();
    const edit = measure(ZVX.docapi.frameDoc());
    ZVX.editor.setMode('view');
    await frames();
    const view = measure(ZVX.docapi.frameDoc());
    ZVX.editor.setMode('edit');
    const f = document.createElement('iframe');
    f.style.cssText = 'position:fixed;left:0;top:0;width:1100px;height:700px;visibility:hidden';
    document.body.appendChild(f);
    f.contentDocument.open(); f.contentDocument.write(ZVX.docapi.exportHtml(false)); f.contentDocument.close();
    await frames();
    const saved = measure(f.contentDocument);
    f.remove();
    for (const [mode, list] of [['edit', edit], ['view', view], ['saved', saved]]) {
      measured += list.length;
      for (const r of list) if (r.low < min) failures.push(Object.assign({ tc, td, mode }, r));
    }
  }
  return { kinds: kinds.map((k) => k.name), surfaces: Object.keys(SURFACES), measured, failures };
})`;
