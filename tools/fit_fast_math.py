#!/usr/bin/env python3
"""Fits the approximations in source/dsp/FastMath.h and prints their coefficients.

    python3 tools/fit_fast_math.py

Each function f is approximated on (0, c] as x * P(x^2) / Q(x^2) with
P(0) = Q(0) = 1, minimising the largest relative error. The rational fit is
linearised (x P - f Q = f - x, weighted by 1 / (f Q) from the previous pass)
and the weights are then reshaped with Lawson's rule (w <- w |error|), which
drives a least-squares fit towards the minimax one. Pure Python, standard
library only; the printed figure is the fit's own error, before the rounding of
the evaluation (tests/FastMathTests.cpp checks the end result).
"""
import math


def least_squares(rows, rhs):
    """Householder QR solution of an overdetermined system."""
    a = [row[:] for row in rows]
    b = rhs[:]
    m, n = len(a), len(a[0])
    for k in range(n):
        norm = math.sqrt(sum(a[i][k] ** 2 for i in range(k, m)))
        if a[k][k] > 0:
            norm = -norm
        v = [0.0] * m
        v[k] = a[k][k] - norm
        for i in range(k + 1, m):
            v[i] = a[i][k]
        vv = sum(v[i] ** 2 for i in range(k, m))
        for j in range(k, n):
            s = 2.0 * sum(v[i] * a[i][j] for i in range(k, m)) / vv
            for i in range(k, m):
                a[i][j] -= s * v[i]
        s = 2.0 * sum(v[i] * b[i] for i in range(k, m)) / vv
        for i in range(k, m):
            b[i] -= s * v[i]
    x = [0.0] * n
    for k in reversed(range(n)):
        x[k] = (b[k] - sum(a[k][j] * x[j] for j in range(k + 1, n))) / a[k][k]
    return x


def fit(f, c, num_terms, den_terms, points=1500, passes=40, lawson_from=8):
    # Chebyshev points on (0, c]; powers of u = (x / c)^2 keep the system well scaled.
    xs = [c * 0.5 * (1.0 - math.cos(math.pi * (k + 0.5) / points)) for k in range(points)]
    ys = [f(x) for x in xs]
    us = [(x / c) ** 2 for x in xs]
    weights = [1.0] * points
    num, den = [0.0] * num_terms, [0.0] * den_terms

    def evaluate(x, u):
        p = 1.0 + sum(num[i] * u ** (i + 1) for i in range(num_terms))
        q = 1.0 + sum(den[j] * u ** (j + 1) for j in range(den_terms))
        return x * p / q

    for step in range(passes):
        rows, rhs = [], []
        for x, y, u, w in zip(xs, ys, us, weights):
            q = 1.0 + sum(den[j] * u ** (j + 1) for j in range(den_terms))
            s = w / (q * y)
            rows.append([s * x * u ** (i + 1) for i in range(num_terms)]
                        + [-s * y * u ** (j + 1) for j in range(den_terms)])
            rhs.append(s * (y - x))
        solution = least_squares(rows, rhs)
        num, den = solution[:num_terms], solution[num_terms:]
        errors = [abs(evaluate(x, u) / y - 1.0) for x, y, u in zip(xs, ys, us)]
        if step >= lawson_from:
            weights = [w * max(e, 1e-30) for w, e in zip(weights, errors)]
            total = sum(weights)
            weights = [w / total * points for w in weights]

    # Back from powers of u to powers of x^2.
    num = [a / c ** (2 * (i + 1)) for i, a in enumerate(num)]
    den = [b / c ** (2 * (j + 1)) for j, b in enumerate(den)]
    return num, den, max(errors)


def report(name, num, den, error):
    print(f"{name}: largest relative error of the fit {error:.2g}")
    print("  P: 1, " + ", ".join(repr(a) for a in num))
    if den:
        print("  Q: 1, " + ", ".join(repr(b) for b in den))


if __name__ == "__main__":
    # tanh: degree 4 over 4 in x^2 on [0, 9] (beyond 9 tanh is 1 in single precision).
    report("tanh", *fit(math.tanh, 9.0, 4, 4))
    # tan: degree 3 over 2 in x^2 on [0, 1.54], i.e. cutoffs up to 0.49 of the sample rate.
    report("tan", *fit(math.tan, 1.54, 3, 2))
    # sin: odd polynomial of degree 9 on [0, pi/2], the range left after reduction.
    report("sin", *fit(math.sin, math.pi / 2, 4, 0, passes=30))
