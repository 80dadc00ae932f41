"""Tries to make an instance that its class did not build, for every class:
run as a child process by test_uninitialised_instances.py, since releasing
such an instance would end the process.

`object.__new__(cls)` skips a class's own construction. The interpreter
refuses it with TypeError at creation for every class of the module, the
returned-only ones and a Python subclass of each subclassable one, and so for
a pass written in Python whose `__new__` calls it. Last, each of these
classes is given a `__new__` that calls it (a subclass after its base), which
the class refuses with TypeError as well.

Prints the name of each class before its attempt (the last one names the
class that crashed) and finally, on stdout, a JSON report.
"""

import json
import sys

from module_tables import MODULE_CLASSES
from test_conformance import RETURNED_MAKERS
from vexa_model import _vx


class ForgetfulPass(_vx.PyTransformationPass):
    """A pass written in Python whose `__new__` skips the base's construction."""

    def __new__(cls, *args, **kwargs):
        return object.__new__(cls)

    name = property(lambda self: "forgetful")

    def run(self, model, cache):
        return _vx.PyTransformationOutcome.nothing(model)

    def backwards(self, solution, cache):
        return solution


def bound_classes():
    """The module's classes, the returned-only ones and a Python subclass of each
    subclassable one."""
    classes = [getattr(_vx, name) for name in MODULE_CLASSES]
    classes += [type(make()) for make in RETURNED_MAKERS.values()]
    subclassable = [cls for cls in classes if cls.__flags__ & (1 << 10)]
    classes += [type(f"Sub{cls.__name__}", (cls,), {}) for cls in subclassable]
    return classes


def refusal(make):
    """None if `make()` raises the interpreter's TypeError for an unsafe
    `object.__new__`, or the class's own; else what it did."""
    try:
        made = make()
    except TypeError as error:
        refused = "is not safe" in str(error) or str(error).startswith("cannot create ")
        return None if refused else f"TypeError: {error}"
    except Exception as error:  # noqa: BLE001 - any other exception is the finding
        return f"{type(error).__name__}: {error}"
    return f"made {type(made).__qualname__}"


def forgetful_constructor(cls):
    """Calls `cls` once its `__new__` is one that calls `object.__new__`."""
    cls.__new__ = lambda cls, *args, **kwargs: object.__new__(cls)
    return cls()


def main():
    attempts = [(cls.__qualname__, lambda cls=cls: object.__new__(cls)) for cls in bound_classes()]
    attempts.append(("ForgetfulPass", ForgetfulPass))
    attempts += [(f"{cls.__qualname__}.__new__", lambda cls=cls: forgetful_constructor(cls)) for cls in bound_classes()]
    findings = []
    for name, make in attempts:
        print(name, file=sys.stderr, flush=True)
        problem = refusal(make)
        if problem:
            findings.append(f"{name}: {problem}")
    print(json.dumps({"tried": [name for name, _ in attempts], "findings": findings}))


if __name__ == "__main__":
    main()
