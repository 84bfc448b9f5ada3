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
      input.placeholder = entry.option === '--seed' ? 'random' : String(entry.fallback);
      input.value = values[entry.option] ?? '';
    }
    input.addEventListener('input', () => {
      values[entry.option] = entry.flag ? input.checked : input.value;
      input.classList.remove('invalid');
    });
    inputs[entry.option] = input;
  }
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
    status(text) { status.textContent = text; },
    // The program's refusal: the option it names is marked.
    refuse(message) {
      status.textContent = '';
      refusal.textContent = message;
      const named = /^(--[a-z-]+)/.exec(message)?.[1];
      inputs[named]?.classList.add('invalid');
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
