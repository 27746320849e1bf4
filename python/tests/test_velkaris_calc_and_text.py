import gc
import math
import re

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    yield


def log(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def hist(y, e, x=None):
    ec = C.ElementContainer()
    x = list(range(len(y) + 1)) if x is None else x
    ec.Add("Energy", [float(v) for v in x], "meV")
    ec.Add("Intensity", [float(v) for v in y], "counts")
    ec.Add("Error", [float(v) for v in e], "counts")
    ec.SetKeys("Energy", "Intensity", "Error")
    return ec


def matrix(rows):
    m = C.ElementContainerMatrix()
    for arr in rows:
        a = C.ElementContainerArray()
        for ec in arr:
            a.Add(ec)
        m.Add(a)
    return m


def test_check_operator_codes():
    cc = V.VelkarisCalcContainers()
    got = [cc.CheckOperator(s) for s in ["+", "-", "*", "/", "", " +", "x"]]
    assert got == [1, 2, 3, 4, 0, 0, 0]
    assert all(type(g) is int for g in got)


def test_returning_forms_dispatch_and_values(capfd):
    cc = V.VelkarisCalcContainers()
    rng = np.random.default_rng(3)
    ya, yb = rng.uniform(1, 5, 20), rng.uniform(1, 5, 20)
    ea, eb = rng.uniform(0.1, 1, 20), rng.uniform(0.1, 1, 20)
    a, b = hist(ya, ea), hist(yb, eb)
    r = cc.CalcContainers(2.0, a, "+", 3.0, b)
    assert isinstance(r, C.ElementContainer)
    assert np.allclose(list(r.PutY()), 2 * ya + 3 * yb)
    assert np.allclose(list(r.PutE()), np.hypot(2 * ea, 3 * eb))

    arr = C.ElementContainerArray()
    arr.Add(a)
    arr.Add(a)
    ra = cc.CalcContainers(1.0, arr, "-", 2.0, b)
    assert isinstance(ra, C.ElementContainerArray) and ra.PutSize() == 2
    assert np.allclose(list(ra.PutPointer(1).PutY()), ya - 2 * yb)
    assert np.allclose(list(b.PutY()), yb), "B is only read"

    m = matrix([[a, a], [a]])
    rm = cc.CalcContainers(1.0, m, "*", 1.0, b)
    assert isinstance(rm, C.ElementContainerMatrix) and rm.PutSize() == 2
    del m, arr
    gc.collect()
    assert np.allclose(list(rm.PutPointer(0).PutPointer(1).PutY()), ya * yb), "result is owned"

    capfd.readouterr()
    empty = cc.CalcContainers(1.0, a, "^", 1.0, b)
    assert empty.PutSize() == 0
    assert log(capfd) == ["ERROR : CalcContainers >> operator is invalid."]


def test_filling_and_power_forms(capfd):
    cc = V.VelkarisCalcContainers()
    ya = np.linspace(1, 4, 10)
    ea = np.full(10, 0.5)
    ea[3] = -0.5
    yb = np.linspace(2, 3, 10)
    eb = np.full(10, 0.2)
    A, B = matrix([[hist(ya, ea)] * 2]), matrix([[hist(yb, eb)] * 2])
    T = C.ElementContainerMatrix()
    assert cc.CalcContainers(T, 2.0, A, "/", 0.5, B) is True
    r = T.PutPointer(0).PutPointer(1)
    d = 0.5 * yb
    want_e = np.sqrt((2 * ya * 0.5 * eb) ** 2 + (d * 2 * ea) ** 2) / d / d
    want_e[3] = -want_e[3]
    assert np.allclose(list(r.PutY()), 2 * ya / d)
    assert np.allclose(list(r.PutE()), want_e)
    assert len(r.PutX()) == 11

    capfd.readouterr()
    assert cc.CalcContainers(A, 1.0, A, "+", 1.0, B) is False
    assert A.PutSize() == 1 and A.PutPointer(0).PutSize() == 2

    Ta = C.ElementContainerArray()
    aA, aB = A.PutPointer(0), B.PutPointer(0)
    assert cc.CalcContainers(Ta, 1.0, aA, 2.0, "+", 1.0, aB, 1.0) is True
    assert np.allclose(list(Ta.PutPointer(0).PutY()), ya ** 2 + yb)
    assert all(v >= 0 for v in Ta.PutPointer(0).PutE())
    assert cc.CalcContainers(T, 1.0, A, 0.0, "+", 1.0, B, 1.0) is False
    assert "ERROR : CalcContainers >> argument pow1 and pow2 must be over 0.0." in log(capfd)


def test_text_files_round_trip_and_numpy(tmp_path):
    a = hist([5, 6], [1, 1], x=[0, 1, 2])
    a.AddToHeader("Ei", 45.5)
    m = matrix([[a, a], [a]])
    conv = V.VelkarisContainerTextConverter(m)
    del m
    gc.collect()
    path = str(tmp_path / "m.txt")
    assert conv.Save(path) is True
    text = open(path).read()
    assert "#KEYS:Energy,Intensity,Error\n#NUMS:3,2,2\n#SETKEYS:Energy,Intensity,Error\n0,5,1\n1,6,1\n2,-,-\n" in text
    rows = [l for l in text.splitlines() if not l.startswith("#")]
    vals = np.genfromtxt(rows[:3], delimiter=",", missing_values="-")
    assert vals.shape == (3, 3) and vals[2, 0] == 2.0

    back = C.ElementContainerMatrix()
    assert conv.Load(path, back) is True
    assert back.PutSize() == 2 and back.PutPointer(0).PutSize() == 2
    s = back.PutPointer(1).PutPointer(0)
    assert list(s.PutY()) == [5.0, 6.0]
    assert s.PutHeaderPointer().PutDouble("Ei") == 45.5

    ec = C.ElementContainer()
    assert V.VelkarisContainerTextConverter().Load(path, ec) is True
    assert list(ec.PutX()) == [0.0, 1.0, 2.0]
    assert V.VelkarisContainerTextConverter().Save(str(tmp_path / "none.txt")) is False
    conv.SetTarget(ec)
    assert conv.Save(str(tmp_path / "ec.txt")) is True
