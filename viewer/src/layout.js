// The page's elements around a run shown: the scene with its overlay, the
// timeline's controls, the side panels and the charts.
import { element } from './dom.js';

// What can be shown or hidden, as the address names it.
export const LAYERS = ['meshes', 'streams', 'arrows', 'trajectories', 'grid'];

export function layout() {
  const app = element('div', { id: 'app' });
  const scene = element('div', { id: 'scene' }, app);
  const canvas = element('canvas', {}, scene);
  const overlay = element('div', { id: 'overlay' }, scene);
  const timeline = element('div', { id: 'timeline' }, app);
  const play = element('button', { id: 'play', textContent: 'Play' }, timeline);
  const step = element('button', { id: 'step', textContent: 'Step', title: 'one frame on' }, timeline);
  const frameAll = element('button', { id: 'frame-all', textContent: 'Frame all',
    title: 'fit the debris and their trajectories in the view (F)' }, timeline);
  // Simulated time, and beneath it the module's clock: the step lengths
  // handed to all its debris, which its time rule reads.
  const clocks = element('span', { id: 'clocks' }, timeline);
  const clock = element('span', { id: 'clock' }, clocks);
  const moduleClock = element('span', { id: 'module-clock', title: 'the sum of the step lengths handed to all the '
    + 'debris: the clock the module\'s time rule reads' }, clocks);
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
  return { app, canvas, overlay, play, step, frameAll, clock, moduleClock, scrubber, speed, speedText, rideBox, layerBoxes, scenario, pick,
    names, info, events, warningsTitle, warnings, charts, run };
}
