// Part catalogue, rows 99-126: diagrams, illustration and link, images and
// video, attachments. Registered as one block under row 99 (see parts.js).
// Most of these parts are written by dedicated editors; the templates are
// the starting content those editors read back.
//
// ORDER PARTS: "figure" (row 116) is registered before the drawing, QR,
// video, video-link, YouTube and audio figures so that the insert dialog
// lists plain images first, and therefore excludes their classes.
//
// The QR-code template is generated once, when this file runs, with ZVX.qr
// (load js/qr first); without the encoder it is a bare figure carrying only
// the text in data-qr.
(function () {
  'use strict';
  const ZVX = (window.ZVX = window.ZVX || {});
  const K = ZVX.partKit;
  if (!K) { console.error('parts-diagram: parts.js has not run'); return; }
  const { on, has, hasAny, tagIs, parentHas, lines, esc, SVG_ARROW, blockOpts, isSlotChild } = K;
  const IMG = ZVX.IMG_PLACEHOLDER;
  const self = (label, extra) => Object.assign({ sel: '', label }, extra || {});

  /* {====================================================================
   * Rows 99-113: diagrams
   * ==================================================================== */

  const stage = (name) => '<div class="stage"><div class="sh">' + name + '</div><p>説明</p></div>';
  const ARW = '<div class="arw">' + SVG_ARROW + '</div>';
  const PIPELINE = lines('<div class="pipeline">',
    '  ' + stage('入力'), '  ' + ARW, '  ' + stage('処理'), '  ' + ARW, '  ' + stage('出力'), '</div>');

  const child = (t) => '<div class="nested tone-accent"><div class="nested-title">' + t + '</div><p>本文</p></div>';
  const NESTED = lines('<div class="nested tone-accent">',
    '  <div class="nested-title">親</div>',
    '  <div class="row">', '    ' + child('子A'), '    ' + child('子B'), '  </div>',
    '</div>');

  const GANTT = lines('<div class="gantt">',
    '  <div class="scale"><div class="lead-cell">作業</div><div class="ticks"><span>4月</span><span>5月</span><span>6月</span></div></div>',
    '  <div class="task"><div class="name">調査</div><div class="track"><div class="bar prog" style="left:2%;width:30%;">' +
      '<span class="fill" style="width:60%;"></span><span class="lab"><span class="p">60%</span></span></div></div></div>',
    '  <div class="task"><div class="name">設計</div><div class="track"><div class="bar" style="left:32%;width:34%;"></div></div></div>',
    '</div>');

  const MX_PANEL = '<div class="panel"><div class="panel-title">見出し</div><p>説明</p></div>';
  const MATRIX = lines('<div class="matrix mx-c2 mx-rowhead">',
    '  <div class="mx-col">列見出し1</div>', '  <div class="mx-col">列見出し2</div>',
    '  <div class="mx-row">行見出し1</div>', '  ' + MX_PANEL, '  ' + MX_PANEL,
    '  <div class="mx-row">行見出し2</div>', '  ' + MX_PANEL, '  ' + MX_PANEL,
    '</div>');

  const FLOW = lines('<ul class="flow">',
    '  <li><div class="node"><span class="ico"><svg viewBox="0 0 24 24"><path d="M12 2 2 7l10 5 10-5-10-5z"/></svg></span>' +
      '<div class="nbody"><span class="nm">全体</span><br /><span class="ds">説明</span></div></div></li>',
    '</ul>');

  const FS = lines('<ul class="fs">',
    '  <li data-icon="📁">C:\\Project<div class="desc">トップ。</div>',
    '    <ul>',
    '      <li data-icon="📁">10_入力<div class="desc">監視フォルダ。</div></li>',
    '      <li data-icon="📁">20_出力<div class="desc">出力先。</div></li>',
    '    </ul>',
    '  </li>',
    '</ul>');

  const diagrams = [
    {
      // Not a container: its stages are fixed pieces and its structure
      // belongs to the pipeline editor; paragraphs in it are never parts.
      type: 'pipeline', label: 'パイプライン', cat: '図解', desc: 'ステージ→矢印→ステージの流れ図',
      match: on('.pipeline', (el) => has(el, 'pipeline')),
      pipelineEdit: true, noTextEdit: true,
      html: PIPELINE,
    },
    {
      type: 'nested', label: '入れ子ブロック', cat: '図解', desc: '深さで濃淡が変わる入れ子構造',
      match: on('.nested', (el) => has(el, 'nested')),
      container: true, nestedEdit: true,
      fields: [{ sel: ':scope > .nested-title', label: 'タイトル', brk: true, optional: true }],
      html: NESTED,
    },
    {
      // `once`: a pasted copy would otherwise leave a second, fixed and
      // undeletable title (the same holds for rows 102, 111 and 112).
      type: 'nested-title', label: '入れ子ブロックのタイトル', cat: '図解', desc: '入れ子ブロックの見出し（ブロック側の編集画面からも直せます）',
      match: on('.nested-title', (el) => has(el, 'nested-title') && parentHas(el, 'nested')),
      fixed: true, once: true,
      fields: [{ sel: ':scope', label: 'タイトル', multiline: true }],
    },
    {
      type: 'nested-row', label: '入れ子ブロックの横並び', cat: '図解', desc: '入れ子ブロックを横に並べる行（この中にブロックを入れます）',
      match: on('.row', (el) => has(el, 'row') && parentHas(el, 'nested')),
      container: true, fixed: true, once: true, noTextEdit: true,
    },
    {
      type: 'gantt', label: 'ガント', cat: '図解', desc: '作業と期間バーの簡易ガント',
      match: on('.gantt', (el) => has(el, 'gantt')),
      ganttEdit: true, noTextEdit: true,
      html: GANTT,
    },
    {
      // Not a container: a part dropped into the grid would break the order
      // of rows and columns. Its cells are ordinary panels.
      type: 'matrix', label: 'マトリクス', cat: '図解', desc: '列と行の見出しを持つ比較グリッド（セルの中身はパネル）',
      match: on('.matrix', (el) => has(el, 'matrix')),
      matrixEdit: true, noTextEdit: true,
      html: MATRIX,
    },
    {
      // One line, no `brk`: the matrix editor reads headings as plain text
      // and a br would be lost there.
      type: 'matrix-head', label: 'マトリクスの見出し', cat: '図解', desc: '列見出し／行見出し（数と並びは「行と列の設定」で編集）',
      match: on('.mx-col .mx-row', (el) => hasAny(el, ['mx-col', 'mx-row']) && parentHas(el, 'matrix')),
      fixed: true,
      fields: [self('見出し')],
    },
    {
      type: 'matrix-cell', label: '象限（旧形式）', cat: '図解', desc: 'マトリクスのセル（旧形式。新規はパネル）',
      match: on('.cell', (el) => has(el, 'cell') && parentHas(el, 'matrix')),
      fixed: true,
      fields: [
        { sel: ':scope > h5', label: '見出し', brk: true },
        { sel: ':scope > p', label: '説明', multiline: true },
      ],
    },
    {
      type: 'stage', label: 'ステージ', cat: '図解', desc: 'パイプラインのステージ',
      match: on('.stage', (el) => has(el, 'stage') && parentHas(el, 'pipeline')),
      fixed: true,
      fields: [
        { sel: ':scope > .sh', label: '見出し', brk: true },
        { sel: ':scope > p', label: '説明', multiline: true },
      ],
    },
    {
      type: 'arrow-down', label: '矢印ブロック', cat: '図解', desc: '手順の間に挟む矢印面（向きを選べる／中は段落パーツ）',
      match: on('.arrow-down .arrow-up .arrow-right .arrow-left', (el) => hasAny(el, ['arrow-down', 'arrow-up', 'arrow-right', 'arrow-left'])),
      container: true,
      options: [{
        label: '矢印の向き', note: 'ブロックから出る三角の向き（上／下／左／右）',
        group: [['arrow-down', '下'], ['arrow-up', '上'], ['arrow-left', '左'], ['arrow-right', '右']],
      }],
      html: '<div class="arrow-down"><p>次の手順へ</p></div>',
    },
    {
      type: 'flow', label: 'フローツリー', cat: '図解', desc: 'アイコン付き階層ツリー（専用エディタで編集）',
      match: on('.flow', (el) => has(el, 'flow')),
      flowEdit: true, noTextEdit: true,
      // The same class the flow editor sets.
      options: [{ label: '詰め方', note: 'ノードの間隔を詰めて小さくまとめます', group: [['', '標準'], ['fl-tight', 'コンパクト（詰める）']] }],
      html: FLOW,
    },
    {
      type: 'node', label: 'ノード', cat: '図解', desc: 'フローツリーのノード（構造・アイコンは専用エディタ）',
      match: on('.node', (el) => has(el, 'node') && !!el.closest('.flow')),
      fixed: true, flowEdit: true, noTextEdit: true, container: true, childTarget: '.nbody',
    },
    {
      type: 'flow-nm', label: 'ノード名', cat: '図解', desc: 'フローツリーのノードの名前',
      match: on('.nm', (el) => has(el, 'nm') && !!el.closest('.node') && !!el.closest('.flow')),
      fixed: true, once: true,
      fields: [self('名前', { brk: true })],
    },
    {
      type: 'flow-ds', label: 'ノード説明', cat: '図解', desc: 'フローツリーのノードの説明',
      match: on('.ds', (el) => has(el, 'ds') && !!el.closest('.node') && !!el.closest('.flow')),
      fixed: true, once: true,
      fields: [self('説明', { brk: true })],
    },
    {
      type: 'fs', label: 'フォルダツリー', cat: '図解', desc: '絵文字アイコンのフォルダ構成ツリー（専用エディタで編集）',
      match: on('.fs', (el) => tagIs(el, 'ul') && has(el, 'fs')),
      treeEdit: true,
      html: FS,
    },
  ];

  /* }====================================================================
   * Rows 114-115: illustration and link
   * ==================================================================== */

  const ILLUST_CELL = '<div class="illust"><div class="illustArea"></div><div class="nameArea"></div></div>';
  const illust = [
    {
      // "colmun5" (sic) is the class name the grid editor and the styles use.
      type: 'illustList', label: 'イラストリスト', cat: 'イラスト/リンク', desc: 'SVGアイコンのグリッド図（専用エディタで編集）',
      match: on('.illustList', (el) => has(el, 'illustList')),
      illustEdit: true,
      html: lines('<div class="illustList colmun5 avoid">', '  <div>', ...Array(5).fill('    ' + ILLUST_CELL), '  </div>', '</div>'),
    },
    {
      // An empty container: it may wrap selected parts into one link.
      type: 'link', label: 'リンクブロック', cat: 'イラスト/リンク', desc: '中に入れたパーツ全体がリンクになる（リンク先は右クリック→リンクを編集）',
      match: on('.linkblock', (el) => tagIs(el, 'a') && has(el, 'linkblock')),
      container: true, linkEdit: true, noTextEdit: true,
      html: '<a class="linkblock" href="#"></a>',
    },
  ];

  /* }====================================================================
   * Rows 116-124: images and video
   * ==================================================================== */

  const CAPTION = '<figcaption>キャプション</figcaption>';
  const IMG_TAG = '<img src="' + IMG + '" alt="">';
  const figure = (cls, cap) => '<figure class="zvx-figure ' + cls + '">' + IMG_TAG + (cap ? CAPTION : '') + '</figure>';
  const NOT_IMAGE = ['zvx-video', 'zvx-audio', 'zvx-vlink', 'zvx-ytembed', 'zvx-draw-solo', 'zvx-qr'];

  const GALLERY = lines('<div class="zvx-gallery g-cols-3">',
    ...Array(3).fill('  <figure class="zvx-figure">' + IMG_TAG + '<figcaption>説明</figcaption></figure>'),
    '</div>');

  // Drawings exactly as the drawing editor writes them, so that opening the
  // editor and pressing OK changes nothing; an empty (invisible) drawing is
  // never inserted.
  const DRAW_NS = 'http://www.w3.org/2000/svg';
  const drawRect = (c, sw) => '<g data-draw="rect" data-x="60" data-y="60" data-w="880" data-h="440" data-r="16" data-c="' + c +
    '" data-sw="' + sw + '" data-f="none"><rect x="60" y="60" width="880" height="440" rx="16" fill="none" stroke="' + c +
    '" stroke-width="' + sw + '"></rect></g>';
  const DRAW_TEXT = '<g data-draw="text" data-x="110" data-y="180" data-w="780" data-fs="44" data-c="#e53935" data-align="left">' +
    '<text x="110" y="180" font-size="44" fill="#e53935" text-anchor="start"><tspan x="110" dy="0">説明を書きます</tspan></text></g>';
  const drawSvg = (shapes) => '<svg class="zvx-draw" xmlns="' + DRAW_NS + '" viewBox="0 0 1000 560" preserveAspectRatio="none">' + shapes + '</svg>';
  const DRAW_FULL = '<figure class="zvx-figure zvx-draw-solo sz-m al-center">' + drawSvg(drawRect('#e53935', 4) + DRAW_TEXT) + CAPTION + '</figure>';
  const DRAW_EMPTY = '<figure class="zvx-figure zvx-draw-solo sz-m al-center">' + drawSvg(drawRect('#90a4ae', 3)) + '</figure>';

  /** Default text of a new QR code. */
  const QR_DEFAULT_TEXT = 'https://example.com/';
  /**
   * The QR figure with the code baked as SVG, or the bare figure (text in
   * data-qr, no image, no caption) while the encoder is missing.
   * @param {string} place  placement classes ("al-center" or "float-right")
   */
  function qrTemplate(place) {
    const cls = 'zvx-figure zvx-qr sz-s ' + place;
    const svg = defaultQrSvg();
    if (svg.startsWith('<svg ')) {
      return '<figure class="' + cls + '" data-qr="' + esc(QR_DEFAULT_TEXT) + '" data-qr-ec="M" data-qr-margin="4">' +
        withClass(svg, 'zvx-qr-img') + CAPTION + '</figure>';
    }
    return '<figure class="' + cls + '" data-qr="' + esc(QR_DEFAULT_TEXT) + '"></figure>';
  }
  // Both placements show the same code, encoded once, when a sample is
  // first read (the insert dialog, an insertion): encoding it as the page
  // loads lengthened every start for a part that most starts never use.
  let qrSvg = null;
  /** The default text's code as SVG, or '' while the encoder is missing or fails. */
  function defaultQrSvg() {
    if (qrSvg !== null) return qrSvg;
    qrSvg = '';
    const q = ZVX.qr;
    if (q && typeof q.encode === 'function' && typeof q.toSvg === 'function') {
      try {
        qrSvg = String(q.toSvg(q.encode(QR_DEFAULT_TEXT, { ec: 'M' }), { margin: 4, title: QR_DEFAULT_TEXT }) || '');
      } catch (e) { qrSvg = ''; /* the bare figure */ }
    }
    return qrSvg;
  }
  /** Adds a class to an SVG text's opening tag (merging with a class already there). */
  function withClass(svg, cls) {
    const end = svg.indexOf('>');
    const open = svg.slice(0, end);
    const m = /\sclass="([^"]*)"/.exec(open);
    if (m) return open.slice(0, m.index) + ' class="' + (m[1] ? m[1] + ' ' : '') + cls + '"' + open.slice(m.index + m[0].length) + svg.slice(end);
    return '<svg class="' + cls + '" ' + svg.slice(5);
  }
  const qrSamples = {};
  /** The QR figure of a placement, made on its first reading and kept. */
  function qrSample(place) {
    if (!(place in qrSamples)) qrSamples[place] = qrTemplate(place);
    return qrSamples[place];
  }

  const VIDEO_TAG = '<video controls preload="metadata" playsinline></video>';
  const video = (cls, cap) => '<figure class="zvx-figure zvx-video ' + cls + '">' + VIDEO_TAG + (cap ? CAPTION : '') + '</figure>';
  // A link to "#" would open the document itself in a new tab, so the
  // YouTube poster has no href until a video is chosen.
  const vlink = (cls, href) => '<figure class="zvx-figure ' + cls + ' sz-m al-center rounded"><a' + href + ' target="_blank" rel="noopener">' +
    IMG_TAG + '<span class="vl-play" aria-hidden="true"></span></a>' + CAPTION + '</figure>';

  const media = [
    {
      type: 'figure', label: '画像', cat: '画像/動画', desc: '画像。埋め込み／URL・キャプション・大きさ／配置・見せ方・リンクを専用画面で設定する',
      match: on('.zvx-figure img', (el) => {
        if (tagIs(el, 'figure') && has(el, 'zvx-figure')) return !hasAny(el, NOT_IMAGE);
        // Bare images of pasted or imported HTML are parts, never unknown parts.
        return tagIs(el, 'img') && !el.closest('.zvx-figure,.zvx-gallery,.zvx-hero') && isSlotChild(el);
      }),
      figureEdit: true, noTextEdit: true,
      html: figure('sz-m al-center', true),
      variants: [
        { label: '画像（標準）', html: figure('sz-m al-center', true) },
        { label: '画像（枠付き）', html: figure('sz-m al-center framed rounded', true) },
        { label: '画像（影付き）', html: figure('sz-m al-center shadow rounded', false) },
        { label: '画像（全幅）', html: figure('sz-full', true) },
        { label: '画像（右に回り込み）', html: figure('float-right rounded', false) },
        { label: '画像（キャプション重ね）', html: figure('sz-m al-center rounded cap-overlay', true) },
        { label: '画像（クリックで拡大）', html: '<figure class="zvx-figure zvx-imgzoom sz-m al-center framed rounded">' + IMG_TAG + CAPTION + '</figure>' },
      ],
    },
    {
      type: 'gallery', label: '画像グリッド', cat: '画像/動画', desc: '複数画像のグリッド（列数・キャプション。専用エディタ）',
      match: on('.zvx-gallery', (el) => tagIs(el, 'div') && has(el, 'zvx-gallery')),
      galleryEdit: true, noTextEdit: true,
      html: GALLERY,
    },
    {
      // The options never open (noTextEdit: the drawing editor edits the
      // figure) but their classes count among the class names the page knows.
      type: 'draw', label: '図形描画', cat: '画像/動画',
      desc: '四角・丸・矢印・吹き出し・番号・文字を並べた図。専用画面で描く（画像の上に重ねることもできます）',
      match: on('.zvx-draw-solo', (el) => tagIs(el, 'figure') && has(el, 'zvx-draw-solo')),
      drawEdit: true, noTextEdit: true,
      fields: [{ sel: ':scope > figcaption', label: 'キャプション' }],
      options: [
        { label: '大きさ', group: [['sz-s', '小'], ['sz-m', '中'], ['sz-l', '大'], ['sz-full', '全幅']] },
        { label: '配置', group: [['al-left', '左'], ['al-center', '中央'], ['al-right', '右']] },
        { label: '回り込み', group: [['', 'なし'], ['float-left', '左に回り込み'], ['float-right', '右に回り込み']] },
        { label: '見せ方', group: [['', 'そのまま'], ['framed', '枠'], ['shadow', '影'], ['framed rounded', '枠＋角丸']] },
      ],
      html: DRAW_FULL,
      variants: [
        { label: '図形描画（枠と文字）', html: DRAW_FULL },
        { label: '図形描画（空・自分で描く）', html: DRAW_EMPTY },
      ],
    },
    {
      // Size, placement and look belong to the QR editor: a custom width is
      // an inline max-width that a class option could not undo.
      type: 'qr', label: 'QRコード', cat: '画像/動画', desc: 'URL や文字から QR コードを作って置く。SVG なので拡大しても粗くならず、印刷にもそのまま出る',
      match: on('.zvx-qr', (el) => tagIs(el, 'figure') && has(el, 'zvx-qr')),
      qrEdit: true, noTextEdit: true,
      get html() { return qrSample('al-center'); },
      variants: [
        { label: 'QRコード', get html() { return qrSample('al-center'); } },
        { label: 'QRコード（右に回り込み）', get html() { return qrSample('float-right'); } },
      ],
    },
    {
      type: 'hero', label: 'カバー/ヒーロー画像（旧）', cat: '画像/動画',
      desc: '旧パーツ。新規はレイヤーブロックの「カバー/ヒーロー画像」を使う（既存文書の編集用に残置）',
      match: on('.zvx-hero', (el) => tagIs(el, 'div') && has(el, 'zvx-hero')),
      heroEdit: true, noTextEdit: true,
    },
    {
      // No template writes a poster: it would hide the video's first frame.
      type: 'video', label: '動画', cat: '画像/動画', desc: '動画ファイル（mp4/webm）。埋め込み／ファイル参照・ポスター画像・再生の設定を専用画面で行う',
      match: on('.zvx-video video', (el) => (tagIs(el, 'figure') && has(el, 'zvx-video')) ||
        (tagIs(el, 'video') && !el.closest('.zvx-figure') && isSlotChild(el))),
      videoEdit: true, noTextEdit: true,
      html: video('sz-m al-center', true),
      variants: [
        { label: '動画（標準）', html: video('sz-m al-center', true) },
        { label: '動画（枠付き）', html: video('sz-m al-center framed rounded', true) },
        { label: '動画（全幅）', html: video('sz-full', true) },
        { label: '動画（キャプションなし）', html: video('sz-m al-center rounded', false) },
      ],
    },
    {
      type: 'vlink', label: '動画リンク（YouTube 等）', cat: '画像/動画',
      desc: 'ポスター画像に再生マークを重ねたリンク。押すとブラウザで動画のページが開く（外部サービス用）',
      match: on('.zvx-vlink', (el) => tagIs(el, 'figure') && has(el, 'zvx-vlink')),
      videoEdit: true, noTextEdit: true,
      html: vlink('zvx-vlink', ' href="#"'),
    },
    {
      type: 'ytembed', label: 'YouTube 埋め込み', cat: '画像/動画',
      desc: 'YouTube のプレーヤーを文書の中に置く（Web サーバーに置いたページのとき。ファイルとして開いたときはポスター画像になり、押すと YouTube のページが開く）',
      match: on('.zvx-ytembed', (el) => tagIs(el, 'figure') && has(el, 'zvx-ytembed')),
      videoEdit: true, noTextEdit: true,
      html: vlink('zvx-ytembed', ''),
    },
    {
      type: 'audio', label: '音声', cat: '画像/動画', desc: '音声ファイル（mp3/wav 等）の再生バー。埋め込み／ファイル参照を専用画面で設定する',
      match: on('.zvx-audio audio', (el) => (tagIs(el, 'figure') && has(el, 'zvx-audio')) ||
        (tagIs(el, 'audio') && !el.closest('.zvx-figure') && isSlotChild(el))),
      videoEdit: true, noTextEdit: true,
      html: '<figure class="zvx-figure zvx-audio sz-m al-center"><audio controls preload="metadata"></audio>' + CAPTION + '</figure>',
    },
  ];

  /* }====================================================================
   * Rows 125-126: attachments (no href until a file is set, so that a click
   * cannot save the document itself)
   * ==================================================================== */

  const FILE = lines('<div class="zvx-file">',
    '  <a class="fl-a" download><span class="fl-ic" aria-hidden="true">FILE</span><span class="fl-tx">' +
      '<span class="fl-nm">ファイルを選んでください</span><span class="fl-mt">ダブルクリックで設定します</span></span></a>',
    '  <div class="fl-ds"></div>',
    '</div>');

  const files = [
    {
      type: 'file', label: '添付ファイル', cat: '添付ファイル',
      desc: 'ファイルを HTML に埋め込み、押すと保存できる枚（アイコン＋名前＋容量＋説明）。参照も選べる',
      match: on('.zvx-file', (el) => tagIs(el, 'div') && has(el, 'zvx-file')),
      fileEdit: true, noTextEdit: true, options: blockOpts(),
      html: FILE,
    },
    {
      type: 'filelink', label: '添付ファイル（文中リンク）', cat: '添付ファイル', desc: '文章の中に置く小さなダウンロードリンク。押すとファイルを保存できる',
      match: on('.zvx-filelink', (el) => tagIs(el, 'a') && has(el, 'zvx-filelink')),
      fileEdit: true, noTextEdit: true, inline: true,
      html: '<a class="zvx-filelink" download>ファイルを選んでください</a>',
    },
  ];

  K.QR_DEFAULT_TEXT = QR_DEFAULT_TEXT;
  K.register(99, [...diagrams, ...illust, ...media, ...files]);
})();
