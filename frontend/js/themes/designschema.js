// Design theme schema: every token a custom design theme may set, with its
// label, field type, choices and presets. Pure data plus the label rules;
// the tools that use it are in designgen.js.
//
// Invariant: TOKENS lists the base groups, heading kinds, panel kinds,
// page header, page footer, sections and tables, in that order (286 names;
// the footer's print switch is no token). ORDER SCHEMA
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  /* {==================================================================
     Kinds and fields
     =================================================================== */

  var CALLOUT_VARIANTS = ['co-acc', 'co-info', 'co-note', 'co-warn'];

  function kind(key, label, prefix, suffixes) {
    return { key: key, label: label, prefix: prefix, suffixes: suffixes.split(' ') };
  }

  var HEAD_KINDS = [
    kind('hero', 'ドキュメントタイトル（.title-hero）', '--h-hero-', 'size font weight lh mb'),
    kind('sec', 'セクション見出し（.title-section）', '--h-sec-', 'size font weight color lh mb mt gap bar-w bar-style bar-c ul-w ul-style ul-c bg radius pad-t pad-r pad-b pad-l no-size no-radius no-bg no-color'),
    kind('lg', '大見出し（.title-lg）', '--h-lg-', 'size font weight color lh mb mt bar-w bar-style bar-c ul-w ul-style ul-c bg radius pad-y pad-r pad-l'),
    kind('md', '中見出し（.title-md）', '--h-md-', 'size font weight color lh mb mt bar-w bar-style bar-c ul-w ul-style ul-c bg radius pad-t pad-r pad-b pad-l'),
    kind('sm', '小見出し（.title-sm）', '--h-sm-', 'fs font weight color lh mb mt bar-w bar-style bar-c ul-w ul-style ul-c bg radius pad-t pad-r pad-b pad-l'),
    kind('rb', '帯見出し（.title-ribbon）', '--h-rb-', 'size font weight bg fg bar-w bar-c pad-y pad-x radius mb'),
    kind('imp', 'アピール見出し（.title-impact）', '--h-imp-', 'size font weight bg color pad-y pad-x radius mb'),
    kind('sub', '副題見出し（.title-sub）', '--h-sub-', 'size font weight color lh mb'),
    kind('kick', 'キッカー（.kicker）', '--h-kick-', 'fs weight tracking color bg pad-y pad-x radius mb'),
    kind('cap', 'キャプション見出し（.cap）', '--h-cap-', 'fs weight color tracking mb'),
    kind('eye', 'サブタイトル（.eyebrow）', '--h-eye-', 'fs weight color tracking mb'),
    kind('pt', '隣接タイトル（.panel-title）', '--h-pt-', 'fs weight color mb')
  ];

  var PANEL_KINDS = [
    kind('panel', 'パネル（.panel）', '--p-panel-', 'bg bd-w bd-style bd-c bar-w bar-c radius pad shadow'),
    kind('co', '注記（.callout・形は種類共通）', '--p-co-', 'bg bd-w bd-style bd-c bar-w bar-style bar-c radius pad-y pad-x t-fs t-weight t-color t-mb'),
    kind('co-acc', '注記：アクセント（.is-accent）', '--p-co-acc-', 'bg fg t-color bd-c bar-c'),
    kind('co-info', '注記：情報（.is-info）', '--p-co-info-', 'bg fg t-color bd-c bar-c'),
    kind('co-note', '注記：注意（.is-note）', '--p-co-note-', 'bg fg t-color bd-c bar-c'),
    kind('co-warn', '注記：警告（.is-warn）', '--p-co-warn-', 'bg fg t-color bd-c bar-c'),
    kind('card', 'カード（.card）', '--p-card-', 'bg bd-w bd-style bd-c bar-w bar-c radius pad shadow t-fs t-color'),
    kind('frame', '枠（.frame）', '--p-frame-', 'bg bd-w bd-style bd-c radius pad'),
    kind('rp', 'パネル(帯)（.ribbon-panel）', '--p-rp-', 'bg fg bar-w bar-c pad radius'),
    kind('ta', '見出し付き枠（.title-article）', '--p-ta-', 'col-w bd-w bd-style bd-c radius t-bg t-fg t-weight t-pad'),
    kind('appeal', 'アピール（.appeal）', '--p-appeal-', 'bg bd-w bd-style bd-c radius pad t-size t-font t-weight t-color t-lh')
  ];

  /** Suffix to [type, label]; SUFFIX_LABELS below holds the labels that differ by kind. */
  var SUFFIX = {
    size: ['mul', '大きさ（倍率）'], fs: ['len', '大きさ（CSS値）'], font: ['font', 'フォント'], weight: ['weight', '太さ'],
    color: ['color', '文字色'], fg: ['color', '文字色'], lh: ['num', '行間'], mb: ['num', '下の余白（×見出し基準）'],
    mt: ['num', '上の余白（×見出し基準・先頭以外）'], gap: ['len', '番号と文字の間'], tracking: ['len', '字間'],
    'bar-w': ['len', '左帯の太さ'], 'bar-style': ['style', '左帯の線種'], 'bar-c': ['color', '左帯の色'],
    'ul-w': ['len', '下線の太さ'], 'ul-style': ['style', '下線の線種'], 'ul-c': ['color', '下線の色'],
    bg: ['bg', '地'], radius: ['len', '角丸'], pad: ['len', '内側の余白'],
    'pad-t': ['len', '内側の余白 上'], 'pad-r': ['len', '内側の余白 右'], 'pad-b': ['len', '内側の余白 下'],
    'pad-l': ['len', '内側の余白 左'], 'pad-y': ['len', '内側の余白 上下'], 'pad-x': ['len', '内側の余白 左右'],
    'no-size': ['len', '番号バッジの大きさ'], 'no-radius': ['len', '番号バッジの角丸'], 'no-bg': ['bg', '番号バッジの地'],
    'no-color': ['color', '番号バッジの文字色'], 'bd-w': ['len', '枠の太さ'], 'bd-style': ['style', '枠の線種'],
    'bd-c': ['color', '枠の色'], shadow: ['shadow', '影'], 'col-w': ['len', '見出し列の幅'], 't-fs': ['len', '見出しの大きさ'],
    't-weight': ['weight', '見出しの太さ'], 't-color': ['color', '見出しの色'], 't-mb': ['len', '見出しの下の余白'],
    't-bg': ['bg', '見出しの地'], 't-fg': ['color', '見出しの文字色'], 't-pad': ['len', '見出しの内側の余白'],
    't-size': ['mul', '大文字の大きさ（倍率）'], 't-font': ['font', '大文字のフォント'], 't-lh': ['num', '大文字の行間']
  };

  /** Suffix to a list of [kind keys, label] that replace the label of SUFFIX for those kinds. */
  var SUFFIX_LABELS = {
    fs: [[['sm'], '大きさ（CSS値。例 1.06em）'], [['kick'], '大きさ（CSS値。例 .74em）']],
    color: [[['eye'], '文字色（ヘッダー外）']],
    fg: [[CALLOUT_VARIANTS, '文字']],
    'bar-w': [[['rb', 'rp'], '左線の太さ']],
    'bar-c': [[['rb', 'rp'], '左線の色'], [CALLOUT_VARIANTS, '左帯・アイコンの色']],
    bg: [[['rb'], '帯の地']],
    radius: [[['rb', 'rp'], '角丸（4値）']],
    'bd-c': [[CALLOUT_VARIANTS, '罫線の色']],
    't-weight': [[['appeal'], '大文字の太さ']],
    't-color': [[['appeal'], '大文字の色'], [CALLOUT_VARIANTS, '見出しの文字']]
  };

  function fieldLabel(kindKey, suffix) {
    var over = SUFFIX_LABELS[suffix] || [];
    for (var i = 0; i < over.length; i++) if (over[i][0].indexOf(kindKey) >= 0) return over[i][1];
    return SUFFIX[suffix][1];
  }

  /** A kind's fields: [{token, type, label, suffix}] in suffix order. */
  function kindFields(k) {
    return k.suffixes.map(function (s) {
      return { token: k.prefix + s, type: SUFFIX[s][0], label: fieldLabel(k.key, s), suffix: s };
    });
  }

  function field(token, label, type) { return { token: token, label: label, type: type }; }

  var HDR_FIELDS = [
    field('--hdr-disp', '表示', 'disp'), field('--hdr-bg', '地', 'bg'), field('--hdr-ink', '文字色', 'color'),
    field('--hdr-pad-t', '上の余白', 'len'), field('--hdr-pad-b', '下の余白', 'len'), field('--hdr-align', '文字の寄せ', 'align'),
    field('--hdr-bd-b-w', '下罫線の太さ', 'len'), field('--hdr-bd-b-style', '下罫線の線種', 'style'),
    field('--hdr-bd-b-c', '下罫線の色', 'color'), field('--hdr-bar-pad-y', 'シンプル帯：上下の余白', 'len'),
    field('--hdr-bar-size', 'シンプル帯：タイトルの大きさ（倍率）', 'mul'), field('--hdr-cover-gap', '表紙：要素の間隔', 'len'),
    field('--hdr-cover-pad-y', '表紙：上下の余白', 'len'), field('--hdr-cover-pad-x', '表紙：左右の余白', 'len'),
    field('--hdr-cover-size', '表紙：表題の大きさ（倍率）', 'mul'), field('--hdr-cover-weight', '表紙：表題の太さ', 'weight'),
    field('--hdr-cover-lh', '表紙：表題の行間', 'num'), field('--hdr-inv-pad-t', '帳票：上の余白', 'len'),
    field('--hdr-inv-pad-b', '帳票：下の余白', 'len'), field('--hdr-inv-size', '帳票：表題の大きさ（倍率）', 'mul'),
    field('--hdr-inv-weight', '帳票：表題の太さ', 'weight'), field('--hdr-inv-color', '帳票：表題の色', 'color'),
    field('--hdr-inv-tracking', '帳票：表題の字間', 'len'), field('--hdr-inv-ul-w', '帳票：表題下の線の長さ', 'len'),
    field('--hdr-inv-ul-h', '帳票：表題下の線の太さ', 'len'), field('--hdr-inv-ul-c', '帳票：表題下の線の色', 'color')
  ];

  /** The footer's print switch: sets these three tokens, shows as on while --ftr-mt is "auto". */
  var STICK = { label: '印刷：フッターを用紙の下端に固定（帳票向け）', type: 'stick',
    tokens: [['--page-print-disp', 'flex'], ['--page-print-min-h', '379mm'], ['--ftr-mt', 'auto']] };

  var FTR_FIELDS = [
    field('--ftr-disp', '表示', 'disp'), field('--ftr-bd-w', '上罫線の太さ', 'len'), field('--ftr-bd-style', '上罫線の線種', 'style'),
    field('--ftr-bd-c', '上罫線の色', 'color'), field('--ftr-pad-t', '上の余白', 'len'), field('--ftr-pad-b', '下の余白', 'len'),
    field('--ftr-color', '文字色', 'color'), field('--ftr-fs', '文字の大きさ', 'len'), field('--ftr-justify', '並べ方', 'justify'),
    field('--ftr-bg', '地', 'bg'), STICK
  ];

  var MISC_FIELDS = [
    field('--sec-mt', '節の上の余白（×見出し基準・先頭以外）', 'num'), field('--tb-bd-w', '表：セルの罫線の太さ', 'len'),
    field('--tb-bd-style', '表：セルの罫線の線種', 'style'), field('--tb-bd-c', '表：セルの罫線の色', 'color'),
    field('--tb-th-bd-c', '表：表頭の罫線の色', 'color'), field('--tb-th-bd-b-w', '表：表頭の下罫の太さ', 'len')
  ];

  var BASE_GROUPS = [
    { key: 'basic', label: '基本（文字）', fields: [
      field('--font-body', '本文フォント', 'font'), field('--font-head', '見出しフォント', 'font'),
      field('--font-base', '基本文字サイズ', 'len'), field('--scale', '見出しスケール（倍率）', 'num'),
      field('--leading', '本文の行間', 'num'), field('--tracking', '字間', 'len'), field('--head-weight', '見出しの太さ', 'weight')
    ] },
    { key: 'space', label: '余白', fields: [
      field('--space', '基準の余白', 'len'), field('--block-gap', 'パーツの間（縦）', 'len'),
      field('--gap-text', '段落・リストの間', 'len'), field('--gap-head', '見出しの下（基準）', 'len'),
      field('--gap-block', 'コンテナの下', 'len'), field('--gap-section', '節の下', 'len'),
      field('--pad-panel', 'パネルの内側', 'len'), field('--pad-cell-y', '表セルの上下', 'len'),
      field('--pad-cell-x', '表セルの左右', 'len'), field('--gap-cols', '段組みの間隔', 'len'), field('--gap-card', 'カードの間隔', 'len')
    ] },
    { key: 'shape', label: '形（角丸・罫線・影）', fields: [
      field('--radius', '角丸（大）', 'len'), field('--radius-sm', '角丸（小）', 'len'), field('--rule-weight', '罫線の太さ', 'len'),
      field('--rule-style', '罫線の種類', 'style'), field('--shadow', '影（大）', 'shadow'), field('--shadow-sm', '影（小）', 'shadow')
    ] }
  ];

  /* }================================================================== */

  /* {==================================================================
     Token list and labels
     =================================================================== */

  function cutLabel(label) {
    var i = label.indexOf('（');
    return i >= 0 ? label.slice(0, i) : label;
  }

  var TOKENS = [], LABEL = {};
  function add(token, label) { TOKENS.push(token); LABEL[token] = label; }
  BASE_GROUPS.forEach(function (g) { g.fields.forEach(function (f) { add(f.token, f.label); }); });
  HEAD_KINDS.concat(PANEL_KINDS).forEach(function (k) {
    kindFields(k).forEach(function (f) { add(f.token, cutLabel(k.label) + '：' + f.label); });
  });
  HDR_FIELDS.forEach(function (f) { add(f.token, 'ページヘッダー：' + f.label); });
  FTR_FIELDS.forEach(function (f) { if (f.type !== 'stick') add(f.token, 'ページフッター：' + f.label); });
  MISC_FIELDS.forEach(function (f) { add(f.token, f.label); });
  var TOKEN_SET = new Set(TOKENS);

  /* }================================================================== */

  /* {==================================================================
     Choices and presets
     =================================================================== */

  var COLOR_CHOICES = [
    ['', '既定'], ['var(--accent)', '主色（アクセント）'], ['var(--accent-ink)', '見出し・リンクの色'],
    ['var(--ink)', '本文の文字色'], ['var(--muted)', '補助文字の色'], ['var(--line)', '罫線の色'],
    ['var(--accent-soft)', '淡いアクセント地'], ['var(--surface)', '紙の色'], ['var(--surface-2)', '面の色'],
    ['var(--header-bg)', 'ページヘッダーの地'], ['var(--header-ink)', 'ページヘッダーの文字'],
    ['var(--on-accent)', 'アクセント地の上の文字'], ['var(--table-head-bg)', '表頭の地'],
    ['currentColor', 'その場の文字色'], ['transparent', '透明'], ['none', 'なし'], ['#custom', '任意の色…']
  ];
  var BG_CHOICES = COLOR_CHOICES.slice(0, -1).concat([['#pattern', '模様（ドット・斜線…）…'], ['#custom', '任意の色…']]);

  function stack(names) {
    return names.map(function (n) { return /^(system-ui|sans-serif|serif)$/.test(n) ? n : '"' + n + '"'; }).join(',');
  }

  /** Every stack ends in fonts that Windows has, so a missing first font still reads well. */
  var FONT_CHOICES = [
    ['', '既定'], ['var(--font-body)', '本文と同じ'],
    [stack(['Hiragino Kaku Gothic ProN', 'Hiragino Sans', 'Yu Gothic', 'YuGothic', 'Meiryo', 'system-ui', 'sans-serif']), 'ゴシック（標準）'],
    [stack(['BIZ UDPGothic', 'Meiryo', 'sans-serif']), 'BIZ UDPゴシック'],
    [stack(['Noto Sans JP', 'Yu Gothic', 'YuGothic', 'Meiryo', 'system-ui', 'sans-serif']), 'Noto Sans JP'],
    [stack(['Meiryo', 'Yu Gothic', 'YuGothic', 'system-ui', 'sans-serif']), 'Meiryo'],
    [stack(['Yu Mincho', 'YuMincho', 'Hiragino Mincho ProN', 'Noto Serif JP', 'serif']), '明朝'],
    [stack(['Noto Serif JP', 'Yu Mincho', 'YuMincho', 'Hiragino Mincho ProN', 'serif']), 'Noto Serif JP'],
    ['#custom', '直接入力…']
  ];

  var CHOICES = {
    color: COLOR_CHOICES,
    bg: BG_CHOICES,
    style: [['', '既定'], ['none', 'なし'], ['solid', '実線'], ['dashed', '破線'], ['dotted', '点線'], ['double', '二重線']],
    weight: [['', '既定'], ['400', '標準（400）'], ['500', 'やや太い（500）'], ['600', '太め（600）'], ['700', '太字（700）'],
      ['800', '極太（800）'], ['900', '最太（900）']],
    disp: [['', '既定（表示する）'], ['none', '表示しない']],
    align: [['', '既定'], ['left', '左'], ['center', '中央'], ['right', '右']],
    justify: [['', '既定（両端）'], ['flex-start', '左寄せ'], ['center', '中央'], ['flex-end', '右寄せ'], ['space-between', '両端']],
    font: FONT_CHOICES
  };

  var PROMPT = { key: '', label: '（型を選んで一括設定）', set: [] };
  function preset(key, label, pairs) { return { key: key, label: label, set: pairs }; }

  /** Suffix presets of the heading kinds; applied in the order listed. */
  var HEAD_PRESETS = [PROMPT,
    preset('none', '装飾なし', [['bar-w', '0'], ['bar-style', 'none'], ['ul-w', '0'], ['ul-style', 'none'], ['bg', 'none'],
      ['radius', '0'], ['pad-y', '0'], ['pad-x', '0']]),
    preset('bar', '左帯', [['bar-w', '8px'], ['bar-style', 'solid'], ['bar-c', 'var(--accent)'], ['ul-w', '0'], ['ul-style', 'none'],
      ['bg', 'none'], ['radius', '0'], ['pad-y', '5px'], ['pad-l', '12px'], ['pad-r', '0']]),
    preset('ul', '下線', [['ul-w', '2px'], ['ul-style', 'solid'], ['ul-c', 'var(--accent)'], ['bar-w', '0'], ['bar-style', 'none'],
      ['bg', 'none'], ['radius', '0'], ['pad-y', '0'], ['pad-b', '5px'], ['pad-x', '0']]),
    preset('fill', '帯（淡い塗り）', [['bg', 'var(--accent-soft)'], ['radius', 'var(--radius-sm)'], ['bar-w', '0'], ['bar-style', 'none'],
      ['ul-w', '0'], ['ul-style', 'none'], ['pad-y', '6px'], ['pad-x', '12px']]),
    preset('barul', '左帯＋下線', [['bar-w', '8px'], ['bar-style', 'solid'], ['bar-c', 'var(--accent)'], ['ul-w', '2px'],
      ['ul-style', 'solid'], ['ul-c', 'var(--accent)'], ['bg', 'none'], ['radius', '0'], ['pad-y', '5px'], ['pad-l', '12px'], ['pad-r', '0']])
  ];

  var PANEL_PRESETS = [PROMPT,
    preset('face', '面（地＋枠）', [['bg', 'var(--surface-2)'], ['bd-w', 'var(--rule-weight)'], ['bd-style', 'var(--rule-style)'],
      ['bd-c', 'var(--line)'], ['bar-w', ''], ['bar-c', ''], ['radius', ''], ['shadow', 'var(--shadow-sm)']]),
    preset('frame', '枠だけ', [['bg', 'transparent'], ['bd-w', 'var(--rule-weight)'], ['bd-style', 'solid'], ['bd-c', 'var(--line)'],
      ['bar-w', ''], ['bar-c', ''], ['radius', ''], ['shadow', 'none']]),
    preset('bar', '左帯', [['bar-w', '5px'], ['bar-c', 'var(--accent)'], ['radius', '0 var(--radius-sm) var(--radius-sm) 0']]),
    preset('soft', '淡い塗り（枠なし）', [['bg', 'var(--accent-soft)'], ['bd-w', '0'], ['bd-style', 'none'], ['bar-w', ''], ['bar-c', ''],
      ['radius', ''], ['shadow', 'none']]),
    preset('card', 'カード（影）', [['bg', 'var(--surface)'], ['bd-w', 'var(--rule-weight)'], ['bd-style', 'solid'], ['bd-c', 'var(--line)'],
      ['bar-w', ''], ['bar-c', ''], ['radius', ''], ['shadow', 'var(--shadow)']])
  ];

  /** Whole-token presets of the page header and footer. */
  var HDR_PRESETS = [PROMPT,
    preset('band', '帯（既定）', [['--hdr-disp', ''], ['--hdr-bg', ''], ['--hdr-ink', ''], ['--hdr-bd-b-w', ''],
      ['--hdr-bd-b-style', ''], ['--hdr-pad-t', ''], ['--hdr-pad-b', '']]),
    preset('thin', '細い帯', [['--hdr-disp', ''], ['--hdr-pad-t', 'calc(var(--space) * .9)'], ['--hdr-pad-b', 'calc(var(--space) * .9)']]),
    preset('plain', '背景なし（下罫線）', [['--hdr-disp', ''], ['--hdr-bg', 'transparent'], ['--hdr-ink', 'var(--ink)'],
      ['--hdr-bd-b-w', '1px'], ['--hdr-bd-b-style', 'solid'], ['--hdr-bd-b-c', 'var(--line)']]),
    preset('hide', '表示しない', [['--hdr-disp', 'none']])
  ];
  var FTR_PRESETS = [PROMPT,
    preset('rule', '上罫線あり（既定）', [['--ftr-disp', ''], ['--ftr-bd-w', ''], ['--ftr-bd-style', '']]),
    preset('norule', '罫線なし', [['--ftr-disp', ''], ['--ftr-bd-w', '0'], ['--ftr-bd-style', 'none']]),
    preset('hide', '表示しない', [['--ftr-disp', 'none']])
  ];

  var SKELETON_HEADER = [['plain', 'ページヘッダー（標準の帯）'], ['bar', 'ページヘッダー（シンプル帯）'],
    ['cover', 'ページヘッダー（表紙デザイン）'], ['invoice', 'ページヘッダー（帳票デザイン）'], ['none', 'なし']];
  var SKELETON_FOOTER = [['plain', 'ページフッター'], ['none', 'なし']];

  /* }================================================================== */

  ZVX.designSchema = {
    TOKENS: TOKENS,
    TOKEN_SET: TOKEN_SET,
    LABEL: LABEL,
    HEAD_KINDS: HEAD_KINDS,
    PANEL_KINDS: PANEL_KINDS,
    CALLOUT_VARIANTS: CALLOUT_VARIANTS,
    HDR_FIELDS: HDR_FIELDS,
    FTR_FIELDS: FTR_FIELDS,
    MISC_FIELDS: MISC_FIELDS,
    BASE_GROUPS: BASE_GROUPS,
    HEAD_PRESETS: HEAD_PRESETS,
    PANEL_PRESETS: PANEL_PRESETS,
    HDR_PRESETS: HDR_PRESETS,
    FTR_PRESETS: FTR_PRESETS,
    SKELETON_HEADER: SKELETON_HEADER,
    SKELETON_FOOTER: SKELETON_FOOTER,
    STICK: STICK,
    CHOICES: CHOICES,
    kindFields: kindFields,
    cutLabel: cutLabel
  };
})();
