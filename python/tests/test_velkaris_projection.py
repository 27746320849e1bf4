"""Single-crystal projection and slicing, driven as a scientist would: a
synthetic cubic crystal measured on a ring of pixels, checked against numpy."""
import gc
import math
import re

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
A = 4.0  # cubic lattice constant, Angstrom


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    yield


def log(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def crystal_matrix(ei=30.0, npix=40, edges=None, rng=None):
    """Pixels on a cone of polar angles, energy-transfer histograms with
    random counts; the matrix header carries Ei (the crystal comes from the
    calculator)."""
    rng = rng or np.random.default_rng(5)
    edges = np.linspace(-5.0, 25.0, 31) if edges is None else edges
    m = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    angles = []
    for i in range(npix):
        polar, azim = 10.0 + 100.0 * i / npix, -60.0 + 7.0 * i
        y = rng.uniform(1, 100, len(edges) - 1)
        ec = C.ElementContainer()
        ec.Add("Energy", C.VecDouble(edges.tolist()), "meV")
        ec.Add("Intensity", C.VecDouble(y.tolist()), "counts")
        ec.Add("Error", C.VecDouble(np.sqrt(y).tolist()), "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([polar]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([azim]))
        arr.Add(ec)
        angles.append((polar, azim, y))
    m.Add(arr)
    m.AddToHeader("Ei", ei)
    return m, angles, edges


def expected_hkl(ei, polar, azim, edges, phi):
    """Independent numpy form: lab Q of each bin centre, turned by the
    goniometer step about Y, in units of 2 pi / a (U = c* along the beam,
    V = a* along Qx)."""
    conv = V.VelkarisUnitConverter()
    hw = 0.5 * (edges[1:] + edges[:-1])
    ki = math.sqrt(conv.EtoK2(ei))
    kf = np.sqrt((ei - hw) / conv.K2toE())
    p, a = math.radians(polar), math.radians(azim)
    q = np.stack([-kf * math.sin(p) * math.cos(a), -kf * math.sin(p) * math.sin(a), ki - kf * math.cos(p)])
    t = -math.radians(phi)
    c, s = math.cos(t), math.sin(t)
    rot = np.array([[c, 0, s], [0, 1, 0], [-s, 0, c]])
    return (rot @ q) * A / (2 * math.pi), hw


def cubic_calc(phi=0.0):
    c = V.VelkarisSqeCalc2()
    assert c.SetLatticeConstants([A, A, A, 90, 90, 90])
    assert c.SetUVvector([0, 0, 1], [1, 0, 0])
    assert c.SetRotationSteps("Y:%g" % phi)
    return c


def test_constants_and_attributes():
    for cls in (V.VelkarisSqeCalc2, V.VelkarisSqeCalc):
        assert (cls.ROTATE_AXIS_X, cls.ROTATE_AXIS_Y, cls.ROTATE_AXIS_Z) == (0, 1, 2)
    assert V.VelkarisSqeCalc2_ROTATE_AXIS_Y == 1 and V.VelkarisSqeCalc_ROTATE_AXIS_Z == 2
    assert V.VelkarisSqeCalcXtalParams.TOXML_ALL == 255 == V.VelkarisSqeCalcXtalParams_TOXML_ALL
    assert V.VelkarisSqeCalcXtalParams_TOXML_UBMATRIX == 32
    p = V.VelkarisSqeCalcXtalParams()
    assert (p.filePath, p.name, p.version) == ("XtalParam_sample.xml", "SampleName", "0.3")
    p.name, p.version, p.filePath = "Cu", "1.0", "cu.xml"
    assert (p.filePath, p.name, p.version) == ("cu.xml", "Cu", "1.0")
    c = V.VelkarisSqeCalc2()
    assert isinstance(c._LastConv3DMatrixElements, C.VecDouble) and len(c._LastConv3DMatrixElements) == 0
    c._LastConv3DMatrixElements = C.VecDouble([1.0, 2.0])
    assert list(c._LastConv3DMatrixElements) == [1.0, 2.0]
    assert tuple(c.PutInnerMatrix("R")) == (1, 0, 0, 0, 1, 0, 0, 0, 1)
    c.SetDebugMode()
    assert c.PutDebugMode()
    c.SetInstGeometry()
    assert c.isDirectGeometry()


def test_list_and_vector_forms(capfd):
    p = V.VelkarisSqeCalcXtalParams()
    assert p.SetLatticeConstants([3, 4.0, 5, 90, 90, 120])
    assert tuple(p.PutLatticeConsts()) == (3, 4, 5, 90, 90, 120)
    log(capfd)
    assert not p.SetLatticeConstants([3, 4.0, 5, 90, 90, True])
    assert "ERROR : VelkarisSqeCalcXtalParams::SetLatticeConstants >> Arguments must be list with size of 6" in log(capfd)
    assert p.SetLatticeConstants(C.VecDouble([1, 1, 1, 90, 90, 90]))
    assert p.SetUBMatrix([1, 0, 0, 0, 1, 0, 0, 0, 1])
    assert p.PutPriorigy()
    assert p.SetUVvector([1, 0, 0], [0, 1, 0])
    assert not p.PutPriorigy()
    assert p.SetProjectionAxes([1, 0, 0, 0, "H"], [0, 1, 0, 0, "K", "rlu"], [0, 0, 1, 0, "L"], [0, 0, 0, 1, "E", "meV"])
    assert tuple(p.PutViewAxesLabels()) == ("H", "K", "L", "E")
    assert p.SetSliceAxes(["x", -1, 1, 0.1], ["Y", 0, 10, 0.5], ["T", -0.1, 0.1], ["T", 0, 1, 2])
    assert tuple(p.PutAxRange(3)) == (0, 1, 1)
    assert p.SetDiagFolding([1.9, 2, 3]) and tuple(p.PutDiagFolding()) == (1, 2, 3)
    assert not p.SetDiagFolding("4", 0, 1)
    log(capfd)
    assert not p.SetSliceAxes(["X", 1, 2], ["Y", 0, 1, 1], ["T", 0, 1], ["T", 0, 1])
    assert any("the number of later objects must be 3 or 4" in l for l in log(capfd))

    c = V.VelkarisSqeCalc2()
    # A list reaches the list form only; the vector forms take VecDouble.
    with pytest.raises(TypeError):
        c.MakeProjectionMatrix([1.0] * 9, [], [1.0] * 9)
    with pytest.raises(TypeError):
        c.Projection([1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0])
    with pytest.raises(TypeError):
        c.Slice([0.0, 1, 1], [0.0, 1, 1], [0.0, 1], [0.0, 1], ["X", "Y", "T", "T"], [-1.0] * 4, True)
    m = c.MakeProjectionMatrix(C.VecDouble([A, A, A, 90, 90, 90]), C.VecDouble([0, 0, 1]), C.VecDouble([1, 0, 0]),
                               C.VecDouble(), C.VecDouble([1, 0, 0, 0, 1, 0, 0, 0, 1]))
    assert np.allclose(np.array(m).reshape(4, 4)[:3, :3], np.eye(3) * A / (2 * math.pi))
    ub = c.ConvToUBMatrix([A, A, A, 90, 90, 90], [0, 0, 1], [1, 0, 0])
    assert np.allclose(ub, np.eye(3).ravel() * 2 * math.pi / A)
    assert tuple(c.ConvToUVvector([A, A, A, 90, 90, 90], list(ub))) == (0, 0, 1, 1, 0, 0)
    log(capfd)
    assert c.ConvToUBMatrix([A, A, A, 90, 90, 90], [0, 0, 1], [0, 0, 2]) == ()
    assert any("V vector has no part perpendicular to U" in l for l in log(capfd))
    assert c.InverseMatrix(C.VecDouble([1, 2, 3, 1, 2, 3, 0, 1, 1])) == ()


def test_xml_file(tmp_path, capfd):
    p = V.VelkarisSqeCalcXtalParams()
    p.SetRotationSteps("X:10, Y:-5")
    text = p.PutXmlString()
    assert "<rotateSteps>X:10,Y:-5</rotateSteps>" in text
    path = str(tmp_path / "xtal.xml")
    assert p.SaveFile(path)
    q = V.VelkarisSqeCalcXtalParams()
    assert q.DecodeFromXml(path, V.VelkarisSqeCalcXtalParams.TOXML_ALL)
    assert tuple(q.PutRotateSteps()) == (0, 10, 1, -5)
    r = V.VelkarisSqeCalcXtalParams(path)  # a path is loaded through the file search
    assert tuple(r.PutRotateSteps()) == (0, 10, 1, -5) and r.filePath == ""
    assert not p.SaveFile(str(tmp_path / "missing" / "x.xml"))
    c = V.VelkarisSqeCalc2()
    assert c.LoadXtalParam(path)
    log(capfd)
    assert not c.LoadXtalParam("no_such_crystal.xml")
    assert "ERROR : VelkarisSqeCalcXtalParams::LoadFile >> File not found (no_such_crystal.xml)" in log(capfd)


@pytest.mark.parametrize("phi", [0.0, 35.0])
def test_projection_matches_numpy(phi, capfd):
    m, angles, edges = crystal_matrix()
    c = cubic_calc(phi)
    c.SetTarget(m)
    assert c.Projection([1, 0, 0, 0, "H"], [0, 1, 0, 0, "K"], [0, 0, 1, 0, "L"], [0, 0, 0, 1, "E", "meV"])
    assert "Message : VelkarisSqeCalc2 >> Projection :: Instrument of given data is directGeometry" in log(capfd)
    for i, (polar, azim, _) in enumerate(angles):
        hkl, hw = expected_hkl(30.0, polar, azim, edges, phi)
        ec = m(0, i)
        for r, key in enumerate(("Vx", "Vy", "Vz")):
            assert np.allclose(np.array(ec.PutList(key)), hkl[r], atol=1e-12, equal_nan=True), key
        assert np.array_equal(np.array(ec.PutList("Vw")), hw)
    q = c.PutQRange()
    assert isinstance(q, list) and len(q) == 8
    assert q[6] == pytest.approx(-4.5) and q[7] == pytest.approx(24.5)
    assert len(c._LastConv3DMatrixElements) == 9
    hdr = m.PutHeaderPointer()
    assert tuple(hdr.PutDoubleVector("SampleRotateSteps")) == (1, phi)


def test_slice_matches_numpy():
    m, angles, edges = crystal_matrix(npix=60)
    c = cubic_calc(20.0)
    c.SetTarget(m)
    c.Projection()  # the example view axes: Qa, Qb, Qc, hw
    width = edges[1:] - edges[:-1]
    pts, vals, errs = [], [], []
    for i, (polar, azim, y) in enumerate(angles):
        ec = m(0, i)
        pts.append(np.stack([np.array(ec.PutList(k)) for k in ("Vx", "Vy", "Vz", "Vw")]))
        vals.append(y / width)
        errs.append(np.sqrt(y) / width)
    pts, vals, errs = np.concatenate(pts, axis=1), np.concatenate(vals), np.concatenate(errs)

    # X = h, Y = hw, thickness on k and on |l| (folded at 0).
    c.Slice(["X", -1, 1, 0.1], ["T", -0.3, 0.3], ["T", 0.0, 0.5, 0], ["Y", 0, 20, 1.0], [])
    xs, ys = np.array(c.PutXArray()), np.array(c.PutYArray())
    d = np.array(c.PutDArray()).reshape(len(xs) - 1, len(ys) - 1)
    e = np.array(c.PutEArray()).reshape(d.shape)

    h, k, l, w = pts[0], pts[1], np.abs(pts[2]), pts[3]
    # Zero-centred grids: edges at odd multiples of half a width.
    assert xs[0] == pytest.approx(-1.05) and ys[0] == pytest.approx(-0.5)
    xf, yf = xs[0], ys[0]
    nx, ny = d.shape
    ix, iy = np.floor((h - xf) / 0.1), np.floor((w - yf) / 1.0)
    ok = (k >= -0.3) & (k < 0.3) & (l >= 0) & (l < 0.5) & (h >= xf) & (h <= xs[-1]) & (w >= yf) & (w <= ys[-1])
    ok &= (ix < nx) & (iy < ny)
    flat = (ix[ok] * ny + iy[ok]).astype(int)
    n = np.bincount(flat, minlength=nx * ny)
    s = np.bincount(flat, weights=vals[ok], minlength=nx * ny)
    s2 = np.bincount(flat, weights=errs[ok] ** 2, minlength=nx * ny)
    assert n.sum() > 50
    with np.errstate(invalid="ignore", divide="ignore"):
        want = np.where(n > 0, s / n, 1e100).reshape(d.shape)
        want_e = np.where(n > 0, np.sqrt(s2) / n, 0).reshape(d.shape)
    assert np.allclose(d, want, rtol=1e-12)
    assert np.allclose(e, want_e, rtol=1e-12)

    eca = C.ElementContainerArray()
    assert c.SetSlicedElementContainerArray(eca)
    assert eca.PutSize() == nx
    assert np.allclose(np.array(eca.PutPointer(3).PutYList()), d[3])
    assert eca.PutHeaderPointer().PutInt4("isHistogram") == 0


def test_target_kept_alive_and_refusals(capfd):
    c = cubic_calc()

    def attach():
        m, _, _ = crystal_matrix(npix=3)
        c.SetTarget(m)

    attach()
    gc.collect()
    assert len(c.Projection(C.VecDouble([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]))) == 16
    assert c.Put()(0, 0).CheckKey("Vx") == 1

    empty = V.VelkarisSqeCalc2()
    assert empty.PutQRange() == [0.0] * 8
    log(capfd)
    assert not empty.Projection()
    assert any(l.startswith("ERROR : VelkarisSqeCalc2:: Projection") for l in log(capfd))
    assert not empty.Slice(True)
    assert any("Slice >> no target" in l for l in log(capfd))
    eca = C.ElementContainerArray()
    assert not empty.SetSlicedElementContainerArray(eca)

    old = V.VelkarisSqeCalc("Inverted")
    assert not old.isDirectGeometry()
    assert len(old.CalcReciproLattice(C.VecDouble([A, A, A, 90, 90, 90]), C.VecDouble([0, 0, 1]),
                                      C.VecDouble([1, 0, 0]), 0.0)) == 9
