// How the page shows values: an interval of the methods in seven digits, and text put into an
// element only when it changes (so that a live region does not announce what stays).

// An interval [lower, upper] of the library's methods as the page shows its doubles: seven
// significant digits, rounded once from the exact binary value (bridge.formatDouble).
export function intervalForm(bridge, lower, upper) {
  return `[${bridge.formatDouble(lower)}, ${bridge.formatDouble(upper)}]`;
}

export function setText(id, text) {
  const el = document.getElementById(id);
  if (el.textContent !== text) el.textContent = text;
  return el;
}
