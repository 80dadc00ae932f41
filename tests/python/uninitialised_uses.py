"""Makes an uninitialised instance of every class that allows one and uses it
in every way: run as a child process by test_uninitialised_instances.py, since
the fault it looks for ends the process.

An instance made by `object.__new__(cls)` never went through its class's own
construction. Making and releasing one is silent; every use of it (a member,
an operator, an argument of another class's method) raises TypeError. A class
whose `__new__` is the interpreter's own refuses `object.__new__` itself.

Prints the name of each class before its checks (the last one names the class
that crashed) and finally, on stdout, a JSON report.
"""

import gc
import inspect
import json
import sys
import warnings

from module_tables import MODULE_CLASSES
from test_conformance import RETURNED_MAKERS
from vexa_model import _vx

# A warning on the way to the refusal would be one more report than the refusal.
warnings.simplefilter("error")
reports = []
sys.unraisablehook = lambda report: reports.append(f"{report.exc_type.__name__}: {report.exc_value}")

env = _vx.PyEnvironment()
x = _vx.PyVariable("x", _vx.PyVtype.Binary, env=env)
model = _vx.PyModel("m", _vx.PySense.Min, env)
model.objective = x + 1
cache = _vx.PyAnalysisCache()
RETURNS_ITSELF = object()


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


def is_bound(cls):
    return cls is not object and cls.__module__ == "builtins"


def bound_member(cls, name):
    """The attribute `name` of `cls` if a bound class defines it (not `object`,
    not a Python subclass), else None."""
    for owner in cls.__mro__:
        if name in vars(owner):
            return vars(owner)[name] if is_bound(owner) else None
    return None


def arguments_for(method):
    """The argument lists a member is called with: none, and one `x` for each
    required positional parameter, so that the call reaches the receiver."""
    calls = [()]
    try:
        parameters = inspect.signature(method).parameters.values()
    except (TypeError, ValueError):
        return calls + [(x,)]
    positional = (inspect.Parameter.POSITIONAL_ONLY, inspect.Parameter.POSITIONAL_OR_KEYWORD)
    required = [p for p in parameters if p.default is p.empty and p.kind in positional]
    return calls + [(x,) * len(required)] if required else calls


def refused(use):
    """None if `use()` raises TypeError (or answers NotImplemented, which the
    interpreter turns into one); else what it did."""
    try:
        result = use()
    except TypeError:
        return None
    except Exception as error:  # noqa: BLE001 - any other exception is the finding
        return f"{type(error).__name__}: {error}"
    if result is NotImplemented or result is RETURNS_ITSELF:
        return None
    return f"returned {result!r:.80}"


def member_uses(cls, instance):
    """Every property (read and, where it can be, written) and every method that
    a bound class defines."""
    for name in dir(cls):
        member = bound_member(cls, name)
        if member is None or name == "__new__":
            continue
        if isinstance(member, property):
            yield name, lambda name=name: getattr(instance, name)
            if member.fset is not None:
                yield f"{name} =", lambda name=name: setattr(instance, name, x)
            continue
        if not callable(member):
            continue
        bound = getattr(instance, name)
        if getattr(bound, "__self__", instance) is not instance:
            continue  # a static or class method: it takes no instance
        for arguments in arguments_for(bound):
            label = f"{name}({', '.join('x' for _ in arguments)})"
            yield label, lambda bound=bound, arguments=arguments: itself_or(instance, bound(*arguments))


def itself_or(instance, result):
    # An iterator's `__iter__` hands back the instance without reading it.
    return RETURNS_ITSELF if result is instance else result


# The interpreter's own ways in, each with the member that makes it the class's own.
OPERATIONS = [
    ("repr", "__repr__", repr),
    ("str", "__str__", str),
    ("hash", "__hash__", hash),
    ("==", "__eq__", lambda o: o == x),
    ("!=", "__ne__", lambda o: o != x),
    ("<", "__lt__", lambda o: o < x),
    ("+", "__add__", lambda o: o + x),
    ("reflected +", "__radd__", lambda o: x + o),
    ("*", "__mul__", lambda o: o * 2),
    ("**", "__pow__", lambda o: o**2),
    ("-", "__neg__", lambda o: -o),
    ("len", "__len__", len),
    ("item", "__getitem__", lambda o: o[0]),
    ("in", "__contains__", lambda o: x in o),
    ("iter", "__iter__", lambda o: itself_or(o, iter(o))),
    ("next", "__next__", next),
]


def operation_uses(cls, instance):
    for label, member, operation in OPERATIONS:
        if bound_member(cls, member) is not None:
            yield label, lambda operation=operation: operation(instance)


def change_sense():
    return _vx.PyChangeSensePass(_vx.PySense.Max)


# Methods of other classes that take an instance of one class or another.
CONSUMERS = [
    ("PyExpression(env=)", lambda o: _vx.PyExpression(env=o)),
    ("PyVariable(bounds=)", lambda o: _vx.PyVariable("v", _vx.PyVtype.Integer, o, env)),
    ("PyVariable(env=)", lambda o: _vx.PyVariable("v", _vx.PyVtype.Binary, env=o)),
    ("PyModel(env)", lambda o: _vx.PyModel("n", _vx.PySense.Min, o)),
    ("PyConstraint(lhs)", lambda o: _vx.PyConstraint(o, 0, _vx.PyComparator.Le)),
    ("quicksum", lambda o: _vx.quicksum([x, o])),
    ("expression.substitute", lambda o: (x + 1).substitute(o, x)),
    ("model.add_constraint", lambda o: model.add_constraint(o)),
    ("model.objective =", lambda o: setattr(model, "objective", o)),
    ("model.evaluate", lambda o: model.evaluate(o)),
    ("PyCheckModelSpecsAnalysis", lambda o: _vx.PyCheckModelSpecsAnalysis(o)),
    ("pass.run(model)", lambda o: change_sense().run(o, cache)),
    ("pass.run(cache)", lambda o: change_sense().run(model, o)),
    ("PyTransformationOutcome", lambda o: _vx.PyTransformationOutcome(o, _vx.PyActionType.DidNothing)),
    ("PyPassManager", lambda o: _vx.PyPassManager([o])),
    ("PyPassManager.run", lambda o: _vx.PyPassManager([]).run(o)),
    ("PyPipeline", lambda o: _vx.PyPipeline([o])),
    ("PyIfElsePass", lambda o: _vx.PyIfElsePass([], lambda cache: True, o, _vx.PyPipeline([]))),
]


def main():
    findings, made = [], []
    for cls in bound_classes():
        print(cls.__qualname__, file=sys.stderr, flush=True)
        try:
            instance = object.__new__(cls)
        except TypeError:
            if cls.__new__ is not object.__new__:
                findings.append(f"{cls.__qualname__}: object.__new__ refused")
            continue
        if cls.__new__ is object.__new__:
            findings.append(f"{cls.__qualname__}: object.__new__ allowed without a constructor")
        made.append(cls.__qualname__)
        uses = [*member_uses(cls, instance), *operation_uses(cls, instance)]
        uses += [(name, lambda consume=consume, o=instance: consume(o)) for name, consume in CONSUMERS]
        for label, use in uses:
            problem = refused(use)
            if problem:
                findings.append(f"{cls.__qualname__} {label}: {problem}")
        if hasattr(instance, "__dict__"):
            instance.cycle = instance  # a subclass's instance: the collector releases it
        del instance, uses
    # Its own `__new__` made it: calling the class is the way in.
    print("ForgetfulPass", file=sys.stderr, flush=True)
    for label, consume in CONSUMERS:
        problem = refused(lambda consume=consume: consume(ForgetfulPass()))
        if problem:
            findings.append(f"ForgetfulPass {label}: {problem}")
    made.append("ForgetfulPass")
    gc.collect()
    print(json.dumps({"made": made, "findings": findings, "reports": reports, "garbage": len(gc.garbage)}))


if __name__ == "__main__":
    main()
