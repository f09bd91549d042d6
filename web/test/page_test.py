#!/usr/bin/python3
"""Tests of the web page in headless Chromium, against the console program and the library.

Usage: /usr/bin/python3 web/test/page_test.py OUTDIR BUILD_DIR [--screenshot PNG]

OUTDIR holds the page built by scripts/build_web.sh; BUILD_DIR the native build with the
console program (uplimit) and the Python module (python/uplimit). The page is served from
OUTDIR by python3 -m http.server on a free loopback port and driven through Debian's
chromedriver with Debian's chromium: WebDriver is HTTP and JSON, so the standard library is
the whole client. Exit status 0 when every check passes; each failure is printed.
"""

import argparse
import base64
import json
import math
import os
import random
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request
from decimal import ROUND_HALF_EVEN, Decimal, localcontext

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Headless, and nothing that reaches out: this machine refuses outside connections, and the
# page must not need any.
CHROMIUM_ARGS = [
    "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
    "--disable-background-networking", "--disable-component-update", "--disable-sync",
    "--disable-dev-shm-usage", "--no-proxy-server", "--window-size=1000,900",
]
ELEMENT = "element-6066-11e4-a52e-4f735466cecf"
NOTICE_RE = re.compile(r"isn't calculated")

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print(f"FAIL: {what}", flush=True)
    return condition


# ---------------------------------------------------------------------------------------
# A WebDriver client: the few endpoints the tests use.

class WebDriverError(RuntimeError):
    pass


class Browser:
    def __init__(self, driver_url, user_data_dir):
        # Loopback only: no proxy from the environment may come between.
        self.http = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        self.base = driver_url
        caps = {"capabilities": {"alwaysMatch": {
            "browserName": "chrome",
            "goog:chromeOptions": {
                "binary": CHROMIUM,
                "args": CHROMIUM_ARGS + [f"--user-data-dir={user_data_dir}"],
            },
            "goog:loggingPrefs": {"browser": "ALL"},
        }}}
        self.session = self.call("POST", "/session", caps)["sessionId"]
        self.base = f"{driver_url}/session/{self.session}"

    def call(self, method, path, body=None):
        data = None if body is None else json.dumps(body).encode()
        request = urllib.request.Request(self.base + path, data=data, method=method,
                                         headers={"Content-Type": "application/json"})
        try:
            with self.http.open(request, timeout=120) as response:
                return json.load(response)["value"]
        except urllib.error.HTTPError as error:
            raise WebDriverError(f"{method} {path}: {error.read().decode(errors='replace')}")

    def get(self, url):
        self.call("POST", "/url", {"url": url})

    def run(self, script, *args):
        return self.call("POST", "/execute/sync", {"script": script, "args": list(args)})

    def find(self, css):
        return self.call("POST", "/element", {"using": "css selector", "value": css})[ELEMENT]

    def clear(self, element):
        self.call("POST", f"/element/{element}/clear", {})

    def type(self, element, text):
        self.call("POST", f"/element/{element}/value", {"text": text})

    def keys(self, text):
        """Key presses on whatever has the focus, as a keyboard gives them."""
        actions = []
        for ch in text:
            actions += [{"type": "keyDown", "value": ch}, {"type": "keyUp", "value": ch}]
        self.call("POST", "/actions", {"actions": [{"type": "key", "id": "keyboard",
                                                    "actions": actions}]})

    def text(self, css):
        return self.call("GET", f"/element/{self.find(css)}/text")

    def click(self, element):
        self.call("POST", f"/element/{element}/click", {})

    def viewport(self, width, height, mobile=False):
        """The page's viewport in CSS pixels, as a device of that size shows it (Chromium's
        DevTools command through chromedriver: a headless window is not resized beyond its
        screen)."""
        self.call("POST", "/goog/cdp/execute", {
            "cmd": "Emulation.setDeviceMetricsOverride",
            "params": {"width": width, "height": height, "deviceScaleFactor": 2 if mobile else 1,
                       "mobile": mobile}})

    def screenshot(self):
        return base64.b64decode(self.call("GET", "/screenshot"))

    def console_errors(self):
        """The errors the page's console received since the last call (a refused request, a
        script error, a breach of the page's content policy)."""
        entries = self.call("POST", "/se/log", {"type": "browser"})
        return [e["message"] for e in entries if e["level"] == "SEVERE"]

    def quit(self):
        try:
            self.call("DELETE", "")
        except (WebDriverError, OSError):
            pass


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(predicate, what, timeout=30.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    raise TimeoutError(what)


# ---------------------------------------------------------------------------------------
# What the page must show, from the console program and the library.

def console_fields(binary, rows):
    """The two result fields of the console for each row, blanks trimmed (None: the notice)."""
    text = "".join(" ".join(row) + "\n" for row in rows)
    run = subprocess.run([binary], input=text.encode(), capture_output=True, timeout=120)
    out = run.stdout.decode().replace("\r", "")
    found = re.findall(r"simple  procedure  X\(CL\)=(.{15})\n"
                       r"PDG recommendation (?:X\(CL\)=(.{15})|isn't calculated.*)", out)
    if len(found) != len(rows):
        raise RuntimeError(f"console gave {len(found)} results for {len(rows)} rows")
    return [(a.strip(), b.strip() if b else None) for a, b in found]


def typed_double(text):
    """The typed value as a double, for the library's unified interval: exponent letters D and
    d, and an exponent sign straight after the digits, written the way Python reads them."""
    t = text.strip(" \t").replace("D", "e").replace("d", "e")
    if "e" not in t.lower():
        t = re.sub(r"(?<=[0-9.])([+-])", r"e\1", t)
    return float(t)


def double_form(x):
    """A double of the methods as the page shows it, from its exact decimal value: seven
    significant digits, half to even, trailing zeros and a bare point dropped; fixed form
    where the rounded value lies in 1e-4 <= |x| < 1e7, else d.ddE+XX; zero is 0."""
    if x == 0:
        return "0"
    with localcontext() as ctx:
        ctx.prec = 7
        ctx.rounding = ROUND_HALF_EVEN
        rounded = (+Decimal(x)).normalize()
    sign, digits, exponent = rounded.as_tuple()
    mantissa = "".join(map(str, digits))
    power = exponent + len(mantissa) - 1
    head = "-" if sign else ""
    if -4 <= power < 7:
        return head + format(abs(rounded), "f")
    tail = f".{mantissa[1:]}" if len(mantissa) > 1 else ""
    return f"{head}{mantissa[0]}{tail}E{'-' if power < 0 else '+'}{abs(power):02d}"


# ---------------------------------------------------------------------------------------
# The checks.

# The words of the rules the tests name (uplimit_message, kind R).
LEVEL = "cl must lie between 0 and 1 (neither 0 nor 1)"
SIGMA = "sigma must be above 0"
BACKGROUND = "b cannot be negative: an expected background is 0 or more"
GAUSS_LEVEL = "the unified interval of a Gaussian needs cl of at least 0.5"

# Typed as a user types them: every form of number the console reads, results in fixed and
# exponent form, the notice, subnormal and large values, and the cases where the console gives
# limits but the unified interval is not defined (CL below 0.5 or at 1, sigma below 0).
TABLE = [
    ("0.9", "0", "1"),
    ("0.95", "1.5", "0.5"),
    ("0.9", "-6", "1"),
    ("0.9", "-1", "1"),
    ("0.9", "1.2", "0.5"),
    ("0.6827", "3.1", "1"),
    ("0.99", "-3", "1"),
    ("0.5", "0", "1"),
    ("0.999", "1.5E-3", "2D-04"),
    ("0.9", "1.5+3", "2-1"),
    (" .95", "5.", "  1e2 "),
    ("0.84134474606854293", "0.12345678901234567890123", "1.00000000000000000000001"),
    ("0.9", "-1e-40", "1e-38"),
    ("0.9", "1e30", "3e29"),
    ("0.9", "-0", "1"),
    ("0.95", "1234567", "1000"),
    ("0.9", "0", "1e-30"),
    ("0.999999", "-2.5", "0.75"),
    ("0.3", "1", "1"),
    ("1", "0", "1"),
    ("0.9", "1", "-1"),
    ("0.1", "-3", "2"),
]


def set_inputs(b, row):
    """Types the three values into their fields, key by key."""
    for name, value in zip(("cl", "x0", "sigma"), row):
        element = b.find(f"#{name}")
        b.clear(element)
        b.type(element, value)


def shown(b):
    """The Gaussian panel's results: the simple limit, the accurate recommended limit, what the
    console prints for the recommended limit, and the unified interval."""
    return {name: b.run(f"return document.getElementById('{key}').textContent;")
            for name, key in (("simple", "simple"), ("recommended", "recommended"),
                              ("console", "recommended-console-value"), ("unified", "unified"))}


def accurate_form(uplimit, cl, x0, sigma):
    """The accurate recommended limit as the page shows it, or None where it is not given (the
    module answers NaN for an argument outside the domain, warning as numpy does)."""
    with uplimit.np.errstate(invalid="ignore"):
        value = uplimit.gauss_bayes(cl, x0, sigma)
    return None if math.isnan(value) else double_form(value)


def rule_words(uplimit):
    """Every rule's words, as the native library gives them (uplimit_message, kind R)."""
    words = (uplimit._uplimit.words("R", k) for k in range(1, 100))
    return {w for w in words if w is not None}


def refused_by(shown_text, words):
    """The rule words a refusal on the page shows after 'not given: ', or None where it shows
    something else."""
    prefix = "not given: "
    if not shown_text.startswith(prefix) or shown_text[len(prefix):] not in words:
        return None
    return shown_text[len(prefix):]


def check_table(b, page, build, uplimit):
    """Typed rows: the page's fields are the console's; the doubles are the library's, and its
    refusals the library's words."""
    words = rule_words(uplimit)
    b.get(page)
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    expected = console_fields(os.path.join(build, "uplimit"), TABLE)
    for row, (simple, recommended) in zip(TABLE, expected):
        set_inputs(b, row)
        got = shown(b)
        check(got["simple"] == simple, f"{row}: simple {got['simple']!r}, console {simple!r}")
        if recommended is None:
            check(NOTICE_RE.search(got["console"]) is not None,
                  f"{row}: console's recommended {got['console']!r}, console prints its notice")
        else:
            check(got["console"] == recommended,
                  f"{row}: console's recommended {got['console']!r}, console {recommended!r}")
        cl, x0, sigma = (typed_double(v) for v in row)
        accurate = accurate_form(uplimit, cl, x0, sigma)
        check(got["recommended"] == accurate if accurate
              else refused_by(got["recommended"], words) is not None,
              f"{row}: recommended {got['recommended']!r}, library {accurate!r}")
        try:
            lower, upper = uplimit.unified_interval(cl, x0, sigma)
        except ValueError as error:
            # The same rule as the Python module's refusal, whose message opens with its words.
            rule = refused_by(got["unified"], words)
            check(rule is not None and str(error).startswith(rule),
                  f"{row}: unified {got['unified']!r}, the library refuses with {str(error)!r}")
            continue
        want = f"[{double_form(lower)}, {double_form(upper)}]"
        check(got["unified"] == want, f"{row}: unified {got['unified']!r}, library {want!r}")
        ends = b.run("const u = document.getElementById('unified');"
                     "return [Number(u.dataset.lower), Number(u.dataset.upper)];")
        # The same code, but the C library's erf and exp differ from glibc's in last places.
        tolerance = 1e-12 * abs(sigma)
        check(abs(ends[0] - lower) <= tolerance and abs(ends[1] - upper) <= tolerance,
              f"{row}: unified ends {ends}, library {[lower, upper]}")
    print(f"table: {len(TABLE)} typed rows compared with the console and the library")


def check_sweep(b, build, count):
    """Many random rows through the page's calculation: the same digits as the console, and
    the page's form of a double equal to the console's field for every Real met."""
    rng = random.Random(14)
    rows = []
    for _ in range(count):
        digits = rng.choice([1, 2, 3, 5, 7, 9, 25])
        cl = f"{rng.uniform(0.001, 0.999):.{digits}f}"
        sigma = f"{10 ** rng.uniform(-6, 6):.{rng.randint(1, 8)}g}"
        x0 = f"{rng.uniform(-9, 9) * float(sigma):.{rng.randint(1, 9)}g}"
        rows.append((cl, x0, sigma))
    expected = console_fields(os.path.join(build, "uplimit"), rows)
    got = b.run("""
        return arguments[0].map(([cl, x0, sigma]) => {
          const v = uplimit.evaluate({cl, x0, sigma});
          const c = uplimit.calculator;
          return [c.field(v.pass.simple),
                  Number.isNaN(v.pass.recommended) ? null : c.field(v.pass.recommended)];
        });""", rows)
    differ = [(row, want, have[:2]) for row, want, have in zip(rows, expected, got)
              if tuple(have[:2]) != want]
    for row, want, have in differ[:20]:
        check(False, f"sweep {row}: page {have}, console {list(want)}")
    check(not differ, f"sweep: {len(differ)} of {count} rows differ from the console")
    print(f"sweep: {count} random rows compared with the console")


def check_address(b, origin):
    """The address opens the page computed and follows the inputs."""
    b.get(f"{origin}/index.html?cl=0.95&x0=1.5&sigma=0.5")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    values = b.run("return ['cl','x0','sigma'].map((f) => document.getElementById(f).value);")
    check(values == ["0.95", "1.5", "0.5"], f"address: inputs {values}")
    got = shown(b)
    check(got["simple"] == "2.322606" and got["console"] == "2.322933",
          f"address: results {got}")
    # Typing changes the address; that address opens the same state, also for a value with a
    # plus sign and blanks in it.
    x0 = b.find("#x0")
    b.clear(x0)
    b.type(x0, " 1.5+0")
    search = b.run("return window.location.search;")
    check(search == "?cl=0.95&x0=+1.5%2B0&sigma=0.5", f"address after typing: {search!r}")
    before = shown(b)
    b.get(f"{origin}/index.html{search}")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    check(b.run("return document.getElementById('x0').value;") == " 1.5+0",
          "address: the typed text comes back as typed")
    check(shown(b) == before, f"address: reopened {shown(b)}, before {before}")
    print("address: opened computed, followed the inputs, reopened the same")


# Doubles whose seven-digit rounding reaches the next power of ten: the rounded value decides
# the form, so a value that rounds to 1 or to 1e7 is shown as that value is.
DOUBLE_FORMS = [
    (117.5447327, "117.5447"),
    (0.99999997, "1"),
    (0.99999994999, "0.9999999"),
    (-0.99999996, "-1"),
    (1.0, "1"),
    (9999999.4, "9999999"),
    (9999999.6, "1E+07"),
    (-9999999.5, "-1E+07"),      # a tie, to even
    (1234567.5, "1234568"),      # a tie, to even
    (1234566.5, "1234566"),
    (99.99999951, "100"),
    (9.9999996e-5, "0.0001"),
    (9.99999e-5, "9.99999E-05"),
    (0.1, "0.1"),
    (12345678.0, "1.234568E+07"),
    (0.0, "0"),
    (-0.0, "0"),
]


def check_double_form(b, origin):
    """A double of the methods shows in seven digits, in the form of its rounded value, on the
    page (the library's formatter through the bridge) and in this test's own reference."""
    b.get(f"{origin}/index.html?cl=0.9&x0=1&sigma=1e-8")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    got = shown(b)["unified"]
    check(got == "[1, 1]", f"x0 = 1, sigma = 1e-8: unified {got!r}")
    values = [x for x, _ in DOUBLE_FORMS]
    page = b.run("return arguments[0].map((x) => uplimit.doubleForm(x));", values)
    for (x, want), have in zip(DOUBLE_FORMS, page):
        check(have == want, f"form of {x!r}: page {have!r}, want {want!r}")
        check(double_form(x) == want, f"form of {x!r}: reference {double_form(x)!r}, want {want!r}")
    print(f"double form: {len(DOUBLE_FORMS)} doubles at the edges of each form")


MESSAGES = [
    # field, typed, the report number beside that field
    ("x0", "abc", "F6103"),
    ("x0", "", "F6103"),
    ("cl", "1e39", "F6104"),
    ("sigma", "1e400", "F6102"),
    ("cl", "0.9,", "F6103"),
]


def body_text(b):
    return b.run("return document.body.innerText;")


def check_messages(b, origin):
    """A value that cannot be read, or a fault, shows its report beside its input."""
    b.get(f"{origin}/index.html?cl=0.9&x0=1&sigma=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    good = {"cl": "0.9", "x0": "1", "sigma": "1"}
    cases = [(f, t, n) for f, t, n in MESSAGES] + [("sigma", "0", "M6103")]
    for field, typed, number in cases:
        set_inputs(b, [typed if f == field else good[f] for f in ("cl", "x0", "sigma")])
        message = b.text(f"#{field}-error")
        check(message.startswith(number), f"{field}={typed!r}: message {message!r}, want {number}")
        check(b.run(f"return document.getElementById('{field}').getAttribute('aria-invalid');")
              == "true", f"{field}={typed!r}: not marked invalid")
        others = [b.text(f"#{f}-error") for f in ("cl", "x0", "sigma") if f != field]
        check(others == ["", ""], f"{field}={typed!r}: messages beside the other inputs {others}")
        results = shown(b)
        named = ("simple", "console") if number.startswith("M") else results
        check(all(number in results[k] for k in named),
              f"{field}={typed!r}: results {results} do not name {number}")
        check("NaN" not in body_text(b), f"{field}={typed!r}: NaN on the page")
    set_inputs(b, ["0.9", "0", "0"])
    check(b.text("#sigma-error").startswith("M6101"), "sigma = 0, X0 = 0: M6101 beside sigma")
    set_inputs(b, ["0.9", "1", "1"])
    check([b.text(f"#{f}-error") for f in ("cl", "x0", "sigma")] == ["", "", ""],
          "corrected values clear the messages")
    check(shown(b)["simple"] == "2.281729", f"corrected values: {shown(b)}")
    print(f"messages: {len(cases) + 1} refused values and faults")


def check_plot(b, origin, uplimit):
    """The plot draws the three answers and follows the inputs."""
    b.get(f"{origin}/index.html?cl=0.9&x0=1.2&sigma=0.5")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    parts = b.run("""const s = document.querySelector('#plot svg');
        return s && [s.querySelectorAll('path.simple').length, s.querySelectorAll('path.recommended').length,
          s.querySelectorAll('polygon.belt').length, s.querySelectorAll('.simple-mark').length,
          s.querySelectorAll('.axis-label').length, s.querySelector('desc').textContent];""")
    check(parts and parts[:5] == [1, 1, 1, 1, 2], f"plot parts {parts and parts[:5]}")
    accurate = double_form(uplimit.gauss_bayes(0.9, 1.2, 0.5))
    check(parts and "1.840864" in parts[5] and accurate in parts[5],
          f"plot description {parts and parts[5]!r}, want 1.840864 and {accurate}")
    # The measurement marker sits at the measurement on the X0 axis: between the ticks around it.
    where = b.run("""const s = document.querySelector('#plot svg');
        const x = Number(s.querySelector('.simple-mark').getAttribute('cx'));
        const ticks = [...s.querySelectorAll('text.tick')].filter((t) => t.getAttribute('text-anchor') === 'middle')
          .map((t) => [Number(t.textContent), Number(t.getAttribute('x'))]);
        return [x, ticks];""")
    x, ticks = where
    (t0, x0), (t1, x1) = ticks[0], ticks[-1]
    at = t0 + (x - x0) / (x1 - x0) * (t1 - t0)
    check(abs(at - 1.2) < 0.02, f"plot: the marker is drawn at X0 = {at}, not 1.2")
    b.clear(b.find("#x0"))
    b.type(b.find("#x0"), "-6")
    desc = b.run("return document.querySelector('#plot desc').textContent;")
    # There the console prints its notice; the plot draws the accurate limit.
    accurate = double_form(uplimit.gauss_bayes(0.9, -6, 0.5))
    check("-5.359136" in desc and f"recommended limit {accurate}" in desc, f"plot after typing: {desc!r}")
    # Far from zero in units of sigma, tiny and huge scales, no belt: always drawn, never NaN.
    # At CL 1 every simple limit is the console's far-out value: marks at the edge, no line.
    extremes = [("0.9", "1e15", "1e-15"), ("0.9", "-1e-40", "1e-38"), ("0.9999", "3e30", "3e29"),
                ("0.3", "1", "1"), ("1", "0", "1"), ("0.9", "-200", "1")]
    for row in extremes:
        set_inputs(b, row)
        drawn = b.run("""const s = document.querySelector('#plot svg');
            return s && [s.outerHTML.includes('NaN'), s.querySelectorAll('path.simple').length,
                         s.querySelectorAll('text.tick').length,
                         s.querySelectorAll('.simple-off-scale').length];""")
        want = (0, True) if row[0] == "1" else (1, False)
        simple = bool(drawn) and (drawn[1], drawn[3] > 0) == want
        check(drawn and not drawn[0] and simple and drawn[2] >= 4,
              f"plot for {row}: NaN in it, simple line, tick labels, simple off scale: {drawn}")
    print(f"plot: three answers, the marker at X0, follows the inputs, {len(extremes)} extremes")


# The plot draws the accurate recommended limit, so far below zero, where the console's own
# becomes its far-out value X0 + 1.0E10 sigma, nothing is off scale; at CL 1 the console's simple
# limit is far out everywhere. A far-out value must never set the plot's scale: the rows are
# (cl, x0, sigma, off-scale marks expected in the range).
OFF_SCALE = [("0.9", "-4.5", "1", False), ("0.9", "-5.2", "1", False), ("0.9", "-9", "2", False),
             ("0.9", "-20", "1", False), ("1", "1", "1", True), ("1", "-3", "2", True)]


def check_off_scale(b, origin):
    """The console's far-out values are marked at the plot's edge, never part of its scale."""
    b.get(f"{origin}/index.html?cl=0.9&x0=0&sigma=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    for cl, x0, sigma, marked in OFF_SCALE:
        set_inputs(b, [cl, x0, sigma])
        plot = b.run("""const s = document.querySelector('#plot svg');
            const ys = [...s.querySelectorAll('text.tick')]
              .filter((t) => t.getAttribute('text-anchor') === 'end').map((t) => Number(t.textContent));
            const frame = s.querySelector('.frame').getBBox();
            const marks = [...s.querySelectorAll('.off-scale')].map((m) => { const r = m.getBBox();
              const t = m.querySelector('title'); return [r.y, r.y + r.height, t ? t.textContent : '']; });
            const legend = document.getElementById('legend-off-scale');
            return [ys, [frame.y, frame.y + frame.height], marks, legend !== null && !legend.hidden,
                    s.outerHTML.includes('NaN'), s.querySelectorAll('path.recommended').length];""")
        ys, (top, bottom), marks, legend, nan, recommended = plot
        where = f"off scale, cl = {cl}, x0 = {x0}, sigma = {sigma}"
        span = (max(ys) - min(ys)) / float(sigma)
        check(len(ys) >= 2 and span <= 40, f"{where}: y axis from {min(ys)} to {max(ys)}")
        check(not nan, f"{where}: NaN in the plot")
        check(bool(marks) == marked and legend == marked,
              f"{where}: {len(marks)} off-scale marks, legend shown {legend}, want {marked}")
        check(recommended == (0 if cl == "1" else 1), f"{where}: {recommended} recommended lines")
        for low, high, title in marks:
            check(low <= top + 12 or high >= bottom - 12, f"{where}: mark from {low} to {high}, "
                  f"not at the edge of the frame ({top}, {bottom})")
            check(re.search(r"off scale.* [-0-9.]+E\+10", title) is not None,
                  f"{where}: mark title {title!r}")
    # At the measurement itself: its own mark goes to the edge, and neither the plot's
    # description nor the results present the far-out value as a limit.
    set_inputs(b, ["1", "0", "1"])
    desc = b.run("return document.querySelector('#plot desc').textContent;")
    check("1.000000E+10 (off scale" in desc, f"off scale at the measurement: description {desc!r}")
    check(b.run("return document.querySelectorAll('#plot .measurement .off-scale').length;") == 1,
          "off scale at the measurement: no mark of its own at the edge")
    set_inputs(b, ["0.9", "-5.2", "1"])
    note = b.run("const n = document.getElementById('far-out'); return !n || n.hidden ? '' : n.textContent;")
    check("1.000000E+10" in note and "not a limit" in note, f"far-out console value: note {note!r}")
    desc = b.run("return document.querySelector('#plot desc').textContent;")
    check("E+10" not in desc, f"the plot describes the console's far-out value: {desc!r}")
    set_inputs(b, ["0.9", "-4", "1"])
    check(b.run("const n = document.getElementById('far-out'); return !n || n.hidden;"), "the far-out note stays up")
    print(f"off scale: {len(OFF_SCALE)} views, far-out values marked at the edge")


# The recommended limit far below zero: the accurate limit is the answer, and what the console
# prints stays beside it, marked where it is off by more than the console's stated accuracy:
# (x0, sigma, console's field or None for its notice, marked). At -4 sigma the console is off by
# 4.3e-4 sigma, inside its quantile's 4.5e-4.
ACCURATE = [
    ("-5", "1", "2.944317E-01", True),
    ("-5.2", "1", "1.000000E+10", True),
    ("-6", "1", None, True),
    ("-4", "1", "5.153446E-01", False),
    ("1.2", "0.5", "1.843208", False),
    ("-20", "1", None, True),
]


def check_accurate(b, origin, uplimit):
    """The accurate recommended limit is the answer; the console's is shown and marked."""
    b.get(f"{origin}/index.html?cl=0.9&x0=-5&sigma=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    got = shown(b)
    # The values published for CL 0.9, X0 = -5 sigma: the console's 0.294432, exact 0.426934.
    check(got["recommended"] == "0.426934" and got["console"] == "2.944317E-01",
          f"X0 = -5: {got}")
    for x0, sigma, printed, marked in ACCURATE:
        set_inputs(b, ["0.9", x0, sigma])
        got = shown(b)
        want = double_form(uplimit.gauss_bayes(0.9, float(x0), float(sigma)))
        check(got["recommended"] == want, f"X0 = {x0}: recommended {got['recommended']!r}, library {want!r}")
        if printed is None:
            check(NOTICE_RE.search(got["console"]) is not None, f"X0 = {x0}: console {got['console']!r}")
        else:
            check(got["console"] == printed, f"X0 = {x0}: console {got['console']!r}, want {printed!r}")
        mark = b.run("const l = document.getElementById('recommended-console');"
                     "return [l.classList.contains('marked'), !document.getElementById('recommended-differs').hidden,"
                     " l.innerText];")
        check(mark[:2] == [marked, marked], f"X0 = {x0}: console's value marked {mark}, want {marked}")
        check(("differs" in mark[2]) == marked, f"X0 = {x0}: the line reads {mark[2]!r}")
    # Where no accurate limit exists, the console's value is shown unmarked.
    set_inputs(b, ["1", "0", "1"])
    got = shown(b)
    check(got["recommended"] == f"not given: {LEVEL}" and got["console"] == "1.000000E+10"
          and b.run("return document.getElementById('recommended-differs').hidden;"),
          f"CL 1: {got}")
    print(f"accurate: {len(ACCURATE)} recommended limits against the library, the console's marked")


# Gaussian values a double-precision method refuses: (CL, X0, sigma), then the rule words of the
# recommended limit and of the unified interval (None where that one is given). Where the
# console's pass faults (sigma = 0) its report stays beside sigma and in its own results.
GAUSS_REFUSED = [
    (("0.9", "1", "0"), SIGMA, SIGMA),
    (("0.9", "0", "0"), SIGMA, SIGMA),
    (("0.9", "1", "-1"), SIGMA, SIGMA),
    (("1", "0", "1"), LEVEL, LEVEL),
    (("1.5", "0", "1"), LEVEL, LEVEL),
    (("0", "0", "1"), LEVEL, LEVEL),
    (("0.3", "1", "1"), None, GAUSS_LEVEL),
]


def check_gauss_refused(b, origin):
    """The Gaussian panel says why a method gives no answer in its rule's words, whole."""
    b.get(f"{origin}/index.html?cl=0.9&x0=1&sigma=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    for row, recommended, unified in GAUSS_REFUSED:
        set_inputs(b, row)
        got = shown(b)
        for key, words in (("recommended", recommended), ("unified", unified)):
            if words is None:
                check(re.fullmatch(r"[-0-9.E+]+", got[key]) is not None, f"{row}: {key} {got[key]!r}")
            else:
                check(got[key] == f"not given: {words}", f"{row}: {key} {got[key]!r}, want {words!r}")
        fault = b.text("#sigma-error")
        if row[2] == "0":
            check(fault.startswith("M61") and fault.split(":")[0] in got["simple"],
                  f"{row}: beside sigma {fault!r}, simple {got['simple']!r}")
        else:
            check(fault == "", f"{row}: beside sigma {fault!r}")
    print(f"gauss refused: {len(GAUSS_REFUSED)} rows in the rules' words")


# ---------------------------------------------------------------------------------------
# The counts panel.

def set_counts(b, row):
    """Types CL, n and b into the counts panel, key by key."""
    for name, value in zip(("cl", "n", "b"), row):
        element = b.find(f"#counts-{name}")
        b.clear(element)
        b.type(element, value)


def counts_done(b):
    """Waits for the answers and the expected band of the latest inputs."""
    wait_for(lambda: b.run("const p = document.getElementById('panel-counts');"
                           "return p.dataset.answers !== 'pending' && p.dataset.expected !== 'pending';"),
             "the counts computed", timeout=60)


BAND = ("mean", "median", "minus2", "minus1", "plus1", "plus2")


def counts_shown(b):
    return b.run("""const t = (id) => document.getElementById(id).textContent;
        return {classical: t('counts-classical'), bayes: t('counts-bayes'), unified: t('counts-unified'),
                band: arguments[0].map((k) => t('counts-expected-' + k))};""", list(BAND))


# Published values (CL 0.9), each with where it shows and the figure printed: the unified
# interval for n = 6, b = 3 [0.15, 8.47] and for n = 0, b = 3 an upper end of 1.08; the classical
# limit for n = 3, b = 0, 6.68; the Bayesian limit for n = 3, b = 3, 4.36; and the mean expected
# unified upper end for b = 3, 4.42. Every answer of each row is also compared with the library.
COUNTS = [
    (("0.9", "6", "3"), "unified", "[0.15, 8.47]"),
    (("0.9", "0", "3"), "upper", "1.08"),
    (("0.9", "3", "0"), "classical", "6.68"),
    (("0.9", "3", "3"), "bayes", "4.36"),
    (("0.9", "3", "3"), "mean", "4.42"),
    (("0.95", "12", "0.5"), None, None),
    (("0.68", "0", "12.5"), None, None),
]


def check_counts(b, origin, uplimit):
    """The counts panel's answers and expected band: the library's, and the published values."""
    b.get(f"{origin}/index.html?cl=0.9&n=6&b=3")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    check(b.run("return [document.getElementById('panel-counts').hidden, "
                "document.getElementById('panel-gauss').hidden];") == [False, True],
          "counts: the address ?cl&n&b opens the counts panel")
    for row, what, published in COUNTS:
        set_counts(b, row)
        counts_done(b)
        got = counts_shown(b)
        cl, n, bg = float(row[0]), int(row[1]), float(row[2])
        lower, upper = uplimit.poisson_unified(cl, n, bg)
        band = uplimit.poisson_expected(cl, bg)
        want = {"classical": double_form(uplimit.poisson_classical(cl, n, bg)),
                "bayes": double_form(uplimit.poisson_bayes(cl, n, bg)),
                "unified": f"[{double_form(lower)}, {double_form(upper)}]",
                "band": [double_form(getattr(band, k)) for k in BAND]}
        check(got == want, f"counts {row}: page {got}, library {want}")
        if what is None:
            continue
        two = lambda text: f"{float(text):.2f}"  # noqa: E731
        ends = got["unified"].strip("[]").split(", ")
        figure = {"unified": f"[{two(ends[0])}, {two(ends[1])}]", "upper": two(ends[1]),
                  "classical": two(got["classical"]), "bayes": two(got["bayes"]),
                  "mean": two(got["band"][0])}[what]
        check(figure == published, f"counts {row}: {what} {figure}, published {published}")
    # The plot: one bar of the unified interval per count drawn, the limits as lines, the
    # observed n marked where its tick says.
    set_counts(b, ["0.9", "6", "3"])
    counts_done(b)
    plot = b.run("""const s = document.querySelector('#counts-plot svg');
        const ticks = [...s.querySelectorAll('text.tick')].filter((t) => t.getAttribute('text-anchor') === 'middle')
          .map((t) => [Number(t.textContent), Number(t.getAttribute('x'))]);
        return [s.querySelectorAll('rect.belt-bar').length, s.querySelectorAll('path.simple').length,
                s.querySelectorAll('path.recommended').length,
                Number(s.querySelector('.measurement-line').getAttribute('x1')), ticks,
                s.querySelector('desc').textContent, s.outerHTML.includes('NaN')];""")
    bars, classical, bayes, x, ticks, desc, nan = plot
    (t0, x0), (t1, x1) = ticks[0], ticks[-1]
    at = t0 + (x - x0) / (x1 - x0) * (t1 - t0)
    check(bars >= 10 and classical == 1 and bayes == 1 and not nan,
          f"counts plot: {bars} bars, {classical} classical and {bayes} Bayesian lines, NaN {nan}")
    check(abs(at - 6) < 0.01, f"counts plot: n marked at {at}, not 6")
    check("8.469346" in desc and "7.532072" in desc, f"counts plot description {desc!r}")
    print(f"counts: {len(COUNTS)} rows against the library and the published values, the plot")


def check_counts_address(b, origin):
    """The counts panel's address: opened computed, follows typing and the tabs, reopens alike."""
    b.get(f"{origin}/index.html?cl=0.9&n=3&b=1.2")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    counts_done(b)
    values = b.run("return ['cl','n','b'].map((f) => document.getElementById('counts-' + f).value);")
    check(values == ["0.9", "3", "1.2"], f"counts address: inputs {values}")
    n = b.find("#counts-n")
    b.clear(n)
    b.type(n, " 7")
    counts_done(b)
    search = b.run("return window.location.search;")
    check(search == "?cl=0.9&n=+7&b=1.2", f"counts address after typing: {search!r}")
    before = counts_shown(b)
    b.get(f"{origin}/index.html{search}")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    counts_done(b)
    check(counts_shown(b) == before, f"counts address: reopened {counts_shown(b)}, before {before}")
    # The tabs by keyboard: the address follows the panel shown, each panel keeps its inputs.
    b.run("document.getElementById('tab-counts').focus();")
    b.keys("\ue012")  # Left: to the Gaussian panel
    state = b.run("return [document.activeElement.id, document.getElementById('panel-gauss').hidden,"
                  " window.location.search];")
    check(state == ["tab-gauss", False, "?cl=0.9&x0=0&sigma=1"], f"tabs: Left gives {state}")
    b.keys("\ue014")  # Right: back to counts
    check(b.run("return window.location.search;") == search, "tabs: back to counts, the address")
    print("counts address: opened computed, followed typing and the tabs, reopened the same")


# Inputs the counts panel refuses: (field, typed, words in the message beside it; a rule's
# words are the whole message).
COUNTS_REFUSED = [
    ("n", "abc", "F6103: value is not a number"),
    ("n", "", "n is empty"),
    ("n", "-1", "n is not a count: a negative number"),
    ("n", "3.5", "n is not a count: not a whole number"),
    ("n", "3.0000000000000001", "n is not a count: not a whole number"),
    ("n", "99999999999999999999", "n is not a count: beyond 9223372036854775807"),
    ("n", "9007199254740993", "too large for this page"),
    ("cl", "1", LEVEL),
    ("cl", "1.5", LEVEL),
    ("cl", "0", LEVEL),
    ("cl", "x", "F6103"),
    ("b", "-0.5", BACKGROUND),
    ("b", "-1", BACKGROUND),
]


def check_counts_refused(b, origin, uplimit):
    """A value the counts panel cannot use is named beside its input, a rule's in the library's
    words alone; nothing is computed."""
    rules = rule_words(uplimit)
    b.get(f"{origin}/index.html?cl=0.9&n=3&b=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    good = {"cl": "0.9", "n": "3", "b": "1"}
    for field, typed, words in COUNTS_REFUSED:
        set_counts(b, [typed if f == field else good[f] for f in ("cl", "n", "b")])
        message = b.text(f"#counts-{field}-error")
        check(message == words if words in rules else words in message,
              f"counts {field}={typed!r}: message {message!r}, want {words!r}")
        others = [b.text(f"#counts-{f}-error") for f in ("cl", "n", "b") if f != field]
        check(others == ["", ""], f"counts {field}={typed!r}: messages beside the other inputs {others}")
        check(b.run(f"return document.getElementById('counts-{field}').getAttribute('aria-invalid');")
              == "true", f"counts {field}={typed!r}: not marked invalid")
        got = counts_shown(b)
        check(all("not computed" in got[k] for k in ("classical", "bayes", "unified")),
              f"counts {field}={typed!r}: results {got}")
        check("NaN" not in body_text(b), f"counts {field}={typed!r}: NaN on the page")
    set_counts(b, ["0.9", "3", "1"])
    counts_done(b)
    check([b.text(f"#counts-{f}-error") for f in ("cl", "n", "b")] == ["", "", ""],
          "counts: corrected values clear the messages")
    check(counts_shown(b)["classical"] == "5.680783", f"counts corrected: {counts_shown(b)}")
    # Values each method's rule refuses: the library's words where its answer would be, the
    # other methods' answers kept.
    # At b = 1e30 the plot's counts stop at the largest a Number holds exactly.
    for row, words in ((["0.3", "3", "1"], "needs cl of at least 0.5"),
                       (["0.9", "3", "2e5"], "b of at most 1e5"),
                       (["0.9", "0", "1e30"], "b of at most 1e5")):
        set_counts(b, row)
        counts_done(b)
        got = counts_shown(b)
        band = b.text("#counts-expected-status")
        check(words in got["unified"] and words in band and "not given" not in got["classical"]
              and "not given" not in got["bayes"], f"counts {row}: {got}, band {band!r}")
        if row[2] == "1e30":
            desc = b.run("return document.querySelector('#counts-plot svg desc').textContent;")
            ends = re.match(r"n from (\d+) to (\d+)\.", desc)
            check(ends is not None and int(ends[2]) <= 2**53 - 1, f"counts {row}: plot {desc!r}")
    # A count written in any number form is its value: 1e1 and 10.0 compute what 10 does.
    shown = []
    for n in ("10", "1e1", "10.0"):
        set_counts(b, ["0.9", n, "3"])
        counts_done(b)
        check(b.text("#counts-n-error") == "", f"counts n={n!r}: refused")
        shown.append(counts_shown(b))
    check(shown[1] == shown[0] and shown[2] == shown[0], f"counts n=10 in three forms: {shown}")
    print(f"counts refused: {len(COUNTS_REFUSED)} values, 3 rows a rule refuses; 3 forms of a count")


def check_counts_slow(b, origin, uplimit):
    """A large background: the page says the band takes long, and new inputs are not held up
    nor overwritten by the outdated calculation."""
    b.get(f"{origin}/index.html?cl=0.9&n=3&b=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    set_counts(b, ["0.9", "30", "90000"])
    wait_for(lambda: "Still computing" in b.text("#counts-expected-status"), "the slow band said", 30)
    # The answers come first and do not wait for the band.
    wait_for(lambda: b.run("return document.getElementById('panel-counts').dataset.answers;") == "done",
             "answers before the band", 30)
    check(b.run("return document.getElementById('panel-counts').dataset.expected;") == "pending",
          "counts slow: the band was there with the answers")
    set_counts(b, ["0.9", "3", "3"])
    counts_done(b)
    got = counts_shown(b)
    want = double_form(uplimit.poisson_expected(0.9, 3.0).mean)
    check(got["band"][0] == want and got["bayes"] == double_form(uplimit.poisson_bayes(0.9, 3, 3.0)),
          f"counts slow: after b = 90000, b = 3 shows {got}")
    check(b.text("#counts-expected-status") == "", "counts slow: the waiting message stays")
    print("counts slow: the band's wait said, outdated calculations dropped")


# ---------------------------------------------------------------------------------------
# The panel of counts with uncertainties.

NUISANCE_FIELDS = ("cl", "n", "b", "b_sd", "off", "tau", "eff", "eff_sd", "eff_k", "eff_m")
# The fields of each form, and the form a row's fields choose (as the page's address does).
BACKGROUNDS = {"known": ("b",), "gauss": ("b", "b_sd"), "sideband": ("off", "tau")}
EFFICIENCIES = {"known": ("eff",), "gauss": ("eff", "eff_sd"), "binomial": ("eff_k", "eff_m")}
COUNT_FIELDS = ("n", "off", "eff_k", "eff_m")
TAU = "tau must be above 0: the background region is tau times the signal region"
TRIALS = "eff_k of eff_m needs whole numbers 0 <= eff_k <= eff_m, with eff_m at least 1"


def form_of(row, forms):
    """The form whose fields are exactly those of the row among the forms' fields."""
    given = {f for fields in forms.values() for f in fields if f in row}
    return next(name for name, fields in forms.items() if set(fields) == given)


def nuisance_ready(b, address):
    b.get(address)
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")


def set_nuisance(b, row):
    """Chooses the row's forms and fit by clicking, then types its fields, key by key (a field
    of a form not chosen is hidden, and keeps its text)."""
    for name, forms in (("background", BACKGROUNDS), ("efficiency", EFFICIENCIES)):
        b.click(b.find(f'#nuisance-inputs input[name="{name}"][value="{form_of(row, forms)}"]'))
    box = b.find("#nuisance-unbounded")
    if b.run("return document.getElementById('nuisance-unbounded').checked;") != (not row.get("bounded", True)):
        b.click(box)
    for name in NUISANCE_FIELDS:
        if name in row:
            element = b.find(f"#nuisance-{name}")
            b.clear(element)
            b.type(element, row[name])


def nuisance_shown(b):
    """The panel's shown answers by output (the significances of the chosen background only),
    its messages by field, the chosen forms and the fields shown."""
    return b.run("""const shown = (el) => el.offsetParent !== null;
        const outputs = [...document.querySelectorAll('#panel-nuisance output')].filter(shown);
        const errors = {};
        for (const f of arguments[0]) errors[f] = document.getElementById(`nuisance-${f}-error`).textContent;
        return {answers: Object.fromEntries(outputs.map((o) => [o.id.replace('nuisance-', ''), o.textContent])),
                errors, fields: arguments[0].filter((f) => shown(document.getElementById(`nuisance-${f}`))),
                choices: ['background', 'efficiency', 'fit'].map((n) => {
                  const on = document.querySelector(`#nuisance-inputs input[name="${n}"]:checked`);
                  return on ? on.value : ''; }),
                invalid: arguments[0].filter((f) => document.getElementById(`nuisance-${f}`).getAttribute('aria-invalid') === 'true'),
                ends: (({lower, upper}) => [lower, upper])(document.getElementById('nuisance-profile').dataset),
                status: document.getElementById('nuisance-status').textContent};""", list(NUISANCE_FIELDS))


def library_keywords(row):
    return {f: (int(row[f]) if f in COUNT_FIELDS else float(row[f]))
            for f in NUISANCE_FIELDS[2:] if f in row}


def library_interval(uplimit, row):
    """The Python module's profile interval for a row of typed values."""
    return uplimit.profile_interval(float(row["cl"]), int(row["n"]), bounded=row.get("bounded", True),
                                    **library_keywords(row))


def library_bayes(uplimit, row):
    """The Python module's Bayesian limit for a row, as the page shows it (or its refusal)."""
    try:
        return double_form(uplimit.bayes_upper(float(row["cl"]), int(row["n"]), **library_keywords(row)))
    except ValueError as error:  # the rule's words, then the values
        return f"not given: {str(error).split(' (cl=')[0]}"


def signed_form(x):
    """A significance as the page shows it: the infinities as signs."""
    return {math.inf: "∞", -math.inf: "−∞"}.get(x, None) or double_form(x)


def nuisance_expected(uplimit, row):
    """What the page must show for a row: the interval and the significances of its
    background's form."""
    interval = library_interval(uplimit, row)
    if math.isnan(interval.lower):
        want = {"profile": "the empty set: no s of 0 or more lies in it (the unbounded best fit lies below 0)"}
    elif math.isinf(interval.upper):
        want = {"profile": f"[{double_form(interval.lower)}, ∞): no upper end"}
    else:
        want = {"profile": f"[{double_form(interval.lower)}, {double_form(interval.upper)}]"}
    want["bayes"] = library_bayes(uplimit, row)
    n = int(row["n"])
    form = form_of(row, BACKGROUNDS)
    if form == "known":
        want["poisson_z"] = signed_form(uplimit.poisson_z(n, float(row["b"])))
        want["poisson_p"] = double_form(uplimit.poisson_p(n, float(row["b"])))
    elif form == "sideband":
        on_off = (float(n), float(row["off"]), float(row["tau"]))
        want["z_lima"] = signed_form(uplimit.z_lima(*on_off))
        want["z_bi"] = signed_form(uplimit.z_bi(*on_off))
    else:
        want["no-significance"] = "not computed for a background b ± b_sd: choose a known background or a sideband"
    return want


# Rows typed into the panel, each form of the background and of the efficiency, bounded and
# not: the page's answers against the Python module's. Among them an upper end at infinity (a
# binomial efficiency of 0 successes, a Gaussian one of large relative error), the empty set
# (a deficit with the fit unbounded), infinite significances (n = 0; a count over no
# background), and counts beyond 2^32 that must reach the library whole.
NUISANCE_ROWS = [
    {"cl": "0.9", "n": "3", "b": "1", "eff": "1"},
    {"cl": "0.9", "n": "3", "b": "0", "eff": "0.5"},
    {"cl": "0.9", "n": "0", "b": "2.5", "eff": "1"},
    {"cl": "0.9", "n": "20", "b": "5", "b_sd": "1", "eff_k": "8", "eff_m": "10"},
    {"cl": "0.68", "n": "0", "off": "4", "tau": "2", "eff": "2.5"},
    {"cl": "0.99", "n": "7", "off": "0", "tau": "0.5", "eff": "0.8", "eff_sd": "0.1"},
    {"cl": "0.95", "n": "5", "b": "1", "eff_k": "0", "eff_m": "10"},
    {"cl": "0.9", "n": "10", "b": "1", "eff": "0.5", "eff_sd": "0.4"},
    {"cl": "0.95", "n": "0", "b": "10", "eff": "1", "bounded": False},
    {"cl": "0.68", "n": "2", "off": "10", "tau": "2", "eff": "1", "bounded": False},
    {"cl": "0.68", "n": "2", "off": "10", "tau": "2", "eff": "1"},
    {"cl": "0.9", "n": "30", "b": "10", "b_sd": "3", "eff": "0.7", "eff_sd": "0.07", "bounded": False},
    {"cl": "0.9", "n": "9007199254740991", "b": "9007199154740991", "eff": "1"},
    {"cl": "0.9", "n": "6000000000", "off": "5000000000", "tau": "1", "eff_k": "4294967297", "eff_m": "4294967300"},
]

# The published interval: n = 10, off = 3, tau = 2.5, eff = 0.9 +- 0.05 at CL 0.95.
PUBLISHED = ("?cl=0.95&n=10&background=sideband&off=3&tau=2.5&efficiency=gauss&eff=0.9&eff_sd=0.05",
             ("3.88417", "18.4583"))


def check_nuisance(b, origin, uplimit):
    """The panel's interval and significances: the published interval, and every form of the
    background and the efficiency against the Python module."""
    nuisance_ready(b, f"{origin}/index.html{PUBLISHED[0]}")
    check(b.run("return [document.getElementById('panel-nuisance').hidden, "
                "document.getElementById('panel-counts').hidden];") == [False, True],
          "nuisance: its address opens its panel")
    got = nuisance_shown(b)
    lower, upper = uplimit.profile_interval(0.95, 10, off=3, tau=2.5, eff=0.9, eff_sd=0.05)
    check(got["answers"]["profile"] == f"[{double_form(lower)}, {double_form(upper)}]",
          f"nuisance published: {got['answers']['profile']!r}, library {[lower, upper]}")
    ends = tuple(f"{float(x):.6g}" for x in got["answers"]["profile"].strip("[]").split(", "))
    check(ends == PUBLISHED[1], f"nuisance published: ends {ends}, published {PUBLISHED[1]}")
    # The full doubles: the same code, the module's exp and log against glibc's.
    page_ends = [float(x) for x in got["ends"]]
    check(all(abs(p - q) <= 1e-12 * q for p, q in zip(page_ends, (lower, upper))),
          f"nuisance published: ends {page_ends}, library {[lower, upper]}")
    for row in NUISANCE_ROWS:
        set_nuisance(b, row)
        got = nuisance_shown(b)
        want = nuisance_expected(uplimit, row)
        check(got["answers"] == want, f"nuisance {row}: page {got['answers']}, library {want}")
        check(all(m == "" for m in got["errors"].values()), f"nuisance {row}: messages {got['errors']}")
        used = ("cl", "n") + BACKGROUNDS[form_of(row, BACKGROUNDS)] + EFFICIENCIES[form_of(row, EFFICIENCIES)]
        check(got["fields"] == [f for f in NUISANCE_FIELDS if f in used], f"nuisance {row}: fields shown {got['fields']}")
        check("NaN" not in body_text(b), f"nuisance {row}: NaN on the page")
    print(f"nuisance: the published interval, {len(NUISANCE_ROWS)} rows against the library")


# Values the panel refuses: (the row's fields over GOOD, the field the message is beside, the
# message: a rule's words are the whole message, the reader's begin it). The row's fields choose
# its forms.
GOOD = {"cl": "0.9", "n": "5", "b": "1", "b_sd": "0.5", "off": "3", "tau": "2", "eff": "0.9",
        "eff_sd": "0.05", "eff_k": "9", "eff_m": "10"}
NUISANCE_REFUSED = [
    ({"cl": "1", "b": "1", "eff": "1"}, "cl", LEVEL),
    ({"cl": "0", "off": "3", "tau": "2", "eff_k": "9", "eff_m": "10"}, "cl", LEVEL),
    ({"n": "-1", "b": "1", "eff": "1"}, "n", "n is not a count: a negative number"),
    ({"n": "", "b": "1", "eff": "1"}, "n", "n is empty"),
    ({"b": "-1", "eff": "1"}, "b", BACKGROUND),
    ({"b": "2", "b_sd": "-0.5", "eff": "1"}, "b_sd", "b_sd cannot be negative"),
    ({"off": "1.5", "tau": "2", "eff": "1"}, "off", "off is not a count: not a whole number"),
    ({"off": "", "tau": "2", "eff": "1"}, "off", "off is empty"),
    ({"off": "3", "tau": "0", "eff": "1"}, "tau", TAU),
    ({"off": "3", "tau": "x", "eff": "1"}, "tau", "F6103: value is not a number"),
    # Read as the console reads a typed value: a double only where a Real is.
    ({"off": "3", "tau": "1e300", "eff": "1"}, "tau", "F6104"),
    ({"b": "1", "eff": "0"}, "eff", "eff must be above 0"),
    ({"b": "1", "eff": "0.9", "eff_sd": "-0.1"}, "eff_sd", "eff_sd cannot be negative"),
    ({"b": "1", "eff_k": "11", "eff_m": "10"}, "eff_k", TRIALS),
    ({"b": "1", "eff_k": "0", "eff_m": "0"}, "eff_k", TRIALS),
    ({"b": "1", "eff_k": "3", "eff_m": "9007199254740993"}, "eff_m", "eff_m is too large for this page"),
]


def check_nuisance_refused(b, origin, uplimit):
    """A value the panel cannot use: its message beside its input alone, a rule's in the
    library's words once on the page; every input that breaks a rule named at once; a field of
    a form not chosen never refused."""
    rules = rule_words(uplimit)
    nuisance_ready(b, f"{origin}/index.html{PUBLISHED[0]}")
    for changed, field, words in NUISANCE_REFUSED:
        row = {f: changed.get(f, GOOD[f]) for f in ("cl", "n")} | {
            f: v for f, v in changed.items() if f not in ("cl", "n")}
        set_nuisance(b, row)
        got = nuisance_shown(b)
        message = got["errors"][field]
        where = f"nuisance {field}={changed.get(field)!r}"
        check(message == words if words in rules else message.startswith(words),
              f"{where}: message {message!r}, want {words!r}")
        others = {f: m for f, m in got["errors"].items() if f != field and m}
        check(not others and got["invalid"] == [field], f"{where}: messages {others}, invalid {got['invalid']}")
        check(got["answers"]["profile"] == f"not computed: see {'CL' if field == 'cl' else field}",
              f"{where}: interval {got['answers']['profile']!r}")
        text = body_text(b)
        check(text.count(message) == 1, f"{where}: the message is on the page {text.count(message)} times")
        check("NaN" not in text, f"{where}: NaN on the page")
    # Every input that breaks a rule at once, each beside its own input.
    set_nuisance(b, {"cl": "1", "n": "5", "off": "3", "tau": "0", "eff": "0.9", "eff_sd": "-1"})
    got = nuisance_shown(b)
    want = {"cl": LEVEL, "tau": TAU, "eff_sd": "eff_sd cannot be negative"}
    check({f: m for f, m in got["errors"].items() if m} == want and got["invalid"] == ["cl", "tau", "eff_sd"],
          f"nuisance, three rules broken: messages {got['errors']}")
    check(got["answers"]["profile"] == "not computed: see CL, see tau, see eff_sd"
          and got["answers"]["z_lima"] == "not computed: see tau",
          f"nuisance, three rules broken: answers {got['answers']}")
    # A field of a form not chosen is neither read nor refused, and keeps its text; chosen,
    # it is.
    set_nuisance(b, {"cl": "0.9", "n": "5", "off": "3", "tau": "2", "eff": "0.9"})
    b.run("document.getElementById('nuisance-b').value = 'abc';")
    set_nuisance(b, {"cl": "0.9", "n": "5", "off": "3", "tau": "2", "eff": "0.9"})
    got = nuisance_shown(b)
    check(not any(got["errors"].values()) and got["answers"]["profile"].startswith("["),
          f"nuisance, a hidden field unreadable: {got}")
    b.click(b.find('#nuisance-inputs input[name="background"][value="known"]'))
    got = nuisance_shown(b)
    check(got["errors"]["b"].startswith("F6103") and got["answers"]["poisson_z"] == "not computed: see b",
          f"nuisance, the unreadable field chosen: {got['errors']}, {got['answers']}")
    print(f"nuisance refused: {len(NUISANCE_REFUSED)} values, three at once, a hidden field")


def check_nuisance_address(b, origin):
    """The address carries every input and choice: opened, it shows the same; a choice it
    names wrongly is said; fields alone choose their forms; the tabs switch it."""
    nuisance_ready(b, f"{origin}/index.html{PUBLISHED[0]}")
    row = {"cl": "0.9", "n": " 12", "b": "2.5", "b_sd": "0.3", "eff_k": "7", "eff_m": "8", "bounded": False}
    set_nuisance(b, row)
    search = b.run("return window.location.search;")
    check(search == "?cl=0.9&n=+12&background=gauss&b=2.5&b_sd=0.3&off=3&tau=2.5&efficiency=binomial"
          "&eff=0.9&eff_sd=0.05&eff_k=7&eff_m=8&fit=unbounded", f"nuisance address after typing: {search!r}")
    values = lambda: b.run("return arguments[0].map((f) => document.getElementById('nuisance-' + f).value);",  # noqa: E731
                           list(NUISANCE_FIELDS))
    before = (values(), nuisance_shown(b))
    nuisance_ready(b, f"{origin}/index.html{search}")
    after = (values(), nuisance_shown(b))
    check(after == before, f"nuisance address: reopened {after}, before {before}")
    check(after[1]["choices"] == ["gauss", "binomial", "unbounded"], f"nuisance address: choices {after[1]['choices']}")
    # A choice named by none of its values: said beside it, the default chosen, until changed.
    nuisance_ready(b, f"{origin}/index.html?n=3&off=2&tau=1&background=sidebands&fit=open")
    got = nuisance_shown(b)
    notes = [b.text("#nuisance-background-error"), b.text("#nuisance-fit-error")]
    check(got["choices"][0] == "sideband" and got["choices"][2] == "" and "background=sidebands" in notes[0]
          and "fit=open" in notes[1], f"nuisance address, wrong choices: {got['choices']}, notes {notes}")
    check("background=sideband&" in b.run("return window.location.search;"), "nuisance address: not mended")
    b.click(b.find('#nuisance-inputs input[name="background"][value="known"]'))
    check(b.text("#nuisance-background-error") == "", "nuisance address: the note stays after the choice")
    # Fields alone choose their forms.
    nuisance_ready(b, f"{origin}/index.html?n=10&b=2&b_sd=1&eff_k=9&eff_m=10")
    check(nuisance_shown(b)["choices"][:2] == ["gauss", "binomial"],
          f"nuisance address, forms from the fields: {nuisance_shown(b)['choices']}")
    # The tabs by keyboard: the counts panel's address, then this one's again.
    search = b.run("return window.location.search;")
    b.run("document.getElementById('tab-nuisance').focus();")
    b.keys("\ue012")  # Left: to the counts panel
    state = b.run("return [document.activeElement.id, document.getElementById('panel-counts').hidden,"
                  " window.location.search];")
    check(state == ["tab-counts", False, "?cl=0.9&n=3&b=1"], f"nuisance tabs: Left gives {state}")
    b.keys("\ue014")  # Right: back
    check(b.run("return window.location.search;") == search, "nuisance tabs: back, the address")
    print("nuisance address: every input and choice round trip, wrong choices said, forms from fields, tabs")


def contrast_script():
    # WCAG contrast of each element's text (or stroke) against the page's white background.
    return """
      const lum = (c) => { const [r, g, b] = c.match(/[\\d.]+/g).slice(0, 3).map(Number).map((v) => {
          v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; });
        return 0.2126 * r + 0.7152 * g + 0.0722 * b; };
      const ratio = (c, bg) => { const a = lum(c), b = lum(bg); return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05); };
      const bgOf = (el) => { for (; el; el = el.parentElement) { const c = getComputedStyle(el).backgroundColor;
          if (!/rgba\\(.*, 0\\)$/.test(c) && c !== 'transparent') return c; } return 'rgb(255, 255, 255)'; };
      return arguments[0].map(([css, prop, need]) => [...document.querySelectorAll(css)].map((el) => {
          const s = getComputedStyle(el); const c = prop === 'color' ? s.color : s[prop];
          return [css, ratio(c, bgOf(el)), need]; })).flat();"""


def check_access(b, origin):
    """Labels, keyboard-only use, announced results, contrast, no request elsewhere."""
    b.get(f"{origin}/index.html")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    labelled = b.run("return ['cl','x0','sigma'].map((f) => { const l = document.querySelector(`label[for=${f}]`);"
                     " return l ? l.textContent.trim() : ''; });")
    check(all(labelled), f"labels {labelled}")
    live = b.run("return [document.querySelector('#simple').closest('[aria-live]') !== null,"
                 " ['cl','x0','sigma'].every((f) => document.getElementById(f + '-error').getAttribute('aria-live'))];")
    check(live == [True, True], f"aria-live on results and messages: {live}")
    # Keyboard alone: Tab from the top reaches the shown panel's tab, then CL, X0 and sigma in
    # that order; typing computes.
    b.run("document.activeElement.blur(); window.scrollTo(0, 0);")
    order = []
    for _ in range(4):
        b.keys("\ue004")  # Tab
        order.append(b.run("return document.activeElement.id;"))
    check(order == ["tab-gauss", "cl", "x0", "sigma"], f"Tab order {order}")
    b.keys("\ue010" + "\ue003" * 8 + "0.5")  # End, Backspace until empty, then the value
    check(b.run("return document.getElementById('sigma').value;") == "0.5", "typing into sigma")
    check(shown(b)["simple"] == "6.408643E-01", f"keyboard-typed sigma 0.5: {shown(b)}")
    checks = [["label, dt, h1, h2, output", "color", 7],
              [".hint, .note, .status, .intro, .console-value, [role=tab]", "color", 4.5],
              ["svg text", "fill", 4.5], ["svg .simple, svg .recommended, svg .belt-edge", "stroke", 3]]
    for css, ratio, need in b.run(contrast_script(), checks):
        check(ratio >= need, f"contrast of {css}: {ratio:.2f}, need {need}")
    set_inputs(b, ["0.9", "abc", "1"])
    for css, ratio, need in b.run(contrast_script(), [[".error:not(:empty), output.refused", "color", 4.5]]):
        check(ratio >= need, f"contrast of {css}: {ratio:.2f}, need {need}")
    foreign = b.run("return performance.getEntriesByType('resource').map((e) => e.name)"
                    ".filter((n) => !n.startsWith(location.origin + '/'));")
    check(foreign == [], f"requests to other origins: {foreign}")
    print("access: labels, live regions, keyboard, contrast, nothing from elsewhere")


def check_nuisance_access(b, origin):
    """The panel of counts with uncertainties: every input labelled, each choice a group with
    its legend, messages announced; the keyboard alone reaches the shown inputs in order and
    changes a form."""
    nuisance_ready(b, f"{origin}/index.html{PUBLISHED[0]}")
    found = b.run("""const form = document.getElementById('nuisance-inputs');
        const unlabelled = [...form.querySelectorAll('input')].filter((i) => i.labels.length === 0
          || ![...i.labels].every((l) => l.textContent.trim())).map((i) => i.id || i.value);
        const ungrouped = [...form.querySelectorAll('input[type=radio]')].filter((i) => {
          const f = i.closest('fieldset'); return !f || !f.querySelector('legend').textContent.trim(); });
        const unannounced = [...form.querySelectorAll('input[type=text]')].filter((i) => {
          const e = document.getElementById(i.id + '-error');
          return !e || !e.getAttribute('aria-live') || !i.getAttribute('aria-describedby').split(' ').includes(e.id); });
        return [unlabelled, ungrouped.length, unannounced.map((i) => i.id),
                document.getElementById('nuisance-profile').closest('[aria-live]') !== null];""")
    check(found == [[], 0, [], True], f"nuisance access: unlabelled, ungrouped, unannounced, live: {found}")
    b.run("document.activeElement.blur(); window.scrollTo(0, 0);")
    order = []
    for _ in range(10):
        b.keys("\ue004")  # Tab
        order.append(b.run("const a = document.activeElement; return a.id || `${a.name}=${a.value}`;"))
    check(order == ["tab-nuisance", "nuisance-cl", "nuisance-n", "background=sideband", "nuisance-off",
                    "nuisance-tau", "efficiency=gauss", "nuisance-eff", "nuisance-eff_sd", "nuisance-unbounded"],
          f"nuisance Tab order {order}")
    b.run("document.querySelector('#nuisance-inputs input[name=background]:checked').focus();")
    b.keys("\ue012")  # Left: the Gaussian background
    got = nuisance_shown(b)
    check(got["choices"][0] == "gauss" and got["fields"][:4] == ["cl", "n", "b", "b_sd"]
          and "no-significance" in got["answers"], f"nuisance, a form chosen by keyboard: {got}")
    print("nuisance access: labels, groups, live messages, Tab order, a form by keyboard")


def check_phone(b, origin):
    """On a phone-sized screen nothing runs off the side and the plot's text stays readable."""
    b.viewport(390, 844, mobile=True)
    b.get(f"{origin}/index.html?cl=0.9&x0=1.2&sigma=0.5")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    wait_for(lambda: b.run("const s = document.querySelector('#plot svg');"
                           "return s && s.getBoundingClientRect().width <= window.innerWidth;"),
             "plot fitted to the phone's width", timeout=5)
    fit = b.run("""const s = document.querySelector('#plot svg');
        const text = [...s.querySelectorAll('text')].map((t) => t.getBoundingClientRect().height);
        return [document.documentElement.scrollWidth, window.innerWidth,
                s.getBoundingClientRect().width, Math.min(...text)];""")
    scroll_width, viewport, plot_width, smallest = fit
    check(viewport == 390, f"phone: viewport {viewport}px wide")
    check(scroll_width <= viewport, f"phone: page {scroll_width}px wide in {viewport}px")
    check(plot_width <= viewport, f"phone: plot {plot_width}px wide in {viewport}px")
    check(smallest >= 11, f"phone: plot text {smallest}px high")
    b.get(f"{origin}/index.html?cl=0.9&n=123&b=45.5")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    counts_done(b)
    wide = b.run("return [document.documentElement.scrollWidth, window.innerWidth];")
    check(wide[0] <= wide[1], f"phone, counts: page {wide[0]}px wide in {wide[1]}px")
    nuisance_ready(b, f"{origin}/index.html{PUBLISHED[0]}")
    wide = b.run("return [document.documentElement.scrollWidth, window.innerWidth];")
    check(wide[0] <= wide[1], f"phone, counts with uncertainties: page {wide[0]}px wide in {wide[1]}px")
    b.viewport(1000, 900)
    print("phone: fits 390 px, plot text readable")


def check_opened_as_file(b, outdir):
    """Opened as a file, the browser refuses the page's modules: the page says so rather than
    stay at loading."""
    b.get(f"file://{os.path.abspath(outdir)}/index.html")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "failed",
             "the page opened as a file says it cannot start")
    status = b.text("#status")
    check("could not start" in status and "web server" in status, f"opened as a file: {status!r}")
    print("opened as a file: says it cannot start")


def take_screenshot(b, origin, path):
    b.viewport(1000, 900)
    b.get(f"{origin}/index.html?cl=0.9&x0=0.5&sigma=1")
    wait_for(lambda: b.run("return document.documentElement.dataset.state") == "ready", "ready")
    height = b.run("return document.documentElement.scrollHeight;")
    b.viewport(1000, int(height))
    wait_for(lambda: b.run("return window.innerHeight >= document.documentElement.scrollHeight;"),
             "the whole page in the viewport", timeout=5)
    time.sleep(0.2)
    with open(path, "wb") as f:
        f.write(b.screenshot())
    print(f"screenshot: {path}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("outdir")
    parser.add_argument("build")
    parser.add_argument("--screenshot")
    parser.add_argument("--sweep", type=int, default=20000, help="random rows (default 20000)")
    args = parser.parse_args()
    sys.path.insert(0, os.path.join(args.build, "python"))
    import uplimit  # noqa: E402  (the build's module, found through BUILD_DIR)

    for tool in (CHROMIUM, CHROMEDRIVER):
        if not os.access(tool, os.X_OK):
            sys.exit(f"{tool} missing (Debian: apt-get install chromium chromium-driver)")
    for f in ("index.html", "style.css", "unloaded.js", "app.js", "bridge.js", "inputs.js",
              "display.js", "gauss.js", "counts.js", "nuisance.js", "worker.js", "plot.js", "methods.js",
              "uplimit.js", "uplimit.wasm"):
        if not os.path.exists(os.path.join(args.outdir, f)):
            sys.exit(f"{args.outdir}/{f} missing: build the page with scripts/build_web.sh")

    work = tempfile.mkdtemp(prefix="uplimit-web-")
    server = driver = browser = None
    started = time.monotonic()
    try:
        server = subprocess.Popen(
            ["/usr/bin/python3", "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
             "--directory", args.outdir],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        port = int(re.search(r"port (\d+)", server.stdout.readline()).group(1))
        origin = f"http://127.0.0.1:{port}"
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

        def driver_ready(url):
            try:
                with opener.open(f"{url}/status", timeout=2) as r:
                    return json.load(r)["value"]["ready"]
            except OSError:
                return False

        # A free port can be taken by another process before chromedriver binds it: then it
        # exits, and another port is tried.
        for _ in range(3):
            driver_port = free_port()
            driver = subprocess.Popen([CHROMEDRIVER, f"--port={driver_port}"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            driver_url = f"http://127.0.0.1:{driver_port}"
            wait_for(lambda: driver.poll() is not None or driver_ready(driver_url), "chromedriver")
            if driver.poll() is None:
                break
        else:
            sys.exit("chromedriver did not start")
        browser = Browser(driver_url, os.path.join(work, "profile"))
        page = f"{origin}/index.html"
        check_table(browser, page, args.build, uplimit)
        check_sweep(browser, args.build, args.sweep)
        check_address(browser, origin)
        check_double_form(browser, origin)
        check_messages(browser, origin)
        check_plot(browser, origin, uplimit)
        check_accurate(browser, origin, uplimit)
        check_gauss_refused(browser, origin)
        check_off_scale(browser, origin)
        check_counts(browser, origin, uplimit)
        check_counts_address(browser, origin)
        check_counts_refused(browser, origin, uplimit)
        check_counts_slow(browser, origin, uplimit)
        check_nuisance(browser, origin, uplimit)
        check_nuisance_refused(browser, origin, uplimit)
        check_nuisance_address(browser, origin)
        check_access(browser, origin)
        check_nuisance_access(browser, origin)
        check_phone(browser, origin)
        # Over all of the above: no script error, refused request or breach of the page's
        # content policy (an SVG attribute that is not a number is reported here too).
        errors = browser.console_errors()
        check(errors == [], f"errors in the browser's console: {errors[:10]}")
        # After that check: the browser reports the modules it refuses to a file as errors.
        check_opened_as_file(browser, args.outdir)
        if args.screenshot:
            take_screenshot(browser, origin, args.screenshot)
    finally:
        if browser:
            browser.quit()
        for process in (driver, server):
            if process:
                process.terminate()
                process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)
    print(f"web page tests: {len(failures)} failure(s), {time.monotonic() - started:.1f} s")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
