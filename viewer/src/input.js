// What the person does to a view: the timeline's controls, the debris
// picker, the layer boxes, a click on a debris in the scene, the keys (space
// plays, the arrows step, F frames the run), and
// the resizing of the scene and the charts. Returns what unbinds it all.
import { LAYERS } from './layout.js';

export function bindInput(view, { onLayersChanged = () => {} } = {}) {
  const { ui } = view;
  ui.play.addEventListener('click', () => (view.playing ? view.pause() : view.play()));
  ui.step.addEventListener('click', () => { view.pause(); view.setTime(view.time + view.frameStep); });
  ui.scrubber.addEventListener('input', () => { view.pause(); view.setTime(ui.scrubber.value); });
  ui.speed.addEventListener('input', () => view.setSpeed(ui.speed.value));
  // A name typed or picked selects that debris; an emptied box, none.
  ui.pick.addEventListener('input', () => {
    view.listNames(ui.pick.value);
    if (view.trackNamed(ui.pick.value) || ui.pick.value === '') view.select(ui.pick.value);
  });
  for (const name of LAYERS)
    ui.layerBoxes[name].addEventListener('change', () => { view.dirty = true; onLayersChanged(); });
  // A click on a debris in the view selects it; a drag does not.
  let pressedAt = null;
  ui.canvas.addEventListener('pointerdown', (event) => { pressedAt = [event.clientX, event.clientY]; });
  ui.canvas.addEventListener('click', (event) => {
    if (!pressedAt || Math.hypot(event.clientX - pressedAt[0], event.clientY - pressedAt[1]) > 4) return;
    const best = view.debrisAt(event.clientX, event.clientY);
    view.select(best ? best.name : '');
  });
  ui.rideBox.addEventListener('change', () => { view.dirty = true; });
  ui.frameAll.addEventListener('click', () => view.frameAll());

  const onKey = (event) => {
    if (event.target instanceof HTMLInputElement && event.target.type !== 'range' && event.target.type !== 'checkbox') return;
    if (event.code === 'Space') {
      view.playing ? view.pause() : view.play();
      event.preventDefault();
    } else if (event.code === 'KeyF' && !event.ctrlKey && !event.metaKey && !event.altKey) {
      view.frameAll();
    } else if (event.code === 'ArrowRight' || event.code === 'ArrowLeft') {
      view.pause();
      view.setTime(view.time + (event.code === 'ArrowRight' ? view.frameStep : -view.frameStep));
      event.preventDefault();
    }
  };
  document.addEventListener('keydown', onKey);

  const observers = [];
  const observe = (target, callback) => {
    const observer = new ResizeObserver(callback);
    observer.observe(target);
    observers.push(observer);
  };
  observe(ui.canvas.parentElement, () => view.resize());
  let chartsWidth = 0, chartsHeight = 0;
  observe(ui.charts, () => {
    if (Math.abs(ui.charts.clientWidth - chartsWidth) < 8 && Math.abs(ui.charts.clientHeight - chartsHeight) < 8) return;
    chartsWidth = ui.charts.clientWidth;
    chartsHeight = ui.charts.clientHeight;
    view.charts.show(view.selected);
  });

  return () => {
    for (const observer of observers) observer.disconnect();
    document.removeEventListener('keydown', onKey);
  };
}
