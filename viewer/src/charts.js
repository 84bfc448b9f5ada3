// Altitude and speed over time for every debris (or the selected one, when
// there are too many to tell apart), and the selected debris's tank masses,
// each with a cursor at the page's time.
import uPlot from 'uplot';

const COLOURS = ['#ff6a3d', '#4aa3ff', '#7bd389', '#ffd24a', '#c28cff', '#ff8fb1', '#5fd7d7',
  '#d0a070', '#a0b0ff', '#e0e070', '#90e0b0', '#ff9f6a'];
const MOST_SERIES = COLOURS.length;

function cursorLine(getTime) {
  return {
    hooks: {
      draw: [(u) => {
        const x = u.valToPos(getTime(), 'x', true);
        const { ctx } = u;
        ctx.save();
        ctx.strokeStyle = '#ffd24a';
        ctx.lineWidth = 1.5 * devicePixelRatio;
        ctx.beginPath();
        ctx.moveTo(x, u.bbox.top);
        ctx.lineTo(x, u.bbox.top + u.bbox.height);
        ctx.stroke();
        ctx.restore();
      }],
    },
  };
}

const axes = (unit) => [
  { stroke: '#9fb3c8', grid: { stroke: '#222a33' }, label: 's' },
  { stroke: '#9fb3c8', grid: { stroke: '#222a33' }, label: unit },
];

export class Charts {
  constructor(element, loaded, getTime) {
    this.element = element;
    this.loaded = loaded;
    this.getTime = getTime;
    this.plots = [];
  }

  // Rebuilt when the selection changes; cheap for the few series shown.
  show(selected) {
    for (const plot of this.plots) plot.destroy();
    this.element.textContent = '';
    const { tracks, frameTimes } = this.loaded;
    const shown = tracks.length <= MOST_SERIES ? tracks : selected ? [selected] : [];
    const width = Math.max(260, Math.floor((this.element.clientWidth - 24) / 3));
    const plot = (title, unit, series, x, data) => {
      const options = {
        title, width, height: 170, axes: axes(unit), plugins: [cursorLine(this.getTime)],
        scales: { x: { time: false } }, legend: { show: series.length <= 6, live: false },
        series: [{ label: 't' }, ...series],
      };
      this.plots.push(new uPlot(options, [x, ...data], this.element));
    };
    // A debris at rest has no samples of its own: it holds its last values
    // for as long as it lives.
    const perFrame = (track, value) => {
      const column = new Array(frameTimes.length).fill(null);
      let i = -1;
      for (let f = 0; f < frameTimes.length; f++) {
        while (i + 1 < track.times.length && track.times[i + 1] <= frameTimes[f]) i++;
        if (i >= 0 && frameTimes[f] < track.exited) column[f] = value(track.values, i * track.stride);
      }
      return column;
    };
    const series = shown.map((t) => ({ label: t.name, stroke: COLOURS[t.index % COLOURS.length], width: 1.5 }));
    const note = tracks.length > MOST_SERIES ? ' (selected debris)' : '';
    plot('Altitude' + note, 'm', series, frameTimes, shown.map((t) => perFrame(t, (v, i) => v[i + 1])));
    plot('Speed' + note, 'm/s', series, frameTimes,
      shown.map((t) => perFrame(t, (v, i) => Math.hypot(v[i + 3], v[i + 4], v[i + 5]))));
    if (selected) {
      const tanks = selected.setup.tanks;
      const thrusters = selected.setup.thrusters.length;
      plot(`Tank masses of ${selected.name}`, 'kg',
        tanks.map((tank, k) => ({ label: `P${tank.id}`, stroke: COLOURS[(k + 3) % COLOURS.length], width: 1.5 })),
        selected.times,
        tanks.map((_, k) => Array.from(selected.times, (_, f) => selected.values[f * selected.stride + 6 + thrusters + k])));
    }
  }

  moveCursor() {
    for (const plot of this.plots) plot.redraw(false, false);
  }
}

