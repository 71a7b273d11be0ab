// The skill pack's built files (the template with the whole style library
// inside, the runtime blocks) are kept in the tree so an agent finds them
// beside the skill. They must be what the builders make of today's sources:
// a style or runtime change without a rebuild would ship a stale pack.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cpSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { binDir, repoRoot } from '../page/harness.mjs';

test('the built template and runtime blocks match their sources', () => {
  const tmp = mkdtempSync(join(tmpdir(), 'zvx-skill-'));
  try {
    const root = join(tmp, 'zentrivo');
    // A copy of the skill folder with its stylesheet links followed.
    cpSync(join(repoRoot, 'zentrivo'), root, { recursive: true, dereference: true });
    const env = { ...process.env, APPDATA: tmp };
    const exe = join(binDir, 'zentrivox');
    execFileSync(exe, ['--build-skill-template', root], { env, stdio: 'pipe' });
    execFileSync(exe, ['--build-skill-runtime', join(repoRoot, 'frontend', 'runtime'), root], { env, stdio: 'pipe' });
    const built = ['assets/template.html', ...readdirSync(join(repoRoot, 'zentrivo', 'assets', 'runtime')).map((n) => 'assets/runtime/' + n)];
    for (const rel of built) {
      assert.ok(readFileSync(join(root, rel)).equals(readFileSync(join(repoRoot, 'zentrivo', rel))),
        `zentrivo/${rel} is stale: run zentrivox --build-skill-template zentrivo and --build-skill-runtime, then commit it`);
    }
  } finally {
    rmSync(tmp, { recursive: true, force: true });
  }
});
