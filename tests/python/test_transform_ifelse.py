"""PyIfElsePass: a Python condition choosing between two Python pipelines."""

import numpy as np
import pytest

from vexa_model import PyActionType, PyIfElsePass, PyPassManager, PyPipeline, _vx
from test_transform_passes import Probe, Rename
from test_transform_pipeline import model


def branches():
    return PyPipeline([Rename("then-pass", "+t")], "t"), PyPipeline([Probe("else-pass", requires=["r"])], "o")


def test_names_and_requirements():
    then, otherwise = branches()
    first = PyIfElsePass([], lambda cache: True, then, otherwise)
    PyIfElsePass([], lambda cache: True, then, otherwise, "named")
    second = PyIfElsePass(["a"], lambda cache: True, then, otherwise)
    manager = PyPassManager([first, second])
    assert str(manager).count("\u2754 if-else-") == 2
    number = lambda text: int(text.split("if-else-")[1].split()[0])
    lines = [line for line in str(manager).splitlines() if "if-else-" in line]
    assert number(lines[1]) == number(lines[0]) + 1
    # The stored requirements: given, then branch, otherwise branch.
    with pytest.raises(_vx.PyCompilationError, match="requires 'a'"):
        PyPassManager([second]).run(model())
    with pytest.raises(_vx.PyCompilationError, match="requires 'r'"):
        PyPassManager([Probe("a"), second]).run(model())


@pytest.mark.parametrize("answer, chosen", [(True, "then-pass"), (False, "else-pass"), (np.bool_(True), "then-pass")])
def test_the_condition_chooses_the_branch(answer, chosen):
    then, otherwise = branches()
    seen = []

    def condition(cache):
        seen.append(cache)
        return answer

    ir = PyPassManager([Probe("r"), PyIfElsePass([], condition, then, otherwise, "cond")]).run(model())
    step = ir.execution_log[1]
    assert step.kind == PyActionType.DidIfElse and step.pass_name == "cond"
    assert [e.pass_name for e in step.components] == [chosen]
    assert ir.cache["cond"].fulfilled_condition is bool(answer)
    assert seen[0]["r"] is None and seen[0]["cond"] is None  # a copy of the cache as it stood


@pytest.mark.parametrize(
    "condition, text",
    [
        (lambda cache: 1, "TypeError: 'int' object cannot be cast as 'bool'"),
        (lambda cache: (_ for _ in ()).throw(ValueError("no")), "ValueError: no"),
    ],
)
def test_failing_conditions(condition, text):
    then, otherwise = branches()
    with pytest.raises(_vx.PyIfElsePassError) as info:
        PyPassManager([Probe("r"), PyIfElsePass([], condition, then, otherwise)]).run(model())
    assert str(info.value) == f"error in IfElse pass: error during computation: {text}"
    assert info.value.__cause__ is None


def test_arguments():
    then, otherwise = branches()
    with pytest.raises(TypeError, match="^argument 'requires': Can't extract `str` to `Vec`$"):
        PyIfElsePass("ab", lambda c: True, then, otherwise)
    with pytest.raises(TypeError, match="^argument 'then'"):
        PyIfElsePass([], 3, Rename("r", ""), otherwise)
    with pytest.raises(TypeError, match="^The parameter 'condition' must be a callable$"):
        PyIfElsePass([], 3, then, otherwise)
    with pytest.raises(TypeError, match="^argument 'name'"):
        PyIfElsePass([], lambda c: True, then, otherwise, 4)
    pipeline = PyPipeline([PyIfElsePass([], lambda c: True, then, otherwise, "c")], "p")
    assert type(pipeline.passes[0]) is PyIfElsePass


def test_printed_tree_reads_the_branch_pipelines():
    then = PyPipeline([Probe("a"), Probe("bb")], "t")
    if_else = PyIfElsePass([], lambda c: True, then, PyPipeline([Probe("c")], "o"), "c1")
    tree = [
        "\u2754 c1 " + "\u2500" * 11 + "\u2510",
        "   \u2514 \u2714  t  " + " " * 5 + "\u274c o   ",
        " " * 8 + "\u251c \U0001F50E a   " + "  \u2514 \U0001F50E c",
        " " * 8 + "\u2514 \U0001F50E bb  " + "   ",
    ]
    assert str(PyPassManager([if_else])) == "PassManager\n" + "\n".join(tree)
    # The branches are read when printed, so passes added later show.
    then.add(Probe("later"))
    assert "\U0001F50E later" in str(PyPassManager([if_else]))
