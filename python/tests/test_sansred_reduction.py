"""The small-angle reduction chain from Python on synthetic detectors with a
known answer: a scattering law I(Q) placed on the pixels' time-of-flight
histograms comes back from the sector average, an anisotropic pattern from
the azimuthal profile; subtraction, the hkl projection and the Qx-Qy map are
checked against numpy doing the same sums."""
import math

import numpy as np
import pytest

import KoltaCore as K
import KoltaSansred as S
import KoltaVelkaris as V

C_LAMBDA = 0.003956034009741267  # Ang m / us
L1 = 18000.0  # mm
L2 = 4000.0  # mm
PITCH = 8.0  # mm
NX, NY = 32, 32
TOF = np.linspace(4000.0, 40000.0, 61)  # us edges


def law(q):
    """The sample's I(Q): a Lorentzian on a flat background."""
    return 100.0 / (1.0 + (30.0 * q) ** 2) + 1.0


@pytest.fixture(autouse=True)
def quiet(tmp_path, monkeypatch):
    monkeypatch.setenv("HOME", str(tmp_path))
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()


def pixel_positions():
    """Two banks, the left and the right half of a square detector."""
    x = (np.arange(NX) - NX / 2 + 0.5) * PITCH
    y = (np.arange(NY) - NY / 2 + 0.5) * PITCH
    gx, gy = np.meshgrid(x, y, indexing="ij")
    return gx, gy


def q_edges(px, py, pz):
    """Q at every TOF edge of one pixel, as the chain computes it."""
    lam = C_LAMBDA * TOF / ((L1 + math.sqrt(px * px + py * py + pz * pz)) / 1000.0)
    k = 2 * math.pi / lam
    r = math.sqrt(px * px + py * py + pz * pz)
    d = np.array([px, py, pz]) / r
    q = k[:, None] * (np.array([0.0, 0.0, 1.0]) - d)[None, :]
    return lam, q


def make_pixel(pos, y, e):
    ec = K.ElementContainer()
    ec.Add("TOF", TOF.tolist(), "microsecond")
    ec.Add("Intensity", y.tolist(), "counts")
    ec.Add("Error", e.tolist(), "counts")
    ec.SetKeys("TOF", "Intensity", "Error")
    ec.PutHeaderPointer().Add("PixelPosition", K.VecDouble([float(v) for v in pos]))
    return ec


def make_detector(intensity):
    """A matrix whose bins hold intensity(Qx, Qy, Qz) times the TOF width,
    with the truth per (pixel, bin): bank, |Q|, azimuth, value, error."""
    gx, gy = pixel_positions()
    ecm = K.ElementContainerMatrix()
    h = ecm.PutHeaderPointer()
    h.Add("L1", L1)
    h.Add("BANKIDLIST", K.VecInt4([0, 1]))
    h.Add("BANKNAMELIST", K.StringVector(["LEFT", "RIGHT"]))
    h.Add("RUNNUMBER", "SAS000777")
    truth = []
    width = np.diff(TOF)
    for bank, cols in enumerate((range(0, NX // 2), range(NX // 2, NX))):
        for i in cols:
            arr = K.ElementContainerArray()
            arr.AddToHeader("BANKID", bank)
            arr.AddToHeader("DETID", i)
            arr.AddToHeader("MASKED", 0)
            for j in range(NY):
                pos = (gx[i, j], gy[i, j], L2)
                lam, q = q_edges(*pos)
                qbar = (q[1:] + q[:-1]) / 2
                value = intensity(qbar)
                err = 0.05 * value
                arr.Add(make_pixel(pos, value * width, err * width))
                qabs = np.sqrt((qbar ** 2).sum(axis=1))
                lamb = (lam[1:] + lam[:-1]) / 2
                azim = math.degrees(math.atan2(pos[1], pos[0]))
                truth.append((np.full(qabs.size, bank), qabs, np.full(qabs.size, azim), value, err, lamb, qbar))
            ecm.Add(arr)
    t = [np.concatenate([x[k] for x in truth]) for k in range(6)]
    t.append(np.concatenate([x[6] for x in truth]))
    return ecm, t


def reduce(ecm):
    assert S.CreateLambVector(ecm).Execute() is True
    assert S.ConvertToPoint(ecm).Execute() is True
    assert S.ConvertToQspace(ecm).Execute() is True
    return ecm


def isotropic(qbar):
    return law(np.sqrt((qbar ** 2).sum(axis=1)))


def binned_mean(q, v, e, edges, keep):
    idx = np.searchsorted(edges, q, side="right") - 1
    ok = keep & (idx >= 0) & (idx < edges.size - 1)
    n = np.bincount(idx[ok], minlength=edges.size - 1)
    s = np.bincount(idx[ok], weights=v[ok], minlength=edges.size - 1)
    s2 = np.bincount(idx[ok], weights=e[ok] ** 2, minlength=edges.size - 1)
    with np.errstate(invalid="ignore", divide="ignore"):
        return n, s / n, np.sqrt(s2) / n


def test_sector_average_recovers_the_scattering_law():
    ecm, (bank, q, azim, value, err, lamb, _) = make_detector(isotropic)
    reduce(ecm)
    dp = list(ecm.PutHeaderPointer().PutStringVector("DATAPROCESSED"))
    assert dp[-3:] == ["CreateLambVector", "ConvertToPoint", "ConvertToQspace"]

    sa = S.SectorAverageByAngle(ecm)
    assert isinstance(sa, K.OperatorBaseMatrixContainer)
    sa.SetQRange(0, 0.005, 0.15, 0.005)
    assert sa.Execute() is True
    assert sa.OutputObjNumber() == 2 and sa.PutNumOfIq() == 2
    for b in (0, 1):
        iq = sa.PutIq(b)
        edges = np.array(iq.PutList("Qhist"))
        n, mean, emean = binned_mean(q, value, err, edges, bank == b)
        got_n = np.array(iq.PutList("CountN"))
        np.testing.assert_array_equal(got_n, n)
        I, E = np.array(iq.PutYList()), np.array(iq.PutEList())
        full = n > 0
        np.testing.assert_allclose(I[full], mean[full], rtol=1e-10)
        np.testing.assert_allclose(E[full], emean[full], rtol=1e-10)
        np.testing.assert_array_equal(E[~full], -1.0)
        # The truth at the bin centres, where the bins are well filled.
        centres = np.array(iq.PutList("Q"))
        good = n > 50
        assert good.sum() > 10
        np.testing.assert_allclose(I[good], law(centres[good]), rtol=0.05)

    # Both banks merged by the average equal one histogram over all pixels.
    avg = sa.PutAverage()
    edges = np.array(avg.PutList("Qhist"))
    n, mean, _ = binned_mean(q, value, err, edges, np.ones(q.size, bool))
    I = np.array(avg.PutList("Intensity"))
    both = (np.array(sa.PutIq(0).PutList("CountN")) > 0) & (np.array(sa.PutIq(1).PutList("CountN")) > 0)
    np.testing.assert_allclose(I[both], mean[both], rtol=1e-10)
    assert sa.PutIq(-1).PutList("Intensity") == avg.PutList("Intensity")


def drop_bank_list(ecm):
    ecm.PutHeaderPointer().Erase("BANKIDLIST")


def unlisted_banks(ecm):
    for i in range(ecm.PutSize()):
        ecm(i).PutHeaderPointer().OverWrite("BANKID", 5)


@pytest.mark.parametrize("spoil,steps,bins,why", [
    (drop_bank_list, 3, True, 'the matrix header has no "BANKIDLIST"'),
    (None, 3, False, "no Q bins: SetQRange must come first"),
    (None, 2, True, 'no pixel holds "Qx"'),
    (unlisted_banks, 3, True, 'no Q bins for the "BANKID" of any array'),
])
def test_averaging_no_pixel_fails_in_one_line(capfd, spoil, steps, bins, why):
    ecm, _ = make_detector(isotropic)
    assert S.CreateLambVector(ecm).Execute() is True
    S.ConvertToPoint(ecm).Execute()
    if steps == 3:
        assert S.ConvertToQspace(ecm).Execute() is True
    if spoil is not None:
        spoil(ecm)
    sa = S.SectorAverageByAngle(ecm)
    if bins:
        sa.SetQRange(0, 0.005, 0.15, 0.005)
    capfd.readouterr()
    assert sa.Execute() is False, why
    lines = [ln for ln in capfd.readouterr().out.splitlines() if ln.strip()]
    assert len(lines) == 1, lines[:3]
    assert lines[0].endswith("SectorAverageByAngle::Execute >> no pixel averaged: " + why), lines[0]
    assert sa.OutputObjNumber() == 0


def test_sectors_wavelengths_and_q_lambda_windows_select_bins():
    ecm, (bank, q, azim, value, err, lamb, _) = make_detector(isotropic)
    reduce(ecm)
    sa = S.SectorAverageByAngle(ecm)
    sa.SetTargetBank([0, 1])
    sa.SetSectAngles(K.VecDouble([0.0, 90.0, 0.0, 0.0, 170.0, -170.0, 0.0, 0.0]))
    sa.SetLambdaRange(2.0, 6.0)
    sa.AddQLambdaRangeToIq(0, 2.0, 0.0, 0.05)
    sa.AddQLambdaRangeToIq(0, 6.0, 0.0, 0.03)
    sa.SetQRange(1, [0.0, 0.1, 0.2])
    assert sa.Execute()
    assert sa.OutputObjNumber() == 1
    iq = sa.PutIq(1)
    assert iq.PutHeaderPointer().PutString("BANKNAME") == "LEFT-RIGHT"
    edges = np.array(iq.PutList("Qhist"))
    ratio = (edges[1:] - edges[:-1]) / ((edges[1:] + edges[:-1]) / 2)
    np.testing.assert_allclose(ratio, 0.1, rtol=1e-12)
    qmax = 0.05 + (0.03 - 0.05) / 4.0 * (lamb - 2.0)
    keep = ((azim >= 0) & (azim <= 90)) | (azim >= 170) | (azim <= -170)
    keep &= (lamb >= 2.0) & (lamb <= 6.0)
    keep &= (bank == 1) | (q <= qmax)
    n, mean, _ = binned_mean(q, value, err, edges, keep)
    assert 1000 < n.sum() < binned_mean(q, value, err, edges, np.ones(q.size, bool))[0].sum() / 2
    np.testing.assert_array_equal(np.array(iq.PutList("CountN")), n)
    assert sa.isInQLambdaToIq(0, 4.0, 0.045) is False
    assert sa.isInQLambdaToIq(0, 4.0, 0.035) is True
    assert sa._getLinearApproximationQLamb(0, 4.0, 0) == pytest.approx((0.0, 0.04))
    assert sa._getLinearApproximationQLamb(4.0, 0) == ()


def test_azimuthal_profile_of_an_anisotropic_pattern():
    def aniso(qbar):
        phi = np.arctan2(qbar[:, 1], qbar[:, 0])
        return law(np.sqrt((qbar ** 2).sum(axis=1))) * (1.0 + 0.5 * np.cos(2 * phi))

    ecm, (bank, q, azim, value, err, lamb, qbar) = make_detector(aniso)
    reduce(ecm)
    prof = S.CalcAzimuthProfile(ecm)
    assert prof.SetAzimuthBinning(30.0) is True
    assert prof.SetQRadius(0.04, 0.02) is True
    res = prof.GetProfileAverage()
    edges = np.array(res.PutXList())
    np.testing.assert_allclose(edges, np.arange(-15.0, 376.0, 30.0))
    qxy = np.hypot(qbar[:, 0], qbar[:, 1])
    phi = np.degrees(np.arctan2(qbar[:, 1], qbar[:, 0])) % 360.0
    ring = (qxy >= 0.03) & (qxy <= 0.05)
    idx = np.floor(((phi + 15.0) % 360.0) / 30.0).astype(int)
    n = np.bincount(idx[ring], minlength=12)
    s = np.bincount(idx[ring], weights=value[ring], minlength=12)
    I = np.array(res.PutYList())
    np.testing.assert_allclose(I[:12], s / n, rtol=1e-10)
    # The pattern itself: the ratio of the 0 and 90 degree bins is close to 3.
    assert I[0] / I[3] == pytest.approx(3.0, rel=0.1)
    summed = prof.GetProfileSum()
    np.testing.assert_allclose(np.array(summed.PutYList())[:12], s, rtol=1e-10)


def test_subtraction_pairs_detectors_by_id():
    sample, _ = make_detector(isotropic)
    background, _ = make_detector(lambda qb: np.full(qb.shape[0], 2.0))
    # The background lists its detectors in reverse order.
    rev = K.ElementContainerMatrix(background.PutHeader())
    for i in reversed(range(background.PutSize())):
        rev.Add(background.Put(i))
    sub = S.EcmSubtraction(sample)
    assert isinstance(sub, K.OperaterBaseElementContainerMatrixElementContainerMatrix)
    assert sub.Subtract(rev) is True
    res = sub.Put(0)
    assert res.PutSize() == sample.PutSize()
    for i in (0, 5, NX - 1):
        a, r = sample.PutPointer(i).PutPointer(3), res.PutPointer(i).PutPointer(3)
        bkg = background.PutPointer(i).PutPointer(3)
        np.testing.assert_allclose(np.array(r.PutYList()), np.array(a.PutYList()) - np.array(bkg.PutYList()))
        np.testing.assert_allclose(np.array(r.PutEList()),
                                   np.hypot(np.array(a.PutEList()), np.array(bkg.PutEList())))
    assert list(res.PutHeaderPointer().PutStringVector("DATAPROCESSED"))[-1] == "EcmSubtraction"


def test_hkl_projection_and_slice_against_numpy():
    ecm, (bank, q, azim, value, err, lamb, qbar) = make_detector(isotropic)
    reduce(ecm)
    ub = np.array([[0.2, 0.05, 0.0], [-0.03, 0.25, 0.01], [0.0, 0.02, 0.3]])
    t = S.TreatQhklWithUB(ecm)
    assert t.SetUBmatrix(ub.ravel().tolist()) is True
    assert t.SetViewAxes([1.0, 1.0, 0.0], [1.0, -1.0, 0.0], [0.0, 0.0, 1.0]) is True
    assert t.Projection() is True
    V_ = np.array([[1.0, 1.0, 0.0], [1.0, -1.0, 0.0], [0.0, 0.0, 1.0]]).T
    A = np.linalg.inv(V_) @ np.linalg.inv(ub)
    ec = ecm.PutPointer(3).PutPointer(7)
    qv = np.array([ec.PutList("Qx"), ec.PutList("Qy"), ec.PutList("Qz")])
    want = A @ qv
    for r, key in enumerate(t.PutQKeysList()):
        np.testing.assert_allclose(np.array(ec.PutList(key)), want[r], rtol=1e-12, atol=1e-15)

    assert t.SetSliceAxes("x", "y", "t") is True
    rng = t.PutSliceMaxRangeList()
    assert isinstance(rng, list) and len(rng) == 6
    res = K.ElementContainerArray()
    assert t.Slice(res, [-0.2, 0.2, 0.02], [-0.2, 0.2, 0.02], [-1.0, 1.0]) is True
    # numpy: every bin's projected components at its first edge.
    pts = []
    for i in range(ecm.PutSize()):
        arr = ecm.PutPointer(i)
        for j in range(arr.PutSize()):
            p = arr.PutPointer(j)
            y = np.array(p.PutYList())
            c = [np.array(p.PutList(k))[: y.size] for k in ("Q1", "Q2", "Q3")]
            pts.append(np.vstack(c + [y]))
    pts = np.hstack(pts)
    xe = np.array(res.PutHeaderPointer().PutDoubleVector("Q1"))
    ye = np.array(res.PutPointer(0).PutXList())
    sel = (pts[2] >= -1) & (pts[2] <= 1) & (pts[0] >= xe[0]) & (pts[0] <= xe[-1]) & (pts[1] >= ye[0]) & (pts[1] <= ye[-1])
    s, _, _ = np.histogram2d(pts[0, sel], pts[1, sel], bins=[xe, ye], weights=pts[3, sel])
    n, _, _ = np.histogram2d(pts[0, sel], pts[1, sel], bins=[xe, ye])
    grid = np.array([res.PutPointer(i).PutYList() for i in range(res.PutSize())])
    full = n > 0
    np.testing.assert_allclose(grid[full], (s / np.where(full, n, 1))[full], rtol=1e-9)
    assert list(res.PutHeaderPointer().PutStringVector(S.TreatQhklWithUB_SAS_TREATQHK_KEYS)) == ["Q1", "Q2", "Q3"]


def test_qx_qy_map_against_numpy():
    ecm, (bank, q, azim, value, err, lamb, qbar) = make_detector(isotropic)
    reduce(ecm)
    m = S.QzProjection(ecm)
    m.SetMapRange(-0.1, 0.1, 0.01, -0.1, 0.1, 0.01)
    m.SetQzRange(-1.0, 1.0)
    m.SetLambRange(3.0, 8.0)
    assert m.AddBankId(1) is True and m.AddBankId(14) is False
    m.Execute()
    assert m.PutNumOfQxBin() == 22
    xe = np.arange(-0.105, 0.1051, 0.01)
    keep = (bank == 1) & (lamb >= 3.0) & (lamb <= 8.0)
    keep &= (qbar[:, 0] >= xe[0]) & (qbar[:, 0] <= xe[-1]) & (qbar[:, 1] >= xe[0]) & (qbar[:, 1] <= xe[-1])
    s, _, _ = np.histogram2d(qbar[keep, 0], qbar[keep, 1], bins=[xe, xe], weights=value[keep])
    n, _, _ = np.histogram2d(qbar[keep, 0], qbar[keep, 1], bins=[xe, xe])
    for ix in (0, 8, 11, 20):
        row = m.PutListOfIntAlongQx(ix)
        assert isinstance(row, list)
        np.testing.assert_allclose(row, np.where(n[ix] > 0, s[ix] / np.where(n[ix] > 0, n[ix], 1), 0.0), rtol=1e-9)
    assert m.PutListOfIntAlongQx(21) == []
    out = K.ElementContainerMatrix()
    m.SetResultAsECM(out)
    assert out.PutSize() == 21 and out.PutPointer(0).PutSize() == 21


def test_binding_rules(capfd):
    t = S.TreatQhklWithUB()
    ident = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 1.0]
    assert t.SetUBmatrix(tuple(ident)) is False
    assert "SAS.TreatQhklWithUB::SetUBmatrix >>> given ubmat must be list" in capfd.readouterr().out
    assert t.SetUBmatrix(ident[:8]) is False
    assert "given ubmat size is not 9 " in capfd.readouterr().out
    assert t.SetUBmatrix(ident[:8] + ["x"]) is False
    assert "SetUBmatrix argument is invalid (Size=9)" in capfd.readouterr().out

    class MyList(list):
        pass

    assert t.SetUBmatrix(MyList(ident)) is True
    assert t.SetUBmatrix(K.VecDouble(ident)) is True
    assert t.SetViewAxes((1.0, 0.0, 0.0), [0.0, 1.0, 0.0], [0.0, 0.0, 1.0]) is False
    assert "given arguments must be list" in capfd.readouterr().out
    assert t.SetViewAxes([1.0, 0.0, 0.0], [0.0, 1.0], [0.0, 0.0, 0.0, 1.0]) is True
    assert t.SetViewAxes(K.VecDouble(ident)) is True
    assert t.InverseMatrix((2.0, 0, 0, 0, 2.0, 0, 0, 0, 2.0)) == (0.5, 0.0, 0.0, 0.0, 0.5, 0.0, 0.0, 0.0, 0.5)
    assert t.InverseMatrix(K.VecDouble(ident)) == tuple(ident)
    res = K.ElementContainerArray()
    assert t.Slice(res, (0.0, 1.0, 0.1), [0.0, 1.0, 0.1], [0.0, 1.0]) is False
    assert "SAS.TreatQhklWithUB::Slice >>> given ranges must be list" in capfd.readouterr().out
    assert t.PutSliceMaxRange() == ()
    assert t.SetViewAxesLabels("a", "b", "c") is True
    assert S.TreatQhklWithUB_SAS_TREATQHK_LABELS == "SAS_TREATQHK_LABELS"

    # Every class keeps the matrix it was given.
    import gc
    ecm = K.ElementContainerMatrix()
    sa = S.SectorAverageByAngle(ecm)
    del ecm
    gc.collect()
    assert sa.Execute() is True
    assert S.SectorAverageByAngle().Execute() is False
    assert S.ConvertToQspace().Execute() is False
    assert S.CalcAzimuthProfile().Execute().PutSize() == 0
