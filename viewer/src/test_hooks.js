// window.hulkfall: what the page's tests and benchmarks ask of the run
// shown and do to it. Nothing on the page reads it.
import { pageLimits, stateAt } from './record.js';
import { runGate } from './runner.js';
import { session } from './session.js';

export function exposeTestHooks(view, { playback, recordText, savedPage, runScenario }) {
  const { scene, charts, tracks } = view;
  performance.measure('ready');  // since the page was opened
  window.hulkfall = {
    ready: true,
    error: null,
    debrisCount: tracks.length,
    endTime: view.end,
    time: () => view.time,
    setTime: (t) => view.setTime(t),
    playing: () => view.playing,
    reachedEnd: () => view.reachedEnd,
    running: () => view.running,
    play: () => view.play(),
    pause: () => view.pause(),
    setSpeed: (exponent) => { view.ui.speed.value = exponent; view.setSpeed(exponent); },
    selected: () => view.selected?.name ?? null,
    select: (name) => view.select(name),
    setShown: (name, shown) => { view.ui.layerBoxes[name].checked = shown; view.dirty = true; },
    liveDebris: () => view.liveTracks().map((t) => t.name),
    particleCounts: () => scene.particleCounts(),
    debrisDrawn: () => scene.debrisDrawn(),
    // Whether a crowd's meshes hidden behind nearer ones, and its dots on
    // a pixel another dot covers, are drawn too.
    drawHidden: (drawn) => { scene.drawHidden = drawn; view.dirty = true; },
    dotsDrawn: () => scene.dots?.geometry.drawRange.count ?? 0,
    // The scene's pixels as drawn last: width, height and RGBA bytes, rows
    // from the top, read through a 2D copy of the canvas.
    scenePixels: () => {
      const source = scene.renderer.domElement;
      const copy = Object.assign(document.createElement('canvas'), { width: source.width, height: source.height });
      const context = copy.getContext('2d');
      context.drawImage(source, 0, 0);
      return { width: copy.width, height: copy.height, data: context.getImageData(0, 0, copy.width, copy.height).data };
    },
    canvasPoints: () => view.liveTracks().map((t) => scene.canvasPoint(stateAt(t, view.time).position)),
    drawCalls: () => scene.drawCalls(),
    // The kick arrows drawn: each direction once, with how many debris it kicked.
    kickArrows: () => scene.kickGroups.map(({ direction, count }) => ({ direction, count })),
    // For each chart, its title and how many values its data series hold.
    charts: () => charts.plots.map((plot) => ({
      title: plot.series.length && plot.root.querySelector('.u-title')?.textContent,
      values: plot.data.slice(1).reduce((sum, series) => sum + series.filter((v) => v !== null).length, 0),
    })),
    // For each chart, the time its time line marks, read back through the
    // chart's own scale from where the line is on screen; null if hidden.
    timeLines: () => charts.timeLines.map(({ plot, line }) => {
      if (line.style.visibility === 'hidden') return null;
      const over = plot.over.getBoundingClientRect(), at = line.getBoundingClientRect();
      return plot.posToVal(at.left + at.width / 2 - over.left, 'x');
    }),
    frameCosts: () => playback.frameCosts(),
    // The scenario panel: run the values (option to text), wait for the run.
    runScenario,
    // Runs started from now on hold their output and end until handed on.
    holdRuns: () => { runGate.holding = true; },
    // The most record text the page holds, lowered to reach it in a test.
    setRecordBound: (bytes) => { pageLimits.recordBytes = bytes; },
    heldBatches: () => runGate.queued.filter((message) => message.out).length,
    heldEnd: () => runGate.queued.some((message) => message.exit !== undefined),
    passHeld: (batches) => runGate.pass(batches),
    // Resolves once the lines handed on so far are read.
    runRead: () => session.liveRun?.read(),
    framesRead: () => session.liveRun?.reader.frameTimes.length ?? 0,
    recordText,
    savedPage,
  };
}
