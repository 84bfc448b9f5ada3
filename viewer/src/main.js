// The replay page: reads the record inlined in the page and shows the run.
// A record that cannot be read is a message on the page, never a blank one.
// Its scenario panel runs the program the page carries and shows that run
// the same way, in place of the one before (live_run.js).
import uplotStyle from 'uplot/dist/uPlot.min.css';
import { readRecord, pageRecordText, RecordError } from './record.js';
import { pageStyle } from './style.js';
import { pageProgram } from './runner.js';
import { readOptionsTable, scenarioPanel, valuesFromHash, valuesFromRecord } from './scenario.js';
import { savedPage } from './saving.js';
import { element } from './dom.js';
import { PAGE_IDS } from './page_ids.js';
import { layout } from './layout.js';
import { View } from './view.js';
import { startPlayback } from './playback.js';
import { bindInput } from './input.js';
import { followAddress, linkedState, readAddress, writeAddress } from './address.js';
import { exposeTestHooks } from './test_hooks.js';
import { runScenario } from './live_run.js';
import { session } from './session.js';

function fail(message) {
  document.getElementById('app')?.remove();
  const box = element('div', { id: 'failure' });
  element('strong', { textContent: 'This replay cannot be shown: ' }, box);
  element('span', { textContent: message }, box);
  window.hulkfall = { ready: true, error: message };
}

const failureText = (error) =>
  error instanceof RecordError ? error.message : `the record could not be read (${error.message})`;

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
    return fail(failureText(error));
  }
  // A link with a scenario runs it, and shows that run where the link says
  // (its time, debris, layers and speed); until then the address stays as
  // the link wrote it.
  const linked = fromAddress && session.program;
  session.addressHeld = Boolean(linked);
  await show(() => readRecord(text), { text: () => text });
  if (linked) runScenario(show, { state: linkedState() }).then(() => { session.addressHeld = false; });
}

// Takes the run shown off the page.
function takeDown() {
  session.close?.();
  session.close = null;
  session.view = null;
}

// Shows the run read() gives, in place of the run shown before; with a
// view state, at its time and selection, playing if it was. text() is the
// run's record as Save writes it; unfinished: why a record without its end
// ends (running, or ended in this page). state may be a function, asked
// once the run is read, so that what the person did meanwhile is kept.
// The run shown before stays on the page while the next is read; from the
// read on, the old is taken down and the new put up within one task, and
// drawn in the animation frame before the browser paints: the page is never
// blank, and its controls stay where they are.
async function show(read, { text, state = null, unfinished = 'running' }) {
  let loaded;
  try {
    performance.mark('read');
    loaded = await read();
    performance.measure('read', 'read');
  } catch (error) {
    takeDown();
    return fail(failureText(error));
  }
  const kept = typeof state === 'function' ? state() : state;  // of the view still shown
  takeDown();
  const ui = layout();
  // The panel shows the run on the page, but while a link's run is on its
  // way: then it shows what the link asked for, which is what runs.
  if (!session.addressHeld) session.values = valuesFromRecord(loaded.record, session.table);
  session.panel = scenarioPanel(ui.scenario, session.table, session.values, {
    available: Boolean(session.program),
    onRun: () => runScenario(show),
    onStop: () => session.stopRun?.(),
    onSave: () => download(savedPage(document, text()), loaded.record.seed),
  });
  session.panel.running(Boolean(session.stopRun));
  session.panel.status(session.status);
  let view;
  try {
    view = new View(ui, loaded, { unfinished, onSpeed: (exponent) => { session.speedExponent = exponent; } });
  } catch (error) {
    return fail(`this browser could not start WebGL (${error.message})`);
  }
  session.view = view;
  // The address is written as the view changes: at once when paused, four
  // times a second at most while playing, and at once after a layer changed.
  let lastAddress = 0;
  const scenario = { get values() { return session.shownValues; }, table: session.table };
  const unbind = bindInput(view, { onLayersChanged: () => { lastAddress = 0; } });
  const unfollow = followAddress(view);
  view.resize();
  ui.speed.value = session.speedExponent;
  view.setSpeed(session.speedExponent);
  view.charts.show(null);
  readAddress(view);
  if (kept) view.restore(kept);
  const playback = startPlayback(view, {
    onRefreshed(now) {
      if (!session.addressHeld && (!view.playing || now - lastAddress > 250)) {
        writeAddress(view, scenario);
        lastAddress = now;
      }
    },
  });
  session.close = () => {
    playback.stop();
    unbind();
    unfollow();
    view.close();
  };
  exposeTestHooks(view, {
    playback,
    recordText: () => text(),
    savedPage: () => savedPage(document, text()),
    runScenario: async (values, how) => {
      for (const [option, value] of Object.entries(values)) session.panel.setValue(option, value);
      await runScenario(show, how);
      return { refusal: document.querySelector('#run-refusal')?.textContent ?? '', run: session.lastRun };
    },
  });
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
