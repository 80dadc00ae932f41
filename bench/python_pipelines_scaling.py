"""The binary passes and pipelines from Python at growing sizes: integer-to-binary
and binary-to-spin on their own, the binary minimization pipeline and the
unconstrained binary pipeline through the pass manager.

The model: n variables (integers 0..10, or binaries for the spin pass), a
linear objective over all of them and n constraints of 10 terms each, on
variables drawn at random (the same at every run). The passes are timed per
variable; the unconstrained pipeline per quadratic term of the objective it
puts out.

Run by hand (`make bench`); prints workload, size, time per unit and the ratio
of the per-unit times between sizes.
"""

import functools
import random

from _scaling import print_header, print_rows

from vexa_model import (
    PyAnalysisCache,
    PyBinarySpinPass,
    PyEnvironment,
    PyIntegerToBinaryPass,
    PyModel,
    PyPassManager,
    PySense,
    PyToBinaryMinimizationPipeline,
    PyToUnconstrainedBinaryPipeline,
    PyVtype,
    quicksum,
)

TERMS = 10
RHS = 20
PENALTY = 10.0


def members(n: int) -> list[list[int]]:
    """The variables of each constraint: TERMS different ones, drawn the same way at every run."""
    draw = random.Random(n)
    return [draw.sample(range(n), TERMS) for _ in range(n)]


# The runs do not change their model, so the repeats of one size share it.
@functools.lru_cache(maxsize=1)
def build_model(n: int, integers: bool) -> PyModel:
    """n integers in 0..10, or n binaries."""
    m = PyModel("bench", PySense.Min, PyEnvironment())
    if integers:
        xs = [m.add_variable(f"x{i}", PyVtype.Integer, 0, 10) for i in range(n)]
    else:
        xs = [m.add_variable(f"x{i}", PyVtype.Binary) for i in range(n)]
    m.objective = quicksum(float(i % 7 + 1) * x for i, x in enumerate(xs))
    for k, vs in enumerate(members(n)):
        m.add_constraint(quicksum(xs[i] for i in vs) <= RHS, f"c{k}")
    return m


def pass_run(make_pass, integers: bool):
    def prepare(n):
        m = build_model(n, integers)
        return (lambda: make_pass().run(m, PyAnalysisCache())), n

    return prepare


def through_manager(make_pipeline):
    def prepare(n):
        m = build_model(n, True)
        manager = PyPassManager([make_pipeline()])
        return (lambda: manager.run(m)), n

    return prepare


def output_quadratic_terms(n: int) -> int:
    """The quadratic terms of the unconstrained objective, counted from the model's shape.

    Each integer becomes 4 binaries (weights 1, 2, 4, 3) and each constraint's
    slack (0..RHS) RHS.bit_length() binaries; a constraint's square pairs all
    of its binaries. Pairs of different integers' binaries add up over the
    constraints that share them (all of one sign, so none cancels); a slack
    belongs to one constraint.
    """
    bits = 4
    slack_bits = RHS.bit_length()
    integer_pairs = set()
    used = set()
    for vs in map(sorted, members(n)):
        used.update(vs)
        integer_pairs.update(a * n + b for i, a in enumerate(vs) for b in vs[i + 1:])
    within = bits * (bits - 1) // 2
    slack = slack_bits * (slack_bits - 1) // 2 + slack_bits * bits * TERMS
    return len(integer_pairs) * bits * bits + len(used) * within + n * slack


def unconstrained(n):
    m = build_model(n, True)
    manager = PyPassManager([PyToUnconstrainedBinaryPipeline.create(PENALTY)])
    return (lambda: manager.run(m)), output_quadratic_terms(n)


def main() -> None:
    print_header("ns/unit")
    print_rows("IntegerToBinaryPass().run, per variable", pass_run(PyIntegerToBinaryPass, True),
               (10**3, 10**4, 10**5))
    print_rows("BinarySpinPass(Spin).run on binaries, per variable",
               pass_run(lambda: PyBinarySpinPass(PyVtype.Spin, None), False), (10**3, 10**4, 10**5))
    print_rows("ToBinaryMinimizationPipeline via manager, per variable",
               through_manager(PyToBinaryMinimizationPipeline.create), (10**3, 10**4, 10**5))
    print_rows("ToUnconstrainedBinaryPipeline(10), per output quad term", unconstrained, (10**3, 10**4, 3 * 10**4))


if __name__ == "__main__":
    main()
