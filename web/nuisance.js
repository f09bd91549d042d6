// The panel of counts with uncertainties: n events counted over a background and with an
// efficiency that are each known, Gaussian or counted. The profile-likelihood interval on the
// signal and the significance of the count over its background, computed as typed on this
// thread: the interval takes some milliseconds at most, the significances microseconds.

import { UPLIMIT_OK } from './bridge.js';
import { intervalForm, refusal, setText } from './display.js';
import { countsRecord, input, NUISANCE, readNuisance, showMessages, texts, usedFields } from './inputs.js';

// A double of the methods as the page shows it, the infinities as the signs they are.
function doubleText(bridge, x) {
  if (x === Infinity) return '∞';
  if (x === -Infinity) return '−∞';
  return bridge.formatDouble(x);
}

// The interval, its infinite upper end and the empty set each in words of their own.
function intervalText(bridge, r) {
  if (Number.isNaN(r.lower)) {
    return 'the empty set: no s of 0 or more lies in it (the unbounded best fit lies below 0)';
  }
  if (r.upper === Infinity) return `[${bridge.formatDouble(r.lower)}, ∞): no upper end`;
  return intervalForm(bridge, r.lower, r.upper);
}

// The results of the record as a whole, each one call of the library on the question q =
// {cl, record, bounded, profile} (the counts' record of the chosen forms, profile the interval
// already computed where the values were judged: see readNuisance), where no field the chosen
// forms use is refused.
const LIMITS = [
  { id: 'nuisance-profile', call: (bridge, q) => q.profile, text: intervalText },
  { id: 'nuisance-bayes', call: (bridge, q) => bridge.bayesUpper(q.cl, q.record),
    text: (bridge, r) => doubleText(bridge, r.value) },
];

// The significances of the count over its background: each for one form of the background,
// computed where the fields it needs are not refused (the efficiency does not enter them).
const KNOWN = ['n', 'b'];
const ON_OFF = ['n', 'off', 'tau'];
const SIGNIFICANCES = [
  { id: 'nuisance-poisson_z', form: 'known', needs: KNOWN, call: (bridge, v) => bridge.poissonZ(v.n, v.b) },
  { id: 'nuisance-poisson_p', form: 'known', needs: KNOWN, call: (bridge, v) => bridge.poissonP(v.n, v.b) },
  { id: 'nuisance-z_lima', form: 'sideband', needs: ON_OFF, call: (bridge, v) => bridge.zLima(v.n, v.off, v.tau) },
  { id: 'nuisance-z_bi', form: 'sideband', needs: ON_OFF, call: (bridge, v) => bridge.zBi(v.n, v.off, v.tau) },
];
// Said in place of the significances for a Gaussian background.
const NO_SIGNIFICANCE = 'nuisance-no-significance';

// Shows the inputs of the chosen forms and the significances of the chosen background, the
// others hidden (their texts kept); answers the fields the chosen forms use. Also before the
// library starts, so that the form reads right whatever happens.
export function showForms(t = texts(NUISANCE)) {
  const used = usedFields(t);
  for (const f of NUISANCE.fields) input(NUISANCE, f).closest('.field').hidden = !used.includes(f);
  for (const row of SIGNIFICANCES) {
    document.getElementById(row.id).closest('.result').hidden = row.form !== t.background;
  }
  document.getElementById(NO_SIGNIFICANCE).closest('.result').hidden = t.background !== 'gauss';
  return used;
}

// The address's messages about its choices ({choice: message}), each shown beside its choice
// until that choice is changed.
export function showNotes(notes) {
  for (const name of Object.keys(NUISANCE.choices)) {
    setText(`nuisance-${name}-error`, notes[name] || '');
    for (const b of document.querySelectorAll(`#nuisance-inputs input[name="${name}"]`)) {
      b.addEventListener('change', () => setText(`nuisance-${name}-error`, ''));
    }
  }
}

export class NuisancePanel {
  constructor(bridge) {
    this.bridge = bridge;
    this.panel = document.getElementById('panel-nuisance');
  }

  // Reads the typed texts and the choices, shows the chosen forms' inputs and every answer or
  // why it is not given; answers the texts and choices (for the address).
  update() {
    const t = texts(NUISANCE);
    const used = showForms(t);
    const read = readNuisance(this.bridge, t);
    showMessages(NUISANCE, read.errors);
    const refused = (needs) => needs.filter((f) => read.errors[f]);
    const q = {
      cl: read.values.cl, record: countsRecord(t, read.values), bounded: read.bounded, profile: read.profile,
    };
    for (const row of LIMITS) {
      this.show(row.id, refused(used), () => row.call(this.bridge, q), row.text);
    }
    for (const row of SIGNIFICANCES.filter((s) => s.form === t.background)) {
      this.show(row.id, refused(row.needs), () => row.call(this.bridge, read.values),
        (bridge, r) => doubleText(bridge, r.value));
    }
    const bad = Object.keys(read.errors).length > 0;
    setText('nuisance-status', bad ? 'A value cannot be used: see the message beside it.'
      : 'Computed in this page.');
    this.panel.dataset.answers = bad ? 'refused' : 'done';
    return t;
  }

  // One answer: not computed where a field it needs is refused (named, its message beside
  // it), else the library's answer in the page's form or the words of the rule it refused by.
  // The full doubles stay in data attributes, for whoever wants more than seven digits.
  show(id, bad, compute, text) {
    const r = bad.length > 0 ? null : compute();
    const el = setText(id, !r ? `not computed: ${bad.map((f) => `see ${NUISANCE.names[f]}`).join(', ')}`
      : r.status !== UPLIMIT_OK ? refusal(this.bridge, r) : text(this.bridge, r));
    el.classList.toggle('refused', !r || r.status !== UPLIMIT_OK);
    for (const key of ['value', 'lower', 'upper', 'empty']) delete el.dataset[key];
    if (!r || r.status !== UPLIMIT_OK) return;
    if ('value' in r) el.dataset.value = String(r.value);
    else if (Number.isNaN(r.lower)) el.dataset.empty = 'true';
    else [el.dataset.lower, el.dataset.upper] = [String(r.lower), String(r.upper)];
  }
}
