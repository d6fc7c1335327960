"""Reference values of the support vector machine tests, computed without the engine.

Each machine (one group against the rest) is the exact optimum of the soft-margin dual
    min 1/2 a'Qa - sum(a),  Q_ij = y_i y_j K'_ij,  0 <= a <= C,  sum a_i y_i = 0,
with K' = K + diag(D * n(y_i) / N), n(y) the number of training entries on the entry's side, solved
by SLSQP to 1e-14. The threshold b is the mean over the free multipliers of sum_j a_j y_j K'_ij - y_i;
outputs and scores use K without the correction: f(x) = sum_j a_j y_j K(x, x_j) - b. The risk is the
mean hinge loss of the training entries. New entries skip missing values (None) in products and
distances. The automatic width of a group is twice the upper median of the members' smallest squared
distance to a non-member.
"""
import numpy as np
from scipy.optimize import minimize

X = np.array([
    [1.0, 2.0, 0.5], [1.5, 1.8, 0.2], [2.0, 2.5, -0.3], [0.8, 1.1, 0.9],
    [1.2, 0.4, 0.1], [-1.0, -0.5, 0.3], [-0.2, 0.1, -0.8],
    [-1.5, -1.2, 0.4], [0.9, 0.8, 0.7], [-0.7, -1.9, -0.2],
])
GROUPS = [0, 0, 0, 0, 1, 1, 1, 2, 2, 2]
NEW = [[0.5, 0.5, 0.5], [-1.0, 0.0, 0.0], [2.0, 1.0, -1.0], [1.0, None, 0.0]]
D = 0.1


def linear(a, b):
    return a @ b + 1.0


def poly(p):
    return lambda a, b: (a @ b + 1.0) ** p


def rbf(s):
    return lambda a, b: np.exp(-np.sum((a - b) ** 2) / s)


def auto_sigma(y):
    minima = [min(np.sum((X[i] - X[j]) ** 2) for j in range(len(X)) if y[j] < 0)
              for i in range(len(X)) if y[i] > 0]
    return 2.0 * sorted(minima)[len(minima) // 2]


def train(kernel, C, y):
    N = len(X)
    K = np.array([[kernel(X[i], X[j]) for j in range(N)] for i in range(N)])
    n_pos = np.sum(y > 0)
    Kc = K + np.diag([D * (n_pos if yi > 0 else N - n_pos) / N for yi in y])
    Q = np.outer(y, y) * Kc
    res = minimize(lambda a: 0.5 * a @ Q @ a - a.sum(), np.zeros(N), jac=lambda a: Q @ a - 1.0,
                   bounds=[(0, C)] * N, constraints=[{"type": "eq", "fun": lambda a: a @ y, "jac": lambda a: y}],
                   method="SLSQP", options={"ftol": 1e-14, "maxiter": 1000})
    a = res.x
    a[a < 1e-9] = 0.0
    free = [i for i in range(N) if 1e-6 < a[i] < C - 1e-6]
    assert free, "no free multiplier"
    b = np.mean([(a * y) @ Kc[i] - y[i] for i in free])
    out = (a * y) @ K - b
    risk = np.mean(np.maximum(0.0, 1.0 - y * out))
    return a, b, risk


def score(kernel_new, a, y, b, x):
    return sum(a[j] * y[j] * kernel_new(x, X[j]) for j in range(len(X)) if a[j] > 0) - b


def new_kernel(kind, param):
    def k(x, t):
        m = np.array([v is not None for v in x])
        xv = np.array([v if v is not None else 0.0 for v in x])
        if kind == "linear":
            return xv @ t + 1.0
        if kind == "poly":
            return (xv @ t + 1.0) ** param
        return np.exp(-np.sum(m * (xv - t) ** 2) / param)
    return k


def report(name, kind, param_of_group, C, groups):
    for g in range(groups):
        y = np.array([1.0 if GROUPS[i] == g else -1.0 for i in range(len(X))])
        p = param_of_group(y)
        kern = {"linear": linear, "poly": poly(p) if kind == "poly" else None,
                "rbf": rbf(p) if kind == "rbf" else None}[kind]
        a, b, risk = train(kern, C, y)
        scores = [score(new_kernel(kind, p), a, y, b, x) for x in NEW]
        print(f"{name}.{g}.param {p:.9g}")
        print(f"{name}.{g}.alpha " + " ".join(f"{v:.7g}" for v in a))
        print(f"{name}.{g}.b {b:.7g}")
        print(f"{name}.{g}.risk {risk:.7g}")
        print(f"{name}.{g}.scores " + " ".join(f"{v:.7g}" for v in scores))


report("linear", "linear", lambda y: 0, 1.0, 3)
report("poly2", "poly", lambda y: 2, 0.5, 3)
report("rbf", "rbf", lambda y: 2.0, 5.0, 3)
report("rbfauto", "rbf", auto_sigma, 5.0, 3)
