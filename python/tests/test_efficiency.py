"""Cross sections, the gas-tube efficiency and the detector-efficiency
correction, driven as a script would: synthetic tubes and spectra with known
efficiencies, checked against numpy."""
import math
import os
import struct

import numpy as np
import pytest

import KoltaCore as C
import KoltaYXA as Y

HERE = os.path.dirname(os.path.abspath(__file__))
TUBES = os.path.join(HERE, "..", "..", "facility", "efficiency", "tests", "data", "DetectorInfo_tubes.xml")
BUILD = os.path.dirname(os.path.dirname(os.path.abspath(Y.__file__)))


@pytest.fixture(autouse=True)
def database(monkeypatch, tmp_path):
    monkeypatch.setenv("KOLTA_PATH", BUILD)
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.delenv("YXASOFT_PATH", raising=False)


def e_to_lambda(e):
    return 9.044567 / np.sqrt(e)


def tube_manager(name="PSD3He10atm"):
    m = Y.YxaScatAbsoBodyManager(TUBES)
    assert m.Status
    assert m.SetDetName(name)
    return m


def matrix(ei, pixels):
    """One array of pixels, each (position, energy-transfer edges, y, e)."""
    m = C.ElementContainerMatrix()
    m.PutHeaderPointer().Add("Ei", float(ei))
    arr = C.ElementContainerArray()
    for pos, x, y, e in pixels:
        ec = C.ElementContainer()
        ec.Add("Energy", [float(v) for v in x], "meV")
        ec.Add("Intensity", [float(v) for v in y], "counts")
        ec.Add("Error", [float(v) for v in e], "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        if pos is not None:
            ec.AddToHeader("PixelPosition", C.VecDouble([float(v) for v in pos]))
        arr.Add(ec)
    m.Add(arr)
    return m


def test_records_constants_and_manager_fields():
    assert (Y.slab, Y.cylinder, Y.column, Y.undefined) == (0, 1, 2, 3)
    info = Y.ScatAbsoInfo()
    assert info.form == Y.slab and info.rl == 0.0 and len(info.atomname) == 0
    info.rl = 0.0127
    info.atomname.push_back("Al")
    info.initialize()
    assert info.form == Y.undefined and info.rl == 0.0 and len(info.atomname) == 0

    m = tube_manager()
    assert m._XML_NAME_NISTDATA == "NistXsectData.xml"
    assert m.isDebug is False
    assert list(m.wallInfo.atomname) == ["Fe", "Cr", "Ni", "Mn"]
    assert m.detectorInfo.totalDensity == pytest.approx(10 * 101325 / 1.38064852e-23 / 300)
    assert list(m._Xtable_name)[:4] == ["Fe", "Cr", "Ni", "Mn"]
    assert m.GetAtomicWeight("3He") == pytest.approx(3.016029)
    assert not hasattr(m, "Initialize") and not hasattr(m, "_SetDefaultNistData")


def test_cross_sections_leave_as_tuples_in_cpp_order():
    m = tube_manager()
    energy = 25.3 * 1.6021766208e-22
    ba, wa, ws = m.GetSigmaFromVelocityRule(m.wallInfo, m.detectorInfo, energy)
    da, wa2, ws2 = m.GetSigmas(energy)
    assert (da, wa2, ws2) == (ba, wa, ws)
    assert da == pytest.approx(5333e-28, rel=1e-3)  # 3He absorption near 2200 m/s
    assert ws > wa  # a steel wall scatters more than it absorbs
    # A one-character str is the kind; an unknown kind gives 0.
    assert m.GetAtomSigmaFromVelocityRule("3He", "a", 2200.0) == pytest.approx(5333e-28)
    assert m.GetAtomSigmaWithLambda("Fe", "s", 1.8) == pytest.approx(11.62e-28)
    assert m.Status is True


def test_unknown_kind_or_atom_clears_the_status(capfd):
    for call in [lambda m: m.GetAtomSigmaWithEnergy("Fe", "x", 10.0),
                 lambda m: m.GetAtomSigmaWithLambda("Fe", "", 1.8),
                 lambda m: m.GetAtomSigmaWithEnergy("Zz", "a", 10.0)]:
        m = tube_manager()
        assert m.Status is True
        assert call(m) == 0.0
        assert m.Status is False
        # The manager still answers known kinds afterwards.
        assert m.GetAtomSigmaWithLambda("Fe", "s", 1.8) == pytest.approx(11.62e-28)
    assert "error exit" in capfd.readouterr().err


def test_formula_tools():
    m = tube_manager()
    info = C.VecDouble()
    assert m._GetAtomInfo("10B", info)
    assert list(info)[4] == 3835.0 and list(info)[5] == 2200.0
    parts = Y.VecPairStringDouble()
    assert m._Transform("Al2-O3", parts)
    assert [(p[0], p[1]) for p in parts] == [("Al", 2.0), ("O", 3.0)]
    assert m.GetMolecularWeight("Al2-O3") == pytest.approx(2 * 26.981538 + 3 * 15.9994)
    assert m.GetNumberDensity("Al2-O3", 3.98) == pytest.approx(3.98 / 101.9612 * 6.022140857e23, rel=1e-6)


def test_tube_efficiency_against_numpy_integral():
    m = tube_manager("AlTube")
    energy = 40.0
    da, wa, ws = m.GetSigmas(energy * 1.6021766208e-22)
    rd, ri, rw = m.detectorInfo.rl, m.detectorInfo.rs, m.wallInfo.rl
    n_he, n_w, t = m.detectorInfo.totalDensity, m.wallInfo.totalDensity, m.wallInfo.ratioT
    for theta in (0.0, 25.0, 50.0):
        c = math.cos(math.radians(theta))
        x = (np.arange(400000) + 0.5) / 400000
        chord = np.sqrt(1 - x * x)
        outer = np.sqrt(rw * rw - rd * rd * x * x) / c
        inner = np.sqrt(np.clip(ri * ri - x * x * rd * rd, 0, None))
        miss = x * rd > ri
        gas = np.where(miss, 2 * rd * chord / c, 2 * rd * chord / c - 2 * inner / c)
        wall = np.where(miss, outer - gas / 2, outer - rd * chord / c)
        f = (1 - np.exp(-n_he * da * gas)) * np.exp(-n_w * (t * ws + wa) * wall) * rd / rw
        assert m.GetEfficiency(energy, theta) == pytest.approx(f.mean(), abs=2e-4)
        assert m.CalcEfficiencyDetector(theta, da, ws, wa) == m.GetEfficiency(energy, theta)


def test_correction_constructors_and_search_folders(tmp_path, capfd):
    c = Y.YxaDetectorEfficiencyCorrection()
    assert c.PutApproximateDataRange() == ()
    assert "PutApproximateDataRange : EffiApproxBox is empty" in capfd.readouterr().out
    c.SetXmlPath(str(tmp_path))
    c.SetXmlPath([os.path.dirname(TUBES)])
    assert c.Initialize("DetectorInfo_tubes.xml", "AlTube")
    with pytest.raises(TypeError):
        c.SetXmlPath([1, 2])
    assert Y.YxaDetectorEfficiencyCorrection(TUBES, "AlTube", "", "").GetEfficiency(30.0, 0.0) > 0.5
    assert Y.YxaDetectorEfficiencyCorrection(TUBES, "AlTube").GetEfficiency(30.0, 0.0) > 0.5
    missing = Y.YxaDetectorEfficiencyCorrection(str(tmp_path / "none.dat"))
    out = capfd.readouterr().out
    assert "YxaDetectorEfficiencyCorrection:: Fails to load approximate data :" + str(tmp_path / "none.dat") in out
    assert missing.PutApproximateDataRange() == ()


def test_table_file_and_execute_match_numpy_bilinear(tmp_path):
    maker = Y.YxaDetectorEfficiencyCorrection(TUBES, "PSD3He10atm")
    path = str(tmp_path / "eff.dat")
    assert maker.MakeApproximateData(path, 5.0, 100.0, 190, 0.0, 90.0, 90)
    raw = open(path, "rb").read()
    assert raw[64:74] == b"5,100,190\n" and raw[128:136] == b"0,90,90\n"
    length = int(raw[192:256].split(b"\0")[0])
    table = np.frombuffer(raw[256 + length:], dtype="<f8").reshape(191, 91)

    corr = Y.YxaDetectorEfficiencyCorrection(path)
    rng = corr.PutApproximateDataRange()
    assert rng[1:] == pytest.approx((100.0, 191, 0.0, 91.0, 91))
    assert corr.GetEfficiencyApproximateVal(100.0, 0.0) == table[0, 0]

    # Pixels at known elevations, energy transfers across the table.
    rs = np.random.default_rng(7)
    ei = 120.0
    edges = np.linspace(20.0, 110.0, 31)          # Ef from 100 down to 10 meV
    pixels, thetas = [], []
    for k in range(12):
        theta = rs.uniform(0.0, 80.0)
        pos = (2.0 * math.cos(math.radians(theta)), 2.0 * math.sin(math.radians(theta)), 0.0)
        y = rs.uniform(10, 100, 30)
        pixels.append((pos, edges, y, np.sqrt(y)))
        thetas.append(theta)
    ecm = matrix(ei, pixels)
    assert corr.Execute(ecm) is None

    lam0 = e_to_lambda(100.0)
    dlam = (e_to_lambda(5.0) - lam0) / 190
    ef = ei - 0.5 * (edges[:-1] + edges[1:])
    for k, (pos, x, y, e) in enumerate(pixels):
        u = (e_to_lambda(ef) - lam0) / dlam
        v = np.full_like(u, thetas[k])
        i, j = np.floor(u).astype(int), np.floor(v).astype(int)
        fu, fv = u - i, v - j
        i1, j1 = np.minimum(i + 1, 190), np.minimum(j + 1, 90)
        eff = ((1 - fu) * (1 - fv) * table[i, j] + (1 - fu) * fv * table[i, j1]
               + fu * (1 - fv) * table[i1, j] + fu * fv * table[i1, j1])
        got = np.array(ecm.PutPointer(0).PutPointer(k).PutYList())
        np.testing.assert_allclose(got, y / eff, rtol=1e-9)
        np.testing.assert_array_equal(np.array(ecm.PutPointer(0).PutPointer(k).PutEList()), e)  # errors stay


def test_replace_and_reduction_subclass(tmp_path, monkeypatch):
    import KoltaVelkaris as V
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    user, base = tmp_path / "user", tmp_path / "base"
    (user / "ana" / "xml").mkdir(parents=True)
    (base / "SYN" / "ana" / "xml").mkdir(parents=True)
    monkeypatch.setenv("VELKARIS_USR_DIR", str(user))
    monkeypatch.setenv("VELKARIS_INST_CODE", "SYN")
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(base))
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(tmp_path / "data"))
    maker = V.VelkarisDetectorEfficiencyCorrection(TUBES, "AlTube")
    assert isinstance(maker, Y.YxaDetectorEfficiencyCorrection)
    # Found in the user's parameter folder by name.
    assert maker.MakeApproximateData(str(user / "ana" / "xml" / "al.dat"), 10.0, 80.0, 70, 0.0, 60.0, 60)
    c = V.VelkarisDetectorEfficiencyCorrection("al.dat")
    assert len(c.PutApproximateDataRange()) == 6
    assert c.LoadDataFile("al.dat") and not c.LoadDataFile("absent.dat")
    assert V.VelkarisDetectorEfficiencyCorrection().PutApproximateDataRange() == ()
    assert not V.VelkarisDetectorEfficiencyCorrection(123456, "AlTube").GetEfficiency(30.0, 0.0)

    ecm = matrix(50.0, [((2.0, 0.0, 0.0), [0.0, 10.0, 20.0], [5.0, 5.0], [1.0, 1.0])])
    assert c.ReplaceWithEfficiency(ecm) is None
    eff = ecm.PutPointer(0).PutPointer(0).PutYList()
    assert eff[0] == pytest.approx(maker.GetEfficiency(45.0, 0.0), abs=2e-3)
    assert eff[1] == pytest.approx(maker.GetEfficiency(35.0, 0.0), abs=2e-3)
    assert ecm.PutHeaderPointer().PutInt4("isHistogram") == 0


def test_failed_initialize_leaves_no_half_made_managers(monkeypatch, capfd):
    # A team of three: before the mend the first slot kept a manager that
    # never read its detector and the other two none.
    monkeypatch.setenv("YXA_MULTH", "3")
    c = Y.YxaDetectorEfficiencyCorrection(TUBES, "PSD3He10atm")
    assert c.GetEfficiency(30.0, 0.0) > 0.5
    assert c.Initialize(TUBES, "NoSuchTube") is False
    assert c.GetEfficiency(30.0, 0.0) == 0.0
    assert c.MakeApproximateData(os.devnull, 5.0, 100.0, 10, 0.0, 90.0, 9) is False
    # Without managers every pixel is left as it was and masked alike,
    # whichever thread took it.
    edges = np.linspace(0.0, 20.0, 11)
    pixels = [((2.0, 0.1 * k, 0.0), edges, np.full(10, 5.0), np.full(10, 2.0)) for k in range(9)]
    ecm = matrix(60.0, pixels)
    c.Execute(ecm)
    for k in range(9):
        ec = ecm.PutPointer(0).PutPointer(k)
        assert list(ec.PutYList()) == [5.0] * 10
        assert list(ec.PutEList()) == [-2.0] * 10
    capfd.readouterr()
    # A good detector afterwards makes a whole team again.
    assert c.Initialize(TUBES, "PSD3He10atm") is True
    assert c.GetEfficiency(30.0, 0.0) > 0.5
