"""The total-scattering merge from Python: a matrix of pixels at known
geometry, merged by L sin(theta) and checked against numpy doing the same
delay, d axis, re-binning and quadrature sum."""
import gc
import os
import tempfile

import numpy as np
import pytest

import KoltaCore as C
import KoltaJOV as J
from childrun import assert_child_ok

L1 = 18000.0


def make_matrix(n_det, n_pix, rng):
    h = C.HeaderBase()
    h.Add("L1", L1)
    h.Add("DATAPROCESSED", C.StringVector(["Histogram"]))
    ecm = C.ElementContainerMatrix(h)
    truth = []
    tof = np.linspace(2000.0, 20000.0, 61)
    for i in range(n_det):
        eca = C.ElementContainerArray()
        eca.AddToHeader("PSDID", 100 + i)
        for j in range(n_pix):
            tt = np.radians(30.0 + 2.5 * i + 0.4 * j)
            l2 = 2000.0 + 20.0 * j
            pos = [l2 * np.sin(tt), 0.0, l2 * np.cos(tt)]
            y = rng.uniform(0, 100, 60)
            e = np.sqrt(y) + 0.5
            ec = C.ElementContainer()
            ec.Add("TOF", tof.tolist(), "microsecond")
            ec.Add("Intensity", y.tolist(), "neutrons")
            ec.Add("Error", e.tolist(), "neutrons")
            ec.SetKeys("TOF", "Intensity", "Error")
            ec.AddToHeader("PIXELID", 1000 * i + j)
            ec.AddToHeader("PixelPosition", C.VecDouble(pos))
            eca.Add(ec)
            truth.append(dict(i=i, j=j, tt=tt, l2=l2, y=y, e=e, tof=tof))
        ecm.Add(eca)
    return ecm, truth


def rebin(old, y, e, new):
    lo = np.maximum(old[None, :-1], new[:-1, None])
    hi = np.minimum(old[None, 1:], new[1:, None])
    share = np.clip(hi - lo, 0, None) / np.diff(old)[None, :]
    return share @ y, np.sqrt((share ** 2) @ (e ** 2))


def numpy_merge(truth, steps):
    for p in truth:
        L = L1 + p["l2"]
        lam = p["tof"] * 3.956 / L
        t = p["tof"] - (8.9 * lam + 5 / (np.exp(-3 * (lam - 2.6)) + 0.7)) - 2.4
        p["ls"] = L * np.sin(p["tt"] / 2)
        p["d"] = t * 3.956 * 0.5 / p["ls"]
    ls = np.array([p["ls"] for p in truth])
    width = (ls.max() - ls.min()) / steps
    idx = ((ls - ls.min()) / width).astype(int)
    out = []
    for s in range(steps + 1):
        members = [p for p, k in zip(truth, idx) if k == s]
        if not members:
            out.append(None)
            continue
        edges = members[0]["d"]
        y = members[0]["y"].copy()
        e2 = members[0]["e"] ** 2
        for p in members[1:]:
            ry, re = rebin(p["d"], p["y"], p["e"], edges)
            y += ry
            e2 += re ** 2
        out.append((edges, y, np.sqrt(e2), [1000 * p["i"] + p["j"] for p in members]))
    return out


@pytest.fixture
def mask_file():
    paths = []

    def make(body):
        fd, path = tempfile.mkstemp(prefix="jov_mask_")
        with os.fdopen(fd, "w") as f:
            f.write(body)
        paths.append(path)
        return path
    yield make
    for p in paths:
        os.remove(p)


def assert_steps_match(out, want):
    """Each step of the merge against numpy's (None: a step no pixel reached)."""
    for s, w in enumerate(want):
        ec = out.PutPointer(s)
        ids = list(ec.PutHeaderPointer().PutInt4Vector("MergedPixels"))
        if w is None:
            assert ids == []
            continue
        edges, y, e, members = w
        assert ids == members
        np.testing.assert_allclose(ec.Put("D_VALUE"), edges, rtol=1e-12)
        np.testing.assert_allclose(ec.Put("Intensity"), y, rtol=1e-9)
        np.testing.assert_allclose(ec.Put("Error"), e, rtol=1e-9)


def test_merge_matches_numpy(mask_file, capfd):
    rng = np.random.default_rng(4)
    ecm, truth = make_matrix(4, 6, rng)
    path = mask_file("masked pixels\n101.2-3 # 103\n")
    masked = {(1, 2), (1, 3), (3, 0), (3, 1), (3, 2), (3, 3), (3, 4), (3, 5)}  # "#" later on a line is detector 0
    kept = [p for p in truth if (p["i"], p["j"]) not in masked]
    out = J.MergLumo().LsintMerg(ecm, 4, path)
    assert out.thisown and isinstance(out, C.ElementContainerArray)
    assert out.PutSize() == 5
    want = numpy_merge(kept, 4)
    assert_steps_match(out, want)
    log = capfd.readouterr().out
    assert "Total no of pix: %d\n" % len(kept) in log
    assert "PSD : 0 1 2\n" in log
    assert list(out.PutHeaderPointer().PutStringVector("DATAPROCESSED")) == ["Histogram", "DelayTime", "LsintMrg"]


def test_unmask_list_and_argument_errors(mask_file, capfd):
    ecm, _ = make_matrix(2, 3, np.random.default_rng(1))
    lst = J.MergLumo().UnMask(ecm, mask_file("t\n100\n101.1\n"))
    assert isinstance(lst, J.StringVectorList) and lst.thisown
    assert [tuple(e) for e in lst] == [("1", "0", "1000"), ("1", "2", "1002")]
    del lst
    gc.collect()
    assert "memory leak" not in capfd.readouterr().err
    with pytest.raises((TypeError, OverflowError), match="in method 'MergLumo_LsintMerg', argument 3 of type 'UInt4'"):
        J.MergLumo().LsintMerg(ecm, -1, "x")
    with pytest.raises(TypeError, match="argument 3 of type 'UInt4'"):
        J.MergLumo().LsintMerg(ecm, "two", "x")


def test_pixels_without_a_place_are_skipped(mask_file, capfd):
    # One pixel loses its position, one sits on the beam: numpy merges the
    # others, and the two stay as they were.
    ecm, truth = make_matrix(3, 5, np.random.default_rng(7))
    ecm(1, 2).PutHeaderPointer().Erase("PixelPosition")
    ecm(2, 4).PutHeaderPointer().OverWrite("PixelPosition", C.VecDouble([0.0, 0.0, 2500.0]))
    tof_before = list(ecm(2, 4).Put("TOF"))
    kept = [p for p in truth if (p["i"], p["j"]) not in {(1, 2), (2, 4)}]
    out = J.MergLumo().LsintMerg(ecm, 3, mask_file("t\n"))
    want = numpy_merge(kept, 3)
    assert out.PutSize() == 4
    assert_steps_match(out, want)
    for i, j in ((1, 2), (2, 4)):
        assert ecm(i, j).CheckKey("D_VALUE") == 0
    assert list(ecm(2, 4).Put("TOF")) == tof_before
    log = capfd.readouterr().out
    assert "pixel 2 of array 1 (PIXELID 1002) skipped" in log
    assert "pixel 4 of array 2 (PIXELID 2004) skipped: on the beam" in log
    assert "Total no of pix: %d\n" % len(kept) in log


def test_step_count_beyond_the_limit_is_refused():
    # 2^31 - 1 steps of an empty matrix once made 2^31 containers.
    out = assert_child_ok('''
        import KoltaCore as C, KoltaJOV as J
        for steps in (2**31 - 1, 10**8, J.MergLumo.kMaxSteps + 1):
            arr = J.MergLumo().LsintMerg(C.ElementContainerMatrix(), steps, "")
            print("size", arr.PutSize())
    ''', timeout=60)
    assert out.count("size 0\n") == 3, out
    assert "MergLumo::LsintMerg >> the number of steps 2147483647 is too large (at most 100000).\n" in out
