"""A first walk through vexa_model: environments, variables, expressions."""

import vexa_model
from vexa_model import (
    PyBounds,
    PyEnvironment,
    PyExpression,
    PyLinear,
    PyQuadratic,
    PyVariable,
    PyVariableExistsError,
    PyVexaModelError,
    PyVtype,
    quicksum,
)

print(f"vexa_model {vexa_model.__version__}\n")

# Variables live in an environment; `with` makes it the active one.
env = PyEnvironment()
with env:
    x = PyVariable("x", PyVtype.Binary)
    y = PyVariable("y", PyVtype.Binary)
    n = PyVariable("n", PyVtype.Integer, PyBounds(0, 10))
    s = PyVariable("s", PyVtype.Spin)
print(env)
print("variables:", x, "|", n, "|", repr(s))

try:
    PyVariable("x", PyVtype.Real, env=env)
except PyVariableExistsError as error:
    print(f"{type(error).__name__}: {error}")

# Expressions come from the ordinary operators; products reduce by type.
e = 3 * x * y + 2 * n - 5
print("\ne =", e, "| degree", e.degree())
print("x * x =", x * x, "| s * s =", s * s, "| x * ~x =", x * ~x, "| n ** 3 =", n ** 3)

for term, coefficient in e.items():
    match term:
        case PyLinear(v):
            print(f"  linear    {v.name}: {coefficient}")
        case PyQuadratic(a, b):
            print(f"  quadratic {a.name}*{b.name}: {coefficient}")
        case _:
            print(f"  {term}: {coefficient}")

print("e at x=1, y=1, n=4, s=-1:", e.evaluate_sample({"x": 1, "y": 1, "n": 4, "s": -1}))
print("e with n := x + 1:", e.substitute(n, x + 1))

# Long sums: quicksum adds in place, in one accumulator.
with env:
    zs = [PyVariable(f"z{i}", PyVtype.Real) for i in range(5)]
total = quicksum(float(i + 1) * z for i, z in enumerate(zs))
print("\nquicksum:", total)
acc = PyExpression(env)
for z in zs:
    acc += z
print("acc:", acc, "| variables:", acc.num_variables)

try:
    x + PyVariable("w", PyVtype.Real, env=PyEnvironment())
except PyVexaModelError as error:
    print(f"{type(error).__name__}: {error}")
