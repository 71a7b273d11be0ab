// Part catalogue, rows 44-98: layout, panels, data and business forms.
// Registered as one block under row 44 (see parts.js for the order rule).
// Several pieces here are recognised only inside their parent (cells,
// columns, rows, tiles, cards, statistics): their templates are offered only
// where partFitsIn finds them recognised. Legacy rows (57-61, 77, 90) have no
// template; they exist so that older documents open with every piece known.
(function () {
  'use strict';
  const ZVX = (window.ZVX = window.ZVX || {});
  const K = ZVX.partKit;
  if (!K) { console.error('parts-layout: parts.js has not run'); return; }
  const { on, has, hasAny, tagIs, parentHas, parentHasAny, lines, LAYER, layered, hasContentLayer, SVG_CHECK } = K;
  const { alignOpt, blockOpts, FS_MUL_OPT, FS_MUL_VAR, ALIGN_NOTE_HEADING } = K;

  const self = (label, extra) => Object.assign({ sel: '', label }, extra || {});
  const LEGACY_COLS = ['cols-2', 'cols-3', 'cols-1to2', 'cols-2to1', 'cols-1to3', 'cols-auto'];

  /* {====================================================================
   * Rows 44-65: layout
   * ==================================================================== */

  const ALIGN_BLOCK = '中の文字をまとめて寄せる（左＝既定／中央／右。段落側で個別上書きも可）';
  const article = (head) => lines('<div class="block">', '  ' + head, '  <p>本文をここに書きます。</p>', '</div>');

  // Two-column list: a row is label cell + content cell; both cells are
  // containers, the row is the unit that is duplicated to add a line.
  const dlRow = (label, content) =>
    '<div class="dl-row"><div class="dl-k"><p>' + label + '</p></div><div class="dl-v">' + content + '</div></div>';
  const deflist = (cls, rows) => lines('<div class="' + cls + '">', ...rows.map((r) => '  ' + r), '</div>');
  const release = (head, item) => '<h4 class="title-md">' + head + '</h4><ul class="list-disc"><li><p>' + item + '</p></li></ul>';
  const DEFLIST_DEFAULT = deflist('deflist dl-w100 dl-rule', [
    dlRow('2026/06/04', release('見出し', '内容を書きます。')),
    dlRow('2026/05/21', '<p>内容を書きます。</p>'),
  ]);

  const COL_CELL = '<div><p>段の内容</p></div>';
  const cols = (n, style) => lines('<div class="cols" style="' + style + '">', ...Array(n).fill('  ' + COL_CELL), '</div>');

  // Vertical writing: --tate-h is the length of one vertical line, so every
  // block carries one; content lines sit between line feeds.
  const tate = (cls, h, body) => '<div class="zvx-tate ' + cls + '" style="--tate-h:' + h + '">\n' + body.join('\n') + '\n</div>';
  const TATE_LETTER = [
    '<h3 class="title-lg">◯◯のご案内</h3>',
    '<p>拝啓　盛夏の候、皆様にはますますご清祥のこととお喜び申し上げます。平素は格別のご高配を賜り、厚く御礼申し上げます。</p>',
    '<p>さて、このたび下記のとおり◯◯を催すこととなりました。日頃お世話になっている皆様と、ささやかながら親しく語り合う場にしたいと存じます。</p>',
    '<p>日時は<span class="tcy">7</span>月<span class="tcy">25</span>日（土）午後<span class="tcy">2</span>時から、会場は◯◯ホールです。</p>',
    '<p>ご多用中まことに恐縮ではございますが、万障お繰り合わせのうえご出席くださいますようお願い申し上げます。</p>',
    '<p>まずは略儀ながら、書中をもってご案内申し上げます。</p>',
    '<p class="u-right">敬具</p>',
  ];
  const TATE_PROGRAMME = [
    '<h4 class="title-md">式次第</h4>',
    '<ul class="list-disc"><li><p>開式の辞</p></li><li><p>主催者挨拶</p></li><li><p>来賓祝辞</p></li><li><p>閉式の辞</p></li></ul>',
  ];
  const TATE_CERTIFICATE = [
    '<h3 class="title-lg u-center">賞　状</h3>',
    '<p>山田　花子　殿</p>',
    '<p>あなたは本年度の業務において優れた成果を挙げ、職場の模範となりました。よってその功績をたたえ、ここに賞します。</p>',
    '<p class="u-right">令和八年七月十日</p>',
    '<p class="u-right">株式会社〇〇　代表取締役　〇〇　〇〇</p>',
  ];
  const TATE_TWO = [
    '<p>縦書きの文章を二段に分けて組みます。一段の長さはブロックの高さで決まり、入りきらない文字は次の段へ送られます。</p>',
    '<p>段の数や書体、高さは縦書きブロックの編集画面で変えられます。長い文章は段を増やすか、ブロックを分けてください。</p>',
  ];

  const TILE_CELL = '<div class="tile"><p>ブロックの内容</p></div>';
  const CARD_CELL = '<div class="card"><div class="ch"><span class="ck">' + SVG_CHECK + '</span><h4>カード</h4></div><p>本文。</p></div>';
  const STAT_CELL = '<div class="stat"><div class="num">123<span class="unit">件</span></div><div class="label">ラベル</div></div>';
  const tiles = (cls, w, cell) =>
    lines('<div class="' + cls + '" style="--tiles-w:' + w + '">', ...Array(3).fill('  ' + cell), '</div>');

  const layout = [
    {
      // No insertion wraps parts in a block on its own; a block exists only
      // where the user groups parts.
      type: 'block', label: 'コンテナ', cat: 'レイアウト', desc: '複数のパーツをまとめる器。まとめて移動・コピーできる',
      match: on('.block', (el) => tagIs(el, 'div') && has(el, 'block')),
      container: true,
      options: [alignOpt(ALIGN_BLOCK), ...blockOpts()],
      html: '<div class="block"></div>',
      variants: [
        { label: 'コンテナ', html: '<div class="block"></div>' },
        { label: '記事（大）', cat: '構造', desc: '大見出し＋本文のまとまり。器ごと移動・コピーできる', html: article('<h2 class="title-lg">大見出し</h2>') },
        { label: '記事（中）', cat: '構造', desc: '中見出し＋本文のまとまり。器ごと移動・コピーできる', html: article('<h3 class="title-md">中見出し</h3>') },
      ],
    },
    {
      type: 'indent', label: 'インデント', cat: 'レイアウト', desc: '見出しに揃える左インデントのコンテナ',
      match: on('.indent', (el) => tagIs(el, 'div') && has(el, 'indent')),
      container: true,
      options: [alignOpt(ALIGN_BLOCK), ...blockOpts()],
      html: '<div class="indent"></div>',
    },
    {
      type: 'frame', label: '枠', cat: 'レイアウト', desc: '枠線のみのコンテナ',
      match: on('.frame', (el) => has(el, 'frame')),
      container: true, wrap: true,
      options: blockOpts(), designEdit: { kind: 'frame' },
      html: '<div class="frame"><p>枠の中身。</p></div>',
    },
    {
      type: 'divider', label: '区切り線', cat: 'レイアウト', desc: '水平の区切り線（上下の余白は4段階から選べる）',
      match: on('.divider', (el) => has(el, 'divider')),
      options: [{
        key: 'mg', label: '上下の余白', note: '線の上と下にあける間隔です',
        group: [['', '標準'], ['dv-tight', '小さめ（半分）'], ['dv-tighter', 'とても小さい（1/4）'], ['dv-none', 'なし（0）']],
      }],
      html: '<hr class="divider" />',
      variants: [
        { label: '区切り線', html: '<hr class="divider" />' },
        { label: '区切り線(余白 小)', html: '<hr class="divider dv-tight" />' },
      ],
    },
    {
      type: 'spacer', label: 'スペーサー（余白）', cat: 'レイアウト',
      desc: '高さを持つ空白。ブロック間の間隔調整に（高さは mm 指定・印刷にも反映）。編集中のみ薄く可視化',
      match: on('.spacer', (el) => has(el, 'spacer')),
      // No class-less entry: the first one is the fallback.
      options: [{
        label: '高さ', note: '印刷でも同じ高さになります',
        group: [['spacer-sm', '小（8mm）'], ['spacer-md', '中（16mm）'], ['spacer-lg', '大（28mm）'], ['spacer-xl', '特大（44mm）']],
      }],
      html: '<div class="spacer spacer-md" aria-hidden="true"></div>',
    },
    {
      type: 'deflist', label: '2カラムリスト（ラベル＋内容）', cat: 'レイアウト',
      desc: '左にラベル（日付・項目名）、右に本文。左右どちらのセルにもパーツを置ける。更新履歴・仕様一覧などに',
      match: on('.deflist', (el) => has(el, 'deflist')),
      container: true,
      options: [
        {
          label: '左カラムの幅', note: '「内容に合わせる」は文字数ぶんだけ広がります。自由入力を書くとこの指定より優先します',
          group: [['', '内容に合わせる'], ['dl-w70', '70px'], ['dl-w100', '100px'], ['dl-w120', '120px'], ['dl-w150', '150px'],
            ['dl-w200', '200px'], ['dl-w240', '240px'], ['dl-w20p', '20%'], ['dl-w25p', '25%'], ['dl-w33p', '33%']],
        },
        { label: '罫線', group: [['', 'なし'], ['dl-rule', '行の下に線'], ['dl-grid', '行の下＋列の間に線'], ['dl-box', '全体を枠で囲む']] },
        { label: '行の間隔', group: [['', '標準'], ['dl-tight', '詰める'], ['dl-loose', '広め']] },
        { label: '縦の位置', group: [['', '上ぞろえ'], ['dl-mid', '中央ぞろえ']] },
        ...blockOpts(),
      ],
      colorEdit: [{ var: '--dl-rule', label: '罫線の色', sample: '#e3e8ef', note: '空欄ならカラーテーマの罫線色に従います' }],
      varEdit: [
        { var: '--dl-k', label: '左カラムの幅（自由入力）', placeholder: '例: 130px / 22% / max-content' },
        { var: '--dl-ph', label: '左右の間隔（自由入力）', placeholder: '例: 24px', note: '空欄なら 16px' },
      ],
      html: DEFLIST_DEFAULT,
      variants: [
        {
          label: '2カラムリスト（更新履歴）', html: deflist('deflist dl-w100 dl-rule', [
            dlRow('2026/06/04', release('Version 1.0.1 リリース', '変更した内容を書きます。')),
            dlRow('2026/05/21', release('Version 1.0.0 リリース', '変更した内容を書きます。')),
          ]),
        },
        {
          label: '2カラムリスト（用語と説明）', html: deflist('deflist', [
            dlRow('用語', '<p>説明を書きます。</p>'),
            dlRow('用語2', '<p>説明を書きます。</p>'),
          ]),
        },
      ],
    },
    {
      type: 'deflist-row', label: '2カラムリストの行', cat: 'レイアウト',
      desc: 'ラベルと内容の1行。選んで複製（Ctrl+D）すれば増やせる。左右のセルは個別に選べる',
      match: on('.dl-row', (el) => has(el, 'dl-row') && parentHas(el, 'deflist')),
      container: true, childTarget: ':scope > .dl-v',
      fields: [{ sel: ':scope > .dl-k > p', label: 'ラベル（左）', brk: true, optional: true }],
      html: dlRow('ラベル', '<p>内容を書きます。</p>'),
    },
    {
      type: 'deflist-k', label: 'ラベル列（左）', cat: 'レイアウト', desc: '2カラムリストの左セル。中にパーツを配置できる',
      match: on('.dl-k', (el) => has(el, 'dl-k') && parentHas(el, 'dl-row')),
      container: true, fixed: true, once: true,
    },
    {
      type: 'deflist-v', label: '内容列（右）', cat: 'レイアウト', desc: '2カラムリストの右セル。中にパーツを配置できる',
      match: on('.dl-v', (el) => has(el, 'dl-v') && parentHas(el, 'dl-row')),
      container: true, fixed: true, once: true,
    },
    {
      // The number of columns is the number of child cells: the columns
      // editor owns it, so there is no option for it here.
      type: 'cols', label: '段組み', cat: 'レイアウト',
      desc: '段数と幅の比を決めて内容を横に並べる。各段にパーツを入れる。高さを決めて段ごとに上下の位置も選べる',
      match: on('.cols', (el) => has(el, 'cols')),
      container: true, colsEdit: true,
      html: cols(2, '--cols-n:2'),
      variants: [
        { label: '段組み（2段・等幅）', html: cols(2, '--cols-n:2') },
        { label: '段組み（3段・等幅）', html: cols(3, '--cols-n:3') },
        { label: '段組み（2段・1:2）', html: cols(2, '--cols-n:2;--cols-t:1fr 2fr') },
        { label: '段組み（2段・2:1）', html: cols(2, '--cols-n:2;--cols-t:2fr 1fr') },
        { label: '段組み（2段・内容に合わせる＋残り）', html: cols(2, '--cols-n:2;--cols-t:max-content 1fr') },
        { label: '段組み（2段・高さ指定＋上下中央）', html: cols(2, '--cols-n:2;--cols-h:300px;--cols-ai:center') },
      ],
    },
    {
      type: 'tate', label: '縦書きブロック', cat: 'レイアウト',
      desc: '文書の中に縦書きの器を置く（案内状・式次第・賞状など）。高さ＝1行の長さ・段数・書体は専用の画面で決める',
      match: on('.zvx-tate', (el) => has(el, 'zvx-tate')),
      container: true, tateEdit: true, wrap: true,
      options: blockOpts('縦書きブロック全体を印刷するか'),
      html: tate('tate-mincho', '420px', ['<p>ここに縦書きの文章を書きます。</p>']),
      variants: [
        { label: '縦書きブロック（案内状）', html: tate('tate-mincho', '420px', TATE_LETTER) },
        { label: '縦書きブロック（式次第）', html: tate('tate-mincho', '320px', TATE_PROGRAMME) },
        { label: '縦書きブロック（賞状）', html: tate('tate-mincho', '420px', TATE_CERTIFICATE) },
        { label: '縦書きブロック（2段組み）', html: tate('tate-mincho tate-c2', '400px', TATE_TWO) },
      ],
    },
    {
      // No `wrap`: the template holds structural cells. There is no option
      // for the visual order either: HTML order is the order of selection,
      // moving, undo and reading aloud.
      type: 'tiles', label: 'ブロックを並べる', cat: 'レイアウト',
      desc: 'ブロックを横に並べ、入れ物の幅が足りなくなったら折り返す。幅・寄せ方・縦の揃えを指定できる（段数は決めない）',
      match: on('.tiles', (el) => has(el, 'tiles')),
      container: true,
      options: [
        { key: 'mode', label: '幅の決め方', group: [['', '伸縮（最小幅まで縮んで折り返す）'], ['tl-fixed', '幅を固定（縮まずに折り返す）']] },
        { key: 'wrap', label: '折り返し', group: [['', '折り返す'], ['tl-nowrap', '1行に収める']] },
        { key: 'dir', label: '並ぶ向き', group: [['', '横'], ['tl-dir-rrev', '横（逆順）'], ['tl-dir-col', '縦'], ['tl-dir-colrev', '縦（逆順）']] },
        {
          key: 'jc', label: '横の寄せ',
          group: [['', '左'], ['tl-jc-c', '中央'], ['tl-jc-e', '右'], ['tl-jc-between', '両端'], ['tl-jc-around', '均等（外側は半分）'], ['tl-jc-evenly', '等間隔']],
        },
        {
          key: 'ai', label: '縦の揃え',
          group: [['', '高さをそろえる'], ['tl-ai-t', '上ぞろえ'], ['tl-ai-c', '中央'], ['tl-ai-b', '下ぞろえ'], ['tl-ai-base', '文字のベースライン']],
        },
        {
          key: 'ac', label: '行の詰め方', note: '「高さ」を指定したときだけ選べます',
          group: [['', '上に詰める'], ['tl-ac-c', '中央'], ['tl-ac-e', '下'], ['tl-ac-between', '両端'], ['tl-ac-stretch', '高さを分け合う']],
          enableWhen: (v) => !!v['--tiles-h'],
        },
      ],
      varEdit: [
        { var: '--tiles-w', label: '幅', placeholder: '240px' },
        { var: '--tiles-gx', label: 'すき間（横）', placeholder: '既定' },
        { var: '--tiles-gy', label: 'すき間（縦）', placeholder: '既定' },
        { var: '--tiles-h', label: '高さ', placeholder: '未指定' },
      ],
      html: tiles('tiles', '240px', TILE_CELL),
      variants: [
        { label: 'ブロックを並べる', html: tiles('tiles', '240px', TILE_CELL) },
        { label: 'ブロックを並べる（幅を固定）', html: tiles('tiles tl-fixed', '240px', TILE_CELL) },
        { label: 'カードを並べる', html: tiles('tiles', '260px', CARD_CELL) },
        { label: '数値を並べる（KPI）', html: tiles('tiles', '150px', STAT_CELL) },
      ],
    },
    {
      type: 'tile', label: '並べる1マス', cat: 'レイアウト', desc: '「ブロックを並べる」の中の1マス。中にパーツを入れる',
      match: on('.tile', (el) => has(el, 'tile') && parentHas(el, 'tiles')),
      container: true, wrap: true,
      options: [
        { key: 'flex', label: 'このマスの伸び方', group: [['', '全体の設定に従う'], ['tl-grow', '余りを受け取って伸びる'], ['tl-nogrow', '伸びない'], ['tl-noshrink', '縮まない']] },
        { key: 'va', label: 'このマスの縦の位置', group: [['', '全体の設定に従う'], ['va-t', '上'], ['va-c', '中央'], ['va-b', '下'], ['va-f', '高さいっぱい']] },
      ],
      varEdit: [{ var: '--tile-w', label: 'このマスだけの幅' }],
      html: TILE_CELL,
    },
    {
      type: 'cols-legacy', label: '段組み（旧）', cat: 'レイアウト', desc: '旧パーツ。新規は「段組み」を使う（既存文書の編集用に残置）',
      match: on('.cols-2 .cols-3 .cols-1to2 .cols-2to1 .cols-1to3 .cols-auto', (el) => hasAny(el, LEGACY_COLS)),
      container: true,
    },
    {
      type: 'dropcap', label: 'ドロップキャップ', cat: 'テキスト', desc: '段落の先頭文字を大きく落とす（雑誌調）。既存文書の編集用',
      match: on('.dropcap', (el) => has(el, 'dropcap')),
      container: true,
    },
    {
      // Not a container: its children are bare spans that would each become
      // unknown parts.
      type: 'cluster', label: '横並び（旧）', cat: 'レイアウト', desc: '中身を横に並べる器。新規は「並べる（tiles）」を使う（既存文書の編集用に残置）',
      match: on('.cluster', (el) => has(el, 'cluster')),
    },
    {
      type: 'multicol', label: '段組みテキスト', cat: 'レイアウト', desc: '本文を2段に流す（狭いときは1段）。既存文書の編集用',
      match: on('.multicol', (el) => has(el, 'multicol')),
      container: true,
    },
    {
      type: 'indent-fixed', label: 'インデント（旧・固定幅）', cat: 'レイアウト',
      desc: '1em／2.4em／3.6em の固定インデント。新規は「インデント」を使う（既存文書の編集用に残置）',
      match: on('.indent1 .indent2 .indent3', (el) => hasAny(el, ['indent1', 'indent2', 'indent3'])),
      container: true,
    },
    {
      type: 'col', label: '列', cat: 'レイアウト', desc: '段組みの1段',
      match: on('div', (el) => tagIs(el, 'div') && (parentHas(el, 'cols') || parentHasAny(el, LEGACY_COLS))),
      fixed: true, container: true,
      options: [{
        label: '段の縦の位置', note: 'この段だけ上下の位置を変えます（段組みに高さがあるときに効きます）',
        group: [['', '段組み全体の設定にしたがう（既定）'], ['va-c', '上下の中央'], ['va-t', '上ぞろえ'], ['va-b', '下ぞろえ'], ['va-f', '高さいっぱい']],
      }],
    },
    {
      type: 'split', label: 'ラベル：値', cat: 'レイアウト', desc: '項目名と値を2列で並べる',
      match: on('.split', (el) => has(el, 'split')),
      pairEdit: { dt: 'dt', dd: 'dd' },
      html: '<dl class="split"><dt>項目</dt><dd>値</dd><dt>項目2</dt><dd>値2</dd></dl>',
    },
    {
      type: 'aside', label: '本文＋側注', cat: 'レイアウト', desc: '本文と側注の2カラム',
      match: on('.aside', (el) => has(el, 'aside')),
      container: true, childTarget: ':scope > div:first-child',
      fields: [{ sel: ':scope > .sidenote', label: '側注', multiline: true }],
      html: '<div class="aside"><div><p>本文。</p></div><div class="sidenote">側注。</div></div>',
    },
    {
      type: 'meta', label: '定義表', cat: 'レイアウト', desc: '枠付きの項目：値の表',
      match: on('.meta', (el) => has(el, 'meta')),
      pairEdit: { dt: 'dt', dd: 'dd', scope: ':scope > dl' },
      html: '<div class="meta"><dl><dt>項目</dt><dd>値</dd><dt>項目2</dt><dd>値2</dd></dl></div>',
    },
  ];

  /* }====================================================================
   * Rows 66-82: panels
   * ==================================================================== */

  const PANEL_URL = 'https://example.com/';
  const calloutKind = (el) => (has(el, 'is-warn') ? 'co-warn' : has(el, 'is-note') ? 'co-note'
    : has(el, 'is-info') ? 'co-info' : has(el, 'is-accent') ? 'co-acc' : 'co');
  const STICKY = {
    memo: '<div class="sticky st-memo"><b>📌 指示・補足</b><p>本文をここに書きます。</p></div>',
    q: '<div class="sticky st-q"><b>❓ 質問</b><p>質問内容をここに書きます。</p></div>',
    a: '<div class="sticky st-a"><b>✅ 回答</b><p>回答内容をここに書きます。</p></div>',
  };
  const titleArticle = (cls) => '<div class="' + cls + '"><div class="ta-h">見出し</div><div class="ta-b"><p>本文。</p></div></div>';
  const LAYERS_M = 'zvx-layers h-m ink-light';

  const panels = [
    {
      type: 'panel', label: 'パネル', cat: 'パネル', desc: '地色のあるパネル（タイトル＋本文）',
      match: on('.panel', (el) => has(el, 'panel')),
      container: true, wrap: true, wrapKeep: '.panel-title',
      fields: [{ sel: ':scope > .panel-title', label: 'パネルタイトル', brk: true, optional: true }],
      options: blockOpts(), designEdit: { kind: 'panel' },
      html: '<div class="panel"><div class="panel-title">パネル</div><p>本文。</p></div>',
      variants: [
        { label: 'パネル(標準)', html: '<div class="panel"><div class="panel-title">パネル</div><p>本文。</p></div>' },
        { label: 'パネル(強調)', html: '<div class="panel invert"><div class="panel-title">要点</div><p>本文。</p></div>' },
        { label: 'パネル(控えめ)', html: '<div class="panel quiet"><p>控えめな補足。</p></div>' },
        { label: 'パネル(URL)', html: '<div class="panel url"><div class="panel-title">URL</div><p><a href="' + PANEL_URL + '">' + PANEL_URL + '</a></p></div>' },
      ],
    },
    {
      // Its rp-* classes and --rp-* values are separate from the ribbon
      // heading's rb-*, so a ribbon heading in a ribbon panel inherits nothing.
      type: 'ribbon-panel', label: 'パネル(帯)', cat: 'パネル',
      desc: '帯見出しと同じ見た目の枠（淡い地・左の線）。中にパーツを置ける。地の色は選択・自由色・「なし」から決められる',
      match: on('.ribbon-panel', (el) => has(el, 'ribbon-panel')),
      container: true, wrap: true, wrapKeep: '.panel-title',
      fields: [{ sel: ':scope > .panel-title', label: 'パネルタイトル', brk: true, optional: true }],
      options: [{
        key: 'bg', label: '地の色', note: '自由色を入れるとこの選択より優先します',
        group: [['', 'テーマ淡色（既定）'], ['rp-accent', 'テーマ主色（濃い・白文字）'], ['rp-surface', '面の色（薄いグレー）'],
          ['rp-none', 'なし（左の線は残す）'], ['rp-plain', 'なし（左の線も消す）']],
      }, ...blockOpts()],
      colorEdit: [
        { var: '--rp-bg', label: '地の色（カスタム）', sample: '#e8eef6' },
        { var: '--rp-fg', label: '文字色（カスタム）', sample: '#2a527c' },
        { var: '--rp-line', label: '左の線の色（カスタム）', sample: '#3a6ea5' },
      ],
      designEdit: { kind: 'rp' },
      html: '<div class="ribbon-panel"><div class="panel-title">パネルタイトル</div><p>本文。</p></div>',
      variants: [
        { label: 'パネル(帯)', html: '<div class="ribbon-panel"><div class="panel-title">パネルタイトル</div><p>本文。</p></div>' },
        { label: 'パネル(帯・タイトル無し)', html: '<div class="ribbon-panel"><p>本文。</p></div>' },
        { label: 'パネル(帯・強調)', html: '<div class="ribbon-panel rp-accent"><div class="panel-title">要点</div><p>本文。</p></div>' },
        { label: 'パネル(帯・地なし)', html: '<div class="ribbon-panel rp-none"><div class="panel-title">パネルタイトル</div><p>本文。</p></div>' },
      ],
    },
    {
      type: 'title-article', label: '見出し付き枠', cat: 'パネル',
      desc: '見出しと本文を枠で囲む。見出しは左の列にも上の帯にもできる。中にパーツを置け、入れ子にもできる',
      match: on('.title-article', (el) => has(el, 'title-article')),
      container: true, childTarget: ':scope > .ta-b',
      fields: [{ sel: ':scope > .ta-h', label: '見出し', brk: true }],
      options: [
        { label: '見出しの見せ方', group: [['', '左の列（横並び）'], ['ta-bar', '上の帯（アクセント色）'], ['ta-bar-soft', '上の帯（淡色）']] },
        {
          key: 'tah', label: '見出し部分の地',
          group: [['', '見せ方に従う'], ['tah-accent', 'テーマ主色（濃い・白文字）'], ['tah-surface', '面の色（薄いグレー）'], ['tah-none', 'なし（地を付けない）']],
        },
        ...blockOpts(),
      ],
      colorEdit: [
        { var: '--tah-bg', label: '見出し部分の地（カスタム）', sample: '#e8eef6' },
        { var: '--tah-fg', label: '見出し部分の文字色（カスタム）', sample: '#2a527c' },
      ],
      designEdit: { kind: 'ta' },
      html: titleArticle('title-article'),
      variants: [
        { label: '見出し付き枠(左)', html: titleArticle('title-article') },
        { label: '見出し付き枠(上)', html: titleArticle('title-article ta-bar') },
        { label: '見出し付き枠(上 淡色)', html: titleArticle('title-article ta-bar-soft') },
      ],
    },
    {
      type: 'panel-title', label: '隣接タイトル', cat: '見出し',
      desc: 'すぐ下の内容に添えるタイトル。パネルの見出しや、入力欄の項目名に使う（不要なら選択して削除できる）',
      match: on('.panel-title', (el) => has(el, 'panel-title')),
      fields: [self('タイトル', { brk: true })],
      options: [
        { key: 'look', label: '見せ方', group: [['', '太字・主色'], ['pt-item', '小さめ・補助色']] },
        { key: 'mb', label: '下の余白', group: [['', '標準'], ['pt-mb0', 'なし（0）']] },
        FS_MUL_OPT, alignOpt(ALIGN_NOTE_HEADING),
      ],
      varEdit: [FS_MUL_VAR], designEdit: { kind: 'pt' },
      html: '<div class="panel-title">パネルタイトル</div>',
      variants: [
        { label: 'パネルタイトル', html: '<div class="panel-title">パネルタイトル</div>' },
        { label: '項目タイトル', html: '<div class="panel-title pt-item pt-mb0">項目名</div>' },
      ],
    },
    {
      // No template: it is recognised only inside a callout, so inserted
      // elsewhere it would be an unknown part.
      type: 'callout-title', label: '注記の見出し', cat: 'パネル', desc: 'パネル(注記)の見出し（不要なら選択して削除できる）',
      match: on('h4', (el) => tagIs(el, 'h4') && parentHas(el, 'callout')),
      fields: [self('見出し', { brk: true })],
    },
    {
      type: 'callout', label: 'パネル(注記)', cat: 'パネル', desc: '読者への注記（情報／警告）。アイコン付きで本文と区別できる',
      match: on('.callout', (el) => has(el, 'callout')),
      container: true, wrap: true, wrapKeep: 'h4',
      fields: [{ sel: ':scope > h4', label: '見出し', brk: true, optional: true }],
      options: blockOpts(), designEdit: { kind: calloutKind },
      html: '<div class="callout is-info"><h4>情報</h4><p>補足・参考の注記。</p></div>',
      variants: [
        { label: 'パネル(情報)', html: '<div class="callout is-info"><h4>情報</h4><p>補足・参考の注記。</p></div>' },
        { label: 'パネル(警告)', html: '<div class="callout is-warn"><h4>警告</h4><p>重要・取り消し不可などの注意喚起。</p></div>' },
      ],
    },
    {
      // Its three colours are fixed (they do not follow the colour theme)
      // and notes stay in saved documents.
      type: 'sticky', label: '付箋', cat: 'パネル',
      desc: '書き手どうしの申し送りメモ（指示・補足／質問／回答）。色は3種類で固定・保存した文書にも残る',
      match: on('.sticky', (el) => has(el, 'sticky')),
      autoWrap: { unless: 'stickies', wrap: '<div class="stickies"></div>' },
      fields: [
        { sel: ':scope > b', label: '見出し（絵文字＋ラベル）', brk: true },
        { sel: ':scope > p', label: '本文', multiline: true },
      ],
      html: STICKY.memo,
      variants: [
        { label: '付箋（指示・補足）', html: STICKY.memo },
        { label: '付箋（質問）', html: STICKY.q },
        { label: '付箋（回答）', html: STICKY.a },
      ],
    },
    {
      type: 'stickies', label: '付箋グループ（横並び）', cat: 'パネル',
      desc: '複数の付箋を横に並べて折り返し。位置＝左／中央／右で揃える（中に付箋を追加）',
      match: on('.stickies', (el) => has(el, 'stickies')),
      container: true,
      options: [{ label: '位置', group: [['', '左'], ['stickies-c', '中央'], ['stickies-r', '右']] }],
      html: lines('<div class="stickies">', '  ' + STICKY.memo, '  ' + STICKY.q, '  ' + STICKY.a, '</div>'),
    },
    {
      type: 'appeal', label: 'アピール', cat: 'パネル', desc: '大きめ文字の訴求ブロック',
      match: on('.appeal', (el) => has(el, 'appeal')),
      container: true, wrap: true, wrapKeep: '.big', designEdit: { kind: 'appeal' },
      html: '<div class="appeal"><div class="big">アピール</div><p>大きめ文字の訴求。</p></div>',
    },
    {
      // The appeal is a container: without this row its big heading would be
      // an unknown part.
      type: 'appeal-big', label: 'アピール見出し', cat: '見出し', desc: 'アピールパネルの大きな見出し（パネル内専用）',
      match: on('.big', (el) => has(el, 'big') && !!el.closest('.appeal')),
      fields: [self('見出し', { brk: true })],
      options: [FS_MUL_OPT, alignOpt(ALIGN_NOTE_HEADING)], varEdit: [FS_MUL_VAR],
    },
    {
      type: 'qa', label: 'Q&A', cat: 'パネル', desc: '質問と回答のペア',
      match: on('.qa', (el) => has(el, 'qa')),
      fields: [
        { sel: ':scope > .q', label: '質問', multiline: true },
        { sel: ':scope > .a', label: '回答', multiline: true },
      ],
      html: '<div class="qa"><div class="q">質問テキスト？</div><div class="a">回答テキスト。</div></div>',
    },
    {
      type: 'cards', label: 'カード一覧（旧）', cat: 'パネル',
      desc: '旧パーツ。新規は「ブロックを並べる（カードを並べる）」を使う（既存文書の編集用に残置）',
      match: on('.cards', (el) => has(el, 'cards')),
      container: true,
    },
    {
      type: 'card', label: 'カード', cat: 'パネル', desc: 'カード1枚（「カードを並べる」の中に入れる）',
      match: on('.card', (el) => tagIs(el, 'div') && has(el, 'card') && parentHasAny(el, ['cards', 'tiles'])),
      container: true, wrap: true, wrapKeep: '.ch',
      fields: [
        { sel: ':scope > .ch > h4', label: 'カード見出し', brk: true },
        { sel: ':scope > p', label: '本文', multiline: true, optional: true },
      ],
      designEdit: { kind: 'card' },
      html: CARD_CELL,
    },
    {
      type: 'card-head', label: 'カードの見出し行', cat: 'パネル', desc: 'カードの見出し行。文字はカード本体の編集画面から入力する',
      match: on('.ch', (el) => has(el, 'ch') && parentHas(el, 'card')),
      noTextEdit: true,
    },
    {
      type: 'layers', label: 'レイヤーブロック', cat: 'パネル',
      desc: '背景色・画像・模様・波を重ね、中に見出しや文章を置く（ヒーロー/帯。専用エディタ）',
      match: on('.zvx-layers', (el) => has(el, 'zvx-layers') && !has(el, 'page-header')),
      layersEdit: true, noTextEdit: true, container: true, childTarget: ':scope > .lay.body', canInside: hasContentLayer,
      html: layered('div', LAYERS_M, [LAYER.gradient, LAYER.bodyGeneric]),
      variants: [
        { label: 'レイヤーブロック（テーマ色）', html: layered('div', LAYERS_M, [LAYER.gradient, LAYER.bodyGeneric]) },
        { label: 'レイヤーブロック（テーマ色 + ドット模様）', html: layered('div', LAYERS_M, [LAYER.solid, LAYER.dots, LAYER.bodyGeneric]) },
        { label: 'レイヤーブロック（波カット）', html: layered('div', LAYERS_M, [LAYER.gradient, LAYER.wave, LAYER.bodyGeneric]) },
        { label: 'レイヤーブロック（背景なし）', html: layered('div', 'zvx-layers h-auto', [LAYER.bodyGeneric]) },
        {
          label: 'カバー/ヒーロー画像', desc: '全幅の背景写真＋暗幕＋中央の見出し。写真・暗さ・焦点・文字位置はレイヤー編集画面で変更できる',
          html: layered('div', LAYERS_M, [LAYER.photo, LAYER.scrim, LAYER.bodyHero]),
        },
        {
          label: 'レイヤーブロック（背景だけ・内容なし）', desc: '文章を入れない飾りの帯。背景を重ねるだけ（高さは編集画面で指定）',
          html: layered('div', 'zvx-layers h-s ink-light', [LAYER.gradient]),
        },
      ],
    },
    {
      type: 'lay-kicker', label: 'キッカー（レイヤーブロック内）', cat: 'パネル', desc: 'レイヤーブロックの中に置く小さなチップ見出し',
      match: on('.kicker', (el) => has(el, 'kicker') && !!el.closest('.lay.body')),
      fields: [self('キッカー', { brk: true })],
      html: '<div class="kicker">キッカー</div>',
    },
    {
      // Fixed: a second content layer would cover the first, so it can be
      // neither duplicated nor cut; inserting on it goes inside.
      type: 'lay-body', label: '内容レイヤー', cat: 'パネル',
      desc: 'レイヤーブロックの内容面。中に見出し・文章・ボタンなどを入れる（追加/削除はレイヤー編集画面）',
      match: on('.lay', (el) => has(el, 'lay') && has(el, 'body') && parentHas(el, 'zvx-layers')),
      container: true, fixed: true, once: true, noTextEdit: true,
    },
  ];

  /* }====================================================================
   * Rows 83-95: data
   * ==================================================================== */

  const TABLEWRAP = lines(
    '<div class="tablewrap">',
    '  <table class="table stripe">',
    '    <thead><tr><th>項目</th><th>A</th><th>B</th></tr></thead>',
    '    <tbody>',
    '      <tr><td class="key">行1</td><td>10</td><td>20</td></tr>',
    '      <tr><td class="key">行2</td><td>11</td><td>21</td></tr>',
    '    </tbody>',
    '  </table>',
    '</div>');

  const WEEKDAYS = ['日', '月', '火', '水', '木', '金', '土'];
  const wdClass = (wd) => (wd === 0 ? ' wd-sun' : wd === 6 ? ' wd-sat' : '');

  /**
   * A calendar in the calendar editor's format: weekday head row, then
   * weeks of cells; day cells count from 0 in data-i and are labelled "M/D"
   * on day 0 and on the first of a month, else "D".
   * @param {number} y
   * @param {number} mo  1-12
   * @param {number} d
   * @param {number} days
   * @param {number} wkst  0 Sunday, 1 Monday
   */
  function calendarTemplate(y, mo, d, days, wkst) {
    const start = new Date(y, mo - 1, d);
    const lead = (start.getDay() - wkst + 7) % 7;
    const total = Math.max(7, Math.ceil((lead + days) / 7) * 7);
    const pad = (n) => String(n).padStart(2, '0');
    const head = [];
    for (let c = 0; c < 7; c++) {
      const wd = (c + wkst) % 7;
      head.push('<th' + (wdClass(wd) ? ' class="' + wdClass(wd).trim() + '"' : '') + '>' + WEEKDAYS[wd] + '</th>');
    }
    const rows = [];
    for (let r = 0; r < total / 7; r++) {
      const cells = [];
      for (let c = 0; c < 7; c++) {
        const wd = (c + wkst) % 7;
        const i = r * 7 + c - lead;
        if (i < 0 || i >= days) { cells.push('<td class="cal-cell empty' + wdClass(wd) + '"></td>'); continue; }
        const day = new Date(y, mo - 1, d + i);
        const label = i === 0 || day.getDate() === 1 ? (day.getMonth() + 1) + '/' + day.getDate() : String(day.getDate());
        cells.push('<td class="cal-cell day' + wdClass(wd) + '" data-i="' + i + '"><span class="dn">' + label + '</span><div class="note"></div></td>');
      }
      rows.push('    <tr>' + cells.join('') + '</tr>');
    }
    return lines(
      '<table class="zvx-calendar" data-start="' + y + '-' + pad(mo) + '-' + pad(d) + '" data-days="' + days + '" data-wkst="' + wkst + '">',
      '  <thead><tr>' + head.join('') + '</tr></thead>',
      '  <tbody>', ...rows, '  </tbody>',
      '</table>');
  }

  /**
   * A one-day time schedule in the schedule editor's format: the date row
   * and one row per hour from `start` to `end`, each with an empty content cell.
   */
  function timeschedTemplate(y, mo, d, start, end) {
    const pad = (n) => String(n).padStart(2, '0');
    const wd = WEEKDAYS[new Date(y, mo - 1, d).getDay()];
    const count = end - start + 1;
    const rows = [];
    for (let h = start; h <= end; h++) {
      rows.push('    <div class="ts-row" data-d="0" data-h="' + h + '"><div class="ts-time">' + pad(h) + ':00</div><div class="ts-body"></div></div>');
    }
    return lines(
      '<div class="zvx-timesched" data-date="' + y + '-' + pad(mo) + '-' + pad(d) + '" data-start="' + start + '" data-end="' + end + '" data-count="' + count + '">',
      '  <div class="ts-day">',
      '    <div class="ts-date">' + y + '/' + pad(mo) + '/' + pad(d) + '(' + wd + ')</div>',
      ...rows,
      '  </div>',
      '</div>');
  }

  // Pie legend item N: its palette colour, raw value and shown percentage.
  const PIE_ITEMS = [48, 28, 24].map((v, i) =>
    '    <li style="--ch-c:var(--chart-' + (i + 1) + ')" data-v="' + v + '"><span class="pie-nm">項目' + (i + 1) + '</span><span class="pie-vl">' + v + '%</span></li>');
  const PIE_DISC = '<div class="pie-disc" style="background-image:conic-gradient(var(--chart-1) 0% 48%, var(--chart-2) 48% 76%, var(--chart-3) 76% 100%)"></div>';
  const pie = (donut) => lines(
    donut
      ? '<div class="zvx-pie pie-right pie-donut" style="--pie-size:200px;--pie-hole:58%" data-show="pct" data-pal="cat" data-mid-v="120" data-mid-t="合計">'
      : '<div class="zvx-pie pie-right" style="--pie-size:200px" data-show="pct" data-pal="cat">',
    '  <div class="pie-fig">' + PIE_DISC +
      (donut ? '<div class="pie-mid"><span class="pie-mid-v">120</span><span class="pie-mid-t">合計</span></div>' : '') + '</div>',
    '  <ol class="pie-legend">', ...PIE_ITEMS, '  </ol>',
    '</div>');
  const BAR_ROWS = [60, 70, 80].map((v, i) =>
    '  <div class="bar-row" style="--bar-p:' + v + '%;--ch-c:var(--accent)" data-v="' + v + '"><dt class="bar-lb">項目' + (i + 1) +
    '</dt><dd class="bar-track"><span class="bar-fill"><span class="bar-num">' + v + '%</span></span></dd></div>');
  const bar = (dir, sizes) => lines(
    '<dl class="zvx-bar bar-' + dir + ' val-in" style="' + sizes + '" data-max="100" data-pal="one" data-unit="%">', ...BAR_ROWS, '</dl>');

  /** Radar template: generated each time it is read, by the chart editor when it has loaded. */
  function radarTemplate() {
    const gen = ZVX.radarEditor && ZVX.radarEditor.genRadar;
    if (typeof gen === 'function') {
      try {
        const html = gen({
          size: 230, max: 10, rings: 5, ticks: false,
          axes: ['項目1', '項目2', '項目3', '項目4', '項目5'],
          series: [{ name: '系列1', color: '', vals: [7, 8, 6, 5, 9] }],
        });
        if (typeof html === 'string' && html.trim()) return html;
      } catch (e) { /* fall back to the empty chart below */ }
    }
    return '<div class="zvx-radar"></div>';
  }

  const data = [
    {
      type: 'tablewrap', label: 'テーブル', cat: 'データ', desc: '横に長くても収まる表（はみ出す分は横スクロール）',
      match: on('.tablewrap', (el) => has(el, 'tablewrap')),
      tableEdit: true,
      html: TABLEWRAP,
    },
    {
      type: 'table', label: 'テーブル（単体）', cat: 'データ', desc: '素の表（横スクロールしない）',
      match: on('table', (el) => tagIs(el, 'table') && has(el, 'table') && !parentHas(el, 'tablewrap')),
      tableEdit: true,
      html: lines('<table class="table"><tbody>', '  <tr><td class="key" style="width:160px;">項目</td><td>値</td></tr>', '</tbody></table>'),
    },
    {
      // Cells are fixed containers: parts go in, but rows, columns and merges
      // belong to the table editor; an empty cell keeps the table's shape.
      // The cell's own (nearest) table decides, so a calendar or a plain
      // table nested in a cell keeps its cells to itself.
      type: 'table-cell', label: 'セル', cat: 'データ', desc: 'テーブルのセル。中にパーツを配置できる。構造は右クリック→表の構造を編集',
      match: on('td th', (el) => {
        if (el.localName !== 'td' && el.localName !== 'th') return false;
        const t = el.closest('table');
        return !!t && has(t, 'table');
      }),
      container: true, fixed: true, fixedNoEmpty: true,
    },
    {
      type: 'calendar', label: 'カレンダー', cat: 'データ', desc: '曜日と日付のカレンダー表（開始日・日数を設定して自動生成）',
      match: on('.zvx-calendar', (el) => tagIs(el, 'table') && has(el, 'zvx-calendar')),
      calendarEdit: true, noTextEdit: true,
      html: calendarTemplate(2026, 7, 1, 31, 0),
    },
    {
      type: 'calendar-cell', label: '日付セル', cat: 'データ', desc: 'カレンダーの日付。ダブルクリックでメモを編集',
      match: on('.day', (el) => tagIs(el, 'td') && has(el, 'day') && !!el.closest('table.zvx-calendar')),
      fixed: true, fixedNoEmpty: true, noTextEdit: true,
    },
    {
      type: 'timesched', label: 'タイムスケジュール', cat: 'データ', desc: '日付と時間の予定表（開始時・時間数を設定して自動生成／各時間にパーツ挿入可）',
      match: on('.zvx-timesched', (el) => tagIs(el, 'div') && has(el, 'zvx-timesched')),
      timeschedEdit: true, noTextEdit: true,
      html: timeschedTemplate(2026, 7, 13, 9, 23),
    },
    {
      type: 'timesched-body', label: '予定セル', cat: 'データ', desc: 'タイムスケジュールの時間セル。中にパーツを配置できる',
      match: on('.ts-body', (el) => tagIs(el, 'div') && has(el, 'ts-body') && !!el.closest('.zvx-timesched')),
      container: true, fixed: true,
    },
    {
      type: 'stats', label: 'KPI（旧）', cat: 'データ', desc: '旧パーツ。新規は「ブロックを並べる（数値を並べる）」を使う（既存文書の編集用に残置）',
      match: on('.stats', (el) => has(el, 'stats')),
      container: true,
    },
    {
      type: 'stat', label: 'KPI項目', cat: 'データ', desc: '数値1項目（「数値を並べる」の中に入れる）',
      match: on('.stat', (el) => has(el, 'stat') && parentHasAny(el, ['stats', 'tiles'])),
      fields: [
        { sel: ':scope > .num', label: '数値（<span class="unit">単位</span> 可）' },
        { sel: ':scope > .label', label: 'ラベル', brk: true },
      ],
      html: '<div class="stat"><div class="num">100</div><div class="label">ラベル</div></div>',
    },
    {
      type: 'progress', label: 'プログレスバー', cat: 'データ', desc: '進捗率のバー表示',
      match: on('.progress', (el) => has(el, 'progress')),
      progressEdit: true,
      html: '<div class="progress"><span style="width:62%;">62%</span></div>',
    },
    {
      // Values live in the markup and only the editor writes them, so the
      // charts are not containers.
      type: 'pie', label: '円グラフ', cat: 'データ', desc: '割合を円で表す（ドーナツ可・凡例の位置・値の出し方・配色。専用エディタ）',
      match: on('.zvx-pie', (el) => has(el, 'zvx-pie')),
      pieEdit: true, noTextEdit: true,
      html: pie(false),
      variants: [
        { label: '円グラフ', html: pie(false) },
        { label: '円グラフ（ドーナツ・中央に合計）', html: pie(true) },
      ],
    },
    {
      type: 'bar', label: '棒グラフ', cat: 'データ', desc: '大小を棒で比べる（横棒・縦棒／目盛の最大値／値の位置／目盛線／配色。専用エディタ）',
      match: on('.zvx-bar', (el) => has(el, 'zvx-bar')),
      barEdit: true, noTextEdit: true,
      html: bar('h', '--bar-lw:72px;--bar-th:34px;--bar-gap:8px'),
      variants: [
        { label: '棒グラフ（横棒）', html: bar('h', '--bar-lw:72px;--bar-th:34px;--bar-gap:8px') },
        { label: '棒グラフ（縦棒）', html: bar('col', '--bar-len:180px;--bar-gap:14px') },
      ],
    },
    {
      type: 'radar', label: 'レーダーチャート', cat: 'データ', desc: '複数の項目のバランスを見る（軸3〜10本・系列3つまで・目盛の数値。専用エディタ）',
      match: on('.zvx-radar', (el) => has(el, 'zvx-radar')),
      radarEdit: true, noTextEdit: true,
      get html() { return radarTemplate(); },
    },
  ];

  /* }====================================================================
   * Rows 96-98: business forms (the amounts are text; nothing is computed)
   * ==================================================================== */

  const INV_PARTIES = lines(
    '<div class="inv-parties">',
    '  <div class="inv-to">',
    '    <span class="inv-to-name">株式会社〇〇　御中</span>',
    '    <div class="inv-to-addr">〒000-0000　東京都〇〇区〇〇1-2-3</div>',
    '    <div class="inv-subject"><span class="inv-l">件名：</span><span class="inv-subject-v">〇〇の件</span></div>',
    '  </div>',
    '  <div class="inv-from">',
    '    <div class="inv-from-name">〇〇デザイン株式会社</div>',
    '    <div class="inv-from-addr">〒000-0000　東京都〇〇区〇〇4-5-6<br>TEL 03-0000-0000</div>',
    '    <div class="inv-reg">登録番号 T0000000000000</div>',
    '  </div>',
    '</div>');
  const sumRow = (cls, l, v) => '  <div class="inv-sum-row ' + cls + '"><span class="inv-l">' + l + '</span><span class="inv-v">' + v + '</span></div>';

  const forms = [
    {
      type: 'inv-parties', label: '宛先／発行者', cat: '帳票',
      desc: '左＝宛先（○○御中・住所・件名）／右＝発行者（自社名・住所・登録番号）の2カラム',
      match: on('.inv-parties', (el) => has(el, 'inv-parties')),
      fields: [
        { sel: ':scope .inv-to-name', label: '宛先（○○御中）' },
        { sel: ':scope .inv-to-addr', label: '宛先 住所（改行は <br>）', multiline: true },
        { sel: ':scope .inv-subject-v', label: '件名', brk: true },
        { sel: ':scope .inv-from-name', label: '発行者名' },
        { sel: ':scope .inv-from-addr', label: '発行者 住所・連絡先（改行は <br>）', multiline: true },
        { sel: ':scope .inv-reg', label: '登録番号' },
      ],
      html: INV_PARTIES,
    },
    {
      type: 'inv-total', label: 'ご請求金額枠', cat: '帳票', desc: 'ラベル＋大きな金額の横並び枠（合計を強調）',
      match: on('.inv-total', (el) => has(el, 'inv-total')),
      fields: [
        { sel: ':scope > .inv-total-lbl', label: 'ラベル（ご請求金額 等）' },
        { sel: ':scope > .inv-total-amt', label: '金額' },
      ],
      html: '<div class="inv-total"><span class="inv-total-lbl">ご請求金額（税込）</span><span class="inv-total-amt">¥522,500</span></div>',
    },
    {
      type: 'inv-sum', label: '集計（小計・税・合計）', cat: '帳票', desc: '小計・消費税・合計の右寄せ2列（合計を強調）',
      match: on('.inv-sum', (el) => has(el, 'inv-sum')),
      fields: [
        { sel: ':scope .r-sub .inv-v', label: '小計' },
        { sel: ':scope .r-tax .inv-l', label: '消費税ラベル' },
        { sel: ':scope .r-tax .inv-v', label: '消費税額' },
        { sel: ':scope .r-total .inv-v', label: '合計' },
      ],
      html: lines('<div class="inv-sum">',
        sumRow('r-sub', '小計', '¥475,000'),
        sumRow('r-tax', '消費税（10%）', '¥47,500'),
        sumRow('r-total grand', '合計', '¥522,500'),
        '</div>'),
    },
  ];

  K.calendarTemplate = calendarTemplate;
  K.timeschedTemplate = timeschedTemplate;
  K.register(44, [...layout, ...panels, ...data, ...forms]);
})();
