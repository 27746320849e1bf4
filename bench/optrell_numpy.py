"""The numpy peers shared by the fitting benchmarks: the Gaussian +
Lorentzian + constant and its gradient, the resolution of 400 Gaussian bins
on [-2, 2] and the same sum convolved with it, vectorised over the points
(one pass per resolution bin)."""
import math

import numpy as np

LOG2 = math.log(2.0)
BINS = 400


def glc(x, p):
    """(h, c, w) Gaussian + (hl, cl, wl) Lorentzian + constant a at the points x."""
    h, c, w, hl, cl, wl, a = p
    u = (x - c) / w
    v = (x - cl) / wl
    return h * np.exp(-LOG2 * u * u) + hl / (math.pi * wl * (1 + v * v)) + a


def glc_jac(x, p):
    """The derivatives of glc by its seven parameters, a column each."""
    h, c, w, hl, cl, wl, a = p
    u = (x - c) / w
    g = np.exp(-LOG2 * u * u)
    v = (x - cl) / wl
    q = 1 + v * v
    L = 1 / (math.pi * wl * q)
    return np.stack([g, h * g * 2 * LOG2 * u / w, h * g * 2 * LOG2 * u * u / w, L, hl * L * 2 * v / (wl * q),
                     hl * L * (v * v - 1) / (wl * q), np.ones_like(x)], axis=1)


def resolution():
    edges = -2.0 + 4.0 * np.arange(BINS + 1) / BINS
    centres = 0.5 * (edges[:-1] + edges[1:])
    return edges, centres, np.exp(-centres * centres / 0.18)


def convolved(x, p):
    """(h, c, w) Gaussian + (hl, cl, wl) Lorentzian, both convolved with the
    resolution, + constant a, at the points x."""
    h, c, w, hl, cl, wl, a = p
    edges, centres, weights = resolution()
    acc = np.zeros_like(x)
    for m, y in zip(centres, weights):
        t = x - m
        u = (t - c) / w
        v = (t - cl) / wl
        acc += y * (h * np.exp(-LOG2 * u * u) + hl / (math.pi * wl * (1 + v * v)))
    return acc / weights.sum() + a
