// The typed inputs of both panels: their fields, their texts read once each through the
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

export function input(form, f) {
  return document.getElementById(`${form.prefix}${f}`);
}

// What is typed in the form's inputs: {field: text}.
export function texts(form) {
  const t = {};
  for (const f of form.fields) t[f] = input(form, f).value;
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

// A count, read once by the library: {value} or {error}. Any number text whose exact value is
// a whole number from 0 is a count (3, 3.0, 1e3); the library says why another is none. The
// page computes counts up to 2^53 - 1, where a Number holds each exactly.
function readCount(bridge, text) {
  const c = bridge.readCount(text);
  if (c.status === UPLIMIT_OK) {
    if (Number.isSafeInteger(c.n)) return { value: c.n };
    return { error: `n is too large for this page: at most ${Number.MAX_SAFE_INTEGER}` };
  }
  if (c.reason !== 0) return { error: `n is not a count: ${bridge.message(KIND_COUNT, c.reason)}` };
  if (text.trim() === '') return { error: 'n is empty: type the number of events counted (0, 1, 2, …)' };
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
  const n = readCount(bridge, t.n);
  if (n.error) errors.n = n.error;
  else values.n = n.value;
  return Object.keys(errors).length > 0 ? { errors } : { values };
}

// ---------------------------------------------------------------------------------------
// The address carries the shown panel's inputs: index.html?cl=0.9&x0=1.2&sigma=0.5 opens the
// Gaussian panel computed, index.html?cl=0.9&n=3&b=1.2 the counts panel.

// Fills both panels' inputs from the address (the other panel's from its defaults) and
// answers which panel it names: 'gauss' or 'counts'.
export function readAddress() {
  const params = new URLSearchParams(window.location.search);
  const counts = (params.has('n') || params.has('b')) && !params.has('x0') && !params.has('sigma');
  for (const [form, named] of [[GAUSS, !counts], [COUNTS, counts]]) {
    for (const f of form.fields) {
      input(form, f).value = named && params.has(f) ? params.get(f) : form.defaults[f];
    }
  }
  return counts ? 'counts' : 'gauss';
}

// The address for a form's texts, as typed.
export function writeAddress(form, t) {
  const params = new URLSearchParams();
  for (const f of form.fields) params.set(f, t[f]);
  const search = `?${params.toString()}`;
  if (window.location.search !== search) {
    window.history.replaceState(null, '', `${window.location.pathname}${search}${window.location.hash}`);
  }
}
