"""The tools module from Python: absorption factors against a numpy midpoint
integral, corrections in place, the utility members and powder averaging on
synthetic data with known answers."""
import gc
import math

import numpy as np
import pytest

import KoltaCore as C
import KoltaWEXAtools as W

T0 = 0.9999500012499791


def spectrum(x, y, e, polar=None, azim=None, scaling=None):
    ec = C.ElementContainer()
    ec.Add("Energy", [float(v) for v in x], "meV")
    ec.Add("Intensity", [float(v) for v in y], "counts")
    ec.Add("Error", [float(v) for v in e], "counts")
    ec.SetKeys("Energy", "Intensity", "Error")
    if polar is not None:
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([float(polar), 0.5]))
    if azim is not None:
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([float(azim), 0.5]))
    if scaling is not None:
        ec.Add("Scaling", [float(scaling)] * len(y))
    return ec


def matrix(arrays, ei=20.0):
    m = C.ElementContainerMatrix()
    m.AddToHeader("Ei", ei)
    for typ, pixels in arrays:
        a = C.ElementContainerArray()
        a.AddToHeader("TYPE", typ)
        for p in pixels:
            a.Add(p)
        m.Add(a)
    return m


def vanadium(srl=5.0, crl=6.0):
    ac = W.AbsorptionCorrection()
    ac.AddSampleElementInfoWeight("V", 100)
    ac.SetSampleDensity(6110.0)
    ac.AddCellElementInfoWeight("Al", 100)
    ac.SetCellDensity(2700.0)
    ac.SetSampleRLarge(srl)
    ac.SetCellRLarge(crl)
    return ac


def numpy_ass(ac, srl, theta, psi, ei, ef, nr=20, na=72):
    """A_s,s of a full cylinder by the same midpoint rule and table, in numpy."""
    ss, sa = ac.GetSampleSctFct(), ac.GetSampleAbsFctCoef()
    with np.errstate(invalid="ignore"):
        mu_in = ss + sa / np.sqrt(np.asarray(ei, float))
        mu_out = ss + sa / np.sqrt(np.asarray(ef, float))
    dr, da = srl / nr, 6.28318530717958 / na
    r = dr * (np.arange(nr) + 0.5)
    a = da * (np.arange(na) + 0.5)
    R, A = np.meshgrid(r, a, indexing="ij")
    w = (da * dr * R / (3.14159265358979 * srl * srl)).ravel()
    x, d = (R * np.cos(A)).ravel(), np.abs(R * np.sin(A)).ravel()
    p, q = (R * np.cos(theta - A)).ravel(), np.abs(R * np.sin(theta - A)).ravel()
    s_in = x + np.sqrt(srl * srl - d * d)
    s_out = (np.sqrt(srl * srl - q * q) - p) / abs(math.cos(psi))
    X = s_in[:, None] * mu_in[None, :] + s_out[:, None] * mu_out[None, :]
    table = np.exp(-(np.arange(100000) + 0.5) * 1e-4)
    ok = X < 10.0
    idx = np.where(ok, X / 1e-4, 0).astype(np.int64)
    return (w[:, None] * np.where(ok, table[np.minimum(idx, 99999)], 0.0)).sum(axis=0)


# ---- element table, set-up and integrals ----------------------------------------

def test_atomic_neutron_info_is_a_plain_record():
    a = W.AtomicNeutronInfo()
    assert (a.name, a.sctxs, a.absxs, a.mass) == ("", 0.0, 0.0, 0.0)
    b = W.AtomicNeutronInfo("2H", 7.64, 0.000519, 2.0141018)
    assert (b.name, b.sctxs, b.absxs, b.mass) == ("2H", 7.64, 0.000519, 2.0141018)
    b.name, b.mass = "D", 2.0
    assert (b.name, b.mass) == ("D", 2.0)


def test_factors_match_numpy_midpoint_integral(capfd):
    ac = vanadium()
    ef = [2.0, 10.0, 19.0, -1.0]
    for theta, psi in [(0.4, 0.0), (2.2, 0.3)]:
        got = ac.GetASS(theta, psi, 20.0, ef)
        assert isinstance(got, list) and len(got) == 4
        want = numpy_ass(ac, 5.0, theta, psi, [20.0] * 4, ef)
        assert got[:3] == pytest.approx(want[:3], rel=1e-12, abs=1e-14)
        assert got[3] == 0.0, "a negative final energy gives 0"
        assert ac.GetASS(theta, psi, 20.0, C.VecDouble(ef)) == got
        assert ac.GetAS(theta, psi, [20.0] * 4, ef, False) == got
        assert ac.GetAS(theta, psi, C.VecDouble([20.0] * 4), C.VecDouble(ef), False) == got
    ssc = ac.GetASSC(0.4, 0.0, 20.0, ef)
    assert all(a < b for a, b in zip(ssc[:3], ac.GetASS(0.4, 0.0, 20.0, ef)[:3]))
    assert ac.GetACSC(0.4, 0.0, 20.0, ef)[0] < ac.GetACC(0.4, 0.0, 20.0, ef)[0]
    assert ac.GetAC(0.4, 0.0, [20.0] * 4, ef, True) == ac.GetACSC(0.4, 0.0, 20.0, ef)
    assert capfd.readouterr().out == ""
    # A non-list goes the list form's way: the converter's report and [].
    assert ac.GetASS(0.4, 0.0, 20.0, (2.0, 10.0)) == []
    assert "CppToPython::ListToDoubleVector" in capfd.readouterr().out
    with pytest.raises(TypeError, match="GetAS"):
        ac.GetAS(0.4, 0.0, (20.0,), [1.0], False)


def test_setup_messages_and_misspellings(capfd):
    ac = W.AbsorptionCorrection()
    assert ac.Fexp(-0.00005) == pytest.approx(T0, abs=1e-16)
    assert ac.GetASS(0.1, 0.0, 20.0, [5.0]) == []
    assert capfd.readouterr().out == "ERROR: SampleRLarge > 0 is required.\n"
    ac.SetSampleRLarge(4.0)
    ac.SetSampleRSmalle(-1.0)
    assert ac.GetASS(0.1, 0.0, 20.0, [5.0]) == [pytest.approx(T0, abs=1e-14)]
    ac.SetCellRLarge(5.0)
    ac.SetCellRSmalle(1.0)
    ac.SetCellDivR(0)
    assert ac.GetACC(0.1, 0.0, 20.0, [5.0]) == []
    assert capfd.readouterr().out == "ERROR: CellDivR > 0 is required.\n"
    assert ac.AddCellElementInfoWeight("Al", 60) is True
    assert ac.AddCellElementInfoMol("Al", 40) is False
    ac.GetCellSctFct()
    out = capfd.readouterr().out
    assert "The constituent elements of the cell has been already set other than mol%.\n" in out
    assert "WARNING: The constitution of the cell is less than 99.9%.\n" in out
    for internal in ("AddElementInfo", "CheckParams", "CheckParamsSample"):
        assert not hasattr(ac, internal)


def test_correct_in_place_returns_the_same_object(capfd):
    ac = vanadium()
    ec = spectrum([-2, 0, 2, 4], [10, 11, 12], [1, 1, 1], polar=30, azim=0, scaling=2.0)
    assert ac.Correct(ec, 20.0) is ec
    a = ac.GetASS(30 / 180 * 3.14159265358979, 0.0, 20.0, [21.0, 19.0, 17.0])
    assert list(ec.PutY()) == pytest.approx([10 / a[0], 11 / a[1], 12 / a[2]], rel=1e-14)
    assert list(ec.Put("Scaling")) == pytest.approx([2 * v for v in a], rel=1e-14)
    assert ec.PutUnit("Intensity") == "None"
    bare = spectrum([-2, 0, 2, 4], [10, 11, 12], [1, 1, 1], polar=30)
    assert ac.Correct(bare, 20.0) is None
    assert list(bare.PutY()) == [10, 11, 12]

    sample = spectrum([-2, 0, 2], [10, 11], [1, 1], polar=60, azim=0)
    cell = spectrum([-2, 0, 2], [3, 3], [1, 1])
    assert ac.Correct(sample, cell, 20.0) is sample
    assert list(cell.PutY()) == [3, 3]

    m = matrix([("PSD", [spectrum([-2, 0, 2], [5, 5], [1, 1], polar=20 + i, azim=0) for i in range(6)]),
                ("MONITOR", [spectrum([-2, 0, 2], [5, 5], [1, 1])])])
    assert ac.Correct(m) is m
    assert m(0, 3).PutY()[0] > 5 and list(m(1, 0).PutY()) == [5, 5]
    c = matrix([("PSD", [spectrum([-2, 0, 2], [1, 1], [1, 1]) for _ in range(6)]),
                ("MONITOR", [spectrum([-2, 0, 2], [5, 5], [1, 1])])])
    assert ac.Correct(m, c) is m
    m.PutHeaderPointer().Erase("Ei")
    y = list(m(0, 0).PutY())
    assert ac.Correct(m) is None
    assert list(m(0, 0).PutY()) == y
    capfd.readouterr()


# ---- utilities ----------------------------------------------------------------------

def test_utility_interface():
    U = W.ElementContainerUtility
    u = U()
    assert U.SCALING() == "Scaling"
    assert W.ElementContainerUtility_MINIMUM_VALUE == 1e-20
    assert W.ElementContainerUtility_MINIMUN_ERROR == 1e-20
    assert W.cvar.ElementContainerUtility_MINIMUN_ERROR == 1e-20
    with pytest.raises(AttributeError):
        W.cvar.ElementContainerUtility_MINIMUM_VALUE = 1.0
    ec = spectrum([0, 1, 2, 3], [0, 2, 0], [1, 1, 1])
    assert u.SetScaling(ec, 1.0) is ec
    assert u.Multiply(ec, 2.0) is ec
    assert u.PutScaling(ec) == (0.5, 0.5, 0.5)
    assert u.PutScalingList(ec) == [0.5, 0.5, 0.5]
    assert u.ZeroToMinumumValue(ec) is ec
    assert list(ec.PutY()) == [1e-20, 4, 1e-20]
    assert u.ScalingExists(ec) == 1
    with pytest.raises(TypeError, match="Multiply"):
        u.Multiply(ec, "two")
    with pytest.raises(TypeError, match="KiKfCorrection"):
        u.KiKfCorrection(ec)
    m = matrix([("PSD", [spectrum([0, 1], [3], [1])])])
    assert u.Multiply(m, 3.0) is m
    assert u.CalcContainers(m, m, 1.0, 0.0) is m


def test_integrate_intensity_writes_doubles():
    u = W.ElementContainerUtility()
    ec = spectrum([0, 10, 20, 30], [1, 2, 3], [1, 1, 1])
    s, e = C.doublep(), C.doublep()
    assert u.IntegrateIntensity(s, e, ec, 5.0, 25.0) is None
    assert s.value() == pytest.approx(4.0) and e.value() == pytest.approx(math.sqrt(2))
    e.assign(7.0)
    assert e.value() == 7.0


def test_background_from_a_flat_tof_source():
    """A source flat at 2 counts/us turns into a known energy-transfer background."""
    u = W.ElementContainerUtility()
    tof = np.arange(1000.0, 1101.0)
    src = spectrum(tof, np.full(100, 2.0), np.ones(100))
    edges = np.linspace(-5.0, 15.0, 21)
    t = spectrum(edges, np.zeros(20), np.zeros(20))
    t.AddToHeader("PixelPosition", C.VecDouble([0.0, 0.0, 2500.0]))
    assert u.SetTimeIndependentBkg(t, src, 1010.0, 1090.0, 0, 20.0) is t
    # Each bin receives the flight-time width of its edges times the level.
    tof_at = 0.002286287 * 2.5 * 1e6 / np.sqrt(20.0 - edges)
    assert list(t.PutY()) == pytest.approx(list(2.0 * np.diff(tof_at)), rel=1e-12)


def test_average_and_sum_ownership():
    u = W.ElementContainerUtility()
    m = C.ElementContainerMatrix()
    for psd in range(2):
        a = C.ElementContainerArray()
        a.AddToHeader("PSDID", psd)
        for _ in range(2):
            p = spectrum([0, 10, 20], [2, 4], [1, 1])
            p.AddToHeader("PixelPosition", C.VecDouble([0.0, 0.0, 2000.0]))
            a.Add(p)
        m.Add(a)
    avg = u.GetAverage(m, C.VecInt4([0, 1]), C.VecInt4([0, 1]))
    assert avg.thisown
    assert list(avg.PutY()) == [2, 4] and list(avg.Put("Scaling")) == [2, 2]
    total = u.SumOfPixelNormalizedTof(m, 0, 1, 0, 1, 0.0, 18000.0, 2000.0)
    assert not total.thisown
    assert list(total.PutY()) == pytest.approx([8, 16])
    total.thisown = True  # the script takes it over, as the README says


# ---- powder averaging -------------------------------------------------------------

def powder_source(ei, angles, n=10):
    x = np.linspace(-5.0, 5.0, n + 1)
    arr = []
    for ang in angles:
        q = math.sqrt(2 * 0.482596368 * ei * (1 - math.cos(math.radians(ang))))
        arr.append(spectrum(x, np.full(n, q), np.ones(n), polar=ang))
    return matrix([("PSD", arr)], ei=ei)


def test_powder_averages_whole_pixels_by_elastic_q(capfd):
    m = powder_source(45.0, np.arange(4.0, 120.0, 0.5))
    cp = W.CalcPowder(m)
    del m
    gc.collect()
    r = cp.ToPowder(0.5, 5.5, 0.25)
    assert r.thisown
    assert "startQ: 0.5  endQ: 5.5  deltaQ: 0.25" in capfd.readouterr().out
    a = r(0)
    centres = list(a.PutHeaderPointer().PutDoubleVector("BinCenter"))
    assert len(centres) == a.PutSize() >= 15
    for j in range(a.PutSize()):
        q = a(j).PutY()[0]
        assert 0.5 <= q < 5.5
        # Each bin's mean elastic Q lies in one |Q| bin of the request.
        centre_q = math.sqrt(2 * 0.482596368 * 45 * (1 - math.cos(math.radians(centres[j]))))
        assert abs(centre_q - q) < 0.25
    auto = cp.ToPowderAutoBin(0.2)
    assert auto.PutHeaderPointer().PutString("SAMPLETYPE") == "Powder"


def test_powder_rect_gives_constant_q_cuts(capfd):
    m = powder_source(30.0, np.arange(3.0, 130.0, 1.0), n=20)
    r = W.CalcPowder(m).ToPowderRect(0.5, 5.0, 0.5)
    assert r.thisown
    a = r(0)
    assert a.PutSize() > 4
    for j in range(a.PutSize()):
        lo, hi = a(j).PutHeaderPointer().PutDoubleVector("XRANGE")
        assert hi - lo == pytest.approx(0.5)
    bad = W.CalcPowder(m).ToPowder(1.0, 2.0, 0.0)
    assert bad.PutSize() == 0
    assert "CalcPowder::ToPowder >> " in capfd.readouterr().out
