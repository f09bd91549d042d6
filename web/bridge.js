// The library compiled to WebAssembly (uplimit.js and uplimit.wasm, built by
// scripts/build_web.sh), through its C interface (include/uplimit/uplimit.h). The page and its
// worker both go through this module and nothing else: it alone allocates in the module's
// memory, calls the C functions, reads their results back and fetches the library's words for
// a status or a rule. Everything it hands out is plain JavaScript values.

import { FLAGS, METHODS, OUTPUTS, RECORDS } from './methods.js';

export const UPLIMIT_OK = 0;
// uplimit_read_real's status for a text that is not a number.
const UPLIMIT_NOT_A_NUMBER = 6103;

// The kinds of uplimit_message: F for a value that cannot be read, M for a fault of the
// arithmetic, R for the rule by which a double-precision method refused its arguments.
export const KIND_READ = 'F';
export const KIND_FAULT = 'M';
export const KIND_RULE = 'R';
// Why a number is not a count (uplimit_read_count's reasons).
export const KIND_COUNT = 'C';

// The methods of uplimit_poisson_expected, and the ordering every front end gives (the tables'
// convention: the raw flag unset).
export const UPLIMIT_UNIFIED = METHODS.unified;
const UPLIMIT_FC_TABLES = FLAGS['poisson_unified.raw'][1];

// The expected band's members, in the order of struct uplimit_expected.
export const BAND = OUTPUTS.poisson_expected;

// The one memory layout: a block of OUT_BYTES where every call writes its outputs from the
// start (the result struct's floats, a double or two, the six doubles of a band, the 16
// characters of a value field, a read value), read back before the next call; and a buffer for
// a text to read, grown to the longest text met. Beside them, the block of one element of an
// array call: its three arguments, 8 bytes each, then its status and its rule; and the record
// of counts with their background and efficiency (struct uplimit_counts), written before each
// call that takes it.
const OUT_BYTES = 8 * BAND.length;
const TEXT_ROOM = 64;
const ELEMENT_BYTES = 3 * 8 + 2 * 4;
const STATUS_AT = 3 * 8;
const RULE_AT = STATUS_AT + 4;
const COUNTS = RECORDS.counts;
const [BOUNDED, UNBOUNDED] = FLAGS['profile_interval.bounded'];

class Bridge {
  constructor(module) {
    this.m = module;
    this.out = module._malloc(OUT_BYTES);
    this.element = module._malloc(ELEMENT_BYTES);
    this.counts = module._malloc(COUNTS.size);
    this.text = 0;
    this.textRoom = 0;
    this.encoder = new TextEncoder();
  }

  // The heap views are replaced when the memory grows: always taken afresh.
  get u8() { return this.m.HEAPU8; }
  get f32() { return this.m.HEAPF32; }
  get f64() { return this.m.HEAPF64; }
  get i32() { return this.m.HEAP32; }
  get i64() { return this.m.HEAP64; }

  // The i-th float or double of the output block.
  float(i) { return this.f32[(this.out >> 2) + i]; }
  double(i) { return this.f64[(this.out >> 3) + i]; }

  // The UTF-8 bytes of text in the module's memory: [pointer, length], or null when there is
  // no room for them.
  put(text) {
    const bytes = this.encoder.encode(text);
    if (bytes.length > this.textRoom) {
      if (this.text) this.m._free(this.text);
      this.text = this.m._malloc(Math.max(bytes.length, TEXT_ROOM));
      this.textRoom = this.text ? Math.max(bytes.length, TEXT_ROOM) : 0;
      if (!this.text) return null;
    }
    this.u8.set(bytes, this.text);
    return [this.text, bytes.length];
  }

  // One typed value, read as the console reads it: {status, real, double}, the Real the
  // console stores and the double it forms before rounding to it (the value the
  // double-precision methods take: CL 0.9 is 0.9 there, not 0.899999976). The two readings
  // refuse the same texts, so one status serves both.
  readNumber(text) {
    const where = this.put(text);
    if (!where) return { status: UPLIMIT_NOT_A_NUMBER, real: NaN, double: NaN };
    const status = this.m._uplimit_read_real(where[0], where[1], this.out);
    if (status !== UPLIMIT_OK) return { status, real: NaN, double: NaN };
    const real = this.float(0);
    const second = this.m._uplimit_read_double(where[0], where[1], this.out);
    if (second !== UPLIMIT_OK) return { status: second, real: NaN, double: NaN };
    return { status, real, double: this.double(0) };
  }

  // A count typed as a number text, read once by the library (uplimit_read_count: 3.0 and 1e3
  // are counts): {status, n, reason}, n a Number (exact below 2^53; Infinity from there, as
  // the page computes no larger count) where status is UPLIMIT_OK, else the reason it is no
  // count (0 for a text that is no number, whose status is then the reader's).
  readCount(text) {
    const where = this.put(text);
    if (!where) return { status: UPLIMIT_NOT_A_NUMBER, n: NaN, reason: 0 };
    const status = this.m._uplimit_read_count(where[0], where[1], this.out, this.out + 8);
    const words = this.out >> 2;
    if (status !== UPLIMIT_OK) return { status, n: NaN, reason: this.m.HEAP32[words + 2] };
    const low = this.m.HEAPU32[words];
    const high = this.m.HEAPU32[words + 1];
    const n = high < 2 ** 21 ? high * 2 ** 32 + low : Infinity;
    return { status, n, reason: 0 };
  }

  // The library's words for a status (uplimit_message, which every front end shares), or
  // null for a pair without words. The words are ASCII.
  message(kind, status) {
    const at = this.m._uplimit_message(kind.charCodeAt(0), status);
    if (!at) return null;
    const u8 = this.u8;
    let end = at;
    while (u8[end] !== 0) end += 1;
    return String.fromCharCode(...u8.subarray(at, end));
  }

  // A status as the console reports it: its kind's letter, its number and its words
  // ("F6103: value is not a number"); `otherwise` where the library has no words for it.
  report(kind, status, otherwise) {
    return `${kind}${status}: ${this.message(kind, status) || otherwise}`;
  }

  // One pass of the console from three Reals: {status, simple, recommended (NaN for the
  // notice)}.
  compute(cl, x0, sigma) {
    const status = this.m._uplimit_compute(cl, x0, sigma, this.out);
    if (status !== UPLIMIT_OK) return { status, simple: NaN, recommended: NaN };
    return { status, simple: this.float(0), recommended: this.float(1) };
  }

  // The console's value field of a Real, blanks trimmed.
  field(x) {
    this.m._uplimit_format_field(x, this.out);
    return String.fromCharCode(...this.u8.subarray(this.out, this.out + 15)).trim();
  }

  // A double as text (uplimit_format_double): `digits` significant digits, 7 unless given, or
  // the shortest text that reads back for 0. The text, NUL-terminated, fills the output block.
  formatDouble(x, digits = 7) {
    this.m._uplimit_format_double(x, digits, this.out);
    const bytes = this.u8.subarray(this.out, this.out + 32);
    return String.fromCharCode(...bytes.subarray(0, bytes.indexOf(0)));
  }

  // The rule by which a method refused an element, which its one-element function does not
  // say: the method's array call with size 1 on the same arguments (one thread, no stop flag)
  // writes the rule's number beside the status. `args` are the element's arguments, a Number
  // a double and a BigInt an int64_t count, placed in the element block; `call(pointers,
  // status, rule)` makes the array call with their pointers. Its outputs go to the output
  // block, which a refusal leaves as it is. 0 where the call computes after all.
  ruleOf(args, call) {
    const at = args.map((x, i) => {
      const p = this.element + 8 * i;
      if (typeof x === 'bigint') this.i64[p >> 3] = x;
      else this.f64[p >> 3] = x;
      return p;
    });
    const rule = this.element + RULE_AT;
    this.i32[rule >> 2] = 0;
    call(at, this.element + STATUS_AT, rule);
    return this.i32[rule >> 2];
  }

  // The words of a rule (uplimit_message's kind R), or null for 0.
  ruleWords(rule) {
    return this.message(KIND_RULE, rule);
  }

  // A call writing one double: {status, value, rule}, rule the number of the rule that
  // refused it (0 where it computed), from `why()` only where it did not.
  value(status, why) {
    if (status !== UPLIMIT_OK) return { status, value: NaN, rule: why() };
    return { status, value: this.double(0), rule: 0 };
  }

  // A call writing the two ends of an interval: {status, lower, upper, rule}.
  interval(status, why) {
    if (status !== UPLIMIT_OK) return { status, lower: NaN, upper: NaN, rule: why() };
    return { status, lower: this.double(0), upper: this.double(1), rule: 0 };
  }

  // The Gaussian's recommended (Bayesian) limit in double precision.
  gaussBayes(cl, x0, sigma) {
    const status = this.m._uplimit_gauss_bayes(cl, x0, sigma, this.out);
    return this.value(status, () => this.ruleOf([cl, x0, sigma], ([c, x, s], st, rule) =>
      this.m._uplimit_gauss_bayes_array(1, c, x, s, this.out, st, rule, 1, 0)));
  }

  // The Gaussian's unified interval in double precision.
  gaussUnified(cl, x0, sigma) {
    const status = this.m._uplimit_unified_interval(cl, x0, sigma, this.out, this.out + 8);
    return this.interval(status, () => this.ruleOf([cl, x0, sigma], ([c, x, s], st, rule) =>
      this.m._uplimit_unified_interval_array(1, c, x, s, this.out, this.out + 8, st, rule, 1, 0)));
  }

  // The count methods; n is a whole Number (exact below 2^53), passed as the int64_t count.
  poissonClassical(cl, n, b) {
    const status = this.m._uplimit_poisson_classical(cl, BigInt(n), b, this.out);
    return this.value(status, () => this.ruleOf([cl, BigInt(n), b], ([c, k, bg], st, rule) =>
      this.m._uplimit_poisson_classical_array(1, c, k, bg, this.out, st, rule, 1, 0)));
  }

  poissonBayes(cl, n, b) {
    const status = this.m._uplimit_poisson_bayes(cl, BigInt(n), b, this.out);
    return this.value(status, () => this.ruleOf([cl, BigInt(n), b], ([c, k, bg], st, rule) =>
      this.m._uplimit_poisson_bayes_array(1, c, k, bg, this.out, st, rule, 1, 0)));
  }

  // The unified interval in the published tables' convention.
  poissonUnified(cl, n, b) {
    const [lower, upper] = [this.out, this.out + 8];
    const status = this.m._uplimit_poisson_unified(cl, BigInt(n), b, UPLIMIT_FC_TABLES, lower, upper);
    return this.interval(status, () => this.ruleOf([cl, BigInt(n), b], ([c, k, bg], st, rule) =>
      this.m._uplimit_poisson_unified_array(1, c, k, bg, UPLIMIT_FC_TABLES, lower, upper, st, rule, 1, 0)));
  }

  // The record of counts at this.counts, from {n, background, b, ..., efficiency, eff, ...}:
  // each form by its name (RECORDS' choices: 'known', 'gauss', 'sideband', 'binomial'), each
  // count a whole Number; a field left out is 0, as the library wants the fields of a form not
  // chosen.
  putCounts(record) {
    for (const [name, [at, kind]] of Object.entries(COUNTS.fields)) {
      const p = this.counts + at;
      if (kind === 'form') this.i32[p >> 2] = COUNTS.forms[name][record[name]];
      else if (kind === 'count') this.i64[p >> 3] = BigInt(record[name] ?? 0);
      else this.f64[p >> 3] = record[name] ?? 0;
    }
  }

  // The profile-likelihood interval on s for the counts' record (putCounts), the best fit over
  // s >= 0 where `bounded`: {status, lower, upper, rule}, upper Infinity where the ratio never
  // reaches the quantile, and both NaN with status UPLIMIT_OK for the empty set.
  profileInterval(cl, record, bounded) {
    this.putCounts(record);
    const flag = bounded ? BOUNDED : UNBOUNDED;
    const [lower, upper] = [this.out, this.out + 8];
    const status = this.m._uplimit_profile_interval(cl, this.counts, flag, lower, upper);
    return this.interval(status, () => this.ruleOf([cl], ([c], st, rule) =>
      this.m._uplimit_profile_interval_array(1, c, this.counts, flag, lower, upper, st, rule, 1, 0)));
  }

  // The Bayesian upper limit on s for the counts' record (putCounts): {status, value, rule}.
  bayesUpper(cl, record) {
    this.putCounts(record);
    const status = this.m._uplimit_bayes_upper(cl, this.counts, this.out);
    return this.value(status, () => this.ruleOf([cl], ([c], st, rule) =>
      this.m._uplimit_bayes_upper_array(1, c, this.counts, this.out, st, rule, 1, 0)));
  }

  // The significance of a count n over a known background b: the p-value P(N >= n | b) and
  // its one-sided Gaussian Z (-Infinity at n = 0, Infinity for n >= 1 at b = 0).
  poissonP(n, b) {
    const status = this.m._uplimit_poisson_p(BigInt(n), b, this.out);
    return this.value(status, () => this.ruleOf([BigInt(n), b], ([k, bg], st, rule) =>
      this.m._uplimit_poisson_p_array(1, k, bg, this.out, st, rule, 1, 0)));
  }

  poissonZ(n, b) {
    const status = this.m._uplimit_poisson_z(BigInt(n), b, this.out);
    return this.value(status, () => this.ruleOf([BigInt(n), b], ([k, bg], st, rule) =>
      this.m._uplimit_poisson_z_array(1, k, bg, this.out, st, rule, 1, 0)));
  }

  // The on/off significances of n_on counts over n_off from a region tau times larger: the
  // profile likelihood's (Li and Ma) and the binomial test's (-Infinity at n_on = 0).
  zLima(nOn, nOff, tau) {
    const status = this.m._uplimit_z_lima(nOn, nOff, tau, this.out);
    return this.value(status, () => this.ruleOf([nOn, nOff, tau], ([a, b, t], st, rule) =>
      this.m._uplimit_z_lima_array(1, a, b, t, this.out, st, rule, 1, 0)));
  }

  zBi(nOn, nOff, tau) {
    const status = this.m._uplimit_z_bi(nOn, nOff, tau, this.out);
    return this.value(status, () => this.ruleOf([nOn, nOff, tau], ([a, b, t], st, rule) =>
      this.m._uplimit_z_bi_array(1, a, b, t, this.out, st, rule, 1, 0)));
  }

  // What `method`'s upper limit is expected to be from the background alone: {status, band,
  // rule}, band holding BAND's members (empty on an error).
  poissonExpected(method, cl, b) {
    const status = this.m._uplimit_poisson_expected(method, cl, b, this.out);
    const band = {};
    if (status === UPLIMIT_OK) {
      BAND.forEach((key, i) => { band[key] = this.double(i); });
      return { status, band, rule: 0 };
    }
    const rule = this.ruleOf([cl, b], ([c, bg], st, ru) =>
      this.m._uplimit_poisson_expected_array(1, method, c, bg, this.out, st, ru, 1, 0));
    return { status, band, rule };
  }
}

// The error of a failed start in words.
export function reason(error) {
  return String(error && error.message ? error.message : error);
}

// Loads and starts the module: a promise of the bridge. Rejected with 'its WebAssembly module
// is missing' when the loader cannot be imported or the browser has no WebAssembly, else with
// the module's own error.
export async function startBridge() {
  let createUplimit;
  try {
    if (typeof WebAssembly !== 'object') throw new Error('no WebAssembly');
    ({ default: createUplimit } = await import('./uplimit.js'));
  } catch (error) {
    throw new Error('its WebAssembly module is missing');
  }
  // The wasm file beside the loader, wherever the importing page or worker lives.
  const module = await createUplimit({ locateFile: (file) => new URL(file, import.meta.url).href });
  return new Bridge(module);
}
