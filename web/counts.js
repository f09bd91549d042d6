// The counts panel: n events counted over an expected background b. The inputs are read on
// this thread (quick); the limits, the plot's rows and the expected band come from worker.js,
// so that no calculation, however long, holds up typing.

import { BAND, UPLIMIT_OK } from './bridge.js';
import { intervalForm, refusal, setText } from './display.js';
import { COUNTS, readCounts, showMessages, texts } from './inputs.js';
import { Plot } from './plot.js';

// How long the expected band may take before the page says why it is waiting.
const SLOW_MS = 400;
const ANSWERS = ['classical', 'bayes', 'unified'];

// The plot's figure: at each count near n and b, the unified interval as a bar and the two
// upper limits as points joined by lines, the observed n marked.
function figure(bridge, request, rows) {
  const { cl, n, b } = request;
  const drawn = rows.map((r) => ({ x: r.n, simple: r.classical, recommended: r.bayes, lower: r.lower, upper: r.upper }));
  const at = drawn.find((r) => r.x === n);
  const value = (x) => (Number.isFinite(x) ? bridge.formatDouble(x) : 'not given');
  return {
    xlo: rows[0].n - 0.5, xhi: rows[rows.length - 1].n + 0.5, rows: drawn, mark: at,
    belt: 'bars', wholeX: true,
    title: `Upper limits and unified interval against the count n at CL ${cl}, background ${b}`,
    desc: `n from ${rows[0].n} to ${rows[rows.length - 1].n}. At your n = ${n}: classical limit ` +
      `${value(at.simple)}, Bayesian limit ${value(at.recommended)}, unified interval from ` +
      `${value(at.lower)} to ${value(at.upper)}.`,
    labels: { x: 'counted events n', y: 'upper limit or interval on the signal s', yShort: 'limit on the signal s' },
    markLabel: 'your n',
  };
}

export class CountsPanel {
  constructor(bridge) {
    this.bridge = bridge;
    this.plot = new Plot(document.getElementById('counts-plot'), 'counts');
    this.panel = document.getElementById('panel-counts');
    this.worker = null;
    this.busy = false;
    this.id = 0;
    this.slow = 0;
  }

  // A fresh worker; the old one, if busy with an outdated request, is simply ended.
  startWorker() {
    if (this.worker) this.worker.terminate();
    this.worker = new Worker(new URL('./worker.js', import.meta.url), { type: 'module' });
    this.worker.onmessage = (e) => this.receive(e.data);
    this.worker.onerror = (e) => {
      e.preventDefault();
      this.fail(e.message || 'its worker stopped');
    };
    this.busy = false;
  }

  fail(why) {
    this.busy = false;
    clearTimeout(this.slow);
    setText('counts-status', `The calculation stopped: ${why}.`);
    this.panel.dataset.answers = 'failed';
    this.panel.dataset.expected = 'failed';
  }

  // Reads the typed texts and starts their calculation, or says why it cannot; answers the
  // texts (for the address).
  update() {
    const t = texts(COUNTS);
    const read = readCounts(this.bridge, t);
    showMessages(COUNTS, read.errors || {});
    this.id += 1;
    clearTimeout(this.slow);
    if (read.errors) this.refuse(read.errors);
    else this.request(read.values);
    return t;
  }

  // Nothing computed: every answer names the inputs that stopped it, or the words of a rule
  // about none of them.
  refuse(errors) {
    // An outdated calculation is of no use: end it.
    if (this.busy) this.startWorker();
    const bad = COUNTS.fields.filter((f) => errors[f]);
    const why = bad.length > 0 ? `not computed: ${bad.map((f) => `see ${COUNTS.names[f]}`).join(', ')}`
      : `not computed: ${errors['']}`;
    for (const k of ANSWERS) {
      const el = document.getElementById(`counts-${k}`);
      el.textContent = why;
      el.classList.add('refused');
    }
    for (const k of BAND) setText(`counts-expected-${k}`, '–');
    setText('counts-expected-status', '');
    setText('counts-status', bad.length > 0 ? 'A value cannot be used: see the message beside it.'
      : `The values cannot be used: ${errors['']}.`);
    this.plot.clear(why);
    this.panel.dataset.answers = 'refused';
    this.panel.dataset.expected = 'refused';
  }

  // Sends the values to the worker (a fresh one if the last is still busy), saying so.
  request(values) {
    if (!this.worker || this.busy) this.startWorker();
    this.busy = true;
    this.current = { id: this.id, ...values };
    this.panel.dataset.answers = 'pending';
    this.panel.dataset.expected = 'pending';
    setText('counts-status', 'Computing…');
    setText('counts-expected-status', 'Computing the expected band…');
    this.slow = setTimeout(() => {
      setText('counts-expected-status', `Still computing the expected band: it sums over every ` +
        `likely count of the background, and for b = ${values.b} that takes a while ` +
        '(about a second at the largest, b = 1e5). The answers above do not wait for it.');
    }, SLOW_MS);
    this.worker.postMessage(this.current);
  }

  receive(m) {
    if (m.part === 'failed') {
      this.fail(`its WebAssembly module did not start (${m.why})`);
      return;
    }
    if (m.id !== this.id) return; // an outdated request's answer
    if (m.part === 'answers') this.showAnswers(m);
    else if (m.part === 'plot') {
      const fig = figure(this.bridge, this.current, m.rows);
      this.plot.show(() => fig);
    }
    else if (m.part === 'expected') this.showExpected(m);
  }

  // One answer: its value in the console's form, or the library's words for its refusal.
  showAnswer(id, r, text) {
    const el = document.getElementById(id);
    el.classList.toggle('refused', r.status !== UPLIMIT_OK);
    el.textContent = r.status === UPLIMIT_OK ? text : refusal(this.bridge, r);
    // The full doubles, for whoever wants more than seven digits.
    if (r.status === UPLIMIT_OK) el.dataset.value = JSON.stringify('value' in r ? r.value : [r.lower, r.upper]);
    else delete el.dataset.value;
  }

  showAnswers(m) {
    const { cl, n, b } = this.current;
    this.showAnswer('counts-classical', m.classical, this.bridge.formatDouble(m.classical.value));
    this.showAnswer('counts-bayes', m.bayes, this.bridge.formatDouble(m.bayes.value));
    this.showAnswer('counts-unified', m.unified, intervalForm(this.bridge, m.unified.lower, m.unified.upper));
    setText('counts-status', `CL ${cl}, n = ${n} counted, background b = ${b}.`);
    this.panel.dataset.answers = 'done';
  }

  showExpected(m) {
    clearTimeout(this.slow);
    this.busy = false;
    for (const k of BAND) {
      setText(`counts-expected-${k}`, m.status === UPLIMIT_OK ? this.bridge.formatDouble(m.band[k]) : '–');
    }
    setText('counts-expected-status', m.status === UPLIMIT_OK ? '' : refusal(this.bridge, m));
    this.panel.dataset.expected = 'done';
  }
}
