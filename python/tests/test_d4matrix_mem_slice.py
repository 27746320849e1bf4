"""A synthetic rotation scan projected onto view axes and sliced, checked
against numpy: the coordinates from the kinematics, the axis limits from
min/max, and the 2-D map from a histogram of the same points."""
import math

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

EDGES = np.array([-2.0, 0.0, 1.0, 4.0, 8.0])
EI = 45.0
VIEW = [1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0, 0, 0, 0, 0, 1.0]
LATTICE = [4.0, 4.0, 5.0, 90.0, 90.0, 90.0]


@pytest.fixture(autouse=True)
def quiet(monkeypatch):
    monkeypatch.setenv("VELKARIS_INST_CODE", "ABC")
    yield


def scan_matrix(run, npix=8):
    rng = np.random.default_rng(run)
    m = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    for i in range(npix):
        y = rng.uniform(1, 50, len(EDGES) - 1)
        ec = C.ElementContainer()
        ec.Add("Energy", C.VecDouble(EDGES.tolist()), "meV")
        ec.Add("Intensity", C.VecDouble(y.tolist()), "counts")
        ec.Add("Error", C.VecDouble(np.sqrt(y).tolist()), "counts")
        ec.SetKeys("Energy", "Intensity", "Error")
        ec.AddToHeader("PixelPosition", C.VecDouble([2.0 * math.cos(0.3 * i), 0.1 * i, 2.0 * math.sin(0.3 * i)]))
        ec.AddToHeader("PixelPolarAngle", C.VecDouble([5.0 + 12.0 * i, 0.5]))
        ec.AddToHeader("PixelAzimAngle", C.VecDouble([-30.0 + 4.0 * i, 1.5]))
        arr.Add(ec)
    m.Add(arr)
    m.AddToHeader("RUNNUMBER", str(run))
    m.AddToHeader("Ei", EI)
    return m


def scanned(memsave, angles=(0.0, 10.0, 20.0)):
    d4 = V.VelkarisD4Matrix2()
    assert d4.SetD4MatSampleInfo(LATTICE, [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 15.0])
    assert d4.SetD4MatProjectionAxesInfo(VIEW)
    d4.SetMemorySaving(memsave)
    for k, a in enumerate(angles):
        assert d4.ImportEcmStepByStep(scan_matrix(100 + k), a, "r%d" % k) == 0
    return d4


def record_coords(d4, i):
    rec = d4.PutD4matPointer().PutPointer(i)
    n = len(rec.Energy)
    vs = [C.VecFloat(n, 0.0) for _ in range(4)]
    d4._putQvectorsFromData(rec, *vs)
    return rec, [np.array(v, np.float64) for v in vs]


def kinematic_q(rec):
    """Q in the laboratory frame and the energy transfer of every point."""
    p = rec.NumOfPixels
    w = np.array(rec.Energy, np.float64)
    b = len(w) // p
    tt = np.repeat(np.array(rec.PolarAngles, np.float64), b)
    ph = np.repeat(np.array(rec.AzimAngles, np.float64), b)
    k2 = 1.0 / V.VelkarisUnitConverter().EtoK2(1.0)
    ki = math.sqrt(EI / k2)
    kf = np.sqrt((EI - w) / k2)
    return np.stack([-kf * np.sin(tt) * np.cos(ph), -kf * np.sin(tt) * np.sin(ph), ki - kf * np.cos(tt), w])


def test_projection_follows_the_kinematics_and_both_modes_agree():
    saving, stored = scanned(True), scanned(False)
    assert saving.Projection(VIEW) is True
    assert stored.Projection() is True
    for i in range(saving.PutSize()):
        rec, got = record_coords(saving, i)
        assert len(rec.Vx) == 0
        srec = stored.PutD4matPointer().PutPointer(i)
        for a, v in enumerate((srec.Vx, srec.Vy, srec.Vz, srec.Vw)):
            np.testing.assert_array_equal(np.array(v, np.float64), got[a])
        q = kinematic_q(rec)
        # The energy axis is untouched and |Q| is the same in every frame.
        np.testing.assert_array_equal(got[3], q[3].astype(np.float32))
        steps = [1.0, 15.0, 1.0, rec.PutHeaderPointer().PutDouble("D4mat2Ang")]
        vd = C.VecDouble
        M = np.array(V.VelkarisSqeCalc2().MakeProjectionMatrix(vd(LATTICE), vd([0, 0, 1.0]), vd([1.0, 0, 0]),
                                                               vd(steps), vd(VIEW)))
        np.testing.assert_allclose(np.stack(got), M.reshape(4, 4) @ q, rtol=2e-5, atol=2e-5)


def test_axis_limits_are_numpy_min_max_cached_and_listed():
    d4 = scanned(True)
    assert d4.Projection(VIEW)
    pts = np.concatenate([np.stack(record_coords(d4, i)[1]) for i in range(d4.PutSize())], axis=1)
    want = [x for a in range(4) for x in (pts[a].min(), pts[a].max())]
    assert list(d4.GetAxLimit()) == want
    assert d4.PutQRange() == want
    d4.AxLimit = C.VecDouble([])
    assert list(d4.GetAxLimit2()) == want
    # Axis 1 twice as long counts half as many of its units; the cache goes with the old axes.
    view2 = list(VIEW)
    view2[0] = 2.0
    assert d4.Projection(view2)
    assert len(d4.AxLimit) == 0
    lim = d4.GetAxLimit()
    assert lim[0] == pytest.approx(0.5 * want[0], rel=1e-6) and lim[1] == pytest.approx(0.5 * want[1], rel=1e-6)


def test_refusals_return_false_and_never_raise():
    d4 = scanned(False)
    assert d4.Projection([1.0] * 9) is False
    assert d4.Projection(C.VecDouble([1.0] * 9)) is False
    assert d4.Projection(5, C.VecDouble(VIEW)) is False
    rec = d4.PutD4matPointer().PutPointer(0)
    short = [C.VecFloat(3, 7.0) for _ in range(4)]
    d4._putQvectorsFromData(rec, *short)
    assert list(short[0]) == [7.0] * 3
    assert V.VelkarisD4Matrix2().PutQRange() == [0.0] * 8   # no data: eight zeros


def test_slice2d_matches_a_numpy_histogram():
    d4 = scanned(True)
    assert d4.Projection(VIEW)
    xs, ys, zs, ws, ins, ers = [], [], [], [], [], []
    for i in range(d4.PutSize()):
        rec, (x, y, z, w) = record_coords(d4, i)
        xs.append(x), ys.append(y), zs.append(z), ws.append(w)
        ins.append(np.array(rec.Intensity, np.float64)), ers.append(np.array(rec.Error, np.float64))
    x, y, z, w, I, E = (np.concatenate(a) for a in (xs, ys, zs, ws, ins, ers))
    xr, yr, zr, wr = [-1.5, 1.5, 0.25], [-3.0, 3.0], [-10.0, 10.0], [-2.0, 8.0, 1.0]
    units = ["rlu", "rlu", "rlu", "meV"]
    types = ["X", "T", "T", "Y"]
    eca = C.ElementContainerArray()
    ok = d4.Slice2d(eca, C.VecDouble(xr), C.VecDouble(yr), C.VecDouble(zr), C.VecDouble(wr),
                    C.StringVector(types), C.VecDouble([-1, -1, -1, -1]), C.StringVector(units))
    assert ok is True
    # Bins of the width centred on its multiples: edges at odd multiples of half a width.
    xe = np.arange(-1.625, 1.626, 0.25)
    ye = np.arange(-2.5, 8.51, 1.0)
    sel = (z >= -10) & (z < 10) & (y >= -3) & (y < 3)
    cnt, _, _ = np.histogram2d(x[sel], w[sel], bins=[xe, ye])
    s, _, _ = np.histogram2d(x[sel], w[sel], bins=[xe, ye], weights=I[sel])
    assert eca.PutSize() == len(xe) - 1
    got = np.array([list(eca.PutPointer(i).PutYList()) for i in range(eca.PutSize())])
    assert got.shape == cnt.shape
    filled = cnt > 0
    assert filled.sum() > 5
    np.testing.assert_allclose(got[filled], s[filled] / cnt[filled], rtol=1e-5)
    assert np.all(got[~filled] == 1e100)
    # The value-returning list form slices the same way.
    eca2 = d4.Slice2d(xr, yr, zr, wr, types, [-1, -1, -1, -1], units)
    assert eca2.PutSize() == eca.PutSize()
    np.testing.assert_array_equal(np.array(eca2.PutPointer(3).PutYList()), got[3])
    assert d4.Slice2d(xr, yr, zr, wr, types, [-1, -1, -1], units).PutSize() == 0
    assert eca.PutHeaderPointer().PutString("DRVQ_Y_KEY") == "ax4"


def stored_projection():
    d4 = scanned(False)
    assert d4.Projection(VIEW)
    pts, I, E = [], [], []
    for i in range(d4.PutSize()):
        rec = d4.PutD4matPointer().PutPointer(i)
        pts.append(np.stack([np.array(v, np.float64) for v in (rec.Vx, rec.Vy, rec.Vz, rec.Vw)]))
        I.append(np.array(rec.Intensity, np.float64))
        E.append(np.array(rec.Error, np.float64))
    return d4, np.concatenate(pts, axis=1), np.concatenate(I), np.concatenate(E)


def test_slice3d_and_inner_matrix_match_numpy_histograms():
    d4, p, I, E = stored_projection()
    ranges = [[-1.5, 1.5, 0.5], [-3.0, 3.0, 0.5], [-10.0, 10.0], [-2.0, 8.0, 2.0]]
    ecm = C.ElementContainerMatrix()
    assert d4._Slice3D(ecm, *(C.VecDouble(r) for r in ranges), C.StringVector(["X", "Y", "T", "Z"]),
                       C.VecDouble([-1, -1, -1, -1])) is True
    xe, ye, we = np.arange(-1.75, 1.76, 0.5), np.arange(-3.25, 3.26, 0.5), np.arange(-3.0, 9.01, 2.0)
    sel = (p[2] >= -10) & (p[2] < 10)
    h = (p[0][sel], p[1][sel], p[3][sel])
    cnt, _ = np.histogramdd(np.stack(h, 1), bins=[xe, ye, we])
    s, _ = np.histogramdd(np.stack(h, 1), bins=[xe, ye, we], weights=I[sel])
    got = np.array([[list(ecm.PutPointer(i).PutPointer(j).PutYList()) for j in range(len(ye) - 1)]
                    for i in range(len(xe) - 1)])
    assert got.shape == cnt.shape and (cnt > 0).sum() > 5
    np.testing.assert_allclose(got[cnt > 0], s[cnt > 0] / cnt[cnt > 0], rtol=1e-5)
    assert np.all(got[cnt == 0] == 0)
    same = d4.Slice3d(*ranges, ["X", "Y", "T", "Z"], [-1, -1, -1, -1])
    assert same.PutSize() == ecm.PutSize()

    vs = [C.VecDouble() for _ in range(6)]
    assert d4.PutSlicedD4MatrixToVectors(*vs) is False
    assert d4.MakeSlicedD4MatrixInner([-1.5, 1.5, 0.5], [-3.0, 3.0, 0.5], [-10.0, 10.0, 20.0], [-2.0, 8.0, 2.0],
                                      [-1, -1, -1, -1])
    assert d4.PutSlicedD4MatrixToVectors(*vs, False) is True
    ze = np.array([-10.0, 10.0])
    c4, _ = np.histogramdd(p.T, bins=[xe, ye, ze, we])
    s4, _ = np.histogramdd(p.T, bins=[xe, ye, ze, we], weights=I)
    inten = np.array(vs[4]).reshape(c4.shape)
    np.testing.assert_allclose(inten[c4 > 0], s4[c4 > 0], rtol=1e-5)
    assert np.all(np.array(vs[5]).reshape(c4.shape)[c4 == 0] == -1e-10)


def test_disk_export_and_difference_of_two_block_matrices(tmp_path):
    d4, p, I, E = stored_projection()
    r = [[-1.5, 1.5, 0.5], [-3.0, 3.0, 0.5], [-10.0, 10.0], [-2.0, 8.0, 2.0]]
    titles, units = ["H", "K", "L", "E"], ["rlu", "rlu", "rlu", "meV"]
    assert d4.AllocateD4MatOnDisk(*r, titles, units, str(tmp_path), "a.xml") is True
    assert d4.AllocateD4MatOnDisk(*r, titles, units[:3], str(tmp_path), "bad") is False
    cells = np.fromfile(tmp_path / "a_00000.bin", "<f4").reshape(-1, 3)
    lo = [-1.75, -3.25, -10.0, -3.0]
    w = [0.5, 0.5, 20.0, 2.0]
    n = [7, 13, 1, 6]
    assert len(cells) == np.prod(n)
    ok = E > 0
    idx = [np.floor((p[a] - lo[a]) / w[a]).astype(int) for a in range(4)]
    for a in range(3):
        ok &= (idx[a] >= 0) & (idx[a] < n[a])
    ok &= (idx[3] >= 0) & (idx[3] < n[3])
    flat = ((idx[3] * n[0] + idx[0]) * n[1] + idx[1]) * n[2] + idx[2]
    want_i = np.bincount(flat[ok], weights=I[ok], minlength=len(cells))
    want_e = np.bincount(flat[ok], weights=(E[ok] ** 2), minlength=len(cells))
    want_c = np.bincount(flat[ok], minlength=len(cells))
    np.testing.assert_allclose(cells[:, 0], want_i, rtol=1e-5)
    np.testing.assert_allclose(cells[:, 1], want_e, rtol=1e-5)
    np.testing.assert_array_equal(cells[:, 2], want_c)

    calc = V.D4MatrixCalc()
    calc.OpenMat1(str(tmp_path), "a.xml")
    calc.OpenMat2(str(tmp_path), "a.xml")
    calc.CalcBetweenTwo("-", 1.0, 0.5, str(tmp_path), "d")
    out = np.fromfile(tmp_path / "d_00000.bin", "<f4").reshape(-1, 3)
    full = want_c > 0
    np.testing.assert_allclose(out[full, 0], 0.5 * want_i[full] / want_c[full], rtol=1e-5)
    np.testing.assert_allclose(out[full, 1], 1.25 * want_e[full] / want_c[full] ** 2, rtol=1e-5)
    assert np.all(out[~full, 0] == np.float32(1e30))
    reopened = V.VelkarisD4Matrix()
    assert reopened.OpenMat(str(tmp_path), "d.xml")


def test_exports_round_trip_and_virtual_matrix():
    d4 = scanned(False, angles=(0.0, 10.0))
    ecm = C.ElementContainerMatrix()
    assert d4.ExportDataAsEcm(ecm, 1) is True
    rec = d4.PutD4matPointer().PutPointer(1)
    b = len(rec.Energy) // rec.NumOfPixels
    first = ecm.PutPointer(0).PutPointer(0)
    np.testing.assert_array_equal(np.array(first.PutYList()), np.array(rec.Intensity)[:b])
    # Corrected intensities go back into the record, nothing else moves.
    energy = list(rec.Energy)
    doubled = [2.0 * v for v in first.PutYList()]
    corrected = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    ec = C.ElementContainer()
    ec.Add("Intensity", C.VecDouble(doubled))
    ec.Add("Error", C.VecDouble([1.0] * b))
    arr.Add(ec)
    corrected.Add(arr)
    assert d4.ReplaceIntensityWithEcm(corrected, 1) is True
    np.testing.assert_allclose(np.array(rec.Intensity)[:b], np.array(doubled, np.float32))
    assert list(rec.Energy) == energy
    sbs = C.ElementContainerMatrix()
    assert d4.ExportEcmFromStepByStep(sbs, 1) is True
    assert sbs.PutHeaderPointer().PutDouble("D4mat2Ang") == 10.0
    assert d4.ExportEcmFromStepByStep(sbs, 5) is False
    virt = V.VelkarisD4Matrix2()
    assert virt.MakeVirtualD4Mat2(scan_matrix(1), C.VecDouble([0.0, 5.0, 10.0]), C.StringVector(["a", "b", "c"]))
    assert virt.PutSize() == 3
    assert virt.MakeVirtualD4Mat2(scan_matrix(1), C.VecDouble([]), C.StringVector([])) is False
    assert virt.PutSize() == 3


def test_one_continuous_rotation_case_lands_projected_in_its_slot():
    d4 = V.VelkarisD4Matrix2()
    assert d4.SetD4MatSampleInfo(LATTICE, [0.0, 0.0, 1.0], [1.0, 0.0, 0.0], [1.0, 15.0])
    d4.AllocateD4MatPseudoOnLine(2)
    m = scan_matrix(3)
    assert d4.ImportEcmContRot(m, 1, 4.0) is False          # no view axes yet
    assert d4.SetD4MatProjectionAxesInfo(VIEW)
    assert d4.ImportEcmContRot(m, 3, 4.0) is False          # no such slot
    assert d4.ImportEcmContRot(m, 2, 4.0, 0) is True
    rec = d4.PutD4matPointer().PutPointer(1)
    want = np.concatenate([np.array(m.PutPointer(0).PutPointer(i).PutYList()) for i in range(8)])
    np.testing.assert_allclose(np.array(rec.Intensity), want, rtol=1e-6)
    assert len(rec.Vx) == len(want) and set(rec.Energy) == {0.0}
    # The energy axis of the view is the energy transfer of each bin.
    centres = 0.5 * (EDGES[1:] + EDGES[:-1])
    np.testing.assert_allclose(np.array(rec.Vw), np.tile(centres, 8), rtol=1e-6)


def test_list_forms_take_axes_through_the_crystal_parameters():
    d4, p, I, E = stored_projection()
    eca = C.ElementContainerArray()
    assert d4.Slice2d(eca, ["X", -1.5, 1.5, 0.25], ["T", -3.0, 3.0], ["T", -10.0, 10.0], ["Y", -2.0, 8.0, 1.0], [],
                      ["rlu", "rlu", "rlu", "meV"]) is True
    ref = d4.Slice2d([-1.5, 1.5, 0.25], [-3.0, 3.0], [-10.0, 10.0], [-2.0, 8.0, 1.0], ["X", "T", "T", "Y"],
                     [-1, -1, -1, -1], ["rlu", "rlu", "rlu", "meV"])
    assert eca.PutSize() == ref.PutSize() > 0
    for i in range(ref.PutSize()):
        assert list(eca.PutPointer(i).PutYList()) == list(ref.PutPointer(i).PutYList())
    assert d4.Slice2d(eca, ["X", -1.5, 1.5, 0.25], ["T", -3.0, 3.0], ["T", -10.0, 10.0], ["Y", -2.0, 8.0, 1.0], [],
                      ["rlu"]) is False
    ecm = C.ElementContainerMatrix()
    assert d4.Slice3d(ecm, ["X", -1.5, 1.5, 0.5], ["Y", -3.0, 3.0, 0.5], ["T", -10.0, 10.0],
                      ["Z", -2.0, 8.0, 2.0], []) is True
    assert ecm.PutSize() == 7 and ecm.PutPointer(0).PutSize() == 13


def test_list_forms_refuse_what_is_not_a_list(capfd):
    d4 = V.VelkarisD4Matrix2()
    r, types = [0.0, 1.0, 1.0], ["X", "Y", "Z", "T"]
    cases = [
        ("Slice2d", lambda: d4.Slice2d(5, r, r, r, ["X", "Y", "T", "T"], [-1, -1, -1, -1], ["", "", "", ""])),
        ("Slice3d", lambda: d4.Slice3d(r, r, r, r, types, "folding")),
    ]
    for name, call in cases:
        capfd.readouterr()
        assert call().PutSize() == 0, name
        out = capfd.readouterr()
        assert "VelkarisD4Matrix2::%s >> arguments must be python-list" % name in out.out + out.err, name
