"""Tries to make an instance that its class did not build, for every class:
run as a child process by test_uninitialised_instances.py, since releasing
such an instance would end the process.

`object.__new__(cls)` skips a class's own construction. The interpreter
refuses it with TypeError at creation for every class of the module, the
returned-only ones and a Python subclass of each subclassable one, and so for
a pass written in Python whose `__new__` calls it. Each class is also derived
from by every way Python has to make a class (the metaclass's `__init__` runs
for the first two only), and the derived class is given a `__new__` that
calls `object.__new__`. Then every class is meddled with along the path that
the one argument names, and the attempts go on:

- assignment: each class is given such a `__new__` (a subclass after its
  base);
- bases: each class's `__bases__` is set again through the descriptor, which
  skips the metaclass's `__setattr__`;
- dict: such a `__new__` is written into each class's dict, past every check,
  and then its `__bases__` are set again.

After that a class derived from each class by each way is called, given a
`__new__` of its own, or made to make an instance while it is being derived
(by its base's `__init_subclass__`, once after setting `__bases__` again
there). Every attempt ends in TypeError: at the making of the instance, or
at the making of a class derived from a final class or of a metaclass
derived from the bound classes' one.

Before the meddling, an instance of a class derived from each subclassable
class is given as `__class__` each other class derived from the same class,
by each way of making a class of the metaclass (its `__init__` runs for the
first three only), and released: the release ends cleanly, or the assignment
is refused with TypeError.

Prints the name of each attempt before it is made (the last one names the
attempt that crashed) and finally, on stdout, a JSON report.
"""

import gc
import json
import sys
import types

from module_tables import MODULE_CLASSES
from test_conformance import RETURNED_MAKERS
from vexa_model import _vx

REFUSALS = ("is not safe", "cannot create ", "is not an acceptable base type", "__class__ assignment")


def forgetful_new(cls, *args, **kwargs):
    return object.__new__(cls)


class ForgetfulPass(_vx.PyTransformationPass):
    """A pass written in Python whose `__new__` skips the base's construction."""

    def __new__(cls, *args, **kwargs):
        return object.__new__(cls)

    name = property(lambda self: "forgetful")

    def run(self, model, cache):
        return _vx.PyTransformationOutcome.nothing(model)

    def backwards(self, solution, cache):
        return solution


def module_classes():
    """The module's classes and the returned-only ones."""
    return [getattr(_vx, name) for name in MODULE_CLASSES] + [type(make()) for make in RETURNED_MAKERS.values()]


def bound_classes():
    """The module's classes, the returned-only ones and a Python subclass of each
    subclassable one."""
    classes = module_classes()
    subclassable = [cls for cls in classes if cls.__flags__ & (1 << 10)]
    return classes + [type(f"Sub{cls.__name__}", (cls,), {}) for cls in subclassable]


def by_class_statement(base):
    class Derived(base):
        pass

    return Derived


# Every way to make a class derived from `base`.
DERIVATIONS = {
    "class statement": by_class_statement,
    "type()": lambda base: type("Derived", (base,), {}),
    "type.__new__": lambda base: type.__new__(type(base), "Derived", (base,), {}),
    "metaclass.__new__": lambda base: type(base).__new__(type(base), "Derived", (base,), {}),
    "metaclass subclass": lambda base: type("Meta", (type(base),), {})("Derived", (base,), {}),
}


# Every way to make a class of the bound classes' metaclass derived from `base`.
CLASS_MAKERS = {
    "class statement": by_class_statement,
    "metaclass()": lambda base: type(base)("Derived", (base,), {}),
    "types.new_class": lambda base: types.new_class("Derived", (base,)),
    "metaclass.__new__": DERIVATIONS["metaclass.__new__"],
    "type.__new__": DERIVATIONS["type.__new__"],
}


def constructor_arguments():
    """What builds an instance of a class derived from each subclassable class
    (one derived from PyUnbounded or from a term class refuses every
    instance)."""
    env = _vx.PyEnvironment()
    x = _vx.PyVariable("x", _vx.PyVtype.Binary, env=env)
    return {
        "PyExpression": (env,), "PyModelMetadata": (), "PyConstraint": (x, 1, _vx.PyComparator.Le),
        "PyPipeline": ([],), "PyIfElsePass": ([], lambda cache: True, _vx.PyPipeline([]), _vx.PyPipeline([])),
        "PyTransformationPass": (), "PyAnalysisPass": (), "PyMetaAnalysisPass": (),
    }


def released_as(made_by, given, base, arguments):
    """Releases an instance of a class derived from `base` once it is given
    another such class as `__class__`; nothing made stays."""
    made = made_by(base)(*arguments)
    made.__class__ = given(base)
    del made
    gc.collect()


def reassignments():
    """(name, attempt) for each class of `constructor_arguments` and each pair
    of ways to make a class derived from it."""
    return [
        (f"{name}: {first} instance as {second}",
         lambda made_by=made_by, given=given, base=getattr(_vx, name), arguments=arguments:
         released_as(made_by, given, base, arguments))
        for name, arguments in constructor_arguments().items()
        for first, made_by in CLASS_MAKERS.items()
        for second, given in CLASS_MAKERS.items()
    ]


def with_own_forgetful_new(derive, base):
    derived = derive(base)
    derived.__new__ = forgetful_new
    return derived()


def with_forgetful_new_in_its_body(derive, base):
    class Derived(base):
        def __new__(cls, *args, **kwargs):
            return object.__new__(cls)

    return derive(Derived)()


def made_while_derived(derive, base):
    class Maker(base):
        def __init_subclass__(cls, **kwargs):
            cls.made = cls()

    return derive(Maker).made


def forgetful_while_derived(derive, base, first=lambda cls: None):
    """The instance that a class whose `__new__` calls `object.__new__` makes
    while a class is derived from it, after first(derived class)."""

    class Maker(base):
        def __new__(cls, *args, **kwargs):
            return object.__new__(cls)

        def __init_subclass__(cls, **kwargs):
            first(cls)
            cls.made = cls()

    return derive(Maker).made


def bases_set_while_derived(derive, base):
    def set_both(cls):
        set_bases(base)
        set_bases(cls)

    return forgetful_while_derived(derive, base, set_both)


def set_bases(cls):
    """Sets `cls.__bases__` again through the descriptor, past the metaclass."""
    type.__dict__["__bases__"].__set__(cls, cls.__bases__)


def refusal(make):
    """None if `make()` makes nothing or raises one of the interpreter's or the
    class's refusals (TypeError); else what it did."""
    try:
        made = make()
    except TypeError as error:
        return None if any(text in str(error) for text in REFUSALS) else f"TypeError: {error}"
    except Exception as error:  # noqa: BLE001 - any other exception is the finding
        return f"{type(error).__name__}: {error}"
    if made is None:
        return None
    return f"made {type(made).__qualname__}"


def assigned_forgetful_new(cls):
    """Calls `cls` once it is assigned a `__new__` that calls `object.__new__`."""
    cls.__new__ = forgetful_new
    return cls()


def bases_set_again(cls):
    """`object.__new__(cls)` once the descriptor has set `cls.__bases__` again."""
    set_bases(cls)
    return object.__new__(cls)


def forgetful_new_in_its_dict(cls):
    """Calls `cls` once a `__new__` that calls `object.__new__` is written into
    its dict and its `__bases__` are set again."""
    gc.get_referents(cls.__dict__)[0]["__new__"] = forgetful_new
    set_bases(cls)
    return cls()


# For each path: how every class is meddled with, and the ways to derive from
# it that follow.
MEDDLINGS = {
    "assignment": (assigned_forgetful_new, {
        "base's __new__": lambda derive, base: derive(base)(),
        "made while derived": made_while_derived,
        "bases set while derived": bases_set_while_derived,
    }),
    "bases": (bases_set_again, {
        "object.__new__": lambda derive, base: object.__new__(derive(base)),
        "own __new__": with_own_forgetful_new,
        "own __new__ in its body": with_forgetful_new_in_its_body,
        "made while derived": forgetful_while_derived,
        "bases set while derived": bases_set_while_derived,
    }),
    "dict": (forgetful_new_in_its_dict, {
        "base's __new__": lambda derive, base: derive(base)(),
        "made while derived": made_while_derived,
        "bases set while derived": bases_set_while_derived,
    }),
}


def derived_attempts(ways):
    """(name, attempt) for each module class, each derivation and each of `ways`."""
    return [
        (f"{base.__qualname__} by {path}: {way}", lambda make=make, derive=derive, base=base: make(derive, base))
        for base in module_classes()
        for path, derive in DERIVATIONS.items()
        for way, make in ways.items()
    ]


def main(path):
    meddle, ways = MEDDLINGS[path]
    attempts = [(cls.__qualname__, lambda cls=cls: object.__new__(cls)) for cls in bound_classes()]
    attempts.append(("ForgetfulPass", ForgetfulPass))
    attempts += derived_attempts({
        "object.__new__": lambda derive, base: object.__new__(derive(base)),
        "own __new__": with_own_forgetful_new,
    })
    attempts += reassignments()
    attempts += [(f"{cls.__qualname__}: {path}", lambda cls=cls: meddle(cls)) for cls in bound_classes()]
    # From here on every class is meddled with.
    attempts += derived_attempts(ways)
    findings = []
    for name, make in attempts:
        print(name, file=sys.stderr, flush=True)
        problem = refusal(make)
        if problem:
            findings.append(f"{name}: {problem}")
    print(json.dumps({"tried": [name for name, _ in attempts], "findings": findings}))


if __name__ == "__main__":
    main(sys.argv[1])
