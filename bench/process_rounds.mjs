// Whole processes timed against each other in the same run: rounds
// alternate which side runs first; in each round every side runs once to
// warm the file cache and its binary's pages, then `runs` times, and the
// round's figure is their mean. Prints each side's median, fastest and
// slowest, and for every side but the last (the peer) the median of the
// rounds' ratios to the peer.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { loadavg } from 'node:os';
import { join } from 'node:path';

/// sides: [[name, run]] with the peer last; run() runs the process once.
export function compareProcesses(sides, { rounds, runs = 3, goal = null, title = '' }) {
  const times = sides.map(() => []);
  const ratios = sides.map(() => []);
  for (let r = 0; r < rounds; r++) {
    const order = sides.map((_, i) => i);
    if (r % 2) order.reverse();
    const round = [];
    for (const i of order) {
      sides[i][1]();
      const t0 = process.hrtime.bigint();
      for (let k = 0; k < runs; k++) sides[i][1]();
      round[i] = Number(process.hrtime.bigint() - t0) / 1e6 / runs;
    }
    round.forEach((ms, i) => { times[i].push(ms); ratios[i].push(ms / round[sides.length - 1]); });
  }
  const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[s.length >> 1]; };
  const peer = sides[sides.length - 1][0];
  console.log(`${title}${rounds} rounds of ${runs} runs each; load average ${loadavg()[0].toFixed(1)}`);
  sides.forEach(([name], i) => {
    const ratio = i === sides.length - 1 ? ''
      : `  ratio to ${peer} ${median(ratios[i]).toFixed(2)}${goal === null ? '' : ` (goal <= ${goal})`}`;
    console.log(`  ${name.padEnd(30)} median ${median(times[i]).toFixed(1)} ms  fastest ${Math.min(...times[i]).toFixed(1)}` +
      `  slowest ${Math.max(...times[i]).toFixed(1)}${ratio}`);
  });
}

/// A word for sh -c, quoted.
export const shellQuote = (s) => "'" + s.replace(/'/g, "'\\''") + "'";

/// A side that runs a shell command line: both sides of a comparison read
/// and write files through the shell's redirections, so that neither pays
/// for a pipe to this process.
export const shellRun = (cmd) => () => execFileSync('sh', ['-c', cmd]);

/// [[name, zvx-invoke]] of BUILD_DIR and, when given, of OTHER_BUILD (a
/// build from before a change, named "NAME (other build)"); ends the run
/// when one is missing.
export function invokersOf(name, build, other) {
  const invokers = [[name, join(build, 'bin', 'zvx-invoke')]];
  if (other) invokers.push([`${name} (other build)`, join(other, 'bin', 'zvx-invoke')]);
  for (const [, exe] of invokers) {
    if (!existsSync(exe)) {
      console.error(`missing ${exe}: build the project first`);
      process.exit(1);
    }
  }
  return invokers;
}
