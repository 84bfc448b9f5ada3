// Altitude and speed over time for every debris (with many, how they spread
// over time, the selected one on top), and the selected debris's tank
// masses, each with a cursor at the page's time.
import uPlot from 'uplot';
import { liveUntil } from './record.js';

const COLOURS = ['#ff6a3d', '#4aa3ff', '#7bd389', '#ffd24a', '#c28cff', '#ff8fb1', '#5fd7d7',
  '#d0a070', '#a0b0ff', '#e0e070', '#90e0b0', '#ff9f6a'];
const MOST_SERIES = COLOURS.length;

// The page's time is a line laid over the plot and moved on its own: a
// chart redrawn in every frame would cost a software renderer a third of
// the frame.
function timeLine(plot) {
  const line = document.createElement('div');
  line.className = 'time-line';
  plot.over.appendChild(line);
  return { plot, line };
}

function placeTimeLine({ plot, line }, t) {
  const x = plot.valToPos(t, 'x');
  line.style.visibility = x >= 0 && x <= plot.over.clientWidth ? 'visible' : 'hidden';
  line.style.transform = `translateX(${x}px)`;
}

// Time across, in seconds (the ticks say so); the unit up the side. Axes
// take little room, so that the plots take most of the row.
const axes = (unit) => [
  { stroke: '#9fb3c8', grid: { stroke: '#222a33' }, size: 30, values: (u, ticks) => ticks.map((t) => `${t} s`) },
  { stroke: '#9fb3c8', grid: { stroke: '#222a33' }, label: unit, labelSize: 18, size: 44 },
];

// Per frame, over the debris live then: the least, the median and the most
// of a value. A debris at rest holds its last values while it lives.
export function distribution(loaded, valueOf) {
  const { tracks, frameTimes } = loaded;
  const columns = Array.from(frameTimes, () => []);
  for (const track of tracks) {
    let i = -1;
    for (let f = 0; f < frameTimes.length; f++) {
      if (frameTimes[f] >= liveUntil(track)) break;
      while (i + 1 < track.times.length && track.times[i + 1] <= frameTimes[f]) i++;
      if (i >= 0) columns[f].push(valueOf(track.values, i * track.stride));
    }
  }
  const least = [], median = [], most = [];
  for (const values of columns) {
    // Sorted as numbers by the array itself: a million values a frame.
    const column = Float64Array.from(values).sort();
    const n = column.length;
    least.push(n ? column[0] : null);
    median.push(n ? (n % 2 ? column[(n - 1) / 2] : (column[n / 2 - 1] + column[n / 2]) / 2) : null);
    most.push(n ? column[n - 1] : null);
  }
  return { least, median, most };
}

const altitude = (v, i) => v[i + 1];
const speed = (v, i) => Math.hypot(v[i + 3], v[i + 4], v[i + 5]);

export class Charts {
  constructor(element, loaded, getTime) {
    this.element = element;
    this.loaded = loaded;
    this.getTime = getTime;
    this.plots = [];
    this.timeLines = [];
    this.alone = null;  // the title of the one chart shown, enlarged; null: all of them
    this.selected = null;
    this.many = loaded.tracks.length > MOST_SERIES;
    if (this.many)
      this.spread = { altitude: distribution(loaded, altitude), speed: distribution(loaded, speed) };
  }

  destroy() {
    for (const plot of this.plots) plot.destroy();
    this.plots = [];
    this.timeLines = [];
  }

  // Rebuilt when the selection changes or the panel is resized; cheap for
  // the few series shown.
  // A click on a chart shows it alone, across the whole row; another, all.
  show(selected) {
    this.destroy();
    this.selected = selected;
    this.element.textContent = '';
    const { tracks, frameTimes } = this.loaded;
    const names = ['Altitude', 'Speed', ...(selected ? ['Tanks'] : [])];
    if (!names.includes(this.alone)) this.alone = null;
    this.element.classList.toggle('alone', this.alone !== null);
    const count = this.alone ? 1 : names.length;
    const gap = 8;
    const width = Math.max(160, Math.floor((this.element.clientWidth - 16 - gap * (count - 1)) / count));
    // The row's height, less the title's and the legend's single lines.
    const height = Math.max(120, this.element.clientHeight - 8 - 2 * 26);
    const plot = (name, title, unit, series, x, data, bands) => {
      if (this.alone && this.alone !== name) return;
      const options = {
        title, width, height, axes: axes(unit),
        scales: { x: { time: false } }, legend: { show: true, live: false },
        series: [{ label: 't' }, ...series], bands,
      };
      const made = new uPlot(options, [x, ...data], this.element);
      made.root.style.width = `${width}px`;  // a long legend is cut, never widens the chart
      made.root.title = `${title}: click to show ${this.alone ? 'every chart' : 'this chart alone'}`;
      made.root.addEventListener('click', () => {
        this.alone = this.alone ? null : name;
        this.show(this.selected);
      });
      this.plots.push(made);
      this.timeLines.push(timeLine(made));
      placeTimeLine(this.timeLines.at(-1), this.getTime());
    };
    // A debris at rest has no samples of its own: it holds its last values
    // for as long as it lives.
    const perFrame = (track, value) => {
      const column = new Array(frameTimes.length).fill(null);
      let i = -1;
      for (let f = 0; f < frameTimes.length; f++) {
        while (i + 1 < track.times.length && track.times[i + 1] <= frameTimes[f]) i++;
        if (i >= 0 && frameTimes[f] < liveUntil(track)) column[f] = value(track.values, i * track.stride);
      }
      return column;
    };
    const chart = (name, unit, valueOf) => {
      if (!this.many) {
        const series = tracks.map((t) => ({ label: t.name, stroke: COLOURS[t.index % COLOURS.length], width: 1.5 }));
        return plot(name, name, unit, series, frameTimes, tracks.map((t) => perFrame(t, valueOf)));
      }
      // Too many to tell apart: how they spread, with the selected one on top.
      const { least, median, most } = this.spread[name === 'Altitude' ? 'altitude' : 'speed'];
      const series = [
        { label: 'least', stroke: '#5a6b7c', width: 1 },
        { label: 'median', stroke: '#9fb3c8', width: 1.5 },
        { label: 'most', stroke: '#5a6b7c', width: 1 },
      ];
      const data = [least, median, most];
      if (selected) {
        series.push({ label: selected.name, stroke: '#ffd24a', width: 2 });
        data.push(perFrame(selected, valueOf));
      }
      plot(name, `${name} of all ${tracks.length} debris`,
        unit, series, frameTimes, data, [{ series: [3, 1], fill: 'rgba(159, 179, 200, 0.15)' }]);
    };
    chart('Altitude', 'm', altitude);
    chart('Speed', 'm/s', speed);
    if (selected) {
      const tanks = selected.setup.tanks;
      const thrusters = selected.setup.thrusters.length;
      plot('Tanks', `Tanks of ${selected.name}`, 'kg',
        tanks.map((tank, k) => ({ label: `P${tank.id}`, stroke: COLOURS[(k + 3) % COLOURS.length], width: 1.5 })),
        selected.times,
        tanks.map((_, k) => Array.from(selected.times, (_, f) => selected.values[f * selected.stride + 6 + thrusters + k])));
    }
  }

  moveCursor() {
    for (const timeLine of this.timeLines) placeTimeLine(timeLine, this.getTime());
  }
}
