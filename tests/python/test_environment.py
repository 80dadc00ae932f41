import threading

import pytest

from vexa_model import (
    PyEnvironment,
    PyMultipleActiveEnvironmentsError,
    PyNoActiveEnvironmentFoundError,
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
    from vexa_model import PyBounds

    env = PyEnvironment()
    PyVariable("r", PyVtype.Real, PyBounds(float("nan"), 1.0), env=env)
    assert env != env
