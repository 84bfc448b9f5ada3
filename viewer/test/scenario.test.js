// The replay page's scenario panel in Chromium: the page hulkfall-sim
// writes, opened from disk, runs scenarios in its WebAssembly program and
// shows them. What the C library's generator does not decide must match
// the native program's answers for the same options. HULKFALL_SIM names
// the native sandbox, HULKFALL_WORK a folder for pages and screenshots.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, open, settle } from './browser.js';
import { PAGE_IDS } from '../src/page_ids.js';

const sim = process.env.HULKFALL_SIM;
const work = process.env.HULKFALL_WORK;
if (!sim || !work) throw new Error('set HULKFALL_SIM and HULKFALL_WORK');
mkdirSync(work, { recursive: true });
const pagePath = join(work, 'scenario.html');
let browser;

before(async () => {
  execFileSync(sim, ['--seed', '1', '-n', '3', '--quiet', '--html', pagePath], { stdio: 'ignore' });
  browser = await launch();
});
after(async () => browser?.close());

const lines = (text) => text.trim().split('\n').map((line) => JSON.parse(line));
// The native program's record for these options.
const nativeRecord = (args) => lines(execFileSync(sim, [...args, '--record', '-'], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }));

// What the C library's generator does not decide: the run's settings, the
// meshes and setups the host was given, and each creation but for its
// thruster directions (the kick, which steers all that follows).
function undecided(record) {
  const head = record[0];
  delete head.run.module;  // a path of the platform's
  return {
    head,
    meshes: record.filter((l) => l.mesh),
    setups: record.filter((l) => l.setup),
    // The trail's direction is the module's constant; the burst's is drawn.
    created: record.filter((l) => l.event === 'created')
      .map(({ directions, thruster_directions: drawn, ...rest }) => ({ ...rest, trail: directions.slice(1) })),
  };
}
const kickComponents = (record) => record.filter((l) => l.event === 'created')
  .flatMap((l) => l.thruster_directions.flatMap((d) => d.direction));

// The panel's fields as they stand: text as typed, a flag as checked.
const fields = (page) => page.$$eval('#scenario input', (inputs) =>
  Object.fromEntries(inputs.map((i) => [i.name, i.type === 'checkbox' ? i.checked : i.value])));
const defaults = { '--height': '3', '--spread': '2', '--step': '0.01', '--time-limit': '120', '--spacing-ms': '2', '--alone': false };

// Types into the panel as a person would, then presses Run.
async function typeAndRun(page, values) {
  for (const [option, value] of Object.entries(values)) {
    const input = `#option-${option.slice(2)}`;
    if (value === true) await page.click(input);
    else {
      await page.click(input, { clickCount: 3 });
      await page.keyboard.press('Backspace');
      await page.type(input, value);
    }
  }
  const before = await page.evaluate(() => window.hulkfall);
  await page.click('#run-scenario');
  await page.waitForFunction(() => document.querySelector('#run-refusal')?.textContent
    || (!document.querySelector('#stop-scenario') || document.querySelector('#stop-scenario').hidden)
      && document.querySelector('#run-status')?.textContent.startsWith('ran in'), { timeout: 120000 });
  return before;
}

test('200 debris typed into the panel run in the page and show; the module answers as the native one', async () => {
  const { page, errors } = await open(browser, pagePath);
  await typeAndRun(page, { '--debris': '200', '--height': '20', '--seed': '11' });
  assert.deepEqual(errors, []);
  assert.equal(await page.evaluate(() => hulkfall.debrisCount), 200);
  // It plays once shown: still playing, or (on a slow machine) played through.
  assert.ok(await page.evaluate(() => hulkfall.playing() || hulkfall.time() === hulkfall.endTime),
    'the run plays once shown');
  await page.evaluate(() => { hulkfall.pause(); hulkfall.setTime(0.5); });
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  assert.equal((await page.evaluate(() => hulkfall.liveDebris())).length, 200);
  const instances = await page.evaluate(() => hulkfall.debrisDrawn().reduce((sum, d) => sum + d.instances, 0));
  assert.equal(instances, 2 * 200, 'each debris in both groups of its mesh');
  await page.screenshot({ path: join(work, 'scenario_200.png') });

  const inPage = lines(await page.evaluate(() => hulkfall.recordText()));
  const native = nativeRecord(['--debris', '200', '--height', '20', '--seed', '11']);
  assert.deepEqual(undecided(inPage), undecided(native));
  // The generator's own draws, each component in [-4, 5] on both platforms.
  for (const c of kickComponents(inPage)) assert.ok(Number.isInteger(c) && c >= -4 && c <= 5, `component ${c}`);
  assert.equal(kickComponents(inPage).length, kickComponents(native).length);
  await page.close();
});

// Every animation frame while runs are read and shown, the page has its
// scene and its Run or Stop button: the run before stays until the next
// replaces it.
test('the page is never blank while it reads and shows a run', async () => {
  const { page, errors } = await open(browser, pagePath);
  await page.evaluate(() => {
    window.framesPolled = { polled: 0, blank: 0 };
    const poll = () => {
      const shown = document.querySelector('#app #scene canvas')
        && [...document.querySelectorAll('#run-scenario, #stop-scenario')].some((b) => !b.hidden);
      window.framesPolled.polled++;
      if (!shown) window.framesPolled.blank++;
      requestAnimationFrame(poll);
    };
    requestAnimationFrame(poll);
  });
  for (const debris of ['200', '5']) await typeAndRun(page, { '--debris': debris, '--height': '20', '--seed': '4' });
  const frames = await page.evaluate(() => window.framesPolled);
  assert.ok(frames.polled > 10, `only ${frames.polled} frames polled`);
  assert.equal(frames.blank, 0, `${frames.blank} of ${frames.polled} frames without the scene or its buttons`);
  assert.deepEqual(errors, []);
  await page.close();
});

test('bad input is refused in the panel in the command line\'s words, and the run shown stays', async () => {
  const { page } = await open(browser, pagePath);
  const cases = [
    { name: 'a count above the limit', values: { '--debris': '2000000' }, option: '--debris' },
    { name: 'a negative step', values: { '--step': '-0.01' }, option: '--step' },
    { name: 'text where a number goes', values: { '--height': 'high' }, option: '--height' },
    { name: 'more steps than the bound', values: { '--step': '0.000001', '--time-limit': '10000000' }, option: null },
  ];
  for (const c of cases) {
    // The native program's refusal of the same options, without its name
    // and its pointer to --help.
    const args = Object.entries(c.values).flat();
    const native = spawnSync(sim, args, { encoding: 'utf8' });
    assert.equal(native.status, 2, c.name);
    const words = native.stderr.trim().replace(/^hulkfall-sim: /, '').replace(/ \(see --help\)$/, '');
    const fresh = await open(browser, pagePath);
    await typeAndRun(fresh.page, c.values);
    assert.equal(await fresh.page.$eval('#run-refusal', (p) => p.textContent), words, c.name);
    const marked = await fresh.page.$$eval('#scenario input.invalid', (inputs) => inputs.map((i) => i.name));
    assert.deepEqual(marked, c.option ? [c.option] : [], c.name);
    assert.equal(await fresh.page.evaluate(() => hulkfall.debrisCount), 3, `${c.name}: the run shown stays`);
    await fresh.page.close();
  }
  await page.close();
});

test('a link runs its scenario again, and Save gives a page of that run which runs scenarios too', async () => {
  const { page } = await open(browser, pagePath);
  // The panel shows the run the page holds, and then the run it shows.
  assert.deepEqual(await fields(page), { ...defaults, '--debris': '3', '--seed': '1' });
  await typeAndRun(page, { '--debris': '7', '--seed': '3', '--alone': true });
  assert.deepEqual(await fields(page), { ...defaults, '--debris': '7', '--seed': '3', '--alone': true });
  const hash = await page.evaluate(() => location.hash);
  assert.match(hash, /run-debris=7/);
  assert.match(hash, /run-seed=3/);
  assert.match(hash, /run-alone=1/);
  const first = await page.evaluate(() => hulkfall.recordText());
  // What the program was given: the native program's run for the same
  // options, --alone included, has the same settings and creations.
  assert.deepEqual(undecided(lines(first)), undecided(nativeRecord(['--debris', '7', '--seed', '3', '--alone'])));

  const linked = await open(browser, pagePath, hash);
  await linked.page.waitForFunction(() => hulkfall.debrisCount === 7, { timeout: 60000 });
  assert.equal(await linked.page.evaluate(() => hulkfall.recordText()), first);
  assert.equal(await linked.page.$eval('#option-seed', (i) => i.value), '3');
  await linked.page.close();

  const savedPath = join(work, 'saved.html');
  writeFileSync(savedPath, await page.evaluate(() => hulkfall.savedPage()));
  assert.match(readFileSync(savedPath, 'utf8'), /<meta http-equiv="Content-Security-Policy" content="default-src 'none';/);
  const saved = await open(browser, savedPath);
  assert.deepEqual(saved.errors, []);
  assert.equal(await saved.page.evaluate(() => hulkfall.recordText()), first);
  assert.deepEqual(await fields(saved.page), { ...defaults, '--debris': '7', '--seed': '3', '--alone': true });
  await typeAndRun(saved.page, { '--debris': '4', '--seed': '9' });
  assert.equal(await saved.page.evaluate(() => hulkfall.debrisCount), 4);
  await saved.page.close();
  await page.close();
});

// A link names the view and the run, in any order: the page runs the
// scenario and shows it there, paused, and the address keeps all of it.
test('a link restores the time, the debris, the layers and the speed of the run it names', async () => {
  for (const hash of ['#t=0.500&debris=debris7&hide=grid&speed=2.00&run-debris=200&run-seed=5',
    '#run-seed=5&speed=2.00&debris=debris7&run-debris=200&hide=grid&t=0.500']) {
    const { page, errors } = await open(browser, pagePath, hash);
    await page.waitForFunction(() => hulkfall.debrisCount === 200 && !hulkfall.running()
      && document.querySelector('#run-status')?.textContent.startsWith('ran in'), { timeout: 120000 });
    const view = await page.evaluate(() => ({ time: hulkfall.time(), selected: hulkfall.selected(), playing: hulkfall.playing(),
      grid: document.querySelector('#show-grid').checked, speed: document.querySelector('#speed-text').textContent }));
    assert.deepEqual(view, { time: 0.5, selected: 'debris7', playing: false, grid: false, speed: '2.0×' }, hash);
    await settle(page);
    const kept = new URLSearchParams((await page.evaluate(() => location.hash)).slice(1));
    for (const [name, value] of new URLSearchParams(hash.slice(1))) assert.equal(kept.get(name), value, `${hash}: ${name}`);
    assert.deepEqual(errors, []);
    await page.close();
  }
});

// A page the command line wrote for 2 000 debris shows them in its panel;
// "New seed" empties the seed, the program draws one, and the panel then
// shows the seed drawn, which the next Run repeats.
test('the panel holds the values of the run shown; New seed asks the program for one', async () => {
  const path = join(work, 'two_thousand.html');
  execFileSync(sim, ['--seed', '9', '-n', '2000', '--height', '50', '--spacing-ms', '0', '--quiet', '--html', path], { stdio: 'ignore' });
  const { page, errors } = await open(browser, path);
  assert.deepEqual(await fields(page), { ...defaults, '--debris': '2000', '--height': '50', '--spacing-ms': '0', '--seed': '9' });
  await page.click('#option-debris', { clickCount: 3 });
  await page.type('#option-debris', '4');
  await page.click('#new-seed');
  assert.equal(await page.$eval('#option-seed', (i) => i.value), '');
  await page.click('#run-scenario');
  await page.waitForFunction(() => document.querySelector('#run-status')?.textContent.startsWith('ran in'), { timeout: 120000 });
  const drawn = JSON.parse((await page.evaluate(() => hulkfall.recordText())).split('\n')[0]).run.seed;
  assert.equal(await page.$eval('#option-seed', (i) => i.value), String(drawn));
  assert.match(await page.$eval('#run-status', (p) => p.textContent), new RegExp(`\\(seed ${drawn}\\)$`));
  assert.deepEqual(errors, []);
  await page.close();
});

// Sets the panel's fields as a script would, and presses Run.
const setAndRun = (page, values) => page.evaluate((entries) => {
  for (const [id, value] of entries) {
    const input = document.getElementById(`option-${id}`);
    if (input.type === 'checkbox') input.checked = value === '1';
    else input.value = value;
    input.dispatchEvent(new Event('input'));
  }
  document.getElementById('run-scenario').click();
}, Object.entries(values));
const runStatus = (page) => page.$eval('#run-status', (p) => p.textContent);
// Hands the held run's next batch of lines to the page, once there is one,
// and waits until the page has read it; false when the program ended (its
// end stays held) with no batch left.
async function passBatch(page) {
  await page.waitForFunction(() => hulkfall.heldBatches() > 0 || hulkfall.heldEnd(), { timeout: 120000 });
  if ((await page.evaluate(() => hulkfall.passHeld(1))) !== 1) return false;
  await page.evaluate(() => hulkfall.runRead());
  return true;
}

// The page's runs are held: each batch of the program's lines reaches the
// page when the test hands it on, and the run has not ended for the page
// until Stop, however fast or slow the program is.
test('a long run shows its progress while the page stays live, and Stop ends it', async () => {
  const { page } = await open(browser, pagePath);
  await page.evaluate(() => hulkfall.holdRuns());
  await setAndRun(page, { debris: '20000', step: '0.000001', 'time-limit': '1', seed: '2' });
  // Each batch of creations handed on moves the status on, while Stop is
  // still there to press (the first frame after them is far off).
  const seen = new Set();
  while (seen.size < 3) {
    assert.ok(await passBatch(page), 'the run ended before its third batch');
    const now = await runStatus(page);
    assert.match(now, /^running: [0-9.]+ s of 1 s simulated( \([0-9.]+ s shown\))?, [0-9]+ events$/);
    seen.add(now);
    assert.equal(await page.$eval('#stop-scenario', (b) => b.hidden), false);
  }
  await page.click('#stop-scenario');
  assert.equal(await page.$eval('#run-refusal', (p) => p.textContent), 'stopped');
  // A stop is no error: it is said in the status's colours, not in red.
  const colours = await page.evaluate(() => [getComputedStyle(document.querySelector('#run-refusal')).color,
    getComputedStyle(document.querySelector('#run-status')).color]);
  assert.equal(colours[0], colours[1]);
  assert.equal(await page.$eval('#run-scenario', (b) => b.hidden), false);
  assert.equal(await page.evaluate(() => hulkfall.debrisCount), 3, 'the run shown stays');
  await page.close();
});

test('a run is shown as it comes, playing on as it grows, and stays as far as it came when stopped', async () => {
  const { page, errors } = await open(browser, pagePath);
  await page.evaluate(() => hulkfall.holdRuns());
  await setAndRun(page, { debris: '5000', height: '100000', step: '0.00001', seed: '2' });
  // Batches are handed on one at a time until the page has read frames
  // beyond those it shows; its next look (every quarter second) shows them.
  const handFramesBeyond = async (frames) => {
    while (await page.evaluate(() => hulkfall.framesRead()) <= frames)
      assert.ok(await passBatch(page), 'the run ended before it had frames to show');
  };
  await handFramesBeyond(0);
  await page.waitForFunction(() => hulkfall.debrisCount === 5000 && hulkfall.running(), { timeout: 120000 });
  assert.equal(await page.$eval('#stop-scenario', (b) => b.hidden), false, 'shown while it runs');
  assert.match(await page.$eval('#run', (p) => p.textContent), /So far [0-9.]+ s: still running in this page/);
  assert.deepEqual(await fields(page),
    { ...defaults, '--debris': '5000', '--height': '100000', '--step': '0.00001', '--seed': '2' });
  await page.evaluate(() => hulkfall.play());
  const firstEnd = await page.evaluate(() => hulkfall.endTime);
  // The next show goes on further, and playing goes on with it.
  await handFramesBeyond(await page.evaluate(() => hulkfall.framesRead()));
  await page.waitForFunction((before) => hulkfall.endTime > before, { timeout: 120000 }, firstEnd);
  assert.equal(await page.evaluate(() => hulkfall.playing() || hulkfall.reachedEnd()), true);
  // Clicked in the page: a show may put up a new panel at any moment.
  await page.evaluate(() => document.getElementById('stop-scenario').click());
  await page.waitForFunction(() => !hulkfall.running(), { timeout: 60000 });
  assert.equal(await page.$eval('#run-refusal', (p) => p.textContent), 'stopped');
  assert.equal(await page.evaluate(() => hulkfall.debrisCount), 5000);
  assert.match(await page.$eval('#run', (p) => p.textContent), /ended in this page before its end/);
  assert.deepEqual(errors, []);
  await page.close();
});

// A run whose record outgrows what the page holds ends there with a
// message, and the page is ready for the next (the bound lowered to 1 MB,
// which 2 000 creations pass).
test('a run too big for the page stops with a message, and the page runs the next', async () => {
  const { page, errors } = await open(browser, pagePath);
  await page.evaluate(() => hulkfall.setRecordBound(1024 * 1024));
  await setAndRun(page, { debris: '2000', seed: '2' });
  await page.waitForFunction(() => document.querySelector('#run-refusal')?.textContent, { timeout: 120000 });
  assert.equal(await page.$eval('#run-refusal', (p) => p.textContent),
    "the run's record passed 1 MB, more than this page holds: stopped there (the command line runs it whole)");
  assert.equal(await page.$eval('#run-scenario', (b) => b.hidden), false);
  assert.equal(await runStatus(page), '');
  await typeAndRun(page, { '--debris': '4', '--seed': '9' });
  assert.equal(await page.evaluate(() => hulkfall.debrisCount), 4);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a page without the program replays and says why it cannot run', async () => {
  const html = readFileSync(pagePath, 'utf8')
    .replace(new RegExp(`<script[^>]*id="(${PAGE_IDS.program}|${PAGE_IDS.programLoader})"[^>]*>[^<]*</script>\n?`, 'g'), '');
  const path = join(work, 'no_program.html');
  writeFileSync(path, html);
  const { page, errors } = await open(browser, path);
  assert.deepEqual(errors, []);
  assert.equal(await page.evaluate(() => hulkfall.debrisCount), 3);
  assert.equal(await page.$eval('#run-scenario', (b) => b.disabled), true);
  assert.match(await page.$eval('#run-status', (p) => p.textContent), /without emscripten/);
  await page.close();
});
