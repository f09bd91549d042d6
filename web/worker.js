// The counts panel's calculations, away from the page's thread: the expected band takes a
// tenth of a second at b = 1e4 and about a second at b = 1e5, and a plot over n
// is one unified interval per count. Here they never hold up typing; the page ends this worker
// and starts another when the inputs change while it is still busy.
//
// A request {id, cl, n, b} (n a whole number as a Number) is answered in three messages, each
// as soon as it is known: {id, part: 'answers', classical, bayes, unified}, {id, part: 'plot',
// rows}, and {id, part: 'expected', status, band, rule} (each answer the bridge's result, the
// number of the rule that refused it among them); or, when the library cannot start, in one:
// {part: 'failed', why}.

import { reason, startBridge, UPLIMIT_UNIFIED } from './bridge.js';

// The counts drawn in the plot at most: beyond, the counts are sampled at a whole step.
const PLOT_POINTS = 61;

let bridge = null;
const queue = [];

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

function answer({ id, cl, n, b }) {
  postMessage({
    id, part: 'answers',
    classical: bridge.poissonClassical(cl, n, b),
    bayes: bridge.poissonBayes(cl, n, b),
    unified: bridge.poissonUnified(cl, n, b),
  });
  const rows = plotCounts(n, b).map((k) => {
    const { lower, upper } = bridge.poissonUnified(cl, k, b);
    return {
      n: k,
      classical: bridge.poissonClassical(cl, k, b).value,
      bayes: bridge.poissonBayes(cl, k, b).value,
      lower,
      upper,
    };
  });
  postMessage({ id, part: 'plot', rows });
  postMessage({ id, part: 'expected', ...bridge.poissonExpected(UPLIMIT_UNIFIED, cl, b) });
}

onmessage = (event) => {
  if (bridge) answer(event.data);
  else queue.push(event.data);
};

startBridge().then((started) => {
  bridge = started;
  // Only the latest request counts: the page sends one at a time, but one may come early.
  if (queue.length > 0) answer(queue[queue.length - 1]);
  queue.length = 0;
}, (error) => postMessage({ part: 'failed', why: reason(error) }));
