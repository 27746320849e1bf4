"""Damped least-squares fits from Python on synthetic data with known truth:
one histogram (Gaussian + Lorentzian + constant), several histograms sharing
parameters, the settings and argument objects, the fit and report threads run
in the caller's thread, and the readers before, during and after a fit."""
import gc
import subprocess
import sys
import textwrap
import time
import weakref

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O

TRUTH = [40.0, -2.0, 1.2, 60.0, 2.5, 1.5, 5.0]
START = [30.0, -1.5, 1.6, 40.0, 2.0, 1.0, 3.0]


def model(x, p):
    g = O.TulvGaussian()
    l = O.TulvLorentzian()
    return np.array([g.eval(v, p[0:3]) + l.eval(v, p[3:6]) + p[6] for v in x])


def histogram(edges, y, e):
    ec = K.ElementContainer()
    ec.Add("x", [float(v) for v in edges], "meV")
    ec.Add("y", [float(v) for v in y], "counts")
    ec.Add("e", [float(v) for v in e], "counts")
    ec.SetKeys("x", "y", "e")
    return ec


def noisy(seed=7, n=400, lo=-10.0, hi=10.0, truth=TRUTH):
    rng = np.random.default_rng(seed)
    edges = np.linspace(lo, hi, n + 1)
    xc = 0.5 * (edges[1:] + edges[:-1])
    clean = model(xc, truth)
    e = np.sqrt(clean)
    y = clean + rng.normal(0.0, 1.0, n) * e
    return edges, xc, y, e


def wait(m, limit=60.0):
    end = time.time() + limit
    while m.isFitting():
        assert time.time() < end, "the fit did not end"
        time.sleep(0.005)


def settings(m, ec, funcs, start, constrain=1):
    s = m.setDefaultParam(ec)
    s.add("functions", funcs)
    s.add("parameter values", list(start))
    s.add("link ids", [float(i + 1) for i in range(len(start))])
    s.add("lower bounds", [-1e3] * len(start))
    s.add("upper bounds", [1e3] * len(start))
    s.replace("constrain", constrain)
    return s


def test_keys_defaults_and_tables():
    assert O.TulvLevmarConsts_CONSTRAIN == "constrain"
    assert O.TulvLevmarConsts_INEQUALITIES == "inequalites"
    assert O.TulvLevmarConsts_GRADIENT_NORM == "gradiend norm"
    assert O.TulvLevmarConsts_MASK == "maxk"
    assert O.TulvLevmarConsts_DEFAULT_MAX_ITERATIONS == 1000
    assert O.TulvLevmarConsts_DEFAULT_DIFF_DELTA == 1e-6
    assert O.TulvLevmarConsts_CONSTRAIN_STR[7] == "box, linear equations and linear inequalities"
    assert O.TulvLevmarConsts_TERMINATION_REASON[3] == "maximum iteraion"
    assert O.TulvLevmarConsts_TERMINATION_REASON[9] == "force-quit by user"
    assert O.TulvLevmarConsts_BOX == 1 and O.TulvLevmarConsts_FORCE_QUIT == 9


def test_gauss_lorentz_constant_against_an_independent_least_squares(capfd):
    scipy_optimize = pytest.importorskip("scipy.optimize")
    edges, xc, y, e = noisy()
    ec = histogram(edges, y, e)
    dom = O.TulvDomain(ec, -10.0, 10.0)
    funcs = [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()]
    m = O.TulvNewLevmar()
    s = settings(m, ec, funcs, START)
    assert m.checkParam(ec, dom, s)
    m.toInnerForm(ec, dom, s)
    m.fit()
    wait(m)
    r = m.getFittedParam()
    p = np.array(r.getVector("parameter values"))
    err = np.array(r.getVector("param errors"))

    # The same weighted residuals minimised by an independent solver.
    sol = scipy_optimize.least_squares(lambda q: (y - model(xc, q)) / e, START, method="lm", xtol=1e-15,
                                       ftol=1e-15, gtol=1e-15)
    np.testing.assert_allclose(p, sol.x, rtol=1e-6, atol=1e-8)
    chi2 = np.sum(((y - model(xc, p)) / e) ** 2)
    chi2_ref = np.sum(sol.fun ** 2)
    assert abs(chi2 - chi2_ref) <= 1e-6 * chi2_ref
    J = sol.jac
    cov = np.linalg.inv(J.T @ J) * chi2_ref / (len(y) - len(START))
    np.testing.assert_allclose(err, np.sqrt(np.diag(cov)), rtol=1e-3)
    # Truth within five standard errors.
    assert np.all(np.abs(p - np.array(TRUTH)) < 5 * err)

    snap = m.getLatestConvergenceStat()
    assert snap.getInt4("termination stat") != 8
    # "residual error norm" is the reduced chi-square (weighted residuals scaled by N - P).
    assert snap.getDouble("residual error norm") == pytest.approx(chi2 / (len(y) - 7), rel=1e-9)
    history = m.getConvergenceHistory()
    assert isinstance(history, tuple) and isinstance(history[0], O.TulvParamSet)
    assert history[0].getInt4("iteration count") == 0
    assert [h.getInt4("termination stat") for h in history[:-1]] == [8] * (len(history) - 1)
    assert list(m.getConvergenceHistoryForInt4("iteration count")) == [h.getInt4("iteration count") for h in history]

    m.eval()
    res = K.ElementContainer()
    m.toElementContainer(ec, res)
    np.testing.assert_allclose(np.array(res.PutY()), model(xc, p), rtol=1e-12)
    h = res.PutHeaderPointer()
    assert h.PutString("method") == "Levenberg-Marquardt"
    assert h.PutString("functions") == "g l c"
    assert h.PutString("termination stat") == O.TulvLevmarConsts_TERMINATION_REASON[snap.getInt4("termination stat")]
    trend = m.getTrend()
    assert len(trend) == 3 and len(trend[0]) == len(xc)
    m.endFit()
    out = capfd.readouterr().out
    assert "Convergence Process" in out and "Fitting Results" in out and "Covariance Matrix for Fitteng" in out


def test_readers_before_the_fit_and_one_fit_per_conversion(capfd):
    edges, xc, y, e = noisy(n=100)
    ec = histogram(edges, y, e)
    dom = O.TulvDomain(ec, -10.0, 10.0)
    m = O.TulvNewLevmar()
    assert m.isFitting() is False
    assert m.getLatestConvergenceStat() is None
    for reader in (m.eval, m.getTrend, m.getFittedParam, lambda: m.toElementContainer(ec, K.ElementContainer())):
        with pytest.raises(RuntimeError):
            reader()
    s = settings(m, ec, [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()], START)
    m.toInnerForm(ec, dom, s)
    assert m.isFitting() is False
    m.stopFit()
    m.fit()
    wait(m)
    assert [h.getInt4("termination stat") for h in m.getConvergenceHistory()] == [8, 9]
    m.fit()
    assert m.getFitResult() == -1
    m.toInnerForm(ec, dom, s)
    m.fit()
    wait(m)
    assert m.getLatestConvergenceStat().getInt4("termination stat") not in (8, 9)
    err = capfd.readouterr().err
    assert "force-quit by user" in err


def test_checks_refuse_from_python(capfd):
    edges, xc, y, e = noisy(n=60)
    ec = histogram(edges, y, e)
    dom = O.TulvDomain(ec, -10.0, 10.0)
    m = O.TulvNewLevmar()
    funcs = [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()]
    cases = [
        ("capacity 1", lambda s: s.replace("history capacity", 1)),
        ("constrain 9", lambda s: s.replace("constrain", 9)),
        ("link beyond", lambda s: s.replace("link ids", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 8.0])),
        ("dependent", lambda s: (s.replace("constrain", 2),
                                 s.add("equations", [[1, 0, 0, 0, 0, 0, 0, 1], [2, 0, 0, 0, 0, 0, 0, 2]]))),
    ]
    for name, edit in cases:
        s = settings(m, ec, funcs, START)
        edit(s)
        assert not m.checkParam(ec, dom, s), name
    assert "Error" in capfd.readouterr().err


def test_equation_and_inequality_constraints_hold():
    edges, xc, y, e = noisy(n=300)
    ec = histogram(edges, y, e)
    dom = O.TulvDomain(ec, -10.0, 10.0)
    funcs = [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()]
    m = O.TulvNewLevmar()
    # Type 6: widths equal (p2 - p5 = 0) and the background at most 4 (-p6 >= -4).
    s = settings(m, ec, funcs, START, constrain=6)
    s.add("equations", [[0, 0, 1, 0, 0, -1, 0, 0]])
    s.add("inequalites", [[0, 0, 0, 0, 0, 0, -1, -4]])
    assert m.checkParam(ec, dom, s)
    m.toInnerForm(ec, dom, s)
    m.fit()
    wait(m)
    p = m.getFittedParam().getVector("parameter values")
    assert abs(p[2] - p[5]) < 1e-10
    # Penalty rows hold within 1e-6 of the row's scale (here the constant 4).
    assert p[6] <= 4.0 * (1 + 1e-6)
    m.eval()
    res = K.ElementContainer()
    m.toElementContainer(ec, res)
    assert list(res.PutHeaderPointer().PutDoubleVector("equations 0")) == [0, 0, 1, 0, 0, -1, 0, 0]


# NIST StRD Misra1a: y = b1 (1 - exp(-b2 x)), certified b1, b2.
MISRA_X = [77.6, 114.9, 141.1, 190.8, 239.9, 289.0, 332.8, 378.4, 434.8, 477.3, 536.8, 593.1, 689.1, 760.0]
MISRA_Y = [10.07, 14.73, 17.94, 23.93, 29.61, 35.18, 40.02, 44.82, 50.76, 55.05, 61.01, 66.40, 75.47, 81.78]
MISRA_B1, MISRA_B2 = 2.3894212918E+02, 5.5015643181E-04


def misra_histogram():
    # Bin edges whose centres are the certified x values.
    edges = [MISRA_X[0] - 20.0]
    for x in MISRA_X:
        edges.append(2.0 * x - edges[-1])
    assert all(b > a for a, b in zip(edges, edges[1:]))
    return histogram(edges, MISRA_Y, [1.0] * len(MISRA_Y))


@pytest.mark.parametrize("start", [(500.0, -500.0, -1e-4), (250.0, -250.0, -5e-4)], ids=["start 1", "start 2"])
@pytest.mark.parametrize("method,tol", [(0, 1e-4), (1, 1e-6)], ids=["forward", "central"])
def test_differences_with_an_equation_reach_the_certified_misra1a(start, method, tol):
    # a + A exp(B x) with a + A = 0: a = b1, B = -b2.
    ec = misra_histogram()
    edges = list(ec.PutX())
    dom = O.TulvDomain(ec, edges[0], edges[-1])
    assert dom.getNumberOfBin() == len(MISRA_X)
    m = O.TulvNewLevmar()
    s = settings(m, ec, [O.TulvConstant(), O.TulvExponential()], start, constrain=2)
    s.add("equations", [[1.0, 1.0, 0.0, 0.0]])
    s.replace("diff method", method)
    assert m.checkParam(ec, dom, s)
    m.toInnerForm(ec, dom, s)
    m.fit()
    wait(m)
    p = m.getFittedParam().getVector("parameter values")
    state = m.getLatestConvergenceStat().getInt4("termination stat")
    m.endFit()
    assert state in (1, 2, 6), O.TulvLevmarConsts_TERMINATION_REASON[state]
    assert p[0] == pytest.approx(MISRA_B1, rel=tol)
    assert -p[2] == pytest.approx(MISRA_B2, rel=tol)
    assert abs(p[0] + p[1]) < 1e-9


def test_several_data_sets_share_one_parameter_vector():
    truth = [50.0, 0.5, 1.5, 4.0]
    g, c = O.TulvGaussian(), O.TulvConstant()
    arr = K.ElementContainerArray()
    doms = []
    for seed, (lo, hi) in enumerate([(-8.0, 2.0), (-1.0, 8.0)]):
        rng = np.random.default_rng(seed)
        edges = np.linspace(lo, hi, 121)
        xc = 0.5 * (edges[1:] + edges[:-1])
        clean = np.array([g.eval(v, truth[:3]) + truth[3] for v in xc])
        e = np.sqrt(clean)
        arr.Add(histogram(edges, clean + rng.normal(0, 1, len(xc)) * e, e))
    for i, (lo, hi) in enumerate([(-8.0, 2.0), (-1.0, 8.0)]):
        doms.append(O.TulvDomain(arr.PutPointer(i), lo, hi))
    m = O.TulvMultiDataLevmar()
    s = m.setDefaultParam(arr)
    s.add("functions", ([g, c], [g, c]))
    s.add("parameter values", [40.0, 0.0, 1.0, 2.0])
    s.add("link ids", [1.0, 2.0, 3.0, 4.0])
    s.add("lower bounds", [-100.0] * 4)
    s.add("upper bounds", [100.0] * 4)
    assert m.checkParam(arr, doms, s)
    m.toInnerForm(arr, doms, s)
    m.fit()
    wait(m)
    r = m.getFittedParam()
    p, err = np.array(r.getVector("parameter values")), np.array(r.getVector("param errors"))
    assert np.all(np.abs(p - truth) < 5 * err)
    assert len(r.getFuncMatrix("functions")) == 2
    assert len(m.getTrend()) == 6
    m.eval()
    res = K.ElementContainerArray()
    m.toElementContainerArray(arr, res)
    assert res.PutSize() == 2
    assert res.PutHeaderPointer().PutString("date").endswith("\n")
    assert res.PutPointer(1).PutHeaderPointer().PutString("functions") == "g c"
    # The readers of the run's history serve this method as they serve the one-data-set method.
    assert m.getFitResult() == 0
    history = m.getConvergenceHistory()
    assert m.getHistorySize() == len(history) > 1
    assert list(m.getConvergenceHistoryForInt4("iteration count")) == [h.getInt4("iteration count") for h in history]
    assert list(m.getConvergenceHistoryForDouble("residual error norm")) == [
        h.getDouble("residual error norm") for h in history]
    m.endFit()
    assert m.getHistorySize() == 0 and m.getConvergenceHistory() == ()


def flat_gauss_constant():
    """Ten flat bins on [-5, 5] and unconstrained settings of a Gaussian +
    constant starting at (2, 0, 1, 1)."""
    edges = np.linspace(-5.0, 5.0, 11)
    ec = histogram(edges, [10.0] * 10, [2.0] * 10)
    dom = O.TulvDomain(ec, -5.0, 5.0)
    g, c = O.TulvGaussian(), O.TulvConstant()
    s = O.TulvNewLevmar().setDefaultParam(ec)
    s.add("functions", [g, c])
    s.add("parameter values", [2.0, 0.0, 1.0, 1.0])
    s.add("link ids", [1.0, 2.0, 3.0, 4.0])
    s.replace("constrain", 0)
    return edges, ec, dom, g, c, s


def test_settings_arguments_and_evaluators():
    edges, ec, dom, g, c, s = flat_gauss_constant()
    xc = 0.5 * (edges[1:] + edges[:-1])
    s.replace("diff method", 1)
    im = O.TulvLevmarImmutables(ec, dom, s)
    assert im.checkParam(ec, dom, s)
    data = im.toInnerForm(ec, dom, s)
    assert isinstance(data, O.TulvAdditionalData)
    assert data.getNumberOfSeries() == 1
    a = im.args
    assert (a.nParam, a.nRef, a.nEq, a.nOpts) == (4, 10, 0, 5)
    assert a.getInitialParam() == (2.0, 0.0, 1.0, 1.0)
    assert a.getLowerBounds() is None and a.getEqMatrix() is None
    assert a.getOptions()[4] == -1e-6
    assert a.getFunctionStr() == "g c"
    np.testing.assert_allclose(a.getReferenceValues(), [10.0 / (2.0 * np.sqrt(6.0))] * 10)
    assert im.control.constrain == 0 and im.control.maxIterations == 1000
    ev = O.TulvFuncEvalBase(False, 1, [g, c], ec, dom)
    np.testing.assert_allclose(list(ev.getWeight()), [1.0 / np.sqrt(40.0)] * 10)
    ev.set([2.0, 0.0, 1.0, 1.0])
    expect = np.array([g.eval(v, [2.0, 0.0, 1.0]) + 1.0 for v in xc]) / np.sqrt(40.0)
    np.testing.assert_allclose(list(ev.eval()), expect, rtol=1e-12)


def test_the_sum_of_a_data_set_is_lent_by_the_callback_data():
    _, ec, dom, g, c, s = flat_gauss_constant()
    im = O.TulvLevmarImmutables(ec, dom, s)
    data = im.toInnerForm(ec, dom, s)
    f = data.getFunc(0)
    assert isinstance(f, O.TulvFuncComb) and f.getNumberOfRequiredParam() == 4
    # The very sum the data evaluates, not a copy: new parameters reach it.
    data.set([3.0, 0.5, 2.0, 7.0])
    assert f.eval(0.25) == pytest.approx(g.eval(0.25, [3.0, 0.5, 2.0]) + 7.0, rel=1e-12)
    with pytest.raises(IndexError):
        data.getFunc(1)
    # The sum keeps the data that owns it alive, and only the sum does.
    held = weakref.ref(data)
    del data, im
    gc.collect()
    assert held() is not None
    assert f.eval(0.25) == pytest.approx(g.eval(0.25, [3.0, 0.5, 2.0]) + 7.0, rel=1e-12)
    del f
    gc.collect()
    assert held() is None


def test_fit_and_report_run_in_the_callers_thread(capfd):
    edges, xc, y, e = noisy(n=120)
    ec = histogram(edges, y, e)
    dom = O.TulvDomain(ec, -10.0, 10.0)
    s = settings(O.TulvNewLevmar(), ec, [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()], START)
    s.replace("max iterations", 120)
    im = O.TulvLevmarImmutables(ec, dom, s)
    assert im.checkParam(ec, dom, s)
    im.toInnerForm(ec, dom, s)
    q, hist, cmd = O.TulvConvergenceStat(50), O.TulvConvergenceStat(50), O.TulvFitCommand()
    O.TulvLevmarFit(im, q, cmd).Run()
    assert q.size() >= 2
    O.TulvReportConvergenceProcess(im, q, hist).Run()
    assert q.size() == 0
    last = hist.referLatestStat()
    assert last.getInt4("termination stat") != 8
    assert hist.referEarliestStat().getInt4("iteration count") == 0
    out = capfd.readouterr().out
    assert "Initital stat for Fitting by Levenberg-Marquardt" in out and "Fitting Results" in out


def test_leaving_the_interpreter_mid_fit_ends_cleanly():
    script = textwrap.dedent("""
        import numpy as np, KoltaCore as K, KoltaOptrell as O
        edges = np.linspace(-10, 10, 20001)
        ec = K.ElementContainer()
        ec.Add("x", [float(v) for v in edges], "meV"); ec.Add("y", [1.0] * 20000, "c"); ec.Add("e", [1.0] * 20000, "c")
        ec.SetKeys("x", "y", "e")
        dom = O.TulvDomain(ec, -10.0, 10.0)
        m = O.TulvNewLevmar()
        s = m.setDefaultParam(ec)
        s.add("functions", [O.TulvGaussian(), O.TulvLorentzian(), O.TulvConstant()])
        s.add("parameter values", [3.0, 0.0, 1.0, 2.0, 1.0, 1.0, 0.0])
        s.add("link ids", [1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0])
        s.add("lower bounds", [-1e3] * 7); s.add("upper bounds", [1e3] * 7)
        s.replace("output interval", 1)
        m.toInnerForm(ec, dom, s)
        m.fit()
        print("left", m.isFitting())
    """)
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert "left" in r.stdout
