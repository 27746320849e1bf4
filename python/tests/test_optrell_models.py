"""Structure models from Python: the specular model against an independent
numpy transfer-matrix calculation, flux conservation, XML text round trips,
the channel function and the small-angle particles and distributions."""
import gc

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O


def stack_xml(layers, incident="up", reflected="up", dq=0.0, extra=""):
    rows = []
    for i, (ang, sr, si, mr, mi, w) in enumerate(layers):
        rows.append(
            f'<Layer id="{i}"><angle value="{ang}" fit="no"/><SLDreal value="{sr}" fit="no"/>'
            f'<SLDimag value="{si}" fit="no"/><SLDMagreal value="{mr}" fit="no"/>'
            f'<SLDMagimag value="{mi}" fit="no"/><width value="{w}" {extra} fit="no"/></Layer>')
    return ('<?xml version="1.0"?>\n<SimulationModel type="specular">\n'
            f'  <Layers TotalNumber="{len(layers)}">\n    ' + "\n    ".join(rows) + "\n  </Layers>\n"
            f'  <Polarization incident="{incident}" reflected="{reflected}"/>\n'
            '  <ScaleFactor value="1" fit="no"/><BackGround value="0" fit="no"/>\n'
            f'  <Resolution deltaQ="{dq}"/>\n</SimulationModel>\n')


def load(tmp_path, text, capfd=None):
    path = tmp_path / "model.xml"
    path.write_text(text)
    m = O.TulvModelSpecular()
    m.SetFuncParam(str(path))
    return m


def numpy_reflectivity(layers, q):
    """The 4x4 spin transfer matrices multiplied for all Q at once."""
    kz = np.asarray(q, dtype=float) / 2.0
    nq = kz.size
    P = np.broadcast_to(np.eye(4, dtype=complex), (nq, 4, 4)).copy()

    def waves(l):
        rho = l[1] + 1j * l[2]
        rm = l[3] + 1j * l[4]
        return (np.sqrt(kz ** 2 - 4 * np.pi * (rho + rm) + 0j), np.sqrt(kz ** 2 - 4 * np.pi * (rho - rm) + 0j))

    c = 0.0
    for l in layers[1:]:
        kp, km = waves(l)
        th = np.radians(l[0])
        A, B, s2 = (1 + np.cos(th)) / 2, (1 - np.cos(th)) / 2, np.sin(th) / 2
        d = l[5]
        Cp, Sp, Cm, Sm = np.cos(kp * d), np.sin(kp * d), np.cos(km * d), np.sin(km * d)
        M = np.empty((nq, 4, 4), dtype=complex)
        M[:, 0, 0] = A * Cp + B * Cm
        M[:, 0, 1] = A * Sp / kp + B * Sm / km
        M[:, 0, 2] = -s2 * (Cp - Cm)
        M[:, 0, 3] = -s2 * (Sp / kp - Sm / km)
        M[:, 1, 0] = -A * kp * Sp - B * km * Sm
        M[:, 1, 1] = M[:, 0, 0]
        M[:, 1, 2] = s2 * (kp * Sp - km * Sm)
        M[:, 1, 3] = M[:, 0, 2]
        M[:, 2, 0] = M[:, 0, 2]
        M[:, 2, 1] = M[:, 0, 3]
        M[:, 2, 2] = B * Cp + A * Cm
        M[:, 2, 3] = B * Sp / kp + A * Sm / km
        M[:, 3, 0] = M[:, 1, 2]
        M[:, 3, 1] = M[:, 0, 2]
        M[:, 3, 2] = -B * kp * Sp - A * km * Sm
        M[:, 3, 3] = M[:, 2, 2]
        P = M @ P
        c += d
    k0p, k0m = waves(layers[0])
    ksp, ksm = waves(layers[-1])
    Ep, Em = np.exp(1j * ksp * c), np.exp(1j * ksm * c)
    S = np.zeros((nq, 4, 4), dtype=complex)
    S[:, :, 0] = 1j * k0p[:, None] * P[:, :, 1] - P[:, :, 0]
    S[:, :, 2] = 1j * k0m[:, None] * P[:, :, 3] - P[:, :, 2]
    S[:, 0, 1], S[:, 1, 1], S[:, 2, 3], S[:, 3, 3] = Ep, 1j * ksp * Ep, Em, 1j * ksm * Em
    up = np.linalg.solve(S, (P[:, :, 0] + 1j * k0p[:, None] * P[:, :, 1])[..., None])[..., 0]
    down = np.linalg.solve(S, (P[:, :, 2] + 1j * k0m[:, None] * P[:, :, 3])[..., None])[..., 0]
    return np.abs(up[:, 0]) ** 2, np.abs(up[:, 2]) ** 2, np.abs(down[:, 0]) ** 2, np.abs(down[:, 2]) ** 2


MAGNETIC = [(0, 0, 0, 0, 0, 0), (30, 8.0e-6, 1e-8, 2.5e-6, 0, 90), (75, 3.0e-6, 0, 1.2e-6, 0, 60),
            (0, 2.07e-6, 0, 0, 0, 0)]


def test_specular_agrees_with_numpy_transfer_matrices(tmp_path):
    m = load(tmp_path, stack_xml(MAGNETIC))
    q = np.linspace(0.004, 0.12, 57)
    ref = numpy_reflectivity(MAGNETIC, q)
    for i, qi in enumerate(q):
        R, T = m.CalcReflectionAt(qi / 2)
        for ch in range(4):
            assert R[ch] == pytest.approx(ref[ch][i], rel=1e-8, abs=1e-14), (qi, ch)
        three = m.ReflectAt(qi, 3)
        assert three[0] == pytest.approx(R[0]) and three[1] == pytest.approx(R[3]) and three[2] == pytest.approx(R[1])


def test_non_absorbing_stack_conserves_flux(tmp_path):
    layers = [(0, 0, 0, 0, 0, 0), (0, 6e-6, 0, 0, 0, 100), (0, 2.07e-6, 0, 0, 0, 0)]
    m = load(tmp_path, stack_xml(layers))
    ks = lambda q: np.sqrt(q * q / 4 - 4 * np.pi * 2.07e-6)
    for q in (0.03, 0.05, 0.1):
        R, T = m.CalcReflectionAt(q / 2)
        assert R[0] + ks(q) / (q / 2) * T[0] == pytest.approx(1.0, abs=1e-10)


def test_histogram_and_log_flag(tmp_path):
    m = load(tmp_path, stack_xml(MAGNETIC, "down", "unpol"))
    assert m.GetPolarization() == O.TulvModelSpecular_DownPol2UnPol
    x = np.linspace(0.01, 0.1, 31)
    src = K.ElementContainer()
    src.Add("Q", [float(v) for v in x], "1/A")
    src.Add("R", [0.0] * 30, "")
    src.Add("E", [0.01] * 30, "")
    src.SetKeys("Q", "R", "E")
    out = K.ElementContainer()
    m.CalcReflection(src, out)
    ref = numpy_reflectivity(MAGNETIC, (x[1:] + x[:-1]) / 2)
    np.testing.assert_allclose(np.array(out.PutY()), (ref[0] + ref[1] + ref[2] + ref[3]) / 2, rtol=1e-8)
    m.SetLogOutput(1)
    assert m.eval(0.05, []) == pytest.approx(np.log(m.ReflectAt(0.05)))
    m.toLogScale(out)
    np.testing.assert_allclose(np.array(out.PutY()), np.log((ref[0] + ref[1] + ref[2] + ref[3]) / 2), rtol=1e-8)


def test_layer_matrix_and_debug_print(tmp_path, capfd):
    m = load(tmp_path, stack_xml(MAGNETIC))
    layer = m.GetLayer(1)
    kp, km = layer.GetWavenumber(0.02)
    assert kp == pytest.approx(np.sqrt(0.02 ** 2 - 4 * np.pi * (8e-6 + 1e-8j + 2.5e-6) + 0j))
    M = layer.GetMatrix(0.02)
    assert len(M) == 4 and all(len(r) == 4 for r in M)
    layer.SetAngle(0.0)
    M0 = np.array(layer.GetMatrix(0.02))
    assert M0[0, 2] == 0 and M0[1, 3] == 0
    assert M0[0, 0] == pytest.approx(np.cos(kp * 90))
    capfd.readouterr()
    O.TulvModelSpecular.DebugPrintMatrix(M0.tolist())
    lines = capfd.readouterr().out.splitlines()
    assert len(lines) == 16 and lines[0].startswith("matrix[0][0] = ( ")
    with pytest.raises(ValueError):
        O.TulvModelSpecular.DebugPrintMatrix([[1, 2]])


def test_lent_objects_keep_their_model(tmp_path):
    m = load(tmp_path, stack_xml(MAGNETIC))
    layer = m.GetLayer(2)
    width = layer.GetParamWidth()
    channel = O.TulvModelSpecularMul(m, O.TulvModelSpecularMul_UpPol2UpPol)
    pset = m.GetParamSet()
    del m
    gc.collect()
    assert width.GetVal() == 60.0
    assert layer.GetSLDreal() == pytest.approx(3e-6)
    assert channel.eval(0.03, []) > 0
    assert pset.GetNumFitParam() == 0


def test_parameter_xml_text_round_trip():
    p = O.TulvModelParam()
    p.SetXML('<p value="5" upper_limit="yes" upper_value="3"/>')
    assert p.GetVal() == 5.0
    p.SetXML('<!-- again -->\n<p value="5"/>')
    assert p.GetVal() == 3.0
    p.SetFitFlag(True)
    p.SetFitID(4)
    text = p.GetXML('<SLDreal/>')
    assert text.startswith("<SLDreal ") and 'fit_id="4"' in text and 'upper_value="3"' in text
    with pytest.raises(ValueError):
        p.SetXML("no element here")
    with pytest.raises(TypeError):
        p.SetXML(5)
    assert O.TulvModel.StrCmpI(None, "a") == 1 and O.TulvModel.StrCmpI("ABC", "abc") == 0


def test_fit_groups_and_short_vectors():
    s = O.TulvModelParamSet()
    a, b = s.NewParam("a"), s.NewParam("b")
    for p in (a, b):
        p.SetFitFlag(True)
        p.SetFitID(2)
    b.SetFitMul(-1.0)
    assert s.GetNumFitParam() == 1
    s.SetParamValues([4.0])
    assert (a.GetVal(), b.GetVal()) == (4.0, -4.0)
    with pytest.raises(IndexError):
        s.SetParamValues([])


SMALL = """<?xml version="1.0"?>
<SimulationModel type="smallangle">
  <Particles TotalNumber="2">
    <Particle id="0" type="100"><R distribution="Gaussian" ndiv="9">
      <param1 value="50" fit="yes"/><param2 value="5" fit="no"/></R></Particle>
    <Particle id="1" type="101"/>
  </Particles>
  <Interparticle type="1"/>
</SimulationModel>
"""


def test_small_angle_particles_and_weights(tmp_path):
    path = tmp_path / "sa.xml"
    path.write_text(SMALL)
    m = O.TulvModelSmallAngle()
    m.SetFuncParam(str(path))
    assert m.GetNumParticles() == 2 and m.GetParticle(1) is None
    assert m.GetInterparticleType() == O.TulvModelSmallAngle_TWO_BODY
    dist = m.GetParticle(0).GetDistribution(0)
    comp = dist.GetFirst()
    assert comp.GetKind() == O.TulvModelDist_GAUSSIAN
    x = np.linspace(30, 70, 9)
    dens = np.array([comp.ValueAt(v) for v in x])
    np.testing.assert_allclose(dens, np.exp(-(x - 50) ** 2 / 50) / (5 * np.sqrt(2 * np.pi)), rtol=1e-12)
    dist.SetNDiv(9)
    w = dist.GetWeight()
    assert len(w) == 9 and all(len(p) == 2 for p in w)
    lo, hi = comp.GetDefaultRange(1 / 9)
    assert w[0][0] == lo and w[-1][0] == pytest.approx(hi)
    assert comp.GetAttr("<R/>").startswith('<R distribution="Gaussian">')
    assert m.eval(0.1, [1.0]) == 0.0
    assert m.GetParamVals() == ()
    sphere = m.CreateParticle(m, O.TulvModelParticleType_SPHERE)
    assert sphere.GetQuantityName(0) == "R" and sphere.thisown
    assert m.CreateParticle(m, 300) is None
    x = np.array([0.5, 2.0, 7.0])
    f = 3 * (np.sin(x) - x * np.cos(x)) / x ** 3
    np.testing.assert_allclose([O.TulvModelParticleSphere.FF_Sphere_primitive(v) for v in x], f ** 2, rtol=1e-12)
    assert O.TulvModelParticleSphere.MeanFormFactor_primitive(0.1, 20.0) == pytest.approx(complex(f[1] ** 2, 0))
