// The address keeps the view's time, its selected debris, what is hidden,
// the playing speed and the scenario the panel ran
// ("#t=0.500&debris=debris3&hide=grid&speed=2&run-seed=5"), in any order:
// a link opens there.
import { LAYERS } from './layout.js';
import { hashParams } from './scenario.js';

// Puts the view where the address says.
export function readAddress(view) {
  const params = new URLSearchParams(location.hash.slice(1));
  if (params.has('t')) view.setTime(params.get('t'));
  if (params.has('debris')) view.select(params.get('debris'));
  const hidden = (params.get('hide') ?? '').split(',');
  for (const name of LAYERS) view.ui.layerBoxes[name].checked = !hidden.includes(name);
  const speed = Number(params.get('speed'));
  if (params.has('speed') && speed > 0) {
    const exponent = Math.min(Math.max(Math.log10(speed), Number(view.ui.speed.min)), Number(view.ui.speed.max));
    view.ui.speed.value = exponent;
    view.setSpeed(exponent);
  }
  view.dirty = true;
}

// The time and the debris a link names, as a view's state (paused).
export function linkedState() {
  const params = new URLSearchParams(location.hash.slice(1));
  return { time: Number(params.get('t')) || 0, selected: params.get('debris'), playing: false };
}

// Writes where the view is into the address, without a history entry;
// scenario: the panel's values of the run shown, with its options table.
export function writeAddress(view, scenario) {
  const params = new URLSearchParams({ t: view.time.toFixed(3) });
  if (view.selected) params.set('debris', view.selected.name);
  const hidden = LAYERS.filter((name) => !view.ui.layerBoxes[name].checked);
  if (hidden.length) params.set('hide', hidden.join(','));
  if (Math.abs(view.speed - 1) > 1e-9) params.set('speed', view.speed.toFixed(2));
  for (const [name, value] of hashParams(scenario.values, scenario.table)) params.set(name, value);
  const hash = '#' + params.toString();
  if (location.hash !== hash) history.replaceState(null, '', hash);
}

// Follows the address when it changes (a link followed, a hash typed);
// returns what stops following it.
export function followAddress(view) {
  const follow = () => readAddress(view);
  window.addEventListener('hashchange', follow);
  return () => window.removeEventListener('hashchange', follow);
}
