"""Python code that runs during a call (here: a property read by an argument
conversion) and touches the object being changed gets an error, never a hang."""

import pytest

from vexa_model import PyEnvironment, PyExpression, PyVariable, PyVtype


def test_reading_an_expression_while_it_changes_in_place_is_refused():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Real, env=env)
    e = PyExpression(env) + x
    seen = []

    class Sneaky:
        @property
        def _expr(self):
            try:
                e.get_offset()
                seen.append("read")
            except RuntimeError as error:
                seen.append(str(error))
            raise AttributeError("_expr")

    with pytest.raises(TypeError):
        e += Sneaky()
    # The in-place form saw the receiver exclusively borrowed; the plain
    # form it falls back to could read it.
    assert seen == ["Already mutably borrowed", "read"]
    assert str(e) == "x"


def test_failed_calls_leave_no_borrow_behind():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Real, env=env)
    e = PyExpression(env)
    with pytest.raises(TypeError):
        e += "text"
    e += x
    assert str(e) == "x"
