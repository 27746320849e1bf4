"""The on-disk four-dimensional matrix driven as a scientist would: synthetic
events with known sums, filled from Python lists and binary lists, cut and
dumped, checked against numpy; the export of projected points read back."""
import os
import re

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
# Grid: bins of 0.25 centred on 0 .. 1, the same, 0 .. 0.5, and 0.5 on -1 .. 1.
RANGES = ([0.0, 1.0, 0.25], [0.0, 1.0, 0.25], [0.0, 0.5, 0.25], [-1.0, 1.0, 0.5])
LO = np.array([-0.125, -0.125, -0.125, -1.25])
W = np.array([0.25, 0.25, 0.25, 0.5])
N = np.array([5, 5, 3, 5])


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    yield


def log(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def allocate(path, name="mat"):
    m = V.VelkarisD4Matrix()
    m.SetMaxSizeOfBlock(0.002)
    assert m.AllocateNewMat(*[list(r) for r in RANGES], ["H", "K", "L", "E"], ["rlu"] * 3 + ["meV"], str(path), name)
    return m


def events(n=4000, seed=3):
    rng = np.random.default_rng(seed)
    x = np.stack([rng.uniform(LO[k] - 0.1, LO[k] + N[k] * W[k] + 0.1, n) for k in range(4)])
    ii = rng.uniform(0.5, 5.0, n)
    ee = rng.uniform(0.1, 1.0, n)
    return x, ii, ee


def numpy_cells(x, ii, ee):
    """Sums per cell: intensity, squared error, count (float64)."""
    idx = np.floor((x.T - LO) / W).astype(int)
    inside = np.all((idx >= 0) & (idx < N), axis=1)
    flat = np.ravel_multi_index(idx[inside].T, N)
    size = int(np.prod(N))
    I = np.bincount(flat, ii[inside], size).reshape(N)
    E = np.bincount(flat, ee[inside] ** 2, size).reshape(N)
    Cn = np.bincount(flat, None, size).reshape(N)
    return I, E, Cn


def test_constants_lists_and_tuples(tmp_path, capfd):
    assert (V.VelkarisD4Matrix_ROTATE_AXIS_X, V.VelkarisD4Matrix_ROTATE_AXIS_Y, V.VelkarisD4Matrix_ROTATE_AXIS_Z) == (0, 1, 2)
    m = allocate(tmp_path)
    assert m.NumBin == (5, 5, 3, 5)
    assert m.index_of_blocks == (0, 2, 4, 5)
    assert m.name_of_blocks == ("mat_00000.bin", "mat_00002.bin", "mat_00004.bin")
    assert m.size_of_Ax == (180, 36, 12, 900)
    assert m.range_list[3] == (-1.25, 1.25, 0.5)
    assert m.ax_titles == ("H", "K", "L", "E") and m.ax_units[3] == "meV"
    assert len(m.fs_list) == 0 and m.isMatOpened() is False
    assert m.PutOpenedDataPath() == ("Not opened",)
    assert m.OpenMat(str(tmp_path), "mat.xml") and len(m.fs_list) == 3
    assert m.PutOpenedDataPath() == (str(tmp_path) + "/", "mat.xml")
    m._hwInfoForVirtualMatrix = C.VecDouble([50, 10, -20, 60])
    assert m._hwInfoForVirtualMatrix == (50, 10, -20, 60)
    # (code, block, offset), and the raw cells of a block never past its end.
    assert m._CalcIndex(1.0, 0.25, 0.5, 0.5) == (0, 1, 4 * 180 + 36 + 24 + 900)
    assert m._CalcIndex(9, 0, 0, 0)[0] == -1
    n, vals = m.GetPartOfD4Mat(2, 70, 1000)
    assert n == 5 and len(vals) == 15 and vals[0] == pytest.approx(1e30, rel=1e-6)
    assert m.GetPartOfD4Mat(7, 0, 1) == (-1, ())
    assert m.PutAxRange(0) == (0.0, 1.0, 0.25)


def test_fill_from_lists_and_binary_lists_agrees_with_numpy(tmp_path):
    x, ii, ee = events()
    (tmp_path / "a").mkdir()
    (tmp_path / "b").mkdir()
    a, b = allocate(tmp_path / "a"), allocate(tmp_path / "b")
    assert a.AddToMatFromPyList("lists", *[x[k].tolist() for k in range(4)], ii.tolist(), ee.tolist()) == 0
    vbin = str(tmp_path / "ev.vbin")
    b.SavePyListToBin(vbin, *[x[k].tolist() for k in range(4)], ii.tolist(), ee.tolist())
    assert b.isStatusOK() and os.path.getsize(vbin) == 24 * len(ii)
    assert b.AddToMatFromBin(vbin)
    assert a.PutFileComponents() == ("lists",) and b.PutFileComponents() == (vbin,)

    I, E, Cn = numpy_cells(x.astype(np.float32).astype(np.float64), ii, ee)
    for m in (a, b):
        outs = [C.VecDouble() for _ in range(6)]
        r = [[-9.0, 9.0]] * 4
        assert m.DumpD4MatIntoVect(*r, ["X", "Y", "Z", "T"], [], True, *outs)
        val = np.array(outs[4]).reshape(N)
        err = np.array(outs[5]).reshape(N)
        full = Cn > 0
        assert full.sum() > 200
        np.testing.assert_allclose(val[full], (I / np.where(full, Cn, 1))[full], rtol=2e-5)
        np.testing.assert_allclose(err[full], (np.sqrt(E) / np.where(full, Cn, 1))[full], rtol=2e-5)
        np.testing.assert_allclose(val[~full], 1e30, rtol=1e-6)

    # Two-dimensional cut over axes 0 and 3, integrating axes 1 and 2.
    eca = b.Slice2d([-9, 9], [-9, 9], [-9, 9], [-9, 9], ["X", "T", "T", "Y"], [])
    assert eca.PutSize() == 5
    Iq, Eq, Cq = I.sum(axis=(1, 2)), E.sum(axis=(1, 2)), Cn.sum(axis=(1, 2))
    for xb in range(5):
        ec = eca.Put(xb)
        np.testing.assert_allclose(ec.PutY(), Iq[xb] / Cq[xb], rtol=2e-5)
        np.testing.assert_allclose(ec.PutE(), np.sqrt(Eq[xb]) / Cq[xb], rtol=2e-5)
        assert len(ec.PutX()) == 6 and ec.PutHeaderPointer().PutDoubleVector("XRANGE")[0] == pytest.approx(LO[0] + xb * W[0])

    # Taking the list away restores the counts.
    b.SubtractFromMatByBin(vbin)
    assert b.isStatusOK() and b.PutFileComponents() == ()
    for p in zip(*x[:, :50]):
        pick = b.PickUpInten(*map(float, p))
        assert pick == (0.0, 0.0)


def test_twins_dispatch_and_failures_do_not_raise(tmp_path, capfd):
    m = allocate(tmp_path)
    lists = [[-1, 2], [-1, 2], [-1, 2], [-2, 2], ["X", "Y", "T", "T"], []]
    assert m.SliceMat(*lists) is True
    vecs = [C.VecDouble(v) for v in lists[:4]] + [C.StringVector(lists[4]), C.VecDouble()]
    assert m.SliceMat(*vecs) is None and m.isStatusOK()
    log(capfd)
    assert m.SliceMat([0, 1], [0, 1], [0, 1], [-1, 1], ["X", "T", "T", "T"], []) is False
    assert any("No axis takes the role Y" in l for l in log(capfd))
    empty = m.Slice2d([0, 1], [0, 1], [0, 1], [-1, 1], ["X", "Q", "T", "T"], [1, 2])
    assert empty.PutSize() == 0
    assert "ERROR : VelkarisD4Matrix >> Slice2d >> Failed. return empty ElementContainerArray." in log(capfd)
    ecm = m.Slice3d([0, 1], [0, 1], [0, 1], [-1, 1], ["X", "Y", "Z", "T"], [], ["H", "K", "L"])
    assert ecm.PutSize() == 5
    assert m.SliceMat3D(ecm, *vecs[:4], C.StringVector(["X", "Y", "Z", "T"]), C.VecDouble(), C.StringVector(["a"])) == -1
    assert m.PutSliceResults(5, 0) == (-1.0,)
    assert m.AddToMatFromPyList("bad", [0.1], [0.1, 0.2], [0.1], [0.1], [1.0], [1.0]) == -1
    assert any("AddToMatFromPyList > Cannot Add given lists to D4Mat 11,2,1,1" in l for l in log(capfd))
    assert m.AddToMatFromBin(str(tmp_path / "none.vbin")) is False
    assert m.AddToMatFromBinFolder(str(tmp_path / "none")) is False
    # A parameter file that cannot be written fails the allocation.
    bad = V.VelkarisD4Matrix()
    assert not bad.AllocateNewMat([0, 1], [0, 1], [0, 1], [0, 1], ["a"] * 4, [""] * 4, str(tmp_path / "no" / "dir"), "x")
    assert bad.DumpD4MatToFile([0, 1], [0, 1], [0, 1], [0, 1], ["X", "Y", "Z", "T"], [], str(tmp_path / "d.txt")) is False
    # The list form of the estimate gives a list.
    assert m.EstimateRangeOfVirtualMat([4, 4, 4, 90, 90, 90], [0, 0, 1], [1, 0, 0], [], list(np.eye(4).ravel()), [0]) == []


def projected_target(rng, n_spec=30, n_bin=20):
    m = C.ElementContainerMatrix()
    arr = C.ElementContainerArray()
    truth = []
    for s in range(n_spec):
        v = rng.uniform(-1.2, 1.2, (4, n_bin))
        y = rng.uniform(1, 10, n_bin)
        e = rng.uniform(0.1, 1, n_bin)
        ec = C.ElementContainer()
        ec.Add("hw", C.VecDouble(list(range(n_bin + 1))), "meV")
        ec.Add("Intensity", C.VecDouble(y.tolist()), "counts")
        ec.Add("Error", C.VecDouble(e.tolist()), "counts")
        ec.SetKeys("hw", "Intensity", "Error")
        for k, key in enumerate(("Vx", "Vy", "Vz", "Vw")):
            ec.Add(key, C.VecDouble(v[k].tolist()), "1/Ang")
        ec.AddToHeader("isHistogram", 0)
        arr.Add(ec)
        truth.append((v, y, e))
    m.Add(arr)
    return m, truth


def test_export_of_projected_points_round_trip(tmp_path):
    rng = np.random.default_rng(11)
    target, truth = projected_target(rng)
    calc = V.VelkarisSqeCalc2()
    calc.SetTarget(target)
    ax = C.VecDouble([-1.0, 1.0, 0.5])
    path = str(tmp_path / "exp.vbin")
    assert calc.ConvertToD4Mat(path, ax, ax, ax, ax, C.VecDouble([0, 0, 0, 0]), True) == 0
    rec = np.fromfile(path, dtype=np.float32).reshape(-1, 6)
    # numpy: the same cells (points on hi go to the last bin; axis 3 open at hi).
    lo, n = -1.25, 5
    v = np.concatenate([t[0] for t in truth], axis=1)
    y = np.concatenate([t[1] for t in truth])
    e = np.concatenate([t[2] for t in truth])
    keep = np.all((v[:3] >= lo) & (v[:3] <= 1.25), axis=0) & (v[3] >= lo) & (v[3] < 1.25)
    idx = np.minimum(np.floor((v[:, keep] - lo) / 0.5).astype(int), n - 1)
    flat = np.ravel_multi_index(idx, (n,) * 4)
    cnt = np.bincount(flat, minlength=n ** 4)
    si = np.bincount(flat, y[keep].astype(np.float32), n ** 4)
    se = np.bincount(flat, (e[keep] ** 2).astype(np.float32), n ** 4)
    assert len(rec) == np.count_nonzero(cnt)
    rec_idx = np.ravel_multi_index(np.round((rec[:, :4] - lo) / 0.5 - 0.5).astype(int).T, (n,) * 4)
    np.testing.assert_allclose(rec[:, 4], si[rec_idx] / cnt[rec_idx], rtol=1e-5)
    np.testing.assert_allclose(rec[:, 5], np.sqrt(se[rec_idx]) / cnt[rec_idx], rtol=1e-5)
    # The list fills a matrix of the same grid cell for cell.
    m = V.VelkarisD4Matrix()
    m.AllocateNewMat(ax, ax, ax, ax, C.StringVector(["a", "b", "c", "d"]), C.StringVector([""] * 4), str(tmp_path), "exp")
    assert m.isStatusOK() and m.AddToMatFromBin(path)
    for r in rec[:20]:
        got = m.PickUpInten(*[float(c) for c in r[:4]])
        assert got[0] == pytest.approx(r[4], rel=1e-6) and got[1] == pytest.approx(r[5], rel=1e-6)
