"""Smoothing, peak search and peak fits from Python on synthetic spectra with
known peaks: B-spline and moving-average methods driven directly and through
the operations, peaks found where they were put, fits that recover the
truth and run without holding the interpreter."""
import gc
import os
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O

TRUTH = [(-3.0, 0.8, 100.0), (4.0, 1.0, 60.0)]  # centre, sigma, height
BACKGROUND = 2.0


def spectrum(edges, y, e):
    ec = K.ElementContainer()
    ec.Add("x", [float(v) for v in edges], "meV")
    ec.Add("y", [float(v) for v in y], "counts")
    ec.Add("e", [float(v) for v in e], "counts")
    ec.SetKeys("x", "y", "e")
    return ec


def two_peaks(n=200, noise=0.0, seed=3):
    edges = np.linspace(-10.0, 10.0, n + 1)
    xc = 0.5 * (edges[1:] + edges[:-1])
    y = BACKGROUND + sum(h * np.exp(-0.5 * ((xc - c) / s) ** 2) for c, s, h in TRUTH)
    if noise:
        y = y + np.random.default_rng(seed).normal(0.0, noise, n)
    return edges, xc, y, np.full(n, max(noise, 0.5))


def test_bspline_method_smooths_and_reports_its_settings(capfd):
    edges, xc, y, e = two_peaks(noise=0.5)
    ec = spectrum(edges, y, e)
    m = O.TulvBSpline()
    s = m.setDefaultParam(ec)
    assert s.getUInt4(O.TulvBSpline_ORDER) == O.TulvBSpline_DEFAULT_ORDER_OF_POLYNOMINAL == 3
    s.replace(O.TulvBSpline_NUMBER_OF_BREAK_POINTS, 40)
    s.replace(O.TulvBSpline_AUTOMATIC_KNOTS, True)
    d = O.TulvDomain(ec)
    assert m.checkParam(ec, d, s)
    m.toInnerForm(ec, d, s)
    assert s.getBool(O.TulvBSpline_AUTOMATIC_KNOTS) is False  # switched off in the caller's set
    m.fit()
    m.eval()
    out = K.ElementContainer()
    m.toElementContainer(ec, out)
    fitted = np.array(out.PutY())
    clean = two_peaks()[2]
    assert len(out.PutX()) == 201
    # Smoothing pulls the noisy values towards the clean curve.
    assert np.sqrt(np.mean((fitted - clean) ** 2)) < 0.6 * np.sqrt(np.mean((y - clean) ** 2))
    h = out.PutHeaderPointer()
    assert h.PutString("Method") == "B-spline"
    assert h.PutInt4("automatic knots") == 0 and h.PutInt4("number of break points") == 40
    trend = m.getTrend()
    assert isinstance(trend, tuple) and len(trend) == 3 and len(trend[0]) == 200
    assert np.allclose(trend[0], fitted)
    captured = capfd.readouterr()
    assert "uniform knots" in captured.out and "th. derivative" in captured.err
    assert m.getMethodName() == "B-spline" and m.differentiable() and not m.isMultiThreaded()


@pytest.mark.parametrize("change, text", [
    ({O.TulvBSpline_NUMBER_OF_BREAK_POINTS: 199}, "fewer than the 201 coefficients"),
    ({O.TulvBSpline_NUMBER_OF_BREAK_POINTS: 1}, "under 2"),
    ({O.TulvBSpline_USE_UNIFORM_BREAK_POINTS: False, O.TulvBSpline_BREAK_POINTS: [-9.0, 0.0, 9.0]}, "do not span"),
    ({O.TulvBSpline_USE_UNIFORM_BREAK_POINTS: False, O.TulvBSpline_BREAK_POINTS: [-10.0, 3.0, 1.0, 10.0]},
     "not strictly ascending"),
])
def test_bspline_refuses_what_it_cannot_fit(capfd, change, text):
    edges, xc, y, e = two_peaks()
    ec = spectrum(edges, y, e)
    op = O.TulvSmoothing(ec, O.BSPLINE)
    for k, v in change.items():
        op.setParam(k, v)
    assert not op.checkParam()
    op.execute()  # refused: nothing fitted, nothing aborts
    assert op.getResult().PutSize() == 0
    assert text in capfd.readouterr().err


@pytest.mark.parametrize("w, u, expected", [
    (1, 0, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10]),
    (5, 2, [2, 2.5, 3, 4, 5, 6, 7, 8, 8.5, 9]),
    (4, 0, [1, 1.5, 2, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.5]),
])
def test_moving_average_windows(capfd, w, u, expected):
    ec = spectrum(np.arange(11.0), np.arange(1.0, 11.0), np.ones(10))
    op = O.TulvSmoothing(ec, "Moving Average")
    op.setParam(O.TulvMovingAverage_WINDOW_WIDTH, w)
    op.setParam(O.TulvMovingAverage_WINDOW_UPPER, u)
    op.execute()
    assert np.allclose(op.getResult().PutY(), expected)


def test_smoothing_domain_and_setparam_dispatch(capfd):
    edges, xc, y, e = two_peaks()
    ec = spectrum(edges, y, e)
    op = O.TulvSmoothing(ec, O.MOVING_AVERAGE, 10, 19)  # ints: bin indices
    assert (op.getLowerBoundID(), op.getUpperBoundID()) == (10, 19)
    op.execute()
    r = op.getResult()
    assert len(r.PutX()) == 11 and len(r.PutY()) == 10
    op2 = O.TulvSmoothing(ec, O.MOVING_AVERAGE, -5.0, 5.0)  # floats: x values
    assert (op2.getLowerBound(), op2.getUpperBound()) == (-5.0, 5.0)
    with pytest.raises(ValueError):
        op.setParam(O.TulvMovingAverage_WINDOW_WIDTH, 2.5)  # a UInt4 key given a float
    op.setParam("funcs", "g+c")
    assert len(op.getParam().getFuncList("funcs")) == 2
    op.setParam("funcs", "??")
    assert "fail to craete function list: ??" in capfd.readouterr().err
    assert len(op.getParam().getFuncList("funcs")) == 2
    for bad in [(None, O.BSPLINE), (ec, O.UNKNOWN_METHOD_TYPE), (ec, O.LEVMAR), (ec, "Equal Spacing")]:
        with pytest.raises(ValueError):
            O.TulvSmoothing(*bad)
    with pytest.raises(RuntimeError):
        O.TulvSmoothing(ec).execute()
    assert O.SMOOTHING.id == 1 and O.PEAK_SEARCH.name == "peak search"
    # The operation keeps its source alive.
    kept = O.TulvSmoothing(spectrum(edges, y, e), O.MOVING_AVERAGE)
    gc.collect()
    kept.execute()
    assert len(kept.getResult().PutY()) == 200


@pytest.mark.parametrize("method, setting", [
    (O.MOVING_AVERAGE, {O.TulvMovingAverage_WINDOW_WIDTH: 5, O.TulvMovingAverage_WINDOW_UPPER: 2}),
    (O.BSPLINE, {O.TulvBSpline_NUMBER_OF_BREAK_POINTS: 40}),
])
def test_peak_search_finds_the_peaks_that_were_put(capfd, method, setting):
    edges, xc, y, e = two_peaks()
    ec = spectrum(edges, y, e)
    op = O.TulvPeakSearch(ec, method, 10, 189)
    for k, v in setting.items():
        op.setParam(k, v)
    op.execute()
    peaks = op.getPeaks()
    assert isinstance(peaks, O.TulvPeakData)
    found = [peaks.getPeak(i) for i in range(peaks.size())]
    found = [p for p in found if p.getType().id == O.PEAK.id and p.getHeight() > 10 * BACKGROUND]
    assert len(found) == 2
    for p, (c, s, h) in zip(found, TRUTH):
        assert abs(p.getPosition() - c) < 0.15
        assert abs(p.getHeight() - (h + BACKGROUND)) < 3.0
        # Half height of a Gaussian at centre -+ 1.1774 sigma, within a bin or two.
        assert abs(p.getLowerBound() - (c - 1.1774 * s)) < 0.25
        assert abs(p.getUpperBound() - (c + 1.1774 * s)) < 0.25
    assert op.chiSq() == 0.0


def settings(op, start):
    op.setParam("functions", [O.TulvGaussian(), O.TulvGaussian(), O.TulvConstant()])
    op.setParam("parameter values", list(start))
    op.setParam("link ids", [float(i + 1) for i in range(len(start))])
    op.setParam("lower bounds", [-1e3] * len(start))
    op.setParam("upper bounds", [1e3] * len(start))


def gaussian_params():
    # The library's Gaussian takes (height, centre, half width at half height).
    out = []
    for c, s, h in TRUTH:
        out += [h, c, float(s * np.sqrt(2 * np.log(2)))]
    return out + [BACKGROUND]


def test_peak_fit_recovers_the_truth_and_splits_components(capfd):
    edges, xc, y, e = two_peaks(noise=0.5)
    ec = spectrum(edges, y, e)
    truth = gaussian_params()
    op = O.TulvPeakFit(ec, O.NEW_LEVMAR)
    settings(op, [t * 1.2 for t in truth[:-1]] + [1.0])
    op.execute()
    assert not op.isFitting()
    r = op.getFittedParam()
    p, err = np.array(r.getVector("parameter values")), np.array(r.getVector("param errors"))
    assert np.all(np.abs(p - truth) < 5 * err + 1e-9)
    curve = op.getResult()
    assert len(curve.PutY()) == 200
    comps = op.getResultComponents()
    assert comps.PutHeaderPointer().PutString("correction") == "intensity coorection at monitor"
    assert comps.PutSize() == 3
    total = sum(np.array(comps.PutPointer(i).PutY()) for i in range(3))
    assert np.allclose(total, curve.PutY(), atol=1e-6)
    assert len(comps.PutPointer(2).PutHeaderPointer().PutDoubleVector("parameter values")) == 1
    stat = op.getLatestConvergenceStat()
    assert stat is None or isinstance(stat, O.TulvParamSet)


def test_peak_fit_refused_by_its_check_says_why_when_read(capfd):
    edges, xc, y, e = two_peaks()
    op = O.TulvPeakFit(spectrum(edges, y, e), O.NEW_LEVMAR)
    truth = gaussian_params()
    op.setParam("functions", [O.TulvGaussian(), O.TulvGaussian(), O.TulvConstant()])
    op.setParam("parameter values", truth)
    op.setParam("link ids", [float(i + 1) for i in range(len(truth))])
    assert not op.checkParam()                    # the default box constraint wants bounds
    told = capfd.readouterr().err
    assert '"lower bounds"' in told
    assert op.execute() is None                   # stops at the check, as before
    with pytest.raises(RuntimeError) as refused:
        op.getResult()
    assert "execute() stopped at the parameter check" in str(refused.value)
    assert '"lower bounds"' in str(refused.value)
    with pytest.raises(RuntimeError, match="lower bounds"):
        op.getResultComponents()
    op.setParam("lower bounds", [-1e3] * len(truth))
    op.setParam("upper bounds", [1e3] * len(truth))
    op.execute()
    assert len(op.getResult().PutY()) == 200


def test_peak_fit_leaves_the_interpreter_free_and_can_be_stopped(capfd):
    edges, xc, y, e = two_peaks(n=4000, noise=0.5)
    ec = spectrum(edges, y, e)
    op = O.TulvPeakFit(ec, O.NEW_LEVMAR)
    settings(op, [t * 1.2 for t in gaussian_params()[:-1]] + [1.0])
    ticks = []
    stop = threading.Event()

    def ticker():
        while not stop.is_set():
            ticks.append(time.time())
            time.sleep(0.001)

    t = threading.Thread(target=ticker)
    t.start()
    t0 = time.time()
    op.execute()  # blocks while the fit runs, polling once a second
    t1 = time.time()
    stop.set()
    t.join()
    during = [v for v in ticks if t0 < v < t1]
    assert t1 - t0 < 0.2 or len(during) > 20, "the interpreter was held during execute"
    assert not op.isFitting()

    # A fit started in the background can be stopped ...
    op2 = O.TulvPeakFit(ec, O.NEW_LEVMAR)
    settings(op2, [1.0, 0.0, 3.0, 1.0, 1.0, 3.0, 0.0])
    op2.setParam("max iterations", 10 ** 6)
    op2.fit()
    op2.stopFit()
    end = time.time() + 30
    while op2.isFitting() and time.time() < end:
        time.sleep(0.01)
    assert not op2.isFitting()
    op2.eval()
    # ... and an operation deleted while its fit runs stops and joins it.
    op3 = O.TulvPeakFit(ec, O.NEW_LEVMAR)
    settings(op3, [1.0, 0.0, 3.0, 1.0, 1.0, 3.0, 0.0])
    op3.setParam("max iterations", 10 ** 6)
    op3.fit()
    del op3


def test_multi_data_peak_fit(capfd):
    arr = K.ElementContainerArray()
    g, c = O.TulvGaussian(), O.TulvConstant()
    truth = [40.0, 0.5, 1.0, 2.0]
    for seed in range(2):
        edges = np.linspace(-5.0, 5.0, 121)
        xc = 0.5 * (edges[1:] + edges[:-1])
        clean = np.array([g.eval(v, truth[:3]) + truth[3] for v in xc])
        noisy = clean + np.random.default_rng(seed).normal(0, 0.2, len(xc))
        arr.Add(spectrum(edges, noisy, np.full(len(xc), 0.2)))
    op = O.TulvMultiDataPeakFit(arr, "Multi Data Levmar")
    op.setParam("functions", ["g+c", "g+c"])
    op.setParam("parameter values", [30.0, 0.0, 1.5, 1.0])
    op.setParam("link ids", [1.0, 2.0, 3.0, 4.0])
    op.setParam("lower bounds", [-100.0] * 4)
    op.setParam("upper bounds", [100.0] * 4)
    op.execute()
    p = np.array(op.getFittedParam().getVector("parameter values"))
    assert np.allclose(p, truth, atol=0.1)
    assert op.getResult().PutSize() == 2
    assert len(op.getResult(1).PutY()) == 120
    with pytest.raises(IndexError):
        op.getResultComponents(2)
    m = op.getResultComponents()
    assert m.PutSize() == 2 and m.PutPointer(0).PutSize() == 2


def test_fit_running_at_interpreter_exit_is_stopped():
    script = textwrap.dedent("""
        import sys
        sys.path.insert(0, %r)
        from test_optrell_smoothing_peaks import *
        edges, xc, y, e = two_peaks(n=4000, noise=0.5)
        op = O.TulvPeakFit(spectrum(edges, y, e), O.NEW_LEVMAR)
        settings(op, [1.0, 0.0, 3.0, 1.0, 1.0, 3.0, 0.0])
        op.setParam("max iterations", 10 ** 6)
        op.fit()
        print("started", op.isFitting(), flush=True)
    """ % os.path.dirname(os.path.abspath(__file__)))
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr[-2000:]
    assert "started" in r.stdout
