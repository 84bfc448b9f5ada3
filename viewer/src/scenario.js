// The scenario panel: the built-in scenario's options as the command line
// takes them, from the options table the page carries (PAGE_IDS.options,
// written by hulkfall-sim from its own table). Values go to the program as
// typed: what it refuses, it refuses in its own words, which the panel
// shows beside the option they name. The address keeps the values
// ("run-debris=200&run-seed=5"), so that a link runs the same scenario.
import { element } from './dom.js';
import { PAGE_IDS } from './page_ids.js';

const HASH_PREFIX = 'run-';

export function readOptionsTable(document) {
  const element = document.getElementById(PAGE_IDS.options);
  if (!element) return [];
  try {
    return JSON.parse(element.textContent);
  } catch {
    return [];
  }
}

const nameOf = (option) => option.replace(/^--/, '');

// The scenario's values in the address, or null when it names none.
export function valuesFromHash(hash, table) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const values = {};
  let any = false;
  for (const entry of table) {
    const value = params.get(HASH_PREFIX + nameOf(entry.option));
    if (value === null) continue;
    values[entry.option] = entry.flag ? value === '1' : value;
    any = true;
  }
  return any ? values : null;
}

// The values as address parameters, for the page's own hash.
export function hashParams(values, table) {
  const params = [];
  for (const entry of table) {
    const value = values?.[entry.option];
    if (entry.flag ? value : value !== undefined && value !== '')
      params.push([HASH_PREFIX + nameOf(entry.option), entry.flag ? '1' : value]);
  }
  return params;
}

// Where each option's value stands in a record's run, so that the panel
// shows the run on the page: a built-in scenario's release is its one group.
const FROM_RUN = {
  '--debris': (run) => run.debris,
  '--height': (run) => run.groups?.[0]?.release?.[1],
  '--spread': (run) => run.groups?.[0]?.spread,
  '--step': (run) => run.step,
  '--time-limit': (run) => run.time_limit,
  '--spacing-ms': (run) => run.spacing_ms,
  '--seed': (run) => run.seed,
  '--alone': (run) => Array.isArray(run.vessels) && run.vessels.length === 0,
};

// The panel's values for the run a record holds: every option the record
// tells (the record reader puts the run's fields on the record).
export function valuesFromRecord(record, table) {
  const values = {};
  for (const entry of table) {
    const value = FROM_RUN[entry.option]?.(record);
    if (value === undefined || value === null) continue;
    values[entry.option] = entry.flag ? Boolean(value) : String(value);
  }
  return values;
}

// The command line for the values: each option given a value, as typed.
export function commandLine(values, table) {
  const args = [];
  for (const entry of table) {
    const value = values[entry.option];
    if (entry.flag) {
      if (value) args.push(entry.option);
    } else if (value !== undefined && value.trim() !== '') {
      args.push(entry.option, value.trim());
    }
  }
  return args;
}

// Builds the panel in parent. values: the fields' contents, changed in
// place as the person types. Calls onRun() and onSave().
export function scenarioPanel(parent, table, values, { onRun, onStop, onSave, available }) {
  const form = element('form', { id: 'scenario' }, parent);
  const inputs = {};
  for (const entry of table) {
    const label = element('label', { title: entry.help }, form);
    label.append(nameOf(entry.option));
    const input = element('input', {
      id: `option-${nameOf(entry.option)}`,
      name: entry.option,
      title: entry.flag ? entry.help : `${entry.help}; ${entry.integer ? 'an integer' : 'a number'} in ${entry.range}`,
    }, label);
    if (entry.flag) {
      input.type = 'checkbox';
      input.checked = Boolean(values[entry.option]);
    } else {
      input.type = 'text';
      input.inputMode = entry.integer ? 'numeric' : 'decimal';
      input.placeholder = entry.option === '--seed' ? 'random on each Run' : String(entry.fallback);
      input.value = values[entry.option] ?? '';
    }
    input.addEventListener('input', () => {
      values[entry.option] = entry.flag ? input.checked : input.value;
      input.classList.remove('invalid');
    });
    inputs[entry.option] = input;
  }
  // The seed field holds the seed of the run shown: Run repeats it, and
  // "New seed" empties it, so that the program draws one on each Run.
  const newSeed = element('button', { id: 'new-seed', type: 'button', textContent: 'New seed',
    title: 'empty the seed: the program draws one on each Run' }, inputs['--seed']?.parentElement ?? form);
  newSeed.addEventListener('click', () => {
    values['--seed'] = '';
    if (inputs['--seed']) inputs['--seed'].value = '';
  });
  const buttons = element('div', { className: 'buttons' }, form);
  const run = element('button', { id: 'run-scenario', type: 'submit', textContent: 'Run' }, buttons);
  const stop = element('button', { id: 'stop-scenario', type: 'button', textContent: 'Stop', hidden: true }, buttons);
  element('button', { id: 'save-page', type: 'button', textContent: 'Save' }, buttons)
    .addEventListener('click', onSave);
  const status = element('p', { id: 'run-status' }, parent);
  const refusal = element('p', { id: 'run-refusal', className: 'refusal' }, parent);
  run.disabled = !available;
  form.addEventListener('submit', (event) => {
    event.preventDefault();
    onRun();
  });
  stop.addEventListener('click', onStop);
  return {
    running(on) {
      run.hidden = on;
      stop.hidden = !on;
      for (const input of Object.values(inputs)) input.disabled = on;
    },
    // One line says how the run goes: its progress, or how it ended.
    status(text) {
      status.textContent = text;
      if (text) refusal.textContent = '';
    },
    // The program's refusal, in red, the option it names marked; a stop
    // (error false) in the status's own colours.
    refuse(message, { error = true } = {}) {
      status.textContent = '';
      refusal.textContent = message;
      refusal.classList.toggle('stopped', !error);
      const named = /^(--[a-z-]+)/.exec(message)?.[1];
      if (error) inputs[named]?.classList.add('invalid');
    },
    clearRefusal() {
      refusal.textContent = '';
      for (const input of Object.values(inputs)) input.classList.remove('invalid');
    },
    setValue(option, value) {
      values[option] = value;
      if (inputs[option]) inputs[option].value = value;
    },
  };
}
