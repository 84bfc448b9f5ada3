// The animation loop: moves a playing view on by the time that passed times
// its speed, pauses it at its end, and draws when something changed (or
// when the camera rides a debris). Keeps what each drawn frame cost, for
// the page's benchmark.
export function startPlayback(view, { onRefreshed = () => {} } = {}) {
  let stopped = false;
  const frameCosts = [];
  let before = performance.now();
  const tick = (now) => {
    if (stopped) return;
    const elapsed = Math.min((now - before) / 1000, 0.25);
    before = now;
    if (view.playing) {
      view.setTime(view.time + elapsed * view.speed);
      if (view.time >= view.end) {
        view.pause();
        view.reachedEnd = true;
      }
    }
    const started = performance.now();
    const changed = view.dirty || view.ui.rideBox.checked;
    let updated = started, panels = started;
    if (changed) {
      updated = view.refresh();
      onRefreshed(now);
      panels = performance.now();
    }
    if (view.scene.render(changed)) {
      const done = performance.now();
      frameCosts.push({ total: done - started, scene: updated - started, panels: panels - updated, render: done - panels });
      if (frameCosts.length > 600) frameCosts.shift();
    }
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  return {
    stop() { stopped = true; },
    frameCosts: () => frameCosts.slice(),
  };
}
