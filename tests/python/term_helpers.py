"""Helpers shared by the tests."""

from types import SimpleNamespace

from vexa_model import PyBounds, PyUnbounded, PyVariable, PyVtype

VTYPES = {"x": PyVtype.Binary, "y": PyVtype.Binary, "z": PyVtype.Binary, "s": PyVtype.Spin, "t": PyVtype.Spin,
          "i": PyVtype.Integer, "j": PyVtype.Integer, "k": PyVtype.Integer,
          "a": PyVtype.Real, "b": PyVtype.Real, "c": PyVtype.Real}


def make_vars(env, names="xyzstijkabc"):
    """The named variables in env, in that order: x, y, z binary; s, t spin;
    i, j, k integer; a, b, c real without bounds."""
    ns = SimpleNamespace(env=env)
    for name in names:
        bounds = PyBounds(PyUnbounded, PyUnbounded) if VTYPES[name] == PyVtype.Real else None
        setattr(ns, name, PyVariable(name, VTYPES[name], bounds, env=env))
    return ns


class Carrier:
    """An object of the package's own layer that carries a module object in an attribute."""

    def __init__(self, **attrs):
        self.__dict__.update(attrs)


def poly(e):
    """The non-zero terms of e: variable names (as yielded) -> coefficient; () is the constant."""
    out = {}
    for term, coefficient in e.items():
        if hasattr(term, "var"):
            key = (term.var.name,)
        elif hasattr(term, "var_a"):
            key = (term.var_a.name, term.var_b.name)
        elif hasattr(term, "vars"):
            key = tuple(v.name for v in term.vars)
        else:
            key = ()
        out[key] = coefficient
    return out


MODULO = r"^the 'modulo' parameter is not supported\.$"


class IndexOnly:
    """A number only through __index__."""

    def __index__(self):
        return 4


class FloatOnly:
    """A number only through __float__."""

    def __float__(self):
        return 0.5


def stored(e):
    """Every stored entry, zero entries included, and the offset."""
    return (
        e.get_offset(),
        [(v.name, c) for v, c in e.linear_items()],
        [(u.name, v.name, c) for u, v, c in e.quadratic_items()],
        sorted(([v.name for v in vs], c) for vs, c in e.higher_order_items()),
    )
