// One run on the page: its scene, charts and panels, and where the view
// stands (the time, the selected debris, playing or not, the speed). The
// animation loop (playback.js), the input (input.js), the address
// (address.js) and the test hooks (test_hooks.js) work through it.
import { isLive } from './record.js';
import { Scene } from './scene.js';
import { Charts } from './charts.js';
import { eventList, fillInfo } from './panels.js';
import { LAYERS } from './layout.js';
import { element } from './dom.js';

// The end of a run in words.
const ENDINGS = {
  running: 'still running in this page',
  ended_in_page: 'ended in this page before its end',
  all_removed: 'every debris removed',
  time_limit: 'the time limit reached',
  stopped: 'stopped: an output could not be written',
  interrupted: 'interrupted',
};

// Why debris vanish in mid-air, as the host saw it: the time rule reads
// the module's own clock, which runs as fast as the debris are many.
function timeRuleText(seen) {
  if (!seen) return '';
  return ` The time rule reads the module's clock: the sum of the step lengths handed to all its debris, `
    + `not simulated time; it stood at ${seen.post_step_sum.toFixed(2)} s when the first debris asked by it, `
    + `at ${seen.time.toFixed(2)} s simulated (step ${seen.steps}).`;
}

// The step lengths handed to the debris up to time t: each debris's time
// alive, added up. The module's clock, as the host hands it out. (From
// when each debris was created and until when it lived, by its number.)
function handedStepTime(created, until, t) {
  let sum = 0;
  for (let i = 0; i < created.length; i++) {
    const end = Math.min(t, until[i]);
    if (end > created[i]) sum += end - created[i];
  }
  return sum;
}

// The most names the debris picker suggests at once.
export const MOST_NAMES_LISTED = 1000;

export class View {
  // loaded: what the record reader gives. A run whose record has no end yet
  // ends, for now, where its frames end, for the reason given (running, or
  // ended in this page). Throws when WebGL cannot start.
  constructor(ui, loaded, { unfinished = 'running', onSpeed = () => {} } = {}) {
    this.ui = ui;
    this.loaded = loaded;
    const { record, tracks, frameTimes } = loaded;
    this.record = record;
    this.tracks = tracks;
    this.endReason = record.end?.reason ?? unfinished;
    this.end = record.end?.time ?? (frameTimes.length ? frameTimes[frameTimes.length - 1] : 0);
    this.frameStep = 1 / record.frame_rate;
    this.byName = null;  // by name, made at the first look-up (trackNamed)
    this.time = 0;
    this.playing = false;
    this.reachedEnd = false;  // playing paused itself at the end
    this.speed = 1;
    this.selected = null;
    this.dirty = true;
    this.onSpeed = onSpeed;

    performance.mark('scene');
    this.scene = new Scene(ui.canvas, loaded);
    performance.measure('scene', 'scene');
    ui.scrubber.max = this.end;
    // A run not yet ended has no count of its own: those not yet removed.
    const left = record.end?.remaining ?? tracks.filter((t) => t.exited === null).length;
    ui.run.textContent = `scenario: ${record.scenario}; seed ${record.seed}; module ${record.module} ` +
      `(date "${record.module_date}", version ${record.module_version}). ` +
      `${this.endReason === 'running' ? 'So far' : 'Ended at'} ${this.end.toFixed(2)} s: ` +
      `${ENDINGS[this.endReason] ?? this.endReason}, ${left} of ${tracks.length} debris left.` +
      timeRuleText(record.end?.time_rule);
    ui.warningsTitle.hidden = record.warnings.length === 0;
    for (const w of record.warnings) element('li', { className: 'warning', textContent: w }, ui.warnings);
    this.listedNames = null;
    this.listNames('');

    performance.mark('charts');
    this.charts = new Charts(ui.charts, loaded, () => this.time);
    performance.measure('charts', 'charts');
    this.eventsShown = eventList(ui.events, record.events, (e) => {
      this.select(e.vessel);
      this.setTime(e.time);
      this.pause();
    });
  }

  get running() { return this.endReason === 'running'; }

  // The picker's suggestions: every name, or in a big run the first of
  // those that begin with what is typed (a list of a million names costs
  // the page seconds and much of its memory, and helps nobody).
  listNames(typed) {
    const names = [];
    for (const track of this.tracks) {
      if (!track.name.startsWith(typed)) continue;
      names.push(track.name);
      if (names.length >= MOST_NAMES_LISTED) break;
    }
    if (this.listedNames && names.length === this.listedNames.length && names.every((n, i) => n === this.listedNames[i])) return;
    this.listedNames = names;
    this.ui.names.replaceChildren(...names.map((name) => Object.assign(document.createElement('option'), { value: name })));
  }

  setTime(t) {
    this.time = Math.min(Math.max(Number(t) || 0, 0), this.end);
    this.dirty = true;
  }

  // The debris of that name, or undefined. The map is made at the first
  // look-up: a million names cost the page half a second it need not wait.
  trackNamed(name) {
    this.byName ??= new Map(this.tracks.map((t) => [t.name, t]));
    return this.byName.get(name);
  }

  // By name; a name no debris has selects none.
  select(name) {
    this.selected = this.trackNamed(name) ?? null;
    this.ui.pick.value = this.selected ? this.selected.name : '';
    this.charts.show(this.selected);
    this.eventsShown.show(this.selected);
    this.dirty = true;
  }

  play() {
    if (this.time >= this.end) this.time = 0;
    this.playing = true;
    this.reachedEnd = false;
    this.ui.play.textContent = 'Pause';
  }

  pause() {
    this.playing = false;
    this.reachedEnd = false;
    this.ui.play.textContent = 'Play';
  }

  setSpeed(exponent) {
    this.onSpeed(Number(exponent));
    this.speed = Math.pow(10, Number(exponent));
    this.ui.speedText.textContent = `${this.speed.toFixed(this.speed < 1 ? 2 : 1)}×`;
    this.dirty = true;  // the address follows
  }

  shownLayers() {
    return Object.fromEntries(LAYERS.map((name) => [name, this.ui.layerBoxes[name].checked]));
  }

  liveTracks() {
    return this.tracks.filter((t) => isLive(t, this.time));
  }

  // The debris drawn nearest to a point of the page, within a few pixels.
  debrisAt(clientX, clientY) {
    const canvas = this.ui.canvas;
    const box = canvas.getBoundingClientRect();
    const scale = canvas.width / box.width;
    const x = (clientX - box.left) * scale, y = (clientY - box.top) * scale;
    const nearest = this.scene.liveNear(x, y, 12 * scale);
    return nearest < 0 ? null : this.tracks[nearest];
  }

  // Where the view is, to be kept across a show: playing counts as playing
  // when the view paused itself at the run's end so far.
  state() {
    return { time: this.time, selected: this.selected?.name ?? null, playing: this.playing || this.reachedEnd };
  }

  restore(state) {
    this.setTime(state.time);
    if (state.selected) this.select(state.selected);
    if (state.playing) {
      this.playing = true;
      this.ui.play.textContent = 'Pause';
    }
  }

  // The camera back on the whole run, and kept on it as the view resizes.
  frameAll() {
    this.scene.cameraHeld = false;
    this.scene.frameAll();
    this.dirty = true;
  }

  resize() {
    const box = this.ui.canvas.parentElement.getBoundingClientRect();
    this.scene.resize(box.width, box.height);
    this.dirty = true;
  }

  // The scene and the panels at the view's time.
  refresh() {
    const { ui, scene, tracks, time } = this;
    scene.update(time, this.selected, ui.rideBox.checked, this.shownLayers());
    const updated = performance.now();
    ui.clock.textContent = `${time.toFixed(2)} s`;
    ui.moduleClock.textContent = `module's clock ${handedStepTime(scene.created, scene.until, time).toFixed(1)} s`;
    ui.scrubber.value = time;
    ui.overlay.textContent = `${scene.liveCount} of ${tracks.length} debris live · ` +
      `grid cells of ${scene.gridCell} m` + (scene.linesThinned ? ` · paths and kicks of ${scene.linesThinned}` : '');
    this.eventsShown.markPast(time);
    fillInfo(ui.info, this.loaded, this.selected, time);
    this.charts.moveCursor();
    this.dirty = false;
    return updated;
  }

  close() {
    this.charts.destroy();
    this.scene.dispose();
    this.ui.app.remove();
  }
}
