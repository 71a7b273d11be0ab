// Part catalogue, rows 1-43: page skeleton, structure, headings, text and
// lists. Registered as one block under row 1 (see parts.js for the order
// rule). ORDER PARTS: the plain page header excludes its four variant
// classes and the layered block; "eyebrow" precedes the paragraph (row 151);
// "kicker" leaves kickers in a content layer to "lay-kicker" (row 81).
(function () {
  'use strict';
  const ZVX = (window.ZVX = window.ZVX || {});
  const K = ZVX.partKit;
  if (!K) { console.error('parts-text: parts.js has not run'); return; }
  const { on, has, hasAny, tagIs, listDef, lines, LAYER, layered, hasContentLayer } = K;
  const { alignOpt, blockOpts, FS_MUL_OPT, FS_MUL_VAR, HERO_BAR_OPT, IMPACT_WIDTH_OPT, START_ATTR } = K;
  const { ALIGN_NOTE_HEADING, ALIGN_NOTE_CHIP, ALIGN_NOTE_FILLED, shareNameClean } = K;

  const HEADER_FORMS = ['page-header-cover', 'page-header-invoice', 'page-header-bar', 'zvx-layers'];
  const headingOpts = () => [FS_MUL_OPT, alignOpt(ALIGN_NOTE_HEADING)];
  const self = (label, extra) => Object.assign({ sel: '', label }, extra || {});

  /* {====================================================================
   * Rows 1-9: page skeleton
   * ==================================================================== */

  const HEADER_LAYERS_CLS = 'page-header zvx-layers h-s sq ink-light';
  const page = [
    {
      type: 'page-header', label: 'ページヘッダー', cat: 'ページ',
      desc: 'タイトルとサブタイトルを載せるページ先頭の面（1ページに1つ）',
      match: on('.page-header', (el) => has(el, 'page-header') && !hasAny(el, HEADER_FORMS)),
      fixed: true, deletable: true, container: true, singleton: 'header',
      fields: [
        { sel: ':scope > .eyebrow', label: 'サブタイトル / 日付', brk: true },
        { sel: ':scope > .title-hero', label: 'ドキュメントタイトル', brk: true },
      ],
      designEdit: { kind: 'hdr' },
      html: '<header class="page-header"><p class="eyebrow">サブタイトル / 日付</p><h1 class="title-hero">ドキュメントタイトル</h1></header>',
    },
    {
      type: 'page-header-cover', label: 'ページヘッダー（表紙デザイン）', cat: 'ページ',
      desc: '表紙と同じ大判・中央寄せデザインのヘッダー（通常ヘッダーと排他）',
      match: on('.page-header-cover', (el) => has(el, 'page-header') && has(el, 'page-header-cover')),
      fixed: true, deletable: true, singleton: 'header',
      fields: [
        { sel: ':scope > .kicker', label: 'キッカー（小見出し）' },
        { sel: ':scope > .ctitle', label: '表紙タイトル', brk: true },
        { sel: ':scope > .csub', label: 'サブタイトル', brk: true },
      ],
      designEdit: { kind: 'hdr' },
      html: '<header class="page-header page-header-cover"><div class="kicker">提案資料</div><div class="ctitle">表紙タイトル</div><div class="csub">サブ / 2026</div></header>',
    },
    {
      type: 'page-header-invoice', label: 'ページヘッダー（帳票デザイン）', cat: 'ページ',
      desc: '見積書・請求書用のヘッダー。右上に発行日と番号、中央にタイトルを置く（通常ヘッダーと排他）',
      match: on('.page-header-invoice', (el) => has(el, 'page-header') && has(el, 'page-header-invoice')),
      fixed: true, deletable: true, singleton: 'header',
      fields: [
        { sel: ':scope > .inv-meta', label: '発行日・番号（右上／改行は <br>）', multiline: true },
        { sel: ':scope > .inv-title', label: '帳票タイトル（請求書／御見積書 等）' },
      ],
      designEdit: { kind: 'hdr' },
      html: '<header class="page-header page-header-invoice"><div class="inv-meta">発行日：2026年7月10日<br>請求番号：INV-2026-0001</div><h2 class="inv-title">請求書</h2></header>',
    },
    {
      type: 'page-header-bar', label: 'ページヘッダー（シンプル帯）', cat: 'ページ',
      desc: 'タイトルだけの簡素なヘッダー（通常ヘッダーと排他）',
      match: on('.page-header-bar', (el) => has(el, 'page-header') && has(el, 'page-header-bar')),
      fixed: true, deletable: true, singleton: 'header',
      fields: [{ sel: ':scope > .bar-title', label: 'タイトル', brk: true }],
      designEdit: { kind: 'hdr' },
      html: '<header class="page-header page-header-bar"><h1 class="bar-title">ドキュメントタイトル</h1></header>',
    },
    {
      type: 'layers-header', label: 'ページヘッダー（レイヤーブロック）', cat: 'ページ',
      desc: '背景色・画像・模様・波を重ねられるカスタムヘッダー（通常ヘッダーと排他）',
      match: on('.zvx-layers', (el) => has(el, 'zvx-layers') && has(el, 'page-header')),
      layersEdit: true, noTextEdit: true, fixed: true, deletable: true, singleton: 'header',
      container: true, childTarget: ':scope > .lay.body', canInside: hasContentLayer,
      html: layered('header', HEADER_LAYERS_CLS, [LAYER.gradient, LAYER.bodyHeader]),
      variants: [
        { label: 'ページヘッダー（レイヤーブロック）', html: layered('header', HEADER_LAYERS_CLS, [LAYER.gradient, LAYER.bodyHeader]) },
        { label: 'ページヘッダー（レイヤーブロック 波カット）', html: layered('header', HEADER_LAYERS_CLS, [LAYER.gradient, LAYER.wave, LAYER.bodyHeader]) },
        { label: 'ページヘッダー（レイヤーブロック ドット模様）', html: layered('header', HEADER_LAYERS_CLS, [LAYER.solid, LAYER.dots, LAYER.bodyHeader]) },
      ],
    },
    {
      // Made by the document model, never inserted; matched before the footer.
      type: 'page-body', label: 'ページ本文', cat: '構造', desc: '本文コンテナ',
      match: on('.page-body', (el) => has(el, 'page-body')),
      fixed: true, once: true, container: true,
    },
    {
      type: 'page-footer', label: 'ページフッター', cat: 'ページ',
      desc: '左右のフッターテキスト（ページ末尾に1つ）',
      match: on('.page-footer', (el) => has(el, 'page-footer')),
      fixed: true, deletable: true, singleton: 'footer',
      fields: [
        { sel: ':scope > span:first-child', label: '左フッター' },
        { sel: ':scope > span:last-child', label: '右フッター' },
      ],
      designEdit: { kind: 'ftr' },
      html: '<div class="page-footer"><span>左フッター</span><span>右フッター</span></div>',
    },
    {
      // Before the paragraph: a subtitle is not a paragraph.
      type: 'eyebrow', label: 'サブタイトル', cat: '見出し', desc: 'ヘッダーのサブタイトル / 日付（小さめ）',
      match: on('.eyebrow', (el) => tagIs(el, 'p') && has(el, 'eyebrow')),
      fields: [self('サブタイトル', { brk: true })],
      options: headingOpts(), varEdit: [FS_MUL_VAR],
      designEdit: { kind: 'eye' },
      html: '<p class="eyebrow">サブタイトル / 日付</p>',
    },
    {
      type: 'title-hero', label: 'ドキュメントタイトル', cat: '見出し', desc: 'ヘッダーの大見出し（タイトル）',
      match: on('.title-hero', (el) => tagIs(el, 'h1') && has(el, 'title-hero')),
      fields: [self('タイトル', { brk: true })],
      options: [HERO_BAR_OPT, FS_MUL_OPT, alignOpt('タイトルの寄せ方向')], varEdit: [FS_MUL_VAR],
      designEdit: { kind: 'hero' },
      html: '<h1 class="title-hero">ドキュメントタイトル</h1>',
      variants: [
        { label: 'ドキュメントタイトル', html: '<h1 class="title-hero">ドキュメントタイトル</h1>' },
        { label: 'ドキュメントタイトル（帯）', html: '<h1 class="title-hero title-hero-bar">ドキュメントタイトル</h1>' },
        { label: 'ドキュメントタイトル（帯・淡色）', html: '<h1 class="title-hero title-hero-bar-soft">ドキュメントタイトル</h1>' },
      ],
    },
  ];

  /* }====================================================================
   * Rows 10-15: structure
   * ==================================================================== */

  const SEC_HEAD = '<div class="title-section"><span class="sec-no">1</span><h2>セクション見出し</h2></div>';
  const section = (head) => lines(
    '<section class="block">',
    '  ' + head,
    '  <div class="indent">',
    '    <p>本文をここに書きます。</p>',
    '  </div>',
    '</section>');

  const structure = [
    {
      type: 'section', label: 'セクション', cat: '構造',
      desc: '見出し＋字下げした本文（章のまとまり。前後が広くあき、章の区切りになる）',
      match: on('section', (el) => tagIs(el, 'section') && has(el, 'block')),
      container: true, childTarget: ':scope > .indent',
      options: blockOpts('このセクション全体を印刷するか'),
      html: section(SEC_HEAD),
      variants: [
        { label: 'セクション（セクション見出し）', desc: '番号付き見出し＋インデント本文（標準の章構成。番号は自動で振り直される）', html: section(SEC_HEAD) },
        { label: 'セクション（大見出し）', desc: '大見出し＋インデント本文（番号を使わない章のまとまり）', html: section('<h2 class="title-lg">大見出し</h2>') },
      ],
    },
    {
      type: 'title-section', label: 'セクション見出し', cat: '見出し', desc: '番号付きのセクション見出し（単体）',
      match: on('.title-section', (el) => has(el, 'title-section')),
      fields: [
        { sel: ':scope > .sec-no', label: '番号' },
        { sel: ':scope > h2', label: '見出し', brk: true },
      ],
      options: headingOpts(), varEdit: [FS_MUL_VAR],
      designEdit: { kind: 'sec' },
      html: SEC_HEAD,
    },
    {
      type: 'cover', label: '表紙', cat: '構造',
      desc: '表紙用の大きな見出し面。キッカー・タイトル・サブタイトルを中央に置く',
      match: on('.cover', (el) => has(el, 'cover')),
      fields: [
        { sel: ':scope > .kicker', label: 'キッカー' },
        { sel: ':scope > .ctitle', label: '表紙タイトル', brk: true },
        { sel: ':scope > .csub', label: 'サブタイトル', brk: true },
      ],
      designEdit: { kind: 'cover' },
      html: '<div class="cover"><div class="kicker">提案資料</div><div class="ctitle">表紙タイトル</div><div class="csub">サブ / 2026</div></div>',
    },
    {
      type: 'toc', label: '目次', cat: '構造', desc: '番号付きの目次。各行に飛び先のリンクを張れる',
      match: on('.toc', (el) => has(el, 'toc')),
      tocEdit: true,
      html: lines(
        '<div class="toc"><ol>',
        '  <li><a href="#">はじめに</a><span class="dots"></span><span class="pg">1</span></li>',
        '  <li><a href="#">本論</a><span class="dots"></span><span class="pg">3</span></li>',
        '</ol></div>'),
    },
    {
      type: 'page-break', label: '改ページ', cat: '構造', desc: '印刷時にここで改ページする',
      match: on('.page-break', (el) => has(el, 'page-break')),
      html: '<div class="page-break"></div>',
    },
    {
      // No look of its own; its name lives in data-zvx-share, not in an id:
      // the same shared box may appear twice in a page.
      type: 'share-box', label: '共有コンテナ', cat: '構造',
      desc: '複数の HTML で同じ中身を使い回す器（メニュー・フッターなど）。共有名を付けて「編集 → 共有コンテナの一括置換」でまとめて配る',
      match: on('.zvx-share', (el) => has(el, 'zvx-share')),
      container: true, wrap: true,
      attrEdit: [{
        attr: 'data-zvx-share', label: '共有名（この器を見分ける名前）', placeholder: '例: グローバルナビ',
        note: '同じ共有名の器を、ほかの Zentrivox 形式 HTML から探して中身を差し替えます。空欄でも器としては使えます（一括置換の対象にならないだけ）',
        clean: shareNameClean,
      }],
      options: blockOpts('共有コンテナ全体を印刷するか'),
      html: lines('<div class="zvx-share">', '  <p>ここに共有したい中身を置きます。</p>', '</div>'),
    },
  ];

  /* }====================================================================
   * Rows 16-23: headings
   * ==================================================================== */

  // Every heading row has its own text as one field, the font-size factor,
  // the align option and the free font-size input unless `extra` says
  // otherwise; a null in `extra` drops that key.
  function heading(type, label, cls, desc, kind, html, extra) {
    const d = Object.assign({
      type, label, cat: '見出し', desc,
      match: on('.' + cls, (el) => has(el, cls)),
      fields: [self('見出し', { brk: true })],
      options: headingOpts(), varEdit: [FS_MUL_VAR],
      designEdit: { kind }, html,
    }, extra || {});
    for (const k of Object.keys(d)) if (d[k] === null) delete d[k];
    return d;
  }

  const headings = [
    heading('title-lg', '大見出し', 'title-lg', 'まとまりの先頭に置く見出し。見出しの中でいちばん大きい', 'lg', '<h3 class="title-lg">大見出し</h3>'),
    heading('title-md', '中見出し', 'title-md', '大見出しの下に置く見出し', 'md', '<h4 class="title-md">中見出し</h4>'),
    heading('title-sm', '小見出し', 'title-sm', '中見出しの下に置く、いちばん小さい見出し', 'sm', '<h5 class="title-sm">小見出し</h5>'),
    heading('title-ribbon', '帯見出し', 'title-ribbon',
      '左に線を引いた帯に載せる見出し。地の色は選択・自由色・「なし」から決められる', 'rb',
      '<div class="title-ribbon">帯見出し</div>', {
        options: [{
          key: 'bg', label: '帯の地', note: '「なし」でも左の線は残せます。自由色を入れるとこの選択より優先します',
          group: [['', 'テーマ淡色（既定）'], ['rb-accent', 'テーマ主色（濃い・白文字）'], ['rb-surface', '面の色（薄いグレー）'],
            ['rb-none', 'なし（左の線は残す）'], ['rb-plain', 'なし（左の線も消す）']],
        }, ...headingOpts()],
        colorEdit: [
          { var: '--rb-bg', label: '帯の地（カスタム）', sample: '#e8eef6' },
          { var: '--rb-fg', label: '文字色（カスタム）', sample: '#2a527c' },
          { var: '--rb-line', label: '左の線の色（カスタム）', sample: '#3a6ea5' },
        ],
      }),
    heading('title-impact', 'アピール見出し（塗り）', 'title-impact',
      '主色で塗った小さめの見出し。既定は文字の長さぶんだけ塗られ、「札の幅」で器いっぱいの帯にもできる', 'imp',
      '<div class="title-impact">アピール見出し</div>', {
        options: [IMPACT_WIDTH_OPT, FS_MUL_OPT, alignOpt(ALIGN_NOTE_FILLED)],
      }),
    heading('title-sub', '副題見出し', 'title-sub',
      '大きめの副題。中に small を入れると、その下に小さな英字などを添えられる', 'sub',
      '<div class="title-sub">副題<small>SUBTITLE</small></div>', {
        fields: [self('副題', { brk: true }), { sel: ':scope > small', label: '添える小さな文字（英字など）', optional: true }],
        variants: [
          { label: '副題見出し', html: '<div class="title-sub">副題</div>' },
          { label: '副題見出し（英字を添える）', html: '<div class="title-sub">副題<small>SUBTITLE</small></div>' },
        ],
      }),
    heading('kicker', 'キッカー', 'kicker', '見出しの上に置く小さなラベル。分類や区分を短く示す', 'kick',
      '<div class="kicker">キッカー</div>', {
        // Kickers in a content layer belong to "lay-kicker" (row 81), which
        // could never match without this exclusion.
        match: on('.kicker', (el) => has(el, 'kicker') && !el.closest('.lay.body')),
        fields: [self('キッカー', { brk: true })],
        // Only the align option, hence no free font-size input either.
        options: [alignOpt(ALIGN_NOTE_CHIP)], varEdit: null,
      }),
    heading('cap', 'キャプション見出し', 'cap', '図や表に添える小さな見出し', 'cap', '<h4 class="cap">キャプション見出し</h4>'),
  ];

  /* }====================================================================
   * Rows 24-30: text
   * ==================================================================== */

  const text = [
    {
      type: 'lead', label: 'リード文', cat: 'テキスト', desc: 'やや大きい導入文',
      match: on('.lead', (el) => tagIs(el, 'p') && has(el, 'lead')),
      fields: [self('本文', { multiline: true })],
      html: '<p class="lead">リード文（やや大きい導入）。</p>',
    },
    {
      type: 'blockquote', label: '引用', cat: 'テキスト', desc: '出典付き引用',
      match: on('.blockquote blockquote', (el) => has(el, 'blockquote') || tagIs(el, 'blockquote')),
      fields: [self('引用文（<span class="cite">— 出典</span> を含む）', { multiline: true })],
      html: '<blockquote class="blockquote">引用本文。<span class="cite">— 出典</span></blockquote>',
    },
    {
      type: 'term-list', label: '用語リスト', cat: 'テキスト',
      desc: '用語と説明の組。文字だけの組を一覧でまとめて書ける（本文を組む場合は「2カラムリスト」）',
      match: on('.term-list', (el) => has(el, 'term-list')),
      pairEdit: { dt: 'dt', dd: 'dd' },
      html: '<dl class="term-list"><dt>用語</dt><dd>説明。</dd><dt>用語2</dt><dd>説明2。</dd></dl>',
    },
    {
      type: 'example', label: '例示', cat: 'テキスト', desc: '例をいくつか並べる',
      match: on('.example', (el) => has(el, 'example')),
      listEdit: '.ex',
      html: '<div class="example"><div class="ex">最初の例。</div><div class="ex">次の例。</div></div>',
    },
    {
      type: 'footnote', label: '注釈', cat: 'テキスト', desc: '脚注テキスト',
      match: on('.footnote', (el) => has(el, 'footnote')),
      fields: [self('注釈（<sup>※1</sup> を含む）', { multiline: true })],
      html: '<p class="footnote"><sup>※1</sup> 注釈テキスト。</p>',
    },
    {
      // One wrapping choice: sideways scrolling with word breaks means
      // nothing on screen, and print always wraps (paper cannot scroll).
      type: 'code-block', label: 'コードブロック', cat: 'テキスト', desc: '等幅フォントで、改行と空白をそのまま表示する',
      match: on('pre', (el) => tagIs(el, 'pre')),
      fields: [self('コード', { multiline: true, text: true })],
      options: [
        { label: '見た目', note: '「装飾なし」は枠と地を消して本文になじませます', group: [['', '枠と地あり（既定）'], ['cb-plain', '装飾なし（枠・地なし）']] },
        { label: '長い行', note: '印刷では「横スクロール」でも折り返します（紙はスクロールできないため）', group: [['', '折り返す（文字単位・既定）'], ['cb-word', '折り返す（単語単位）'], ['cb-scroll', '横スクロール']] },
      ],
      html: '<pre class="code-block">console.log("Hello Zentrivox");</pre>',
    },
    {
      // Works by style rules alone on the code block right after it; not printed.
      type: 'cb-sw', label: '折り返し切替（コード用）', cat: 'テキスト',
      desc: 'すぐ後ろのコードブロックの折り返しを、読む人が切り替えられるスイッチ（印刷されません）',
      match: on('.cb-sw', (el) => tagIs(el, 'label') && has(el, 'cb-sw')),
      fields: [{ sel: ':scope > span', label: 'ボタンの文字' }],
      html: '<label class="cb-sw"><input type="checkbox"><span>折り返し切替</span></label>',
    },
  ];

  /* }====================================================================
   * Rows 31-43: lists
   * ==================================================================== */

  const startList = { attrEdit: [START_ATTR], editLabel: '開始番号を編集' };
  const BADGE_BG = [['', 'テーマ色'], ['bc-soft', 'テーマ色（淡）'], ['bc-slate', 'グレー'], ['bc-dark', '濃色'],
    ['bc-green', '緑'], ['bc-blue', '青'], ['bc-teal', '青緑'], ['bc-red', '赤'], ['bc-amber', 'オレンジ'],
    ['bc-purple', '紫'], ['bc-pink', 'ピンク'], ['bc-light', '淡いグレー']];

  /** Built-in colour themes as [class, label], read when the dialog opens. */
  function badgeThemeGroup() {
    const out = [['', '現在のテーマに従う']];
    const themes = (ZVX.docapi && ZVX.docapi.COLOR_THEMES) || [];
    for (const t of themes) {
      if (Array.isArray(t) && t[0]) out.push([String(t[0]), String(t[1] == null ? t[0] : t[1])]);
      else if (t && typeof t === 'object' && (t.cls || t.value || t.id)) {
        const c = String(t.cls || t.value || t.id);
        out.push([c, String(t.label || c)]);
      }
    }
    return out;
  }

  const lists = [
    listDef('list-check', 'チェックリスト', 'チェックボックス風（項目の右クリックで完了）',
      '<ul class="list-check"><li class="done"><p>完了した項目</p></li><li><p>未完了の項目</p></li></ul>'),
    listDef('list-step', 'ステップリスト', '番号付き手順（縦の連結線付き）',
      '<ol class="list-step"><li><p>手順1</p></li><li><p>手順2</p></li><li><p>手順3</p></li></ol>', startList),
    listDef('list-disc', '箇条書き', '黒丸の箇条書き',
      '<ul class="list-disc"><li><p>項目</p></li><li><p>項目</p></li></ul>'),
    listDef('list-decimal', '番号付きリスト', '数字の箇条書き',
      '<ol class="list-decimal"><li><p>一つ目</p></li><li><p>二つ目</p></li></ol>', startList),
    listDef('list-arrow', '矢印リスト', '行頭が矢印のリスト',
      '<ul class="list-arrow"><li><p>次へ</p></li><li><p>その次</p></li></ul>'),
    listDef('list-plain', 'プレーンリスト', 'マーカーなしのリスト',
      '<ul class="list-plain"><li><p>マーカーなし</p></li></ul>'),
    {
      type: 'list-inline', label: '横並びリスト（タグ）', cat: 'リスト',
      desc: '短い語を枠付きで横に並べる。項目は1行＝1つで書く',
      match: on('.list-inline', (el) => has(el, 'list-inline')),
      listEdit: ':scope > li',
      html: '<ul class="list-inline"><li>タグ1</li><li>タグ2</li></ul>',
    },
    {
      // Outside one of the six lists its template is an unknown part, so the
      // insert dialog offers it only inside one.
      type: 'list-item', label: 'リスト項目', cat: 'リスト', desc: 'リストの1項目。中に段落などのパーツを置ける',
      match: on('li', (el) => ZVX.isListItem(el)),
      container: true,
      html: '<li><p>項目</p></li>',
    },
    {
      type: 'tags', label: 'タグ（横並び）', cat: 'リスト', desc: '横に並ぶ小さなタグ。ヘッダーの分類表示などに',
      match: on('.tags', (el) => has(el, 'tags')),
      listEdit: ':scope > .tag',
      html: '<div class="tags"><span class="tag">タグ1</span><span class="tag">タグ2</span></div>',
    },
    {
      type: 'badge', label: 'バッジ', cat: 'テキスト',
      desc: '小さな色付きラベル。背景色・文字色をテーマ／プリセット／カスタム色で指定できる',
      match: on('.badge', (el) => has(el, 'badge')),
      inline: true, autoWrap: { wrap: '<p></p>' },
      fields: [self('バッジの文字', { text: true })],
      options: [
        { key: 'bg', label: '背景色', note: '「テーマ色」はカラーテーマに追従します（テーマを変えると一緒に変わります）', group: BADGE_BG },
        {
          key: 'theme', label: 'テーマの指定',
          note: '「背景色」が『テーマ色』『テーマ色（淡）』か、「文字色」が『本文色』『主色』のときに効きます（それ以外・カスタム色指定時は選べません）',
          group: badgeThemeGroup,
          enableWhen: (v) => ((v.bg === '' || v.bg === 'bc-soft') && !v['--bd-bg']) ||
            ((v.fg === 'fc-ink' || v.fg === 'fc-accent') && !v['--bd-fg']),
        },
        {
          key: 'fg', label: '文字色', note: '既定は白。淡い背景を選んだときは「濃色」にしてください',
          group: [['', '自動（白）'], ['fc-dark', '濃色'], ['fc-ink', '本文色（テーマ）'], ['fc-accent', '主色（テーマ）']],
        },
      ],
      colorEdit: [
        { var: '--bd-bg', label: '背景色（カスタム）', sample: '#3a6ea5', note: '色を入れると上の「背景色」の選択より優先します' },
        { var: '--bd-fg', label: '文字色（カスタム）', sample: '#ffffff', note: '色を入れると上の「文字色」の選択より優先します' },
      ],
      html: '<span class="badge">バッジ</span>',
    },
    {
      type: 'badges', label: 'バッジ群（横並び）', cat: 'テキスト',
      desc: 'バッジを横に並べる器（折返しあり）。中のバッジは1つずつ色を変えられる',
      match: on('.badges', (el) => has(el, 'badges')),
      container: true, inlineHost: true,
      html: '<div class="badges"><span class="badge">バッジ1</span><span class="badge bc-green">バッジ2</span><span class="badge bc-slate">バッジ3</span></div>',
    },
    {
      type: 'timeline', label: 'タイムライン', cat: '図解', desc: '時期＋出来事。1行に「時期|内容」の形で書く',
      match: on('.timeline', (el) => has(el, 'timeline')),
      listEdit: ':scope > li', listWhen: true,
      html: '<ul class="timeline"><li><span class="when">4月</span> 要件確認</li><li><span class="when">5月</span> 実装</li></ul>',
    },
    {
      type: 'steps-h', label: '横並びステップ', cat: '図解', desc: '横並びのステップ表示',
      match: on('.steps-h', (el) => has(el, 'steps-h')),
      listEdit: ':scope > li',
      html: '<ol class="steps-h"><li>受付</li><li>判定</li><li>出力</li></ol>',
    },
  ];

  K.register(1, [...page, ...structure, ...headings, ...text, ...lists]);
})();
