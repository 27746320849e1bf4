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


def ff(q, t=(0.422, 17.684, 0.5948, 6.005, 0.0043, -0.609, -0.0219)):
    s = q * 0.25 / math.pi
    return t[6] + t[4] * np.exp(-t[5] * s * s) + t[0] * np.exp(-t[1] * s * s) + t[2] * np.exp(-t[3] * s * s)


def transform(Q, I, sig, r):
    dq = np.diff(Q)
    G = 2 / np.pi * (np.sin(np.outer(r, Q[:-1])) @ (Q[:-1] * I[:-1] * dq))
    D = np.where(I[:-1] >= 0.001, I[:-1], 0.1)
    E = math.sqrt(2) / np.pi * math.sqrt(np.sum(Q[:-1] ** 2 * (sig[:-1] / D) ** 2 * dq))
    return G, np.full(len(r), E)


def slice_of(q, s, e, hw):
    ec = C.ElementContainer()
    ec.Add("Q", [float(v) for v in q], "1/Ang")
    ec.Add("S", [float(v) for v in s], "arb")
    ec.Add("dS", [float(v) for v in e], "arb")
    ec.SetKeys("Q", "S", "dS")
    ec.AddToHeader("hw", float(hw))
    return ec


def test_form_factor_attributes():
    f = V.DrelkinMagFormFact()
    assert (f.A1, f.a2, f.B1, f.b2, f.C1, f.c2, f.D) == (0.422, 17.684, 0.5948, 6.005, 0.0043, -0.609, -0.0219)
    assert f.Calc(1.7) == pytest.approx(ff(1.7), rel=1e-14)
    f.D = 0.5
    assert f.Calc(1.7) == pytest.approx(ff(1.7) + 0.5219, rel=1e-14)


def test_magnetic_transform_against_formulas(capfd):
    Q = np.linspace(0.0, 6.0, 121)
    S = 1 + np.exp(-((Q - 1.5) ** 2)) + 0.02 * Q
    E = np.full_like(Q, 0.03)
    arr = C.ElementContainerArray()
    arr.Add(slice_of(Q, S, E, 2.0))
    pdf = V.DrelkinDymPDF()
    pdf.SetSlicedData(arr)
    del arr
    gc.collect()
    assert pdf.SetRRange(0.05, 20.0) is True
    pdf.SetCf(2.0)
    assert pdf.Execute(False) is True
    Qmax, Smax = Q[-3:].mean(), S[-3:].mean()
    u = np.sum((Q - Qmax) ** 2 * (S - Smax)) / np.sum((Q - Qmax) ** 4)
    Qz = Q.copy()
    Qz[0] = 0.001
    WF = Qmax * np.sin(np.pi * Qz / Qmax) / np.pi / Qz
    I = WF * 2.0 * Qz * ((S - Smax) - u * (Qz - Qmax) ** 2) / ff(Qz) ** 2
    sig = WF * 2.0 * Qz * E / ff(Qz) ** 2
    r = 0.05 * np.arange(400)
    G, Ge = transform(Qz, I, sig, r)
    res = pdf.PutResult(False)
    out = res.PutPointer(0)
    assert np.allclose(list(out.PutX()), r)
    assert np.allclose(list(out.PutY()), G, rtol=1e-9, atol=1e-12)
    assert np.allclose(list(out.PutE()), Ge, rtol=1e-9)
    per_r = pdf.PutResult()
    assert per_r.PutSize() == 400
    assert list(per_r.PutPointer(7).Put("EnergyTransfer")) == [2.0]
    text = "\n".join(log(capfd))
    assert "DrelkinDymPDF::ExecuteDymPDF >> N_data=121" in text


def test_slicing_a_map_and_refusals(capfd):
    # a rectangular map: columns at Q, energy on each spectrum's x
    m = C.ElementContainerMatrix()
    a = C.ElementContainerArray()
    hw = np.linspace(-10.25, 10.25, 42)
    for q in np.linspace(0.1, 5, 50):
        ec = C.ElementContainer()
        ec.Add("Energy", [float(v) for v in hw], "meV")
        ec.Add("Intensity", [float(1 + q)] * 41, "counts")
        ec.Add("Error", [0.1] * 41, "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        ec.AddToHeader("XRANGE", C.VecDouble([float(q - 0.05), float(q + 0.05)]))
        a.Add(ec)
    m.Add(a)
    pdf = V.DrelkinDymPDF(True)
    pdf.SetData(m)
    del m, a
    gc.collect()
    pdf.SetSliceWidth(-0.5, 10, -10)
    assert pdf.Execute() is True
    sl = pdf.PutSlicedMap()
    assert sl.PutSize() == 41
    first = sl.PutPointer(0).PutHeaderPointer()
    assert first.PutDouble("hw") == pytest.approx(-10.0)
    assert list(first.PutDoubleVector("hws")) == pytest.approx([-10.25, -9.75])

    capfd.readouterr()
    empty = V.DrelkinDymPDF()
    assert empty.Execute(True) is False
    assert empty.PutResult(True).PutSize() == 0
    assert empty.SetRRange(-1.0, -1.0) is False


def test_bases_change_vectors_in_place(tmp_path):
    pdf = V.DrelkinDymPDF(False)
    q = np.linspace(0.2, 4.1, 40)
    s = 2 + 0.05 * q**2 + np.sin(3 * q) * np.exp(-q)
    r, g, e = C.VecDouble(30, 0.0), C.VecDouble(30, 0.0), C.VecDouble(30, 0.0)
    Q, S, E = C.VecDouble(list(q)), C.VecDouble(list(s)), C.VecDouble([0.1] * 40)
    assert pdf._ExecuteDyPDFBase(r, g, e, Q, S, E, 1) is True
    assert r[29] == pytest.approx(2.9) and any(v != 0 for v in g)
    rw, gw, ew = C.VecDouble(30, 0.0), C.VecDouble(30, 0.0), C.VecDouble(30, 0.0)
    Q0 = C.VecDouble([0.0] + list(q[1:]))
    assert pdf._ExecuteWideDymPDFBase(rw, gw, ew, Q0, S, E, C.VecDouble([0.5, 3.0])) is True
    assert Q0[0] == 0.001, "Q of 0 is replaced in place"
    assert any(v != 0 for v in gw)

    curve = tmp_path / "curve.dat"
    np.savetxt(curve, np.column_stack([q, s, np.full(40, 0.1)]))
    pdf.SetModeToDyPDF()
    assert pdf.TestDyPDF(str(curve), 3) is True
    data = np.loadtxt(tmp_path / "G2_curve.dat")
    assert data.shape == (400, 3)
