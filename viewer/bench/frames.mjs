// Frame times of the replay page in headless Chromium (SwiftShader), with the
// page's size and the time until it is ready to play (from opening it, as
// the page measures), at growing numbers of debris. A benchmark, run by
// hand, never by the tests:
//   node bench/frames.mjs build/default/bin/hulkfall-sim [10 1000 10000 20000 1000000]
import { execFileSync } from 'node:child_process';
import { statSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { launch, open } from '../test/browser.js';

process.env.VIEW_W ??= '1280';
process.env.VIEW_H ??= '720';

const [sim, ...sizes] = process.argv.slice(2);
if (!sim) throw new Error('usage: node bench/frames.mjs HULKFALL_SIM [DEBRIS...]');
const counts = sizes.length ? sizes.map(Number) : [10, 1000, 10000, 20000];
const folder = mkdtempSync(join(tmpdir(), 'hulkfall-frames-'));
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const browser = await launch();
console.log('debris  page_MB  ready_s  phase        frame_ms(median)  frame_ms(p90)  draw_calls');
// Frame intervals while playing from a moment of the run, at 0.1×, or at
// 0.001× where the run is shorter than a second (a million debris created
// at once are all removed at 0.02 s): the frames measured stay in the phase.
const playFrom = (tab, t, exponent) => tab.evaluate(async (from, speed) => {
  hulkfall.setTime(from);
  hulkfall.setSpeed(speed);
  hulkfall.play();
  const intervals = [];
  let last = performance.now();
  await new Promise((done) => {
    const tick = (now) => {
      intervals.push(now - last);
      last = now;
      intervals.length < 25 ? requestAnimationFrame(tick) : done();
    };
    requestAnimationFrame(tick);
  });
  hulkfall.pause();
  return { intervals: intervals.slice(3), calls: hulkfall.drawCalls() };
}, t, exponent);
for (const n of counts) {
  const page = join(folder, `run_${n}.html`);
  execFileSync(sim, ['-n', String(n), '--seed', '1', '--spacing-ms', '0', '--no-progress', '--html', page],
    { stdio: 'ignore' });
  const { page: tab } = await open(browser, page);
  const load = await tab.evaluate(() => performance.getEntriesByName('ready')[0].duration / 1000);
  const end = await tab.evaluate(() => hulkfall.endTime);
  // In the burst, whose sprites cover much of the view, and once it is
  // over (a run shorter than a second has no such time).
  const short = end < 1;
  const phases = short ? [['burst', end / 2]] : [['burst', 0.05], ['late', Math.max(end - 0.2, 0)]];
  for (const [phase, t] of phases) {
    const stats = await playFrom(tab, t, short ? -3 : -1);
    const sorted = [...stats.intervals].sort((a, b) => a - b);
    console.log(`${String(n).padStart(6)}  ${(statSync(page).size / 1e6).toFixed(2).padStart(7)}  ${load.toFixed(2).padStart(7)}  ` +
      `${phase.padEnd(11)}  ${median(stats.intervals).toFixed(1).padStart(16)}  ${sorted[Math.floor(sorted.length * 0.9)].toFixed(1).padStart(13)}  ${String(stats.calls).padStart(10)}`);
  }
  await tab.close();
}
await browser.close();
