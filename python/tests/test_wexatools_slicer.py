"""Point conversion and the two-dimensional map slicer of the tools module,
driven from numpy arrays with answers worked out independently in numpy."""
import gc

import numpy as np
import pytest

import KoltaCore as C
import KoltaWEXAtools as W

SIG = " in M2Slicer::SetData(PyObject*,PyObject*,PyObject*,PyObject*,PyObject*,int) "
MAKE = " in M2Slicer::MakeMatrixFromPyObject(PyObject*,PyObject*,unsigned int&,unsigned int&)"


def histogram(x, y, e, scaling=None):
    ec = C.ElementContainer()
    ec.Add("TOF", [float(v) for v in x])
    ec.Add("Intensity", [float(v) for v in y])
    ec.Add("Error", [float(v) for v in e])
    ec.SetKeys("TOF", "Intensity", "Error")
    if scaling is not None:
        ec.Add("Scaling", [float(v) for v in scaling])
    return ec


# ---- histogram to points ---------------------------------------------------

def test_points_from_unequal_bins_keep_counts_and_target(capfd):
    rng = np.random.default_rng(3)
    x = np.cumsum(rng.uniform(0.1, 2.0, 41))
    y = rng.uniform(0, 50, 40)
    e = np.sqrt(y)
    s = rng.uniform(0.5, 3, 40)
    conv = W.HistogramBinToPointWexa(histogram(x, y, e, s))
    gc.collect()  # the converter keeps its spectrum alive
    assert isinstance(conv, C.ManipulatorBaseElementContainer)
    w = np.diff(x)
    np.testing.assert_allclose(conv.PutX(), (x[1:] + x[:-1]) / 2)
    np.testing.assert_allclose(conv.PutYList(), y / w)
    np.testing.assert_allclose(conv.PutEList(), e / w)
    np.testing.assert_allclose(np.array(conv.PutY()) * conv.PutS(), y * s, rtol=1e-12)
    assert isinstance(conv.PutSList(), list)
    np.testing.assert_array_equal(conv.PutXo(), x)
    assert conv.Put() is not None and list(conv.Put().PutX()) == list(x)

    empty = W.HistogramBinToPointWexa()
    assert list(empty.PutX()) == [] and empty.PutYList() == []
    assert capfd.readouterr().out == "HistogramBinToPointWexa >> Convert() is needed.\n" * 2
    empty.SetTarget(histogram([0, 1, 3], [2, 4], [1, 2]))
    gc.collect()
    empty.Convert()
    assert empty.PutXList() == [0.5, 2.0] and empty.PutSList() == [1.0, 1.0]


# ---- slice container -------------------------------------------------------

def test_slice_container_from_sequences_and_copies():
    for seq in (list, tuple, lambda v: C.VecDouble([float(a) for a in v])):
        sc = W.SliceContainer(seq([0, 1, 2]), seq([4, 9]), seq([4, 9]), seq([2, 0]), 0.0, 1.0, 2.0)
        assert sc.PutYList() == [2.0, 0.0] and sc.PutErList() == [1.0, 0.0]
        assert (sc.PutFp(), sc.PutMp(), sc.PutEp()) == (0.0, 1.0, 2.0)
    got = sc.PutXList()
    got[0] = 99.0
    assert sc.PutXList() == [0.0, 1.0, 2.0]
    sc.SetCountData([5, 6], [1], [1], [1])
    assert sc.PutXList() == [0.0, 1.0, 2.0, 5.0, 6.0]
    with pytest.raises(TypeError):
        W.SliceContainer([0, 1], ["a"], [1], [1], 0, 0, 0)
    with pytest.raises(TypeError):
        sc.SetCountData(np.zeros(2), [1], [1], [1])
    assert W.SliceContainer().PutXList() == []


# ---- map slicer ------------------------------------------------------------

def shared_grid(rows, cols, seed=5):
    rng = np.random.default_rng(seed)
    xe = np.concatenate([[0.0], np.cumsum(rng.uniform(0.5, 1.5, cols))])
    ye = np.concatenate([[0.0], np.cumsum(rng.uniform(0.5, 1.5, rows))])
    X, Y = np.meshgrid(xe, ye)
    ct = rng.uniform(1, 10, (rows, cols))
    er = rng.uniform(0.1, 1, (rows, cols))
    sc = rng.uniform(0.5, 2, (rows, cols))
    return xe, ye, X, Y, ct, er, sc


def test_slices_match_numpy_weighted_means_and_integrals(capfd):
    xe, ye, X, Y, ct, er, sc = shared_grid(30, 40)
    s = W.M2Slicer()
    assert s.SetData(ct, er, sc, X, Y, 0) is True
    assert capfd.readouterr().out == ""
    lo, hi = ye[5] + 0.01, ye[17] - 0.01  # rows 5 .. 16
    band = slice(5, 17)
    avg = s.XSliceAverage(lo, (lo + hi) / 2, hi, 0.0)
    w = sc[band]
    np.testing.assert_allclose(avg.PutYList(), (w * ct[band]).sum(0) / w.sum(0), rtol=1e-12)
    np.testing.assert_allclose(avg.PutErList(), np.sqrt(((w * er[band]) ** 2).sum(0)) / w.sum(0), rtol=1e-12)
    np.testing.assert_allclose(avg.PutXList(), xe)
    h = np.diff(ye)[band][:, None]
    integ = s.XSliceIntegrate(lo, (lo + hi) / 2, hi, 0.0)
    np.testing.assert_allclose(integ.PutYList(), (ct[band] * h).sum(0), rtol=1e-12)
    np.testing.assert_allclose(integ.PutErList(), np.sqrt(((er[band] * h) ** 2).sum(0)), rtol=1e-12)
    assert (integ.PutFp(), integ.PutEp()) == (ye[5], ye[17])

    lo, hi = xe[3] + 0.02, xe[21] - 0.02  # columns 3 .. 20
    colw = np.diff(xe)[3:21][None, :]
    ys = s.YSliceAverage(lo, lo + 1, hi, 0.0)
    wy = sc[:, 3:21]
    np.testing.assert_allclose(ys.PutYList(), (wy * ct[:, 3:21]).sum(1) / wy.sum(1), rtol=1e-12)
    yi = s.YSliceIntegrate(lo, lo + 1, hi, 0.0)
    np.testing.assert_allclose(yi.PutYList(), (ct[:, 3:21] * colw).sum(1), rtol=1e-12)
    assert s.ModeAverage() == 0 and s.ModeIntegral() == 1


def overlap_matrix(old, new):
    """Share of each old bin that falls in each new bin."""
    lo = np.maximum(old[None, :-1], new[:-1, None])
    hi = np.minimum(old[None, 1:], new[1:, None])
    return np.clip(hi - lo, 0, None) / np.diff(old)[None, :]


def test_rebinned_profile_matches_an_overlap_matrix():
    xe, ye, X, Y, ct, er, sc = shared_grid(10, 60, seed=8)
    s = W.M2Slicer()
    s.SetData(ct, er, sc, X, Y, 0)
    width = 2.0
    r = s.XSliceAverage(ye[4] + 0.01, ye[4] + 0.02, ye[4] + 0.03, width)  # row 4 alone
    edges = np.array(r.PutXList())
    centres = (edges[1:] + edges[:-1]) / 2
    np.testing.assert_allclose(centres / width, np.round(centres / width), atol=1e-9)
    assert edges[0] <= xe[0] and edges[-1] >= xe[-1]
    O = overlap_matrix(xe, edges)
    num, den = O @ (ct[4] * sc[4]), O @ sc[4]
    np.testing.assert_allclose(r.PutYList(), num / den, rtol=1e-10)


def sheared_grid(rows, cols, shear, seed=11):
    rng = np.random.default_rng(seed)
    ye = np.arange(rows + 1, dtype=float)
    X = np.arange(cols + 1, dtype=float)[None, :] + shear * ye[:, None]
    Y = np.repeat(ye[:, None], cols + 1, axis=1)
    ct = rng.uniform(1, 5, (rows, cols))
    er = rng.uniform(0.1, 0.5, (rows, cols))
    sc = rng.uniform(0.5, 1.5, (rows, cols))
    return X, Y, ct, er, sc


def clipped_overlap(X, i, j, lo, hi, samples=4000):
    """Area of cell (i, j) between lo and hi by the midpoint rule over its height."""
    t = (np.arange(samples) + 0.5) / samples
    left = X[i, j] + (X[i + 1, j] - X[i, j]) * t
    right = X[i, j + 1] + (X[i + 1, j + 1] - X[i, j + 1]) * t
    return np.clip(np.minimum(right, hi) - np.maximum(left, lo), 0, None).mean()


def test_distorted_band_matches_clipped_trapezoids():
    X, Y, ct, er, sc = sheared_grid(6, 12, 0.37)
    s = W.M2Slicer()
    assert s.SetData(ct, er, sc, X, Y, 1)
    lo, hi = 3.3, 7.9
    avg = s.YSliceAverage(lo, 5.0, hi, 0.0)
    integ = s.YSliceIntegrate(lo, 5.0, hi, 0.0)
    for i in range(6):
        a = np.array([clipped_overlap(X, i, j, lo, hi) for j in range(12)])
        np.testing.assert_allclose(avg.PutYList()[i], (a * sc[i] * ct[i]).sum() / (a * sc[i]).sum(), rtol=1e-6)
        np.testing.assert_allclose(integ.PutYList()[i], (a * ct[i]).sum(), rtol=1e-6)
    assert (avg.PutFp(), avg.PutMp(), avg.PutEp()) == (lo, 5.0, hi)
    line_a = s.YSliceAverage(4.2, 4.2, 4.2, 0.0)
    line_i = s.YSliceIntegrate(4.2, 4.2, 4.2, 0.0)
    assert line_a.PutYList() == line_i.PutYList()


@pytest.mark.parametrize("convert", [
    lambda a: a.astype(np.float32),
    lambda a: a.astype(np.float16),
    lambda a: a.astype(np.longdouble),
    lambda a: a.astype(">f8"),
    lambda a: a.astype(">f4"),
    lambda a: np.ascontiguousarray(a.T).T,           # a transposed view
    lambda a: np.ascontiguousarray(a[::-1, ::-1])[::-1, ::-1],  # a reversed view
    lambda a: np.repeat(a, 2, axis=1)[:, ::2],       # a strided view
])
def test_views_and_element_types_read_like_a_double_copy(convert):
    rng = np.random.default_rng(2)
    # Values every type holds exactly (multiples of 1/8 below 64).
    ct = rng.integers(0, 512, (7, 9)) / 8.0
    er = rng.integers(1, 8, (7, 9)) / 8.0
    sc = rng.integers(1, 8, (7, 9)) / 4.0
    X, Y = np.meshgrid(np.arange(10.0), np.arange(8.0) / 2)
    ref, other = W.M2Slicer(), W.M2Slicer()
    assert ref.SetData(ct, er, sc, X, Y, 0)
    assert other.SetData(*(convert(a) for a in (ct, er, sc, X, Y)), 0)
    for args in ((0.4, 1.0, 2.6, 0.0, 0), (0.4, 1.0, 2.6, 0.0, 1), (0.0, 1.0, 3.5, 2.0, 0)):
        assert other.XSlice(*args).PutYList() == ref.XSlice(*args).PutYList()
        assert other.YSlice(*args).PutYList() == ref.YSlice(*args).PutYList()


def test_refused_arrays_print_their_lines(capfd):
    good = np.ones((3, 4))
    X, Y = np.meshgrid(np.arange(5.0), np.arange(4.0))

    class Sub(np.ndarray):
        pass

    cases = [
        ([[1.0] * 4] * 3, "error at PyArray_Check" + MAKE),
        (good.view(Sub), "error at PyArray_Check" + MAKE),
        (np.ones((3, 4, 1)), "error at PyArray_NDIM" + MAKE),
        (np.ones((3, 4), dtype=np.int64), "error at checing PyArrayObject.nd" + MAKE),
        (np.ones((3, 4), dtype=np.complex128), "error at checing PyArrayObject.nd" + MAKE),
        (np.ones((3, 4), dtype=object), "error at checing PyArrayObject.nd" + MAKE),
        (np.ones((0, 4)), None),  # a zero dimension: refused without a line of its own
    ]
    s = W.M2Slicer()
    for bad, line in cases:
        assert s.SetData(bad, good, None, X, Y, 0) is False
        want = ("" if line is None else line + "\n") + "error at making of CtMat" + SIG + "\n"
        assert capfd.readouterr().out == want
        assert s.XSliceAverage(0, 1, 2, 0) is None
        assert capfd.readouterr().out == "data is not prepared\n"
    assert s.SetData(good, np.ones((4, 3)), None, X, Y, 0) is False
    assert capfd.readouterr().out == "error at making of ErMat" + SIG + "\n"
    assert s.SetData(good, good, np.ones((2, 2)), X.T, Y, 0) is False
    assert capfd.readouterr().out == "warning: no scaling data\nerror at making of XMat" + SIG + "\n"
    assert s.SetData(good, good, None, X, None, 0) is False
    assert capfd.readouterr().out == "warning: no scaling data\nerror at making of YMat" + SIG + "\n"
    assert s.SetData(good, good, good, X, Y, 0) is True
    assert s.XSlice(2, 1, 3, 0, 0) is None
    assert capfd.readouterr().out == "error at checking slice range in XSlice\n"
    assert s.YSlice(2, 1, 3, 0, 0) is None
    assert capfd.readouterr().out == ""


def test_corners_running_downwards_and_bands_beside_the_map_are_refused(capfd):
    xe, ye, X, Y, ct, er, sc = shared_grid(4, 5)
    s = W.M2Slicer()
    # A reversed view of the X corners runs downwards: refused, not sliced
    # into zeros of weight -1.
    for x, y, name in ((X[:, ::-1], Y, "XMat"), (X, Y[::-1, :], "YMat")):
        assert s.SetData(ct, er, sc, x, y, 0) is False
        assert capfd.readouterr().out == "error at making of %s%s\n" % (name, SIG)
        assert s.YSliceIntegrate(xe[1], xe[2], xe[3], 0.0) is None
    assert s.SetData(ct, er, sc, X, Y, 0) is True
    capfd.readouterr()
    for lo, hi in ((xe[-1] + 1, xe[-1] + 2), (xe[0] - 2, xe[0] - 1)):   # beside the map: no border column
        assert s.YSliceAverage(lo, lo, hi, 0.0) is None
        assert capfd.readouterr().out == "error at checking slice range in YSlice\n"
    assert s.XSliceAverage(ye[0], ye[1], ye[2], float("inf")) is None
    assert capfd.readouterr().out == "error at checking slice width in XSlice\n"
    assert s.YSliceAverage(xe[0], xe[1], xe[2], 1e-12) is None
    assert capfd.readouterr().out == "error at checking slice width in YSlice\n"


def test_slices_are_owned_by_their_proxies():
    xe, ye, X, Y, ct, er, sc = shared_grid(4, 5)
    s = W.M2Slicer()
    s.SetData(ct, er, sc, X, Y, 0)
    r = s.XSliceAverage(ye[0], ye[1], ye[3], 0)
    assert r.thisown
    del s
    gc.collect()
    assert len(r.PutYList()) == 5
