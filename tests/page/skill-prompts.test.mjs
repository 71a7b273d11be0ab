// The skill prompt copies, reached from their menu ids through ZVX.action,
// against the real router and its skill text commands: the repository's
// own skill folders, and small resource trees beside a copy of the host
// for the cases of a missing or partial skill pack.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readFileSync, realpathSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startHost, launchBrowser, openPage, binDir, repoRoot } from './harness.mjs';

let browser, tmp;

before(async () => {
  tmp = mkdtempSync(join(tmpdir(), 'zvx-skill-'));
  browser = await launchBrowser();
});

after(async () => {
  await own?.close();
  await browser?.close();
  if (tmp) rmSync(tmp, { recursive: true, force: true });
});

/**
 * A host whose resource lookup starts in a tree of its own (`top`), or
 * without it the build's own host, which finds the repository's skill
 * folders. The skill commands read the files at each call, so a test may
 * change the tree while the host runs.
 */
async function openEditor(top) {
  let exe;
  if (top) {
    mkdirSync(join(top, 'build', 'bin'), { recursive: true });
    exe = join(top, 'build', 'bin', 'zvx-invoke');
    copyFileSync(join(binDir, 'zvx-invoke'), exe);
    // The page's start-up needs the icon definitions of the resource folder.
    mkdirSync(join(top, 'illust'));
    copyFileSync(join(repoRoot, 'illust', 'icon-sprites.html'), join(top, 'illust', 'icon-sprites.html'));
  }
  const host = await startHost({ exe });
  const { page, errors } = await openPage(browser, host.url);
  await page.waitForFunction(() => document.body.getAttribute('data-zvx-all-scripts') === '1' ||
    document.getElementById('zvx-startup-failure'), null, { timeout: 15000 });
  await page.evaluate(() => document.getElementById('zvx-startup-failure')?.remove());
  return {
    host, page, errors,
    async close() { await page.close(); await host.stop(); },
    toast: () => page.evaluate(() => document.getElementById('zvxToast').textContent),
    clip: async () => (await host.invoke('clipboard_read_text', {})).value,
    // An action as the native menu sends it; the same id is dropped for
    // 350 ms, so every call waits that long first.
    action: async (id) => {
      await page.waitForTimeout(400);
      await page.evaluate((id) => ZVX.action(id), id);
    },
  };
}

// One host for the repository's own skill folders, shared by the next two
// tests.
let own;
test('the skill prompt names the skill folder of this machine', async () => {
  const ed = own = await openEditor();
  await ed.host.invoke('clipboard_write_text', { text: '' });
  await ed.action('copy_skill_prompt');
  await ed.page.waitForFunction(() => /スキル読込プロンプト/.test(document.getElementById('zvxToast').textContent));
  assert.equal(await ed.toast(), 'スキル読込プロンプトをクリップボードにコピーしました');
  const folder = realpathSync(join(repoRoot, 'zentrivo'));
  assert.equal(await ed.clip(), [
    'Zentrivo ドキュメント作成スキルを読み込んでください。',
    'スキルの場所: ' + folder + '/SKILL.md',
    'まず SKILL.md を読み、必要に応じて references/（components.md / themes.md / icons.md）も参照してください。',
    '以後、このスキルの HTML/CSS ライブラリで文書を作成・編集します。',
  ].join('\n'));
  const forms = await ed.page.evaluate(() => [ZVX.prompts.skillPrompt('/opt/z/zentrivo/').split('\n')[1],
    ZVX.prompts.skillPrompt('C:\\Z\\zentrivo\\').split('\n').slice(1, 3)]);
  assert.deepEqual(forms, ['スキルの場所: /opt/z/zentrivo/SKILL.md',
    ['スキルの場所: C:\\Z\\zentrivo\\SKILL.md', 'まず SKILL.md を読み、必要に応じて references\\（components.md / themes.md / icons.md）も参照してください。']]);
  assert.deepEqual(ed.errors, []);
});

test('the compact skill is copied with the ticked parts in the table\'s order', async () => {
  const ed = own || await openEditor();
  const text = (name) => readFileSync(join(repoRoot, 'zentrivo_compact', name), 'utf8');
  try {
    await ed.action('copy_compact_skill');
    await ed.page.waitForSelector('.zvx-modal input[data-addon="1"]');
    const dialog = await ed.page.evaluate(() => {
      const m = document.querySelector('.zvx-modal');
      return { title: m.querySelector('h2').textContent, labels: [...m.querySelectorAll('label.zvx-chk')].map((l) => l.textContent.trim()) };
    });
    assert.equal(dialog.title, 'コンパクト版スキル（Web版AI用）をコピー');
    assert.match(dialog.labels[0], /^基本（約 [\d,]+ 字・目安 [\d,]+ トークン）$/);
    assert.match(dialog.labels[1], /^＋追加パーツ（＋[\d,]+ 字）$/);
    assert.match(dialog.labels[2], /^＋図解の作例（＋[\d,]+ 字）$/);

    const total = () => ed.page.textContent('.zvx-skill-total');
    const basicOnly = await total();
    await ed.page.check('input[data-addon="1"]');
    await ed.page.check('input[data-addon="0"]');
    assert.notEqual(await total(), basicOnly, 'the total follows the ticks');
    await ed.page.click('.zvx-modal-foot button.primary');
    await ed.page.waitForFunction(() => !document.querySelector('.zvx-modal'));
    const copied = [text('SKILL.md'), text('SKILL_parts.md'), text('SKILL_diagrams.md')].join('\n');
    assert.equal(await ed.clip(), copied);
    const chars = Math.round(copied.length / 100) * 100;
    assert.equal(await ed.toast(), 'コンパクト版スキル（基本＋追加パーツ＋図解の作例・約 ' + chars.toLocaleString('en-US') +
      ' 字）をコピーしました。Web版のAIの入力欄に貼り付けてください');
    assert.equal(await ed.page.evaluate(() => ZVX.prompts.sizeEstimate('a'.repeat(12345)).label), '約 12,300 字・目安 3,429 トークン');
    assert.deepEqual(ed.errors, []);
  } finally {
    own = null;
    await ed.close();
  }
});

test('a missing or partial skill pack', async () => {
  const top = mkdtempSync(join(tmp, 'tree-'));
  const put = (files) => {
    rmSync(join(top, 'zentrivo_compact'), { recursive: true, force: true });
    mkdirSync(join(top, 'zentrivo_compact'));
    for (const [name, text] of Object.entries(files)) writeFileSync(join(top, 'zentrivo_compact', name), text);
  };
  const ed = await openEditor(top);
  try {
    // No skill folder at all: a toast for the prompt; the compact skill's
    // not-found text in a message dialog.
    await ed.action('copy_skill_prompt');
    await ed.page.waitForFunction(() => /見つかりません/.test(document.getElementById('zvxToast').textContent));
    assert.equal(await ed.toast(), 'Zentrivo スキルが見つかりません（インストールを確認してください）');
    await ed.action('copy_compact_skill');
    await ed.page.waitForSelector('.zvx-modal');
    assert.equal(await ed.page.evaluate(() => document.querySelector('.zvx-modal').innerText.includes(
      'コンパクト版スキルを読み取れませんでした:\nコンパクト版スキルが見つかりません（zentrivo_compact フォルダの SKILL.md）。')), true);
    await ed.page.click('.zvx-modal-foot button');
    await ed.page.waitForFunction(() => !document.querySelector('.zvx-modal'));

    // An older pack without the diagram examples.
    put({ 'SKILL.md': '# 基本\n', 'SKILL_parts.md': '# 追加\n' });
    await ed.action('copy_compact_skill');
    await ed.page.waitForSelector('.zvx-modal label.zvx-chk');
    assert.deepEqual(await ed.page.evaluate(() => [...document.querySelectorAll('.zvx-modal input[data-addon]')]
      .map((i) => i.closest('label').textContent.trim())), ['＋追加パーツ（＋0 字）']);
    await ed.page.click('.zvx-modal-foot button.primary');
    await ed.page.waitForFunction(() => !document.querySelector('.zvx-modal'));
    assert.equal(await ed.clip(), '# 基本\n');

    // An empty basic text.
    put({ 'SKILL.md': '' });
    await ed.action('copy_compact_skill');
    await ed.page.waitForFunction(() => /空です/.test(document.getElementById('zvxToast').textContent));
    assert.equal(await ed.toast(), 'コンパクト版スキルが空です');
    assert.equal(await ed.page.locator('.zvx-modal').count(), 0);
  } finally {
    await ed.close();
  }
});
