// The typed inputs of the panels: their fields, their texts read once each through the
// library's reader, the messages beside them, and the address that carries them.

import { KIND_COUNT, KIND_READ, UPLIMIT_OK } from './bridge.js';
import { setText } from './display.js';
import { RULE_ARGUMENTS } from './methods.js';

// A panel's inputs: their names in the form, in messages, their defaults, and the prefix of
// their elements' ids.
export const GAUSS = {
  fields: ['cl', 'x0', 'sigma'],
  names: { cl: 'CL', x0: 'X0', sigma: 'sigma' },
  defaults: { cl: '0.9', x0: '0', sigma: '1' },
  prefix: '',
};
export const COUNTS = {
  fields: ['cl', 'n', 'b'],
  names: { cl: 'CL', n: 'n', b: 'b' },
  defaults: { cl: '0.9', n: '3', b: '1' },
  prefix: 'counts-',
};

// What to type for a count of events.
const EVENTS = 'the number of events counted (0, 1, 2, …)';

// Counts with uncertainties: the count, the background and the efficiency each in one of three
// forms (the radio buttons' choices, the first of each its default on an address without it),
// and the fit, bounded unless its check box is ticked. Each form uses some of the fields; the
// others keep what was typed, for when their form is chosen again.
export const NUISANCE = {
  fields: ['cl', 'n', 'b', 'b_sd', 'off', 'tau', 'eff', 'eff_sd', 'eff_k', 'eff_m'],
  names: {
    cl: 'CL', n: 'n', b: 'b', b_sd: 'b_sd', off: 'off', tau: 'tau', eff: 'eff', eff_sd: 'eff_sd',
    eff_k: 'eff_k', eff_m: 'eff_m',
  },
  defaults: {
    cl: '0.95', n: '10', b: '1', b_sd: '0.5', off: '3', tau: '2.5', eff: '0.9', eff_sd: '0.05',
    eff_k: '9', eff_m: '10',
  },
  prefix: 'nuisance-',
  // The address's order: each form's choice before its fields.
  address: ['cl', 'n', 'background', 'b', 'b_sd', 'off', 'tau', 'efficiency', 'eff', 'eff_sd',
    'eff_k', 'eff_m', 'fit'],
  choices: {
    background: ['sideband', 'known', 'gauss'],
    efficiency: ['gauss', 'known', 'binomial'],
    fit: ['bounded', 'unbounded'],
  },
  uses: {
    background: { known: ['b'], gauss: ['b', 'b_sd'], sideband: ['off', 'tau'] },
    efficiency: { known: ['eff'], gauss: ['eff', 'eff_sd'], binomial: ['eff_k', 'eff_m'] },
  },
  // The fields that are counts, and what to type into each.
  counts: {
    n: EVENTS,
    off: 'the number of events counted in the sideband (0, 1, 2, …)',
    eff_k: 'the number of successes (0, 1, 2, …)',
    eff_m: 'the number of trials (1, 2, …)',
  },
};

export function input(form, f) {
  return document.getElementById(`${form.prefix}${f}`);
}

// The buttons of a form's choice (radio buttons, or a check box for the second of two).
function choiceInputs(form, name) {
  return document.querySelectorAll(`#${form.prefix}inputs input[name="${name}"]`);
}

// A choice's value: the checked button's, else (a check box not ticked) the first.
export function choice(form, name) {
  const on = [...choiceInputs(form, name)].find((b) => b.checked);
  return on ? on.value : form.choices[name][0];
}

function setChoice(form, name, value) {
  for (const b of choiceInputs(form, name)) b.checked = b.value === value;
}

// Calls `changed` when the user changes one of the form's choices.
export function listenChoices(form, changed) {
  for (const name of Object.keys(form.choices || {})) {
    for (const b of choiceInputs(form, name)) b.addEventListener('change', changed);
  }
}

// Calls `changed` when the user changes one of the form's inputs or choices.
export function listen(form, changed) {
  for (const f of form.fields) input(form, f).addEventListener('input', changed);
  listenChoices(form, changed);
}

// What is typed in the form's inputs and chosen in its choices: {field or choice: text}.
export function texts(form) {
  const t = {};
  for (const f of form.fields) t[f] = input(form, f).value;
  for (const name of Object.keys(form.choices || {})) t[name] = choice(form, name);
  return t;
}

// The message beside each input ('' for none), the input marked invalid where there is one.
export function showMessages(form, messages) {
  for (const f of form.fields) {
    const message = messages[f] || '';
    setText(`${form.prefix}${f}-error`, message);
    input(form, f).setAttribute('aria-invalid', message ? 'true' : 'false');
  }
}

// The report of a value the library cannot read ("F6103: value is not a number").
function readReport(bridge, status) {
  return bridge.report(KIND_READ, status, 'value cannot be read');
}

// The Gaussian's three texts, each read once: {numbers: {field: {real, double}}, errors:
// {field: report}}, numbers holding every field read.
export function readGauss(bridge, t) {
  const numbers = {};
  const errors = {};
  for (const f of GAUSS.fields) {
    const r = bridge.readNumber(t[f]);
    if (r.status !== UPLIMIT_OK) errors[f] = readReport(bridge, r.status);
    else numbers[f] = r;
  }
  return { numbers, errors };
}

// A count, read once by the library: {value} or {error}, the input named `name` and `what`
// saying what to type into it. Any number text whose exact value is a whole number from 0 is a
// count (3, 3.0, 1e3); the library says why another is none. The page computes counts up to
// 2^53 - 1, where a Number holds each exactly.
function readCount(bridge, text, name, what) {
  const c = bridge.readCount(text);
  if (c.status === UPLIMIT_OK) {
    if (Number.isSafeInteger(c.n)) return { value: c.n };
    return { error: `${name} is too large for this page: at most ${Number.MAX_SAFE_INTEGER}` };
  }
  if (c.reason !== 0) return { error: `${name} is not a count: ${bridge.message(KIND_COUNT, c.reason)}` };
  if (text.trim() === '') return { error: `${name} is empty: type ${what}` };
  return { error: readReport(bridge, c.status) };
}

// The counts' three inputs: {values} or {errors: {field: message}}, a message about no one
// input under ''. CL and b, once read, are put to the library before anything slow starts:
// the classical limit at a count of 0 (quick, and defined for every b) refuses them by the
// rules every count method shares, on the CL and on the background, in the library's words
// and beside the input its rule names.
export function readCounts(bridge, t) {
  const errors = {};
  const values = {};
  for (const f of ['cl', 'b']) {
    const d = bridge.readNumber(t[f]);
    if (d.status !== UPLIMIT_OK) errors[f] = readReport(bridge, d.status);
    else values[f] = d.double;
  }
  if (!errors.cl && !errors.b) {
    const r = bridge.poissonClassical(values.cl, 0, values.b);
    if (r.status !== UPLIMIT_OK) {
      const about = RULE_ARGUMENTS[r.rule];
      errors[COUNTS.fields.includes(about) ? about : ''] = bridge.ruleWords(r.rule) || `status ${r.status}`;
    }
  }
  const n = readCount(bridge, t.n, 'n', EVENTS);
  if (n.error) errors.n = n.error;
  else values.n = n.value;
  return Object.keys(errors).length > 0 ? { errors } : { values };
}

// A value every rule accepts, for each field: it stands in for a field already refused, so
// that the library goes on to judge the others, each by its own value. eff_m is the largest
// count, so that no eff_k is above it.
const NEUTRAL = {
  cl: 0.5, n: 0, b: 0, b_sd: 0, off: 0, tau: 1, eff: 1, eff_sd: 0, eff_k: 0,
  eff_m: Number.MAX_SAFE_INTEGER,
};

// The fields the chosen forms use, in the order of the form.
export function usedFields(t) {
  const used = new Set(['cl', 'n', ...NUISANCE.uses.background[t.background],
    ...NUISANCE.uses.efficiency[t.efficiency]]);
  return NUISANCE.fields.filter((f) => used.has(f));
}

// The record of the library's counts for the values of the chosen forms (the fields of a
// form not chosen are left out: the bridge writes them as 0).
export function countsRecord(t, values) {
  const record = { background: t.background, efficiency: t.efficiency };
  for (const f of usedFields(t)) if (f !== 'cl') record[f] = values[f];
  return record;
}

// Counts with uncertainties, texts and choices t: {values, errors: {field: message},
// bounded, profile}, each used field read once and every message beside its input. The
// library's profile interval judges the values read: a refusal's rule names the field it is
// about (RULE_ARGUMENTS), whose message is that rule's words; the field then takes a neutral
// value and the library is asked again, until it refuses no more, so that every field that
// breaks a rule of its own is named at once. `profile` is the interval's answer where no
// field is refused: computed, or refused by a rule about no one field.
export function readNuisance(bridge, t) {
  const used = usedFields(t);
  const errors = {};
  const values = {};
  for (const f of used) {
    if (NUISANCE.counts[f]) {
      const c = readCount(bridge, t[f], f, NUISANCE.counts[f]);
      if (c.error) errors[f] = c.error;
      else values[f] = c.value;
    } else {
      const d = bridge.readNumber(t[f]);
      if (d.status !== UPLIMIT_OK) errors[f] = readReport(bridge, d.status);
      else values[f] = d.double;
    }
  }
  const bounded = t.fit !== 'unbounded';
  const trial = { ...values };
  for (const f of Object.keys(errors)) trial[f] = NEUTRAL[f];
  let profile = null;
  for (let k = 0; k <= used.length; k++) {
    const r = bridge.profileInterval(trial.cl, countsRecord(t, trial), bounded);
    const about = r.status === UPLIMIT_OK ? '' : RULE_ARGUMENTS[r.rule];
    // A rule about the call as a whole, or one that still refuses the field already
    // replaced (a rule of two fields): the interval's own refusal, or no further message.
    if (!used.includes(about) || errors[about]) {
      profile = r;
      break;
    }
    errors[about] = bridge.ruleWords(r.rule) || `status ${r.status}`;
    trial[about] = NEUTRAL[about];
  }
  if (Object.keys(errors).length > 0) profile = null;
  return { values, errors, bounded, profile };
}

// ---------------------------------------------------------------------------------------
// The address carries the shown panel's inputs: index.html?cl=0.9&x0=1.2&sigma=0.5 opens the
// Gaussian panel computed, index.html?cl=0.9&n=3&b=1.2 the counts panel, and an address with
// a field or a choice of the counts with uncertainties alone (background=sideband&off=3&...)
// that panel.

const FORMS = { gauss: GAUSS, counts: COUNTS, nuisance: NUISANCE };

// The form of an uncertain background or efficiency an address chooses without naming it: the
// one whose own fields it gives (a sideband's off or tau, a Gaussian's standard deviation, a
// binomial's eff_k or eff_m), else the one of the plain value, else the default.
function impliedChoice(params, name) {
  const uses = NUISANCE.uses[name];
  const elsewhere = (form, f) => Object.keys(uses).some((other) => other !== form && uses[other].includes(f));
  const given = Object.keys(uses).filter((form) => uses[form].some((f) => !elsewhere(form, f) && params.has(f)));
  if (given.length === 1) return given[0];
  const plain = Object.keys(uses).find((form) => uses[form].length === 1 && params.has(uses[form][0]));
  return given.length === 0 && plain ? plain : NUISANCE.choices[name][0];
}

// Fills every panel's inputs from the address (the panels it does not name from their
// defaults): {panel, notes}, panel the one it names ('gauss', 'counts' or 'nuisance'), notes
// {choice: message} for a choice the address names by a value that is none of its own (the
// default is then chosen).
export function readAddress() {
  const params = new URLSearchParams(window.location.search);
  const gauss = params.has('x0') || params.has('sigma');
  const own = [...Object.keys(NUISANCE.choices), ...NUISANCE.fields.filter((f) => !COUNTS.fields.includes(f))];
  const nuisance = !gauss && own.some((k) => params.has(k));
  const counts = !gauss && !nuisance && (params.has('n') || params.has('b'));
  const panel = counts ? 'counts' : nuisance ? 'nuisance' : 'gauss';
  for (const [name, form] of Object.entries(FORMS)) {
    const named = name === panel;
    for (const f of form.fields) {
      input(form, f).value = named && params.has(f) ? params.get(f) : form.defaults[f];
    }
  }
  const notes = {};
  for (const [name, values] of Object.entries(NUISANCE.choices)) {
    let value = values[0];
    if (nuisance && params.has(name)) {
      value = params.get(name);
      if (!values.includes(value)) {
        notes[name] = `The address's ${name}=${value} is none of ${values.join(', ')}: ` +
          `${values[0]} is chosen.`;
        value = values[0];
      }
    } else if (nuisance && name in NUISANCE.uses) value = impliedChoice(params, name);
    setChoice(NUISANCE, name, value);
  }
  return { panel, notes };
}

// The address for a form's texts and choices, as typed and chosen.
export function writeAddress(form, t) {
  const params = new URLSearchParams();
  for (const f of form.address || form.fields) params.set(f, t[f]);
  const search = `?${params.toString()}`;
  if (window.location.search !== search) {
    window.history.replaceState(null, '', `${window.location.pathname}${search}${window.location.hash}`);
  }
}
