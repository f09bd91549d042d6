"""The examples of the package's docstrings."""

import doctest

import uplimit


def test_docstring_examples():
    result = doctest.testmod(uplimit)
    assert result.attempted > 0 and result.failed == 0
