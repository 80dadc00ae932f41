"""Object capsules: objects handed to other native extensions and back.

The capsule is read here the way a foreign extension reads it, through the
host's capsule functions and the fixed 24-byte record (share block, name
address, name length), with the share count at offset 0 of the block."""

import ctypes
import datetime
import gc
import threading
import time

import numpy as np
import pytest

from vexa_model import (PyBounds, PyConstraint, PyConstraintCollection, PyEnvironment, PyExpression,
                        PyInternalPanicError, PyModel, PySense, PySolution, PyVariable,
                        PyVariableNotExistingError, PyVtype)

api = ctypes.pythonapi
api.PyCapsule_GetName.restype = ctypes.c_void_p
api.PyCapsule_GetName.argtypes = [ctypes.py_object]
api.PyCapsule_GetPointer.restype = ctypes.c_void_p
api.PyCapsule_GetPointer.argtypes = [ctypes.py_object, ctypes.c_void_p]
api.PyCapsule_GetContext.restype = ctypes.c_void_p
api.PyCapsule_GetContext.argtypes = [ctypes.py_object]
api.PyCapsule_New.restype = ctypes.py_object
api.PyCapsule_New.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]

PREFIX = "builtins.capsule."


def record(capsule):
    """(name, share block address, name length) as a foreign reader sees them."""
    name_address = api.PyCapsule_GetName(capsule)
    pointer = api.PyCapsule_GetPointer(capsule, name_address)
    assert pointer % 8 == 0 and api.PyCapsule_GetContext(capsule) is None
    share, name, length = (ctypes.c_uint64 * 3).from_address(pointer)
    assert name == name_address
    text = ctypes.string_at(name, length)
    assert text[-1:] == b"\0" and b"\0" not in text[:-1]
    return text[:-1].decode(), share, length


def strong(block):
    return ctypes.c_uint64.from_address(block).value


def weak(block):
    return ctypes.c_uint64.from_address(block + 8).value


def capsule_of(obj):
    made = obj._to_capsule()
    return made[1] if isinstance(made, tuple) else made


def block_of(obj):
    return record(capsule_of(obj))[1]


@pytest.fixture
def world():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    y = PyVariable("y", PyVtype.Integer, env=env)
    m = PyModel("m", PySense.Min, env)
    m.add_constraint(x <= 1, "a")
    return env, x, y, m


def constraint_named(name, world):
    c = world[1] <= 2
    c.name = name
    return c


def collection(world):
    cc = PyConstraintCollection()
    cc.add_constraint(world[1] <= 1, "first")
    return cc


def solution(world):
    return PySolution([{"x": 1}, {"x": 0}], None, None, None, None, None, None, None, None, None, [PyVtype.Binary],
                      None)


def set_obj(s, values):
    s.obj_values = np.array(values)


# class, capsule name, maker, change through one handle, what the other sees
CASES = {
    "bounds": (PyBounds, "PyBounds", lambda w: PyBounds(0, 5), None, lambda b: (b.lower, b.upper)),
    "variable": (PyVariable, "PyVar", lambda w: w[1], None, lambda v: (v.name, v.id)),
    "environment": (PyEnvironment, "PyEnvironment", lambda w: w[0],
                    lambda e: PyVariable("z", PyVtype.Real, env=e), lambda e: [v.name for v in e.variables()]),
    "expression": (PyExpression, "PyExprContent.Expr", lambda w: w[1] + 1,
                   lambda e: e.__iadd__(5), lambda e: str(e)),
    "objective view": (PyExpression, "PyExprContent.Model", lambda w: w[3].objective,
                       lambda e: e.__iadd__(3), lambda e: str(e)),
    "constraint": (PyConstraint, "PyConstraint", lambda w: w[1] <= 2,
                   lambda c: setattr(c, "name", "renamed"), lambda c: c.name),
    "collection": (PyConstraintCollection, "PyConstraintCollectionContent.Cc", collection,
                   lambda cc: cc.remove("first"), lambda cc: len(cc)),
    "constraints view": (PyConstraintCollection, "PyConstraintCollectionContent.Model", lambda w: w[3].constraints,
                         lambda cc: cc.remove("a"), lambda cc: len(cc)),
    "model": (PyModel, "PyModel", lambda w: w[3], lambda m: setattr(m, "name", "renamed"), lambda m: m.name),
    "solution": (PySolution, "PySolution", solution, lambda s: set_obj(s, [1.0, 2.0]),
                 lambda s: None if s.obj_values is None else list(s.obj_values)),
}


@pytest.mark.parametrize("cls,name,make,change,seen", CASES.values(), ids=CASES.keys())
def test_round_trip_shares_one_object(world, cls, name, make, change, seen):
    original = make(world)
    made = original._to_capsule()
    capsule = made[1] if isinstance(made, tuple) else made
    read_name, block, length = record(capsule)
    assert read_name == PREFIX + name and length == len(PREFIX + name) + 1
    count = strong(block)
    rebuilt = cls._from_capsule(made)
    assert type(rebuilt) is cls and rebuilt is not original
    assert strong(block) == count + 1
    assert block_of(rebuilt) == block  # one object, so one lock
    assert seen(rebuilt) == seen(original)
    if change:
        before = seen(original)
        change(rebuilt)
        assert seen(original) == seen(rebuilt) != before
    del rebuilt
    assert strong(block) == count
    del made, capsule
    assert strong(block) == count - 1


def test_variable_and_model_pairs(world):
    env, x, y, m = world
    var_id, capsule = y._to_capsule()
    assert var_id == 1 and record(capsule)[2] == 23
    assert record(capsule)[1] == record(env._to_capsule())[1]
    # The id travels as a number and is not looked up.
    ghost = PyVariable._from_capsule((99, capsule))
    with pytest.raises(PyVariableNotExistingError, match="99"):
        ghost.name
    meta, model = m._to_capsule()
    assert record(meta)[0] == PREFIX + "PyModelMetadata" and record(model)[0] == PREFIX + "PyModel"
    rebuilt = PyModel._from_capsule(capsule=(meta, model))
    rebuilt._metadata["k"] = 1
    assert m._metadata["k"] == 1
    assert PyModel._from_capsule(m._to_capsule())._metadata["k"] == 1


def test_capsule_outlives_its_maker_and_counts_every_reader(world):
    env = PyEnvironment()
    PyVariable("q", PyVtype.Spin, env=env)
    capsule = env._to_capsule()
    block = record(capsule)[1]
    del env
    gc.collect()
    assert strong(block) == 1 and weak(block) == 1
    readers = [PyEnvironment._from_capsule(capsule) for _ in range(3)]
    assert strong(block) == 4 and len({id(r) for r in readers}) == 3
    assert [v.name for v in readers[2].variables()] == ["q"]
    del capsule
    assert strong(block) == 3
    # Two capsules of one object are distinct; dropping one leaves the other.
    first, second = readers[0]._to_capsule(), readers[0]._to_capsule()
    assert first is not second and strong(block) == 5
    del first
    assert PyEnvironment._from_capsule(second).variables()[0].name == "q"


def test_subclass_call_gives_the_base_class(world):
    class Sub(PyExpression):
        pass

    assert type(Sub._from_capsule((world[1] + 2)._to_capsule())) is PyExpression


def nameless_capsule():
    buffer = ctypes.create_string_buffer(24)
    return api.PyCapsule_New(ctypes.addressof(buffer), None, None), buffer


WRONG_NAME = "PyCapsule_GetPointer called with incorrect name"
UNEXPECTED = "^input is an unexpected capsule type.$"


def test_wrong_forms_are_refused(world):
    env, x, y, m = world
    foreign = datetime.datetime_CAPI
    nameless, _keep = nameless_capsule()
    objective = m.objective._to_capsule()
    expression = (x + 1)._to_capsule()
    meta, model = m._to_capsule()
    env_capsule = env._to_capsule()
    var_env = x._to_capsule()[1]
    view = m.constraints._to_capsule()
    counts = {c: strong(record(c)[1]) for c in (objective, expression, model, meta, env_capsule)}
    refusals = [
        (PyBounds, foreign, ValueError, WRONG_NAME),
        (PyConstraint, nameless, ValueError, WRONG_NAME),
        (PyEnvironment, var_env, ValueError, WRONG_NAME),
        (PySolution, env_capsule, ValueError, WRONG_NAME),
        (PyConstraintCollection, objective, ValueError, UNEXPECTED),
        (PyConstraintCollection, expression, ValueError, UNEXPECTED),
        (PyExpression, view, ValueError, UNEXPECTED),
        (PyExpression, nameless, ValueError, UNEXPECTED),
        (PyModel, (meta, objective), ValueError, WRONG_NAME),
        (PyModel, (model, meta), ValueError, WRONG_NAME),
        (PyModel, (env_capsule, model), ValueError, WRONG_NAME),
        (PyVariable, (0, env_capsule), ValueError, WRONG_NAME),
    ]
    for cls, arg, error, message in refusals:
        with pytest.raises(error, match=message):
            cls._from_capsule(arg)
    # A failed read takes no share.
    assert counts == {c: strong(record(c)[1]) for c in counts}


@pytest.mark.parametrize(
    "cls,arg,error,message",
    [
        (PyBounds, 3, TypeError, "^argument 'capsule': 'int' object cannot be cast as 'PyCapsule'$"),
        (PyEnvironment, "builtins.capsule.PyEnvironment", TypeError, "'str' object cannot be cast as 'PyCapsule'"),
        (PyModel, None, TypeError, "^argument 'capsule': 'NoneType' object cannot be cast as 'tuple'$"),
        (PyModel, "capsules", TypeError, "^argument 'capsule': "),
        (PyModel, (1, 2, 3), ValueError, "^expected tuple of length 2, but got tuple of length 3$"),
        (PyModel, "pair", TypeError, "^argument 'capsule': 'int' object cannot be cast as 'PyCapsule'$"),
        (PyVariable, (-1, "capsule"), OverflowError, "out of range"),
        (PyVariable, (2**32, "capsule"), OverflowError, "out of range"),
        (PyVariable, (2.5, "capsule"), TypeError, "^argument 'capsule': "),
        (PyVariable, (0, "not a capsule"), TypeError, "cast as 'PyCapsule'"),
        (PyVariable, (0,), ValueError, "length 1"),
    ],
)
def test_argument_refusals(world, cls, arg, error, message):
    capsule = world[0]._to_capsule()
    if arg == "pair":
        arg = (1, capsule)
    elif isinstance(arg, tuple):
        arg = tuple(capsule if item == "capsule" else item for item in arg)
    with pytest.raises(error, match=message):
        cls._from_capsule(arg)


def test_metadata_dropped_off_the_interpreter_is_released_under_its_lock(testing):
    # Another extension drops the last metadata share on a thread of its own
    # that never holds the interpreter lock: the values go later, on the main
    # thread, with the lock held.
    released_on = []

    class Value:
        def __del__(self):
            released_on.append(threading.get_ident())

    m = PyModel("m", PySense.Min, PyEnvironment())
    m._metadata["a"] = Value()
    m._metadata["b"] = Value()
    share = testing.take_metadata_share(m._to_capsule()[0])
    del m
    gc.collect()
    assert released_on == []
    testing.release_metadata_share_detached(share)
    deadline = time.monotonic() + 10
    while len(released_on) < 2 and time.monotonic() < deadline:
        time.sleep(0.001)
    assert released_on == [threading.main_thread().ident] * 2


def test_model_pair_failing_midway_leaves_no_share(failing_allocation, world):
    m = world[3]
    block = block_of(m)
    count = strong(block)
    failures = 0
    while True:
        try:
            pair = failing_allocation(m._to_capsule, failures)
        except MemoryError:
            failures += 1
            assert strong(block) == count
            continue
        break
    assert failures >= 3  # so the model capsule was complete when the metadata one failed
    assert strong(block) == count + 1
    del pair
    assert strong(block) == count


@pytest.mark.parametrize("cls", [PyBounds, PyVariable, PyEnvironment, PyExpression, PyConstraint,
                                 PyConstraintCollection, PyModel, PySolution])
def test_members_carry_only_their_signatures(cls):
    assert cls._to_capsule.__text_signature__ == "($self)" and cls._to_capsule.__doc__ is None
    assert cls._from_capsule.__text_signature__ == "(capsule)" and cls._from_capsule.__doc__ is None


def test_a_foreign_capsule_without_a_share_is_refused():
    empty_record = ctypes.create_string_buffer(24)
    capsule = api.PyCapsule_New(ctypes.addressof(empty_record), b"builtins.capsule.PyBounds", None)
    with pytest.raises(PyInternalPanicError, match="^internal panic: capsule without a shared object$"):
        PyBounds._from_capsule(capsule)
