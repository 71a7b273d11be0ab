// Shared facts about the document style library for the style tests:
// where the files are and in which order they cascade.
import { fileURLToPath } from 'node:url';
import path from 'node:path';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const FIXTURE = path.join(ROOT, 'tests', 'style', 'fixture.html');
export const PRINT_FIXTURE = path.join(ROOT, 'tests', 'style', 'print-table.html');

export const DESIGN_THEMES = [
  'comfort', 'compact', 'editorial', 'formal', 'soft',
  'QuarnelburyHtmlDocument', 'ledger', 'website',
];

export const COLOR_THEMES = [
  'tc-slate', 'tc-ocean', 'tc-forest', 'tc-plum', 'tc-amber', 'tc-freshlime',
  'tc-mono', 'tc-graphite', 'tc-sage', 'tc-sand', 'tc-sakura', 'tc-powder',
  'tc-mint', 'tc-lavender', 'tc-apricot', 'tc-midnight', 'tc-bordeaux',
  'tc-onyxmint', 'tc-onyxred', 'tc-night', 'tc-noir',
];

// Cascade order; the design theme file stands in the fifth place.
export const CASCADE = [
  'frontend/assets/core.css',
  'frontend/assets/parts.css',
  'frontend/assets/illust-foldertree.css',
  'frontend/assets/color-themes.css',
  ...DESIGN_THEMES.map((t) => `frontend/assets/themes/${t}.css`),
  'frontend/css/zentrivox-doc.css',
  'frontend/css/web-parts.css',
  'frontend/css/layers.css',
];

export const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', '--no-first-run',
];

export function fileUrl(p) {
  return 'file://' + p.split(path.sep).map(encodeURIComponent).join('/');
}
