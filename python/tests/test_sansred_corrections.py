"""Small-angle corrections and scan planning driven from Python: synthetic
matrices with known truth, every result checked against numpy doing the same
arithmetic on its own."""
import gc

import numpy as np
import pytest

import KoltaCore as K
import KoltaSansred as S
import KoltaVelkaris as V
import KoltaYXA as Y


@pytest.fixture(autouse=True)
def env(tmp_path, monkeypatch):
    (tmp_path / "user" / "ana" / "xml").mkdir(parents=True)
    (tmp_path / "base").mkdir()
    monkeypatch.setenv("VELKARIS_USR_DIR", str(tmp_path / "user"))
    monkeypatch.setenv("VELKARIS_BASE_DIR", str(tmp_path / "base"))
    monkeypatch.setenv("VELKARIS_DATA_DIR", str(tmp_path / "data"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    yield tmp_path


def matrix(lamb, values, errors, angles=None, banks=None, positions=None, axis=None):
    """values[a][p] and errors[a][p]: one numpy row per pixel."""
    ecm = K.ElementContainerMatrix()
    ecm.AddToHeader("DATAPROCESSED", K.StringVector(["start"]))
    for a in range(len(values)):
        arr = K.ElementContainerArray()
        arr.AddToHeader("BANKID", int(a if banks is None else banks[a]))
        if axis is not None:
            arr.AddToHeader("DETPOSINFO", K.VecDouble([0.0, 0.0, 4000.0] + list(axis)))
        for p in range(len(values[a])):
            ec = K.ElementContainer()
            ec.Add("Lamb", [float(v) for v in lamb])
            ec.Add("Intensity", [float(v) for v in values[a][p]])
            ec.Add("Error", [float(v) for v in errors[a][p]])
            ec.SetKeys("Lamb", "Intensity", "Error")
            theta = 0.0 if angles is None else float(angles[a][p])
            ec.AddToHeader("PixelPolarAngle", K.VecDouble([theta, 0.5]))
            ec.AddToHeader("PolarAngle", theta)
            if positions is not None:
                ec.AddToHeader("PixelPosition", K.VecDouble([float(v) for v in positions[a][p]]))
            arr.Add(ec)
        ecm.Add(arr)
    return ecm


def ys(ecm, key=None):
    out = []
    for a in range(ecm.PutSize()):
        arr = ecm.PutPointer(a)
        row = []
        for p in range(arr.PutSize()):
            ec = arr.PutPointer(p)
            row.append(np.array(ec.Put(key or ec.PutYKey())))
        out.append(row)
    return np.array(out)


def es(ecm):
    return np.array([[np.array(ecm.PutPointer(a).PutPointer(p).Put(ecm.PutPointer(a).PutPointer(p).PutEKey()))
                      for p in range(ecm.PutPointer(a).PutSize())] for a in range(ecm.PutSize())])


def spectrum(lamb, inten, err):
    ec = K.ElementContainer()
    ec.Add("Lamb", [float(v) for v in lamb])
    ec.Add("Intensity", [float(v) for v in inten])
    ec.Add("Error", [float(v) for v in err])
    ec.SetKeys("Lamb", "Intensity", "Error")
    return ec


RNG = np.random.default_rng(44)


def test_i0_and_polarisation_against_numpy(env, capfd):
    lamb = np.linspace(2.0, 8.0, 25)
    vals = RNG.uniform(10, 100, (2, 3, 25))
    errs = np.sqrt(vals)
    ecm = matrix(lamb, vals, errs)
    l0 = np.linspace(1.0, 10.0, 19)
    i0 = 1000 * np.exp(-0.1 * (l0 - 3) ** 2)
    e0 = np.sqrt(i0)
    table = env / "pol.txt"
    table.write_text("# lambda, P, dP\n" + "".join("%r,%r,0\n" % (x, 0.9 - 0.02 * x) for x in np.arange(1.0, 9.0)))

    step = S.I0LambdaCorrection(ecm)
    assert isinstance(step, K.ManipulatorBaseElementContainerMatrix)
    del ecm
    gc.collect()
    step.SetErrorPropagation(True)
    assert step.Execute(spectrum(l0, i0, e0), str(table)) is True
    out = step.Put()
    I0 = np.interp(lamb, l0, i0)
    k = np.searchsorted(l0, lamb)
    t = (lamb - l0[k - 1]) / (l0[k] - l0[k - 1])
    s0 = np.hypot((1 - t) * e0[k - 1], t * e0[k])
    P = np.interp(lamb, np.arange(1.0, 9.0), 0.9 - 0.02 * np.arange(1.0, 9.0))
    want_y = vals / I0 / P
    want_e = np.sqrt((s0 * (vals / I0) / I0) ** 2 + (errs / I0) ** 2) / P
    np.testing.assert_allclose(ys(out), want_y, rtol=1e-12)
    np.testing.assert_allclose(es(out), want_e, rtol=1e-12)
    assert list(out.PutHeaderPointer().PutStringVector("DATAPROCESSED")) == ["start", "I0LambdaCorrection"]
    assert "I0(lambda) correction>> ECM size: 2" in capfd.readouterr().out
    assert step.SetPolarizationTable("no-such-file.txt") is False
    assert step.Execute() is True


def test_transmittance_forms(env):
    t = S.TransmittanceCorrection()
    assert S.TransmittanceCorrection_TRANSMIT_TYPE_EXP == "exp"
    assert S.TransmittanceCorrection_TRANSMIT_TYPE_POLY3 == "poly3"
    assert S.TransmittanceCorrection_TRANSMIT_TYPE_POLYAPPROX == "PolyApproximation"
    with pytest.raises(AttributeError):
        S.cvar.TransmittanceCorrection_TRANSMIT_TYPE_EXP = "x"
    t.SetParameters([0.9, 0.05, 0.02, 0.001], [0.01, 0.001, 0.002, 0.0001], "poly3")
    assert t.Exponential(2.0) == (0.9 * np.exp(-0.1) + 0.02, 0.0)
    t.SetErrorPropagation(True)
    T, s = t.PolynominalApproximation(3.0, 0.4)
    poly = 0.9 + 0.05 * 3 + 0.02 * 9 + 0.001 * 27
    assert T == pytest.approx(np.exp(-0.4 * poly), rel=1e-14)
    assert s == pytest.approx(T * 0.4 * np.sqrt(0.01 ** 2 + 0.003 ** 2 + 0.018 ** 2 + 0.0027 ** 2), rel=1e-12)

    lamb = np.linspace(1.0, 6.0, 11)
    angles = [[0.0, 5.0, 12.0]]
    vals = RNG.uniform(5, 50, (1, 3, 11))
    errs = -np.sqrt(vals)
    ecm = matrix(lamb, vals, errs, angles=angles)
    ecm.AddToHeader("TransmittancePolyApproxThick", 1.5)
    step = S.TransmittanceCorrection(ecm)
    step.SetParameters([0.2, 0.01, 0.0, 0.0], [0.01, 0.0, 0.0, 0.0], "PolyApproximation", False)
    step.SetErrorPropagation(True)
    assert step.Execute() is True
    a = 1.5 * 0.5 * (1 / np.cos(np.radians(angles[0])) + 1)
    T = np.exp(-a[:, None] * (0.2 + 0.01 * lamb[None, :]))
    sT = T * a[:, None] * 0.01
    np.testing.assert_allclose(ys(ecm)[0], vals[0] / T, rtol=1e-12)
    np.testing.assert_allclose(es(ecm)[0], -np.sqrt((np.abs(errs[0]) / T) ** 2 + (vals[0] * sT / T ** 2) ** 2),
                               rtol=1e-12)
    assert step.DumpFactorIntoContainer(None) is False
    step.SetParameters([1.0, 0.0, 0.0], [], "linear")
    assert step.Execute() is False


def test_lambda_dependence_by_bank(env):
    lamb = np.linspace(1.0, 9.0, 17)
    vals = np.full((3, 2, 17), 20.0)
    ecm = matrix(lamb, vals, vals / 10, banks=[5, 6, 2])
    step = S.LambdaDependCorrection(ecm)
    assert isinstance(step, K.ManipulatorBaseElementContainerMatrix)
    names = step.PutPresetBankName()
    assert isinstance(names, list) and len(names) == 20 and all(isinstance(n, str) for n in names)
    xs, fs = np.array([2.0, 4.0, 8.0]), np.array([1.0, 2.0, 1.5])
    curve = env / "curve.txt"
    curve.write_text("# lambda, factor\n\n" + "\n".join("%r, %r" % (x, f) for x, f in zip(xs, fs)))
    assert step.SetCurveTextDep("md", str(curve)) is True
    assert step.SetSingleLineDep("SM", "0.5,0.25") is True
    assert step.PutParams("SMBL16") == ("SINGLELINE", [0.5, 0.25])
    assert step.Execute() is True
    # numpy: interior by interp, ends by the end lines.
    f = np.interp(lamb, xs, fs)
    lo, hi = lamb < xs[0], lamb > xs[-1]
    f[lo] = fs[0] + (fs[1] - fs[0]) / (xs[1] - xs[0]) * (lamb[lo] - xs[0])
    f[hi] = fs[-2] + (fs[-1] - fs[-2]) / (xs[-1] - xs[-2]) * (lamb[hi] - xs[-2])
    got = ys(ecm)
    np.testing.assert_allclose(got[0], np.broadcast_to(20.0 / f, got[0].shape), rtol=1e-12)
    np.testing.assert_allclose(got[1], 20.0, rtol=0)
    np.testing.assert_allclose(got[2], np.broadcast_to(20.0 / (0.5 + 0.25 * lamb), got[2].shape), rtol=1e-12)
    assert step.SetCurveTextDep("XX", str(curve)) is False
    assert step.ClearParams() is None


def he3_truth(Iu, su, Id, sd, x, P, pp, pm, pval):
    Q, Cp, Sp = np.exp(x), np.cosh(x * pp), np.sinh(x * pp)
    Cm, Sm = np.cosh(x * pm), np.sinh(x * pm)
    D = 2 * P * (Sp * Cm + Cp * Sm)
    N = Q * (Iu * (Cm + P * Sm) + Id * (P * Sp - Cp)) / D
    sN = Q / D * np.hypot(su * (Cm + P * Sm), sd * (P * Sp - Cp))
    F = Q * (Iu * (P * Sm - Cm) + Id * (Cp + P * Sp)) / D
    sF = Q / D * np.hypot(su * (P * Sm - Cm), sd * (Cp + P * Sp))
    w = (1 - pval) / pval
    return N - w * F, np.sqrt(sN ** 2 + w ** 2 * sF ** 2), F / pval, sF / pval, N, sN, F, sF


def test_p0_and_helium_filter_against_numpy(env):
    lamb = np.linspace(2.0, 6.0, 9)
    table = env / "pol.txt"
    table.write_text("2,0.95,0\n4,0.85,0\n5.5,0.8,0\n")
    P = np.interp(lamb, [2, 4, 5.5], [0.95, 0.85, 0.8])
    P[lamb > 5.5] = 0.0
    up_v, dn_v = RNG.uniform(50, 100, (2, 2, 9)), RNG.uniform(10, 50, (2, 2, 9))
    angles = [[0.0, 8.0], [3.0, 15.0]]
    up = matrix(lamb, up_v, np.sqrt(up_v), angles=angles)
    dn = matrix(lamb, dn_v, np.sqrt(dn_v), angles=angles)

    p0 = S.P0LambdaCorrection(up, dn)
    assert p0.SetPolarizationTable(str(table)) is True
    ou, od = K.ElementContainerMatrix(), K.ElementContainerMatrix()
    assert p0.Execute(ou, od) is True
    inside = P > 0
    Ssum, T = (up_v + dn_v) / 2, (up_v - dn_v) / (2 * np.where(inside, P, 1))
    np.testing.assert_allclose(ys(ou)[..., inside], (Ssum + T)[..., inside], rtol=1e-12)
    np.testing.assert_allclose(ys(od)[..., inside], (Ssum - T)[..., inside], rtol=1e-12)
    assert np.all(ys(ou)[..., ~inside] == 0) and np.all(es(od)[..., ~inside] == -1)
    assert np.all(np.isfinite(es(ou)))

    he = S.IncohCalcFor3HeSpinFilter(up, dn, 0.0733, 1.4, 0.9)
    assert he.SetPolarizationTable(str(table)) is True
    assert he.SetMultiScatPval(0.4) is True
    outs = [K.ElementContainerMatrix() for _ in range(4)]
    assert he.Execute(*outs) is True
    x = 0.0733 * lamb[None, None, :] / np.cos(np.radians(np.array(angles)))[..., None]
    Pi = np.where(inside, P, 1.0)
    want = he3_truth(up_v, np.sqrt(up_v), dn_v, np.sqrt(dn_v), x, Pi, 1.4, 0.9, 0.4)
    for o, (wv, we) in enumerate([(want[0], want[1]), (want[2], want[3]), (want[4], want[5]), (want[6], want[7])]):
        np.testing.assert_allclose(ys(outs[o])[..., inside], wv[..., inside], rtol=1e-10)
        np.testing.assert_allclose(es(outs[o])[..., inside], we[..., inside], rtol=1e-10)
        assert np.all(es(outs[o])[..., ~inside] == -1)
    assert S.IncohCalcFor3HeSpinFilter(up, dn).Execute(outs[0], outs[1]) is False
    assert he.Execute(outs[0], outs[1], None, None) is True
    with pytest.raises(TypeError):
        S.IncohCalcFor3HeSpinFilter(up)


def write_effi_table(path, table):
    with open(path, "wb") as f:
        for n in range(11):
            f.write(("record %d" % n).encode().ljust(60, b"\0"))
        f.write(np.ascontiguousarray(table, dtype="<f8").tobytes())


def test_pixel_efficiency_against_numpy_bilinear(env):
    grid = 0.3 + 0.5 * np.sin(np.arange(1500)[:, None] / 300.0) ** 2 + 0.1 * np.arange(100)[None, :] / 100
    path = env / "effi.dat"
    write_effi_table(path, grid)
    lamb = np.linspace(0.7, 12.3, 40)
    pos = RNG.uniform(-800, 800, (2, 5, 3))
    pos[..., 2] = 4000.0
    vals = RNG.uniform(100, 200, (2, 5, 40))
    ecm = matrix(lamb, vals, np.sqrt(vals), positions=pos, axis=[0.0, 2.0, 0.0])
    step = S.DetectorEffiCorrection(ecm, str(path))
    assert step.Execute() is None
    u = pos / np.linalg.norm(pos, axis=-1, keepdims=True)
    sec = 1 / np.linalg.norm(np.cross([0.0, 1.0, 0.0], u), axis=-1)
    a, b = lamb / 0.01, (sec - 1) / 0.01
    i, j = np.floor(a).astype(int), np.floor(b).astype(int)
    dx, dy = a - i, b - j
    I, J = i[None, None, :], j[..., None]
    DX, DY = dx[None, None, :], dy[..., None]
    eff = ((1 - DX) * (1 - DY) * grid[I, J] + (1 - DX) * DY * grid[I, J + 1] + DX * (1 - DY) * grid[I + 1, J]
           + DX * DY * grid[I + 1, J + 1])
    np.testing.assert_allclose(ys(ecm), vals / eff, rtol=1e-12)
    assert list(ecm.PutHeaderPointer().PutStringVector("DATAPROCESSED"))[-1] == "DetectorEffiCorrection with " + str(path)
    assert step.CalcSecAtPixel([0, 0, 1], [1, 0, 1]) == pytest.approx(np.sqrt(2))
    assert step.CalcSecAtPixel(K.VecDouble([0, 0, 1]), [1.0, 0.0, 0.0]) == pytest.approx(1.0)
    assert step.CalcSecAtPixel([0, 1], [1, 0, 0]) == 0.0
    assert step.LoadEffiData(str(env / "missing.dat")) is False
    table = S.SASCalcDetectorEffi()
    assert table.loadData(str(path)) is True
    assert table.PutApproximateVal(0.5, 1.0) == grid[50, 0]
    assert table.PutApproximateVal(15.0, 1.0) == 0.0
    assert (S.C_SAS_DW_DELTA, S.C_SAS_DW_LAMBDA_MIN, S.C_SAS_DW_LAMBDA_MAX, S.C_SAS_DW_LAMBDA_GAP,
            S.C_SAS_DW_SEC_MIN, S.C_SAS_DW_SEC_MAX, S.C_SAS_DW_SEC_GAP) == (0.01, 0, 15, 0.01, 1, 2, 0.01)


def test_rpmt_formula_and_member(env):
    lamb = np.array([3.0, 10.0, 30.0])
    ecm = matrix(lamb, [[[4.0, 4.0, 4.0]]], [[[1.0, 1.0, 1.0]]])
    r = S.DetectorEffiCorrectionRPMT(ecm)
    assert r.formula is None and r.Execute() is False
    assert r.SetParamsFormula1(0.1, 0.01) is True
    assert r.formula is S.DetectorEffiCorrectionRPMT.Formula1
    r.formula = None
    assert r.formula is None and r.Execute() is False
    r.formula = S.DetectorEffiCorrectionRPMT.Formula1
    assert r.Execute() is True
    u = np.minimum(lamb, np.log(11) / 0.1)
    np.testing.assert_allclose(ys(ecm)[0, 0], 4.0 / ((1 - np.exp(-0.1 * u)) * np.exp(-0.01 * u)), rtol=1e-12)
    assert S.DetectorEffiCorrectionRPMT.Formula1(ecm, [0.1]) is False


def test_structure_efficiency_forms(env, capfd):
    c = S.SASDetectorEfficiencyCorrection()
    assert isinstance(c, Y.YxaDetectorEfficiencyCorrection)
    assert c.GetEfficiencyApproximateVal(2.0, 10.0) == 0.0
    assert "EffiApproxBox is empty" in capfd.readouterr().out
    S.SASDetectorEfficiencyCorrection("absent-approx.dat")
    S.SASDetectorEfficiencyCorrection("absent-det.xml", "absent-xsec.xml")
    by_run = S.SASDetectorEfficiencyCorrection(99, "absent-xsec.xml", 1)
    assert by_run.Initialize(99, "absent-xsec.xml") is False
    assert c.Initialize("absent-det.xml", "absent-xsec.xml") is False
    assert list(c.PutSearchPaths()) == [str(env / "user" / "ana" / "xml"), str(env / "base" / "ana" / "xml")]
    assert c.LoadDataFile("absent-approx.dat") is False
    ecm = matrix([1.0, 2.0], [[[3.0, 3.0]]], [[[1.0, 0.0]]], positions=[[[0, 0, 4000]]], axis=[0, 1, 0])
    assert c.Execute(ecm, 0) is None
    assert list(ys(ecm)[0, 0]) == [3.0, 3.0]
    assert list(es(ecm)[0, 0]) == [-1.0, -1e-32]


def test_scan_trajectory_against_numpy(env, monkeypatch):
    angles = np.linspace(0.5, 40.0, 300)
    ecm = matrix([1.0], [[[0.0]] * len(angles)], [[[0.0]] * len(angles)], angles=[angles])
    lambdas = [4.0, 5.5, 7.0]
    for threads in ("1", "2"):
        monkeypatch.setenv("VELKARIS_MULTH", threads)
        c = S.CalcScanTrajectory(ecm)
        c.SetQPlotRange(0.0, 3.0)
        c.SetHWmin(-3.0)
        assert c.SetHWbin(0.2) is True
        assert c.SetLambdaList(lambdas) is True
        res = K.ElementContainerArray()
        assert c.Execute(res, 0.05, 2.0, 0.05) is True
        hw = np.array(res.PutPointer(0).Put("hw"))
        rows = res.PutSize()
        grid = np.zeros((rows, len(hw)))
        uc = V.VelkarisUnitConverter()
        for lam in lambdas:
            Ei = uc.VtoE(uc.VtoLambda() / lam)
            ki2 = uc.EtoK2(Ei)
            phi = np.radians(angles)
            qel = np.sqrt(2 * ki2 * (1 - np.cos(phi)))
            use = (qel >= 0.05) & (qel <= 2.0)
            with np.errstate(invalid="ignore"):
                kf2 = (Ei - hw) / uc.K2toE()
                q = np.sqrt(ki2 + kf2[None, :] - 2 * np.sqrt(ki2) * np.sqrt(kf2)[None, :] * np.cos(phi[use])[:, None])
            r = np.floor((q - (0.0 - 0.025)) / 0.05)
            ok = (q >= 0.0) & (q <= 3.0)
            rr, kk = np.nonzero(ok)
            np.add.at(grid, (r[rr, kk].astype(int), kk), 1)
        got = np.array([res.PutPointer(j).Put("Pixels") for j in range(rows)])
        diff = np.abs(got - grid)
        # Q at a row edge may round to either side in numpy's vector order.
        assert diff.sum() <= 2, (threads, diff.sum())
        assert got.sum() == grid.sum()
        assert all(list(res.PutPointer(j).Put("Error")) == [1.0] * len(hw) for j in range(rows))


def test_scan_lambda_list_forms():
    c = S.CalcScanTrajectory()

    class Sub(list):
        pass

    assert c.SetLambdaList(Sub([4.0, 5])) is True
    assert list(c.PutLambdaList()) == [4.0, 5.0]
    assert c.SetLambdaList([]) is False and list(c.PutLambdaList()) == [4.0, 5.0]
    for bad in ((1.0,), "4.0", {1: 2.0}):
        assert c.SetLambdaList(bad) is False
    assert c.SetLambdaList([3.0, np.float32(2.0), 6.0]) is False
    assert list(c.PutLambdaList()) == [3.0]
    assert c.SetLambdaList(K.VecDouble([1.5])) is True
    assert c.SetHWbin(0) is True and c.SetHWbin(-1) is False
    res = K.ElementContainerArray()
    assert c.Execute(res, 0.0, 1.0, 0.1) is False
    assert c.Execute(None, 0.0, 1.0, 0.1) is False
