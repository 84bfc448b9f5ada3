// The replay page in Chromium: written by hulkfall-sim for its default run,
// opened from disk. HULKFALL_SIM names the sandbox and HULKFALL_WORK a
// folder for pages and screenshots, which are kept for a person to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync, symlinkSync, rmSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { gunzipSync, gzipSync } from 'node:zlib';
import { launch, open, settle } from './browser.js';
import { PAGE_IDS } from '../src/page_ids.js';

const sim = process.env.HULKFALL_SIM;
const work = process.env.HULKFALL_WORK;
if (!sim || !work) throw new Error('set HULKFALL_SIM and HULKFALL_WORK');
mkdirSync(work, { recursive: true });
const pagePath = join(work, 'default.html');
let browser, jsonEvents;

before(async () => {
  // One run gives both the page and the JSON lines it must agree with.
  const lines = execFileSync(sim, ['--seed', '7', '--json', '--html', pagePath], { encoding: 'utf8' });
  jsonEvents = lines.trim().split('\n').map((line) => JSON.parse(line))
    .filter((e) => !['run', 'summary', 'end'].includes(e.event));
  browser = await launch();
});
after(async () => browser?.close());

// What the scene's pixels hold: how many were drawn in colours other than
// its background, the share that is white (every channel saturated), and
// how many coarse colours there are (every 97th pixel, 16 levels a
// channel). A canvas never drawn reads as black (or transparent), which
// is no colour the scene draws: such pixels do not count as drawn.
const sceneStats = (page) => page.evaluate(() => {
  const { data } = hulkfall.scenePixels();
  const background = [0x10, 0x14, 0x1a];
  let drawn = 0, white = 0;
  const colours = new Set();
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
    const untouched = a === 0 || r + g + b === 0;
    if (!untouched && Math.abs(r - background[0]) + Math.abs(g - background[1]) + Math.abs(b - background[2]) > 24) drawn++;
    if (r >= 250 && g >= 250 && b >= 250) white++;
    if (i % (4 * 97) === 0) colours.add((r >> 4) * 256 + (g >> 4) * 16 + (b >> 4));
  }
  return { drawn, white: white / (data.length / 4), colours: colours.size };
});
const drawnPixels = async (page) => (await sceneStats(page)).drawn;
// The scene's colours ([r, g, b], 0 to 255) at canvas points, and their brightness.
const coloursAt = (page, points) => page.evaluate((at) => {
  const { width, height, data } = hulkfall.scenePixels();
  const inside = (x, y) => x >= 0 && y >= 0 && x < width && y < height;
  return at.map(({ x, y }) => (inside(x, y) ? [...data.subarray((y * width + x) * 4, (y * width + x) * 4 + 3)] : [0, 0, 0]));
}, points);
// The share of the scene's pixels that differ from those of the call before
// (by more than a little in any channel); the first call keeps the image.
const changedSinceLast = (page) => page.evaluate(() => {
  const { data } = hulkfall.scenePixels();
  const last = window.lastScene;
  window.lastScene = data;
  if (!last) return null;
  let changed = 0;
  for (let i = 0; i < data.length; i += 4)
    if (Math.abs(data[i] - last[i]) + Math.abs(data[i + 1] - last[i + 1]) + Math.abs(data[i + 2] - last[i + 2]) > 24) changed++;
  return changed / (data.length / 4);
});
const brightnessAt = async (page, points) => (await coloursAt(page, points)).map(([r, g, b]) => (r + g + b) / 3);
// The ground and its grid are darker than this; the burst is far brighter.
const kLit = 100;
const instancesDrawn = (page) => page.evaluate(() =>
  hulkfall.debrisDrawn().reduce((sum, d) => sum + d.instances, 0));
const burstKind = (counts) => counts.reduce((a, b) => (b.lifetime < a.lifetime ? b : a));

test('the default run loads with no error, five debris, and the events of --json', async () => {
  const { page, errors } = await open(browser, pagePath);
  assert.deepEqual(errors, []);
  assert.equal(await page.evaluate(() => hulkfall.debrisCount), 5);
  // Five creations a few milliseconds apart: five kicks, each its own arrow.
  const kicks = jsonEvents.filter((e) => e.event === 'created').map((e) => e.thruster_directions[0].direction.join(','));
  assert.equal((await page.evaluate(() => hulkfall.kickArrows())).length, new Set(kicks).size);
  const listed = await page.$$eval('#events li', (items) =>
    items.map((li) => ({ event: li.dataset.kind, time: Number(li.dataset.time), vessel: li.dataset.vessel })));
  assert.deepEqual(listed, jsonEvents.map(({ event, time, vessel }) => ({ event, time, vessel })));
  await page.close();
});

test('within the burst its particles are drawn; after the last removal no debris is', async () => {
  const { page } = await open(browser, pagePath);
  const firstCreation = jsonEvents.find((e) => e.event === 'created').time;
  const lastRemoval = jsonEvents.filter((e) => e.event === 'removed').at(-1).time;
  await page.evaluate((t) => hulkfall.setTime(t), firstCreation + 0.1);
  await settle(page);
  const burst = burstKind(await page.evaluate(() => hulkfall.particleCounts()));
  assert.ok(burst.drawn > 0, `burst particles drawn: ${burst.drawn}`);
  assert.equal((await page.evaluate(() => hulkfall.liveDebris())).length, 5);
  assert.equal(await instancesDrawn(page), 2 * 5, 'each debris in both groups of its mesh');
  // Where each debris is on the canvas, the burst lights it up: ground and
  // grid alone would leave those pixels dark.
  const points = await page.evaluate(() => hulkfall.canvasPoints());
  assert.equal(points.filter((p) => p !== null).length, 5);
  const lit = await brightnessAt(page, points);
  assert.ok(lit.every((b) => b > kLit), `brightness at the debris: ${lit}`);
  const pixels = await drawnPixels(page);
  assert.ok(pixels > 10000, `pixels drawn: ${pixels}`);
  await page.screenshot({ path: join(work, 'burst.png') });

  await page.evaluate((t) => hulkfall.setTime(t), lastRemoval);
  await settle(page);
  assert.deepEqual(await page.evaluate(() => hulkfall.liveDebris()), []);
  assert.equal(await instancesDrawn(page), 0, 'debris instances given to the GPU');
  assert.equal(burstKind(await page.evaluate(() => hulkfall.particleCounts())).drawn, 0);
  await page.screenshot({ path: join(work, 'after_last_removal.png') });
  await page.close();
});

test('the scrubber, the event list, the keyboard and the address do what they say', async () => {
  const { page } = await open(browser, pagePath);
  await page.$eval('#scrubber', (s) => { s.value = '0.5'; s.dispatchEvent(new Event('input')); });
  assert.equal(await page.evaluate(() => hulkfall.time()), 0.5);

  const removal = jsonEvents.find((e) => e.event === 'removal_requested');
  const index = jsonEvents.indexOf(removal);
  await page.click(`#events li:nth-child(${index + 1})`);
  assert.equal(await page.evaluate(() => hulkfall.time()), removal.time);
  assert.equal(await page.evaluate(() => hulkfall.selected()), removal.vessel);
  const text = await page.$eval(`#events li:nth-child(${index + 1})`, (li) => li.textContent);
  assert.match(text, new RegExp(`${removal.rule} rule`));
  await settle(page);
  const hash = await page.evaluate(() => location.hash);
  assert.equal(hash, `#t=${removal.time.toFixed(3)}&debris=${removal.vessel}`);

  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => hulkfall.playing()), true);
  await page.keyboard.press('Space');
  assert.equal(await page.evaluate(() => hulkfall.playing()), false);
  await page.evaluate(() => hulkfall.setTime(0.4));
  await page.keyboard.press('ArrowRight');
  const frameRate = 30;
  assert.ok(Math.abs(await page.evaluate(() => hulkfall.time()) - (0.4 + 1 / frameRate)) < 1e-9);
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  assert.ok(Math.abs(await page.evaluate(() => hulkfall.time()) - (0.4 - 1 / frameRate)) < 1e-9);

  // Playing moves time forward and stops at the end.
  await page.evaluate(() => { hulkfall.setSpeed(1); hulkfall.setTime(0); hulkfall.play(); });
  await page.waitForFunction(() => !hulkfall.playing(), { timeout: 20000 });
  assert.equal(await page.evaluate(() => hulkfall.time()), await page.evaluate(() => hulkfall.endTime));
  await page.close();

  // A link opens at its moment, with its debris selected.
  const linked = await open(browser, pagePath, '#t=0.9&debris=debris3');
  assert.equal(await linked.page.evaluate(() => hulkfall.time()), 0.9);
  assert.equal(await linked.page.evaluate(() => hulkfall.selected()), 'debris3');
  assert.match(await linked.page.$eval('#info', (t) => t.textContent), /camera offset/);
  await linked.page.close();
});

// The page runs from disk on what it holds; its policy blocks any request
// it did not make itself: a fetch, an image, a script, from the network or
// from the disk beside it.
test('the page reaches nothing outside itself: what it did not make is blocked', async () => {
  const { page, errors } = await open(browser, pagePath);
  assert.deepEqual(errors, []);
  const blocked = await page.evaluate(async (besideUrl) => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.effectiveDirective} ${e.blockedURI}`));
    const outcomes = {};
    for (const [name, url] of [['network', 'http://127.0.0.1:9/x'], ['disk', besideUrl]]) {
      try { await fetch(url); outcomes[name] = 'fetched'; } catch { outcomes[name] = 'refused'; }
    }
    const image = Object.assign(document.createElement('img'), { src: 'http://127.0.0.1:9/x.png' });
    const script = Object.assign(document.createElement('script'), { src: 'http://127.0.0.1:9/x.js' });
    document.body.append(image, script);
    await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    return { outcomes, violations };
  }, `file://${pagePath}`);
  assert.deepEqual(blocked.outcomes, { network: 'refused', disk: 'refused' });
  for (const expected of ['connect-src http://127.0.0.1:9/x', 'connect-src file', 'img-src http://127.0.0.1:9/x.png',
    'script-src-elem http://127.0.0.1:9/x.js'])
    assert.ok(blocked.violations.some((v) => v.startsWith(expected)), `${expected}: not blocked (${blocked.violations})`);
  await page.close();
});

test('a record that is damaged, does not parse, or is of another version, is a message on the page', async () => {
  const page = readFileSync(pagePath, 'utf8');
  const held = new RegExp(`(id="${PAGE_IDS.record}"[^>]*>)([^<]*)(</script>)`);
  const text = gunzipSync(Buffer.from(page.match(held)[2], 'base64')).toString();
  const holding = (packed) => page.replace(held, (_, open, __, close) => open + packed.toString('base64') + close);
  const cases = [
    ['damaged.html', holding(gzipSync(text).subarray(0, 200)), /damaged/],
    ['broken.html', holding(gzipSync(text.slice(0, 100))), /not JSON/],
    ['version.html', holding(gzipSync(text.replace('"version":3', '"version":4'))), /version 4; this page reads versions 2 and 3/],
  ];
  for (const [name, html, message] of cases) {
    const path = join(work, name);
    writeFileSync(path, html);
    const opened = await open(browser, path);
    assert.match(await opened.page.$eval('#failure', (f) => f.textContent), message);
    await opened.page.screenshot({ path: join(work, name.replace('.html', '.png')) });
    await opened.page.close();
  }
});

test('a mesh the host could not read is drawn as a box, with the host warning on the page', async () => {
  // An add-on tree like the build tree, but with no mesh file.
  const root = join(work, 'no_mesh_tree');
  rmSync(root, { recursive: true, force: true });
  mkdirSync(join(root, 'Meshes'), { recursive: true });
  const built = dirname(dirname(sim));
  for (const folder of ['bin', 'lib', 'Config', 'Modules', 'share']) {
    try { symlinkSync(join(built, folder), join(root, folder)); } catch { /* not in this tree */ }
  }
  const path = join(work, 'no_mesh.html');
  execFileSync(sim, ['--root', root, '--seed', '7', '--html', path], { stdio: 'ignore' });
  const { page, errors } = await open(browser, path, '#t=0.3&debris=debris1');
  assert.deepEqual(errors, []);
  assert.match(await page.$eval('#warnings', (w) => w.textContent), /cannot read the mesh file/);
  assert.match(await page.$eval('#info', (t) => t.textContent), /not read, drawn as a box/);
  await settle(page);
  const live = (await page.evaluate(() => hulkfall.liveDebris())).length;
  assert.ok(live > 0);
  assert.deepEqual(await page.evaluate(() => hulkfall.debrisDrawn()), [{ kind: 'box', instances: live }]);
  assert.ok(await drawnPixels(page) > 10000);
  await page.screenshot({ path: join(work, 'no_mesh.png') });
  await page.close();
});

test('2 000 debris in one place: the burst never washes out the scene, debris stay apart, charts show the spread', async () => {
  const path = join(work, 'many.html');
  execFileSync(sim, ['--seed', '7', '-n', '2000', '--spacing-ms', '0', '--quiet', '--html', path], { stdio: 'ignore' });
  const { page, errors } = await open(browser, path);
  await page.setViewport({ width: 1280, height: 720 });
  assert.deepEqual(errors, []);
  for (const t of [0.2, 0.5]) {
    await page.evaluate((at) => hulkfall.setTime(at), t);
    await settle(page);
    const { white } = await sceneStats(page);
    assert.ok(white <= 0.02, `${(white * 100).toFixed(2)}% of the view saturated white at ${t} s`);
    // Debris land on many places of the canvas (cells of a 200th of its
    // width, whatever resolution it is drawn at), each drawn there.
    const points = (await page.evaluate(() => hulkfall.canvasPoints())).filter((p) => p !== null);
    const cell = (await page.$eval('#scene canvas', (c) => c.width)) / 200;
    const apart = new Set(points.map(({ x, y }) => `${Math.round(x / cell)},${Math.round(y / cell)}`));
    assert.ok(apart.size >= 40, `${apart.size} distinct places of 2 000 debris at ${t} s`);
    const sample = points.filter((_, i) => i % 50 === 0);
    const lit = await brightnessAt(page, sample);
    assert.ok(lit.filter((b) => b > 40).length >= sample.length * 0.9, `brightness at debris: ${lit}`);
    // Each debris is a blue dot over the orange of the burst.
    const dotted = (await coloursAt(page, sample)).filter(([r, , b]) => b > r + 40).length;
    assert.ok(dotted >= sample.length * 0.9, `${dotted} of ${sample.length} debris shown over the burst at ${t} s`);
    await page.screenshot({ path: join(work, `many_${t}s.png`) });
  }
  // One millisecond, one kick: 2 000 arrows in one direction are drawn once, counted.
  assert.deepEqual((await page.evaluate(() => hulkfall.kickArrows())).map((k) => k.count), [2000]);
  // Nothing selected: the charts show how the debris spread.
  const charts = await page.evaluate(() => hulkfall.charts());
  assert.equal(charts.length, 2);
  for (const chart of charts) assert.ok(chart.values > 0, `${chart.title}: nothing drawn`);
  await page.close();
});

// In a crowd every debris is a dot, one to a pixel; a mesh is drawn where
// it shows: the scene looks as it does with a dot for every debris and the
// nearest 2 000 meshes all drawn, at a fraction of them.
test('a crowd of 2 500 is drawn as dots and the meshes that show', async () => {
  const path = join(work, 'crowd.html');
  execFileSync(sim, ['--seed', '5', '-n', '2500', '--spacing-ms', '0', '--quiet', '--html', path], { stdio: 'ignore' });
  const { page, errors } = await open(browser, path, '#t=0.200');
  await page.setViewport({ width: 1280, height: 720 });
  assert.deepEqual(errors, []);
  const dotsDrawn = () => page.evaluate(() => hulkfall.dotsDrawn());
  for (const t of [0.2, 1.0]) {
    await page.evaluate((at) => { hulkfall.setTime(at); hulkfall.drawHidden(false); }, t);
    await settle(page);
    const live = await page.evaluate(() => hulkfall.liveDebris().length);
    const dots = await dotsDrawn();
    const shown = await instancesDrawn(page);
    await changedSinceLast(page);
    await page.evaluate(() => hulkfall.drawHidden(true));
    await settle(page);
    assert.equal(await dotsDrawn(), live);
    const all = await instancesDrawn(page);
    const changed = await changedSinceLast(page);
    assert.ok(all <= 2 * 2000, `${all} meshes of two groups`);
    assert.ok(shown > 0 && shown < all / 2, `${shown} meshes drawn of ${all}`);
    // Packed in the burst, many share a pixel.
    assert.ok(dots > 0 && dots < (t === 0.2 ? live / 2 : live + 1), `${dots} dots for ${live} debris`);
    assert.ok(changed < 0.01, `${(changed * 100).toFixed(2)}% of the scene changes with everything drawn at ${t} s`);
  }
  // The picker suggests the first 1 000 names, then those that begin with what is typed.
  const suggested = () => page.$$eval('#debris-names option', (options) => options.map((o) => o.value));
  assert.deepEqual(await suggested(), Array.from({ length: 1000 }, (_, i) => `debris${i + 1}`));
  await page.type('#pick', 'debris24');
  const narrowed = await suggested();
  assert.equal(narrowed.length, 1 + 10 + 100);
  assert.ok(narrowed.every((name) => name.startsWith('debris24')), narrowed.join(' '));
  await page.type('#pick', '17');
  assert.equal(await page.evaluate(() => hulkfall.selected()), 'debris2417');
  await page.close();
});

// 100 debris from 100 km at steps of 1 s: the module's clock runs 100 s a
// step, and the time rule removes them all in mid-air at 62 s. The page
// says why, with what the host saw, and shows that clock beside the time.
test('a run ended by the time rule explains the module\'s clock, and shows it beside the time', async () => {
  const path = join(work, 'time_rule.html');
  const lines = execFileSync(sim, ['-n', '100', '--height', '100000', '--step', '1', '--time-limit', '100',
    '--spacing-ms', '0', '--json', '--html', path], { encoding: 'utf8' });
  const seen = JSON.parse(lines.trim().split('\n').at(-1)).time_rule;
  const { page, errors } = await open(browser, path, '#t=10');
  assert.deepEqual(errors, []);
  assert.ok((await page.$eval('#run', (p) => p.textContent)).includes(
    `The time rule reads the module's clock: the sum of the step lengths handed to all its debris, not simulated `
    + `time; it stood at ${seen.post_step_sum.toFixed(2)} s when the first debris asked by it, at `
    + `${seen.time.toFixed(2)} s simulated (step ${seen.steps}).`));
  await settle(page);
  assert.equal(await page.$eval('#module-clock', (c) => c.textContent), "module's clock 1000.0 s");
  await page.close();
});

test('the page fits at 1024×768, 1280×720 and 1920×1080, a debris selected', async () => {
  for (const [width, height] of [[1024, 768], [1280, 720], [1920, 1080]]) {
    const { page } = await open(browser, pagePath, '#t=0.300&debris=debris3');
    await page.setViewport({ width, height });
    await settle(page);
    // The charts take their new width once the browser has told them of it:
    // waited for, with a bound that is the verdict.
    await page.waitForFunction(() => {
      const panel = document.querySelector('#charts').getBoundingClientRect();
      return [...document.querySelectorAll('#charts .uplot')]
        .every((c) => c.getBoundingClientRect().right <= panel.right + 1);
    }, { timeout: 10000 }).catch(() => {});
    const fit = await page.evaluate(() => {
      const rect = (selector) => document.querySelector(selector).getBoundingClientRect();
      const side = document.querySelector('#side');
      const charts = rect('#charts');
      const events = rect('#events');
      return {
        pageScroll: document.documentElement.scrollWidth - innerWidth,
        sideScroll: side.scrollWidth - side.clientWidth,
        chartsOutside: [...document.querySelectorAll('#charts .uplot')].map((c) => c.getBoundingClientRect())
          .filter((c) => c.right > charts.right + 1 || c.left < charts.left - 1).length,
        charts: document.querySelectorAll('#charts .uplot').length,
        eventsShown: events.height > 40 && events.top < innerHeight - 40 && events.top >= 0,
        // Each chart's plot area, its legend, and whether its title fits.
        plots: [...document.querySelectorAll('#charts .uplot')].map((u) => {
          const title = u.querySelector('.u-title');
          return { plot: u.querySelector('.u-over').getBoundingClientRect().height,
            legend: u.querySelector('.u-legend').getBoundingClientRect().height,
            legendBottom: u.querySelector('.u-legend').getBoundingClientRect().bottom,
            titleFits: title.scrollWidth <= title.clientWidth };
        }),
      };
    });
    const where = `${width}×${height}`;
    assert.ok(fit.pageScroll <= 0, `${where}: the page scrolls sideways by ${fit.pageScroll} px`);
    assert.ok(fit.sideScroll <= 0, `${where}: the side panel scrolls sideways by ${fit.sideScroll} px`);
    assert.equal(fit.charts, 3, `${where}: altitude, speed and tanks`);
    assert.equal(fit.chartsOutside, 0, `${where}: a chart reaches out of its panel`);
    assert.ok(fit.eventsShown, `${where}: the event list is out of view`);
    for (const [i, plot] of fit.plots.entries()) {
      assert.ok(plot.plot >= height / 3, `${where}: chart ${i}'s plot is ${plot.plot} px tall, less than a third of the page`);
      assert.ok(plot.legend <= plot.plot / 4, `${where}: chart ${i}'s legend takes ${plot.legend} px`);
      assert.ok(plot.legendBottom <= height, `${where}: chart ${i}'s legend is below the page`);
      assert.ok(plot.titleFits, `${where}: chart ${i}'s title does not fit`);
    }
    await page.screenshot({ path: join(work, `layout_${width}x${height}.png`) });
    await page.close();
  }
});

// The line that marks the page's time on each chart follows it, playing or
// set, on a chart shown alone as on all three.
test('each chart marks the page\'s time', async () => {
  const { page } = await open(browser, pagePath, '#t=0.300&debris=debris3');
  await settle(page);
  const marks = () => page.evaluate(() => hulkfall.timeLines());
  const end = await page.evaluate(() => hulkfall.endTime);
  const near = (marked, t) => marked.forEach((m) => assert.ok(Math.abs(m - t) < end / 100, `marks ${m} s at ${t} s`));
  assert.equal((await marks()).length, 3);
  near(await marks(), 0.3);
  await page.evaluate(() => { hulkfall.setSpeed(0); hulkfall.play(); });
  await page.waitForFunction(() => hulkfall.time() > 0.5, { timeout: 20000 });
  await page.evaluate(() => hulkfall.pause());
  await settle(page);
  near(await marks(), await page.evaluate(() => hulkfall.time()));
  await page.click('#charts .uplot:nth-child(3) .u-over');
  await page.evaluate(() => hulkfall.setTime(0.1));
  await settle(page);
  assert.equal((await marks()).length, 1);
  near(await marks(), 0.1);
  await page.close();
});

test('a click on a chart shows it alone across the row, and another shows them all', async () => {
  const { page } = await open(browser, pagePath, '#t=0.300&debris=debris3');
  await settle(page);
  const widths = () => page.$$eval('#charts .u-over', (plots) => plots.map((p) => p.getBoundingClientRect().width));
  const all = await widths();
  assert.equal(all.length, 3);
  await page.click('#charts .uplot:nth-child(2) .u-over');
  const alone = await widths();
  assert.equal(alone.length, 1);
  assert.ok(alone[0] > 2.5 * all[1], `alone ${alone[0]} px wide, among the others ${all[1]} px`);
  assert.deepEqual((await page.evaluate(() => hulkfall.charts())).map((c) => c.title), ['Speed']);
  await page.click('#charts .uplot .u-over');
  assert.equal((await widths()).length, 3);
  await page.close();
});

test('layers hide and come back with the address; a click or a typed name selects a debris', async () => {
  const { page } = await open(browser, pagePath, '#t=0.300&hide=grid,arrows');
  await page.setViewport({ width: 1280, height: 720 });
  assert.deepEqual(await page.$$eval('#layers input', (boxes) => boxes.map((b) => [b.id, b.checked])),
    [['show-meshes', true], ['show-streams', true], ['show-arrows', false], ['show-trajectories', true], ['show-grid', false]]);
  await page.click('#show-streams');
  await page.click('#show-meshes');
  await settle(page);
  assert.ok((await page.evaluate(() => hulkfall.particleCounts())).every((k) => k.drawn === 0));
  assert.equal(await instancesDrawn(page), 0);
  // The address follows a moment later, once the clicks have settled.
  const hidden = /hide=meshes%2Cstreams%2Carrows%2Cgrid|hide=meshes,streams,arrows,grid/;
  await page.waitForFunction((pattern) => new RegExp(pattern).test(location.hash), { timeout: 10000 }, hidden.source)
    .catch(() => {});
  assert.match(await page.evaluate(() => location.hash), hidden);
  await page.click('#show-meshes');
  await settle(page);
  assert.equal(await instancesDrawn(page), 2 * 5);

  // A click where a debris is drawn selects it: the one farthest from the others.
  const live = await page.evaluate(() => hulkfall.liveDebris());
  const points = await page.evaluate(() => hulkfall.canvasPoints());
  const scale = await page.$eval('#scene canvas', (c) => c.width / c.getBoundingClientRect().width);
  const box = await page.$eval('#scene canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.left, y: r.top }; });
  const spacing = points.map((p, i) => Math.min(...points.filter((_, j) => j !== i).map((q) => Math.hypot(p.x - q.x, p.y - q.y))));
  const chosen = spacing.indexOf(Math.max(...spacing));
  await page.mouse.click(box.x + points[chosen].x / scale, box.y + points[chosen].y / scale);
  assert.equal(await page.evaluate(() => hulkfall.selected()), live[chosen]);
  // A click on empty ground selects nothing.
  await page.mouse.click(box.x + 5, box.y + 200);
  assert.equal(await page.evaluate(() => hulkfall.selected()), null);

  await page.type('#pick', 'debris2');
  assert.equal(await page.evaluate(() => hulkfall.selected()), 'debris2');
  await page.close();
});

// Points on the canvas inside its bounds, by debris name.
const inView = (page) => page.evaluate(() => {
  const canvas = document.querySelector('#scene canvas');
  const names = hulkfall.liveDebris();
  return Object.fromEntries(hulkfall.canvasPoints().map((p, i) => [names[i],
    p && p.x >= 0 && p.y >= 0 && p.x <= canvas.width && p.y <= canvas.height ? p : null]));
});

// 200 debris released from 1 000 m: the camera frames them and the whole
// fall, at the start and again on request after the person moved it.
test('the camera frames the debris and their fall, at the start and on Frame all', async () => {
  const path = join(work, 'from_1000m.html');
  const lines = execFileSync(sim, ['--seed', '3', '-n', '200', '--height', '1000', '--json', '--html', path], { encoding: 'utf8' });
  const landed = lines.trim().split('\n').map((l) => JSON.parse(l)).find((e) => e.event === 'ground_contact').time;
  const { page, errors } = await open(browser, path);
  await page.setViewport({ width: 1280, height: 720 });
  assert.deepEqual(errors, []);
  const height = await page.$eval('#scene canvas', (c) => c.height);
  const meanY = (points) => { const ys = Object.values(points).map((p) => p.y); return ys.reduce((a, b) => a + b, 0) / ys.length; };
  await page.evaluate(() => hulkfall.setTime(0));
  await settle(page);
  const atStart = await inView(page);
  assert.equal(Object.values(atStart).filter((p) => p !== null).length, 200, 'every debris in view at the start');
  await page.evaluate((t) => hulkfall.setTime(t), landed);
  await settle(page);
  const onLanding = Object.fromEntries(Object.entries(await inView(page)).filter(([name]) => name in atStart));
  assert.ok(Object.values(onLanding).every((p) => p !== null), 'every debris in view as the first lands');
  const fall = meanY(onLanding) - meanY(atStart);
  assert.ok(fall >= 0.4 * height, `the fall spans ${Math.round(fall)} px of ${height}`);
  await page.screenshot({ path: join(work, 'from_1000m.png') });
  // Moved away (a turn of the wheel), the view comes back on F.
  const box = await page.$eval('#scene canvas', (c) => { const r = c.getBoundingClientRect(); return { x: r.left + r.width / 2, y: r.top + r.height / 2 }; });
  await page.mouse.move(box.x, box.y);
  await page.mouse.wheel({ deltaY: -2000 });
  await settle(page);
  assert.notDeepEqual(await inView(page), onLanding, 'the wheel moved the camera');
  await page.keyboard.press('KeyF');
  await settle(page);
  const framed = await inView(page);
  for (const [name, p] of Object.entries(onLanding))
    assert.ok(Math.hypot(framed[name].x - p.x, framed[name].y - p.y) < 1, `${name} framed again`);
  await page.close();
});

test('view from selected looks out from the debris, its own mesh left out, and shows the scene', async () => {
  const { page } = await open(browser, pagePath, '#t=0.100&debris=debris1');
  await page.click('#ride');
  await settle(page);
  assert.equal(await instancesDrawn(page), 2 * 4, 'the other four debris, not its own');
  const { drawn: pixels, colours } = await sceneStats(page);
  assert.ok(colours >= 8, `only ${colours} colours: a flat view`);
  assert.ok(pixels > 10000, `pixels drawn: ${pixels}`);
  await page.screenshot({ path: join(work, 'ride.png') });
  // Before it moves and while it falls, the others are in its view.
  for (const t of [0, 0.3]) {
    await page.evaluate((at) => hulkfall.setTime(at), t);
    await settle(page);
    const others = Object.entries(await inView(page)).filter(([name, p]) => name !== 'debris1' && p !== null);
    assert.ok(others.length >= 1, `at ${t} s no other debris in the view from debris1`);
  }
  await page.close();
});
