"""Container arithmetic, pixel averaging and the two slicers, driven from Python
on synthetic data whose answer is known."""
import gc
import math

import numpy as np
import pytest

import KoltaCore as K
import KoltaYXA as Y

MASK = 1e100


def spectrum(x, y, e, keys=("X", "Y", "E")):
    ec = K.ElementContainer()
    ec.Add(keys[0], [float(v) for v in x])
    ec.Add(keys[1], [float(v) for v in y])
    ec.Add(keys[2], [float(v) for v in e])
    ec.SetKeys(*keys)
    return ec


def grid(values, errors=None, keys=("TOF", "Intensity", "Error")):
    """One detector per row of values, one pixel per column, histograms of two
    bins holding value and value + 1."""
    m = K.ElementContainerMatrix()
    for d, row in enumerate(values):
        a = K.ElementContainerArray()
        a.AddToHeader("DETID", 100 + d)
        for p, v in enumerate(row):
            e = 0.5 if errors is None else errors[d][p]
            a.Add(spectrum([0, 1, 2], [v, v + 1], [e, e], keys))
        m.Add(a)
    return m


def ys(c):
    return np.array([list(ec.PutY()) for ec in c])


# ---- ArrayOperation -----------------------------------------------------------

def test_calculate_takes_every_kind_of_right_operand():
    op = Y.ArrayOperation()
    m = grid([[1, 2, 3], [4, 5, 6]])
    truth = np.array([[[1, 2], [2, 3], [3, 4]], [[4, 5], [5, 6], [6, 7]]], float)

    assert op.Calculate(m, "*", 2.0)
    truth *= 2
    assert op.Calculate(m, "+", [1, 2, 3])                      # value i to child i of every array
    truth += np.array([1, 2, 3])[None, :, None]
    assert op.Calculate(m, "-", K.VecDouble([1.0, 2.0]), False)  # value i to every child of array i
    truth -= np.array([1, 2])[:, None, None]
    assert op.Calculate(m, "/", [[1, 2, 4], [1, 1, 2]])          # one list per array
    truth /= np.array([[1, 2, 4], [1, 1, 2]], float)[:, :, None]
    r = spectrum([0, 1, 2], [10, 20], [0, 0])
    assert op.Calculate(m, "+", r)
    truth += np.array([10, 20])
    a = m(0)
    assert op.Calculate(a, "-", m(1))
    got = np.array([ys(m(0)), ys(m(1))])
    truth[0] -= truth[1]
    assert np.allclose(got, truth)


def test_quadrature_errors_of_a_spectrum_operand():
    op = Y.ArrayOperation()
    a = grid([[3, 4]])(0)
    assert op.Calculate(a, "+", spectrum([0, 1, 2], [1, 1], [1.2, 1.2]))
    assert np.allclose([list(ec.PutE()) for ec in a], math.hypot(0.5, 1.2))


def test_refusals_print_and_return_false(capfd):
    op = Y.ArrayOperation()
    m = grid([[1, 2], [3, 4]])
    before = np.array([ys(m(0)), ys(m(1))])
    cases = [
        (lambda: op.Calculate(m, "add", 1.0), "ArrayOperation>> Unavailable operator\n"),
        (lambda: op.Calculate(m, "+", [1, 2, 3]), "ArrayOperation>> Size error\n"),
        (lambda: op.Calculate(m, "+", [[1, 2], [3]]), "ArrayOperation>> Size error\n"),
        (lambda: op.Calculate(m, "+", K.ElementContainer()), "ArrayOperation>> Key error: right operand\n"),
    ]
    for call, line in cases:
        capfd.readouterr()
        assert call() is False
        assert capfd.readouterr().out == line
    assert np.array_equal(np.array([ys(m(0)), ys(m(1))]), before)


def rebin_counts(edges, counts, onto):
    """Content of a histogram on the bins of onto, each source bin shared in
    proportion to its overlap (numpy, independent of the core's re-binning)."""
    edges, counts, onto = (np.asarray(v, float) for v in (edges, counts, onto))
    out = np.zeros(len(onto) - 1)
    for k in range(len(out)):
        lo, hi = onto[k], onto[k + 1]
        overlap = np.clip(np.minimum(edges[1:], hi) - np.maximum(edges[:-1], lo), 0.0, None)
        out[k] = np.sum(counts * overlap / np.diff(edges))
    return out


def test_background_on_a_coarser_grid_keeps_the_whole_common_range():
    # Pixels on 0..4000 us in 100 us bins; a background on 0, 2000, 4500 us
    # covers all of it, but its last edge inside 0..4000 is 2000.
    tof = np.arange(0.0, 4001.0, 100.0)
    counts = np.arange(1.0, len(tof))
    m = K.ElementContainerMatrix()
    for d in range(2):
        a = K.ElementContainerArray()
        for p in range(3):
            a.Add(spectrum(tof, counts * (d + p + 1), np.ones(len(counts)), ("TOF", "Intensity", "Error")))
        m.Add(a)
    bx, by = [0.0, 2000.0, 4500.0], np.array([50.0, 25.0])
    background = spectrum(bx, by, [1.0, 1.0], ("TOF", "Intensity", "Error"))
    assert Y.ArrayOperation().Calculate(m, "-", background) is True
    onto = [0.0, 2000.0, 4000.0]
    want_bg = rebin_counts(bx, by, onto)                 # 50 and 25 x 2000/2500
    for d in range(2):
        for p in range(3):
            ec = m(d, p)
            assert list(ec.PutX()) == onto, (d, p)
            want = rebin_counts(tof, counts * (d + p + 1), onto) - want_bg
            assert np.allclose(ec.PutY(), want), (d, p)
            # every count of the pixel is still there
            assert sum(ec.PutY()) + want_bg.sum() == pytest.approx(counts.sum() * (d + p + 1))


# ---- AverageElementContainerMatrix ----------------------------------------------

def test_average_and_sum_against_numpy_with_masks():
    rng = np.random.default_rng(7)
    values = rng.normal(10, 2, size=(3, 5))
    errors = rng.uniform(0.5, 1.0, size=(3, 5))
    errors[1, 2] = -1.0                               # masked bins of one pixel
    m = grid(values.tolist(), errors.tolist())
    m(2, 4).AddToHeader("MASKED", 1)                  # a masked pixel
    keep = np.ones((3, 5), bool)
    keep[2, 4] = False
    ok = keep & (errors >= 0)

    ave = Y.AverageElementContainerMatrix(m)
    r = ave.GetAverage()
    assert isinstance(r, K.ElementContainer)
    for b, shift in enumerate((0.0, 1.0)):
        v = (values + shift)[ok]
        assert r.PutY()[b] == pytest.approx(v.mean())
        assert r.PutE()[b] == pytest.approx(math.sqrt((errors[ok] ** 2).sum()) / ok.sum())
    assert r.PutHeader().PutInt4("MASKED") == 0

    s = Y.AverageElementContainerMatrix(m, [0, 1], [0, 2]).GetSum()
    assert s.PutY()[0] == pytest.approx(values[0, 0] + values[1, 2])
    assert s.PutE()[0] < 0                            # the masked bin marks the sum


def test_averaging_constructors_and_selections(capfd):
    m = grid([[1, 3], [5, 7]])
    forms = [
        Y.AverageElementContainerMatrix(),
        Y.AverageElementContainerMatrix(1),
        Y.AverageElementContainerMatrix(m),
        Y.AverageElementContainerMatrix(m, [1, 1], [0, 1]),
        Y.AverageElementContainerMatrix(m, K.VecUInt4([1, 1]), K.VecUInt4([0, 1]), 1),
    ]
    forms[0].SetTarget(m)
    forms[1].SetTarget(m)
    forms[1].SetPoints([1, 1], [0, 1])
    expect = [4.0, 6.0, 4.0, 6.0, 6.0]
    for av, y0 in zip(forms, expect):
        assert av.GetAverage().PutY()[0] == pytest.approx(y0)
    capfd.readouterr()
    bad = Y.AverageElementContainerMatrix(m, [2], [0])
    r = bad.GetAverage()
    assert r.PutSize() == 0
    assert "AverageElementContainerMatrix::GetAverage Failed. " in capfd.readouterr().err


def test_averaging_keeps_its_target_alive():
    av = Y.AverageElementContainerMatrix(grid([[2, 4]]))
    gc.collect()
    assert av.GetAverage().PutY()[0] == pytest.approx(3.0)


# ---- YxaArraySlicer -------------------------------------------------------------

def index_map(columns=10, rows=100):
    a = K.ElementContainerArray()
    for c in range(columns):
        a.Add(spectrum(range(rows + 1), [100.0 * c + r for r in range(rows)], [1.0] * rows,
                       ("TOF", "Intensity", "Error")))
    return a


def test_rectangular_cuts_by_value_and_by_region():
    s = Y.YxaArraySlicer(index_map())
    gc.collect()
    ec = s.CutAlongX(20.0, 30.0)
    assert list(ec.PutX()) == list(range(11))
    assert np.allclose(ec.PutY(), [100.0 * c + 24.5 for c in range(10)])
    assert ec.PutHeader().PutString("Label") == "Ave of 20.000 to 30.000"

    y = s.CutAlongY(2.5, 4.5, False)
    assert y.PutY()[10] == pytest.approx(210 + 310 + 410)

    s.ClearClipRegion()                               # a one-call cut leaves its own region
    s.SetClipRegion(0, 0, 2, 100)
    s.SetClipRegion(5, 10, 7, 20)
    cuts = s.CutAlongX(True)
    assert isinstance(cuts, K.ElementContainerArray) and cuts.PutSize() == 2
    out = K.ElementContainerArray()
    assert s.ExecInteg(out, False, 0) is True and out.PutSize() == 2
    assert s.ExecInteg(True, 1).PutSize() == 2

    d = s.CutDiagonal(0.0, 0.0, 3.0, 4.0, 1.0, 1.0)
    assert list(d.PutX()) == [0, 1, 2, 3, 4, 5]
    assert s.CutDiagonal(0.0, 0.0, 3.0, 4.0, 1.0, 0.0).PutSize() == 0      # a bin of 0 is refused
    s.ClearClipRegion()
    s.SetClipRegion(0, 0, 9, 9)
    assert s.CutDiagonal(1.0, 1.0).PutSize() == 1


@pytest.mark.parametrize("call", [
    lambda s: s.CutAlongX(float("nan"), 30.0),
    lambda s: s.CutAlongX(20.0, float("nan")),
    lambda s: s.CutAlongX(float("-inf"), 30.0),
    lambda s: s.CutAlongY(float("nan"), 4.5),
    lambda s: s.CutAlongY(2.5, float("inf")),
    lambda s: s.CutDiagonal(0.0, 0.0, float("nan"), 4.0, 1.0, 1.0),
])
def test_bounds_that_are_no_finite_numbers_are_refused(capfd, call):
    s = Y.YxaArraySlicer(index_map())
    capfd.readouterr()
    cut = call(s)
    assert cut.PutSize() == 0 and list(cut.PutKeys()) == []
    err = capfd.readouterr().err.splitlines()
    assert err[0].endswith("SetClipRegion > Range error!!")
    assert err[-1].endswith("> return empty ElementContainer")
    s.SetClipRegion(0.0, float("nan"), 2.0, 100.0)     # nothing stored
    assert s.CutAlongX(True).PutSize() == 0


def test_diagonal_cut_against_numpy():
    """Every cell whose centre lies within half the width of the line goes to
    the nearest position along it; cells up to half a bin before the start
    go to position 0."""
    rng = np.random.default_rng(5)
    ncol, nrow = 12, 9
    val = rng.uniform(1.0, 5.0, (ncol, nrow))
    err = rng.uniform(0.1, 0.5, (ncol, nrow))
    err[4, 3] = -1.0                                       # a masked point
    a = K.ElementContainerArray()
    for c in range(ncol):
        a.Add(spectrum(np.arange(nrow + 1) * 0.5, val[c], err[c], ("TOF", "Intensity", "Error")))
    s = Y.YxaArraySlicer(a)
    cx, cy = np.meshgrid(np.arange(ncol) + 0.5, np.arange(nrow) * 0.5 + 0.25, indexing="ij")
    for (x0, y0, x1, y1), width, bin_, average in (((1.0, 0.3, 10.0, 4.0), 1.2, 0.7, True),
                                                   ((9.0, 4.2, 2.0, 0.1), 0.9, 1.1, False)):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy)
        n = int(math.ceil(length / bin_)) + 1
        px, py = cx - x0, cy - y0
        t = (px * dx + py * dy) / length
        near = (np.abs(dx * py - dy * px) / length <= width / 2) & (err >= 0)
        k = np.floor((t + bin_ / 2) / bin_)
        take = near & (k >= 0) & (k < n)
        k = k[take].astype(int)
        s_ = np.bincount(k, val[take], n)
        v_ = np.bincount(k, err[take] ** 2, n)
        c_ = np.bincount(k, minlength=n)
        assert (c_ > 0).sum() >= n // 2 and c_.max() > 1         # the fixture reaches most positions
        want_y = np.where(c_ > 0, s_ / np.maximum(c_, 1) if average else s_, MASK)
        want_e = np.where(c_ > 0, np.sqrt(v_) / np.maximum(c_, 1) if average else np.sqrt(v_), -1.0)
        cut = s.CutDiagonal(x0, y0, x1, y1, width, bin_, average)
        assert np.allclose(cut.Put("Xval"), np.arange(n) * bin_)
        assert np.allclose(cut.Put("Intensity"), want_y, rtol=1e-12, atol=0)
        assert np.allclose(cut.Put("Error"), want_e, rtol=1e-12, atol=0)


def test_mask_rectangle_blanks_the_cut(capfd):
    s = Y.YxaArraySlicer(index_map())
    s.SetMask(3, 0, 5, 100)
    assert capfd.readouterr().out == "YxaArraySlicer::SetMask > _numMask= 1\n"
    y = np.array(s.CutAlongX(0.0, 100.0).PutY())
    assert np.all(y[2:6] == MASK) and np.all(y[[0, 1, 6, 7, 8, 9]] < MASK)
    s.ClearMask()
    assert np.all(np.array(s.CutAlongX(0.0, 100.0).PutY()) < MASK)


def powder(angles, ei, intensity):
    """Energy-transfer spectra of a powder at the given angles (degrees) whose
    intensity is a function of |Q| at the bin centre."""
    k2 = 1.0 / 2.0721248362853326
    edges = np.linspace(-5.0, 20.0, 51)
    centres = (edges[1:] + edges[:-1]) / 2
    a = K.ElementContainerArray()
    a.AddToHeader("SAMPLETYPE", "Powder")
    a.AddToHeader("Ei", float(ei))
    for ang in angles:
        ki, kf = math.sqrt(ei * k2), np.sqrt((ei - centres) * k2)
        q = np.sqrt(ki * ki + kf * kf - 2 * ki * kf * math.cos(math.radians(ang)))
        ec = spectrum(edges, intensity(q), [0.01] * len(centres), ("Energy", "Intensity", "Error"))
        ec.AddToHeader("PixelPolarAngle", K.VecDouble([float(ang), 0.5]))
        a.Add(ec)
    return a


def test_powder_q_cut_recovers_a_function_of_q(capfd):
    a = powder(np.arange(5.0, 120.0, 0.5), 45.0, lambda q: 1.0 + q * q)
    s = Y.YxaArraySlicer(a)
    assert "This is Powder data with Energy axis." in capfd.readouterr().out
    s.SetQbin(0.1)
    cut = s.CutAlongX(0.0, 5.0)
    q = np.array(cut.PutX())
    centres = (q[1:] + q[:-1]) / 2
    y = np.array(cut.PutY())
    inside = (y < MASK) & (centres > 1.0) & (centres < 5.0)
    assert inside.sum() > 20
    assert np.allclose(y[inside], 1.0 + centres[inside] ** 2, rtol=0.03)
    assert np.allclose(centres / 0.1, np.round(centres / 0.1))
    angle = cut.PutHeader().PutDoubleVector("PixelPolarAngle")
    assert len(angle) == 2 and 5.0 < angle[0] < 120.0

    # Along energy at a fixed |Q| band the value is that of the band.
    e = s.CutAlongY(3.0, 3.2)
    ey = np.array(e.PutY())
    assert np.allclose(ey[ey < MASK], 1.0 + 3.1 ** 2, rtol=0.03)


# ---- YxaMatrixSlicer ------------------------------------------------------------

def tof_matrix(nd=4, npix=6, nt=20):
    m = K.ElementContainerMatrix()
    for d in range(nd):
        a = K.ElementContainerArray()
        a.AddToHeader("DETID", 200 + d)
        for p in range(npix):
            a.Add(spectrum(range(nt + 1), [10.0 * d + p + t for t in range(nt)], [1.0] * nt,
                           ("TOF", "Intensity", "Error")))
        m.Add(a)
    return m


def test_detector_map_against_numpy():
    s = Y.YxaMatrixSlicer(tof_matrix())
    gc.collect()
    out = K.ElementContainerArray()
    assert s.GetPlaneAsDetectMap(out, "", "", "TOF", [4.0, 8.0]) is True
    got = ys(out)
    d, p = np.meshgrid(np.arange(4), np.arange(6), indexing="ij")
    assert np.allclose(got, 10.0 * d + p + 5.5)          # TOF bins 4 ... 7
    assert s.PutDetectMapIndex(3, 5) == (3, 5)
    assert s.PutDetectMapIndex(9, 0) == ()

    line = s.GetLine([0, 2], [3, 2], 1.0, 0.5)
    assert list(line.PutX()) == [0, 1, 2, 3]
    assert np.allclose(line.PutY(), [10.0 * k + 2 + 5.5 for k in range(4)])
    assert s.PutAllAxesRanges() == (0.0, 3.0, 0.0, 5.0, 0.0, 20.0)


def test_plane_forms_and_refusals(capfd):
    s = Y.YxaMatrixSlicer()
    s.SetTarget(tof_matrix())
    gc.collect()
    assert s.SetAxes("DETID", "", "TOF")
    out = K.ElementContainerArray()
    assert s.Slice(out, [200, 0, 10], [1, 0, 0], [0, 1, 0], [200, 203, 1], [0, 5, 1], 1.0) is True
    assert out.PutSize() == 4
    assert out(1).PutY()[2] == pytest.approx(10 + 2 + 9.5)   # TOF bin centres 9.5 and 10.5; one side counts

    plane = s.GetPlane(K.VecDouble([200, 0, 10]), K.VecDouble([201, 0, 10]), K.VecDouble([200, 1, 10]), 1.0, 1.0,
                       K.VecDouble([200, 203]), K.VecDouble([0, 5]), 2.0)
    assert isinstance(plane, K.ElementContainerArray) and plane.PutSize() == 4
    assert plane.thisown

    capfd.readouterr()
    assert s.Slice(out, [0, 0], [1, 0, 0], [0, 1, 0], [0, 1, 1], [0, 1, 1], 1.0) is False
    assert capfd.readouterr().err == "YxaMatrixSlicer::Slice > org is invalid.\n"
    assert s.GetPlane(out, [0, 0, 0], [], [0, 1, 0], 1.0, 1.0, [], [0, 1], 1.0) is False
    assert capfd.readouterr().err == ("YxaMatrixSlicer::GetPlane > x cannot be converted.\n"
                                      "YxaMatrixSlicer::GetPlane > xrange cannot be converted.\n")
    assert s.GetPlane(out, [0, 0, 0], [1, 0, 0], [2, 0, 0], 1.0, 1.0, [0, 1], [0, 1], 1.0) is False
    assert "3 points are on a same line." in capfd.readouterr().err
    assert s.GetPlane(out, [0, 0, 0], [1, 0, 0], [0, 1, 0], 0.0, 1.0, [0, 1], [0, 1], 1.0) is False
    assert capfd.readouterr().err == "YxaMatrixSlicer::Slice > xrange is invalid.\n"
    assert s.GetLine([], [1, 1], 1.0, 1.0).PutSize() == 0
    assert capfd.readouterr().err == "YxaMatrixSlicer::GetLine > start cannot be converted.\n"
    assert s.GetLine([0, 0], [], 1.0, 1.0).PutSize() == 0
    assert capfd.readouterr().err == "YxaMatrixSlicer::GetPlane > end cannot be converted.\n"
    assert s.GetPlaneAsDetectMap(out, "", "", "TOF", []) is False
    assert capfd.readouterr().err == "YxaMatrixSlicer::GetPlaneAsDetectMap > zrange cannot be converted.\n"


def test_lent_plane_stays_alive():
    s = Y.YxaMatrixSlicer()
    plane = K.ElementContainerArray()
    plane.AddToHeader("U", K.VecDouble([0.0, 1.0]))
    plane.Add(spectrum([0, 1], [5, 6], [1, 1]))
    plane.Add(spectrum([0, 1], [7, 8], [1, 1]))
    s.SetPlane(plane)
    del plane
    gc.collect()
    line = s.GetLine([0, 0], [1, 0], 1.0, 0.5)
    assert list(line.PutY()) == [5.0, 7.0]
