"""Fitting road: a spectrum with a Gaussian, a Lorentzian and a flat
background, fitted by the suite's Levenberg-Marquardt method with bounds,
one parameter fixed and one linked, and checked against scipy.

Model "g+l+c", seven parameters in this order:
  g: height h (the value at the centre), centre c, half width at half maximum w
  l: area A (the value at the centre is A / (pi w)), centre c, half width at half maximum w
  c: the constant level
The Lorentzian's centre is linked to the Gaussian's ("link ids": parameter 5
follows parameter 2), and the background is fixed at 5 by a linear equation
(1 x p7 = 5), which takes it out of the fit and out of the errors.
"""
import time

import numpy as np
from scipy.optimize import least_squares

from support import roadkit
import KoltaCore as K
import KoltaOptrell as O

road = roadkit.Road("fitting", __doc__)

TRUTH = [40.0, 0.5, 1.2, 60.0, 0.5, 1.5, 5.0]
START = [30.0, 0.0, 1.6, 40.0, 0.0, 1.0, 5.0]
LOWER = [0.0, -2.0, 0.1, 0.0, -2.0, 0.1, 0.0]
UPPER = [100.0, 2.0, 5.0, 200.0, 2.0, 5.0, 50.0]

# 1. A noisy spectrum with known truth, 400 bins over -10 .. 10 meV.
g, l = O.TulvGaussian(), O.TulvLorentzian()
rng = np.random.default_rng(1)
edges = np.linspace(-10.0, 10.0, 401)
xc = 0.5 * (edges[1:] + edges[:-1])


def model(p):
    return np.array([g.eval(v, list(p[0:3])) + l.eval(v, list(p[3:6])) + p[6] for v in xc])


clean = model(TRUTH)
e = np.sqrt(clean)
y = clean + rng.normal(size=len(xc)) * e
ec = K.ElementContainer()
ec.Add("Energy", edges.tolist(), "meV")
ec.Add("Intensity", y.tolist(), "counts")
ec.Add("Error", e.tolist(), "counts")
ec.SetKeys("Energy", "Intensity", "Error")
road.say(f"spectrum of {len(xc)} bins, truth {TRUTH}")

# 2. The settings: functions, start, link ids, bounds and one equation.
fit = O.TulvNewLevmar()
s = fit.setDefaultParam(ec)
s.add("functions", O.TulvFuncParser("g+l+c").parse())
s.add("parameter values", START)
s.add("link ids", [1, 2, 3, 4, 2, 6, 7])            # parameter 5 (l's centre) follows parameter 2
s.add("lower bounds", LOWER)
s.add("upper bounds", UPPER)
s.replace("constrain", 4)                           # box and linear equations
s.add("equations", [[0, 0, 0, 0, 0, 0, 1, 5.0]])     # coefficients of p1..p7, then the value: p7 = 5
domain = O.TulvDomain(ec, -10.0, 10.0)
road.check(fit.checkParam(ec, domain, s), "settings accepted")
fit.toInnerForm(ec, domain, s)
fit.fit()                                           # returns at once; the fit runs in its own threads
while fit.isFitting():
    time.sleep(0.01)
r = fit.getFittedParam()
p = np.array(r.getVector("parameter values"))
err = np.array(r.getVector("param errors"))
for name, v, dv in zip(["g height", "g centre", "g hwhm", "l area", "l centre", "l hwhm", "background"], p, err):
    road.say(f"{name:10s} {v:10.5f} +- {dv:.5f}")

# 3. scipy on the same weighted residuals: five free parameters (h, c, wg, A, wl).
def tied(q):
    return [q[0], q[1], q[2], q[3], q[1], q[4], 5.0]


sol = least_squares(lambda q: (y - model(tied(q))) / e, [START[i] for i in (0, 1, 2, 3, 5)],
                    bounds=([LOWER[i] for i in (0, 1, 2, 3, 5)], [UPPER[i] for i in (0, 1, 2, 3, 5)]),
                    xtol=1e-15, ftol=1e-15, gtol=1e-15)
chi2 = np.sum(sol.fun ** 2)
cov = np.linalg.inv(sol.jac.T @ sol.jac) * chi2 / (len(y) - len(sol.x))
ref, ref_err = np.array(tied(sol.x)), np.array(tied(np.sqrt(np.diag(cov))))
ref_err[6] = 0.0
road.check(np.allclose(p, ref, rtol=1e-4), "parameters equal scipy's within 1e-4")
road.check(np.allclose(err, ref_err, rtol=1e-3), "errors equal scipy's within 1e-3 (the fixed one: 0)")
road.check(p[4] == p[1] and p[6] == 5.0 and err[6] == 0.0, "the link and the fixed background hold exactly")
road.check(np.all(np.abs(p - TRUTH)[:6] < 4 * err[:6]), "truth within four standard errors")
road.check(all(LOWER[i] <= p[i] <= UPPER[i] for i in range(7)), "every parameter within its bounds")

# 4. The fitted curve and its parts, drawn over the data.
fit.eval()
curve = K.ElementContainer()
fit.toElementContainer(ec, curve)
road.check(np.allclose(np.array(curve.PutY()), model(p), rtol=1e-10), "fitted curve equals the model at the result")
fit.endFit()
dat = roadkit.write_columns(road.path("fit.dat"), xc, y, e, np.array(curve.PutY()),
                            [g.eval(v, list(p[0:3])) + p[6] for v in xc],
                            [l.eval(v, list(p[3:6])) + p[6] for v in xc])
road.plot(road.path("fit.png"), [
    "set title 'g + l + c fitted with a link and a fixed background'",
    "set xlabel 'Energy (meV)'", "set ylabel 'Intensity (counts)'",
    f"plot '{dat}' using 1:2:3 with yerrorbars pt 7 ps 0.3 title 'data', "
    f"'' using 1:4 with lines lw 2 title 'fit', '' using 1:5 with lines title 'Gaussian + c', "
    f"'' using 1:6 with lines title 'Lorentzian + c'"])
road.say(f"files in {road.out}")
