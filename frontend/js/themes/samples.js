// Sample pages of the theme editors' previews: one page that shows every
// colour role, one that shows every design kind once, and one small sample
// per part kind for the part edit section. Fixed text, no user content.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});

  function lines() { return Array.prototype.join.call(arguments, '\n'); }

  var HEADER = '<header class="page-header"><p class="eyebrow">サブタイトル / 2026</p><h1 class="title-hero">見本のドキュメント</h1></header>';
  var FOOTER = '<div class="page-footer"><span>左フッター</span><span>右フッター</span></div>';
  var TABLE = lines('<table class="table stripe"><thead><tr><th>項目</th><th>内容</th><th>備考</th></tr></thead><tbody>',
    '<tr><td class="key">キー</td><td>値 1</td><td>補足</td></tr>',
    '<tr><td class="key">キー</td><td>値 2</td><td>補足</td></tr>',
    '<tr><td class="key">キー</td><td>値 3</td><td>補足</td></tr></tbody></table>');
  var CALLOUTS = lines('<div class="callout is-info"><h4>情報</h4><p>補足・参考の注記。</p></div>',
    '<div class="callout is-note"><h4>注意</h4><p>気をつけたい点の注記。</p></div>',
    '<div class="callout is-warn"><h4>警告</h4><p>重要・取り消し不可などの注意喚起。</p></div>');

  /** Colour roles: band, headings, text, link, labels, striped table, inverted panel, callouts. */
  var COLOR_PAGE = lines('<div class="page">', HEADER, '<div class="page-body">',
    '<section class="block"><div class="title-section"><span class="sec-no">1</span><h2>セクション見出し</h2></div><div class="indent">',
    '<h2 class="title-lg">大見出し</h2><h3 class="title-md">中見出し</h3>',
    '<p>本文の文字です。<a href="#">リンクの文字</a>と<strong>太字の文字</strong>が入ります。</p>',
    '<p class="muted">補助の文字（注記・日付など）。</p>',
    '<p><span class="badge">アクセントのラベル</span> <span class="pill">淡いラベル</span></p>',
    TABLE,
    '<div class="panel invert"><div class="panel-title">強調パネル</div><p>主色の面に置いた文字。</p></div>',
    CALLOUTS, '</div></section>', '</div>', FOOTER, '</div>');

  /** Every design kind once, in the order of the editor's panes. */
  var DESIGN_PAGE = lines('<div class="page">', HEADER, '<div class="page-body">',
    '<section class="block"><div class="title-section"><span class="sec-no">1</span><h2>セクション見出し</h2></div><div class="indent">',
    '<h4 class="cap">キャプション見出し</h4><div class="title-sub">副題見出し</div>',
    '<h2 class="title-lg">大見出し</h2><p>大見出しの下の段落です。</p>',
    '<h3 class="title-md">中見出し</h3><p>中見出しの下の段落です。</p>',
    '<h5 class="title-sm">小見出し</h5><p>小見出しの下の段落です。</p>',
    '<div class="title-ribbon">帯見出し</div>',
    '<div class="kicker">キッカー</div><div class="title-impact">アピール見出し</div>',
    '<div class="panel"><div class="panel-title">パネル</div><p>パネルの本文。</p></div>',
    '<div class="callout"><h4>注記</h4><p>種類なしの注記。</p></div>',
    '<div class="callout is-accent"><h4>アクセント</h4><p>アクセントの注記。</p></div>',
    CALLOUTS,
    '<div class="tiles" style="--tiles-w:240px"><div class="card"><div class="ch"><h4>カード</h4></div><p>本文。</p></div>' +
      '<div class="card"><div class="ch"><h4>カード</h4></div><p>本文。</p></div></div>',
    '<div class="frame"><p>枠の中身。</p></div>',
    '<div class="ribbon-panel"><div class="panel-title">パネル(帯)</div><p>本文。</p></div>',
    '<div class="title-article"><div class="ta-h">見出し</div><div class="ta-b"><p>見出し付き枠の本文。</p></div></div>',
    '<div class="appeal"><div class="big">アピール</div><p>大きめ文字の訴求。</p></div>',
    TABLE, '</div></section>',
    '<section class="block"><div class="title-section"><span class="sec-no">2</span><h2>次のセクション</h2></div>' +
      '<div class="indent"><p>二つめの節の本文。</p></div></section>',
    '</div>', FOOTER, '</div>');

  /** One sample per part kind of the part edit section. */
  var KIND_SAMPLES = {
    hero: '<h1 class="title-hero">ドキュメントタイトル</h1>',
    sec: '<div class="title-section"><span class="sec-no">2</span><h2>セクション見出し</h2></div>',
    lg: '<h2 class="title-lg">大見出し</h2>',
    md: '<h3 class="title-md">中見出し</h3>',
    sm: '<h5 class="title-sm">小見出し</h5>',
    rb: '<div class="title-ribbon">帯見出し</div>',
    imp: '<div class="title-impact">アピール見出し</div>',
    sub: '<div class="title-sub">副題見出し</div>',
    kick: '<div class="kicker">キッカー</div>',
    cap: '<h4 class="cap">キャプション見出し</h4>',
    eye: '<p class="eyebrow">サブタイトル / 日付</p>',
    pt: '<div class="panel-title">隣接タイトル</div>',
    panel: '<div class="panel"><div class="panel-title">パネル</div><p>本文。</p></div>',
    co: '<div class="callout is-info"><h4>注記</h4><p>補足・参考の注記。</p></div>',
    'co-acc': '<div class="callout is-accent"><h4>アクセント</h4><p>アクセントの注記。</p></div>',
    'co-info': '<div class="callout is-info"><h4>情報</h4><p>補足・参考の注記。</p></div>',
    'co-note': '<div class="callout is-note"><h4>注意</h4><p>気をつけたい点の注記。</p></div>',
    'co-warn': '<div class="callout is-warn"><h4>警告</h4><p>重要・取り消し不可などの注意喚起。</p></div>',
    card: '<div class="card"><div class="ch"><h4>カード</h4></div><p>本文。</p></div>',
    frame: '<div class="frame"><p>枠の中身。</p></div>',
    rp: '<div class="ribbon-panel"><div class="panel-title">パネル(帯)</div><p>本文。</p></div>',
    ta: '<div class="title-article"><div class="ta-h">見出し</div><div class="ta-b"><p>本文。</p></div></div>',
    appeal: '<div class="appeal"><div class="big">アピール</div><p>大きめ文字の訴求。</p></div>',
    hdr: HEADER,
    ftr: FOOTER,
    cover: '<div class="cover"><div class="kicker">提案資料</div><div class="ctitle">表紙タイトル</div><div class="csub">サブ / 2026</div></div>',
    tb: TABLE
  };

  ZVX.themeSamples = { COLOR_PAGE: COLOR_PAGE, DESIGN_PAGE: DESIGN_PAGE, KIND_SAMPLES: KIND_SAMPLES, FOOTER: FOOTER };
})();
