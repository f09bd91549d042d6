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
    return { readErrors, reals, doubles, pass, unified };
  }

  // Why the unified interval is not given for these inputs.
  function unifiedRefusal(calc, doubles, status) {
    if (status === UPLIMIT_OVERFLOW) return `not given: ${calc.message(KIND_ARGUMENT, status)}`;
    if (!(doubles.cl >= 0.5)) return 'not defined for CL below 0.5';
    if (!(doubles.cl < 1)) return 'needs CL below 1';
    return 'needs sigma above 0';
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
    delete unified.dataset.lower;
    delete unified.dataset.upper;
    for (const el of [simple, recommended, unified]) el.classList.remove('refused', 'notice');

    const bad = FIELDS.filter((f) => v.readErrors[f]);
    if (bad.length > 0 || v.fault) {
      const why = bad.length > 0
        ? `not computed: ${bad.map((f) => `${v.readErrors[f].split(':')[0]} in ${NAMES[f]}`).join(', ')}`
        : `not computed: ${v.fault.split(':')[0]} (see sigma)`;
      for (const el of [simple, recommended, unified]) {
        el.textContent = why;
        el.classList.add('refused');
      }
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
    if (Number.isNaN(v.pass.recommended)) {
      recommended.textContent = NOTICE;
      recommended.classList.add('notice');
    } else {
      recommended.textContent = calc.field(v.pass.recommended);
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
        const ok = p.status === UPLIMIT_OK;
        rows.push({
          x,
          ...limits(x, ok ? p.simple : NaN, ok ? p.recommended : NaN),
          lower: u.status === UPLIMIT_OK ? u.lower : NaN,
          upper: u.status === UPLIMIT_OK ? u.upper : NaN,
        });
      }
      const mark = {
        x: doubles.x0,
        ...limits(reals.x0, v.pass.simple, v.pass.recommended),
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
        : Number.isFinite(mark.recommended) ? fmt(mark.recommended) : 'not calculated';
      svg('desc', { id: 'plot-svg-desc' }, root).textContent =
        `X0 from ${xLabel(xlo)} to ${xLabel(xhi)}. ` +
        `At your X0 = ${fmt(reals.x0)}: simple limit ${simpleText}, ` +
        `recommended limit ${recText}${unifiedText}.`;
      const clipId = 'plot-clip';
      const defs = svg('defs', {}, root);
      const clip = svg('clipPath', { id: clipId }, defs);
      svg('rect', { x: margin.left, y: margin.top, width: pw, height: ph }, clip);

      // Axes, grid and tick labels.
      const axes = svg('g', { class: 'axes' }, root);
      const xt = axisTicks(xlo, xhi, pw, 80, 7.5);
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
        .textContent = 'measured value X0';
      svg('text', {
        class: 'axis-label', x: 0, y: 0, 'text-anchor': 'middle',
        transform: `translate(${small ? 13 : 16} ${margin.top + ph / 2}) rotate(-90)`,
      }, axes).textContent = small ? 'limit on the true value' : 'upper limit or interval on the true value';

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
  // The address carries the inputs: index.html?cl=0.9&x0=1.2&sigma=0.5 opens computed.

  function readAddress() {
    const params = new URLSearchParams(window.location.search);
    for (const f of FIELDS) {
      const input = document.getElementById(f);
      input.value = params.has(f) ? params.get(f) : DEFAULTS[f];
    }
  }

  function writeAddress(texts) {
    const params = new URLSearchParams();
    for (const f of FIELDS) params.set(f, texts[f]);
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

  function start() {
    readAddress();
    const plot = new Plot(document.getElementById('plot'));
    document.getElementById('inputs').addEventListener('submit', (e) => e.preventDefault());
    const failed = (why) => {
      setText('status', `The calculator could not start: ${why}. Open the page through a web ` +
        'server (for example python3 -m http.server in its folder), not as a file.');
      for (const id of ['simple', 'recommended', 'unified']) setText(id, 'not available');
      plot.clear('not computed: the calculator could not start');
      document.documentElement.dataset.state = 'failed';
    };
    if (typeof createUplimit !== 'function' || typeof WebAssembly !== 'object') {
      failed('its WebAssembly module is missing');
      return;
    }
    createUplimit().then((module) => {
      const calc = new Calculator(module);
      // For the console of the browser's developer tools, and the page's tests.
      window.uplimit = { calculator: calc, evaluate: (t) => evaluate(calc, t), consoleForm };
      const update = () => {
        const t = texts();
        show(calc, t, plot);
        writeAddress(t);
      };
      for (const f of FIELDS) document.getElementById(f).addEventListener('input', update);
      update();
      document.documentElement.dataset.state = 'ready';
    }, (error) => failed(String(error && error.message ? error.message : error)));
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
