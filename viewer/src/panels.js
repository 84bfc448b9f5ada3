// The side panel: the event list and what the selected debris was set up
// with, as the host recorded it.
import { frameAt, liveUntil, tankMass, thrusterLevel } from './record.js';

const n = (x, digits = 2) => (x === null || x === undefined ? '-' : Number(x).toFixed(digits));
const vec = (v, digits = 2) => `(${v.map((c) => n(c, digits)).join(', ')})`;

export function eventText(e) {
  switch (e.event) {
    case 'created': {
      const kicks = e.thruster_directions.map((d) =>
        `thruster T${d.thruster} pointed ${vec(d.direction, 1)}, kick length ${n(Math.hypot(...d.direction))}`);
      return `created at ${vec(e.position)} m; ${kicks.join(', ') || 'no thruster pointed'}`;
    }
    case 'ground_contact':
      return `touches the ground at ${n(e.impact_speed)} m/s; ${n(e.speed_after)} m/s after`;
    case 'removal_requested': {
      const rule = e.rule === 'rest' ? `by the rest rule (airspeed ${n(e.airspeed, 3)} m/s)`
        : e.rule === 'time' ? `by the time rule (${e.vessel_count} vessels; ${n(e.post_step_sum)} s of steps handed to clbkPostStep)`
          : 'by no rule the host could see';
      return `asks to be removed ${rule}, at ${vec(e.position)} m`;
    }
    case 'removed':
      return `removed by the host (ovcExit) at ${vec(e.position)} m`;
    default:
      return e.event;
  }
}

// More events than this are not listed whole: the first of them are, or,
// with a debris selected, its own.
export const MOST_EVENTS_LISTED = 1000;

// The event list. Returns show(selected), which lists the events anew for a
// selection, and markPast(t), which greys those at or before t.
export function eventList(list, events, onPick) {
  let shown = [], shownFor, items = [];
  const show = (selected) => {
    const many = events.length > MOST_EVENTS_LISTED;
    const chosenFor = many ? selected ?? null : undefined;
    if (shown.length && chosenFor === shownFor) return;
    shownFor = chosenFor;
    // A selected debris's own: sought when selected, as a map of every
    // debris's events would cost the page as much as the events.
    shown = !many ? events : selected ? events.filter((e) => e.vessel === selected.name) : events.slice(0, MOST_EVENTS_LISTED);
    list.textContent = '';
    items = shown.map((e) => {
      const item = document.createElement('li');
      item.dataset.kind = e.event;
      item.dataset.time = String(e.time);
      item.dataset.vessel = e.vessel;
      if (e.event === 'removal_requested' || e.event === 'removed') item.classList.add('removal');
      item.textContent = `${n(e.time)} s  ${e.vessel}: ${eventText(e)}`;
      item.addEventListener('click', () => onPick(e));
      list.appendChild(item);
      return item;
    });
    if (many) {
      const note = document.createElement('li');
      note.className = 'note';
      note.textContent = selected ? `the events of ${selected.name}, of ${events.length} in all`
        : `the first ${MOST_EVENTS_LISTED} of ${events.length} events: select a debris to list its own`;
      list.appendChild(note);
    }
  };
  const markPast = (t) => items.forEach((item, i) => item.classList.toggle('past', shown[i].time <= t));
  show(null);
  return { show, markPast };
}

function rows(table, entries) {
  table.textContent = '';
  for (const [label, value, className] of entries) {
    const row = table.insertRow();
    row.insertCell().textContent = label;
    const cell = row.insertCell();
    cell.textContent = value;
    if (className) cell.className = className;
  }
}

export function fillInfo(table, loaded, track, t) {
  if (!track) return rows(table, [['', 'Select a debris to see its setup']]);
  const s = track.setup;
  const frame = frameAt(track, Math.min(t, liveUntil(track)));
  const entries = [
    ['size', `${n(s.size)} m`],
    ['empty mass', `${n(s.empty_mass, 0)} kg`],
    ['camera offset', `${vec(s.camera_offset)} m`],
    ['touchdown points', `${s.touchdown_points.map((p) => vec(p)).join(' ')} m`],
  ];
  for (const m of s.meshes) {
    const mesh = loaded.record.meshes[m];
    entries.push(['mesh', mesh.read ? `${mesh.name}: ${mesh.groups.length} groups` : `${mesh.name}: not read, drawn as a box`,
      mesh.read ? '' : 'warning']);
    for (const w of mesh.warnings) entries.push(['', w, 'warning']);
  }
  s.thrusters.forEach((th, i) => entries.push([`thruster T${th.id}`,
    `max thrust ${n(th.max_thrust, 3)} N, isp ${n(th.isp, 0)} m/s, tank P${th.tank ?? '-'}, pointed ${vec(th.direction, 1)}, level now ${n(thrusterLevel(track, frame, i))}`]));
  s.tanks.forEach((tank, i) => entries.push([`tank P${tank.id}`,
    `${n(tankMass(track, frame, i), 3)} kg now, of ${n(tank.capacity)} kg`]));
  s.streams.forEach((st, i) => entries.push([`stream ${i + 1}`,
    `on thruster T${st.thruster}: ${n(st.rate)} particles/s, each living ${n(st.lifetime)} s, ` +
    `size ${n(st.size)} m growing ${n(st.growth_rate)} m/s, speed ${n(st.speed)} m/s ± ${n(st.speed_spread * 100, 0)}%, ` +
    `slowdown ${n(st.atmos_slowdown)} /s, ${st.lighting}, level mapping ${st.level_map} [${st.level_min}, ${st.level_max}], ` +
    `air mapping ${st.atmos_map} [${st.atmos_min}, ${st.atmos_max}] kg/m³`]));
  entries.push(['created', `at ${n(track.created)} s`]);
  const { request } = track;
  if (request) entries.push(['removal', `asked at ${n(request.time)} s by the ${request.rule ?? 'unknown'} rule; ovcExit at ${n(track.exited)} s`]);
  rows(table, entries);
}
