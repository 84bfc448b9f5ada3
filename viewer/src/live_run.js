// Runs the panel's scenario in the page's program. Its record is read as
// the program writes it, by the reader that reads the page's own record.
// While it runs, what has been read is shown now and then in place of the
// run shown before, as a run that ends where its frames end; the view keeps
// its time, selection and playing, so that playing follows the run as it
// comes. Once whole, the run is shown again, and plays. The page's
// benchmark asks for no showing while it runs (showAsItComes false).
import { pageLimits, RecordReader } from './record.js';
import { startRun } from './runner.js';
import { commandLine } from './scenario.js';
import { session, setStatus, viewState } from './session.js';

// show(read, { text, state, unfinished }): main.js's, which shows what
// read() gives. state: where the run's first showing puts the view (a
// link's time and debris); by default a run shown as it came keeps the
// view where it is, and one shown whole plays from the start.
export function runScenario(show, { showAsItComes = true, state: firstState = null } = {}) {
  let done;
  const finished = new Promise((resolve) => { done = resolve; });
  const panel = session.panel;
  panel.clearRefusal();
  session.lastRun = null;
  const args = [...commandLine(session.values, session.table), '--record', '-'];
  const values = { ...session.values };
  const lines = [];  // as written, for Save
  let kept = 0;  // their length, which the page's bound holds
  const reader = new RecordReader();
  let reading = Promise.resolve(), readFailure = null;
  const readSoFar = () => {
    if (readFailure) throw readFailure;
    return reader.soFar();
  };
  // Saved before its end, the run holds what came, and the end the page
  // saw: where its frames end, and why.
  const textSoFar = (reason) => lines.join('\n') + '\n' +
    JSON.stringify({ end: { time: reader.reached ?? 0, reason, remaining: null } }) + '\n';
  let framesShown = 0, nextShow = 0, live = false;
  // Each show costs the page a while: the next waits four times as long.
  const showSoFar = () => {
    const frames = reader.frameTimes.length;
    if (frames === framesShown || performance.now() < nextShow) return;
    framesShown = frames;
    session.showing = session.showing.then(async () => {
      if (!session.stopRun) return;  // ended meanwhile: the whole run comes next
      const started = performance.now();
      await show(readSoFar, { text: () => textSoFar('running'), state: firstState ?? viewState, unfinished: 'running' });
      // A link's time is kept until the run reaches it.
      if (firstState && session.view?.end >= firstState.time) firstState = null;
      live = true;
      nextShow = performance.now() + 4 * (performance.now() - started);
    });
  };
  const timer = showAsItComes ? setInterval(showSoFar, 250) : 0;
  session.liveRun = { reader, read: () => reading };
  panel.running(true);
  setStatus('starting the program');
  session.stopRun = startRun(session.program, args, {
    onLines(batch) {
      if (!session.stopRun) return;  // stopped meanwhile
      for (const line of batch) kept += line.length + 1;
      // Past the page's bound, the run ends here, shown as far as it came.
      if (kept > pageLimits.recordBytes) {
        session.stopRun(`the run's record passed ${Math.round(pageLimits.recordBytes / (1024 * 1024))} MB, more than this page `
          + 'holds: stopped there (the command line runs it whole)');
        return;
      }
      lines.push(...batch);
      reading = reading.then(async () => {
        if (readFailure) return;
        try {
          await reader.add(batch);
        } catch (error) {
          readFailure = error;
          session.stopRun?.(error.message);  // what cannot be read ends the run
          return;
        }
        if (!session.stopRun) return;
        const simulated = reader.frameRate ? reader.frameTimes.length / reader.frameRate : 0;
        const limit = reader.record ? ` of ${reader.record.time_limit} s` : '';
        // The view shows the run as far as its last showing: said beside how far it has come.
        const shown = live && session.view ? ` (${session.view.end.toFixed(1)} s shown)` : '';
        setStatus(`running: ${simulated.toFixed(1)} s${limit} simulated${shown}, ${reader.eventCount} events`);
      });
    },
    async onDone(result) {
      clearInterval(timer);
      session.stopRun = null;
      try {
        await ended(result);
      } catch (error) {
        // Whatever went wrong in showing it, the page says so and is ready again.
        setStatus('');
        session.panel.running(false);
        session.panel.refuse(`the run could not be shown (${error.message})`);
      }
      done();
    },
  });
  async function ended({ code, errors, failure, milliseconds }) {
    await reading;
    await session.showing;
    session.panel.running(false);
    if (failure || code !== 0) {
      setStatus('');
      // A run shown as it came stays, as far as it came (and as shown, when
      // what came after could not be read).
      if (live && !readFailure) {
        await show(readSoFar, { text: () => textSoFar('ended_in_page'), state: viewState,
          unfinished: 'ended_in_page' });
      }
      // The program's own words, without its name and its pointer to --help.
      const words = errors.map((e) => e.replace(/^hulkfall-sim: /, '').replace(/ \(see --help\)$/, ''));
      session.panel.refuse(failure ?? (words.join(' ') || `the program ended with code ${code}`),
        { error: failure !== 'stopped' });
      return;
    }
    const seed = reader.record?.seed;
    values['--seed'] = String(seed);  // a random seed, kept so that the link replays it
    session.shownValues = values;
    session.lastRun = { milliseconds };
    session.status = `ran in ${(milliseconds / 1000).toFixed(2)} s in this page (seed ${seed})`;
    // Shown live, the view goes on where it is; otherwise it plays from the start.
    const state = firstState ?? (live ? viewState : { time: 0, selected: null, playing: true });
    const text = lines.join('\n') + '\n';
    await show(() => {
      if (readFailure) throw readFailure;
      return reader.finish();
    }, { text: () => text, state });
  }
  return finished;
}
