"""Random operations on expressions, variables and numbers from Python.

Every call must give a result or a clear Python exception: never a crash,
a hang, an internal panic or a SystemError. Where only small multiples of
1/2 are involved, each expression's value on random valid samples must equal
that of the same arithmetic done with Python floats.
"""

import math
import os
import random
import subprocess
import sys

import numpy as np
import pytest

import vexa_model

from vexa_model import (
    PyBounds,
    PyEnvironment,
    PyExpression,
    PyInternalPanicError,
    PyUnbounded,
    PyVariable,
    PyVtype,
    quicksum,
)

SEED = 20240611


class RaisesOnAttribute:
    def __getattr__(self, name):
        raise RuntimeError(f"no attribute {name}")


class RaisesOnFloat:
    def __float__(self):
        raise ZeroDivisionError("no float")


class RaisesOnIndex:
    def __index__(self):
        raise KeyError("no index")


class RaisingCarrier:
    @property
    def _expr(self):
        raise ValueError("no expression")

    @property
    def _v(self):
        raise ValueError("no variable")


class FloatLike:
    def __float__(self):
        return 1.5


class IndexLike:
    def __index__(self):
        return 3


ODD_OPERANDS = [
    RaisesOnAttribute(),
    RaisesOnFloat(),
    RaisesOnIndex(),
    RaisingCarrier(),
    FloatLike(),
    IndexLike(),
    None,
    "x",
    b"x",
    [1, 2],
    {"x": 1},
    object(),
    10**400,
    -(10**400),
    2**64,
    2**63,
    -(2**63) - 1,
    float("nan"),
    float("inf"),
    -float("inf"),
    -0.0,
    True,
    np.float64(2.5),
    np.int64(-3),
    np.array([1.0, 2.0]),
    1 + 2j,
]


class Universe:
    """One environment with variables of every type and a pool of values,
    each with a plain function of the sample computing the same value."""

    def __init__(self, rnd):
        self.rnd = rnd
        self.env = PyEnvironment()
        self.vars = [
            PyVariable("b0", PyVtype.Binary, env=self.env),
            PyVariable("b1", PyVtype.Binary, env=self.env),
            PyVariable("s0", PyVtype.Spin, env=self.env),
            PyVariable("i0", PyVtype.Integer, PyBounds(-3, 3), env=self.env),
            PyVariable("r0", PyVtype.Real, PyBounds(PyUnbounded, PyUnbounded), env=self.env),
        ]
        self.vars.append(~self.vars[0])
        self.pool = [(PyExpression.const(0.5 * k, env=self.env), lambda s, k=k: 0.5 * k) for k in range(-2, 3)]

    def sample(self):
        values = {
            "b0": self.rnd.choice([0, 1]),
            "b1": self.rnd.choice([0, 1]),
            "s0": self.rnd.choice([-1, 1]),
            "i0": self.rnd.randint(-2, 2),
            "r0": self.rnd.choice([-1.5, -0.5, 0.0, 0.5, 1.0]),
        }
        values["~b0"] = 1 - values["b0"]
        return values

    def operand(self):
        kind = self.rnd.randrange(3)
        if kind == 0:
            return self.rnd.choice(self.pool)
        if kind == 1:
            v = self.rnd.choice(self.vars)
            return v, lambda s, name=v.name: s[name]
        c = self.rnd.randint(-4, 4) * 0.5
        if self.rnd.random() < 0.3:
            c = int(c)
        return c, lambda s, c=c: c


def size(e):
    return len(list(e.items())) if isinstance(e, PyExpression) else 1


def call(f):
    """The result of f, or the clear exception it raised."""
    try:
        return f()
    except PyInternalPanicError as error:  # a broken invariant reached from Python
        pytest.fail(f"internal panic: {error}")
    except SystemError as error:
        pytest.fail(f"SystemError: {error}")
    except Exception as error:  # noqa: BLE001 - any other clear exception is fine
        return error


def evaluate(e, values):
    if isinstance(e, PyVariable):
        return values[e.name]
    return e.evaluate_sample({k: v for k, v in values.items() if not k.startswith("~")})


def test_random_arithmetic_matches_python_floats():
    rnd = random.Random(SEED)
    u = Universe(rnd)
    for step in range(1500):
        (a, fa), (b, fb) = u.operand(), u.operand()
        if isinstance(a, float | int) and isinstance(b, float | int):
            continue
        op = rnd.randrange(7)
        if op == 0:
            result, f = a + b, (lambda s, fa=fa, fb=fb: fa(s) + fb(s))
        elif op == 1:
            result, f = a - b, (lambda s, fa=fa, fb=fb: fa(s) - fb(s))
        elif op == 2:
            if size(a) * size(b) > 200:
                continue
            result, f = a * b, (lambda s, fa=fa, fb=fb: fa(s) * fb(s))
        elif op == 3:
            if isinstance(a, float | int) or size(a) > 6:
                continue
            n = rnd.randrange(4)
            result, f = a**n, (lambda s, fa=fa, n=n: fa(s) ** n)
        elif op == 4:
            if not isinstance(a, PyExpression):
                continue
            # In place, on a copy (substituting a variable by itself copies).
            target = a.substitute(u.vars[0], u.vars[0])
            if isinstance(b, PyExpression) and size(target) * size(b) > 200:
                continue
            target *= b
            result, f = target, (lambda s, fa=fa, fb=fb: fa(s) * fb(s))
        elif op == 5:
            if not isinstance(a, PyExpression) or size(a) > 20:
                continue
            v = rnd.choice(u.vars)
            with_, rest = a.separate([v])
            result, f = with_ + rest, fa
        else:
            if not isinstance(a, PyExpression) or not isinstance(b, PyExpression) or size(b) > 3 or size(a) > 20:
                continue
            target = rnd.choice(u.vars)

            # The expression as stored, with the target's slot holding the
            # replacement's value (for b0 a value its partner ~b0 does not follow).
            def f(s, stored=a, fb=fb, target=target.name):
                return polynomial_value(stored, dict(s, **{target: fb(s)}))

            result = a.substitute(target, b)
        if isinstance(result, PyExpression) and (size(result) > 40 or result.degree() > 6):
            continue
        for _ in range(2):
            values = u.sample()
            expected = f(values)
            got = evaluate(result, values)
            assert math.isclose(got, expected, rel_tol=1e-12, abs_tol=1e-9), (step, str(result), values)
        str(result)
        if isinstance(result, PyExpression):
            u.pool[rnd.randrange(len(u.pool))] = (result, f)


def polynomial_value(expression, values):
    """The value of an expression term by term, with any value in any slot."""
    total = 0.0
    for term, bias in expression.items():
        if hasattr(term, "var"):
            names = [term.var.name]
        elif hasattr(term, "var_a"):
            names = [term.var_a.name, term.var_b.name]
        elif hasattr(term, "vars"):
            names = [v.name for v in term.vars]
        else:
            names = []
        product = bias
        for name in names:
            product *= values[name]
        total += product
    return total


def test_odd_operands_give_clear_errors():
    rnd = random.Random(SEED + 1)
    u = Universe(rnd)
    x, s, i = u.vars[0], u.vars[2], u.vars[3]
    targets = [x, s, i, x + 1, i * i - s, PyExpression(env=u.env)]
    for _ in range(3):
        for target in targets:
            for odd in ODD_OPERANDS:
                for op in (
                    lambda: target + odd,
                    lambda: odd + target,
                    lambda: target - odd,
                    lambda: odd - target,
                    lambda: target * odd,
                    lambda: odd * target,
                    lambda: target**odd,
                    lambda: pow(target, 2, odd),
                    lambda: quicksum([target, odd]),
                    lambda: quicksum([odd, target]),
                    lambda: quicksum([odd]),
                    lambda: quicksum([target], start=odd),
                    lambda: quicksum(odd),
                ):
                    result = call(op)
                    if isinstance(result, PyExpression):
                        call(lambda: str(result))
                if isinstance(target, PyExpression):
                    e = target.substitute(x, x)
                    for op in (
                        lambda: e.substitute(x, odd),
                        lambda: e.substitute(odd, x),
                        lambda: e.separate([odd]),
                        lambda: e.separate(odd),
                        lambda: e.evaluate_sample(odd),
                        lambda: e.evaluate_sample({"b0": odd, "b1": 0, "s0": 1, "i0": 0, "r0": 0}),
                        lambda: e.evaluate_sample({odd: 1.0} if _hashable(odd) else {}),
                        lambda: e.get_linear(odd),
                        lambda: e.get_higher_order([odd, x]),
                        lambda: PyExpression.deep_clone_many([e, odd]),
                    ):
                        call(op)
                    e_before = str(e)
                    for op in ("__iadd__", "__isub__", "__imul__", "__ipow__"):
                        call(lambda op=op: getattr(e, op)(odd))
                    if str(e) != e_before:
                        # Only the numbers change an expression in place.
                        assert isinstance(odd, float | int | np.floating | np.integer | FloatLike | IndexLike)
                    e = target.substitute(x, x)


def _hashable(value):
    try:
        hash(value)
        return True
    except TypeError:
        return False


@pytest.mark.parametrize("exponent", [0, 1, 2, 3, 5, 7, 63, 2**31 + 1, 2**63 - 1])
def test_powers_of_variables_with_large_odd_exponents(exponent):
    env = PyEnvironment()
    b = PyVariable("b", PyVtype.Binary, env=env)
    s = PyVariable("s", PyVtype.Spin, env=env)
    nb = ~b
    # Binary, inverted and spin powers reduce at once, whatever the exponent.
    assert str(b**exponent) == ("1" if exponent == 0 else "b")
    assert str(nb**exponent) == ("1" if exponent == 0 else "~b")
    assert str(s**exponent) == ("1" if exponent % 2 == 0 else "s")
    for modulus in (2, -1, 0, 10**400):
        call(lambda: pow(b, exponent, modulus))
        call(lambda: pow(b + 0, exponent, modulus))


def test_powers_of_expressions_beyond_the_exponent_range_are_declined():
    env = PyEnvironment()
    x = PyVariable("x", PyVtype.Binary, env=env)
    for exponent in (2**63, 2**64, 10**400, -1, -(2**63), -(10**400)):
        with pytest.raises((TypeError, ValueError, OverflowError)):
            (x + 1) ** exponent
        with pytest.raises((TypeError, ValueError, OverflowError)):
            x**exponent


def test_evaluate_sample_with_random_dicts():
    rnd = random.Random(SEED + 2)
    u = Universe(rnd)
    x, y, s, i, r, nx = u.vars
    e = x * y * 2 + s * i - r * 0.5 + nx * 3 + 1
    names = ["b0", "b1", "s0", "i0", "r0", "~b0", "zz", ""]
    values = [0, 1, -1, 0.5, 2**53 + 1, 10**20, float("nan"), float("inf"), True, np.float32(0.25), FloatLike()]
    for _ in range(300):
        sample = {}
        for name in rnd.sample(names, rnd.randrange(len(names))):
            key = name if rnd.random() < 0.7 or name not in ("b0", "b1") else u.vars[names.index(name)]
            sample[key] = rnd.choice(values)
        result = call(lambda: e.evaluate_sample(sample))
        given = {getattr(key, "name", key) for key in sample}
        # Every variable but the inverted one needs a value; extra names are ignored.
        if set(names[:5]) <= given:
            assert isinstance(result, float), result
        else:
            assert isinstance(result, Exception), result


def test_long_sums_and_deep_products_stay_bounded():
    env = PyEnvironment()
    xs = [PyVariable(f"x{k}", PyVtype.Binary, env=env) for k in range(200)]
    total = quicksum(xs * 5)
    assert total.num_variables == 200
    assert total.get_linear(xs[7]) == 5.0
    product = PyExpression.const(1.0, env=env)
    for v in xs[:40]:
        product *= v
    assert product.degree() == 40
    assert product.evaluate_sample({v.name: 1 for v in xs}) == 1.0
    assert str(product).startswith("x0 x1 x2")


def _run_child(statements, tmp_path):
    """Runs each statement in a child process; the child exits with 3 when
    one ends in an internal panic, and dies by signal when one crashes."""
    code = "\n".join(
        [
            "import sys, warnings",
            "warnings.simplefilter('ignore')",
            "from vexa_model import *",
            "env = PyEnvironment()",
            "x = PyVariable('x', PyVtype.Binary, env=env)",
            "class Forgetful(PyExpression):",
            "    def __init__(self):",
            "        pass",
            "class CarriesVariable:",
            "    _v = property(lambda self: PyVariable.__new__(PyVariable))",
            "class CarriesExpression:",
            "    _expr = property(lambda self: Forgetful())",
            "panics = []",
        ]
        + [
            f"try:\n    {statement}\nexcept PyInternalPanicError:\n    panics.append({statement!r})\n"
            "except Exception:\n    pass"
            for statement in statements
        ]
        + ["print(panics)", "sys.exit(3 if panics else 0)"]
    )
    package_root = os.path.dirname(os.path.dirname(vexa_model.__file__))
    environment = dict(os.environ, PYTHONPATH=package_root)
    return subprocess.run(
        [sys.executable, "-c", code], env=environment, cwd=tmp_path, timeout=30, capture_output=True, text=True
    )


def test_unbound_operators_check_their_receiver(tmp_path):
    child = _run_child(
        [
            "PyExpression.__iadd__(5, 1)",
            "PyExpression.__isub__(x, 1)",
            "PyExpression.__imul__(object(), x)",
            "PyExpression.__ipow__('text', 2)",
            "PyExpression.__pow__(x, 2)",
        ],
        tmp_path,
    )
    assert child.returncode == 0, (child.returncode, child.stdout, child.stderr[-2000:])


def test_uninitialised_instances_are_refused(tmp_path):
    child = _run_child(
        [
            "x + Forgetful()",
            "(x + 1) * Forgetful()",
            "x * PyVariable.__new__(PyVariable)",
            "quicksum([x, Forgetful()])",
            "quicksum([CarriesExpression()])",
            "quicksum([CarriesVariable()])",
            "(x + 1).substitute(PyVariable.__new__(PyVariable), x)",
            "(x + 1).is_equal(Forgetful())",
            "env == PyEnvironment.__new__(PyEnvironment)",
            "PyBounds(1, 2) == PyBounds.__new__(PyBounds)",
            "Forgetful() ** 2",
        ],
        tmp_path,
    )
    assert child.returncode == 0, (child.returncode, child.stdout, child.stderr[-2000:])
