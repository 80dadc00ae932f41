"""Keys removed and added again, and unnamed constraints after removals, at
10^3 .. 6.4*10^4 cycles.

- a constraint added under "k", another added, "k" removed again: a loop
  that replaces a named cut (ns per cycle);
- the same with a solution's column: `add_var("k")`, `add_var(another)`,
  `remove_var("k")` (ns per cycle);
- n unnamed constraints added to a collection whose first n of 2n unnamed
  ones were removed, so that every taken key lies past the size (ns per
  addition);
- a sliding window of n unnamed constraints, n steps of the first removed
  and one added (ns per step).

Flat when a cycle costs the same however many came before. Run by hand
(`make bench`); `python bench/python_remove_add_again_scaling.py [SIZE ...]`
times other sizes.
"""

import sys
from collections import deque

from _scaling import print_header, print_rows

from vexa_model import PyConstraintCollection, PyEnvironment, PySolution, PyVariable, PyVtype

SAMPLES = 10


def variable():
    return PyVariable("x", PyVtype.Integer, env=PyEnvironment())


def constraint_again(n):
    x = variable()
    c = PyConstraintCollection()
    replaced = x <= 1
    other = x <= 2
    names = [f"a{i}" for i in range(n)]

    def work():
        for name in names:
            c.add_constraint(replaced, "k")
            c.add_constraint(other, name)
            c.remove("k")

    return work, n


def column_again(n):
    env = PyEnvironment()
    solution = PySolution.from_random(SAMPLES, 11, env, None, None)
    values = [1.0] * SAMPLES
    names = [f"a{i}" for i in range(n)]

    def work():
        for name in names:
            solution.add_var("k", values, None)
            solution.add_var(name, values, None)
            solution.remove_var("k")

    return work, n


def unnamed_after_front_removals(n):
    x = variable()
    c = PyConstraintCollection()
    c.add_constraints([x <= 1] * (2 * n), None)
    for i in range(n):
        c.remove(f"c{i}")
    added = x <= 2

    def work():
        for _ in range(n):
            c.add_constraint(added, None)

    return work, n


def unnamed_sliding_window(n):
    x = variable()
    c = PyConstraintCollection()
    window = deque(c.add_constraints([x <= 1] * n, None))
    added = x <= 2

    def work():
        for _ in range(n):
            c.remove(window.popleft())
            window.append(c.add_constraint(added, None))

    return work, n


ROWS = [
    ("constraint \"k\" added, another added, \"k\" removed", constraint_again),
    ("solution add_var(\"k\"), add_var(other), remove_var(\"k\")", column_again),
    ("unnamed constraint after the first n of 2n removed", unnamed_after_front_removals),
    ("sliding window of n unnamed constraints, per step", unnamed_sliding_window),
]


def main() -> None:
    sizes = [int(a) for a in sys.argv[1:]] or [10**3, 10**4, 64 * 10**3]
    print_header()
    for label, prepare in ROWS:
        print_rows(label, prepare, sizes)


if __name__ == "__main__":
    main()
