"""Model functions of KoltaOptrell from Python: values against the formulas,
derivatives and gradients against finite differences, convolutions against
numpy.convolve, refusals as Python errors."""
import gc as garbage
import math

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O

LOG2 = math.log(2.0)


@pytest.fixture(autouse=True)
def no_resolution_file(tmp_path, monkeypatch):
    # Never the built-in path: a file that is not there unless a test writes it.
    monkeypatch.setenv("OPTRELL_RESOLUTION_FILE", str(tmp_path / "res.dat"))
    return tmp_path / "res.dat"


def gaussian(x, h, c, w):
    return h * np.exp(-LOG2 * ((x - c) / w) ** 2)


def lorentzian(x, h, c, w):
    return h / (math.pi * w * (1 + ((x - c) / w) ** 2))


def dho(x, h, w0, g):
    s = math.sqrt(w0 * w0 - g * g)
    return 4 / math.pi * h * g * s * x / ((w0 * w0 - x * x) ** 2 + 4 * g * g * x * x)


PLAIN = [
    (O.TulvGaussian, [2.0, 0.5, 1.3], lambda x, p: gaussian(x, *p)),
    (O.TulvLorentzian, [2.0, 0.5, 1.3], lambda x, p: lorentzian(x, *p)),
    (O.TulvAugmentedLorentzian, [2.0, 0.5, 1.3, 1.7],
     lambda x, p: p[0] * math.gamma(p[3]) / (math.gamma(p[3] - 0.5) * math.sqrt(math.pi))
     / (p[2] * (1 + ((x - p[1]) / p[2]) ** 2) ** p[3])),
    (O.TulvPseudoVoigt1, [2.0, 0.5, 1.3, 0.3],
     lambda x, p: p[3] * gaussian(x, *p[:3]) + (1 - p[3]) * lorentzian(x, *p[:3])),
    (O.TulvPseudoVoigt2, [2.0, 0.5, 1.3, 0.7, 0.3],
     lambda x, p: p[4] * gaussian(x, p[0], p[1], p[2]) + (1 - p[4]) * lorentzian(x, p[0], p[1], p[3])),
    (O.TulvDampedHarmonicOscillator, [2.0, 1.5, 0.4], lambda x, p: dho(x, *p)),
    (O.TulvErrorFunction, [2.0, 0.5, 1.3], lambda x, p: p[0] * math.erf(math.sqrt(LOG2) * (x - p[1]) / p[2])),
    (O.TulvConstant, [1.5], lambda x, p: p[0]),
    (O.TulvPolynomial1, [1.5], lambda x, p: p[0] * x),
    (O.TulvPolynomial2, [1.5], lambda x, p: p[0] * x * x),
    (O.TulvPolynomial3, [1.5], lambda x, p: p[0] * x ** 3),
    (O.TulvExponential, [1.5, -0.3], lambda x, p: p[0] * math.exp(p[1] * x)),
    (O.TulvTriangle, [2.0, -1.0, 0.4, 2.5], None),
    (O.TulvTrapezoid, [2.0, -1.0, 0.0, 1.1, 2.5], None),
]


@pytest.mark.parametrize("cls,p,formula", PLAIN, ids=[c[0].__name__ for c in PLAIN])
def test_values_derivatives_and_gradients(cls, p, formula):
    f = cls()
    assert f.getNumberOfParam() == len(p)
    copy = cls(f)
    assert (copy.getName(), copy.getSymbol()) == (f.getName(), f.getSymbol())
    for x in (-2.1, -0.4, 0.3, 0.9, 1.7, 3.2):
        if formula is not None:
            assert f.eval(x, p) == pytest.approx(formula(x, p), rel=1e-12, abs=1e-14)
        assert f.eval(x, K.VecDouble(p)) == f.eval(x, tuple(p))
        h = 1e-5
        fd1 = (f.eval(x + h, p) - f.eval(x - h, p)) / (2 * h)
        assert f.der1st(x, p) == pytest.approx(fd1, rel=1e-6, abs=1e-8)
        fd2 = (f.der1st(x + h, p) - f.der1st(x - h, p)) / (2 * h)
        assert f.der2nd(x, p) == pytest.approx(fd2, rel=1e-5, abs=1e-7)
        grad = f.gradient(x, p)
        assert isinstance(grad, tuple) and len(grad) == len(p)
        for k in range(len(p)):
            up, down = list(p), list(p)
            up[k] += 1e-6
            down[k] -= 1e-6
            fd = (f.eval(x, up) - f.eval(x, down)) / 2e-6
            assert grad[k] == pytest.approx(fd, rel=1e-5, abs=1e-7), (k, x)


def test_base_is_abstract_and_vectors_take_any_sequence():
    with pytest.raises((AttributeError, TypeError)):
        O.TulvFuncBase()
    g = O.TulvGaussian()
    p = np.array([2.0, 0.5, 1.3])
    assert g.eval(0.9, p) == g.eval(0.9, list(p)) == g.eval(0.9, K.VecDouble(list(p)))
    with pytest.raises(TypeError):
        g.eval(0.9, "abc")
    s = O.TulvFuncComb([g], p)
    assert s.eval(np.array([0.5, 0.9])) == (2.0, g.eval(0.9, p))


def test_scalar_forms_are_overloads():
    g = O.TulvGaussian()
    assert g.eval(1.5, 3.0, 1.0, 0.5) == pytest.approx(1.5)
    assert g.derW(0.7, 2, 0.5, 1.3) == g.gradient(0.7, [2, 0.5, 1.3])[2]
    al = O.TulvAugmentedLorentzian()
    assert al.N(1.5) == pytest.approx(0.5)
    assert al.eval(0.1, 2.0, 0.1, 0.7, 1.5) == pytest.approx(2.0 / 1.4)
    assert O.TulvTrapezoid().eval(3.0, 0.0, 1.0, 2.0, 4.0, 1.0) == 0.5
    assert O.TulvTriangle().derT2(2.0, 2.0, 0.0, 1.0, 3.0) == 0.5
    assert O.TulvDampedHarmonicOscillator.N == pytest.approx(4 / math.pi)
    assert O.TulvGaussian.NumberOfParamForGaussian == 3


@pytest.mark.parametrize("call,error,text", [
    (lambda: O.TulvGaussian().eval(0.0, [1, 2, 0]), ValueError, "p[2] != 0.0"),
    (lambda: O.TulvGaussian().eval(0.0, 1, 2, 0), ValueError, "w != 0.0"),
    (lambda: O.TulvGaussian().der1st(0.0, [1, 2, 3, 4]), ValueError, "p.size() == NumberOfParamForGaussian"),
    (lambda: O.TulvGaussian().eval(0.0, [1, 2]), ValueError, "p.size() >= NumberOfParamForGaussian"),
    (lambda: O.TulvDampedHarmonicOscillator().eval(1.0, [1, 2, -2]), ValueError, "abs(w0) > abs(g)"),
    (lambda: O.TulvTrapezoid().eval(1.0, [1, 0, 1, 1, 2]), ValueError, "t1 < t2"),
    (lambda: O.TulvTriangle().eval(1.0, [1, 1, 1, 2]), ValueError, "t0 < t1"),
    (lambda: O.TulvErrorFunction().eval(1.0, [1, 2]), IndexError, ""),
    (lambda: O.TulvLorentzian().eval(1.0, [1, 2]), IndexError, ""),
    (lambda: O.TulvConstant().eval(1.0, []), IndexError, ""),
])
def test_refusals_reach_python_as_errors(call, error, text):
    with pytest.raises(error) as info:
        call()
    assert str(info.value).endswith(text)


def test_gamma_poles_give_nan_or_the_limit():
    al = O.TulvAugmentedLorentzian()
    assert math.isnan(al.N(0.0)) and math.isnan(al.N(-2.0))
    assert al.N(0.5) == 0.0
    assert al.N(300.0) == pytest.approx(math.exp(math.lgamma(300.0) - math.lgamma(299.5)) / math.sqrt(math.pi), rel=1e-12)
    assert math.isnan(O.TulvAugmentedLorentzianConv().N(-1.0))


# ---- resolutions and convolutions -------------------------------------------------

def uniform_resolution():
    dx = 0.05
    edges = np.arange(-1.0, 1.0 + dx / 2, dx) + 0.013
    weights = np.exp(-((edges[:-1] + dx / 2) / 0.3) ** 2) * (1.0 + 0.5 * np.sin(7 * edges[:-1]))
    return dx, edges, weights


CONVOLVED = [
    (O.TulvGaussianConv, [2.0, 0.3, 0.4], lambda t, p: gaussian(t, *p)),
    (O.TulvLorentzianConv, [2.0, 0.3, 0.4], lambda t, p: lorentzian(t, *p)),
    (O.TulvPseudoVoigt2Conv, [2.0, 0.3, 0.4, 0.2, 0.6],
     lambda t, p: p[4] * gaussian(t, p[0], p[1], p[2]) + (1 - p[4]) * lorentzian(t, p[0], p[1], p[3])),
    (O.TulvDampedHarmonicOscillatorConv, [2.0, 1.5, 0.3], lambda t, p: dho(t, *p)),
    (O.TulvPolynomial2Conv, [1.5], lambda t, p: p[0] * t * t),
]


@pytest.mark.parametrize("cls,p,shape", CONVOLVED, ids=[c[0].__name__ for c in CONVOLVED])
def test_convolution_matches_numpy_convolve(cls, p, shape):
    dx, edges, weights = uniform_resolution()
    f = cls()
    assert isinstance(f, O.TulvFuncConv) and isinstance(f, O.TulvFuncBase)
    f.ResX = list(edges)
    f.ResY = K.VecDouble(list(weights))
    assert f.ResX == tuple(edges) and f.ResY == tuple(weights)
    centre0 = 0.5 * (edges[0] + edges[1])
    t = -3.0 + dx * np.arange(200)                    # the plain shape on the resolution's spacing
    expected = np.convolve(shape(t, p), weights, mode="valid") / weights.sum()
    n = np.arange(len(weights) - 1, len(t))
    xs = t[0] + n * dx + centre0                        # x - m_i = t[n - i]
    got = np.array([f.eval(float(x), p) for x in xs])
    np.testing.assert_allclose(got, expected, rtol=1e-10, atol=1e-12)
    # A copy starts without a resolution (and the file is missing).
    copy = cls(f)
    assert copy.ResX == () and copy.ResY == ()
    with pytest.raises(IndexError):
        copy.eval(0.0, p)


def test_resolution_from_histogram_file_and_test_bins(no_resolution_file):
    ec = K.ElementContainer()
    ec.Add("x", [0.0, 1.0, 2.0, 3.0])
    ec.Add("y", [5.0, 6.0, 7.0])
    ec.Add("e", [0.0, 0.0, 0.0])
    ec.SetKeys("x", "y", "e")
    r = O.TulvFuncConv()
    r.SetResolutionEC(ec)
    assert (r.ResX, r.ResY) == ((0.0, 1.0, 2.0, 3.0), (5.0, 6.0, 7.0))
    ec.AddToHeader("CONVOLRANGE", K.VecDouble([0.5, 1.5]))
    r.SetResolutionEC(ec)
    assert (r.ResX, r.ResY) == ((0.0, 1.0, 2.0), (5.0, 6.0))
    x = r.ResX
    x += (9.0,)                                          # a copy: the object is unchanged
    assert r.ResX == (0.0, 1.0, 2.0)
    with pytest.raises(ValueError):
        r.SetResolutionEC(K.ElementContainer())
    assert r.ResY == (5.0, 6.0)

    no_resolution_file.write_text("1 10\n2 20\n  3   30 \n4\n")
    r.ReadResolutionFile()
    assert (r.ResX, r.ResY) == ((1.0, 2.0, 3.0), (10.0, 20.0, 30.0))
    assert r.ResolTestXbin(-2, 2, 1) == (-2.0, -1.0, 0.0, 1.0, 2.0, 3.0)
    assert r.ResolTestYbin(-2, 2, 1, 0.5) == pytest.approx((0, 0, math.exp(-1), math.exp(-1.5), math.exp(-2)))


def test_empty_resolution_loads_the_file_on_first_evaluation(no_resolution_file):
    no_resolution_file.write_text("-1 0\n0 2\n1 0\n2 0\n")
    gc = O.TulvGaussianConv()
    assert gc.eval(0.7, [3.0, 0.2, 0.4]) == pytest.approx(3.0)
    assert gc.ResX == (-1.0, 0.0, 1.0, 2.0)


def test_unsafe_resolution_file_is_refused(no_resolution_file, capfd):
    no_resolution_file.write_text("1 10\n")
    no_resolution_file.chmod(0o666)
    r = O.TulvFuncConv()
    r.ReadResolutionFile()
    assert r.ResX == () and r.ResY == ()
    assert str(no_resolution_file) in capfd.readouterr().err


def test_delta_and_derivative_notices(capfd):
    d = O.TulvDeltaConv()
    d.ResX = [0, 1, 2, 3, 4, 5]
    d.ResY = [1, 1, 1, 1, 1]
    assert [d.eval(x, [1.0, 0.0]) for x in (2.25, 3.0, 1.5, 3.6)] == [0.25, 0.25, 0.0, 0.0]
    capfd.readouterr()
    assert d.der1st(0.0, [1.0, 0.0]) == 1.7976931348623157e308
    assert d.gradient(0.0, [1.0, 0.0]) == ()
    assert capfd.readouterr().out == "Convolution::der1st is not implemented\n"
    d.ResX = [0.0]
    with pytest.raises(IndexError):
        d.eval(0.0, [1.0, 0.0])


# ---- parser -------------------------------------------------------------------------

def test_parse_gives_the_concrete_shared_objects(capfd):
    funcs = O.TulvFuncParser("g + lc + c + g").parse()
    assert [type(f) for f in funcs] == [O.TulvGaussian, O.TulvLorentzianConv, O.TulvConstant, O.TulvGaussian]
    assert funcs[0].this == funcs[3].this
    assert funcs[0].eval(1.0, 2.0, 1.0, 0.5) == 2.0
    assert isinstance(funcs[1], O.TulvFuncConv)
    again = O.TulvFuncParser("%s%n G").parse()
    assert again == ()
    err = capfd.readouterr().err
    assert "unknown token G ignored" in err
    assert "no valid function expression: %s%n G" in err


# addValues adds f(x_j) into out[j]: out is a list or VecDouble the call
# sizes, or a raw array long enough. Bad outputs raise in a child whose
# allocator fills freed memory (they once wrote through None or past the end).
def test_add_values_fills_lists_vectors_and_long_enough_arrays():
    p = [2.0, 0.5, 1.3]
    x = [0.0, 0.5, 1.0, 2.0]
    want = gaussian(np.array(x), *p)
    g = O.TulvGaussian()
    out = [1.0, 1.0]                      # shorter: grown with zeros
    g.addValues(x, p, out)
    assert np.allclose(out, [1.0 + want[0], 1.0 + want[1], want[2], want[3]], rtol=1e-12)
    vec = K.VecDouble([0.5] * 6)          # longer: the rest untouched
    O.TulvConstant().addValues(x, [1.5], vec)
    assert list(vec) == [2.0, 2.0, 2.0, 2.0, 0.5, 0.5]
    arr = K.DoubleArray(len(x))
    O.TulvExponential().addValues(x, [1.5, -0.3], arr)
    assert np.allclose([arr[i] for i in range(len(x))], 1.5 * np.exp(-0.3 * np.array(x)), rtol=1e-12)


@pytest.mark.parametrize("out,error", [
    ("None", "TypeError"),
    ("K.DoubleArray(1).cast()", "ValueError"),  # its array is freed with the temporary
    ("d.cast()", "IndexError"),
    ("d", "IndexError"),
    ("K.VectorTool().VectorToArray([0.0])", "IndexError"),
    ("['a']", "ValueError"),
    ("7", "TypeError"),
])
def test_add_values_refuses_outputs_it_cannot_size(out, error):
    from childrun import assert_child_ok
    got = assert_child_ok("""
        import KoltaCore as K, KoltaOptrell as O
        d = K.DoubleArray(1)
        for f, p in ((O.TulvGaussian(), [1.0, 0.0, 1.0]), (O.TulvExponential(), [1.0, 0.1]),
                     (O.TulvConstantConv(), [1.0]), (O.TulvPolynomial1Conv(), [1.0])):
            try:
                f.addValues([0.5] * 100000, p, %s)
                print("no error")
            except Exception as e:
                print(type(e).__name__)
    """ % out)
    assert got.split() == [error] * 4, got
