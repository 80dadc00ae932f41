"""Files other tools write from the same small models read back with the
optimum HiGHS finds on those files: unbounded integers, rows broken over
lines, a row's right side on a line of its own."""

import pytest

from vexa_model import PyLpTranslator, PyMpsTranslator

COSTS = [i % 5 + 1 for i in range(30)]


def highs_optimum(highspy, path):
    h = highspy.Highs()
    h.setOptionValue("output_flag", False)
    # Pyomo writes the missing bounds of integer columns as +-1e21 in MPS,
    # which HiGHS reads with a warning.
    assert h.readModel(str(path)) in (highspy.HighsStatus.kOk, highspy.HighsStatus.kWarning)
    h.run()
    assert h.getModelStatus() == highspy.HighsModelStatus.kOptimal
    return h.getInfo().objective_function_value


def pulp_model(pulp):
    """Integers bounded on one side, on none, and a row longer than a line."""
    prob = pulp.LpProblem("mix", pulp.LpMinimize)
    m = prob.add_variable("m", None, 4, cat="Integer")
    k = prob.add_variable("k", 0, None, cat="Integer")
    n = prob.add_variable("n", None, None, cat="Integer")
    b = prob.add_variable("b", cat="Binary")
    xs = [prob.add_variable(f"x{i}", 0, 3) for i in range(30)]
    prob += 2 * m + 3 * k + n - 4 * b + pulp.lpSum(c * x for c, x in zip(COSTS, xs))
    prob += m + k >= -3, "c1"
    prob += n - m >= 1, "c2"
    prob += n + k + b <= 9, "c3"
    prob += pulp.lpSum(xs) + m >= 7, "long"
    return prob


def pyomo_model(pyo):
    model = pyo.ConcreteModel("mix")
    model.m = pyo.Var(domain=pyo.Integers, bounds=(None, 4))
    model.k = pyo.Var(domain=pyo.NonNegativeIntegers)
    model.n = pyo.Var(domain=pyo.Integers)
    model.b = pyo.Var(domain=pyo.Binary)
    # Indexed names such as x(0) hold parentheses, which LP names cannot.
    xs = []
    for i in range(30):
        setattr(model, f"x{i}", pyo.Var(bounds=(0, 3)))
        xs.append(getattr(model, f"x{i}"))
    model.o = pyo.Objective(expr=2 * model.m + 3 * model.k + model.n - 4 * model.b
                            + sum(c * x for c, x in zip(COSTS, xs)))
    model.c1 = pyo.Constraint(expr=model.m + model.k >= -3)
    model.c2 = pyo.Constraint(expr=model.n - model.m >= 1)
    model.c3 = pyo.Constraint(expr=model.n + model.k + model.b <= 9)
    model.long = pyo.Constraint(expr=sum(xs) + model.m >= 7)
    return model


def write_pulp(path, peer):
    pulp = peer("pulp")
    prob = pulp_model(pulp)
    (prob.writeLP if path.suffix == ".lp" else prob.writeMPS)(str(path))


def write_pyomo(path, peer):
    pyo = peer("pyomo.environ")
    pyomo_model(pyo).write(str(path), io_options={"symbolic_solver_labels": True})


def write_highs_rows(path, peer):
    # HiGHS breaks long rows so that the comparator ends a line.
    path.write_text(
        "Minimize\n obj: x + y - z\nSubject To\n c1: x + y >=\n +2\n c2: x - y <= 1\n"
        " c3: x + y + z\n >=\n 2.5\nBounds\n -inf <= z <= 5\nGenerals\n z\nEnd\n"
    )


@pytest.mark.parametrize(
    "writer,suffix",
    [(write_pulp, ".lp"), (write_pulp, ".mps"), (write_pyomo, ".lp"), (write_pyomo, ".mps"), (write_highs_rows, ".lp")],
)
def test_peer_files_read_back_with_highs_optimum(writer, suffix, tmp_path, peer):
    highspy = peer("highspy")
    theirs = tmp_path / ("theirs" + suffix)
    writer(theirs, peer)
    expected = highs_optimum(highspy, theirs)
    translator = PyLpTranslator if suffix == ".lp" else PyMpsTranslator
    model = translator.to_vx(theirs)
    for ours_translator, ours_suffix in ((PyLpTranslator, ".lp"), (PyMpsTranslator, ".mps")):
        ours = tmp_path / ("ours" + ours_suffix)
        ours_translator.from_vx(model, ours)
        assert highs_optimum(highspy, ours) == pytest.approx(expected, abs=1e-9)
