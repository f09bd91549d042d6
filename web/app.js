// The page's wiring: fills the inputs from the address, shows one panel at a time as tabs,
// starts the library (bridge.js) and, once it runs, computes every panel as the user types and
// keeps the shown panel's inputs in the address.

import { reason, startBridge } from './bridge.js';
import { CountsPanel } from './counts.js';
import { setText } from './display.js';
import { evaluate, GaussPanel } from './gauss.js';
import {
  COUNTS, GAUSS, input, listen, listenChoices, NUISANCE, readAddress, texts, writeAddress,
} from './inputs.js';
import { NuisancePanel, showForms, showNotes } from './nuisance.js';
import { Plot } from './plot.js';

// The panels as tabs: one shown at a time, the arrow keys move between the tabs.
const PANELS = ['gauss', 'counts', 'nuisance'];
const FORMS = { gauss: GAUSS, counts: COUNTS, nuisance: NUISANCE };
// Each panel's status line and its answers, which say so when the library does not start.
const STATUS = ['status', 'counts-status', 'nuisance-status'];
const ANSWERS = ['simple', 'recommended', 'unified', 'counts-classical', 'counts-bayes',
  'counts-unified', 'nuisance-profile', 'nuisance-poisson_z', 'nuisance-poisson_p',
  'nuisance-z_lima', 'nuisance-z_bi'];

function selectPanel(name, focus) {
  for (const p of PANELS) {
    const tab = document.getElementById(`tab-${p}`);
    tab.setAttribute('aria-selected', p === name ? 'true' : 'false');
    tab.tabIndex = p === name ? 0 : -1;
    document.getElementById(`panel-${p}`).hidden = p !== name;
    if (p === name && focus) tab.focus();
  }
  document.documentElement.dataset.panel = name;
}

// Clicks and the arrow, Home and End keys on the tabs call choose(panel).
function wireTabs(choose) {
  for (const p of PANELS) {
    const tab = document.getElementById(`tab-${p}`);
    tab.addEventListener('click', () => choose(p));
    tab.addEventListener('keydown', (e) => {
      const i = PANELS.indexOf(p);
      const next = { ArrowRight: i + 1, ArrowLeft: i - 1, Home: 0, End: PANELS.length - 1 }[e.key];
      if (next === undefined) return;
      e.preventDefault();
      choose(PANELS[(next + PANELS.length) % PANELS.length]);
    });
  }
}

// The page when the library does not start: why, in place of every answer.
function showFailure(why, gaussPlot) {
  const text = `The calculator could not start: ${why}. Open the page through a web ` +
    'server (for example python3 -m http.server in its folder), not as a file.';
  for (const id of STATUS) setText(id, text);
  for (const id of ANSWERS) setText(id, 'not available');
  gaussPlot.clear('not computed: the calculator could not start');
  document.documentElement.dataset.state = 'failed';
}

// Every panel computed as typed; the address follows the shown panel.
function run(bridge, first, gaussPlot) {
  const gauss = new GaussPanel(bridge, gaussPlot);
  const counts = new CountsPanel(bridge);
  const nuisance = new NuisancePanel(bridge);
  // For the console of the browser's developer tools, and the page's tests.
  window.uplimit = {
    calculator: bridge, evaluate: (t) => evaluate(bridge, t), doubleForm: (x) => bridge.formatDouble(x),
  };
  const updateGauss = () => {
    const t = texts(GAUSS);
    gauss.update(t);
    writeAddress(GAUSS, t);
  };
  const updateCounts = () => writeAddress(COUNTS, counts.update());
  const updateNuisance = () => writeAddress(NUISANCE, nuisance.update());
  for (const f of GAUSS.fields) input(GAUSS, f).addEventListener('input', updateGauss);
  for (const f of COUNTS.fields) input(COUNTS, f).addEventListener('input', updateCounts);
  listen(NUISANCE, updateNuisance);
  // The address follows the shown panel; its results are already there.
  const addressOf = (name) => writeAddress(FORMS[name], texts(FORMS[name]));
  wireTabs((name) => {
    if (document.documentElement.dataset.panel === name) return;
    selectPanel(name, true);
    addressOf(name);
  });
  // Every panel computed from the start: switching shows results at once.
  gauss.update(texts(GAUSS));
  counts.update();
  nuisance.update();
  addressOf(first);
  document.documentElement.dataset.state = 'ready';
}

function start() {
  const { panel: first, notes } = readAddress();
  selectPanel(first, false);
  showForms();
  showNotes(notes);
  listenChoices(NUISANCE, () => showForms());
  for (const id of ['inputs', 'counts-inputs', 'nuisance-inputs']) {
    document.getElementById(id).addEventListener('submit', (e) => e.preventDefault());
  }
  // The Gaussian plot follows the container's width from the start; it says why it is empty
  // should the library not start.
  const gaussPlot = new Plot(document.getElementById('plot'), 'plot');
  startBridge().then((bridge) => run(bridge, first, gaussPlot),
    (error) => showFailure(reason(error), gaussPlot));
}

// A module runs once the document is parsed.
start();
