// How the page shows values: a double of the methods in seven digits, and text put into an
// element only when it changes (so that a live region does not announce what stays).

// A double of the library's methods as the page shows it: seven significant digits, rounded
// once from the exact binary value (ties to even), trailing zeros dropped, fixed form for
// 1e-4 <= |x| < 1e7 (uplimit_format_double, through the bridge).
export function doubleForm(bridge, x) {
  return bridge.formatDouble(x);
}

// An interval [lower, upper] in that form.
export function intervalForm(bridge, lower, upper) {
  return `[${doubleForm(bridge, lower)}, ${doubleForm(bridge, upper)}]`;
}

export function setText(id, text) {
  const el = document.getElementById(id);
  if (el.textContent !== text) el.textContent = text;
  return el;
}
