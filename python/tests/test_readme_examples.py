"""The README's interactive Python examples (blocks of ``>>>`` lines) print what it shows."""

import doctest
import os
import re

import pytest

README = os.path.join(os.path.dirname(__file__), "..", "..", "README.md")


def interactive_blocks():
    if not os.path.exists(README):
        return []
    with open(README, encoding="utf-8") as f:
        text = f.read()
    return [block for block in re.findall(r"```python\n(.*?)```", text, re.S) if block.startswith(">>>")]


@pytest.mark.skipif(not os.path.exists(README), reason="README.md is not two folders above the tests")
def test_readme_has_interactive_examples():
    assert interactive_blocks()


@pytest.mark.parametrize("block", interactive_blocks())
def test_readme_interactive_example(block):
    test = doctest.DocTestParser().get_doctest(block, {}, "README.md", README, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.ELLIPSIS)
    runner.run(test)
    assert runner.summarize(verbose=False).failed == 0
