# Reference values of the multivariate tests, computed independently with NumPy/SciPy.
# Run: /usr/bin/python3 make_references.py  (NumPy 1.24.2, SciPy 1.10.1)
import numpy as np
from scipy import linalg, stats

X = np.array([
    [2.0, 4.1, 1.3, 5.5],
    [1.1, 3.3, 2.9, 4.0],
    [6.2, 0.5, 3.8, 2.2],
    [4.4, 2.6, 5.1, 0.9],
    [3.0, 3.9, 0.7, 4.8],
    [5.6, 1.2, 4.4, 3.1],
])

def pca(Y):
    # Principal components of the rows of Y (already transformed): eigenvalues of Y'Y in decreasing
    # order, scores Y v sqrt(lambda) (standardised components), loadings v sqrt(lambda).
    w, v = np.linalg.eigh(Y.T @ Y)
    order = np.argsort(w)[::-1]
    w, v = w[order], v[:, order]
    k = min(Y.shape)
    s = np.sqrt(np.clip(w[:k], 0, None))
    return w[:k], (Y @ v[:, :k]) * s, v[:, :k] * s, np.trace(Y.T @ Y)

def show(name, a):
    print(name, " ".join("%.7g" % x for x in np.ravel(a)))

# A: genes as entries, arrays centred.
Y = X - X.mean(axis=0)
w, S, L, tr = pca(Y)
show("A.eigen", w); show("A.sum", [tr]); show("A.scores", S); show("A.loadings", L)

# B: arrays as entries (transposed): each array centred on its mean and divided by its root mean
# square over the genes, then each gene centred over the arrays.
T = X.T.copy()
T = T - T.mean(axis=1, keepdims=True)
T = T / np.sqrt((T * T).mean(axis=1, keepdims=True))
T = T - T.mean(axis=0)
w, S, L, tr = pca(T)
show("B.eigen", w); show("B.sum", [tr]); show("B.scores", S[:, :3])

# Discriminant analysis, covariance form: nine entries in three groups over three characters,
# characters centred on the grouped entries.
D = np.array([
    [1.0, 2.0, 0.5], [1.4, 2.5, 0.1], [0.8, 1.7, 0.9],
    [3.1, 0.9, 1.2], [2.7, 1.4, 1.8], [3.5, 0.6, 1.1],
    [2.0, 3.8, 2.9], [2.4, 3.1, 3.3], [1.7, 3.5, 2.6],
])
g = np.array([0, 0, 0, 1, 1, 1, 2, 2, 2])
Dc = D - D.mean(axis=0)
means = np.array([Dc[g == j].mean(axis=0) for j in range(3)])
counts = np.array([np.sum(g == j) for j in range(3)])
W = sum(np.outer(Dc[i] - means[g[i]], Dc[i] - means[g[i]]) for i in range(9))
B = sum(counts[j] * np.outer(means[j], means[j]) for j in range(3))
lam, vec = linalg.eigh(B, W)
order = np.argsort(lam)[::-1]
lam, vec = lam[order], vec[:, order]
K, C, P, n = 2, 3, 3, 9
show("D.eigen", lam[:K])
wilks, pvals = [], []
for k in range(K):
    L = np.prod(1 / (1 + lam[k:K]))
    p, q = C - k, P - 1 - k
    den = p * p + q * q - 5
    # 0 / 0 when p^2 + q^2 = 5: no F approximation, the test is skipped.
    s2 = (p * p * q * q - 4) / den if den != 0 else float('nan')
    wilks.append(L)
    if s2 > 0:
        s = np.sqrt(s2)
        df1 = p * q
        df2 = (n - 1 - (C + P) / 2) * s - df1 / 2 + 1
        y = L ** (1 / s)
        F = (1 - y) / y * df2 / df1
        pvals.append(stats.f.sf(F, df1, df2))
show("D.wilks", wilks); show("D.pvalues", pvals)
# Directions in the data's own space, unit length, times sqrt(lambda); scores of every entry.
Lo = vec[:, :K] / np.linalg.norm(vec[:, :K], axis=0) * np.sqrt(lam[:K])
show("D.scores", Dc @ Lo)

# Discriminant analysis, variance form: every character scaled by its pooled within-group deviation, then
# the principal components of the group means weighted by the square roots of the group sizes.
h = np.sqrt(sum((Dc[i] - means[g[i]]) ** 2 for i in range(9)) / 9)
avg = h.mean()
h = np.where(h <= avg * 0.001, avg / 1000, h)
M = means * np.sqrt(counts)[:, None] / h
Q = M @ M.T
w, u = np.linalg.eigh(Q)
order = np.argsort(w)[::-1]
w, u = w[order], u[:, order]
Lv = M.T @ u[:, :K]
Lv = Lv / np.linalg.norm(Lv, axis=0) * np.sqrt(w[:K])
show("V.eigen", w[:K]); show("V.sum", [np.trace(Q)]); show("V.scores", (Dc / h) @ Lv)
