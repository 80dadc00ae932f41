import gc
import math
import re
import threading

import pytest

from vexa_model import (
    PyBounds,
    PyEnvironment,
    PyMultipleActiveEnvironmentsError,
    PyNoActiveEnvironmentFoundError,
    PyUnbounded,
    PyVariable,
    PyVariableNotExistingError,
    PyVtype,
)


class Carrier:
    def __init__(self, env):
        self._env = env


def test_new_environments_take_increasing_ids_and_start_empty():
    a, b = PyEnvironment(), PyEnvironment()
    assert b.id > a.id
    assert a.num_variables == 0 and a.variables() == [] and "x" not in a
    assert str(a) == f"Environment {a.id}\n  "


def test_with_block_makes_the_environment_active_for_this_thread_only():
    env = PyEnvironment()
    seen_elsewhere = []
    with env as entered:
        assert entered is not env and entered == env and entered.id == env.id
        x = PyVariable("x", PyVtype.Binary)
        assert PyEnvironment._from_ctx() == env

        def other_thread():
            try:
                PyEnvironment._from_ctx()
            except PyNoActiveEnvironmentFoundError:
                seen_elsewhere.append("none")

        worker = threading.Thread(target=other_thread)
        worker.start()
        worker.join()
    assert seen_elsewhere == ["none"]
    assert env.num_variables == 1 and "x" in env
    assert env.get_variable("x").name == "x" and x.id == 0
    with pytest.raises(PyNoActiveEnvironmentFoundError, match=r"^no active environment found\.$"):
        PyEnvironment._from_ctx()


@pytest.mark.parametrize("same", [True, False])
def test_nesting_is_refused_and_the_outer_exit_clears(same):
    outer = PyEnvironment()
    inner = outer if same else PyEnvironment()
    with pytest.raises(PyMultipleActiveEnvironmentsError, match="^multiple active environments are not allowed$"):
        with outer:
            with inner:
                pytest.fail("inner block ran")
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        PyEnvironment._from_ctx()


def test_exception_in_block_propagates_and_clears():
    with pytest.raises(KeyError):
        with PyEnvironment():
            raise KeyError("inside")
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        PyEnvironment._from_ctx()


def test_manual_exit_clears_whatever_is_active():
    a, b = PyEnvironment(), PyEnvironment()
    a.__enter__()
    assert b.__exit__(None, None, None) is None
    assert b.__exit__(None, None, None) is None
    with pytest.raises(PyNoActiveEnvironmentFoundError):
        PyEnvironment._from_ctx()


def test_lookups():
    env = PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=env)
    PyVariable("y", PyVtype.Spin, env=env)
    assert [v.name for v in env.variables()] == ["x", "y"]
    assert str(env) == f"Environment {env.id}\n  x, y"
    with pytest.raises(PyVariableNotExistingError, match="^variable does not exist: X$"):
        env.get_variable("X")
    with pytest.raises(TypeError, match="argument 'varname'"):
        5 in env
    with pytest.raises(TypeError, match="argument 'varname'"):
        env.get_variable("x") in env
    with pytest.raises(TypeError, match="^argument 'name': 'int' object cannot be cast as 'str'$"):
        env.get_variable(1)


def test_equality_is_identity_of_the_environment_and_contents_are_one_sided():
    a, b = PyEnvironment(), PyEnvironment()
    PyVariable("x", PyVtype.Binary, env=a)
    PyVariable("x", PyVtype.Binary, env=b)
    PyVariable("y", PyVtype.Integer, env=b)
    assert a != b and not (a == b)
    assert a.equal_contents(b) and not b.equal_contents(a)
    assert a == Carrier(a) and a.equal_contents(Carrier(b))
    assert (a == 5) is False and (a != 5) is True
    with pytest.raises(TypeError, match="^argument 'other': Expected \\(Py\\)Environment$"):
        a.equal_contents(5)
    with pytest.raises(TypeError):
        a < b
    with pytest.raises(TypeError):
        hash(a)


def test_nan_bound_makes_an_environment_unequal_to_itself():

    env = PyEnvironment()
    PyVariable("r", PyVtype.Real, PyBounds(float("nan"), 1.0), env=env)
    assert env != env


# --- Environments: members, comparison, the active environment ----------------------------


BINARY, SPIN, INTEGER, REAL = PyVtype.Binary, PyVtype.Spin, PyVtype.Integer, PyVtype.Real


def env_with(*variables):
    """An environment holding (name, vtype, bounds) triples, added in order."""
    made = PyEnvironment()
    for name, vtype, bounds in variables:
        PyVariable(name, vtype, bounds, env=made)
    return made


def test_environment_members_hand_out_new_objects(env):
    PyVariable("x", BINARY, env=env)
    assert re.fullmatch(r"<builtins.PyEnvironment object at 0x[0-9a-fA-F]+>", repr(env))
    assert env.get_variable("x") is not env.get_variable("x")
    assert env.variables() is not env.variables()
    assert env.variables()[0] is not env.variables()[0]
    assert type(env.id) is int and type(env.num_variables) is int


def test_not_equal_passes_on_errors_of_the_other_operand(env):
    class Fussy:
        __hash__ = None

        def __eq__(self, other):
            raise KeyError("fussy")

    for ours in (env, PyBounds()):
        with pytest.raises(KeyError):
            ours != Fussy()  # noqa: B015


def test_from_ctx_works_on_an_instance_and_gives_a_plain_environment(env, nothing_active):
    with env:
        found = PyEnvironment()._from_ctx()
    assert type(found) is PyEnvironment and found == env
    assert env.__exit__(_exc_type=None, _exc_value=None, _traceback=None) is None


@pytest.mark.parametrize(
    "left,right,forward,backward",
    [
        ([("x", INTEGER, None)], [("x", REAL, None)], False, False),
        ([("x", INTEGER, PyBounds(0, 5))], [("x", INTEGER, PyBounds(0, 6))], False, False),
        ([("x", INTEGER, PyBounds(0, 5))], [("x", INTEGER, None)], False, False),
        ([("x", REAL, PyBounds(0, math.inf))], [("x", REAL, PyBounds(0, PyUnbounded))], False, False),
        ([("x", REAL, PyBounds(-0.0))], [("x", REAL, PyBounds(0.0))], True, True),
        ([("x", REAL, PyBounds(math.nan))], [("x", REAL, PyBounds(math.nan))], False, False),
        ([("x", BINARY, None), ("y", REAL, None)], [("y", REAL, None), ("x", BINARY, None)], True, True),
        ([], [("x", BINARY, None)], True, False),
    ],
    ids=["vtype", "upper bound", "5 against unbounded", "inf against unbounded", "signed zero", "NaN bound",
         "insertion order", "empty"],
)
def test_equal_contents_compares_names_types_and_bounds_one_way(left, right, forward, backward):
    a, b = env_with(*left), env_with(*right)
    assert a.equal_contents(b) is forward
    assert b.equal_contents(a) is backward
    assert a != b


def test_an_inverted_partner_is_a_variable_of_the_environment(env):
    x = PyVariable("x", BINARY, env=env)
    PyVariable("y", BINARY, env=env)
    x.inv()
    assert env.num_variables == 3
    assert [v.name for v in env.variables()] == ["x", "y", "~x"]
    assert str(env) == f"Environment {env.id}\n  x, y, ~x"
    assert "~x" in env
    partner = env.get_variable("~x")
    assert partner.vtype == PyVtype.InvertedBinary and partner.id == 2
    assert str(partner) == "~x: InvertedBinary"
    assert (partner.bounds.lower, partner.bounds.upper) == (0.0, 1.0)
    # The partner counts in the one-way content test.
    plain = env_with(("x", BINARY, None), ("y", BINARY, None))
    assert plain.equal_contents(env) and not env.equal_contents(plain)


def test_each_thread_has_its_own_active_environment(nothing_active):
    main, other = PyEnvironment(), PyEnvironment()
    seen = {}

    def worker():
        with other:
            seen["worker"] = PyEnvironment._from_ctx().id
            main.__exit__(None, None, None)  # ends this thread's active environment only
            try:
                PyEnvironment._from_ctx()
            except PyNoActiveEnvironmentFoundError:
                seen["cleared"] = True
            seen["var"] = PyVariable("w", REAL, env=main).environment.id

    with main:
        thread = threading.Thread(target=worker)
        thread.start()
        thread.join()
        assert PyEnvironment._from_ctx().id == main.id
    assert seen == {"worker": other.id, "cleared": True, "var": main.id}


def test_exit_on_another_thread_leaves_this_thread_active(env, nothing_active):
    env.__enter__()
    thread = threading.Thread(target=lambda: env.__exit__(None, None, None))
    thread.start()
    thread.join()
    assert PyEnvironment._from_ctx() == env


def test_a_refused_enter_keeps_the_active_environment(env, nothing_active):
    other = PyEnvironment()
    with env:
        with pytest.raises(PyMultipleActiveEnvironmentsError):
            other.__enter__()
        assert PyEnvironment._from_ctx() == env
        assert PyVariable("x", BINARY).environment == env
    assert other.num_variables == 0


def test_the_active_slot_keeps_its_environment_alive(nothing_active):
    def enter_a_fresh_environment():
        fresh = PyEnvironment()
        fresh.__enter__()
        return fresh.id

    entered = enter_a_fresh_environment()
    gc.collect()
    assert PyEnvironment._from_ctx().id == entered
    assert PyVariable("x", REAL).environment.id == entered
