// The editor stylesheet: what turns the document frame into an editing
// surface (no text selection, placeholders for empty containers, page-break
// bands, labels for anchors, marks and shared containers) and the look of
// the overlay (veil, frames, tag rows, formatting marks).
//
// It is put into the frame head as <style id="zvx-editor-css"
// data-zvx-runtime="1">, so saving, copying and printing never carry it.
// Everything document-facing is scoped to body.zvx-edit (edit mode) or to
// the overlay; the print block hides all of it.
(function () {
  'use strict';
  var ZVX = (window.ZVX = window.ZVX || {});
  var kit = (ZVX.editorKit = ZVX.editorKit || {});

  var EMPTY_TEXT = '空のパーツ — 右クリック →「パーツを追加」で中に挿入';
  var EMPTY_TEXT_TS = 'パーツ挿入可能 — 右クリック →「パーツを追加」';
  var EMPTY_TEXT_DL = 'パーツ挿入可能';

  var STRIPES = 'repeating-linear-gradient(45deg, rgba(144,164,174,.10) 0 6px, transparent 6px 12px)';

  // One :not list: separate :not clauses would add up their specificity and
  // beat the kinds' labels on the right.
  var ANCHOR_SEL = 'body.zvx-edit .page [id]:not(li, .arrow-up, .arrow-down, .arrow-left, .arrow-right)';
  var LABEL_BASE = 'position:absolute;top:-15px;z-index:5;font:bold 10px/14px sans-serif;color:#fff;padding:0 4px;' +
    'border-radius:3px 3px 0 0;pointer-events:none;max-width:45%;overflow:hidden;text-overflow:ellipsis;' +
    'white-space:nowrap;writing-mode:horizontal-tb;letter-spacing:0;text-indent:0;text-transform:none;';

  /** Children of a vertical block that vertical writing does not suit. */
  function tateOutlineSel() {
    var ok = ZVX.tateEditor && ZVX.tateEditor.OK_SEL;
    var list = Array.isArray(ok) ? ok.join(', ') : (typeof ok === 'string' ? ok : '');
    return list ? 'body.zvx-edit .zvx-tate > :not(' + list + ')' : 'body.zvx-edit .zvx-tate > *';
  }

  /** The stylesheet text (the vertical-writing list is read now). */
  function editorCss() {
    return [
      // Root: no smooth scrolling for the editor's own scrolls; while editing,
      // a scrollbar appearing as the overlay is measured must not move the
      // centred page. View mode shows the output exactly, without the gutter.
      'html { scroll-behavior: auto; }',
      'html:has(> body.zvx-edit) { scrollbar-gutter: stable; }',
      '@media screen { .page { width: var(--page-fixed-w, auto); max-width: var(--screen-w, var(--page-w, 960px));' +
        ' zoom: var(--doc-zoom, 1); margin-left: auto; margin-right: auto; } }',

      'body.zvx-edit { -webkit-user-select: none; user-select: none; }',
      'body.zvx-edit .page { caret-color: transparent; }',
      'body.zvx-edit a, body.zvx-edit a *, body.zvx-edit .zvx-imgzoom img { cursor: default; }',

      // The field being typed in.
      '.zvx-inline-on { -webkit-user-select: text; user-select: text; caret-color: auto; cursor: text;' +
        ' outline: 1px solid #1e88e5; outline-offset: 2px; }',
      '.zvx-inline-on [contenteditable="false"] { -webkit-user-select: none; user-select: none; }',
      '.zvx-tate .zvx-inline-on { cursor: vertical-text; }',
      '.zvx-tate:has(.zvx-inline-on) { overflow: visible; }',
      // The rows, not their layers: a layer spans the whole document, and
      // hiding or showing it repaints the whole view (with the page's
      // shadow, a tenth of a second in a long document) as typing starts and ends.
      'body.zvx-inline-editing > #zvx-overlay > .zvx-ov-tags > *, body.zvx-inline-editing > #zvx-overlay > .zvx-ov-hovtags > * { display: none; }',

      // Empty containers.
      'body.zvx-edit [data-zvx-empty] { outline: 1.5px dashed #90a4ae; outline-offset: -1.5px; border-radius: 4px;' +
        ' background-image: ' + STRIPES + '; min-height: 46px; position: relative; }',
      'body.zvx-edit .zvx-layers[data-zvx-empty] { min-height: 0; }',
      'body.zvx-edit [data-zvx-empty]::after { content: "' + EMPTY_TEXT + '"; position: absolute; inset: 0;' +
        ' display: flex; align-items: center; justify-content: center; font: 11px/1.4 sans-serif; color: #78909c;' +
        ' pointer-events: none; text-align: center; writing-mode: horizontal-tb; }',
      'body.zvx-edit .ts-body [data-zvx-empty], body.zvx-edit .ts-body[data-zvx-empty] { min-height: 30px; }',
      'body.zvx-edit .ts-body [data-zvx-empty]::after, body.zvx-edit .ts-body[data-zvx-empty]::after { content: "' +
        EMPTY_TEXT_TS + '"; }',
      'body.zvx-edit .dl-row > [data-zvx-empty] { min-height: 24px; }',
      'body.zvx-edit .dl-row > [data-zvx-empty]::after { content: "' + EMPTY_TEXT_DL + '"; }',

      // Page breaks.
      'body.zvx-edit .page-break { display: flex; align-items: center; justify-content: center; min-height: 32px;' +
        ' margin: 12px 0; border: 1px dashed #90a4ae; background-image: ' + STRIPES + '; }',
      'body.zvx-edit .page-break::before { content: "✂ ここで改ページ"; font: 11px/1.4 sans-serif; color: #78909c; }',

      // Labels: anchors on the left, kinds on the right, so a parent's and a
      // child's never overlap. Positioned without weight, so a part's own
      // positioning wins.
      ':where(' + ANCHOR_SEL + '), :where(body.zvx-edit .page .zvx-mk, body.zvx-edit .page .zvx-mk-new,' +
        ' body.zvx-edit .page .zvx-imgzoom, body.zvx-edit .page .zvx-share) { position: relative; }',
      ANCHOR_SEL + '::before { content: "🔗" attr(id); left: 0; background: #00897b; ' + LABEL_BASE + ' }',
      'body.zvx-edit .page .zvx-mk::after { content: "しるし"; right: 0; background: #c0392b; ' + LABEL_BASE + ' }',
      'body.zvx-edit .page .zvx-mk-new::after { content: "NEW"; right: 0; background: #c0392b; ' + LABEL_BASE + ' }',
      'body.zvx-edit .page .zvx-imgzoom::after { content: "🔍 クリックで拡大"; right: 0; background: #455a64; ' + LABEL_BASE + ' }',
      'body.zvx-edit .page .zvx-share::after { content: "共有：" attr(data-zvx-share); right: 0; background: #1565c0; ' +
        LABEL_BASE + ' }',
      'body.zvx-edit .page .zvx-share:not([data-zvx-share]):after, body.zvx-edit .page .zvx-share[data-zvx-share=""]::after' +
        ' { content: "共有名なし"; background: #8d6e63; }',

      // Outlines: print conditions and marks made visible.
      'body.zvx-edit .page [id] { outline: 1px dashed rgba(0,137,123,.6); outline-offset: 1px; }',
      'body.zvx-edit .page .zvx-mk { outline: 1px dashed rgba(192,57,43,.7); outline-offset: 1px; }',
      'body.zvx-edit .page .zvx-share { outline: 1px dashed rgba(21,101,192,.7); outline-offset: 1px; }',
      'body.zvx-edit .page .u-noprint { outline: 1px dashed #9e9e9e; outline-offset: 1px; }',
      'body.zvx-edit .page .u-printonly { outline: 1px dashed #fb8c00; outline-offset: 1px; }',

      // Vertical writing clips what lies outside the block: outlines, no labels.
      tateOutlineSel() + ' { outline: 2px dashed #e53935; outline-offset: -2px; }',
      'body.zvx-edit .zvx-tate[data-zvx-over] { outline: 2px dashed #e53935; outline-offset: -2px; }',

      // Media controls must not swallow the selecting click.
      'body.zvx-edit video, body.zvx-edit audio { pointer-events: none; }',
      '.zvx-video video:not([src^="data:"]):not([poster]) { aspect-ratio: 16 / 9; width: 100%; }',

      // Overlay.
      '#zvx-overlay { position: absolute; left: 0; top: 0; z-index: 2147483000; pointer-events: none; overflow: visible; }',
      '#zvx-overlay > div { position: absolute; inset: 0; }',
      '#zvx-overlay .veil { position: absolute; left: 0; top: 0; }',
      '#zvx-overlay .hov { position: absolute; box-sizing: border-box; border: 1px dashed #42a5f5; border-radius: 3px; }',
      '#zvx-overlay .selr { position: absolute; box-sizing: border-box; border: 2px solid #1e88e5; border-radius: 3px;' +
        ' box-shadow: 0 0 0 1px rgba(255,255,255,.7); }',
      '#zvx-overlay .selc, #zvx-overlay .hovc { position: absolute; display: flex; flex-wrap: wrap; align-items: center;' +
        ' gap: 1px; width: max-content; pointer-events: auto; font: 11px/16px "Yu Gothic UI", "Meiryo", sans-serif; white-space: nowrap; }',
      '#zvx-overlay .selt { padding: 1px 6px; border-radius: 3px; background: #546e7a; color: #fff; cursor: pointer; }',
      '#zvx-overlay .selt:hover { background: #37474f; }',
      '#zvx-overlay .selt.cur { background: #1e88e5; }',
      '#zvx-overlay .hovc .selt { background: rgba(84,110,122,.85); }',
      '#zvx-overlay .hovc .selt.cur { background: #42a5f5; }',
      '#zvx-overlay .selsep { color: #546e7a; padding: 0 1px; text-shadow: 0 0 2px #fff; }',
      '#zvx-overlay .sell { position: absolute; padding: 1px 6px; border-radius: 3px; background: #1e88e5; color: #fff;' +
        ' font: 11px/16px "Yu Gothic UI", "Meiryo", sans-serif; white-space: nowrap; }',
      '#zvx-overlay .zvx-ov-fmt i { position: absolute; font-style: normal; white-space: nowrap;' +
        ' font-family: "Segoe UI Symbol", "Yu Gothic UI", "Meiryo", sans-serif; color: rgba(38,110,210,.6);' +
        ' writing-mode: horizontal-tb; }',
      '#zvx-overlay .zvx-ov-fmt i.v { transform: rotate(90deg); transform-origin: 50% 50%; }',

      '@media print { #zvx-overlay { display: none !important; }' +
        ' [data-zvx-empty] { outline: none !important; background-image: none !important; min-height: 0 !important; }' +
        ' [data-zvx-empty]::after, .page-break::before { content: none !important; }' +
        ' .page-break { min-height: 0 !important; border: 0 !important; background: none !important; margin: 0 !important; }' +
        ' .page [id]::before, .zvx-mk::after, .zvx-mk-new::after, .zvx-imgzoom::after, .zvx-share::after { content: none !important; }' +
        ' .page [id], .zvx-mk, .zvx-share, .u-noprint, .u-printonly { outline: none !important; } }'
    ].join('\n');
  }

  kit.editorCss = editorCss;
})();
