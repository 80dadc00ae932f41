"""Building, evaluating and substituting into expressions from Python, at 10^5
and 10^6 terms.

Run by hand (`make bench`); prints workload, size, time per term and the
ratio of the per-term times between sizes (1.0 is linear scaling).
"""

import math
import random
import time

from vexa_model import PyEnvironment, PyExpression, PyVariable, PyVtype, quicksum


def variables(n):
    env = PyEnvironment()
    return env, [PyVariable(f"x{i}", PyVtype.Real, env=env) for i in range(n)]


def timed(fn):
    start = time.perf_counter()
    fn()
    return time.perf_counter() - start


def quicksum_of_products(env, xs, coefficients):
    return timed(lambda: quicksum(c * x for c, x in zip(coefficients, xs)))


def quicksum_in_active_environment(env, xs, coefficients):
    def run():
        with env:
            quicksum(c * x for c, x in zip(coefficients, xs))

    return timed(run)


def in_place_sum(env, xs, coefficients):
    def run():
        acc = PyExpression(env)
        for c, x in zip(coefficients, xs):
            acc += c * x

    return timed(run)


def in_place_sum_shuffled(env, xs, coefficients):
    order = random.Random(7).sample(range(len(xs)), len(xs))
    return in_place_sum(env, [xs[i] for i in order], coefficients)


def in_place_sum_of_pairs(env, xs, coefficients):
    def run():
        acc = PyExpression(env)
        for x, y in zip(xs, xs[1:]):
            acc += x * y

    return timed(run)


def square_of_sum(env, xs, coefficients):
    # k variables give k (k + 1) / 2 terms; k is chosen so that is about n.
    k = int((math.isqrt(8 * len(xs) + 1) - 1) // 2)
    s = quicksum(xs[:k])
    return timed(lambda: s * s)


def evaluation(env, xs, coefficients):
    expression = quicksum(c * x for c, x in zip(coefficients, xs))
    sample = {x.name: 0.5 for x in xs}
    return timed(lambda: expression.evaluate_sample(sample))


def substitution(env, xs, coefficients):
    # x0 in 1.5 x0 + 2 by an expression of the other variables: per term of it.
    replacement = quicksum(c * x for c, x in zip(coefficients[1:], xs[1:]))
    e = 1.5 * xs[0] + 2
    return timed(lambda: e.substitute(xs[0], replacement))


def main():
    print(f"{'workload':<28}{'terms':>10}{'ns/term':>12}{'ratio':>8}")
    sizes = (10**5, 10**6)
    data = {n: variables(n) for n in sizes}
    for label, workload in (
        ("quicksum(c[i] * x[i])", quicksum_of_products),
        ("same, inside `with env`", quicksum_in_active_environment),
        ("acc += c[i] * x[i]", in_place_sum),
        ("same, ids shuffled", in_place_sum_shuffled),
        ("acc += x[i] * x[i+1]", in_place_sum_of_pairs),
        ("(sum of k vars) ** 2", square_of_sum),
        ("evaluate_sample(dict)", evaluation),
        ("e.substitute(x, r of n)", substitution),
    ):
        previous = None
        for n in sizes:
            env, xs = data[n]
            coefficients = [float(i % 7 + 1) for i in range(n)]
            per_term = workload(env, xs, coefficients) / n * 1e9
            ratio = "" if previous is None else f"{per_term / previous:.2f}"
            print(f"{label:<28}{n:>10}{per_term:>12.0f}{ratio:>8}")
            previous = per_term


if __name__ == "__main__":
    main()
