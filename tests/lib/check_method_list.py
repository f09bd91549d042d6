#!/usr/bin/python3
"""The list of methods (src/lib/methods.toml) against the C header and the front ends' sources.

Usage: /usr/bin/python3 tests/lib/check_method_list.py SOURCE_DIR

Fails, naming each case, where
- a function of include/uplimit/uplimit.h is neither a [[method]] (by its C name) nor a
  [[function]] of the list, or the list names a C function the header does not declare;
- a front end (cpp, python, table, page) does not reach a function of the header (a method
  through either of its forms, one element or arrays) and the list does not say why under
  [[absent]], or an [[absent]] entry names a function that front end
  does reach (the reason is stale);
- a method lacks a summary, a reference, arguments with types or outputs, or names a
  front-end entry point that does not exist (the C++ wrapper, the Python name in __all__).
"Reaches" is read from the sources: the C++ header calls the function; the Python extension
calls it; uplimit-table's sources call it; the page's build exports it (web/wasm/exports.txt)
and a script of the page calls it.
"""

import fnmatch
import pathlib
import re
import sys
import tomllib

# The generator's reading of the C header, so that the list is checked against what it emits from.
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
import make_methods  # noqa: E402

FRONT_ENDS = ("cpp", "python", "table", "page")
TYPES = re.compile(r"^(double|count|method|flag|struct:[a-z_]+|bins:(double|count))$")


def read(path):
    return path.read_text(encoding="utf-8")


def sources(root, folder, patterns):
    texts = []
    for pattern in patterns:
        texts += [read(p) for p in sorted((root / folder).rglob(pattern))]
    return "\n".join(texts)


def main(root):
    listing = tomllib.loads(read(root / "src/lib/methods.toml"))
    header = read(root / "include/uplimit/uplimit.h")
    declared = set(make_methods.c_functions(header))
    methods = listing.get("method", [])
    listed = ({f"uplimit_{m['name']}" for m in methods} | {f"uplimit_{m['name']}_array" for m in methods}
              | {f["c"] for f in listing.get("function", [])})
    problems = []
    for c in sorted(declared - listed):
        problems.append(f"{c} is declared in uplimit.h and missing from the list")
    for c in sorted(listed - declared):
        problems.append(f"{c} is in the list and not declared in uplimit.h")

    reached_text = {
        "cpp": read(root / "include/uplimit/uplimit.hpp"),
        "python": sources(root, "python/src", ["*.cpp", "*.inc"]),
        "table": sources(root, "table/src", ["*.cpp", "*.hpp", "*.inc"]),
    }
    exported = set(re.findall(r"_(uplimit_[a-z_0-9]+)", read(root / "web/wasm/exports.txt")))
    page_scripts = sources(root, "web", ["*.js"])

    def reaches(front_end, c):
        return any(reaches_one(front_end, f) for f in forms.get(c, (c,)))

    def reaches_one(front_end, c):
        if front_end == "page":
            return c in exported and re.search(rf"\b_{c}\b", page_scripts) is not None
        return re.search(rf"\b{c}\b", reached_text[front_end]) is not None

    # A method is one function in two forms, one element and arrays: a front end reaches it
    # through either.
    forms = {}
    for m in methods:
        pair = (f"uplimit_{m['name']}", f"uplimit_{m['name']}_array")
        forms[pair[0]] = forms[pair[1]] = pair

    absent = {}
    entries = list(listing.get("absent", []))
    for m in methods:  # a method's own absent = { front_end = reason }
        entries += [{"c": f"uplimit_{m['name']}", "front_end": f, "reason": r}
                    for f, r in m.get("absent", {}).items()]
    for entry in entries:
        if entry.get("front_end") not in FRONT_ENDS or not entry.get("reason", "").strip():
            problems.append(f"[[absent]] {entry.get('c')}: needs a front_end of {FRONT_ENDS} and a reason")
        absent[(entry.get("c"), entry.get("front_end"))] = entry.get("reason")
    def is_absent_from(c, front_end):
        # An entry may name a family of functions by a pattern (uplimit_*_array), and an entry
        # for a method's one-element form stands for its array form too.
        return any(f == front_end and fnmatch.fnmatchcase(form, pattern)
                   for pattern, f in absent for form in forms.get(c, (c,)))

    for c in sorted(declared):
        for front_end in FRONT_ENDS:
            is_reached, is_absent = reaches(front_end, c), is_absent_from(c, front_end)
            if not is_reached and not is_absent:
                problems.append(f"{c} is not reached from the {front_end} front end, and the list gives no reason")
            if is_reached and is_absent:
                problems.append(f"{c} is reached from the {front_end} front end, which the list calls absent")

    python_all = read(root / "python/uplimit/__init__.py")
    names = set(re.findall(r'^\s+"([a-z_0-9]+)",$', python_all.split("__all__", 1)[1].split(")", 1)[0], re.M))
    for m in methods:
        name = m.get("name", "?")
        for key in ("summary", "reference", "arguments", "outputs", "front_ends"):
            if not m.get(key):
                problems.append(f"method {name}: no {key}")
        for argument in m.get("arguments", []):
            if not TYPES.match(argument.get("type", "")):
                problems.append(f"method {name}: argument {argument.get('name')} has no known type")
        ends = m.get("front_ends", {})
        for front_end in FRONT_ENDS:
            if (front_end in ends) == is_absent_from(f"uplimit_{name}", front_end):
                problems.append(f"method {name}: its front_ends and the [[absent]] entries disagree on {front_end}")
        if "python" in ends and ends["python"] not in names:
            problems.append(f"method {name}: uplimit.{ends['python']} is not in the module's __all__")
        if "cpp" in ends and not re.search(rf"\b{ends['cpp']}\(", reached_text["cpp"]):
            problems.append(f"method {name}: no C++ wrapper uplimit::{ends['cpp']}")
    for p in problems:
        print(f"method list: {p}", file=sys.stderr)
    if problems:
        return 1
    print(f"method list: {len(methods)} methods and {len(declared)} C functions, each reached or absent with a reason")
    return 0


if __name__ == "__main__":
    sys.exit(main(pathlib.Path(sys.argv[1])))
