// The page: reads the three inputs as the console reads typed values, computes with the library
// compiled to WebAssembly (uplimit.js and uplimit.wasm, built by scripts/build_web.sh), shows the
// results in the console's form, keeps the inputs in the address, and draws the plot.
'use strict';

(() => {
  const FIELDS = ['cl', 'x0', 'sigma'];
  const NAMES = { cl: 'CL', x0: 'X0', sigma: 'sigma' };
  const DEFAULTS = { cl: '0.9', x0: '0', sigma: '1' };

  // The kinds of status of uplimit_message: F for a value that cannot be read, M for a fault of
  // the arithmetic, A for the library's own (an end of the unified interval beyond doubles).
  const KIND_READ = 'F'.charCodeAt(0);
  const KIND_FAULT = 'M'.charCodeAt(0);
  const KIND_ARGUMENT = 'A'.charCodeAt(0);
  const NOTICE = "isn't calculated: for x > 0 the Gaussian is 0";
  const UPLIMIT_OK = 0;
  const UPLIMIT_OVERFLOW = 6104;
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

  // ---------------------------------------------------------------------------------------
  // The library through its C interface (include/uplimit/uplimit.h).

  class Calculator {
    constructor(module) {
      this.m = module;
      this.scratch = module._malloc(32); // the result struct, then two doubles at +16 and +24
      this.text = 0;
      this.textRoom = 0;
      this.encoder = new TextEncoder();
    }

    // The heap views are replaced when the memory grows: always taken afresh.
    get u8() { return this.m.HEAPU8; }
    get f32() { return this.m.HEAPF32; }
    get f64() { return this.m.HEAPF64; }

    // The UTF-8 bytes of text in the module's memory: [pointer, length], or null when there is
    // no room for them.
    put(text) {
      const bytes = this.encoder.encode(text);
      if (bytes.length > this.textRoom) {
        if (this.text) this.m._free(this.text);
        this.text = this.m._malloc(Math.max(bytes.length, 64));
        this.textRoom = this.text ? Math.max(bytes.length, 64) : 0;
        if (!this.text) return null;
      }
      this.u8.set(bytes, this.text);
      return [this.text, bytes.length];
    }

    // The Real the console stores for a typed value: {status, value}.
    readReal(text) {
      const where = this.put(text);
      if (!where) return { status: 6103, value: NaN };
      const status = this.m._uplimit_read_real(where[0], where[1], this.scratch);
      return { status, value: status === UPLIMIT_OK ? this.f32[this.scratch >> 2] : NaN };
    }

    // The same text as a double (for the unified interval): {status, value}.
    readDouble(text) {
      const where = this.put(text);
      if (!where) return { status: 6103, value: NaN };
      const at = this.scratch + 16;
      const status = this.m._uplimit_read_double(where[0], where[1], at);
      return { status, value: status === UPLIMIT_OK ? this.f64[at >> 3] : NaN };
    }

    // The library's words for a status (uplimit_message, which every front end shares), or
    // null for a pair without words. The words are ASCII.
    message(kind, number) {
      const at = this.m._uplimit_message(kind, number);
      if (!at) return null;
      const u8 = this.u8;
      let end = at;
      while (u8[end] !== 0) end += 1;
      return String.fromCharCode(...u8.subarray(at, end));
    }

    // One pass of the console: {status, simple, recommended (NaN for the notice)}.
    compute(cl, x0, sigma) {
      const status = this.m._uplimit_compute(cl, x0, sigma, this.scratch);
      if (status !== UPLIMIT_OK) return { status, simple: NaN, recommended: NaN };
      const i = this.scratch >> 2;
      return { status, simple: this.f32[i], recommended: this.f32[i + 1] };
    }

    // The console's value field of a Real, blanks trimmed.
    field(x) {
      this.m._uplimit_format_field(x, this.scratch);
      return String.fromCharCode(...this.u8.subarray(this.scratch, this.scratch + 15)).trim();
    }

    // The Bayesian (recommended) limit in double precision: {status, value}.
    gaussBayes(cl, x0, sigma) {
      const at = this.scratch + 16;
      const status = this.m._uplimit_gauss_bayes(cl, x0, sigma, at);
      return { status, value: status === UPLIMIT_OK ? this.f64[at >> 3] : NaN };
    }

    unified(cl, x0, sigma) {
      const lo = this.scratch + 16;
      const hi = this.scratch + 24;
      const status = this.m._uplimit_unified_interval(cl, x0, sigma, lo, hi);
      if (status !== UPLIMIT_OK) return { status, lower: NaN, upper: NaN };
      return { status, lower: this.f64[lo >> 3], upper: this.f64[hi >> 3] };
    }
  }

  // A double in the console's form: its exact value rounded to 17 significant digits, then to
  // seven, each half up on the magnitude; fixed form when that rounded value lies in
  // 1 <= |x| < 1e7 (six decimals), else d.ddddddE+XX. The form follows the rounding so that
  // 0.99999997 shows as 1.000000, as 1 does: one value, one form. (The console's own field
  // takes a Real; no Real carries into the next power of ten at either end of the fixed range,
  // so for every Real this is that field.)
  function consoleForm(x) {
    if (x === 0) return '0.000000E+00';
    if (!Number.isFinite(x)) return String(x);
    // toExponential rounds the exact binary value and takes the larger candidate at a tie.
    const [mantissa, exponent] = Math.abs(x).toExponential(16).split('e');
    const digits = mantissa.replace('.', '');
    const exp10 = Number(exponent) + 1; // |x| = 0.d1d2d3... * 10^exp10
    let q = Number(digits.slice(0, 7)) + (digits[7] >= '5' ? 1 : 0);
    let e = exp10;
    if (q === 1e7) {
      q = 1e6;
      e += 1;
    }
    const seven = String(q);
    let text;
    if (e >= 1 && e <= 7) {
      const places = seven + '000000';
      text = `${places.slice(0, e)}.${places.slice(e, e + 6)}`;
    } else {
      const shown = e - 1;
      text = `${seven[0]}.${seven.slice(1)}E${shown < 0 ? '-' : '+'}${String(Math.abs(shown)).padStart(2, '0')}`;
    }
    return (x < 0 ? '-' : '') + text;
  }

  // ---------------------------------------------------------------------------------------
  // The calculation of the page: inputs in, everything shown out.

  // Everything the page shows for the three typed texts.
  function evaluate(calc, texts) {
    const reals = {};
    const doubles = {};
    const readErrors = {};
    for (const f of FIELDS) {
      const r = calc.readReal(texts[f]);
      if (r.status !== UPLIMIT_OK) {
        readErrors[f] = `F${r.status}: ${calc.message(KIND_READ, r.status) || 'value cannot be read'}`;
        continue;
      }
      const d = calc.readDouble(texts[f]);
      if (d.status !== UPLIMIT_OK) {
        readErrors[f] = `F${d.status}: ${calc.message(KIND_READ, d.status) || 'value cannot be read'}`;
        continue;
      }
      reals[f] = r.value;
      doubles[f] = d.value;
    }
    if (Object.keys(readErrors).length > 0) return { readErrors };

    const pass = calc.compute(reals.cl, reals.x0, reals.sigma);
    if (pass.status !== UPLIMIT_OK) {
      const fault = `M${pass.status}: ${calc.message(KIND_FAULT, pass.status) || 'floating-point error'}`;
      return { readErrors, fault, reals, doubles };
    }
    const unified = calc.unified(doubles.cl, doubles.x0, doubles.sigma);
    const bayes = calc.gaussBayes(doubles.cl, doubles.x0, doubles.sigma);
    return { readErrors, reals, doubles, pass, unified, bayes };
  }

  // Why the unified interval is not given for these inputs.
  function unifiedRefusal(calc, doubles, status) {
    if (status === UPLIMIT_OVERFLOW) return `not given: ${calc.message(KIND_ARGUMENT, status)}`;
    if (!(doubles.cl >= 0.5)) return 'not defined for CL below 0.5';
    if (!(doubles.cl < 1)) return 'needs CL below 1';
    return 'needs sigma above 0';
  }

  // Why the accurate recommended limit is not given for these inputs.
  function bayesRefusal(doubles) {
    if (!(doubles.cl > 0 && doubles.cl < 1)) return 'not given: needs CL between 0 and 1';
    return 'not given: needs sigma above 0';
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

  function setText(id, text) {
    const el = document.getElementById(id);
    if (el.textContent !== text) el.textContent = text;
    return el;
  }

  function show(calc, texts, plot) {
    const v = evaluate(calc, texts);
    for (const f of FIELDS) {
      const message = v.readErrors[f] || (f === 'sigma' && v.fault) || '';
      setText(`${f}-error`, message);
      document.getElementById(f).setAttribute('aria-invalid', message ? 'true' : 'false');
    }
    const simple = document.getElementById('simple');
    const recommended = document.getElementById('recommended');
    const unified = document.getElementById('unified');
    const consoleLine = document.getElementById('recommended-console');
    const differs = document.getElementById('recommended-differs');
    delete unified.dataset.lower;
    delete unified.dataset.upper;
    delete recommended.dataset.value;
    for (const el of [simple, recommended, unified]) el.classList.remove('refused', 'notice');
    consoleLine.classList.remove('marked');
    differs.hidden = true;

    const bad = FIELDS.filter((f) => v.readErrors[f]);
    if (bad.length > 0 || v.fault) {
      const why = bad.length > 0
        ? `not computed: ${bad.map((f) => `${v.readErrors[f].split(':')[0]} in ${NAMES[f]}`).join(', ')}`
        : `not computed: ${v.fault.split(':')[0]} (see sigma)`;
      for (const el of [simple, recommended, unified]) {
        el.textContent = why;
        el.classList.add('refused');
      }
      setText('recommended-console-value', why);
      setText('status', bad.length > 0 ? 'A value cannot be read: see the message beside it.'
        : 'The calculation faults for these values: see the message beside sigma.');
      document.getElementById('far-out').hidden = true;
      plot.clear(why);
      return;
    }

    simple.textContent = calc.field(v.pass.simple);
    // The fields stay the console's; a far-out value among them is said to be no limit.
    const far = [['Simple procedure', v.pass.simple], ['PDG recommendation', v.pass.recommended]]
      .filter(([, x]) => Number.isFinite(x) && farOut(x, v.reals.x0, v.reals.sigma) !== 0);
    const farNote = document.getElementById('far-out');
    farNote.hidden = far.length === 0;
    setText('far-out', far.length === 0 ? ''
      : `${far.map(([name, x]) => `${name} ${calc.field(x)}`).join(' and ')}: ${FAR_OUT}.`);
    // The answer is the accurate limit; the console's own value stays beside it, marked where
    // it is off by more than the console promises (far below zero, where its single precision
    // runs out).
    const accurate = v.bayes.status === UPLIMIT_OK;
    if (accurate) {
      recommended.textContent = consoleForm(v.bayes.value);
      recommended.dataset.value = String(v.bayes.value);
    } else {
      recommended.textContent = bayesRefusal(v.doubles);
      recommended.classList.add('refused');
    }
    setText('recommended-console-value', Number.isNaN(v.pass.recommended)
      ? `its notice "${NOTICE}"` : calc.field(v.pass.recommended));
    if (accurate && consoleDiffers(v.pass.recommended, v.bayes.value, v.reals.x0, v.reals.sigma)) {
      consoleLine.classList.add('marked');
      differs.hidden = false;
    }
    if (v.unified.status === UPLIMIT_OK) {
      unified.textContent = `[${consoleForm(v.unified.lower)}, ${consoleForm(v.unified.upper)}]`;
      // The full doubles, for whoever wants more than seven digits.
      unified.dataset.lower = String(v.unified.lower);
      unified.dataset.upper = String(v.unified.upper);
    } else {
      unified.textContent = unifiedRefusal(calc, v.doubles, v.unified.status);
      unified.classList.add('notice');
    }
    setText('status', 'Computed in this page.');
    plot.draw(calc, v);
  }

  // ---------------------------------------------------------------------------------------
  // The plot: the limits and the unified belt against X0 at the chosen CL and sigma.

  const SVG = 'http://www.w3.org/2000/svg';
  function svg(name, attrs, parent) {
    const el = document.createElementNS(SVG, name);
    for (const [k, val] of Object.entries(attrs || {})) el.setAttribute(k, String(val));
    if (parent) parent.appendChild(el);
    return el;
  }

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
  function tickLabel(t, step) {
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

  // The axes of a plot: the grid and tick labels of both axes, the frame and the two axis labels
  // (the vertical one shorter on a small screen). `plot` holds the scales X and Y, the margin,
  // the plot's width pw and height ph and the whole height.
  function drawAxes(root, plot, xt, yt, labels, small) {
    const { X, Y, margin, pw, ph, height } = plot;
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
      transform: `translate(${small ? 13 : 16} ${margin.top + ph / 2}) rotate(-90)`,
    }, axes).textContent = small ? labels.yShort : labels.y;
  }

  // The X0 range: around zero, where the three answers part, and wide enough to show the
  // measurement; a measurement far from zero is shown in its own neighbourhood, at least a
  // billionth of its size wide (sigma may be far below what a double resolves at X0).
  function domain(x0, s) {
    if (x0 >= -6 * s && x0 <= 10 * s) return [Math.min(-3 * s, x0 - 1.5 * s), Math.max(4 * s, x0 + 1.5 * s)];
    const half = Math.max(4 * s, Math.abs(x0) * 1e-9);
    return [x0 - half, x0 + half];
  }

  class Plot {
    constructor(container) {
      this.container = container;
      this.last = null;
      this.pending = false;
      if (typeof ResizeObserver === 'function') {
        new ResizeObserver(() => this.redraw()).observe(container);
      }
    }

    redraw() {
      if (this.pending || !this.last) return;
      this.pending = true;
      requestAnimationFrame(() => {
        this.pending = false;
        if (this.last) this.draw(...this.last);
      });
    }

    clear(why) {
      this.last = null;
      this.container.closest('figure').classList.add('empty');
      this.container.replaceChildren();
      const p = document.createElement('p');
      p.className = 'plot-empty';
      p.textContent = `No plot: ${why.replace(/^not computed: /, '')}.`;
      this.container.appendChild(p);
    }

    draw(calc, v) {
      this.last = [calc, v];
      const width = Math.max(280, Math.floor(this.container.clientWidth || 640));
      const height = Math.round(Math.min(440, Math.max(280, width * 0.62)));
      const small = width < 480;
      const margin = { left: 0, right: 24, top: 14, bottom: small ? 44 : 50 };
      const ph = height - margin.top - margin.bottom;

      const { reals, doubles } = v;
      const s = Math.abs(doubles.sigma);
      const [xlo, xhi] = domain(doubles.x0, s);
      const n = Math.max(60, Math.min(320, Math.round(width / 2)));
      // A far-out value of the console is kept apart (in off) and drawn as a mark at the
      // frame's edge: taken as a point, it would set the scale 1e10 sigma high and flatten
      // every curve onto zero.
      const limits = (x, simple, recommended) => {
        const off = {
          simple: farOut(simple, x, reals.sigma),
          recommended: farOut(recommended, x, reals.sigma),
        };
        return {
          simple: off.simple ? NaN : simple,
          recommended: off.recommended ? NaN : recommended,
          off,
          far: { simple, recommended },
        };
      };
      const rows = [];
      for (let i = 0; i <= n; i++) {
        const x = xlo + ((xhi - xlo) * i) / n;
        const p = calc.compute(reals.cl, x, reals.sigma);
        const u = calc.unified(doubles.cl, x, doubles.sigma);
        const bayes = calc.gaussBayes(doubles.cl, x, doubles.sigma);
        const ok = p.status === UPLIMIT_OK;
        rows.push({
          x,
          ...limits(x, ok ? p.simple : NaN, bayes.value),
          lower: u.status === UPLIMIT_OK ? u.lower : NaN,
          upper: u.status === UPLIMIT_OK ? u.upper : NaN,
        });
      }
      const mark = {
        x: doubles.x0,
        ...limits(reals.x0, v.pass.simple, v.bayes.value),
        lower: v.unified.lower,
        upper: v.unified.upper,
      };
      const ys = [0];
      for (const r of rows.concat([mark])) {
        for (const y of [r.simple, r.recommended, r.lower, r.upper]) if (Number.isFinite(y)) ys.push(y);
      }
      let ylo = Math.min(...ys);
      let yhi = Math.max(...ys);
      if (!(yhi > ylo)) yhi = ylo + 1; // all zero: 0 is among them
      const pad = (yhi - ylo) * 0.05;
      ylo -= ylo < 0 ? pad : 0;
      yhi += pad;

      // The left margin holds the axis label and the widest tick label of the y axis.
      const yt = axisTicks(ylo, yhi, ph, 50, 0); // stacked: the label's length does not matter
      const widestY = Math.max(...yt.values.map((t) => tickLabel(t, yt.step).length));
      margin.left = (small ? 30 : 36) + Math.max(3, widestY) * 7;
      const pw = width - margin.left - margin.right;
      const X = (x) => margin.left + ((x - xlo) / (xhi - xlo)) * pw;
      const Y = (y) => margin.top + (1 - (y - ylo) / (yhi - ylo)) * ph;
      const fmt = (x) => calc.field(x);

      const root = svg('svg', {
        width, height, viewBox: `0 0 ${width} ${height}`, role: 'img',
        'aria-labelledby': 'plot-svg-title plot-svg-desc',
      });
      svg('title', { id: 'plot-svg-title' }, root).textContent =
        `Upper limits and unified interval against X0 at CL ${fmt(reals.cl)}, sigma ${fmt(reals.sigma)}`;
      const unifiedText = Number.isFinite(mark.lower)
        ? `, unified interval from ${consoleForm(mark.lower)} to ${consoleForm(mark.upper)}` : '';
      const xLabel = (x) => tickLabel(x, (xhi - xlo) / 100);
      const farText = (key) => `${fmt(mark.far[key])} (off scale: ${FAR_OUT})`;
      const simpleText = mark.off.simple ? farText('simple') : fmt(mark.simple);
      const recText = mark.off.recommended ? farText('recommended')
        : Number.isFinite(mark.recommended) ? consoleForm(mark.recommended) : 'not given';
      svg('desc', { id: 'plot-svg-desc' }, root).textContent =
        `X0 from ${xLabel(xlo)} to ${xLabel(xhi)}. ` +
        `At your X0 = ${fmt(reals.x0)}: simple limit ${simpleText}, ` +
        `recommended limit ${recText}${unifiedText}.`;
      const clipId = 'plot-clip';
      const defs = svg('defs', {}, root);
      const clip = svg('clipPath', { id: clipId }, defs);
      svg('rect', { x: margin.left, y: margin.top, width: pw, height: ph }, clip);

      // Axes, grid and tick labels.
      const xt = axisTicks(xlo, xhi, pw, 80, 7.5);
      drawAxes(root, { X, Y, margin, pw, ph, height }, xt, yt, {
        x: 'measured value X0', y: 'upper limit or interval on the true value', yShort: 'limit on the true value',
      }, small);

      const curves = svg('g', { 'clip-path': `url(#${clipId})` }, root);
      // The belt: the region between the two ends of the unified interval.
      const belt = rows.filter((r) => Number.isFinite(r.lower) && Number.isFinite(r.upper));
      if (belt.length > 1) {
        const top = belt.map((r) => `${X(r.x).toFixed(2)},${Y(r.upper).toFixed(2)}`);
        const bottom = belt.slice().reverse().map((r) => `${X(r.x).toFixed(2)},${Y(r.lower).toFixed(2)}`);
        svg('polygon', { class: 'belt', points: top.concat(bottom).join(' ') }, curves);
        svg('polyline', { class: 'belt-edge', points: top.join(' ') }, curves);
        svg('polyline', { class: 'belt-edge', points: bottom.slice().reverse().join(' ') }, curves);
      }
      // A limit as a line, broken where it is not given (the notice, a fault).
      const line = (key, cls) => {
        let d = '';
        let pen = false;
        for (const r of rows) {
          if (!Number.isFinite(r[key])) {
            pen = false;
            continue;
          }
          d += `${pen ? 'L' : 'M'}${X(r.x).toFixed(2)},${Y(r[key]).toFixed(2)}`;
          pen = true;
        }
        if (d) svg('path', { class: cls, d }, curves);
      };
      line('simple', 'simple');
      line('recommended', 'recommended');

      // Far-out values: small triangles on the frame's edge, pointing off the plot, one group
      // (with its title) for each run of X0 where the console gives them.
      const edge = (sign) => (sign > 0 ? margin.top : margin.top + ph);
      const arrow = (x, sign) => `M${x.toFixed(2)},${edge(sign).toFixed(2)}l5,${8 * sign}h-10Z`;
      let offScale = false;
      for (const [key, name] of [['simple', 'Simple procedure'], ['recommended', 'PDG recommendation']]) {
        for (let i = 0; i < rows.length;) {
          const sign = rows[i].off[key];
          let j = i;
          while (j + 1 < rows.length && rows[j + 1].off[key] === sign) j += 1;
          if (sign !== 0) {
            const g = svg('g', { class: `off-scale ${key}-off-scale` }, root);
            const first = fmt(rows[i].far[key]);
            const last = fmt(rows[j].far[key]);
            const values = last !== first ? `${first} to ${last}` : first;
            svg('title', {}, g).textContent = `${name} off scale for X0 from ${xLabel(rows[i].x)} ` +
              `to ${xLabel(rows[j].x)}: ${values}, ${FAR_OUT}`;
            let d = '';
            let at = -Infinity;
            for (let k = i; k <= j; k++) {
              const x = X(rows[k].x);
              if (x - at >= 10 || k === j) {
                d += arrow(x, sign);
                at = x;
              }
            }
            svg('path', { class: 'off-scale-arrow', d }, g);
            offScale = true;
          }
          i = j + 1;
        }
      }

      // The measurement: a vertical line at X0, the unified interval on it and the two limits.
      const m = svg('g', { class: 'measurement' }, root);
      const mx = X(mark.x);
      svg('line', { class: 'measurement-line', x1: mx, x2: mx, y1: margin.top, y2: margin.top + ph }, m);
      if (Number.isFinite(mark.lower)) {
        svg('line', { class: 'measurement-interval', x1: mx, x2: mx, y1: Y(mark.lower), y2: Y(mark.upper) }, m);
        for (const y of [mark.lower, mark.upper]) {
          svg('line', { class: 'measurement-interval', x1: mx - 7, x2: mx + 7, y1: Y(y), y2: Y(y) }, m);
        }
      }
      // A far-out value at the measurement: its marker sits on the frame's edge, titled.
      const markAt = (key) => {
        if (!mark.off[key]) return [Y(mark[key]), m];
        const g = svg('g', { class: `off-scale ${key}-off-scale` }, m);
        const name = key === 'simple' ? 'Simple procedure' : 'PDG recommendation';
        svg('title', {}, g).textContent = `${name} at your X0 off scale: ${farText(key)}`;
        offScale = true;
        return [edge(mark.off[key]), g];
      };
      if (Number.isFinite(mark.simple) || mark.off.simple) {
        const [y, parent] = markAt('simple');
        svg('circle', { class: 'simple-mark', cx: mx, cy: y, r: 5 }, parent);
      }
      if (Number.isFinite(mark.recommended) || mark.off.recommended) {
        const [y, parent] = markAt('recommended');
        svg('path', { class: 'recommended-mark', d: `M${mx},${y - 7}L${mx + 7},${y}L${mx},${y + 7}L${mx - 7},${y}Z` }, parent);
      }
      const right = mx > margin.left + pw - 40;
      // The label keeps clear of marks on the top edge.
      const above = rows.concat([mark]).some((r) => r.off.simple > 0 || r.off.recommended > 0);
      svg('text', {
        class: 'measurement-label', x: mx + (right ? -6 : 6), y: margin.top + (above ? 24 : 14),
        'text-anchor': right ? 'end' : 'start',
      }, m).textContent = 'your X0';

      document.getElementById('legend-off-scale').hidden = !offScale;
      this.container.closest('figure').classList.remove('empty');
      this.container.replaceChildren(root);
    }
  }

  // ---------------------------------------------------------------------------------------
  // The counts panel: n events counted over an expected background b. The inputs are read on
  // this thread (quick); the limits, the plot's rows and the expected band come from worker.js,
  // so that no calculation, however long, holds up typing.

  const COUNT_FIELDS = ['cl', 'n', 'b'];
  const COUNT_NAMES = { cl: 'CL', n: 'n', b: 'b' };
  const COUNT_DEFAULTS = { cl: '0.9', n: '3', b: '1' };
  const BAND = ['mean', 'median', 'minus2', 'minus1', 'plus1', 'plus2'];
  // How long the expected band may take before the page says why it is waiting.
  const SLOW_MS = 400;
  const countInput = (f) => document.getElementById(`counts-${f}`);

  // A count: digits alone, blanks around them allowed. {value} or {error}.
  function readCount(calc, text) {
    const t = text.replace(/^[ \t]+|[ \t]+$/g, '');
    if (/^[0-9]+$/.test(t)) {
      const value = Number(t);
      if (Number.isSafeInteger(value)) return { value };
      return { error: `n is too large: at most ${Number.MAX_SAFE_INTEGER}` };
    }
    const d = calc.readDouble(text);
    if (d.status !== UPLIMIT_OK) {
      return { error: t === '' ? 'n is empty: type the number of events counted (0, 1, 2, …)'
        : 'n is not a number: type the number of events counted (0, 1, 2, …)' };
    }
    if (d.value < 0 || Object.is(d.value, -0)) return { error: 'n cannot be negative: a count is 0, 1, 2, …' };
    if (!Number.isInteger(d.value)) return { error: `n must be a whole number of events, not ${t}` };
    return { error: `n must be written in digits alone (0, 1, 2, …), not ${t}` };
  }

  // The three inputs: {values} or {errors: {field: message}}.
  function readCounts(calc, t) {
    const errors = {};
    const values = {};
    for (const f of ['cl', 'b']) {
      const d = calc.readDouble(t[f]);
      if (d.status !== UPLIMIT_OK) {
        errors[f] = `F${d.status}: ${calc.message(KIND_READ, d.status) || 'value cannot be read'}`;
      } else if (f === 'cl' && !(d.value > 0 && d.value < 1)) {
        errors[f] = 'CL must lie between 0 and 1 (neither 0 nor 1)';
      } else if (f === 'b' && d.value < 0) {
        errors[f] = 'b cannot be negative: an expected background is 0 or more';
      } else {
        values[f] = d.value;
      }
    }
    const n = readCount(calc, t.n);
    if (n.error) errors.n = n.error;
    else values.n = n.value;
    return Object.keys(errors).length > 0 ? { errors } : { values };
  }

  class CountsPanel {
    constructor(calc) {
      this.calc = calc;
      this.plot = new CountsPlot(document.getElementById('counts-plot'));
      this.panel = document.getElementById('panel-counts');
      this.worker = null;
      this.busy = false;
      this.id = 0;
      this.slow = 0;
    }

    // A fresh worker; the old one, if busy with an outdated request, is simply ended.
    startWorker() {
      if (this.worker) this.worker.terminate();
      this.worker = new Worker('worker.js');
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

    texts() {
      const t = {};
      for (const f of COUNT_FIELDS) t[f] = countInput(f).value;
      return t;
    }

    update() {
      const t = this.texts();
      const read = readCounts(this.calc, t);
      for (const f of COUNT_FIELDS) {
        const message = (read.errors && read.errors[f]) || '';
        setText(`counts-${f}-error`, message);
        countInput(f).setAttribute('aria-invalid', message ? 'true' : 'false');
      }
      this.id += 1;
      clearTimeout(this.slow);
      const outputs = ['classical', 'bayes', 'unified'].map((k) => document.getElementById(`counts-${k}`));
      if (read.errors) {
        // An outdated calculation is of no use: end it.
        if (this.busy) this.startWorker();
        const bad = COUNT_FIELDS.filter((f) => read.errors[f]);
        const why = `not computed: ${bad.map((f) => `see ${COUNT_NAMES[f]}`).join(', ')}`;
        for (const el of outputs) {
          el.textContent = why;
          el.classList.add('refused');
        }
        for (const k of BAND) setText(`counts-expected-${k}`, '–');
        setText('counts-expected-status', '');
        setText('counts-status', 'A value cannot be used: see the message beside it.');
        this.plot.clear(why);
        this.panel.dataset.answers = 'refused';
        this.panel.dataset.expected = 'refused';
        return t;
      }
      if (!this.worker || this.busy) this.startWorker();
      this.busy = true;
      this.request = { id: this.id, ...read.values };
      this.panel.dataset.answers = 'pending';
      this.panel.dataset.expected = 'pending';
      setText('counts-status', 'Computing…');
      setText('counts-expected-status', 'Computing the expected band…');
      this.slow = setTimeout(() => {
        setText('counts-expected-status', `Still computing the expected band: it sums over every ` +
          `likely count of the background, and for b = ${read.values.b} that takes a while ` +
          '(about a second at the largest, b = 1e5). The answers above do not wait for it.');
      }, SLOW_MS);
      this.worker.postMessage(this.request);
      return t;
    }

    // The words for a status of the library, where a limit is not given.
    refusal(status) {
      return `not given: ${this.calc.message(KIND_ARGUMENT, status) || `status ${status}`}`;
    }

    receive(m) {
      if (m.part === 'failed') {
        this.fail(`its WebAssembly module did not start (${m.why})`);
        return;
      }
      if (m.id !== this.id) return; // an outdated request's answer
      const { cl, n, b } = this.request;
      if (m.part === 'answers') {
        const show = (id, r, text) => {
          const el = document.getElementById(id);
          el.classList.toggle('refused', r.status !== UPLIMIT_OK);
          el.textContent = r.status === UPLIMIT_OK ? text : this.refusal(r.status);
          // The full doubles, for whoever wants more than seven digits.
          if (r.status === UPLIMIT_OK) el.dataset.value = JSON.stringify('value' in r ? r.value : [r.lower, r.upper]);
          else delete el.dataset.value;
        };
        show('counts-classical', m.classical, consoleForm(m.classical.value));
        show('counts-bayes', m.bayes, consoleForm(m.bayes.value));
        show('counts-unified', m.unified, `[${consoleForm(m.unified.lower)}, ${consoleForm(m.unified.upper)}]`);
        setText('counts-status', `CL ${cl}, n = ${n} counted, background b = ${b}.`);
        this.answers = m;
        this.panel.dataset.answers = 'done';
      } else if (m.part === 'plot') {
        this.plot.draw({ cl, n, b, rows: m.rows, answers: this.answers });
      } else if (m.part === 'expected') {
        clearTimeout(this.slow);
        this.busy = false;
        for (const k of BAND) {
          setText(`counts-expected-${k}`, m.status === UPLIMIT_OK ? consoleForm(m.band[k]) : '–');
        }
        setText('counts-expected-status', m.status === UPLIMIT_OK ? ''
          : this.refusal(m.status));
        this.panel.dataset.expected = 'done';
      }
    }
  }

  // The plot of the counts panel: at each count near n and b, the unified interval as a bar
  // and the two upper limits as points joined by lines, the observed n marked.
  class CountsPlot extends Plot {
    draw(data) {
      this.last = [data];
      const width = Math.max(280, Math.floor(this.container.clientWidth || 640));
      const height = Math.round(Math.min(440, Math.max(280, width * 0.62)));
      const small = width < 480;
      const margin = { left: 0, right: 24, top: 14, bottom: small ? 44 : 50 };
      const ph = height - margin.top - margin.bottom;
      const { rows, n, cl, b } = data;
      const xlo = rows[0].n - 0.5;
      const xhi = rows[rows.length - 1].n + 0.5;
      const ys = [0];
      for (const r of rows) {
        for (const y of [r.classical, r.bayes, r.lower, r.upper]) if (Number.isFinite(y)) ys.push(y);
      }
      let ylo = Math.min(...ys);
      let yhi = Math.max(...ys);
      if (!(yhi > ylo)) yhi = ylo + 1;
      const pad = (yhi - ylo) * 0.05;
      ylo -= ylo < 0 ? pad : 0;
      yhi += pad;
      const yt = axisTicks(ylo, yhi, ph, 50, 0);
      const widestY = Math.max(...yt.values.map((t) => tickLabel(t, yt.step).length));
      margin.left = (small ? 30 : 36) + Math.max(3, widestY) * 7;
      const pw = width - margin.left - margin.right;
      const X = (x) => margin.left + ((x - xlo) / (xhi - xlo)) * pw;
      const Y = (y) => margin.top + (1 - (y - ylo) / (yhi - ylo)) * ph;

      const root = svg('svg', {
        width, height, viewBox: `0 0 ${width} ${height}`, role: 'img',
        'aria-labelledby': 'counts-svg-title counts-svg-desc',
      });
      svg('title', { id: 'counts-svg-title' }, root).textContent =
        `Upper limits and unified interval against the count n at CL ${cl}, background ${b}`;
      const at = rows.find((r) => r.n === n);
      const value = (x) => (Number.isFinite(x) ? consoleForm(x) : 'not given');
      svg('desc', { id: 'counts-svg-desc' }, root).textContent =
        `n from ${rows[0].n} to ${rows[rows.length - 1].n}. At your n = ${n}: classical limit ` +
        `${value(at.classical)}, Bayesian limit ${value(at.bayes)}, unified interval from ` +
        `${value(at.lower)} to ${value(at.upper)}.`;
      const defs = svg('defs', {}, root);
      svg('rect', { x: margin.left, y: margin.top, width: pw, height: ph }, svg('clipPath', { id: 'counts-clip' }, defs));

      // Whole counts only on the n axis.
      const xt = axisTicks(xlo, xhi, pw, 80, 7.5);
      const xticks = xt.step < 1 ? { values: xt.values.filter(Number.isInteger), step: 1 } : xt;
      drawAxes(root, { X, Y, margin, pw, ph, height }, xticks, yt, {
        x: 'counted events n', y: 'upper limit or interval on the signal s', yShort: 'limit on the signal s',
      }, small);

      const curves = svg('g', { 'clip-path': 'url(#counts-clip)' }, root);
      const bar = Math.max(2, Math.min(14, (0.6 * pw) / rows.length));
      for (const r of rows) {
        if (!Number.isFinite(r.lower) || !Number.isFinite(r.upper)) continue;
        svg('rect', {
          class: 'belt-bar', x: (X(r.n) - bar / 2).toFixed(2), y: Y(r.upper).toFixed(2),
          width: bar.toFixed(2), height: Math.max(1, Y(r.lower) - Y(r.upper)).toFixed(2),
        }, curves);
      }
      const line = (key, cls) => {
        let d = '';
        let pen = false;
        for (const r of rows) {
          if (!Number.isFinite(r[key])) {
            pen = false;
            continue;
          }
          d += `${pen ? 'L' : 'M'}${X(r.n).toFixed(2)},${Y(r[key]).toFixed(2)}`;
          pen = true;
        }
        if (d) svg('path', { class: cls, d }, curves);
      };
      line('classical', 'simple');
      line('bayes', 'recommended');

      const m = svg('g', { class: 'measurement' }, root);
      const mx = X(n);
      svg('line', { class: 'measurement-line', x1: mx, x2: mx, y1: margin.top, y2: margin.top + ph }, m);
      if (Number.isFinite(at.lower) && Number.isFinite(at.upper)) {
        svg('line', { class: 'measurement-interval', x1: mx, x2: mx, y1: Y(at.lower), y2: Y(at.upper) }, m);
        for (const y of [at.lower, at.upper]) {
          svg('line', { class: 'measurement-interval', x1: mx - 7, x2: mx + 7, y1: Y(y), y2: Y(y) }, m);
        }
      }
      if (Number.isFinite(at.classical)) svg('circle', { class: 'simple-mark', cx: mx, cy: Y(at.classical), r: 5 }, m);
      if (Number.isFinite(at.bayes)) {
        const y = Y(at.bayes);
        svg('path', { class: 'recommended-mark', d: `M${mx},${y - 7}L${mx + 7},${y}L${mx},${y + 7}L${mx - 7},${y}Z` }, m);
      }
      const right = mx > margin.left + pw - 40;
      svg('text', {
        class: 'measurement-label', x: mx + (right ? -6 : 6), y: margin.top + 14,
        'text-anchor': right ? 'end' : 'start',
      }, m).textContent = 'your n';

      this.container.closest('figure').classList.remove('empty');
      this.container.replaceChildren(root);
    }
  }

  // ---------------------------------------------------------------------------------------
  // The address carries the shown panel's inputs: index.html?cl=0.9&x0=1.2&sigma=0.5 opens the
  // Gaussian panel computed, index.html?cl=0.9&n=3&b=1.2 the counts panel.

  function readAddress() {
    const params = new URLSearchParams(window.location.search);
    const counts = (params.has('n') || params.has('b')) && !params.has('x0') && !params.has('sigma');
    for (const f of FIELDS) {
      document.getElementById(f).value = !counts && params.has(f) ? params.get(f) : DEFAULTS[f];
    }
    for (const f of COUNT_FIELDS) {
      countInput(f).value = counts && params.has(f) ? params.get(f) : COUNT_DEFAULTS[f];
    }
    return counts ? 'counts' : 'gauss';
  }

  function writeAddress(fields, texts) {
    const params = new URLSearchParams();
    for (const f of fields) params.set(f, texts[f]);
    const search = `?${params.toString()}`;
    if (window.location.search !== search) {
      window.history.replaceState(null, '', `${window.location.pathname}${search}${window.location.hash}`);
    }
  }

  function texts() {
    const t = {};
    for (const f of FIELDS) t[f] = document.getElementById(f).value;
    return t;
  }

  // The two panels as tabs: one shown at a time, the arrow keys move between the tabs.
  const PANELS = ['gauss', 'counts'];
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

  function start() {
    const first = readAddress();
    selectPanel(first, false);
    const plot = new Plot(document.getElementById('plot'));
    for (const id of ['inputs', 'counts-inputs']) {
      document.getElementById(id).addEventListener('submit', (e) => e.preventDefault());
    }
    const failed = (why) => {
      const text = `The calculator could not start: ${why}. Open the page through a web ` +
        'server (for example python3 -m http.server in its folder), not as a file.';
      setText('status', text);
      setText('counts-status', text);
      for (const id of ['simple', 'recommended', 'unified', 'counts-classical', 'counts-bayes',
        'counts-unified']) setText(id, 'not available');
      plot.clear('not computed: the calculator could not start');
      document.documentElement.dataset.state = 'failed';
    };
    if (typeof createUplimit !== 'function' || typeof WebAssembly !== 'object') {
      failed('its WebAssembly module is missing');
      return;
    }
    createUplimit().then((module) => {
      const calc = new Calculator(module);
      const counts = new CountsPanel(calc);
      // For the console of the browser's developer tools, and the page's tests.
      window.uplimit = { calculator: calc, evaluate: (t) => evaluate(calc, t), consoleForm };
      const update = () => {
        const t = texts();
        show(calc, t, plot);
        writeAddress(FIELDS, t);
      };
      const updateCounts = () => writeAddress(COUNT_FIELDS, counts.update());
      for (const f of FIELDS) document.getElementById(f).addEventListener('input', update);
      for (const f of COUNT_FIELDS) countInput(f).addEventListener('input', updateCounts);
      const choose = (name, focus) => {
        if (document.documentElement.dataset.panel === name) return;
        selectPanel(name, focus);
        // The address follows the shown panel; its results are already there.
        if (name === 'gauss') writeAddress(FIELDS, texts());
        else writeAddress(COUNT_FIELDS, counts.texts());
      };
      for (const p of PANELS) {
        const tab = document.getElementById(`tab-${p}`);
        tab.addEventListener('click', () => choose(p, true));
        tab.addEventListener('keydown', (e) => {
          const i = PANELS.indexOf(p);
          const next = { ArrowRight: i + 1, ArrowLeft: i - 1, Home: 0, End: PANELS.length - 1 }[e.key];
          if (next === undefined) return;
          e.preventDefault();
          choose(PANELS[(next + PANELS.length) % PANELS.length], true);
        });
      }
      // Both panels computed from the start: switching shows results at once. The address
      // is the shown panel's.
      show(calc, texts(), plot);
      counts.update();
      if (first === 'gauss') writeAddress(FIELDS, texts());
      else writeAddress(COUNT_FIELDS, counts.texts());
      document.documentElement.dataset.state = 'ready';
    }, (error) => failed(String(error && error.message ? error.message : error)));
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
