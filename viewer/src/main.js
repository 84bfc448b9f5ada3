// The replay page: reads the record inlined in the page and shows the run.
// A record that cannot be read is a message on the page, never a blank one.
// Its scenario panel runs the program the page carries and shows that run
// the same way, in place of the one before.
import uplotStyle from 'uplot/dist/uPlot.min.css';
import { readRecord, pageRecordText, isLive, stateAt, RecordError } from './record.js';
import { Scene } from './scene.js';
import { Charts } from './charts.js';
import { eventList, fillInfo } from './panels.js';
import { pageStyle } from './style.js';
import { pageProgram, startRun } from './runner.js';
import { commandLine, hashParams, readOptionsTable, scenarioPanel, valuesFromHash } from './scenario.js';
import { savedPage } from './saving.js';
import { element } from './dom.js';
import { PAGE_IDS } from './page_ids.js';

function fail(message) {
  document.getElementById('app')?.remove();
  const box = element('div', { id: 'failure' });
  element('strong', { textContent: 'This replay cannot be shown: ' }, box);
  element('span', { textContent: message }, box);
  window.hulkfall = { ready: true, error: message };
}

// What can be shown or hidden, as the address names it.
const LAYERS = ['meshes', 'streams', 'arrows', 'trajectories', 'grid'];

function layout() {
  const app = element('div', { id: 'app' });
  const scene = element('div', { id: 'scene' }, app);
  const canvas = element('canvas', {}, scene);
  const overlay = element('div', { id: 'overlay' }, scene);
  const timeline = element('div', { id: 'timeline' }, app);
  const play = element('button', { id: 'play', textContent: 'Play' }, timeline);
  const step = element('button', { id: 'step', textContent: 'Step', title: 'one frame on' }, timeline);
  const clock = element('span', { id: 'clock' }, timeline);
  const scrubber = element('input', { id: 'scrubber', type: 'range', min: 0, step: 0.001, title: 'simulated time' }, timeline);
  element('label', { textContent: 'speed', htmlFor: 'speed' }, timeline);
  const speed = element('input', { id: 'speed', type: 'range', min: -1, max: 1, step: 0.01, value: 0 }, timeline);
  const speedText = element('span', { id: 'speed-text' }, timeline);
  const ride = element('label', {}, timeline);
  const rideBox = element('input', { id: 'ride', type: 'checkbox' }, ride);
  ride.append(' view from selected');
  const shown = element('span', { id: 'layers' }, timeline);
  const layerBoxes = {};
  for (const name of LAYERS) {
    const label = element('label', {}, shown);
    layerBoxes[name] = element('input', { id: `show-${name}`, type: 'checkbox', checked: true }, label);
    label.append(` ${name}`);
  }
  const side = element('div', { id: 'side' }, app);
  element('h2', { textContent: 'Scenario' }, side);
  const scenario = element('div', { id: 'scenario-panel' }, side);
  element('h2', { textContent: 'Debris' }, side);
  const pick = element('input', { id: 'pick', type: 'search', placeholder: 'find a debris by name', autocomplete: 'off' }, side);
  pick.setAttribute('list', 'debris-names');
  const names = element('datalist', { id: 'debris-names' }, side);
  element('h2', { textContent: 'Events' }, side);
  const events = element('ul', { id: 'events' }, side);
  element('h2', { textContent: 'Selected debris' }, side);
  const info = element('table', { id: 'info' }, side);
  const warningsTitle = element('h2', { textContent: 'Host warnings' }, side);
  const warnings = element('ul', { id: 'warnings' }, side);
  element('h2', { textContent: 'Run' }, side);
  const run = element('p', { id: 'run' }, side);
  const charts = element('div', { id: 'charts' }, app);
  return { app, canvas, overlay, play, step, clock, scrubber, speed, speedText, rideBox, layerBoxes, scenario, pick,
    names, info, events, warningsTitle, warnings, charts, run };
}

// The end of a run in words.
const ENDINGS = {
  running: 'still running in this page',
  ended_in_page: 'ended in this page before its end',
  all_removed: 'every debris removed',
  time_limit: 'the time limit reached',
  stopped: 'stopped: an output could not be written',
  interrupted: 'interrupted',
};

// What lasts from one run shown to the next: the options table, the
// panel's values, the program, and the run under way.
const session = {
  table: [],
  values: {},       // the panel's fields
  shownValues: null,  // the values of the run shown, when the panel ran it
  program: null,
  stopRun: null,
  status: '',       // the panel's status line, which outlives the panel
  close: null,      // takes the run shown off the page
  showing: Promise.resolve(),  // shows follow one another
  speedExponent: 0,
  lastRun: null,
};

function setStatus(text) {
  session.status = text;
  session.panel.status(text);
}

async function start() {
  element('style', { textContent: pageStyle + uplotStyle }, document.head);
  session.table = readOptionsTable(document);
  const fromAddress = valuesFromHash(location.hash, session.table);
  session.values = { ...fromAddress };
  try {
    session.program = await pageProgram(document);
  } catch {
    session.program = null;  // damaged: the page still replays
  }
  if (!session.program) session.status = 'This page was written by a build without emscripten: it can replay, not run.';
  const source = document.getElementById(PAGE_IDS.record);
  let text;
  try {
    if (!source) throw new RecordError('the page holds no record');
    // Marks for the page's benchmark: where opening the page spends its time.
    performance.mark('unpack');
    text = await pageRecordText(source.textContent);
    performance.measure('unpacked', 'unpack');
  } catch (error) {
    return fail(error instanceof RecordError ? error.message : `the record could not be read (${error.message})`);
  }
  await show(text);
  // A link with a scenario runs it.
  if (fromAddress && session.program) runScenario();
}

// Runs the panel's scenario in the page's program. While it runs, what it
// has written so far is shown now and then in place of the run shown
// before, as a run that ends where the record so far ends; the view keeps
// its time, selection and playing, so that playing follows the run as it
// comes. Once whole, the run is shown again, and plays. The page's
// benchmark asks for no showing while it runs (showAsItComes false).
function runScenario({ showAsItComes = true } = {}) {
  let done;
  const finished = new Promise((resolve) => { done = resolve; });
  const panel = session.panel;
  panel.clearRefusal();
  session.lastRun = null;
  const args = [...commandLine(session.values, session.table), '--record', '-'];
  const values = { ...session.values };
  const lines = [];
  let frameRate = 0, simulated = 0, events = 0, limit = '';
  let frames = 0, framesShown = 0, nextShow = 0, live = false;
  // The record so far, ended where its last frame is.
  const soFar = (reason) => lines.join('\n') + '\n' +
    JSON.stringify({ end: { time: (frames - 1) / frameRate, reason, remaining: null } }) + '\n';
  // Each show costs the page a while: the next waits four times as long.
  const showSoFar = () => {
    if (frames === framesShown || performance.now() < nextShow) return;
    framesShown = frames;
    const text = soFar('running');
    session.showing = session.showing.then(async () => {
      if (!session.stopRun) return;  // ended meanwhile: the whole run comes next
      const started = performance.now();
      await show(text, viewState());
      live = true;
      nextShow = performance.now() + 4 * (performance.now() - started);
    });
  };
  const timer = showAsItComes ? setInterval(showSoFar, 250) : 0;
  panel.running(true);
  setStatus('starting the program');
  session.stopRun = startRun(session.program, args, {
    onLines(batch) {
      for (const line of batch) {
        lines.push(line);
        // Keys come sorted: "event" is not always the first. Nothing in
        // base64 holds a quote.
        if (line.includes('"event":')) events++;
        else if (line.startsWith('{"frames"')) {
          const { first, count } = JSON.parse(line).frames;
          frames = first + count;
          simulated = frames / frameRate;
        } else if (line.startsWith('{"format"')) {
          const head = JSON.parse(line);
          frameRate = head.frame_rate;
          limit = ` of ${head.run.time_limit} s`;
        }
      }
      setStatus(`running: ${simulated.toFixed(1)} s${limit} simulated, ${events} events`);
    },
    async onDone({ code, errors, failure, milliseconds }) {
      clearInterval(timer);
      session.stopRun = null;
      await session.showing;
      session.panel.running(false);
      if (failure || code !== 0) {
        setStatus('');
        // A run shown as it came stays, as far as it came.
        if (live) await show(soFar('ended_in_page'), viewState());
        // The program's own words, without its name and its pointer to --help.
        const words = errors.map((e) => e.replace(/^hulkfall-sim: /, '').replace(/ \(see --help\)$/, ''));
        session.panel.refuse(failure ?? (words.join(' ') || `the program ended with code ${code}`));
        return done();
      }
      const head = JSON.parse(lines[0]);
      values['--seed'] = String(head.run.seed);  // a random seed, kept so that the link replays it
      session.values['--seed'] = values['--seed'];
      session.shownValues = values;
      session.lastRun = { milliseconds };
      session.status = `ran in ${(milliseconds / 1000).toFixed(2)} s in this page (seed ${head.run.seed})`;
      // Shown live, the view goes on where it is; otherwise it plays from the start.
      const state = live ? viewState() : { time: 0, selected: null, playing: true };
      await show(lines.join('\n') + '\n', state);
      done();
    },
  });
  return finished;
}

// Where the view is, to be kept across a show: playing counts as playing
// when the view paused itself at the run's end so far.
function viewState() {
  const view = window.hulkfall;
  if (!view?.ready || view.error) return null;
  return { time: view.time(), selected: view.selected(), playing: view.playing() || view.reachedEnd() };
}

// Shows a run's record, in place of the run shown before; with a view
// state, at its time and selection, playing if it was.
async function show(text, state = null) {
  session.close?.();
  let loaded;
  try {
    performance.mark('read');
    loaded = await readRecord(text);
    performance.measure('read', 'read');
  } catch (error) {
    return fail(error instanceof RecordError ? error.message : `the record could not be read (${error.message})`);
  }
  const { record, tracks } = loaded;
  const ui = layout();
  session.panel = scenarioPanel(ui.scenario, session.table, session.values, {
    available: Boolean(session.program),
    onRun: () => runScenario(),
    onStop: () => session.stopRun?.(),
    onSave: () => download(savedPage(document, text), record.seed),
  });
  session.panel.running(Boolean(session.stopRun));
  session.panel.status(session.status);
  let scene;
  performance.mark('scene');
  try {
    scene = new Scene(ui.canvas, loaded);
    performance.measure('scene', 'scene');
  } catch (error) {
    return fail(`this browser could not start WebGL (${error.message})`);
  }
  let closed = false;
  const observers = [];
  session.close = () => {
    closed = true;
    for (const observer of observers) observer.disconnect();
    document.removeEventListener('keydown', onKey);
    window.removeEventListener('hashchange', fromHash);
    charts.destroy();
    scene.dispose();
    ui.app.remove();
  };
  const end = record.end.time;
  const frameStep = 1 / record.frame_rate;
  const byName = new Map(tracks.map((t) => [t.name, t]));
  let time = 0, playing = false, speed = 1, selected = null, dirty = true, lastHash = 0;
  let reachedEnd = false;  // playing paused itself at the end

  ui.scrubber.max = end;
  // A run shown as it comes has no count of its own: those not yet removed.
  const left = record.end.remaining ?? tracks.filter((t) => t.exited === null).length;
  ui.run.textContent = `scenario: ${record.scenario}; seed ${record.seed}; module ${record.module} ` +
    `(date "${record.module_date}", version ${record.module_version}). ` +
    `${record.end.reason === 'running' ? 'So far' : 'Ended at'} ${end.toFixed(2)} s: ` +
    `${ENDINGS[record.end.reason] ?? record.end.reason}, ${left} of ${tracks.length} debris left.`;
  ui.warningsTitle.hidden = record.warnings.length === 0;
  for (const w of record.warnings) element('li', { className: 'warning', textContent: w }, ui.warnings);
  for (const t of tracks) element('option', { value: t.name }, ui.names);

  performance.mark('charts');
  const charts = new Charts(ui.charts, loaded, () => time);
  performance.measure('charts', 'charts');
  const eventsShown = eventList(ui.events, record.events, (e) => { select(e.vessel); setTime(e.time); pause(); });

  function setTime(t) {
    time = Math.min(Math.max(Number(t) || 0, 0), end);
    dirty = true;
  }
  function select(name) {
    selected = byName.get(name) ?? null;
    ui.pick.value = selected ? selected.name : '';
    charts.show(selected);
    eventsShown.show(selected);
    dirty = true;
  }
  const shownLayers = () => Object.fromEntries(LAYERS.map((name) => [name, ui.layerBoxes[name].checked]));
  function play() {
    if (time >= end) time = 0;
    playing = true;
    reachedEnd = false;
    ui.play.textContent = 'Pause';
  }
  function pause() {
    playing = false;
    reachedEnd = false;
    ui.play.textContent = 'Play';
  }
  function setSpeed(exponent) {
    session.speedExponent = Number(exponent);  // kept for the next run shown
    speed = Math.pow(10, Number(exponent));
    ui.speedText.textContent = `${speed.toFixed(speed < 1 ? 2 : 1)}×`;
  }

  ui.play.addEventListener('click', () => (playing ? pause() : play()));
  ui.step.addEventListener('click', () => { pause(); setTime(time + frameStep); });
  ui.scrubber.addEventListener('input', () => { pause(); setTime(ui.scrubber.value); });
  ui.speed.addEventListener('input', () => setSpeed(ui.speed.value));
  // A name typed or picked selects that debris; an emptied box, none.
  ui.pick.addEventListener('input', () => {
    if (byName.has(ui.pick.value) || ui.pick.value === '') select(ui.pick.value);
  });
  for (const box of Object.values(ui.layerBoxes)) box.addEventListener('change', () => { dirty = true; lastHash = 0; });
  // A click on a debris in the view selects it: the nearest on the canvas,
  // within a few pixels of where it is drawn.
  let pressedAt = null;
  ui.canvas.addEventListener('pointerdown', (event) => { pressedAt = [event.clientX, event.clientY]; });
  ui.canvas.addEventListener('click', (event) => {
    if (!pressedAt || Math.hypot(event.clientX - pressedAt[0], event.clientY - pressedAt[1]) > 4) return;  // a drag
    const box = ui.canvas.getBoundingClientRect();
    const scale = ui.canvas.width / box.width;
    const x = (event.clientX - box.left) * scale, y = (event.clientY - box.top) * scale;
    let best = null, bestDistance = 12 * scale;
    for (const t of tracks) {
      if (!isLive(t, time)) continue;
      const point = scene.canvasPoint(stateAt(t, time).position);
      if (!point) continue;
      const distance = Math.hypot(point.x - x, point.y - y);
      if (distance < bestDistance) { best = t; bestDistance = distance; }
    }
    select(best ? best.name : '');
  });
  ui.rideBox.addEventListener('change', () => { dirty = true; });
  function onKey(event) {
    if (event.target instanceof HTMLInputElement && event.target.type !== 'range' && event.target.type !== 'checkbox') return;
    if (event.code === 'Space') { playing ? pause() : play(); event.preventDefault(); }
    else if (event.code === 'ArrowRight' || event.code === 'ArrowLeft') {
      pause();
      setTime(time + (event.code === 'ArrowRight' ? frameStep : -frameStep));
      event.preventDefault();
    }
  }
  document.addEventListener('keydown', onKey);

  // The address keeps the time, the selected debris and what is hidden: a
  // link opens there.
  function fromHash() {
    const params = new URLSearchParams(location.hash.slice(1));
    if (params.has('t')) setTime(params.get('t'));
    if (params.has('debris')) select(params.get('debris'));
    const hidden = (params.get('hide') ?? '').split(',');
    for (const name of LAYERS) ui.layerBoxes[name].checked = !hidden.includes(name);
    dirty = true;
  }
  const toHash = () => {
    const params = new URLSearchParams({ t: time.toFixed(3) });
    if (selected) params.set('debris', selected.name);
    const hidden = LAYERS.filter((name) => !ui.layerBoxes[name].checked);
    if (hidden.length) params.set('hide', hidden.join(','));
    for (const [name, value] of hashParams(session.shownValues, session.table)) params.set(name, value);
    const hash = '#' + params.toString();
    if (location.hash !== hash) history.replaceState(null, '', hash);
  };
  window.addEventListener('hashchange', fromHash);

  const resize = () => {
    const box = ui.canvas.parentElement.getBoundingClientRect();
    scene.resize(box.width, box.height);
    dirty = true;
  };
  const observe = (target, callback) => {
    const observer = new ResizeObserver(callback);
    observer.observe(target);
    observers.push(observer);
  };
  observe(ui.canvas.parentElement, resize);
  let chartsWidth = 0;
  observe(ui.charts, () => {
    if (Math.abs(ui.charts.clientWidth - chartsWidth) < 8) return;
    chartsWidth = ui.charts.clientWidth;
    charts.show(selected);
  });
  resize();
  ui.speed.value = session.speedExponent;
  setSpeed(session.speedExponent);
  charts.show(null);
  fromHash();
  if (state) {
    setTime(state.time);
    if (state.selected) select(state.selected);
    if (state.playing) {
      playing = true;
      ui.play.textContent = 'Pause';
    }
  }

  const frameCosts = [];
  let before = performance.now();
  const tick = (now) => {
    if (closed) return;
    const elapsed = Math.min((now - before) / 1000, 0.25);
    before = now;
    if (playing) {
      setTime(time + elapsed * speed);
      if (time >= end) {
        pause();
        reachedEnd = true;
      }
    }
    const started = performance.now();
    const changed = dirty || ui.rideBox.checked;
    let updated = started, panels = started;
    if (changed) {
      scene.update(time, selected, ui.rideBox.checked, shownLayers());
      updated = performance.now();
      ui.clock.textContent = `${time.toFixed(2)} s`;
      ui.scrubber.value = time;
      ui.overlay.textContent = `${tracks.filter((t) => isLive(t, time)).length} of ${tracks.length} debris live · ` +
        `grid cells of ${scene.gridCell} m` + (scene.linesThinned ? ` · paths and kicks of ${scene.linesThinned}` : '');
      eventsShown.markPast(time);
      fillInfo(ui.info, loaded, selected, time);
      charts.moveCursor();
      if (!playing || now - lastHash > 250) { toHash(); lastHash = now; }
      dirty = false;
      panels = performance.now();
    }
    if (scene.render(changed)) {
      const done = performance.now();
      frameCosts.push({ total: done - started, scene: updated - started, panels: panels - updated, render: done - panels });
      if (frameCosts.length > 600) frameCosts.shift();
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);

  // For the page's tests and benchmarks.
  performance.measure('ready');  // since the page was opened
  window.hulkfall = {
    ready: true,
    error: null,
    debrisCount: tracks.length,
    endTime: end,
    time: () => time,
    setTime: (t) => setTime(t),
    playing: () => playing,
    reachedEnd: () => reachedEnd,
    running: () => record.end.reason === 'running',
    play,
    pause,
    setSpeed: (exponent) => { ui.speed.value = exponent; setSpeed(exponent); },
    selected: () => selected?.name ?? null,
    select,
    setShown: (name, shown) => { ui.layerBoxes[name].checked = shown; dirty = true; },
    liveDebris: () => tracks.filter((t) => isLive(t, time)).map((t) => t.name),
    particleCounts: () => scene.particleCounts(),
    debrisDrawn: () => scene.debrisDrawn(),
    canvasPoints: () => tracks.filter((t) => isLive(t, time)).map((t) => scene.canvasPoint(stateAt(t, time).position)),
    drawCalls: () => scene.drawCalls(),
    // For each chart, its title and how many values its data series hold.
    charts: () => charts.plots.map((plot) => ({
      title: plot.series.length && plot.root.querySelector('.u-title')?.textContent,
      values: plot.data.slice(1).reduce((sum, series) => sum + series.filter((v) => v !== null).length, 0),
    })),
    frameCosts: () => frameCosts.slice(),
    // The scenario panel: run the values (option to text), wait for the run.
    runScenario: async (values, how) => {
      for (const [option, value] of Object.entries(values)) session.panel.setValue(option, value);
      await runScenario(how);
      return { refusal: document.querySelector('#run-refusal')?.textContent ?? '', run: session.lastRun };
    },
    recordText: () => text,
    savedPage: () => savedPage(document, text),
  };
}

function download(page, seed) {
  page.then((html) => {
    const link = element('a', { href: URL.createObjectURL(new Blob([html], { type: 'text/html' })),
      download: `hulkfall-seed-${seed}.html` });
    link.click();
    link.remove();
  });
}

start();
