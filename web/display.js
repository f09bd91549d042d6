// How the page shows values: a double in the console's seven-digit form, and text put into an
// element only when it changes (so that a live region does not announce what stays).

// A double in the console's form: its exact value rounded to 17 significant digits, then to
// seven, each half up on the magnitude; fixed form when that rounded value lies in
// 1 <= |x| < 1e7 (six decimals), else d.ddddddE+XX. The form follows the rounding so that
// 0.99999997 shows as 1.000000, as 1 does: one value, one form. (The console's own field
// takes a Real; no Real carries into the next power of ten at either end of the fixed range,
// so for every Real this is that field.)
export function consoleForm(x) {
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

// An interval [lower, upper] in that form.
export function intervalForm(lower, upper) {
  return `[${consoleForm(lower)}, ${consoleForm(upper)}]`;
}

export function setText(id, text) {
  const el = document.getElementById(id);
  if (el.textContent !== text) el.textContent = text;
  return el;
}
