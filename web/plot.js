// The page's plots: three answers against the measurement (X0, or the count n), drawn as SVG.
// A plot is given a figure (what to draw: the rows of the curves, the measurement's mark, the
// words); this module lays it out to the container's width, scales the axes and draws it.
//
// A figure: {xlo, xhi, rows, mark, belt ('band': a region between the rows' ends, or 'bars':
// one bar a row), wholeX (ticks at whole numbers only), title, desc, labels {x, y, yShort},
// markLabel, and for far-out values offTitle(key, first, last), markOffTitle(key) and
// offLegend (the id of their legend entry)}. A row or the mark: {x, simple, recommended, lower,
// upper (NaN where not given), off: {simple, recommended} (optional: +1 or -1 for a value off
// the top or bottom of the plot, drawn as a mark on the frame's edge)}.

const SVG = 'http://www.w3.org/2000/svg';
export const KEYS = [['simple', 'Simple procedure'], ['recommended', 'PDG recommendation']];

function svg(name, attrs, parent) {
  const el = document.createElementNS(SVG, name);
  for (const [k, val] of Object.entries(attrs || {})) el.setAttribute(k, String(val));
  if (parent) parent.appendChild(el);
  return el;
}

// ---------------------------------------------------------------------------------------
// Ticks.

// The multiples of step in [lo, hi], at most `limit` of them.
function multiples(lo, hi, step, limit) {
  const out = [];
  const first = Math.ceil(lo / step);
  for (let i = 0; i < limit; i++) {
    const t = (first + i) * step;
    if (t > hi + step * 1e-9) break;
    out.push(Math.abs(t) < step * 1e-9 ? 0 : t);
  }
  return out;
}

// Round tick values (1, 2 or 5 times a power of ten apart) covering [lo, hi]: the most of
// them up to count + 1, and at least two.
function ticks(lo, hi, count) {
  const power = 10 ** Math.floor(Math.log10((hi - lo) / Math.max(count, 1)));
  let best = null;
  for (const m of [0.5, 1, 2, 5, 10]) {
    const step = m * power;
    const values = multiples(lo, hi, step, count + 2);
    if (values.length >= 2 && values.length <= count + 1 && (!best || values.length > best.values.length)) {
      best = { values, step };
    }
  }
  return best || { values: multiples(lo, hi, 0.5 * power, count + 2), step: 0.5 * power };
}

// A tick value with as many digits as the step between ticks needs.
export function tickLabel(t, step) {
  if (t === 0) return '0';
  const magnitude = Math.abs(t);
  if (magnitude >= 1e6 || magnitude < 1e-4 || step < 1e-10) {
    const digits = Math.floor(Math.log10(magnitude)) - Math.floor(Math.log10(step) + 1e-9) + 1;
    return t.toExponential(Math.min(16, Math.max(1, digits)) - 1).replace('e+', 'e');
  }
  return t.toFixed(Math.min(10, Math.max(0, -Math.floor(Math.log10(step) + 1e-9))));
}

// Ticks for an axis of `room` pixels, about `spacing` apart and never closer than their
// labels allow.
function axisTicks(lo, hi, room, spacing, charWidth) {
  let count = Math.max(2, Math.floor(room / spacing));
  for (;;) {
    const t = ticks(lo, hi, count);
    const widest = Math.max(...t.values.map((v) => tickLabel(v, t.step).length)) * charWidth + 12;
    if (count <= 2 || widest * t.values.length <= room) return t;
    count -= 1;
  }
}

// ---------------------------------------------------------------------------------------
// Layout.

// The size of a plot for the container's width, with its margins (the left one set later,
// by the y axis's labels) and the plotting area's height.
function frame(width) {
  const height = Math.round(Math.min(440, Math.max(280, width * 0.62)));
  const small = width < 480;
  const margin = { left: 0, right: 24, top: 14, bottom: small ? 44 : 50 };
  return { width, height, small, margin, ph: height - margin.top - margin.bottom };
}

// The range of the y axis: every value drawn and 0, with a little room above (and below,
// where it goes below 0).
function yRange(fig) {
  const ys = [0];
  for (const r of fig.rows.concat([fig.mark])) {
    for (const y of [r.simple, r.recommended, r.lower, r.upper]) if (Number.isFinite(y)) ys.push(y);
  }
  let ylo = Math.min(...ys);
  let yhi = Math.max(...ys);
  if (!(yhi > ylo)) yhi = ylo + 1; // all zero: 0 is among them
  const pad = (yhi - ylo) * 0.05;
  ylo -= ylo < 0 ? pad : 0;
  yhi += pad;
  return [ylo, yhi];
}

// The scales of the figure in the frame: the y ticks, the left margin that holds them and the
// axis label, the plotting area's width and the functions X and Y from values to pixels.
function scales(fig, f) {
  const [ylo, yhi] = yRange(fig);
  const yt = axisTicks(ylo, yhi, f.ph, 50, 0); // stacked: the label's length does not matter
  const widestY = Math.max(...yt.values.map((t) => tickLabel(t, yt.step).length));
  f.margin.left = (f.small ? 30 : 36) + Math.max(3, widestY) * 7;
  const pw = f.width - f.margin.left - f.margin.right;
  const { xlo, xhi } = fig;
  const xt = axisTicks(xlo, xhi, pw, 80, 7.5);
  return {
    ...f, pw, yt,
    xt: fig.wholeX && xt.step < 1 ? { values: xt.values.filter(Number.isInteger), step: 1 } : xt,
    X: (x) => f.margin.left + ((x - xlo) / (xhi - xlo)) * pw,
    Y: (y) => f.margin.top + (1 - (y - ylo) / (yhi - ylo)) * f.ph,
  };
}

// ---------------------------------------------------------------------------------------
// The parts of a plot.

// The grid and tick labels of both axes, the frame and the two axis labels (the vertical one
// shorter on a small screen).
function drawAxes(root, s, labels) {
  const { X, Y, margin, pw, ph, height, xt, yt } = s;
  const axes = svg('g', { class: 'axes' }, root);
  for (const t of xt.values) {
    svg('line', { class: 'grid', x1: X(t), x2: X(t), y1: margin.top, y2: margin.top + ph }, axes);
    svg('text', { class: 'tick', x: X(t), y: margin.top + ph + 18, 'text-anchor': 'middle' }, axes)
      .textContent = tickLabel(t, xt.step);
  }
  for (const t of yt.values) {
    svg('line', { class: t === 0 ? 'grid zero' : 'grid', x1: margin.left, x2: margin.left + pw, y1: Y(t), y2: Y(t) }, axes);
    svg('text', { class: 'tick', x: margin.left - 6, y: Y(t) + 4, 'text-anchor': 'end' }, axes)
      .textContent = tickLabel(t, yt.step);
  }
  svg('rect', { class: 'frame', x: margin.left, y: margin.top, width: pw, height: ph }, axes);
  svg('text', { class: 'axis-label', x: margin.left + pw / 2, y: height - 8, 'text-anchor': 'middle' }, axes)
    .textContent = labels.x;
  svg('text', {
    class: 'axis-label', x: 0, y: 0, 'text-anchor': 'middle',
    transform: `translate(${s.small ? 13 : 16} ${margin.top + ph / 2}) rotate(-90)`,
  }, axes).textContent = s.small ? labels.yShort : labels.y;
}

// The unified interval of every row: a region between its ends (broken rows left out), or a
// bar at each row.
function drawBelt(curves, fig, s) {
  const { X, Y } = s;
  const belt = fig.rows.filter((r) => Number.isFinite(r.lower) && Number.isFinite(r.upper));
  if (fig.belt === 'bars') {
    const bar = Math.max(2, Math.min(14, (0.6 * s.pw) / fig.rows.length));
    for (const r of belt) {
      svg('rect', {
        class: 'belt-bar', x: (X(r.x) - bar / 2).toFixed(2), y: Y(r.upper).toFixed(2),
        width: bar.toFixed(2), height: Math.max(1, Y(r.lower) - Y(r.upper)).toFixed(2),
      }, curves);
    }
  } else if (belt.length > 1) {
    const top = belt.map((r) => `${X(r.x).toFixed(2)},${Y(r.upper).toFixed(2)}`);
    const bottom = belt.slice().reverse().map((r) => `${X(r.x).toFixed(2)},${Y(r.lower).toFixed(2)}`);
    svg('polygon', { class: 'belt', points: top.concat(bottom).join(' ') }, curves);
    svg('polyline', { class: 'belt-edge', points: top.join(' ') }, curves);
    svg('polyline', { class: 'belt-edge', points: bottom.slice().reverse().join(' ') }, curves);
  }
}

// A limit as a line through the rows, broken where it is not given (the notice, a fault).
function drawLine(curves, rows, key, s) {
  let d = '';
  let pen = false;
  for (const r of rows) {
    if (!Number.isFinite(r[key])) {
      pen = false;
      continue;
    }
    d += `${pen ? 'L' : 'M'}${s.X(r.x).toFixed(2)},${s.Y(r[key]).toFixed(2)}`;
    pen = true;
  }
  if (d) svg('path', { class: key, d }, curves);
}

const offOf = (r, key) => (r.off ? r.off[key] : 0);
// The edge of the frame a far-out value is marked on: the top for one above, else the bottom.
const edge = (s, sign) => (sign > 0 ? s.margin.top : s.margin.top + s.ph);

// Far-out values: small triangles on the frame's edge, pointing off the plot, one group (with
// its title) for each run of rows where a limit is far out. Answers whether any was drawn.
function drawOffScale(root, fig, s) {
  const { rows } = fig;
  const arrow = (x, sign) => `M${x.toFixed(2)},${edge(s, sign).toFixed(2)}l5,${8 * sign}h-10Z`;
  let drawn = false;
  for (const [key] of KEYS) {
    for (let i = 0; i < rows.length;) {
      const sign = offOf(rows[i], key);
      let j = i;
      while (j + 1 < rows.length && offOf(rows[j + 1], key) === sign) j += 1;
      if (sign !== 0) {
        const g = svg('g', { class: `off-scale ${key}-off-scale` }, root);
        svg('title', {}, g).textContent = fig.offTitle(key, rows[i], rows[j]);
        let d = '';
        let at = -Infinity;
        for (let k = i; k <= j; k++) {
          const x = s.X(rows[k].x);
          if (x - at >= 10 || k === j) {
            d += arrow(x, sign);
            at = x;
          }
        }
        svg('path', { class: 'off-scale-arrow', d }, g);
        drawn = true;
      }
      i = j + 1;
    }
  }
  return drawn;
}

// The measurement: a vertical line at it, the unified interval on it and the two limits, a
// far-out one on the frame's edge, titled. Answers whether a far-out one was drawn.
function drawMeasurement(root, fig, s) {
  const { mark } = fig;
  const { margin, pw, ph, Y } = s;
  const m = svg('g', { class: 'measurement' }, root);
  const mx = s.X(mark.x);
  svg('line', { class: 'measurement-line', x1: mx, x2: mx, y1: margin.top, y2: margin.top + ph }, m);
  if (Number.isFinite(mark.lower) && Number.isFinite(mark.upper)) {
    svg('line', { class: 'measurement-interval', x1: mx, x2: mx, y1: Y(mark.lower), y2: Y(mark.upper) }, m);
    for (const y of [mark.lower, mark.upper]) {
      svg('line', { class: 'measurement-interval', x1: mx - 7, x2: mx + 7, y1: Y(y), y2: Y(y) }, m);
    }
  }
  let offScale = false;
  const markAt = (key) => {
    const sign = offOf(mark, key);
    if (!sign) return [Y(mark[key]), m];
    const g = svg('g', { class: `off-scale ${key}-off-scale` }, m);
    svg('title', {}, g).textContent = fig.markOffTitle(key);
    offScale = true;
    return [edge(s, sign), g];
  };
  if (Number.isFinite(mark.simple) || offOf(mark, 'simple')) {
    const [y, parent] = markAt('simple');
    svg('circle', { class: 'simple-mark', cx: mx, cy: y, r: 5 }, parent);
  }
  if (Number.isFinite(mark.recommended) || offOf(mark, 'recommended')) {
    const [y, parent] = markAt('recommended');
    svg('path', { class: 'recommended-mark', d: `M${mx},${y - 7}L${mx + 7},${y}L${mx},${y + 7}L${mx - 7},${y}Z` }, parent);
  }
  const right = mx > margin.left + pw - 40;
  // The label keeps clear of marks on the top edge.
  const above = fig.rows.concat([mark]).some((r) => offOf(r, 'simple') > 0 || offOf(r, 'recommended') > 0);
  svg('text', {
    class: 'measurement-label', x: mx + (right ? -6 : 6), y: margin.top + (above ? 24 : 14),
    'text-anchor': right ? 'end' : 'start',
  }, m).textContent = fig.markLabel;
  return offScale;
}

// The whole plot of a figure for a width.
function render(fig, width, prefix) {
  const s = scales(fig, frame(width));
  const { margin, pw, ph, height } = s;
  const root = svg('svg', {
    width, height, viewBox: `0 0 ${width} ${height}`, role: 'img',
    'aria-labelledby': `${prefix}-svg-title ${prefix}-svg-desc`,
  });
  svg('title', { id: `${prefix}-svg-title` }, root).textContent = fig.title;
  svg('desc', { id: `${prefix}-svg-desc` }, root).textContent = fig.desc;
  const clip = svg('clipPath', { id: `${prefix}-clip` }, svg('defs', {}, root));
  svg('rect', { x: margin.left, y: margin.top, width: pw, height: ph }, clip);
  drawAxes(root, s, fig.labels);
  const curves = svg('g', { 'clip-path': `url(#${prefix}-clip)` }, root);
  drawBelt(curves, fig, s);
  drawLine(curves, fig.rows, 'simple', s);
  drawLine(curves, fig.rows, 'recommended', s);
  const offRows = drawOffScale(root, fig, s);
  const offMark = drawMeasurement(root, fig, s);
  return { root, offScale: offRows || offMark };
}

// A plot in its container: shows a figure, redrawn at the container's new width when it
// changes, or says why there is none. `prefix` names the ids inside its SVG.
export class Plot {
  constructor(container, prefix) {
    this.container = container;
    this.prefix = prefix;
    this.describe = null;
    this.pending = false;
    if (typeof ResizeObserver === 'function') {
      new ResizeObserver(() => this.redraw()).observe(container);
    }
  }

  // Shows the figure describe(width) gives for the container's width (a figure may draw more
  // rows on a wider plot).
  show(describe) {
    this.describe = describe;
    this.draw();
  }

  redraw() {
    if (this.pending || !this.describe) return;
    this.pending = true;
    requestAnimationFrame(() => {
      this.pending = false;
      if (this.describe) this.draw();
    });
  }

  clear(why) {
    this.describe = null;
    this.container.closest('figure').classList.add('empty');
    this.container.replaceChildren();
    const p = document.createElement('p');
    p.className = 'plot-empty';
    p.textContent = `No plot: ${why.replace(/^not computed: /, '')}.`;
    this.container.appendChild(p);
  }

  draw() {
    const width = Math.max(280, Math.floor(this.container.clientWidth || 640));
    const fig = this.describe(width);
    const { root, offScale } = render(fig, width, this.prefix);
    if (fig.offLegend) document.getElementById(fig.offLegend).hidden = !offScale;
    this.container.closest('figure').classList.remove('empty');
    this.container.replaceChildren(root);
  }
}
