"""Solving a constrained model with a dimod sampler.

The model is reshaped into an unconstrained binary minimisation, handed to
dimod as binary quadratic model arrays, sampled (here by dimod's ExactSolver,
which tries every assignment), and the samples are mapped back to the model
and evaluated there. Needs dimod: pip install dimod.
"""

import dimod
import numpy as np

from vexa_model import (
    PyBqmTranslator,
    PyEnvironment,
    PyModel,
    PyPassManager,
    PySense,
    PySolution,
    PyToUnconstrainedBinaryPipeline,
    PyVtype,
)


def to_dimod(model):
    """dimod's binary quadratic model of an unconstrained binary (or spin) minimisation."""
    offset, linear, quads, rows, cols, vtype, names = PyBqmTranslator.from_vx(model)
    vartype = dimod.SPIN if vtype == PyVtype.Spin else dimod.BINARY
    return dimod.BinaryQuadraticModel.from_numpy_vectors(linear, (rows, cols, quads), offset, vartype,
                                                         variable_order=names)


def to_solution(sampleset, model):
    """A dimod sample set as a solution of `model`.

    A solution holds a column for every variable of the model's environment
    (inverted binaries follow their partners). Variables that no term of the
    objective uses are not in the sampler's model; any value does for them, 0
    here.
    """
    record = sampleset.record
    names = list(sampleset.variables)
    sampled = set(names)
    unused = [v.name for v in model.environment.variables()
              if v.vtype != PyVtype.InvertedBinary and v.name not in sampled]
    data = np.hstack([record.sample, np.zeros((len(record), len(unused)), dtype=record.sample.dtype)])
    return PySolution.from_arrays(data, names + unused, None, model, None, record.num_occurrences, None,
                                  record.energy, None)


def solve(model, penalty, sampler=None):
    """The samples of `sampler` (every assignment by default) mapped back to `model` and evaluated there."""
    manager = PyPassManager([PyToUnconstrainedBinaryPipeline.create(penalty)])
    run = manager.run(model)
    sampleset = (sampler or dimod.ExactSolver()).sample(to_dimod(run.model))
    return model.evaluate(manager.backwards(to_solution(sampleset, run.model), run))


def production_plan():
    plan = PyModel("production", PySense.Max, PyEnvironment())
    chairs, tables, shelves = (plan.add_variable(name, PyVtype.Integer, 0, 3)
                               for name in ("chairs", "tables", "shelves"))
    plan.objective = 4 * chairs + 7 * tables + 5 * shelves
    plan.add_constraint(2 * chairs + 4 * tables + 3 * shelves <= 12, "wood")
    plan.add_constraint(chairs + shelves >= 2, "demand")
    return plan


if __name__ == "__main__":
    plan = production_plan()
    print(plan, "\n")
    result = solve(plan, penalty=20.0)
    print(f"{len(result)} distinct plans sampled, feasible share {result.feasibility_ratio():.3f}")
    for best in result.best():
        print("best:", best.sample.to_dict(), "objective", best.obj_value)
