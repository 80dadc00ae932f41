"""Solutions from Python: building from dicts and evaluating on many samples.

- the PySolution constructor and PySolution.from_dicts on 10^4 and 10^5 dicts
  of 20 binary variables (ns per sample and per value);
- an objective of 10^4 quadratic terms over 150 binary variables evaluated on
  10^4 and 10^5 samples, by the expression alone and by the model (objective,
  a constraint and the bounds): ns per sample and per sample-term.

Run by hand (`make bench`); prints workload, size, time per item and the ratio
of the per-item times between sizes.
"""

import random
import time

from vexa_model import PyEnvironment, PyModel, PySense, PySolution, PyVariable, PyVtype, quicksum

VARIABLES = 20
EVAL_VARIABLES = 150
TERMS = 10**4


def build(n: int, how: str) -> float:
    rng = random.Random(5)
    names = [f"x{i}" for i in range(VARIABLES)]
    samples = [{name: rng.randint(0, 1) for name in names} for _ in range(n)]
    env = PyEnvironment()
    for name in names:
        PyVariable(name, PyVtype.Binary, env=env)
    start = time.perf_counter()
    if how == "vtypes":
        PySolution(samples, None, None, None, None, None, None, None, None, None, [PyVtype.Binary] * VARIABLES, None)
    elif how == "env":
        PySolution(samples, None, None, None, None, None, None, None, None, env, None, None)
    else:
        PySolution.from_dicts(samples, env, None, None, None, None, None, None)
    return time.perf_counter() - start


def quadratic_model():
    env = PyEnvironment()
    xs = [PyVariable(f"x{i}", PyVtype.Binary, env=env) for i in range(EVAL_VARIABLES)]
    rng = random.Random(7)
    pairs = rng.sample([(i, j) for i in range(EVAL_VARIABLES) for j in range(i + 1, EVAL_VARIABLES)], TERMS)
    model = PyModel("bench", PySense.Min, env)
    model.objective = quicksum(rng.uniform(-1, 1) * xs[i] * xs[j] for i, j in pairs)
    model.add_constraint(quicksum(xs) <= EVAL_VARIABLES // 2, "half")
    return env, model


def evaluate(n: int, model_env, by_model: bool) -> float:
    env, model = model_env
    samples = PySolution.from_random(n, 11, env, None, None)
    start = time.perf_counter()
    if by_model:
        model.evaluate(samples)
    else:
        model.objective.evaluate(samples)
    return time.perf_counter() - start


def main() -> None:
    print(f"{'workload':<40}{'size':>10}{'ns/sample':>12}{'ns/value':>10}{'ratio':>8}")
    for label, how in (("PySolution(dicts, vtypes)", "vtypes"), ("PySolution(dicts, env)", "env"),
                       ("PySolution.from_dicts(dicts, env)", "from_dicts")):
        previous = None
        for n in (10**4, 10**5):
            per_sample = min(build(n, how) for _ in range(3)) / n * 1e9
            ratio = "" if previous is None else f"{per_sample / previous:.2f}"
            print(f"{label:<40}{n:>10}{per_sample:>12.0f}{per_sample / VARIABLES:>10.1f}{ratio:>8}")
            previous = per_sample

    model_env = quadratic_model()
    print(f"\n{'workload':<40}{'samples':>10}{'ns/sample':>12}{'ns/s-term':>10}{'ratio':>8}")
    for label, by_model in (("objective.evaluate (10^4 quad terms)", False),
                            ("model.evaluate (10^4 quad terms)", True)):
        previous = None
        for n in (10**4, 10**5):
            per_sample = min(evaluate(n, model_env, by_model) for _ in range(2)) / n * 1e9
            ratio = "" if previous is None else f"{per_sample / previous:.2f}"
            print(f"{label:<40}{n:>10}{per_sample:>12.0f}{per_sample / TERMS:>10.3f}{ratio:>8}")
            previous = per_sample


if __name__ == "__main__":
    main()
