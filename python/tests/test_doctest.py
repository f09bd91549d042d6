"""The package's help: numpydoc docstrings for every public name, with examples that run."""

import doctest
import inspect

import numpy as np
import pytest

import uplimit


def test_docstring_examples():
    result = doctest.testmod(uplimit)
    assert result.attempted > 0 and result.failed == 0


def test_every_public_name_has_examples_that_doctest_runs():
    # The ufuncs' examples reach doctest through the package's __test__; an Examples section
    # that is not in doctest's form would be found by nothing.
    found = doctest.DocTestFinder().find(uplimit)
    with_examples = {test.name.rsplit(".", 1)[-1] for test in found if test.examples}
    assert sorted(set(uplimit.__all__) - with_examples) == []


@pytest.mark.parametrize("name", uplimit.__all__)
def test_public_name_has_numpydoc_sections(name):
    validate = pytest.importorskip("numpydoc.validate")
    docscrape = pytest.importorskip("numpydoc.docscrape")
    obj = getattr(uplimit, name)
    if isinstance(obj, np.ufunc):
        # numpy puts the call signature first and names the inputs x1, x2, ... there; numpydoc
        # cannot take a ufunc's signature from it, so the sections are checked as parsed.
        doc = docscrape.NumpyDocString(obj.__doc__)
        inputs = [f"x{i}" for i in range(1, obj.nin + 1)]
        assert [p.name for p in doc["Parameters"]][: obj.nin] == inputs
        assert doc["Returns"] and doc["Examples"]
        return
    errors = dict(validate.validate(f"uplimit.{name}")["errors"])
    # A docstring (GL08) with Examples (EX01); a function's documents exactly the parameters
    # of its signature (PR01, PR02) and has Returns (RT01).
    required = {"GL08", "EX01"}
    if inspect.isfunction(obj):
        required |= {"PR01", "PR02", "RT01"}
    assert {code: errors[code] for code in required & errors.keys()} == {}
