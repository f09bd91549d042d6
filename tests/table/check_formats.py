"""Every output format of uplimit-table read back by Python's own parsers.

The same rows (good ones, the notice, a fault, a number that cannot be read, a row of two
numbers, a CL where the unified interval is not defined, texts that are numbers to the console
but not to JSON) go through CSV, TSV and JSON Lines in both digit forms, with and without
--unified. Each output must parse with the csv or json module into the same records: the same
keys in the same order, the inputs as typed (in JSON a number where the text is a JSON number,
else a string), computed numbers that are numbers, empty fields exactly where JSON has null,
and in the exact form the numbers of the Reals.

Usage: /usr/bin/python3 check_formats.py [EMULATOR...] PATH/TO/uplimit-table
"""
import csv
import io
import json
import math
import os
import re
import struct
import subprocess
import sys
import tempfile

ROWS = (b"cl x0 sigma\n0.9 0 1\n0.95,1.5,0.5\n0.9 -6 1\n0.9 1 0\n0.9 abc 1\n0.9 1\n0.3 -1 1\r\n"
        b"0.5 0 1e-45\n.9 +3 1.\n0x10 \"1\" 2D0\n0.9\t1e2\t100000")
KEYS = ["line", "cl", "x0", "sigma", "simple", "recommended", "p_neg", "status"]
# The columns that echo the input texts.
INPUTS = ("cl", "x0", "sigma", "n", "b")
JSON_NUMBER = re.compile(r"-?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?\Z")
UNIFIED = ["unified_lower", "unified_upper"]


def run(command, *args):
    done = subprocess.run([*command, *args], input=ROWS, capture_output=True, check=False)
    assert done.returncode == 1, (args, done.returncode, done.stderr)
    assert done.stderr.decode().splitlines() == [
        "-:5: M6103: division by zero (sigma = 0)",
        '-:6: F6103: value is not a number (x0 "abc")',
        "-:7: T6001: expected 3 numbers (cl x0 sigma), found 2",
    ] + (["-:8: T6002: no unified interval: the unified interval of a Gaussian needs cl of at least 0.5 (cl = 0.3, x0 = -1, sigma = 1)"]
         if "--unified" in args else []) + [
        '-:11: F6103: value is not a number (cl "0x10")',
    ], done.stderr
    return done.stdout.decode("ascii")


def single(x):
    """x rounded to single precision: the exact form must name a Real exactly."""
    return struct.unpack("f", struct.pack("f", x))[0]


def records_from_table(text, delimiter):
    assert "\r" not in text, "line ends are LF"
    reader = csv.DictReader(io.StringIO(text, newline=""), delimiter=delimiter, strict=True)
    records = list(reader)
    for r in records:
        assert None not in r and None not in r.values(), f"ragged row: {r}"
    return reader.fieldnames, [{k: (v if v != "" else None) for k, v in r.items()} for r in records]


class Typed(str):
    """The text of a JSON number as the record holds it."""


def records_from_json(text):
    """The records, their input columns as texts: a JSON number's text (Typed), or a string,
    which must then be one that is not a JSON number."""
    records = []
    for line in text.splitlines():
        r = json.loads(line)
        typed = json.loads(line, parse_int=Typed, parse_float=Typed)
        assert isinstance(r, dict)
        for k in INPUTS:
            if typed.get(k) is not None:
                v = typed[k]
                assert isinstance(v, Typed) == bool(JSON_NUMBER.match(v)), (k, v, line)
                r[k] = str(v)
        records.append(r)
    return list(records[0].keys()), records


def common(records, keep=("status", "file")):
    """CSV and TSV records in the form JSON's take: inputs as their texts, the other numbers as
    numbers."""
    return [{k: (v if v is None or k in keep or k in INPUTS else json.loads(v))
             for k, v in r.items()} for r in records]


def main():
    command = sys.argv[1:]  # an emulator's words, if any, then the program
    checked = 0
    by_digits = {}
    for digits in ("exact", "field"):
        for unified in (False, True):
            keys = KEYS + (UNIFIED if unified else [])
            extra = ["--digits", digits] + (["--unified"] if unified else [])
            parsed = {}
            for fmt, delimiter in (("csv", ","), ("tsv", "\t"), ("json", None)):
                text = run(command, "--format", fmt, *extra)
                if fmt == "json":
                    names, records = records_from_json(text)
                    for r in records:
                        assert list(r.keys()) == keys, r
                else:
                    names, records = records_from_table(text, delimiter)
                    records = common(records)
                assert names == keys, (fmt, names)
                parsed[fmt] = records
            assert parsed["csv"] == parsed["tsv"] == parsed["json"], parsed
            records = parsed["csv"]
            assert [r["line"] for r in records] == [2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]
            assert [r["status"] for r in records] == [
                None, None, None, "M6103", "F6103", "T6001", "T6002" if unified else None, None,
                None, "F6103", None]
            good = [r for r in records if r["status"] is None]
            for r in good:
                for k in ("simple", "p_neg"):
                    assert isinstance(r[k], (int, float)) and math.isfinite(r[k]), (k, r)
            # Every input as typed, whatever the digit form, readable or not.
            assert [[r[k] for k in ("cl", "x0", "sigma")] for r in records] == [
                ["0.9", "0", "1"], ["0.95", "1.5", "0.5"], ["0.9", "-6", "1"], ["0.9", "1", "0"],
                ["0.9", "abc", "1"], [None, None, None], ["0.3", "-1", "1"], ["0.5", "0", "1e-45"],
                [".9", "+3", "1."], ["0x10", '"1"', "2D0"], ["0.9", "1e2", "100000"]]
            assert records[2]["recommended"] is None  # the notice
            assert records[3]["simple"] is None
            if digits == "exact":
                assert records[0]["simple"] == 1.2817285
            else:
                assert records[0]["simple"] == 1.281729
            by_digits.setdefault(digits, records)
            if unified:
                assert records[0]["unified_lower"] == 0
                assert abs(records[0]["unified_upper"] - 1.6448536269514722) < 1e-9
                assert records[6]["unified_lower"] is None  # CL 0.3: not defined
                assert records[6]["simple"] is not None  # the console's limits are kept
            checked += 1
    # The two digit forms name the same Reals: the exact one, rounded to seven digits, is the
    # field.
    for exact, field in zip(by_digits["exact"], by_digits["field"]):
        for k in ("simple", "recommended", "p_neg"):
            if exact[k] is None or field[k] is None:
                assert exact[k] is field[k], (k, exact, field)
            else:
                assert float("%.7g" % single(exact[k])) == field[k], (k, exact[k], field[k])
    checked += check_file_column(command)
    checked += check_double_precision_modes(command)
    checked += check_nuisance(command)
    print(f"check_formats: {checked} styles, each as CSV, TSV and JSON Lines, parse alike")


def check_file_column(command):
    """Files whose names need quoting in CSV and TSV, and escaping in JSON, read back by name."""
    names = ['a,"b".txt', "tab\there.txt", "new\nline.txt", "plain.txt"]
    with tempfile.TemporaryDirectory() as tmp:
        paths = [os.path.join(tmp, name) for name in names]
        for i, path in enumerate(paths):
            with open(path, "w", encoding="ascii") as f:
                f.write(f"0.9 {i} 1\n")
        parsed = {}
        for fmt, delimiter in (("csv", ","), ("tsv", "\t"), ("json", None)):
            done = subprocess.run([*command, "--format", fmt, *paths, "-"], input=b"0.9 0 1\n",
                                  capture_output=True, check=True)
            text = done.stdout.decode("ascii")
            if fmt == "json":
                keys, records = records_from_json(text)
            else:
                keys, records = records_from_table(text, delimiter)
            assert keys == ["file"] + KEYS, (fmt, keys)
            parsed[fmt] = [(r["file"], str(r["line"]), str(r["x0"])) for r in records]
        assert parsed["csv"] == parsed["tsv"] == parsed["json"], parsed
        assert parsed["csv"] == [(p, "1", str(i)) for i, p in enumerate(paths)] + [("-", "1", "0")]
    return 1


def check_double_precision_modes(command):
    """--counts, --counts --expected and --accurate: the same records in every format.

    The numbers are the library's (checked elsewhere); here the keys, their order, numbers that
    are numbers or null, and the bad rows' statuses, which come before any limit is computed.
    """
    modes = [
        (["--counts"], b"cl n b\n0.9 3 3\n0.9 2.5 3\n0.9 3 -1\n0.9 3\n",
         ["line", "cl", "n", "b", "classical", "bayes", "unified_lower", "unified_upper",
          "status"], {3: "T6006", 4: "T6007", 5: "T6004"}),
        (["--counts"], b"0.9 +3.0 1e0\n0.9 1e3 003\n0.9 3.5 1.\n",
         ["line", "cl", "n", "b", "classical", "bayes", "unified_lower", "unified_upper",
          "status"], {3: "T6006"}),
        (["--counts", "--expected", "--raw", "-H"], b"0.9 3\n0.9 -1\n0.9 x\n",
         ["file", "line", "cl", "b", "mean", "median", "minus2", "minus1", "plus1", "plus2",
          "status"], {2: "T6007", 3: "F6103"}),
        (["--expected", "--method", "bayes"], b"cl sigma\n0.9 1\n.9 -1\n0.9 1 2\n",
         ["line", "cl", "sigma", "mean", "median", "minus2", "minus1", "plus1", "plus2",
          "status"], {3: "T6007", 4: "T6005"}),
        (["--accurate", "--unified"], b"0.9 -5.2 1\n0.9 1 -1\n0.9 3e38 3e38\n",
         KEYS + UNIFIED + ["gauss_bayes"], {2: "T6002", 3: "M6104"}),
    ]
    for args, rows, keys, bad in modes:
        parsed = {}
        for fmt, delimiter in (("csv", ","), ("tsv", "\t"), ("json", None)):
            done = subprocess.run([*command, "--format", fmt, *args], input=rows,
                                  capture_output=True, check=False)
            assert done.returncode == 1, (args, done.returncode, done.stderr)
            text = done.stdout.decode("ascii")
            if fmt == "json":
                names, records = records_from_json(text)
            else:
                names, records = records_from_table(text, delimiter)
                records = common(records)
            assert names == keys, (args, fmt, names)
            for r in records:
                assert list(r.keys()) == keys, r
                for k, v in r.items():
                    if k not in ("status", "file") and k not in INPUTS:
                        assert v is None or (isinstance(v, (int, float)) and math.isfinite(v)), r
                if r["line"] in bad:
                    assert r["status"] == bad[r["line"]], (args, r)
                if r["status"] == "M6104":  # the console's pass overflows; double precision not
                    assert r["gauss_bayes"] is not None and r["unified_upper"] is not None, r
            parsed[fmt] = records
        assert parsed["csv"] == parsed["tsv"] == parsed["json"], parsed
    return len(modes)


NUISANCE_INPUTS = ("cl", "n", "b", "b_sd", "off", "tau", "eff", "eff_sd", "eff_k", "eff_m")


def check_nuisance(command):
    """--nuisance: the header's columns in its order, in every format alike.

    Empty cells are empty fields and JSON nulls; an interval's infinite end is inf in CSV and
    TSV and the string "inf" in JSON (JSON has no infinity), which is float("inf") read back;
    texts that are no JSON numbers are JSON strings. The other numbers are finite numbers.
    """
    rows = (b"# runs\nN,CL,b,Off,tau,eff,eff_sd\n10,0.95,,3,2.5,0.9,0.05\n+5,.9,1.5,,,,\n"
            b"3,0.9,,1,1,0.1,0.2\n5,0.9,1,3,2,,\n2.5,0.9,,,,,\n,0.9,,,,,\n3,0.9\n")
    keys = ["line", "n", "cl", "b", "off", "tau", "eff", "eff_sd", "profile_lower",
            "profile_upper", "bayes_upper", "status"]

    def number(v):
        return float(v) if v == "inf" else json.loads(v)

    parsed = {}
    for fmt, delimiter in (("csv", ","), ("tsv", "\t"), ("json", None)):
        done = subprocess.run([*command, "--nuisance", "--format", fmt], input=rows,
                              capture_output=True, check=False)
        assert done.returncode == 1, (fmt, done.returncode, done.stderr)
        text = done.stdout.decode("ascii")
        if fmt == "json":
            records = []
            for line in text.splitlines():
                r = json.loads(line, parse_int=Typed, parse_float=Typed)
                for k, v in r.items():
                    if k in NUISANCE_INPUTS:
                        assert v is None or isinstance(v, Typed) == bool(JSON_NUMBER.match(v)), r
                        r[k] = None if v is None else str(v)
                    elif k != "status" and v is not None:
                        r[k] = number(v) if isinstance(v, str) else json.loads(v)
                records.append(r)
            names = list(records[0].keys())
        else:
            names, records = records_from_table(text, delimiter)
            records = [{k: (v if v is None or k == "status" or k in NUISANCE_INPUTS
                            else number(v)) for k, v in r.items()} for r in records]
        assert names == keys, (fmt, names)
        for r in records:
            assert list(r.keys()) == keys, r
            for k in ("line", "profile_lower", "profile_upper", "bayes_upper"):
                assert r[k] is None or isinstance(r[k], (int, float)), (k, r)
        parsed[fmt] = records
    assert parsed["csv"] == parsed["tsv"] == parsed["json"], parsed
    records = parsed["csv"]
    assert [r["line"] for r in records] == [3, 4, 5, 6, 7, 8, 9]
    # Line 5's efficiency leaves the Bayesian posterior improper: its interval stays.
    assert [r["status"] for r in records] == [None, None, "T6007", "T6007", "T6006", "T6009",
                                              "T6008"]
    assert [r["n"] for r in records] == ["10", "+5", "3", "5", "2.5", None, None]
    assert records[1]["cl"] == ".9" and records[1]["off"] is None
    assert records[2]["profile_lower"] == 0 and records[2]["profile_upper"] == math.inf
    assert abs(records[0]["profile_lower"] - 3.88417) < 5e-6
    assert abs(records[0]["profile_upper"] - 18.45826) < 5e-6
    assert abs(records[0]["bayes_upper"] - 17.42399) < 5e-6 and records[2]["bayes_upper"] is None
    for r in records[3:]:
        assert r["profile_lower"] is None and r["profile_upper"] is None, r
    return 1


if __name__ == "__main__":
    main()
