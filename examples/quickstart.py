"""A first walk through vexa_model: environments, variables, expressions, constraints, models, LP and MPS files,
QUBO and BQM arrays, solutions and their statistics."""

import itertools
import pathlib
import tempfile

import numpy as np

import vexa_model
from vexa_model import (
    PyActionType,
    PyBounds,
    PyBqmTranslator,
    PyConstraintCollection,
    PyEnvironment,
    PyExpression,
    PyLinear,
    PyLpTranslator,
    PyModel,
    PyModelSpecs,
    PyMpsTranslator,
    PyPassManager,
    PyPipeline,
    PyQuadratic,
    PyQuboTranslator,
    PySense,
    PySolution,
    PyToUnconstrainedBinaryPipeline,
    PyTransformationPass,
    PyValueSource,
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

# A small model: a knapsack with a side condition. Comparisons build
# constraints; the model keeps copies under their names.
model = PyModel("knapsack", PySense.Max, None)
items = model.add_variables("take", 4)
weights, values = [3, 4, 2, 5], [4, 5, 3, 7]
model.objective = quicksum(v * t for v, t in zip(values, items))
model.add_constraint(quicksum(w * t for w, t in zip(weights, items)) <= 9, "capacity")
model.add_constraint(items[0] + items[1] <= (1, "one_of_first_two"))
spare = model.add_variable("spare", PyVtype.Integer, 0, 9)
model.add_constraint(quicksum(w * t for w, t in zip(weights, items)) + spare == 9, "slack")
print("\n" + str(model))
print("\nrepr:", repr(model))
print("specs:", model.get_specs())
binary_only = PyModelSpecs(None, [PyVtype.Binary], None, None, None, None)
print("only binary variables?", model.satisfies(binary_only))

# model.constraints and model.objective are live views of the model.
view = model.constraints
view += (items[2] + items[3] >= 1, "at_least_one")
print("constraints now:", model.num_constraints, "| keys:", [key for key, _ in model.constraints])
extra = PyConstraintCollection()
extra.add_constraints([t <= 1 for t in items], "bound")
print("collection:", extra)

# The stored form: compact bytes (zstd-compressed by default) that decode into
# a new model with an environment of its own; the content hash ignores
# identity, so the copy hashes alike.
stored = model.encode()
restored = PyModel.decode(stored)
print(f"\nstored model: {len(stored)} bytes (uncompressed {len(model.encode(compress=False))})")
print("restored:", restored.name, "| constraints:", [key for key, _ in restored.constraints])
print(f"hash: {model.hash():#018x} | restored hash equal: {restored.hash() == model.hash()}")

# LP and MPS files, the formats that solvers read: a translator writes the text
# (or a file) and reads text, a file name or a path back into a new model.
# `a.equal_contents(b)` finds all of a's variables and terms in b, and b may
# hold more of them (the constraint names must be the same both ways): two
# models hold the same when each holds the other.
def same_content(a, b):
    return a.equal_contents(b) and b.equal_contents(a)


with tempfile.TemporaryDirectory() as folder:
    lp_path = pathlib.Path(folder) / "knapsack.lp"
    mps_path = pathlib.Path(folder) / "knapsack.mps"
    PyLpTranslator.from_vx(model, lp_path)
    PyMpsTranslator.from_vx(model, str(mps_path))
    print("\n" + lp_path.read_text())
    from_lp = PyLpTranslator.to_vx(lp_path)
    from_mps = PyMpsTranslator.to_vx(str(mps_path))
print("\nread back from LP:", from_lp.name, "| same content:", same_content(from_lp, model))
print("read back from MPS:", from_mps.name, "| same content:", same_content(from_mps, model))

# Samplers take arrays: a dense QUBO matrix, or a binary quadratic model as
# biases with the positions of their variables.
qenv = PyEnvironment()
a, b, c = (PyVariable(name, PyVtype.Binary, env=qenv) for name in ("a", "b", "c"))
qubo_model = PyModel("demo", PySense.Min, qenv)
qubo_model.set_objective(3 * a * b - 2 * a + b - c * b + 2 * ~c + 0.5)
qubo = PyQuboTranslator.from_vx(qubo_model)
print("\nQUBO of", qubo.name, "over", qubo.variable_names, f"({qubo.vtype}), offset", qubo.offset)
print(qubo.matrix)
back = PyQuboTranslator.to_vx(np.array([[1, 4], [0, -2]]), 0.5, ["p", "q"], "from_matrix", None)
print("a matrix read back:", back.objective)
print("BQM tuple:", PyBqmTranslator.from_vx(qubo_model))

# Reshaping: a pass written in Python runs inside a pipeline under a pass
# manager, which logs every step and maps solutions back.

class Negate(PyTransformationPass):
    """Turns a maximisation into the minimisation of the negated objective."""

    name = "negate"

    def run(self, model, cache):
        return self._run(model, cache)

    def backwards(self, solution, cache):
        return self._backwards(solution, cache)

    def _run(self, model, cache):
        if model.sense == PySense.Min:
            return (model, PyActionType.DidNothing)
        model.objective = model.objective * -1.0
        model.sense = PySense.Min
        return (model, PyActionType.DidTransform)

    def _backwards(self, solution, cache):
        return solution


manager = PyPassManager([PyPipeline([Negate()], name="to-min")])
print("\n" + str(manager))
run = manager.run(model)
for step in run.execution_log:
    print(f"{step.pass_name}: {step.kind}", [(inner.pass_name, inner.kind) for inner in step.components or []])
print("reshaped:", run.model.sense, run.model.objective)

# Solutions: samples named by variable, with counts. A model evaluates them:
# objective values, each constraint and each bound, and feasibility.
senv = PyEnvironment()
p, q = PyVariable("p", PyVtype.Binary, env=senv), PyVariable("q", PyVtype.Binary, env=senv)
k = PyVariable("k", PyVtype.Integer, PyBounds(0, 3), env=senv)
plan = PyModel("plan", PySense.Min, senv)
plan.objective = 2 * p * q - p + k
plan.add_constraint(p + q + k >= 1, "cover")
samples = PySolution.from_dicts(
    [{"p": 1, "q": 0, "k": 0}, {"p": 0, "q": 0, "k": 0}, {"p": 1, "q": 1, "k": 1}, {"p": 1, "q": 0, "k": 0}],
    senv, None, None, [3, 1, 2, 4], None, None, None)
print(f"\nsamples: {len(samples)} distinct, counts {samples.counts.tolist()}")
evaluated = plan.evaluate(samples)
print(evaluated)
print("feasibility ratio:", evaluated.feasibility_ratio())
print("expected objective:", evaluated.expectation_value(PyValueSource.Obj))
print("CVaR(0.5):", evaluated.cvar(0.5, PyValueSource.Obj))
print("Boltzmann-weighted at beta=1:", round(evaluated.temperature_weighted(1.0, PyValueSource.Obj), 6))
print("most violated constraint:", evaluated.highest_constraint_violation())
print("best:", [str(view.sample) for view in evaluated.best()])
print("objective on every sample:", plan.objective.evaluate(samples))

# The same from arrays, bit strings and random draws.
arrays = PySolution.from_arrays(np.array([[0.0, 1.0, 2.0], [1.0, 1.0, 0.0]]), None, senv, None, None, None, None, None,
                                None)
print("\nfrom arrays:", arrays.samples.tolist())
benv = PyEnvironment()
for name in ("b0", "b1", "b2"):
    PyVariable(name, PyVtype.Binary, env=benv)
bits = PySolution.from_counts({"100": 5, "011": 2}, benv, None, None, None, "LTR", None, None)
print("from bit strings:", bits.samples.tolist(), "counts", bits.counts.tolist())
drawn = PySolution.from_random(20, 42, None, plan, None)
print(f"20 random draws: {len(drawn)} distinct samples, feasible share {drawn.feasibility_ratio()}")
print(drawn.filter_feasible().print("row", 80, 5, 4, 10, "hide"))

# The main job, end to end: a small production plan over integer variables is
# stated, printed, stored and restored, written as LP and MPS, reshaped into an
# unconstrained binary minimisation, solved here by enumerating every binary
# assignment, and the best assignment is mapped back to the plan.
plan = PyModel("production", PySense.Max, PyEnvironment())
chairs, tables, shelves = (plan.add_variable(name, PyVtype.Integer, 0, 3) for name in ("chairs", "tables", "shelves"))
plan.objective = 4 * chairs + 7 * tables + 5 * shelves
plan.add_constraint(2 * chairs + 4 * tables + 3 * shelves <= 12, "wood")
plan.add_constraint(chairs + 2 * tables + shelves <= 6, "labour")
plan.add_constraint(chairs + shelves >= 2, "demand")
print("\n" + str(plan))

restored = PyModel.decode(plan.encode())
print("\nstored and restored; same content:", same_content(restored, plan),
      "| same hash:", restored.hash() == plan.hash())
with tempfile.TemporaryDirectory() as folder:
    for translator, suffix in ((PyLpTranslator, "lp"), (PyMpsTranslator, "mps")):
        path = pathlib.Path(folder) / f"production.{suffix}"
        translator.from_vx(plan, path)
        print(f"{suffix.upper()}: {path.stat().st_size} bytes, read back alike:",
              same_content(translator.to_vx(path), plan))

to_binary = PyPassManager([PyToUnconstrainedBinaryPipeline.create(20.0)])
print("\n" + str(to_binary))
reshaped = to_binary.run(plan)
binary = reshaped.model
names = [v.name for v in binary.variables()]
print(f"unconstrained binary form: {len(names)} variables, {binary.num_constraints} constraints, degree",
      binary.objective.degree())


def every_assignment(width):
    """All 2**width assignments of `width` binary variables, one per row."""
    return ((np.arange(2**width)[:, None] >> np.arange(width)) & 1).astype(float)


# One call evaluates the objective on every assignment.
rows = every_assignment(len(names))
energies = binary.objective.evaluate(PySolution.from_arrays(rows, names, binary.environment, None, None, None, None,
                                                            None, None))
lowest = int(np.argmin(energies))
print(f"enumerated {len(rows)} assignments; lowest energy {energies[lowest]}")
found = PySolution.from_arrays(rows[lowest:lowest + 1], names, binary.environment, None, None, None, None, None, None)
result = plan.evaluate(to_binary.backwards(found, reshaped))
print("\nmapped back and evaluated on the plan:\n" + str(result))
print("feasibility ratio:", result.feasibility_ratio(), "| objective:", result.obj_values.tolist())

# The plan's own 64 integer assignments, checked directly, agree. Evaluation
# keeps the solution's sense, so the grid is stated as a maximisation.
grid = np.array(list(itertools.product(range(4), repeat=3)), dtype=float)
direct = plan.evaluate(PySolution.from_arrays(grid, ["chairs", "tables", "shelves"], plan.environment, None, None,
                                              None, PySense.Max, None, None))
print("best of the integer grid:", [str(view.sample) for view in direct.best()],
      "objective", direct.best()[0].obj_value)
