// The Gaussian panel: a measurement X0 +- sigma at confidence level CL. The console's pass
// (single precision, its exact digits), the accurate recommended limit and the unified
// interval in double precision, and the plot of the three against X0.

import { KIND_FAULT, UPLIMIT_OK } from './bridge.js';
import { intervalForm, refusal, setText } from './display.js';
import { GAUSS, readGauss, showMessages } from './inputs.js';
import { KEYS, tickLabel } from './plot.js';

const NOTICE = "isn't calculated: for x > 0 the Gaussian is 0";
const FAR_OUT = "the console's far-out value X0 \u00b1 1.0E10 sigma, where its single precision " +
  'runs out; not a limit';

// Whether a limit of the console is its far-out value: +1 above X0, -1 below, 0 for a
// limit. Where a probability reaches 0 or 1 in single precision (CL itself outside (0, 1),
// or far below zero where the recommended limit's probability rounds to 1) the console's
// quantile answers X0 -/+ 1.0E10 sigma. Every true limit lies within tens of sigma of X0, so
// a value more than 1e9 sigma from the Real X0 is that answer; the second bound keeps a
// limit whose last-place rounding at a huge X0 exceeds 1e9 sigma from being taken for it.
function farOut(value, x0, sigma) {
  const d = value - Math.fround(x0);
  if (!(Math.abs(d) >= 1e9 * Math.abs(sigma)) || !(Math.abs(d) >= 1e-5 * Math.abs(x0))) return 0;
  return Math.sign(d);
}

// The console's stated accuracy for its recommended limit: its quantile's approximation is
// within 4.5e-4 (in units of sigma), and single precision rounds X0, sigma and the limit
// (a few units in the last place of the largest). A console value farther than that from the
// accurate limit is wrong, not rounded.
const CONSOLE_Z_ERROR = 4.5e-4;
function consoleDiffers(consoleValue, accurate, x0, sigma) {
  if (Number.isNaN(consoleValue)) return true; // its notice, where a limit exists
  const rounding = 2 ** -22 * Math.max(Math.abs(consoleValue), Math.abs(accurate), Math.abs(x0));
  return Math.abs(consoleValue - accurate) > CONSOLE_Z_ERROR * Math.abs(sigma) + rounding;
}

// ---------------------------------------------------------------------------------------
// The calculation: the typed texts in, every answer out.

// Everything the page shows for the three typed texts: {readErrors, fault?, reals, doubles,
// pass, unified, bayes}, each text read once and its Real and double carried along. Where the
// console's pass faults the double-precision methods are still asked: a rule of theirs that
// refuses the same values says why they are not given either.
export function evaluate(bridge, texts) {
  const { numbers, errors: readErrors } = readGauss(bridge, texts);
  if (Object.keys(readErrors).length > 0) return { readErrors };
  const reals = {};
  const doubles = {};
  for (const f of GAUSS.fields) {
    reals[f] = numbers[f].real;
    doubles[f] = numbers[f].double;
  }
  const pass = bridge.compute(reals.cl, reals.x0, reals.sigma);
  const unified = bridge.gaussUnified(doubles.cl, doubles.x0, doubles.sigma);
  const bayes = bridge.gaussBayes(doubles.cl, doubles.x0, doubles.sigma);
  if (pass.status !== UPLIMIT_OK) {
    const fault = bridge.report(KIND_FAULT, pass.status, 'floating-point error');
    return { readErrors, fault, reals, doubles, unified, bayes };
  }
  return { readErrors, reals, doubles, pass, unified, bayes };
}

// ---------------------------------------------------------------------------------------
// The plot's figure: the limits and the unified belt against X0 at the chosen CL and sigma.

// The X0 range: around zero, where the three answers part, and wide enough to show the
// measurement; a measurement far from zero is shown in its own neighbourhood, at least a
// billionth of its size wide (sigma may be far below what a double resolves at X0).
function domain(x0, s) {
  if (x0 >= -6 * s && x0 <= 10 * s) return [Math.min(-3 * s, x0 - 1.5 * s), Math.max(4 * s, x0 + 1.5 * s)];
  const half = Math.max(4 * s, Math.abs(x0) * 1e-9);
  return [x0 - half, x0 + half];
}

// The limits at one X0 for the plot. A far-out value of the console is kept apart (in far,
// its side in off) and drawn as a mark at the frame's edge: taken as a point, it would set the
// scale 1e10 sigma high and flatten every curve onto zero.
function limits(x, simple, recommended, sigma) {
  const off = { simple: farOut(simple, x, sigma), recommended: farOut(recommended, x, sigma) };
  return {
    simple: off.simple ? NaN : simple,
    recommended: off.recommended ? NaN : recommended,
    off,
    far: { simple, recommended },
  };
}

// The three answers at `count` + 1 values of X0 across [xlo, xhi].
function plotRows(bridge, v, xlo, xhi, count) {
  const { reals, doubles } = v;
  const rows = [];
  for (let i = 0; i <= count; i++) {
    const x = xlo + ((xhi - xlo) * i) / count;
    const p = bridge.compute(reals.cl, x, reals.sigma);
    const u = bridge.gaussUnified(doubles.cl, x, doubles.sigma);
    const bayes = bridge.gaussBayes(doubles.cl, x, doubles.sigma);
    rows.push({
      x,
      ...limits(x, p.status === UPLIMIT_OK ? p.simple : NaN, bayes.value, reals.sigma),
      lower: u.lower,
      upper: u.upper,
    });
  }
  return rows;
}

// The plot's words: its title, its description (the answers at the measurement) and the
// titles of far-out marks, over [xlo, xhi] with the measurement's mark.
function figureWords(bridge, reals, mark, xlo, xhi) {
  const fmt = (x) => bridge.field(x);
  const xLabel = (x) => tickLabel(x, (xhi - xlo) / 100);
  const farText = (key) => `${fmt(mark.far[key])} (off scale: ${FAR_OUT})`;
  const name = (key) => KEYS.find(([k]) => k === key)[1];
  const unifiedText = Number.isFinite(mark.lower)
    ? `, unified interval from ${bridge.formatDouble(mark.lower)} to ${bridge.formatDouble(mark.upper)}` : '';
  const simpleText = mark.off.simple ? farText('simple') : fmt(mark.simple);
  const recText = mark.off.recommended ? farText('recommended')
    : Number.isFinite(mark.recommended) ? bridge.formatDouble(mark.recommended) : 'not given';
  return {
    title: `Upper limits and unified interval against X0 at CL ${fmt(reals.cl)}, sigma ${fmt(reals.sigma)}`,
    desc: `X0 from ${xLabel(xlo)} to ${xLabel(xhi)}. ` +
      `At your X0 = ${fmt(reals.x0)}: simple limit ${simpleText}, ` +
      `recommended limit ${recText}${unifiedText}.`,
    offTitle: (key, first, last) => {
      const [a, b] = [fmt(first.far[key]), fmt(last.far[key])];
      return `${name(key)} off scale for X0 from ${xLabel(first.x)} to ${xLabel(last.x)}: ` +
        `${b !== a ? `${a} to ${b}` : a}, ${FAR_OUT}`;
    },
    markOffTitle: (key) => `${name(key)} at your X0 off scale: ${farText(key)}`,
  };
}

// The plot's figure for the evaluated inputs v and a plot `width` pixels wide: more rows on a
// wider plot.
function figure(bridge, v, width) {
  const { reals, doubles } = v;
  const [xlo, xhi] = domain(doubles.x0, Math.abs(doubles.sigma));
  const rows = plotRows(bridge, v, xlo, xhi, Math.max(60, Math.min(320, Math.round(width / 2))));
  const mark = {
    x: doubles.x0,
    ...limits(reals.x0, v.pass.simple, v.bayes.value, reals.sigma),
    lower: v.unified.lower,
    upper: v.unified.upper,
  };
  return {
    xlo, xhi, rows, mark, belt: 'band', wholeX: false,
    labels: { x: 'measured value X0', y: 'upper limit or interval on the true value', yShort: 'limit on the true value' },
    markLabel: 'your X0',
    offLegend: 'legend-off-scale',
    ...figureWords(bridge, reals, mark, xlo, xhi),
  };
}

// ---------------------------------------------------------------------------------------
// The panel.

const RESULTS = ['simple', 'recommended', 'unified'];

export class GaussPanel {
  constructor(bridge, plot) {
    this.bridge = bridge;
    this.plot = plot;
  }

  // Computes and shows everything for the typed texts.
  update(texts) {
    const v = evaluate(this.bridge, texts);
    showMessages(GAUSS, { ...v.readErrors, ...(v.fault ? { sigma: v.fault } : {}) });
    this.reset();
    const bad = GAUSS.fields.filter((f) => v.readErrors[f]);
    if (bad.length > 0 || v.fault) this.refuse(v, bad);
    else this.answer(v);
  }

  // The results as before any answer: no marks, no data.
  reset() {
    const unified = document.getElementById('unified');
    const recommended = document.getElementById('recommended');
    delete unified.dataset.lower;
    delete unified.dataset.upper;
    delete recommended.dataset.value;
    for (const id of RESULTS) document.getElementById(id).classList.remove('refused', 'notice');
    document.getElementById('recommended-console').classList.remove('marked');
    document.getElementById('recommended-differs').hidden = true;
  }

  // Nothing computed: every result names the reports that stopped it, or, after a fault of
  // the console's pass, a double-precision method its own rule where that refuses too.
  refuse(v, bad) {
    const why = bad.length > 0
      ? `not computed: ${bad.map((f) => `${v.readErrors[f].split(':')[0]} in ${GAUSS.names[f]}`).join(', ')}`
      : `not computed: ${v.fault.split(':')[0]} (see sigma)`;
    const ruled = bad.length > 0 ? {} : { recommended: v.bayes, unified: v.unified };
    for (const id of RESULTS) {
      const el = document.getElementById(id);
      const r = ruled[id];
      el.textContent = r && r.status !== UPLIMIT_OK ? refusal(this.bridge, r) : why;
      el.classList.add('refused');
    }
    setText('recommended-console-value', why);
    setText('status', bad.length > 0 ? 'A value cannot be read: see the message beside it.'
      : 'The calculation faults for these values: see the message beside sigma.');
    document.getElementById('far-out').hidden = true;
    this.plot.clear(why);
  }

  answer(v) {
    document.getElementById('simple').textContent = this.bridge.field(v.pass.simple);
    this.showFarOut(v);
    this.showRecommended(v);
    this.showUnified(v);
    setText('status', 'Computed in this page.');
    this.plot.show((width) => figure(this.bridge, v, width));
  }

  // The fields stay the console's; a far-out value among them is said to be no limit.
  showFarOut(v) {
    const far = [['Simple procedure', v.pass.simple], ['PDG recommendation', v.pass.recommended]]
      .filter(([, x]) => Number.isFinite(x) && farOut(x, v.reals.x0, v.reals.sigma) !== 0);
    document.getElementById('far-out').hidden = far.length === 0;
    setText('far-out', far.length === 0 ? ''
      : `${far.map(([name, x]) => `${name} ${this.bridge.field(x)}`).join(' and ')}: ${FAR_OUT}.`);
  }

  // The answer is the accurate limit; the console's own value stays beside it, marked where
  // it is off by more than the console promises (far below zero, where its single precision
  // runs out).
  showRecommended(v) {
    const recommended = document.getElementById('recommended');
    const accurate = v.bayes.status === UPLIMIT_OK;
    if (accurate) {
      recommended.textContent = this.bridge.formatDouble(v.bayes.value);
      recommended.dataset.value = String(v.bayes.value);
    } else {
      recommended.textContent = refusal(this.bridge, v.bayes);
      recommended.classList.add('refused');
    }
    setText('recommended-console-value', Number.isNaN(v.pass.recommended)
      ? `its notice "${NOTICE}"` : this.bridge.field(v.pass.recommended));
    if (accurate && consoleDiffers(v.pass.recommended, v.bayes.value, v.reals.x0, v.reals.sigma)) {
      document.getElementById('recommended-console').classList.add('marked');
      document.getElementById('recommended-differs').hidden = false;
    }
  }

  showUnified(v) {
    const unified = document.getElementById('unified');
    if (v.unified.status === UPLIMIT_OK) {
      unified.textContent = intervalForm(this.bridge, v.unified.lower, v.unified.upper);
      // The full doubles, for whoever wants more than seven digits.
      unified.dataset.lower = String(v.unified.lower);
      unified.dataset.upper = String(v.unified.upper);
    } else {
      unified.textContent = refusal(this.bridge, v.unified);
      unified.classList.add('notice');
    }
  }
}
