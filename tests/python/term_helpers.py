"""Helpers shared by the expression tests."""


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
