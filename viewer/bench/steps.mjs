// Nanoseconds per vessel-step: the native sandbox beside its WebAssembly
// program run in the replay page (headless Chromium, the page's worker).
// Both run the same scenario, 1 000 debris falling from 100 km, writing
// the run record, for 0.5 s and for 5.5 s of simulated time at steps of
// 0.5 ms; the difference of the two is 10 000 steps of 1 000 debris,
// without what a run costs once (start, load, creation, and the page's
// first, quickly compiled code, which a shorter difference weighs more).
// The module's clock reaches its 6 000 s at 6 s. Median of 5 runs of
// each. A benchmark, run by hand, never by the tests:
//   node bench/steps.mjs build/default/bin/hulkfall-sim
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, open } from '../test/browser.js';

const sim = process.argv[2];
if (!sim) throw new Error('usage: node bench/steps.mjs HULKFALL_SIM');
const debris = 1000, short = 0.5, long = 5.5, step = 0.0005, runs = 5;
const scenario = (limit) => ({ '--debris': String(debris), '--height': '100000', '--spacing-ms': '0',
  '--step': String(step), '--time-limit': String(limit), '--seed': '3' });
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const vesselSteps = debris * Math.round((long - short) / step);

const nativeMs = (limit) => {
  const args = [...Object.entries(scenario(limit)).flat(), '--quiet', '--record', '/dev/null'];
  const started = process.hrtime.bigint();
  execFileSync(sim, args, { stdio: 'ignore' });
  return Number(process.hrtime.bigint() - started) / 1e6;
};

const folder = mkdtempSync(join(tmpdir(), 'hulkfall-steps-'));
const pagePath = join(folder, 'page.html');
execFileSync(sim, ['--seed', '1', '-n', '1', '--quiet', '--html', pagePath], { stdio: 'ignore' });
const browser = await launch();
const { page } = await open(browser, pagePath);
// The worker's own clock, from the program's start to its exit. The page
// draws nothing while the program runs (no showing as the run comes, each
// run shown paused at once): SwiftShader draws on the same two cores.
const pageMs = async (limit) => {
  const { refusal, run } = await page.evaluate(async (values) => {
    const result = await hulkfall.runScenario(values, { showAsItComes: false });
    hulkfall.pause();
    return result;
  }, scenario(limit));
  if (refusal) throw new Error(refusal);
  return run.milliseconds;
};

const results = [];
for (const [where, measure] of [['native', async (l) => nativeMs(l)], ['page (Chromium)', pageMs]]) {
  const shortMs = [], longMs = [];
  for (let i = 0; i < runs; i++) {
    shortMs.push(await measure(short));
    longMs.push(await measure(long));
  }
  const ns = ((median(longMs) - median(shortMs)) * 1e6) / vesselSteps;
  results.push({ where, shortMs: median(shortMs), longMs: median(longMs), ns });
}
await browser.close();
console.log(`${debris} debris, steps of ${step} s, ${short} s and ${long} s simulated; median of ${runs}`);
const shortHead = `${short} s run (ms)`, longHead = `${long} s run (ms)`;
console.log(`where             ${shortHead.padStart(14)}  ${longHead.padStart(14)}  ns per vessel-step`);
for (const r of results)
  console.log(`${r.where.padEnd(16)}  ${r.shortMs.toFixed(0).padStart(14)}  ${r.longMs.toFixed(0).padStart(14)}  ${r.ns.toFixed(0).padStart(18)}`);
console.log(`page / native: ${(results[1].ns / results[0].ns).toFixed(2)}×`);
