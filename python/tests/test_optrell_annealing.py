"""Simulated annealing from Python: a Gaussian on a constant recovered from
synthetic data with known truth, the run in the background while Python
goes on, progress files, and a clean exit with a run still going."""
import os
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O

TRUTH = (5.0, 10.0, 1.5, 1.0)


def synthetic(n=200):
    x = np.linspace(0.0, 20.0, n + 1)
    xc = (x[1:] + x[:-1]) / 2
    h, c, w, b = TRUTH
    y = h * np.exp(-np.log(2) * ((xc - c) / w) ** 2) + b
    ec = K.ElementContainer()
    ec.Add("x", [float(v) for v in x], "meV")
    ec.Add("y", [float(v) for v in y], "counts")
    ec.Add("e", [0.1] * n, "counts")
    ec.SetKeys("x", "y", "e")
    return ec, xc, y


def settings(m, ec, fast=True):
    g, k = O.TulvGaussian(), O.TulvConstant()
    s = m.setDefaultParam(ec)
    s.add(O.TulvSimulatedAnnealingConsts_FUNCTIONS, [g, k])
    s.add(O.TulvSimulatedAnnealingConsts_PARAMETER_VALUES, [3.0, 8.0, 1.0, 0.5])
    s.add(O.TulvSimulatedAnnealingConsts_LOWER_BOUNDS, [0.1, 0.1, 0.1, 0.0])
    s.add(O.TulvSimulatedAnnealingConsts_UPPER_BOUNDS, [20.0, 20.0, 10.0, 5.0])
    if fast:
        s.replace("iters_fixed_t", 40)
        s.replace("t_initial", 2.0)
        s.replace("mu_t", 1.05)
        s.replace("t_min", 1e-3)
        s.replace("step_size", 0.3)
    return s


def test_constants():
    assert O.TulvSimulatedAnnealingConsts_CONSTRAIN_STR == ("no constrain", "box")
    assert O.TulvSimulatedAnnealingConsts_T_INITIAL == "t_initial"
    assert O.TulvSimulatedAnnealingConsts_DEFAULT_MU_T == 1.003
    assert O.TulvSimulatedAnnealingConsts_BOX == 1
    a = O.TulvSimulatedAnnealingArgs()
    a.SetCurParam([1.0, 2.0], 2)
    with pytest.raises(IndexError):
        a.SetCurParam([1.0, 2.0], 3)
    a.SetCurParamBest()
    assert tuple(a.GetBestParam()) == (1.0, 2.0)


def test_background_fit_recovers_truth(tmp_path, monkeypatch, capfd):
    monkeypatch.setenv("OPTRELL_SIMAN_DIR", str(tmp_path))
    ec, xc, y = synthetic()
    m = O.TulvSimulatedAnnealing()
    s = settings(m, ec)
    d = O.TulvDomain()
    assert m.checkParam(ec, d, s)
    m.toInnerForm(ec, d, s)
    del s  # the method keeps the functions alive
    assert m.GetStatus() == 2
    m.fit()
    ticks = 0
    while m.GetStatus() in (1, 2, 3):
        ticks += 1
        time.sleep(0.001)
        if m.GetStatus() == 5:
            break
    m.Wait()
    assert m.GetStatus() == 5
    best = np.array(m.getFittedParam().getVector("parameter values"))
    np.testing.assert_allclose(best, TRUTH, atol=0.2)
    out = K.ElementContainer()
    m.toElementContainer(ec, out)
    h, c, w, b = best
    np.testing.assert_allclose(np.array(out.PutY()), h * np.exp(-np.log(2) * ((xc - c) / w) ** 2) + b, rtol=1e-12)
    data = np.loadtxt(tmp_path / ".siman_current_data.txt")
    assert data.shape == (200, 2)
    np.testing.assert_allclose(data[:, 0], xc, rtol=1e-5)
    assert " ** Fit done **" in capfd.readouterr().out


def test_run_releases_the_interpreter(tmp_path, monkeypatch):
    monkeypatch.setenv("OPTRELL_SIMAN_DIR", str(tmp_path))
    ec, _, _ = synthetic()
    m = O.TulvSimulatedAnnealing()
    s = settings(m, ec)
    s.replace("iters_fixed_t", 400)
    m.toInnerForm(ec, O.TulvDomain(), s)
    counter = [0]
    done = threading.Event()

    def count():
        while not done.is_set():
            counter[0] += 1
            time.sleep(0.0005)

    t = threading.Thread(target=count)
    t.start()
    m.Run()
    done.set()
    t.join()
    assert counter[0] > 10
    assert m.GetStatus() == 5


def test_leaving_python_mid_run_ends_cleanly(tmp_path):
    script = f"""
import os, sys
sys.path.insert(0, {os.environ.get('PYTHONPATH', 'build/python')!r})
os.environ["OPTRELL_SIMAN_DIR"] = {str(tmp_path)!r}
import KoltaCore as K, KoltaOptrell as O
ec = K.ElementContainer()
ec.Add("x", [float(i) for i in range(101)], "")
ec.Add("y", [1.0] * 100, "")
ec.Add("e", [1.0] * 100, "")
ec.SetKeys("x", "y", "e")
g, k = O.TulvGaussian(), O.TulvConstant()
m = O.TulvSimulatedAnnealing()
s = m.setDefaultParam(ec)
s.add("functions", [g, k])
s.add("parameter values", [1.0, 50.0, 5.0, 0.5])
s.add("lower bounds", [0.1, 0.1, 0.1, 0.0])
s.add("upper bounds", [5.0, 99.0, 20.0, 2.0])
m.toInnerForm(ec, O.TulvDomain(), s)
m.fit()
import time; time.sleep(0.2)
"""
    start = time.time()
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    assert " ** Fit done **" in r.stdout
    assert time.time() - start < 60


def test_refusals(capfd):
    m = O.TulvSimulatedAnnealing()
    m.fit()
    assert capfd.readouterr().out == "Fit can not start: parameters are not set.\n"
    ec, _, _ = synthetic(10)
    s = m.setDefaultParam(ec)
    s.add("parameter values", [1.0])
    m.toInnerForm(ec, O.TulvDomain(), s)
    m.Run()
    assert capfd.readouterr().out.endswith("No function list is given\nCannot start fitting\n")
    arr = K.ElementContainerArray()
    with pytest.raises(IndexError):
        m.setDefaultParam(arr)
        m.toElementContainer(arr, 0, K.ElementContainer())
