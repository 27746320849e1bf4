"""Resolution-convolution road: a measured resolution, on bins of another
width and another length than the sample's, convolved with a model and
fitted.

The resolution is a slightly skewed peak measured on 150 bins of 0.02 meV;
the sample is a Lorentzian line (area 100, centre 0.2 meV, half width at half
maximum 0.3 meV) seen through that resolution on a flat background of 2, on
200 bins of 0.05 meV, with noise. Two roads from here:
  * the convolved model "lc+c" fitted to the sample: "lc" is a Lorentzian
    (area, centre, half width at half maximum) folded with the resolution
    given as ResX (bin edges) and ResY (weights, normalised by their sum);
    checked against the truth and against scipy fitting the same model
    written with numpy;
  * the FFT convolution of spectra: the resolution and a Gaussian line are
    first put on one bin width (equal spacing), then convolved; the result's
    centroid and variance are the sums of the line's and the resolution's.
"""
import time

import numpy as np
from scipy.optimize import least_squares

from support import roadkit
import KoltaCore as K
import KoltaOptrell as O

road = roadkit.Road("convolution", __doc__)
TRUTH = [100.0, 0.2, 0.3, 2.0]                # lc: area, centre, hwhm; c: level


def spectrum(edges, y, e=None):
    ec = K.ElementContainer()
    ec.Add("Energy", [float(v) for v in edges], "meV")
    ec.Add("Intensity", [float(v) for v in y], "counts")
    ec.Add("Error", [float(v) for v in (e if e is not None else np.zeros(len(y)))], "counts")
    ec.SetKeys("Energy", "Intensity", "Error")
    return ec


def lorentz(x, area, centre, hwhm):
    return area * hwhm / np.pi / ((x - centre) ** 2 + hwhm ** 2)


# 1. The measured resolution: 150 bins of 0.02 meV.
r_edges = np.linspace(-1.5, 1.5, 151)
r_c = 0.5 * (r_edges[1:] + r_edges[:-1])
r_w = np.exp(-0.5 * (r_c / 0.1) ** 2) * (1 + 0.3 * np.tanh(r_c / 0.1))

# 2. The sample: the line through the resolution, 200 bins of 0.05 meV.
edges = np.linspace(-5.0, 5.0, 201)
xc = 0.5 * (edges[1:] + edges[:-1])


def folded(x, p):
    """sum_i w_i L(x - m_i) / sum_i w_i + c, the convolution at the resolution's bin centres."""
    return (lorentz(x[:, None] - r_c[None, :], *p[:3]) * r_w).sum(axis=1) / r_w.sum() + p[3]


rng = np.random.default_rng(5)
clean = folded(xc, TRUTH)
err = np.sqrt(clean)
y = clean + rng.normal(size=len(xc)) * err
sample = spectrum(edges, y, err)
road.say(f"resolution: {len(r_c)} bins of 0.02 meV; sample: {len(xc)} bins of 0.05 meV; truth {TRUTH}")

# 3. The convolved model fitted: lc gets the resolution, c the level.
funcs = O.TulvFuncParser("lc+c").parse()
funcs[0].ResX = list(r_edges)
funcs[0].ResY = list(r_w)
fit = O.TulvNewLevmar()
s = fit.setDefaultParam(sample)
s.add("functions", funcs)
start = [60.0, 0.0, 0.6, 1.0]
s.add("parameter values", start)
s.add("link ids", [1, 2, 3, 4])
s.add("lower bounds", [0.0, -1.0, 0.01, 0.0])
s.add("upper bounds", [1000.0, 1.0, 2.0, 20.0])
s.replace("diff method", 1)         # central differences: the convolved forms give values only
domain = O.TulvDomain(sample, -5.0, 5.0)
road.check(fit.checkParam(sample, domain, s), "settings accepted")
fit.toInnerForm(sample, domain, s)
fit.fit()
while fit.isFitting():
    time.sleep(0.01)
r = fit.getFittedParam()
p = np.array(r.getVector("parameter values"))
dp = np.array(r.getVector("param errors"))
fit.endFit()
for name, v, d in zip(["lc area", "lc centre", "lc hwhm", "level"], p, dp):
    road.say(f"{name:9s} {v:10.5f} +- {d:.5f}")
road.check(abs(p[1] - TRUTH[1]) < 4 * dp[1], f"line put at {TRUTH[1]} meV, found at {p[1]:.4f} +- {dp[1]:.4f}")
road.check(np.all(np.abs(p - TRUTH) < 4 * dp), "every parameter within four standard errors of the truth")
sol = least_squares(lambda q: (y - folded(xc, q)) / err, start, bounds=([0, -1, 0.01, 0], [1000, 1, 2, 20]),
                    xtol=1e-15, ftol=1e-15, gtol=1e-15)
road.check(np.allclose(p, sol.x, rtol=1e-4, atol=1e-6), f"equal to scipy's fit of the numpy model {np.round(sol.x, 5)}")

# 4. FFT convolution of spectra: the resolution rebinned to the sample's 0.05 meV.
#    A Gaussian line (centre 0.2, sigma 0.3 meV) through the resolution: the
#    result's centroid is the line's plus the resolution's, its variance the sum
#    of both (the resolution's zero is where its own x axis is zero).
line = np.exp(-0.5 * ((xc - 0.2) / 0.3) ** 2)
arr = K.ElementContainerArray()
arr.Add(spectrum(r_edges, r_w))                     # index 0: the resolution ("res index")
arr.Add(spectrum(edges, line))
even = O.TulvConvDeconv(arr, O.EQUAL_SPACING)
even.setParam("bin width", 0.05)                    # values are densities: a rebinned bin keeps its level
even.execute()
same_width = even.getResult()
rx = np.array(same_width(0).PutX())
road.check(np.allclose(np.diff(rx), 0.05) and np.allclose(np.diff(np.array(same_width(1).PutX())), 0.05),
           f"resolution and line on 0.05 meV bins ({len(rx) - 1} and {len(same_width(1).PutY())} bins)")
op = O.TulvConvDeconv(same_width, O.CONVOLUTION_BY_FFT)
op.setParam("res index", 0)
op.execute()
out = np.array(op.getResult()(1).PutY())
ox = np.array(same_width(1).PutX())
oc = 0.5 * (ox[1:] + ox[:-1])
r_mean = np.sum(r_c * r_w) / np.sum(r_w)
r_var = np.sum((r_c - r_mean) ** 2 * r_w) / np.sum(r_w)
o_mean = np.sum(oc * out) / np.sum(out)
o_var = np.sum((oc - o_mean) ** 2 * out) / np.sum(out)
road.check(len(out) == len(oc) and abs(o_mean - (0.2 + r_mean)) < 0.005,
           f"the convolved line's centroid {o_mean:+.4f} meV = line 0.2 + resolution {r_mean:+.4f}")
road.check(abs(o_var - (0.09 + r_var)) < 0.02 * (0.09 + r_var),
           f"its variance {o_var:.4f} meV^2 = line 0.09 + resolution {r_var:.4f}")

# 5. Data, fit and the line alone.
fitted = folded(xc, p)
dat = roadkit.write_columns(road.path("convolution.dat"), xc, y, err, fitted, lorentz(xc, *p[:3]) + p[3])
road.plot(road.path("convolution.png"), [
    "set title 'Lorentzian through a measured resolution, fitted'", "set xlabel 'Energy (meV)'",
    "set ylabel 'Intensity (counts)'",
    f"plot '{dat}' using 1:2:3 with yerrorbars pt 7 ps 0.4 title 'sample', "
    "'' using 1:4 with lines lw 2 title 'lc + c fitted', '' using 1:5 with lines title 'line without resolution'"])
road.say(f"files in {road.out}")
