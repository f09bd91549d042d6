// The counts panel's calculations, away from the page's thread: the expected band takes a
// tenth of a second at b = 1e4 and about a second at b = 1e5, and a plot over n
// is one unified interval per count. Here they never hold up typing; the page ends this worker
// and starts another when the inputs change while it is still busy.
//
// A request {id, cl, n, b} (n a whole number as a Number) is answered in three messages, each
// as soon as it is known: {id, part: 'answers', ...}, {id, part: 'plot', rows}, and
// {id, part: 'expected', ...}.
'use strict';

importScripts('uplimit.js');

const UPLIMIT_OK = 0;
const UPLIMIT_UNIFIED = 2;
const UPLIMIT_FC_TABLES = 0;
// The counts drawn in the plot at most: beyond, the counts are sampled at a whole step.
const PLOT_POINTS = 61;

let calc = null;
const queue = [];

function limit(m, fn, cl, n, b) {
  const at = calc.scratch;
  const status = m[fn](cl, BigInt(n), b, at);
  return { status, value: status === UPLIMIT_OK ? m.HEAPF64[at >> 3] : NaN };
}

function unified(m, cl, n, b) {
  const lo = calc.scratch;
  const hi = calc.scratch + 8;
  const status = m._uplimit_poisson_unified(cl, BigInt(n), b, UPLIMIT_FC_TABLES, lo, hi);
  if (status !== UPLIMIT_OK) return { status, lower: NaN, upper: NaN };
  return { status, lower: m.HEAPF64[lo >> 3], upper: m.HEAPF64[hi >> 3] };
}

// The counts of the plot: from below the smaller of n and b to above the larger, a few
// standard deviations of the count either side, never below 0 nor beyond the counts a Number
// holds exactly (a larger one would reach the library as another 64-bit count).
function plotCounts(n, b) {
  const spread = Math.ceil(3 * Math.sqrt(Math.max(n, b) + 1)) + 3;
  const first = Math.min(Number.MAX_SAFE_INTEGER, Math.max(0, Math.floor(Math.min(n, b)) - spread));
  const last = Math.min(Number.MAX_SAFE_INTEGER, Math.ceil(Math.max(n, b)) + spread);
  const step = Math.max(1, Math.ceil((last - first) / (PLOT_POINTS - 1)));
  const counts = [];
  for (let k = first; k <= last; k += step) counts.push(k);
  if (!counts.includes(n)) counts.push(n);
  return counts.sort((x, y) => x - y);
}

function answer(request) {
  const m = calc.m;
  const { id, cl, n, b } = request;
  postMessage({
    id, part: 'answers',
    classical: limit(m, '_uplimit_poisson_classical', cl, n, b),
    bayes: limit(m, '_uplimit_poisson_bayes', cl, n, b),
    unified: unified(m, cl, n, b),
  });
  const rows = plotCounts(n, b).map((k) => ({
    n: k,
    classical: limit(m, '_uplimit_poisson_classical', cl, k, b).value,
    bayes: limit(m, '_uplimit_poisson_bayes', cl, k, b).value,
    ...unified(m, cl, k, b),
  }));
  postMessage({ id, part: 'plot', rows });
  const out = calc.scratch + 16;
  const status = m._uplimit_poisson_expected(UPLIMIT_UNIFIED, cl, b, out);
  const band = {};
  if (status === UPLIMIT_OK) {
    ['mean', 'median', 'minus2', 'minus1', 'plus1', 'plus2'].forEach((key, i) => {
      band[key] = m.HEAPF64[(out >> 3) + i];
    });
  }
  postMessage({ id, part: 'expected', status, band });
}

onmessage = (event) => {
  if (calc) answer(event.data);
  else queue.push(event.data);
};

createUplimit().then((m) => {
  calc = { m, scratch: m._malloc(16 + 6 * 8) };
  // Only the latest request counts: the page sends one at a time, but one may come early.
  if (queue.length > 0) answer(queue[queue.length - 1]);
  queue.length = 0;
}, (error) => postMessage({ part: 'failed', why: String(error && error.message ? error.message : error) }));
