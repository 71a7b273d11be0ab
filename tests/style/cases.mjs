// Computed-style cases over tests/style/fixture.html, shared by the Chromium
// test and the WebKitGTK probe. Each case sets the body classes (and inline
// body style), optionally the viewport width, and reads one computed value.
//   body:  body class list      style: body inline style
//   width: viewport width       sel:   element        prop: CSS property
//   pseudo: '::before'          setup: extra page-side setup (JS source)
//   expect: exact text, or a RegExp
//   webkit: also checked in WebKitGTK

const lg = (13.5 * 1.2 * 1.55 * 0.96).toFixed(4).replace(/0+$/, '');

export const CASES = [
  // Tokens and themes
  { name: 'no theme class reads the slate accent', body: '', sel: '.page', prop: '--accent', expect: '#3a6ea5', webkit: true },
  { name: 'tc-ocean sets the accent on the page', body: 'tc-ocean td-comfort', sel: '.page', prop: '--accent', expect: '#1f6fb2', webkit: true },
  { name: 'no theme class: fixed callout greys', body: '', sel: '#co-info', prop: 'background-color', expect: 'rgb(233, 233, 233)' },
  { name: 'tc-night turns the information callout dark', body: 'tc-night td-comfort', sel: '#co-info', prop: 'background-color', expect: 'rgb(43, 48, 58)', webkit: true },
  { name: 'tc-night: light text in the information callout', body: 'tc-night td-comfort', sel: '#co-info > p', prop: 'color', expect: 'rgb(231, 236, 243)' },
  { name: 'tc-night: readable Saturday', body: 'tc-night td-comfort', sel: '#cal-sat', prop: 'color', expect: 'rgb(138, 182, 232)' },
  { name: 'a badge with tc-noir inside a slate page shows the noir accent', body: 'tc-slate td-comfort', sel: '#badge-noir', prop: 'background-color', expect: 'rgb(69, 51, 12)', webkit: true },
  { name: 'a theme without --on-accent shows white on accent fills', body: 'tc-ocean td-comfort', sel: '#h-imp', prop: 'color', expect: 'rgb(255, 255, 255)' },
  { name: 'tc-freshlime: --on-accent is its own body ink', body: 'tc-freshlime td-comfort', sel: '#h-imp', prop: 'color', expect: 'rgb(50, 62, 35)' },
  { name: 'derived token on .page follows the theme', body: 'tc-ocean td-comfort', sel: '.fs', prop: '--fs-borderColor', expect: '#d9e6f1' },

  // Dark surfaces
  { name: 'header paragraph takes the header ink', body: 'tc-ocean td-comfort', sel: '#hdr-p', prop: 'color', expect: 'rgb(255, 255, 255)', webkit: true },
  { name: 'table in the header returns to the plain ink', body: 'tc-ocean td-comfort', sel: '#hdr-td', prop: 'color', expect: 'rgb(31, 42, 53)', webkit: true },
  { name: 'eyebrow on the header band uses the header subtext', body: 'tc-ocean td-comfort', sel: '#hdr-eyebrow', prop: 'color', expect: 'rgb(199, 224, 243)' },
  { name: 'panel in an inverted panel in the header: accent-ink title again', body: 'tc-ocean td-comfort', sel: '#hdr-inner-title', prop: 'color', expect: 'rgb(21, 90, 146)' },
  { name: 'warning callout text is light', body: 'tc-slate td-comfort', sel: '#co-warn > p', prop: 'color', expect: 'rgb(245, 245, 245)' },
  { name: 'call to action ghost button draws in the light ink', body: 'tc-slate td-comfort', sel: '#cta-ghost', prop: 'color', expect: 'rgb(255, 255, 255)' },
  { name: 'layered block with ink-light: white body text', body: 'tc-slate td-comfort', sel: '#lay-lead', prop: 'color', expect: 'rgb(255, 255, 255)' },

  // Design tokens and the font size chain
  { name: 'td-compact with font scale 1.2: body text 16.2px', body: 'tc-slate td-compact', style: '--font-mul:1.2', sel: 'body', prop: 'font-size', expect: /^16\.2(0000\d*)?px$/, webkit: true },
  { name: 'td-compact with font scale 1.2: large heading', body: 'tc-slate td-compact', style: '--font-mul:1.2', sel: '#h-lg', prop: 'font-size', expect: new RegExp(`^${lg.slice(0, 5)}\\d*px$`), webkit: true },
  { name: 'a fixed font size becomes the base with a multiplier of 1', body: 'tc-slate td-comfort', style: '--font-base:16px', sel: '#h-lg', prop: 'font-size', expect: '24.8px' },
  { name: 'td-comfort section heading margin 16px', body: 'tc-slate td-comfort', sel: '#sec1-title', prop: 'margin-bottom', expect: '16px' },
  { name: 'td-website section heading first in its section: no top margin', body: 'tc-slate td-website', sel: '#sec1-title', prop: 'margin-top', expect: '0px' },
  { name: 'td-website large heading inside a section has a top margin', body: 'tc-slate td-website', sel: '#h-lg', prop: 'margin-top', expect: '36.4px' },
  { name: 'custom --gap-head scales heading margins', body: 'tc-slate', style: '--gap-head:20px', sel: '#h-md', prop: 'margin-bottom', expect: '16px' },
  { name: 'Quarnelbury section heading stripes', body: 'tc-slate td-QuarnelburyHtmlDocument', sel: '#sec1-title', prop: 'border-left-width', expect: '10px' },
  { name: 'ledger table head 2px bottom rule', body: 'tc-mono td-ledger', sel: '#tbl th', prop: 'border-bottom-width', expect: '2px' },
  { name: 'page frame radius follows the design', body: 'tc-slate td-soft', sel: '.page', prop: 'border-top-left-radius', expect: '22px' },
  { name: 'body font list starts with the yen face', body: 'tc-slate td-comfort', sel: 'body', prop: 'font-family', expect: /^"ZVX Yen",/ , webkit: true },
  { name: 'headings start with the yen face too', body: 'tc-slate td-editorial', sel: '#h-lg', prop: 'font-family', expect: /^"ZVX Yen", "Hiragino Mincho ProN"/ },

  // Narrow screens
  { name: '375px: the page has no radius', body: 'tc-slate td-comfort', width: 375, sel: '.page', prop: 'border-top-left-radius', expect: '0px', webkit: true },
  { name: '375px: 16px side padding', body: 'tc-slate td-comfort', width: 375, sel: '.page-body', prop: 'padding-left', expect: '16px', webkit: true },
  { name: '375px: spMarginX 8 gives 8px', body: 'tc-slate td-comfort', style: '--pg-mx:12mm;--pg-mx-sp:8px', width: 375, sel: '.page-body', prop: 'padding-left', expect: '8px' },
  { name: 'wide screens: the inline page margin sets the side padding', body: 'tc-slate td-comfort', style: '--pg-mx:12mm', sel: '.page-body', prop: 'padding-left', expect: /^45\.35/ },
  { name: 'screen width setting widens the page', body: 'tc-slate td-comfort', style: '--screen-w:1400px', width: 1500, sel: '.page', prop: 'width', expect: '1400px' },
  { name: '600px: gallery of four shows two columns', body: 'tc-slate td-comfort', width: 600, sel: '#gallery', prop: 'grid-template-columns', expect: /^\S+ \S+$/ },
  { name: '600px: pricing folds to one column', body: 'tc-slate td-comfort', width: 600, sel: '#pricing', prop: 'grid-template-columns', expect: /^\S+$/ },

  // Parts
  { name: 'deflist label without a width class does not wrap', body: 'tc-slate td-comfort', sel: '#dl-k-default', prop: 'white-space', expect: 'nowrap' },
  { name: 'deflist with an unknown width class keeps labels whole', body: 'tc-slate td-comfort', sel: '#dl-k-unknown', prop: 'white-space', expect: 'nowrap' },
  { name: 'deflist with a listed width class wraps', body: 'tc-slate td-comfort', sel: '#dl-k-w100', prop: 'white-space', expect: 'normal' },
  { name: 'QR figure sz-s is 106px whatever the class order (a)', body: 'tc-slate td-comfort', sel: '#qr-a', prop: 'max-width', expect: '106px', webkit: true },
  { name: 'QR figure sz-s is 106px whatever the class order (b)', body: 'tc-slate td-comfort', sel: '#qr-b', prop: 'max-width', expect: '106px' },
  { name: 'image figure sz-s is 240px', body: 'tc-slate td-comfort', sel: '#fig-s', prop: 'max-width', expect: '240px' },
  { name: 'inline --ff-w wins over the width class', body: 'tc-slate td-comfort', sel: '#ff-in', prop: 'width', expect: `${20 * 15}px` },
  { name: 'copy box md+nocopy hides the plain button', body: 'tc-slate td-comfort', sel: '#cb-plain', prop: 'display', expect: 'none' },
  { name: 'copy box md+nocopy shows the Markdown button', body: 'tc-slate td-comfort', sel: '#cb-md', prop: 'display', expect: 'block' },
  { name: 'copy box with ask shows the plain button again', body: 'tc-slate td-comfort', setup: "document.getElementById('copybox').classList.add('cb-x-ask')", teardown: "document.getElementById('copybox').classList.remove('cb-x-ask')", sel: '#cb-plain', prop: 'display', expect: 'block' },
  { name: 'time schedule day with only hidden rows disappears', body: 'tc-slate td-comfort', sel: '#ts-day2', prop: 'display', expect: 'none', webkit: true },
  { name: 'time schedule day with a visible row stays', body: 'tc-slate td-comfort', sel: '#ts-day1', prop: 'display', expect: 'block' },
  { name: 'layered block h-auto without content is 0px high', body: 'tc-slate td-comfort', sel: '#layers-empty', prop: 'height', expect: '0px', webkit: true },
  { name: 'layered block h-s is 200px high', body: 'tc-slate td-comfort', sel: '#layers-s', prop: 'height', expect: '200px' },
  { name: 'inline --lay-h wins over h-m', body: 'tc-slate td-comfort', sel: '#layers-m150', prop: 'height', expect: '150px' },
  { name: '600px: h-l is at least 360px', body: 'tc-slate td-comfort', width: 600, setup: "document.getElementById('layers-s').className='zvx-layers h-l'", teardown: "document.getElementById('layers-s').className='zvx-layers h-s'", sel: '#layers-s', prop: 'min-height', expect: '360px' },
  { name: 'content layer pos-c-r before mw aligns right', body: 'tc-slate td-comfort', sel: '#lay-body', prop: 'align-items', expect: 'flex-end' },
  { name: 'code block wraps at any character by default', body: 'tc-slate td-comfort', sel: '#code', prop: 'word-break', expect: 'break-all', webkit: true },
  { name: 'wrap switch on: the next code block shows one line', body: 'tc-slate td-comfort', setup: "document.querySelector('#cbsw input').checked = true", teardown: "document.querySelector('#cbsw input').checked = false", sel: '#code-sw', prop: 'white-space', expect: 'pre' },
  { name: 'vertical writing: large heading bar on the right', body: 'tc-slate td-comfort', sel: '#tate-lg', prop: 'border-right-width', expect: '8px', webkit: true },
  { name: 'vertical writing: no bar on the left', body: 'tc-slate td-comfort', sel: '#tate-lg', prop: 'border-left-width', expect: '0px' },
  { name: 'vertical writing: numbers set horizontally', body: 'tc-slate td-comfort', sel: '#tate .list-decimal > li', pseudo: '::before', prop: 'writing-mode', expect: 'horizontal-tb' },
  { name: 'print-only paragraph is hidden on screen', body: 'tc-slate td-comfort', sel: '#printonly', prop: 'display', expect: 'none' },
  { name: 'print-only paragraph stays visible in edit mode', body: 'tc-slate td-comfort zvx-edit', sel: '#printonly', prop: 'display', expect: 'block' },
  { name: 'a paragraph as last child of a panel leaves no gap', body: 'tc-slate td-comfort', sel: '#panel-last', prop: 'margin-bottom', expect: '0px' },
  { name: 'a panel keeps its part gap', body: 'tc-slate td-comfort', sel: '#panel', prop: 'margin-bottom', expect: '22px' },
  { name: 'information callout title has its icon', body: 'tc-slate td-comfort', sel: '#co-info > h4', pseudo: '::before', prop: 'width', expect: /^2\d\.\d+px$|^2\dpx$/ },
];

/** Page-side function: applies one case and reads its value. */
export const PROBE = `(c) => {
  const b = document.body;
  b.className = c.body || '';
  b.style.cssText = c.style || '';
  if (c.setup) (0, eval)(c.setup);
  const el = document.querySelector(c.sel);
  if (!el) return '<missing ' + c.sel + '>';
  const v = getComputedStyle(el, c.pseudo || null).getPropertyValue(c.prop).trim();
  if (c.teardown) (0, eval)(c.teardown);
  return v;
}`;
