// How the page shows values: an interval of the methods in seven digits, a method's refusal in
// the library's words, and text put into an element only when it changes (so that a live
// region does not announce what stays).

// An interval [lower, upper] of the library's methods as the page shows its doubles: seven
// significant digits, rounded once from the exact binary value (bridge.formatDouble).
export function intervalForm(bridge, lower, upper) {
  return `[${bridge.formatDouble(lower)}, ${bridge.formatDouble(upper)}]`;
}

// Why a method gave no answer: the words of the rule it refused by (the library's, which every
// front end shows), after 'not given: '. r is the bridge's result of the method's call.
export function refusal(bridge, r) {
  return `not given: ${bridge.ruleWords(r.rule) || `status ${r.status}`}`;
}

export function setText(id, text) {
  const el = document.getElementById(id);
  if (el.textContent !== text) el.textContent = text;
  return el;
}
