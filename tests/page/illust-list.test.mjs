// The illustration-list format: markup written from a layout record, the
// record comment, reading both back (older and hand-written markup too),
// records from documents checked and escaped, flattening a cell into one
// SVG, and the free-text fields' actions.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startEditing, loadBody } from './editing-kit.mjs';

let s;

before(async () => { s = await startEditing(); });
after(async () => { await s?.stop(); });

const HEAD = '<svg version="1.1" xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" x="0px" y="0px" ' +
  'width="100%" height="100%" ';

test('markup of a grid: container classes, indents, illust and rule cells, rule offsets on the rule board', async () => {
  const html = await s.page.evaluate(() => ZVX.illustEditor.genIllustHtml({
    cols: 2, heightClass: 'illustH160', useAvoid: true, margin0: true, rows: [[
      { kind: 'illust', text: 'A<B\nC', layers: [{ iconId: 'svg_歯車', offX: 20, offY: -10 }] },
      { kind: 'rule', ruleClass: 'ruleH50', layers: [{ iconId: 'svg_罫線H50_横', offX: 20, offY: -10, scale: 150, rotClass: 'rotate90' }] },
    ], [{ kind: 'illust', text: '', layers: [] }, { kind: 'rule', ruleClass: 'ruleWH50', layers: [] }]],
  }));
  assert.equal(html, [
    '<div class="avoid illustList colmun2 illustH160 margin0">',
    '  <div>',
    '    <div class="illust">',
    '      <div class="illustArea">',
    '          ' + HEAD + 'viewbox="0 0 141.73 141.73" enable-background="new 0 0 141.73 141.73" xml:space="preserve" style="overflow:visible;">',
    '            <g transform="translate(20 -10)"><use xlink:href="#svg_歯車" /></g>',
    '          </svg>',
    '        </div>',
    '      <div class="nameArea">A&lt;B<br />C</div>',
    '    </div>',
    '    <div class="ruleH50" style="position:relative;">',
    '      ' + HEAD + 'viewbox="0 0 100 50" enable-background="new 0 0 100 50" xml:space="preserve" preserveaspectratio="none" ' +
      'style="position:absolute;overflow:visible;transform:rotate(90deg) scale(1.5);" class="rotate90">',
    '        <g transform="translate(14.111 -3.528)"><use xlink:href="#svg_罫線H50_横" /></g>',
    '      </svg>',
    '    </div>',
    '  </div>',
    '  <div>',
    '    <div class="illust">',
    '      <div class="illustArea"></div>',
    '      <div class="nameArea"></div>',
    '    </div>',
    '    <div class="ruleWH50"></div>',
    '  </div>',
    '</div>',
  ].join('\n'));
});

test('reading parts back: the record comment first, else the markup; older markup and defaults', async () => {
  const cases = [
    // [name, part html, expected {cols, heightClass, useAvoid, margin0}, expected cells [kind, ruleClass, text, icon ids]]
    ['written markup without a comment', null, { cols: 2, heightClass: 'illustH160', useAvoid: true, margin0: true },
      [['illust', 'rule', 'A<B\nC', ['svg_歯車']], ['rule', 'ruleH50', '', ['svg_罫線H50_横']], ['illust', 'rule', '', []], ['rule', 'ruleWH50', '', []]]],
    ['a comment without rows is ignored', '<div class="illustList colmun3"><!-- zvx:illust {"cols":9} --><div><div class="rule50"></div>' +
      '<div class="illust rule"><div class="illustArea"><svg><use href="#svg_星"></use></svg></div><div class="nameArea">x</div></div></div></div>',
    { cols: 3, heightClass: '', useAvoid: false, margin0: false },
    [['rule', 'ruleWH50', '', []], ['illust', 'rule', 'x', ['svg_星']], ['illust', 'rule', '', []]]],
    ['the comment wins over the markup', '<div class="illustList colmun3"><!-- zvx:illust {"cols":2,"rows":[[{"kind":"rule","ruleClass":"ruleW50"}]]} -->' +
      '<div><div class="rule"></div></div></div>', { cols: 2, heightClass: '', useAvoid: true, margin0: false },
    [['rule', 'ruleW50', '', []], ['illust', 'rule', '', []]]],
    ['no rows at all: one blank row', '<div class="illustList colmun99 avoid"></div>', { cols: 15, heightClass: '', useAvoid: true, margin0: false },
      Array(15).fill(['illust', 'rule', '', []])],
  ];
  const written = await s.page.evaluate(() => ZVX.illustEditor.genIllustHtml({
    cols: 2, heightClass: 'illustH160', useAvoid: true, margin0: true, rows: [[
      { kind: 'illust', text: 'A<B\nC', layers: [{ iconId: 'svg_歯車' }] },
      { kind: 'rule', ruleClass: 'ruleH50', layers: [{ iconId: 'svg_罫線H50_横' }] },
    ], [{}, { kind: 'rule', ruleClass: 'ruleWH50' }]] }));
  for (const [name, html, head, cells] of cases) {
    const st = await s.page.evaluate((h) => {
      const t = document.createElement('template');
      t.innerHTML = h;
      return ZVX.illustList.stateFromPart(t.content.firstElementChild);
    }, html || written);
    const { rows, ...rest } = st;
    assert.deepEqual(rest, head, name);
    assert.deepEqual(rows.flat().map((c) => [c.kind, c.ruleClass, c.text, c.layers.map((l) => l.iconId)]), cells, name);
  }
});

test('a record from a document is checked: sets, ranges, icons of the store; nothing it holds reaches the markup raw', async () => {
  const r = await s.page.evaluate(() => {
    const rec = {
      cols: '4" onclick="x', heightClass: 'illustH120 evil', useAvoid: 'yes', margin0: 1,
      rows: [[
        { kind: 'rule" x="', ruleClass: 'ruleH50 bad', text: '</div><img src=x onerror=alert(1)>',
          layers: [{ iconId: 'svg_歯車', rotClass: 'rotate90" onload="x', offX: '1e9', offY: 'x', scale: 9999 },
            { iconId: 'svg_no_such_icon' }, { iconId: 'svg_a"><script>' },
            { iconId: 'svg_フリーテキスト', text: '<b>&', fontSize: 250, color: '"><script>x</script>', bold: 'no' }] },
      ]],
    };
    const t = document.createElement('template');
    t.innerHTML = '<div class="illustList"><!--' + ZVX.illustList.commentText(rec) + '--></div>';
    const st = ZVX.illustList.stateFromPart(t.content.firstElementChild);
    const html = ZVX.illustEditor.genIllustHtml(st);
    const parsed = document.createElement('template');
    parsed.innerHTML = html;
    return {
      st: { cols: st.cols, heightClass: st.heightClass, useAvoid: st.useAvoid, margin0: st.margin0, cell: st.rows[0][0] },
      scripts: parsed.content.querySelectorAll('script, img, [onload], [onclick], [onerror]').length,
      fill: parsed.content.querySelector('text').getAttribute('fill'),
      text: parsed.content.querySelector('text').textContent,
      name: parsed.content.querySelector('.nameArea').textContent,
    };
  });
  assert.deepEqual(r.st, { cols: 5, heightClass: '', useAvoid: true, margin0: false, cell: {
    kind: 'illust', ruleClass: 'rule', text: '</div><img src=x onerror=alert(1)>', layers: [
      { iconId: 'svg_歯車', rotClass: '', offX: 1e9, offY: 0, scale: 400 },
      { iconId: 'svg_フリーテキスト', rotClass: '', offX: 0, offY: 0, scale: 100, text: '<b>&', fontSize: 36, color: '"><script>x</script>' },
    ] } });
  assert.equal(r.scripts, 0);
  assert.equal(r.fill, '"><script>x</script>');
  assert.equal(r.text, '<b>&');
  assert.equal(r.name, '</div><img src=x onerror=alert(1)>');
});

test('a caption holding "-->" survives saving the document and opening it again', async () => {
  await loadBody(s.page, '<p>x</p>');
  const r = await s.page.evaluate(async () => {
    const st = { cols: 2, rows: [[{ text: 'a --> b <!-- c', layers: [{ iconId: 'svg_星' }] }, {}]] };
    const body = ZVX.docapi.frameDoc().querySelector('.page-body');
    const t = document.createElement('template');
    t.innerHTML = ZVX.illustEditor.genIllustHtml(st);
    const el = t.content.firstElementChild;
    el.insertBefore(document.createComment(ZVX.illustList.commentText(ZVX.illustList.normState(st))), el.firstChild);
    body.innerHTML = el.outerHTML;
    const html = await ZVX.docapi.exportHtml();
    ZVX.docapi.loadFromHtml(html, null, 'again.html');
    const again = ZVX.docapi.frameDoc().querySelector('.illustList');
    return { text: ZVX.illustList.stateFromPart(again).rows[0][0].text, comment: again.firstChild.nodeType, sprite: html.includes('id="svg_星"') };
  });
  assert.deepEqual(r, { text: 'a --> b <!-- c', comment: 8, sprite: true });
});

test('flattening a cell: one svg per layer with prefixed ids, transforms about the board centre', async () => {
  const r = await s.page.evaluate(() => {
    const C = ZVX.illustCell;
    ZVX.icons.src.svg_grad = '<svg id="svg_grad" viewBox="0 0 10 10"><defs><linearGradient id="g1"></linearGradient></defs>' +
      '<rect id="r" width="10" height="10" fill="url(#g1)"/><use href="#r"/></svg>';
    const flat = C.cellToFlatSvg({ layers: [{ iconId: 'svg_grad', rotClass: 'reverseX', scale: 50, offX: 3, offY: 0 },
      { iconId: 'svg_grad' }, { iconId: 'svg_gone' }] });
    delete ZVX.icons.src.svg_grad;
    const box = C.contentBox({ layers: [{ iconId: 'svg_罫線_枠', offX: 40, scale: 20 }] });
    return {
      gs: [...flat.children].map((g) => g.getAttribute('transform')),
      ids: [...flat.querySelectorAll('[id]')].map((e) => e.id),
      fills: [...flat.querySelectorAll('rect')].map((e) => e.getAttribute('fill')),
      hrefs: [...flat.querySelectorAll('use')].map((e) => e.getAttribute('href')),
      vb: flat.getAttribute('viewBox'),
      box: box && [box.x, box.y, box.w, box.h].map(Math.round),
      empty: C.contentBox({ layers: [] }),
    };
  });
  assert.deepEqual(r.gs, ['translate(70.865 70.865) scale(-1 1) scale(0.5) translate(-70.865 -70.865) translate(3 0)', null]);
  assert.deepEqual(r.ids, ['l0_g1', 'l0_r', 'l1_g1', 'l1_r']);
  assert.deepEqual(r.fills, ['url(#l0_g1)', 'url(#l1_g1)']);
  assert.deepEqual(r.hrefs, ['#l0_r', '#l1_r']);
  assert.equal(r.vb, '0 0 141.73 141.73');
  assert.deepEqual(r.box, [3, 3, 136, 136], 'the box leaves out the offset and the scaling');
  assert.equal(r.empty, null);
});

test('free-text fields: actions on their layer only, sizes kept in range', async () => {
  const r = await s.page.evaluate(() => {
    const C = ZVX.illustCell;
    const layers = [C.newLayer('svg_星'), Object.assign(C.newLayer('svg_フリーテキスト'), { fontSize: 198, color: '#ff0000' })];
    const el = (v, extra) => Object.assign({ value: v, checked: false, getAttribute: (n) => (extra || {})[n] ?? null }, extra);
    const steps = [
      ['LFS1', el('', { 'data-d': '4' }), 'click'],
      ['LFS1-set', el('250'), 'change'],
      ['LFS1-set', el('12'), 'change'],
      ['LTX1', el('a\nb'), 'input'],
      ['LBOLD1', Object.assign(el(''), { checked: true }), 'change'],
      ['LCOLDEF1', el(''), 'click'],
      ['LFS0', el('', { 'data-d': '4' }), 'click'],
      ['LTX1', el('x'), 'click'],
      ['BOGUS1', el(''), 'change'],
    ];
    const out = steps.map(([act, e, type]) => [C.ftApply(act, e, layers, type), layers[1].fontSize]);
    const fields = document.createElement('div');
    fields.innerHTML = C.ftFieldsHtml(layers[1], 1, '') + C.ftFieldsHtml(layers[0], 0, '');
    return { out, last: layers[1], star: layers[0], acts: [...fields.querySelectorAll('[data-act]')].map((x) => x.getAttribute('data-act')) };
  });
  assert.deepEqual(r.out, [['render', 36], ['render', 36], ['render', 12], ['live', 12], ['render', 12], ['render', 12], ['', 12], ['', 12], ['', 12]]);
  assert.deepEqual(r.last, { iconId: 'svg_フリーテキスト', rotClass: '', offX: 0, offY: 0, scale: 100, text: 'a\nb', fontSize: 12, bold: true });
  assert.deepEqual(r.star, { iconId: 'svg_星', rotClass: '', offX: 0, offY: 0, scale: 100 });
  assert.deepEqual(r.acts, ['LTX1', 'LFS1', 'LFS1', 'LFS1', 'LFS1', 'LFS1-set', 'LBOLD1', 'LCOL1']);
  assert.deepEqual(s.errors, []);
});
