"""Instances that did not go through their class's own construction cannot be
made: `object.__new__(cls)` raises TypeError at creation for every class and
Python subclass, also from a `__new__` assigned to the class, written into
its dict or reached once its `__bases__` are set through the descriptor, and
for a class derived by any way Python has to make one. An instance given
another class derived from the same class as `__class__`, however either was
made, is released cleanly. The means are the extension's own: another
nanobind extension in the process keeps its metaclass as nanobind built it,
and the metaclass orders any type as `type` does."""

import json
import os
import subprocess
import sys

import pytest

import vexa_model

CHILD = os.path.join(os.path.dirname(__file__), "uninitialised_uses.py")

# For each way the child meddles with the classes, some of its attempts: among
# them those that ended the process once.
MEDDLED = {
    "assignment": {
        "PyModel: assignment", "PyPipeline: assignment", "SubPyPipeline: assignment", "SubPyConstant: assignment",
        "PyModelMetadata by type.__new__: base's __new__", "PyConstant by metaclass.__new__: base's __new__",
        "PyTransformationPass by class statement: made while derived", "PyModel by type.__new__: base's __new__",
    },
    "bases": {
        "PyModelMetadata: bases", "PyModelMetadata by class statement: own __new__ in its body",
        "PyModel by type(): own __new__", "PyTransformationPass by class statement: made while derived",
        "PyExpression by type.__new__: bases set while derived",
    },
    "dict": {
        "PyModel: dict", "SubPyPipeline: dict", "PyModelMetadata by class statement: base's __new__",
        "PyAnalysisPass by type(): made while derived", "PySolution by metaclass.__new__: bases set while derived",
    },
}


@pytest.mark.parametrize("path", MEDDLED)
def test_object_new_is_refused_at_creation_for_every_class(tmp_path, path):
    # A child process: an instance the module never built ends the process on release.
    package_root = os.path.dirname(os.path.dirname(vexa_model.__file__))
    environment = dict(os.environ, PYTHONPATH=package_root)
    child = subprocess.run(
        [sys.executable, CHILD, path], env=environment, cwd=tmp_path, timeout=120, capture_output=True, text=True
    )
    # The child names each class before its attempt: the last lines name the one it ended on.
    assert child.returncode == 0, f"ended with {child.returncode}: {child.stderr.splitlines()[-4:]}"
    report = json.loads(child.stdout)
    assert report["findings"] == []
    assert {
        "PyModel", "PyEnvironment", "PyVariable", "PyExpression", "PySolution", "PyTransformationPass",
        "PyChangeSensePass", "PyPipeline", "SubPyPipeline", "SubPyAnalysisPass", "ForgetfulPass",
        "PyExpression by type(): own __new__", "PyAnalysisPass by metaclass subclass: object.__new__",
        "PyModelMetadata: class statement instance as metaclass.__new__",
        "PyConstraint: types.new_class instance as type.__new__",
        "PyIfElsePass: metaclass.__new__ instance as metaclass.__new__",
        "PyMetaAnalysisPass: type.__new__ instance as metaclass()",
    } | MEDDLED[path] <= set(report["tried"])


def test_other_nanobind_extensions_see_their_own_metaclass_as_built(testing):
    # Development builds carry a plain nanobind extension, as another library in the process would be.
    from vexa_model import _neighbour

    theirs = type(_neighbour.Plain)
    assert theirs is not type(vexa_model.PyModel)
    # Its metaclass orders classes as `type` does: the `mro` that refuses allocation is ours alone.
    assert "mro" in type(vexa_model.PyModel).__dict__ and "mro" not in theirs.__dict__
    derived = type.__new__(theirs, "Derived", (_neighbour.Plain,), {})
    assert type(derived) is theirs


def test_the_metaclass_orders_any_type_as_type_does():
    class Plain:
        pass

    class Mixed(Plain, int):
        pass

    class Derived(vexa_model.PyModelMetadata):
        pass

    order = type(vexa_model.PyModel).mro
    for cls in (int, Plain, Mixed, vexa_model.PyModel, Derived):
        assert order(cls) == type.mro(cls)
    # Only the metaclass's own classes are given its allocator, which refuses.
    assert type(object.__new__(Plain)) is Plain and Mixed(3) == 3 and type(Plain()) is Plain
    with pytest.raises(TypeError, match="doesn't apply to a 'int' object"):
        order(3)
