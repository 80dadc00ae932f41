"""Comparisons and removals at 10^3 .. 10^5 variables.

The model: n integer variables (bounds 0..10) and n constraints of 10 terms.

- `equal_contents` of the model and of its constraints against a decoded copy
  (ns per variable);
- `x.is_equal(x)` and `e.equal_contents(f)` of 10-term expressions of one
  environment of n variables (ns per call: flat when neither walks the
  environment);
- removing every constraint by name through the model's view (in order, in
  reverse order and in random order) and from a collection of its own (ns
  per constraint), and 1000 constraints each at the middle of what is left
  (ns per removal);
- `remove_vars` of every name from a solution of 100 samples, and
  `remove_var` of every name one at a time, first to last (ns per column);
- `model.substitute(x, y)` of 20 variables in turn, each held by about 10
  constraints and not by the objective (ns per call and constraint: flat
  when a call costs one read of each constraint);
- `model.substitute(s, t)` along a chain of 20 variables, where each call
  replaces a variable held by every constraint by the next (ns per call and
  constraint);
- `model.deep_clone()` (ns per constraint).

Run by hand (`make bench`); `python bench/python_compare_remove_scaling.py
[SIZE ...] [-k TEXT]` times other sizes, or only the rows whose label holds
TEXT.
"""

import random
import sys

from _scaling import print_header, print_rows

from vexa_model import (
    PyConstraintCollection,
    PyEnvironment,
    PyModel,
    PySense,
    PySolution,
    PyVariable,
    PyVtype,
    quicksum,
)

TERMS = 10
CALLS = 1000
SAMPLES = 100

_stored = {}


def stored(n):
    """(model, its encoded bytes), made once per size."""
    if n not in _stored:
        m = PyModel("bench", PySense.Min, None)
        xs = list(m.add_variables("x", n, PyVtype.Integer, 0, 10))
        m.set_objective(quicksum(xs))
        m.add_constraints(
            [quicksum(float((k + t) % 9 + 1) * xs[(k * 7 + t * 97 + t * t * 13) % n] for t in range(TERMS)) <= 100
             for k in range(n)],
            None,
        )
        _stored[n] = (m, m.encode())
    return _stored[n]


def model_contents(n):
    m, data = stored(n)
    copy = PyModel.decode(data)
    return (lambda: m.equal_contents(copy)), n


def collection_contents(n):
    m, data = stored(n)
    copy = PyModel.decode(data)
    return (lambda: m.constraints.equal_contents(copy.constraints)), n


def variables(n):
    env = PyEnvironment()
    return env, [PyVariable(f"x{i}", PyVtype.Integer, env=env) for i in range(n)]


def variable_is_equal(n):
    _, xs = variables(n)
    x = xs[n // 2]

    def work():
        for _ in range(CALLS):
            x.is_equal(x)

    return work, CALLS


def expression_contents(n):
    _, xs = variables(n)
    e = quicksum(xs[:TERMS])
    f = quicksum(xs[:TERMS])

    def work():
        for _ in range(CALLS):
            e.equal_contents(f)

    return work, CALLS


def constraint_names(n):
    m, _ = stored(n)
    return [name for name, _ in m.constraints]


def remove_from_view(reverse):
    def prepare(n):
        names = constraint_names(n)
        if reverse:
            names.reverse()
        view = PyModel.decode(stored(n)[1]).constraints

        def work():
            for name in names:
                view.remove(name)

        return work, n

    return prepare


def remove_in_random_order(n):
    names = constraint_names(n)
    random.Random(1).shuffle(names)
    view = PyModel.decode(stored(n)[1]).constraints

    def work():
        for name in names:
            view.remove(name)

    return work, n


def remove_from_middle(n):
    left = constraint_names(n)
    names = [left.pop(len(left) // 2) for _ in range(min(CALLS, n // 2))]
    view = PyModel.decode(stored(n)[1]).constraints

    def work():
        for name in names:
            view.remove(name)

    return work, len(names)


def remove_from_collection(n):
    names = constraint_names(n)
    collection = PyConstraintCollection()
    collection.add_constraints(PyModel.decode(stored(n)[1]).constraints, None)

    def work():
        for name in names:
            collection.remove(name)

    return work, n


def remove_columns(n):
    env, xs = variables(n)
    solution = PySolution.from_random(SAMPLES, 11, env, None, None)
    names = [x.name for x in xs]
    return (lambda: solution.remove_vars(names)), n


def remove_columns_one_at_a_time(n):
    env, xs = variables(n)
    solution = PySolution.from_random(SAMPLES, 11, env, None, None)
    names = [x.name for x in xs]

    def work():
        for name in names:
            solution.remove_var(name)

    return work, n


SUBSTITUTIONS = 20


def substitute_one_variable(n):
    m = PyModel.decode(stored(n)[1])
    xs = [m.get_variable(f"x{k}") for k in range(SUBSTITUTIONS + 1)]
    # An objective without the substituted variables: the row times the constraints.
    m.set_objective(m.get_variable(f"x{n - 1}") * 1.0)

    def work():
        for k in range(SUBSTITUTIONS):
            m.substitute(xs[k], xs[k + 1])

    return work, SUBSTITUTIONS * n


_chained = {}


def chained(n):
    """The encoded model of `stored` with s0 added to every constraint, and
    s1 .. s20 beside it, made once per size."""
    if n not in _chained:
        m = PyModel("bench", PySense.Min, None)
        xs = list(m.add_variables("x", n, PyVtype.Integer, 0, 10))
        ss = list(m.add_variables("s", SUBSTITUTIONS + 1, PyVtype.Integer, 0, 10))
        m.add_constraints(
            [quicksum(float((k + t) % 9 + 1) * xs[(k * 7 + t * 97 + t * t * 13) % n] for t in range(TERMS)) + ss[0]
             <= 100 for k in range(n)],
            None,
        )
        _chained[n] = m.encode()
    return _chained[n]


def substitute_along_a_chain(n):
    m = PyModel.decode(chained(n))
    ss = [m.get_variable(f"s{k}") for k in range(SUBSTITUTIONS + 1)]

    def work():
        for k in range(SUBSTITUTIONS):
            m.substitute(ss[k], ss[k + 1])

    return work, SUBSTITUTIONS * n


def deep_clone(n):
    m, _ = stored(n)
    return (lambda: m.deep_clone()), n


ROWS = [
    ("model equal_contents(decoded copy) per variable", model_contents),
    ("constraints equal_contents(decoded copy) per variable", collection_contents),
    ("x.is_equal(x) per call", variable_is_equal),
    ("e.equal_contents(f), 10 terms, per call", expression_contents),
    ("remove every constraint via the model's view", remove_from_view(False)),
    ("remove every constraint via the view, reverse order", remove_from_view(True)),
    ("remove every constraint via the view, random order", remove_in_random_order),
    ("remove 1000 constraints, each the middle one left", remove_from_middle),
    ("remove every constraint of a collection", remove_from_collection),
    ("solution.remove_vars(all names), 100 samples", remove_columns),
    ("solution.remove_var(each name), first to last", remove_columns_one_at_a_time),
    ("model.substitute(x, y) per call and constraint", substitute_one_variable),
    ("model.substitute(s, t), s in every constraint", substitute_along_a_chain),
    ("model.deep_clone() per constraint", deep_clone),
]


def main() -> None:
    args = sys.argv[1:]
    only = ""
    if "-k" in args:
        at = args.index("-k")
        only = args[at + 1]
        del args[at : at + 2]
    sizes = [int(a) for a in args] or [10**3, 10**4, 10**5]
    print_header()
    for label, prepare in ROWS:
        if only in label:
            print_rows(label, prepare, sizes)


if __name__ == "__main__":
    main()
