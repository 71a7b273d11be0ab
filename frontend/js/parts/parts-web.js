// Part catalogue, rows 127-160: web parts, the paragraph, script parts and
// custom HTML. Registered as one block under row 127 (see parts.js).
//
// ORDER PARTS: "btn" (127) precedes the navigation links, which exclude
// `.btn`; "web-link-sub" (131) precedes "web-link" (132) so a two-label link
// wins; the paragraph (151) comes after every other `p`-shaped part and only
// takes what nothing more specific claims.
//
// Every direct child of a web container without a slot is registered, so
// nothing in a web part becomes an unknown part. Script parts act only in
// view mode and saved documents (document runtime); in edit mode pressing
// them does nothing.
(function () {
  'use strict';
  const ZVX = (window.ZVX = window.ZVX || {});
  const K = ZVX.partKit;
  if (!K) { console.error('parts-web: parts.js has not run'); return; }
  const { on, has, hasAny, tagIs, parentHas, lines, SVG_CHECK, alignOpt, printOpt, blockOpts } = K;
  const { CURRENT_OPT, TEXT_INDENT_OPT, LINE_HEIGHT_OPT, lenClean, posIntClean } = K;
  const self = (label, extra) => Object.assign({ sel: '', label }, extra || {});

  /* {====================================================================
   * Rows 127-150: web parts
   * ==================================================================== */

  const inMenu = (el) => !!el.closest('.wn-menu,.wf-col');
  const btnA = (text, cls) => '<a class="btn' + (cls ? ' ' + cls : '') + '" href="#">' + text + '</a>';
  const feat = (h) => '<div class="feat"><span class="fi">' + SVG_CHECK + '</span><h4>' + h + '</h4><p>説明を1〜2行で書きます。</p></div>';
  const subLink = (main, sub, cls) => '<a' + (cls ? ' class="' + cls + '"' : '') + ' href="#"><span class="wn-main">' + main +
    '</span><span class="wn-sub">' + sub + '</span></a>';

  const NAV_PLAIN = lines('<nav class="web-nav">',
    '  <span class="wn-logo"></span>',
    '  <span class="wn-brand">サイト名</span>',
    '  <div class="wn-menu"><a href="#">機能</a><a href="#">料金</a><a href="#">よくある質問</a></div>',
    '  ' + btnA('お問い合わせ', 'sm'),
    '</nav>');
  const NAV_LOGO = lines('<nav class="web-nav">',
    '  <span class="wn-logo"><span class="illustArea"><svg viewBox="0 0 141.73 141.73"><use xlink:href="#svg_ピクト・家" /></svg></span></span>',
    '  <span class="wn-brand">サイト名</span>',
    '  <div class="wn-menu">' + subLink('製品紹介', 'Products', 'is-current') + subLink('ダウンロード', 'Download') + subLink('よくある質問', 'FAQ') + '</div>',
    '</nav>');

  const plan = (o) => lines(
    '<div class="' + (o.featured ? 'plan featured' : 'plan') + '">',
    ...(o.badge ? ['  <span class="pl-badge">' + o.badge + '</span>'] : []),
    '  <div class="pl-name">' + o.name + '</div>',
    '  <div class="pl-price"><span class="amt">' + o.amt + '</span><span class="per">/月</span></div>',
    '  <p class="pl-note">' + o.note + '</p>',
    '  <ul class="pl-feats">', ...o.feats.map((f) => '    <li>' + f + '</li>'), '  </ul>',
    '  ' + btnA(o.btn, o.ghost ? 'ghost' : ''),
    '</div>');
  const indentBlock = (text) => text.split('\n').map((l) => '  ' + l);

  const faqItem = (q, a) => '<div class="fitem"><div class="fq">' + q + '</div><div class="fa">' + a + '</div></div>';
  const footCol = (h, links) => '<div class="wf-col"><div class="wf-h">' + h + '</div>' + links.map((l) => '<a href="#">' + l + '</a>').join('') + '</div>';

  const web = [
    {
      // A button has text fields and options, so its address is edited in
      // the text-edit dialog together with them.
      type: 'btn', label: 'ボタン', cat: 'Web', desc: 'リンクボタン。見た目と大きさは編集画面で選べる',
      match: on('.btn', (el) => tagIs(el, 'a') && has(el, 'btn')),
      fields: [self('ボタン文字', { brk: true })], linkEdit: true,
      options: [
        { label: '見た目', note: '主ボタン＝塗り／副ボタン＝枠線のみ', group: [['', '主ボタン（塗り）'], ['ghost', '副ボタン（枠線）']] },
        {
          label: '背景色', note: '主色はカラーテーマに追従。他は用途に応じた固定色（枠線タイプは文字・枠の色になる）',
          group: [['', '主色（テーマ）'], ['bc-slate', 'グレー'], ['bc-green', '緑'], ['bc-red', '赤'], ['bc-amber', 'オレンジ'], ['bc-dark', '濃色']],
        },
        { label: '大きさ', note: 'ナビバー内など、小さく置きたいとき', group: [['', '標準'], ['sm', '小さめ']] },
      ],
      html: btnA('ボタン'),
    },
    {
      type: 'btn-list', label: 'ボタン一覧（メニュー）', cat: 'Web', desc: 'リンクボタンを縦／横に並べる。サイドバーのメニューや本文中のリンク集に',
      match: on('.btn-list', (el) => has(el, 'btn-list')),
      container: true,
      options: [
        { label: '並べ方', note: '横並びは幅が足りなければ折り返します', group: [['', '縦に積む'], ['bl-row', '横に並べる（折返し）']] },
        { label: 'ボタンの幅', note: '縦積みのときの見え方（横並びには効きません）', group: [['', '幅いっぱい'], ['bl-auto', '文字の幅']] },
        { label: '囲み', note: 'メニューらしく枠で囲んでまとめる', group: [['', '囲まない'], ['bl-boxed', '枠で囲む']] },
        ...blockOpts('メニューを紙に出さないなら「印刷しない」'),
      ],
      html: lines('<div class="btn-list">', '  ' + btnA('項目1'), '  ' + btnA('項目2'), '  ' + btnA('項目3'), '</div>'),
    },
    {
      type: 'web-nav', label: 'ナビバー', cat: 'Web', desc: 'サイト名＋メニュー＋右端ボタンの横並びナビゲーション',
      match: on('.web-nav', (el) => has(el, 'web-nav')),
      container: true, childTarget: ':scope > .wn-menu', wrap: false,
      fields: [{ sel: ':scope > .wn-brand', label: 'サイト名（Enter で改行）', brk: true }],
      iconSel: ':scope > .wn-logo',
      options: [
        { label: 'サイト名の表示', note: '非表示にしても上の文字は保持され、再表示すれば戻ります', group: [['', '表示する'], ['wn-nobrand', '表示しない']] },
        { label: '文字サイズ', group: [['', '標準'], ['wn-fs-s', '小さめ'], ['wn-fs-xs', 'さらに小さめ'], ['wn-fs-l', '大きめ']] },
        { label: '文字の間隔', group: [['', '標準'], ['wn-ls-t', '詰める'], ['wn-ls-tt', 'さらに詰める'], ['wn-ls-w', '広げる']] },
        {
          label: 'リンクの間隔',
          group: [['', '標準（18px）'], ['wn-sp-s', '詰める（10px）'], ['wn-sp-l', '広め（28px）'], ['wn-sp-xl', 'かなり広い（40px）'], ['wn-sp-xxl', 'とても広い（60px）']],
        },
        { label: 'リンクの寄せ', note: 'メニュー領域の中での寄せ方向', group: [['', '左寄せ'], ['wn-mid', '中央'], ['wn-end', '右寄せ']] },
        {
          label: '背景', note: 'いずれもカラーテーマ（tc-*）に追従します',
          group: [['', '白い面（枠線＋影）'], ['wn-soft', '淡いテーマ色'], ['wn-invert', '濃いテーマ色（白文字）'], ['wn-header', 'ページヘッダーと同じ色'], ['wn-plain', '背景なし（下線のみ）']],
        },
        { label: 'バーの厚み', note: 'バー内側の上下の余白', group: [['', '標準'], ['wn-slim', '詰める'], ['wn-tall', 'ゆったり']] },
        { label: '外側の上下余白', note: '前後のパーツとの間隔', group: [['', '標準'], ['wn-gap0', '詰める（余白なし）'], ['wn-gapl', '広い']] },
        ...blockOpts('ナビは紙に不要なことが多いので「印刷しない」が使えます'),
      ],
      varEdit: [{
        var: '--wn-gap-x', label: 'リンクの間隔（自由入力）', placeholder: '18px',
        note: '上の選択肢に無い間隔はここに入れます（例: 34px。数字だけなら px として扱います）。空欄なら選択肢のとおりです',
        clean: lenClean,
      }],
      html: NAV_PLAIN,
      variants: [
        { label: 'ナビバー', html: NAV_PLAIN },
        { label: 'ナビバー（ロゴ＋2段ラベル）', html: NAV_LOGO },
      ],
    },
    {
      // Registered so the icon command can select it; an empty logo box is not shown.
      type: 'web-navlogo', label: 'ナビのロゴ', cat: 'Web', desc: 'ナビバー左端のロゴ枠（右クリック →「アイコンを選択...」で設定）',
      match: on('.wn-logo', (el) => has(el, 'wn-logo')),
      iconSel: ':scope',
    },
    {
      type: 'web-link-sub', label: 'リンク項目（2段ラベル）', cat: 'Web', desc: 'ナビ／フッターのリンク（主ラベル＋副ラベルの2段）',
      match: on('a', (el) => tagIs(el, 'a') && !has(el, 'btn') && !!el.querySelector(':scope > .wn-sub') && inMenu(el)),
      fields: [
        { sel: ':scope > .wn-main', label: 'リンク文字（主）' },
        { sel: ':scope > .wn-sub', label: '副ラベル（英字など）' },
      ],
      linkEdit: true, options: [CURRENT_OPT],
      html: subLink('リンク', 'Label'),
    },
    {
      type: 'web-link', label: 'リンク項目', cat: 'Web', desc: 'ナビバー／フッターのリンク1つ',
      match: on('a', (el) => tagIs(el, 'a') && !has(el, 'btn') && inMenu(el)),
      fields: [self('リンク文字')], linkEdit: true, options: [CURRENT_OPT],
      html: '<a href="#">リンク</a>',
    },
    {
      type: 'web-sidebar', label: '本文＋サイドバー', cat: 'Web', desc: '本文と、メニュー等を置くサイドバーの2カラム（狭い画面では縦に積む）',
      match: on('.web-sidebar', (el) => has(el, 'web-sidebar')),
      container: true, childTarget: ':scope > .ws-main',
      options: [
        { label: 'サイドバーの位置', note: '文書の並び（DOM）は変えずに左右だけ入れ替えます', group: [['', '右'], ['ws-left', '左']] },
        { label: 'サイドバーの幅', group: [['', '標準（280px）'], ['ws-w220', '狭い（220px）'], ['ws-w320', '広い（320px）']] },
        { label: '狭い画面での並び', note: '1列に積んだときにサイドバーを本文の前後どちらに置くか', group: [['', '本文の後（下）'], ['ws-mtop', '本文の前（上）']] },
        ...blockOpts(),
      ],
      varEdit: [{
        var: '--ws-w', label: 'サイドバーの幅（自由入力）', placeholder: '280px',
        note: '広い画面でだけ効きます（640px 以下では2カラムが縦に積まれます）', clean: lenClean,
      }],
      html: lines('<div class="web-sidebar">',
        '  <div class="ws-main">', '    <p>本文をここに書きます。</p>', '  </div>',
        '  <aside class="ws-side">', '    <div class="btn-list bl-boxed">' + btnA('項目1') + btnA('項目2') + '</div>', '  </aside>',
        '</div>'),
    },
    {
      type: 'ws-main', label: '本文カラム', cat: 'Web', desc: '本文＋サイドバーの本文側',
      match: on('.ws-main', (el) => has(el, 'ws-main')),
      fixed: true, once: true, container: true,
    },
    {
      type: 'ws-side', label: 'サイドバー', cat: 'Web', desc: '本文＋サイドバーのサイド側',
      match: on('.ws-side', (el) => has(el, 'ws-side')),
      fixed: true, once: true, container: true,
      options: blockOpts('サイドバーを紙に出さないなら「印刷しない」'),
    },
    {
      type: 'web-hero', label: 'ヒーロー', cat: 'Web', desc: 'キャッチ＋大見出し＋リード＋ボタンの導入ブロック',
      match: on('.web-hero', (el) => has(el, 'web-hero')),
      container: true, childTarget: ':scope > .btn-row', wrap: false,
      fields: [
        { sel: ':scope > .wh-eyebrow', label: 'キャッチ（小さな一言）', optional: true },
        { sel: ':scope > .wh-title', label: '大見出し', brk: true },
        { sel: ':scope > .wh-lead', label: 'リード文', multiline: true, optional: true },
      ],
      options: blockOpts(),
      html: lines('<section class="web-hero">',
        '  <p class="wh-eyebrow">キャッチコピー</p>',
        '  <h2 class="wh-title">伝えたいことを一行で</h2>',
        '  <p class="wh-lead">サービスの価値を2〜3行で説明します。読み手が「自分に関係がある」と分かる言葉で書きます。</p>',
        '  <div class="btn-row">' + btnA('無料で試す') + btnA('資料をもらう', 'ghost') + '</div>',
        '</section>'),
    },
    {
      type: 'web-features', label: '機能紹介（3列）', cat: 'Web', desc: 'アイコン＋見出し＋説明のカードを3列で並べる',
      match: on('.web-features', (el) => has(el, 'web-features')),
      container: true, options: blockOpts(),
      html: lines('<div class="web-features">', '  ' + feat('特長A'), '  ' + feat('特長B'), '  ' + feat('特長C'), '</div>'),
    },
    {
      type: 'web-feat', label: '機能カード', cat: 'Web', desc: '機能紹介のカード1枚（機能紹介の中に入れる）',
      match: on('.feat', (el) => has(el, 'feat') && parentHas(el, 'web-features')),
      iconSel: ':scope > .fi',
      fields: [
        { sel: ':scope > h4', label: '見出し', brk: true },
        { sel: ':scope > p', label: '説明', multiline: true, optional: true },
      ],
      html: feat('特長'),
    },
    {
      type: 'web-cta', label: 'CTA（行動喚起）', cat: 'Web', desc: 'アクセント地に見出し＋説明＋ボタン。ページ内で最も強い面',
      match: on('.web-cta', (el) => has(el, 'web-cta')),
      container: true, childTarget: ':scope > .btn-row', wrap: false,
      fields: [
        { sel: ':scope > .wc-title', label: '見出し', brk: true },
        { sel: ':scope > .wc-lead', label: '説明', multiline: true, optional: true },
      ],
      options: blockOpts(),
      html: lines('<section class="web-cta">',
        '  <h3 class="wc-title">まずは無料でお試しください</h3>',
        '  <p class="wc-lead">登録は1分で完了します。クレジットカードは不要です。</p>',
        '  <div class="btn-row">' + btnA('無料で始める') + btnA('相談する', 'ghost') + '</div>',
        '</section>'),
    },
    {
      type: 'web-pricing', label: '料金表', cat: 'Web', desc: 'プランを3列で比較。おすすめは1枚だけ強調する',
      match: on('.web-pricing', (el) => has(el, 'web-pricing')),
      container: true, options: blockOpts(),
      html: lines('<div class="web-pricing">',
        ...indentBlock(plan({ name: 'スターター', amt: '¥0', note: 'まず試したい方に', feats: ['基本機能', '1ユーザー'], btn: '無料で始める', ghost: true })),
        ...indentBlock(plan({
          featured: true, badge: 'おすすめ', name: 'スタンダード', amt: '¥1,980', note: 'いちばん選ばれています',
          feats: ['すべての基本機能', '10ユーザー', 'メールサポート'], btn: 'このプランにする',
        })),
        ...indentBlock(plan({ name: 'ビジネス', amt: '¥4,980', note: '組織で使う方に', feats: ['すべての機能', '無制限ユーザー', '優先サポート'], btn: '問い合わせる', ghost: true })),
        '</div>'),
    },
    {
      type: 'web-plan', label: 'プラン', cat: 'Web', desc: '料金表のプラン1枚（料金表の中に入れる）',
      match: on('.plan', (el) => has(el, 'plan') && parentHas(el, 'web-pricing')),
      container: true, childTarget: ':scope > .pl-feats', wrap: false,
      fields: [
        { sel: ':scope > .pl-badge', label: 'バッジ（おすすめ 等）', optional: true },
        { sel: ':scope > .pl-name', label: 'プラン名' },
        { sel: ':scope > .pl-price > .amt', label: '価格' },
        { sel: ':scope > .pl-price > .per', label: '単位（/月 等）', optional: true },
        { sel: ':scope > .pl-note', label: 'ひとこと説明', brk: true, optional: true },
      ],
      listEdit: ':scope > .pl-feats > li',
      options: [{ label: '強調', note: 'おすすめは料金表の中で1枚だけにすると目立ちます', group: [['', '標準'], ['featured', 'おすすめ（強調）']] }],
      html: plan({ name: 'プラン名', amt: '¥0', note: 'ひとこと説明', feats: ['含まれる内容'], btn: '選ぶ', ghost: true }),
    },
    {
      type: 'web-faq', label: 'FAQ（よくある質問）', cat: 'Web', desc: '質問と回答を一覧で並べる（Q/A の丸印は自動）',
      match: on('.web-faq', (el) => has(el, 'web-faq')),
      container: true, options: blockOpts(),
      html: lines('<div class="web-faq">',
        '  ' + faqItem('よくある質問をここに書きます。', '回答をここに書きます。'),
        '  ' + faqItem('2つめの質問です。', '2つめの回答です。'),
        '</div>'),
    },
    {
      type: 'web-faqitem', label: 'FAQ項目', cat: 'Web', desc: '質問と回答のペア1組（FAQの中に入れる）',
      match: on('.fitem', (el) => has(el, 'fitem') && parentHas(el, 'web-faq')),
      fields: [
        { sel: ':scope > .fq', label: '質問', multiline: true },
        { sel: ':scope > .fa', label: '回答', multiline: true },
      ],
      html: faqItem('質問', '回答'),
    },
    {
      type: 'faq-q', label: '質問', cat: 'Web', desc: 'FAQ項目の質問',
      match: on('.fq', (el) => has(el, 'fq') && parentHas(el, 'fitem')),
      fields: [self('質問', { multiline: true })],
    },
    {
      type: 'faq-a', label: '回答', cat: 'Web', desc: 'FAQ項目の回答',
      match: on('.fa', (el) => has(el, 'fa') && parentHas(el, 'fitem')),
      fields: [self('回答', { multiline: true })],
    },
    {
      type: 'web-footer', label: 'サイトフッター', cat: 'Web', desc: 'リンク列＋著作権表示。ページ末尾に置く',
      match: on('.web-footer', (el) => has(el, 'web-footer')),
      container: true, options: blockOpts(),
      html: lines('<footer class="web-footer">',
        '  ' + footCol('製品', ['機能一覧', '料金']),
        '  ' + footCol('サポート', ['よくある質問', 'お問い合わせ']),
        '  ' + footCol('会社情報', ['会社概要', 'プライバシーポリシー']),
        '  <div class="wf-copy">© 2026 会社名</div>',
        '</footer>'),
    },
    {
      type: 'web-footcol', label: 'フッター列', cat: 'Web', desc: 'フッターのリンク1列（フッターの中に入れる）',
      match: on('.wf-col', (el) => has(el, 'wf-col') && parentHas(el, 'web-footer')),
      container: true,
      fields: [{ sel: ':scope > .wf-h', label: '列見出し' }],
      html: '<div class="wf-col"><div class="wf-h">見出し</div><a href="#">リンク</a></div>',
    },
    {
      type: 'web-foothead', label: 'フッター列見出し', cat: 'Web', desc: 'フッター列の見出し（列内専用）',
      match: on('.wf-h', (el) => has(el, 'wf-h') && !!el.closest('.web-footer')),
      fields: [self('列見出し')],
    },
    {
      type: 'web-footcopy', label: '著作権表示', cat: 'Web', desc: 'フッター最下部の著作権表示（フッター内専用）',
      match: on('.wf-copy', (el) => has(el, 'wf-copy') && !!el.closest('.web-footer')),
      fields: [self('著作権表示')],
    },
    {
      type: 'pagetop', label: 'ページトップへ戻る', cat: 'Web', desc: '画面の右下に固定される「▲」ボタン（既定で印刷しない）',
      match: on('.pagetop', (el) => has(el, 'pagetop')),
      fields: [{ sel: ':scope > a', label: 'ボタンの文字（▲ / ↑ / TOP など）' }],
      options: [
        { label: '位置', group: [['', '右下'], ['pt-left', '左下']] },
        { label: '形', group: [['', '丸'], ['pt-square', '角丸の四角']] },
        printOpt('既定は「印刷しない」（紙には不要なため）'),
      ],
      html: '<div class="pagetop u-noprint"><a href="#top">▲</a></div>',
    },
  ];

  /* }====================================================================
   * Row 151: the paragraph
   * ==================================================================== */

  // Parents whose paragraphs are text of the parent part, edited through its fields.
  const P_NOT_IN = ['qa', 'stat', 'stage', 'node', 'aside', 'cell', 'sticky'];
  const paragraph = {
    type: 'p', label: '段落', cat: 'テキスト', desc: '標準の段落',
    match: on('p', (el) => {
      if (!tagIs(el, 'p')) return false;
      const p = el.parentElement;
      if (!p || hasAny(p, P_NOT_IN)) return false;
      if (p.closest('.pipeline')) return false;
      return !(p.closest('.flow') && !p.closest('.nbody'));
    }),
    insFirst: true,
    fields: [self('本文', { multiline: true })],
    options: [alignOpt('この段落の文字の寄せ方向（左＝既定／中央／右）'), TEXT_INDENT_OPT, LINE_HEIGHT_OPT],
    emptyDeletes: true,
    html: '<p>本文をここに書きます。</p>',
  };

  /* }====================================================================
   * Rows 152-159: script parts
   * ==================================================================== */

  /** Notify option; the class-less default is the dialog. */
  const notifyOpt = (note) => ({
    key: 'notify', label: '押したあとの知らせ方', note,
    group: [['', 'ダイアログ（OKを押すまで残る）'], ['nt-toast', 'トースト（数秒で消える）'], ['nt-none', '出さない']],
  });
  /** Notify text; line breaks stay "\n" in the attribute and show as breaks. */
  const notifyMsg = (placeholder) => ({
    attr: 'data-msg', label: '知らせる文言', placeholder, multiline: true,
    note: '空欄なら既定の文言になります。Enter で改行できます（改行はそのまま知らせに出ます）',
  });

  /**
   * The copy box's button bar for a set of kind classes: one choosing
   * button with its modes under cb-x-ask, else one button per kind.
   * @param {string|string[]|DOMTokenList} classes
   * @returns {string}
   */
  function copyboxBar(classes) {
    const list = typeof classes === 'string' ? classes.split(/\s+/) : Array.from(classes || []);
    const on = (c) => list.indexOf(c) >= 0;
    if (on('cb-x-ask')) {
      const modes = [];
      if (!on('cb-x-nocopy')) modes.push('copy');
      if (on('cb-x-md')) modes.push('md');
      if (on('cb-x-mail')) modes.push('mail');
      return '<button type="button" class="cb-btn cb-btn-ask" data-modes="' + (modes.length ? modes.join(',') : 'copy') + '">コピー</button>';
    }
    return (on('cb-x-nocopy') ? '' : '<button type="button" class="cb-btn">コピー</button>') +
      (on('cb-x-md') ? '<button type="button" class="cb-btn cb-btn-md">Markdown</button>' : '') +
      (on('cb-x-mail') ? '<button type="button" class="cb-btn cb-btn-mail">メール用</button>' : '');
  }
  const copybox = (kinds, content) => {
    const cls = ['zvx-copybox', ...kinds, 'nt-toast'].join(' ');
    return lines('<div class="' + cls + '">',
      '  <div class="cb-bar">' + copyboxBar(kinds) + '</div>',
      '  <div class="cb-body">' + content + '</div>',
      '</div>');
  };
  const CB_TEXT = '<p>ここに文章や表を置きます。</p>';

  // Form fields: the wrapper is the part; the input inside is structure.
  const FF_WIDTH_OPT = {
    key: 'w', label: '幅', note: '選択肢に無い幅は下の「幅（自由指定）」で決められます（そちらが優先）',
    group: [['', '標準'], ['ff-w-s', '短い'], ['ff-w-l', '長い'], ['ff-w-full', '行いっぱい']],
  };
  const FF_LOOK_OPT = {
    key: 'look', label: '見せ方', note: '「下線だけ」は記入用紙らしい見た目になります',
    group: [['', '枠で囲む'], ['ff-line', '下線だけ']],
  };
  const FF_WIDTH_EDIT = { var: '--ff-w', label: '幅（自由指定）', placeholder: '未指定', note: '例: 20em / 300px / 100%。空欄なら上の「幅」の選択に従います' };
  const FF_NAME_EDIT = {
    attr: 'name', sel: '.ff-in', label: '項目の名前（データ用）', placeholder: '例: name / tel / email',
    note: '入力値をあとからデータとして取り出すときの見出しになります（画面には出ません）',
  };
  const FF_MARGIN_EDIT = [
    { var: 'margin-right', label: '右の余白', placeholder: '未指定', note: '例: 1em / 12px。隣の部品との間隔をあけます' },
    { var: 'margin-left', label: '左の余白', placeholder: '未指定' },
  ];
  const FF = {
    text: '<span class="zvx-ff ff-text"><input type="text" class="ff-in" value=""></span>',
    area: '<div class="zvx-ff ff-area ff-w-full"><textarea class="ff-in" rows="4"></textarea></div>',
    check: '<label class="zvx-ff ff-check"><input type="checkbox" class="ff-in"><span class="ff-cap">選択肢</span></label>',
    radio: (cap) => '<label class="zvx-ff ff-radio"><input type="radio" class="ff-in" name="plan"><span class="ff-cap">' + cap + '</span></label>',
    select: '<span class="zvx-ff ff-select"><select class="ff-in"><option>選択肢1</option><option>選択肢2</option><option>選択肢3</option></select></span>',
  };
  /** An item group: a block holding an item title and the field, the unit Ctrl+D duplicates. */
  const ffSet = (title, field) => lines('<div class="block">',
    '  <div class="panel-title pt-item pt-mb0">' + title + '</div>', '  ' + field, '</div>');
  const inP = (s) => '<p>' + s + '</p>';
  const ffInline = { inline: true, autoWrap: { wrap: '<p></p>' }, deletable: true };

  const F_TEXT = ffSet('お名前', inP(FF.text));
  const F_AREA = ffSet('ご要望', FF.area);
  const F_CHECK = ffSet('ご希望', inP(FF.check));
  const F_RADIO = ffSet('ご希望のプラン', inP([FF.radio('プランA'), FF.radio('プランB'), FF.radio('プランC')].join(' ')));
  const F_SELECT = ffSet('ご都合', inP(FF.select));

  const scripts = [
    {
      // The address is kept only in Base64 in data-m and decoded by the
      // runtime when the button is pressed, so the plain address is found
      // neither in the file nor in the document tree.
      type: 'mailcopy', label: 'メールアドレスのコピー', cat: 'スクリプトパーツ',
      desc: '押すとメールアドレスをクリップボードへコピーするボタン。アドレスは符号化して持つので収集ボットに拾われにくい。動くのは表示モードと出力HTMLで、編集画面では押しても反応しません',
      match: on('.zvx-mailcopy', (el) => has(el, 'zvx-mailcopy')),
      ...ffInline,
      fields: [{ sel: '.mc-btn', label: 'ボタンの文字', text: true, brk: true }],
      attrEdit: [
        {
          attr: 'data-m', encode: 'base64', label: 'メールアドレス', placeholder: 'info@example.com',
          note: '保存時は符号化して埋め込まれます（HTMLをそのまま読んでも平文では見つかりません）。押されたときだけ組み立てます',
        },
        notifyMsg('メールアドレスをコピーしました。メールソフトに貼り付けてご利用ください。'),
      ],
      options: [notifyOpt('コピーは結果が目に見えないので、既定はダイアログです')],
      html: '<span class="zvx-mailcopy" data-m=""><button type="button" class="mc-btn">メールアドレスをコピー</button></span>',
    },
    {
      // Only .cb-body is copied; the buttons live in .cb-bar so their
      // captions never are. Default look is frameless so that a code block
      // inside does not get a double box.
      type: 'copybox', label: 'コピー枠', cat: 'スクリプトパーツ',
      desc: '中に入れた文章やコードを、ボタン1つでまとめてクリップボードへコピーできる器。コピーされるのは枠の中身だけ（ボタンの文字は入りません）。動くのは表示モードと出力HTMLで、編集画面では押しても反応しません',
      match: on('.zvx-copybox', (el) => has(el, 'zvx-copybox')),
      container: true, childTarget: ':scope > .cb-body',
      fields: [
        { sel: ':scope > .cb-bar > .cb-btn:not(.cb-btn-md):not(.cb-btn-mail)', label: 'ボタンの文字', text: true, brk: true },
        { sel: ':scope > .cb-bar > .cb-btn-md', label: 'Markdown ボタンの文字', text: true, brk: true, optional: true },
        { sel: ':scope > .cb-bar > .cb-btn-mail', label: 'メール用ボタンの文字', text: true, brk: true, optional: true },
      ],
      attrEdit: [
        notifyMsg('コピーしました。'),
        {
          attr: 'data-mail-bytes', label: 'メール用の折り返し（バイト）', placeholder: '70', num: true,
          note: 'SJIS 換算のバイト数で折り返します（空欄＝70）。コードブロックは折り返しません', clean: posIntClean,
        },
      ],
      options: [
        { key: 'look', label: '見せ方', group: [['', '枠なし'], ['cb-framed', '枠あり'], ['cb-fill', '地色つき']] },
        {
          key: 'kind', label: 'ボタンの種類', note: 'コピーの形ごとにボタンを出します',
          checks: [['cb-x-nocopy', 'コピー', true], ['cb-x-md', 'Markdown'], ['cb-x-mail', 'メール用']],
        },
        { key: 'ask', label: 'ボタンのまとめ方', group: [['', '種類ごとにボタンを並べる（既定）'], ['cb-x-ask', '1つにまとめて、押したら選ばせる']] },
        { key: 'btn', label: 'ボタンの出し方', group: [['', '右上に重ねる'], ['cb-bar-top', '上に置く']] },
        notifyOpt('コピーは結果が目に見えないので何か出すのが親切です。既定はトースト（数秒で消える）'),
        ...blockOpts(),
      ],
      html: copybox([], '<p>ここに文章やコードブロックを置きます。</p>'),
      variants: [
        { label: 'コピー枠', html: copybox([], '<p>ここに文章やコードブロックを置きます。</p>') },
        { label: 'コピー枠（コードブロック入り）', html: copybox([], '<pre class="code-block">ここにコードを書きます。</pre>') },
        { label: 'コピー枠（Markdown ボタンつき）', html: copybox(['cb-x-md'], CB_TEXT) },
        { label: 'コピー枠（押したら形を選ばせる）', html: copybox(['cb-x-md', 'cb-x-mail', 'cb-x-ask'], CB_TEXT) },
      ],
    },
    {
      type: 'fftext', label: '入力欄（1行）', cat: 'スクリプトパーツ',
      desc: '1行の書き込み欄。項目タイトルとセットで入ります。表示モードとブラウザで入力でき、入力した内容ごと保存・印刷できます',
      match: on('.ff-text', (el) => has(el, 'zvx-ff') && has(el, 'ff-text')),
      ...ffInline,
      attrEdit: [
        { attr: 'placeholder', sel: '.ff-in', label: '薄く表示する例', placeholder: '山田 太郎', note: '未入力のときだけ薄く表示される案内です（入力すると消えます）' },
        FF_NAME_EDIT,
      ],
      options: [FF_WIDTH_OPT, FF_LOOK_OPT],
      varEdit: [FF_WIDTH_EDIT, ...FF_MARGIN_EDIT],
      html: F_TEXT,
      variants: [
        { label: '入力欄（1行）', html: F_TEXT },
        { label: '入力欄（1行・タイトルなし）', html: FF.text },
      ],
    },
    {
      type: 'ffarea', label: '入力欄（複数行）', cat: 'スクリプトパーツ',
      desc: '複数行の書き込み欄。備考・ご要望など長めの記入に使います（項目タイトルとセットで入ります）',
      match: on('.ff-area', (el) => has(el, 'zvx-ff') && has(el, 'ff-area')),
      deletable: true,
      attrEdit: [
        { attr: 'placeholder', sel: '.ff-in', label: '薄く表示する例', placeholder: 'ご要望をご記入ください' },
        { attr: 'rows', sel: '.ff-in', label: '行数', placeholder: '4', num: true, clean: posIntClean },
        FF_NAME_EDIT,
      ],
      options: [FF_WIDTH_OPT],
      varEdit: [FF_WIDTH_EDIT, ...FF_MARGIN_EDIT],
      html: F_AREA,
      variants: [
        { label: '入力欄（複数行）', html: F_AREA },
        { label: '入力欄（複数行・タイトルなし）', html: FF.area },
      ],
    },
    {
      type: 'ffcheck', label: 'チェックボックス', cat: 'スクリプトパーツ',
      desc: 'いくつでも選べる選択肢。項目の文字はダブルクリックで変えられます',
      match: on('.ff-check', (el) => has(el, 'zvx-ff') && has(el, 'ff-check')),
      ...ffInline,
      fields: [{ sel: '.ff-cap', label: '項目の文字', text: true, brk: true }],
      attrEdit: [FF_NAME_EDIT],
      varEdit: [...FF_MARGIN_EDIT],
      html: F_CHECK,
      variants: [
        { label: 'チェックボックス', html: F_CHECK },
        { label: 'チェックボックス（1つだけ）', html: FF.check },
      ],
    },
    {
      // Radio buttons belong together only through equal group names.
      type: 'ffradio', label: 'ラジオボタン', cat: 'スクリプトパーツ',
      desc: '1つだけ選べる選択肢。同じ「グループ名」を付けたものが1組になります',
      match: on('.ff-radio', (el) => has(el, 'zvx-ff') && has(el, 'ff-radio')),
      ...ffInline,
      fields: [{ sel: '.ff-cap', label: '項目の文字', text: true, brk: true }],
      attrEdit: [{
        attr: 'name', sel: '.ff-in', label: 'グループ名', placeholder: '例: plan',
        note: '★同じ名前を付けたラジオボタンどうしで「1つだけ選べる」になります。別の設問には違う名前を付けてください',
      }],
      varEdit: [...FF_MARGIN_EDIT],
      html: F_RADIO,
      variants: [
        { label: 'ラジオボタン（3択）', html: F_RADIO },
        { label: 'ラジオボタン（1つだけ）', html: FF.radio('選択肢') },
      ],
    },
    {
      type: 'ffselect', label: 'コンボボックス', cat: 'スクリプトパーツ',
      desc: '一覧から1つ選ぶプルダウン。選択肢はダブルクリックで1行＝1項目として編集できます',
      match: on('.ff-select', (el) => has(el, 'zvx-ff') && has(el, 'ff-select')),
      ...ffInline,
      listEdit: ':scope > .ff-in > option',
      attrEdit: [FF_NAME_EDIT],
      options: [FF_WIDTH_OPT],
      varEdit: [FF_WIDTH_EDIT, ...FF_MARGIN_EDIT],
      html: F_SELECT,
      variants: [
        { label: 'コンボボックス', html: F_SELECT },
        { label: 'コンボボックス（タイトルなし）', html: FF.select },
      ],
    },
    {
      type: 'formsave', label: '入力内容を保存（ボタン）', cat: 'スクリプトパーツ',
      desc: '押すと、入力された内容ごと HTML ファイルとして保存します（保存先はブラウザーのダウンロード先）。' +
        '保存したファイルは Zentrivox で開いて印刷・再編集できます。' +
        '★このボタンが働くのは書き出した HTML をブラウザーで開いたときで、Zentrivox の表示モードでは保存されません' +
        '（Zentrivox で保存するときは「ファイル」→「保存」を使います）',
      match: on('.zvx-formsave', (el) => has(el, 'zvx-formsave')),
      ...ffInline,
      fields: [{ sel: '.fs-btn', label: 'ボタンの文字', text: true, brk: true }],
      attrEdit: [notifyMsg('入力内容を保存しました。保存したファイルをご返送ください。')],
      options: [notifyOpt('ブラウザ自身がダウンロードを知らせるので、既定はトーストです')],
      html: '<span class="zvx-formsave nt-toast"><button type="button" class="fs-btn">入力内容を保存</button></span>',
    },
  ];

  /* }====================================================================
   * Row 160: custom HTML (its content passes the HTML cleaner like all
   * foreign markup; the HTML dialog opens right after insertion)
   * ==================================================================== */

  const custom = {
    type: 'custom', label: 'カスタムHTML', cat: 'レイアウト', desc: '任意のHTML/タグを挿入。右クリック→「HTMLを編集」で中身を記述。',
    match: on('.zvx-custom', (el) => tagIs(el, 'div') && has(el, 'zvx-custom')),
    deletable: true, noTextEdit: true, custom: true,
    html: '<div class="zvx-custom"><p>カスタムHTML（右クリック →「HTMLを編集」で自由に記述）</p></div>',
  };

  K.copyboxBar = copyboxBar;
  K.register(127, [...web, paragraph, ...scripts, custom]);
})();
