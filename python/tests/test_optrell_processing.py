"""Spectrum processing from Python: FFT convolution and deconvolution of
synthetic spectra with a known resolution, equal-spacing rebinning, the
complex-vector tool and the operations' argument checks."""
import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O


def spectrum(x, y, e=None, label=None):
    ec = K.ElementContainer()
    ec.Add("Energy", K.VecDouble(list(map(float, x))), "meV")
    ec.Add("Intensity", K.VecDouble(list(map(float, y))), "counts")
    ec.Add("Error", K.VecDouble(list(map(float, e if e is not None else np.sqrt(np.abs(y))))), "counts")
    ec.SetKeys("Energy", "Intensity", "Error")
    if label is not None:
        ec.PutHeaderPointer().Add("Label", label)
    return ec


def gauss(c, s, area, n):
    i = np.arange(n)
    return area * np.exp(-0.5 * ((i - c) / s) ** 2) / (s * np.sqrt(2 * np.pi))


def cyclic(src, res, centre):
    n = len(src)
    out = np.zeros(n)
    for j, r in enumerate(res):
        out += r * np.roll(src, j - centre)
    return out


def test_convolution_of_a_line_with_the_resolution(capfd):
    n = 256
    x = np.linspace(-12.8, 12.8, n + 1)
    line = gauss(100.0, 3.0, 500.0, n)
    res = gauss(n // 2, 2.0, 1.0, n)
    arr = K.ElementContainerArray()
    arr.Add(spectrum(x, res, label="resolution"))
    arr.Add(spectrum(x, line, label="sample"))
    op = O.TulvConvDeconv(arr, O.CONVOLUTION_BY_FFT)
    assert op.getResult().PutSize() == 0          # nothing before execute
    op.execute()
    out = op.getResult()
    assert out.PutSize() == 2
    y = np.array(list(out(1).PutY()))
    assert np.allclose(y, cyclic(line, res, n // 2), atol=1e-10)
    # Two Gaussians convolve to one of the summed variances.
    assert np.isclose(np.sqrt(np.sum(y * (np.arange(n) - 100.0) ** 2) / np.sum(y)), np.hypot(3.0, 2.0), rtol=1e-3)
    assert out(1).PutHeaderPointer().PutString("Label") == "sample"
    assert list(out(0).PutY()) == pytest.approx(list(res))      # resolution as given
    assert np.all(np.array(list(out(1).PutE())) >= 0)
    assert "data size: 256, data index: 0" in capfd.readouterr().err


def test_deconvolution_recovers_the_line_and_pre_is_the_same(capfd):
    n = 128
    x = np.arange(n + 1, dtype=float)
    truth = gauss(50.0, 6.0, 1000.0, n)
    res = gauss(64.0, 1.0, 1.0, n)
    arr = K.ElementContainerArray()
    arr.Add(spectrum(x, res))
    arr.Add(spectrum(x, cyclic(truth, res, 64)))
    results = []
    for cls in (O.TulvConvDeconv, O.TulvConvDeconvPre):
        op = cls(arr, "Deconvolution By FFT")
        op.execute()
        results.append(np.array(list(op.getResult(1).PutY())))
    assert np.allclose(results[0], truth, atol=1e-3)
    assert np.array_equal(results[0], results[1])
    assert "NumOfY=128" in capfd.readouterr().out


def test_equal_spacing_feeds_the_fft(capfd):
    # Uneven bins cannot be convolved; rebinned at a constant width they can.
    x = np.concatenate([np.arange(0, 10, 0.5), np.arange(10, 20.5, 1.0)])
    y = np.full(len(x) - 1, 4.0)
    res_x = np.arange(0, 4.5, 0.5)
    res = np.array([0, 0, 1, 2, 1, 0, 0, 0])
    arr = K.ElementContainerArray()
    arr.Add(spectrum(res_x, res))
    arr.Add(spectrum(x, y))
    conv = O.TulvConvDeconv(arr, O.CONVOLUTION_BY_FFT)
    conv.execute()
    assert "are not constant" in capfd.readouterr().err
    assert conv.getResult().PutSize() == 0
    es = O.TulvConvDeconv(arr, O.EQUAL_SPACING)
    es.setParam(O.TulvEqualSpacing_BIN_WIDTH, 0.5)
    es.execute()
    rebinned = es.getResult()
    xs = np.array(list(rebinned(1).PutX()))
    assert np.allclose(np.diff(xs), 0.5) and xs[0] == 0 and xs[-1] == 20
    assert np.allclose(list(rebinned(1).PutY()), 4.0)          # a density keeps its value
    assert list(rebinned(0).PutY()) == [1, 2, 1]                # trimmed resolution
    assert es.getResult(0).PutXKey() in ("", "None") or len(es.getResult(0).PutX()) == 0


def test_settings_checks_and_constants(capfd):
    arr = K.ElementContainerArray()
    for _ in range(2):
        arr.Add(spectrum(np.arange(9.0), np.ones(8)))
    with pytest.raises(ValueError):
        O.TulvConvDeconv(arr, O.UNKNOWN_METHOD_TYPE)
    with pytest.raises(ValueError):
        O.TulvConvDeconv(arr, "no such method")
    one = K.ElementContainerArray()
    one.Add(spectrum(np.arange(9.0), np.ones(8)))
    with pytest.raises(ValueError):
        O.TulvConvDeconv(one, O.CONVOLUTION_BY_FFT)
    with pytest.raises(RuntimeError):
        O.TulvConvDeconv(arr).execute()
    op = O.TulvConvDeconv(arr, O.CONVOLUTION_BY_FFT)
    with pytest.raises(IndexError):
        op.getResultComponents(5)
    op.setParam("res index", 1)
    op.setParam("convolution type", 0)
    op.setParam("funcs", "g+c")
    op.setParam("per set", ["g", "l+c"])
    p = op.getParam()
    assert p.getUInt4("res index") == 1 and p.getInt4("convolution type") == 0
    assert len(p.getFuncList("funcs")) == 2 and len(p.getFuncMatrix("per set")) == 2
    op.execute()
    assert "ignore the given values" in capfd.readouterr().err
    assert O.TulvConvolutionConsts_ConvolutionTypeStr == ("linewr", "cyclic")
    assert O.TulvConvolutionConsts_RES_INDEX == "res index"
    assert O.TulvConvolutionConsts_LINEAR == 0 and O.TulvConvolutionConsts_CYCLIC == 1
    assert (O.PEAK_FIT.id, O.PEAK_FIT.name) == (3, "peak fit")
    assert O.CONVOLUTION_BY_FFT_ID == 6 and O.EQUAL_SPACING_ID == 8
    # A method used directly, with a list of domains changed in place.
    m = O.TulvEqualSpacing()
    domains = [O.TulvDomain(arr(0)), O.TulvDomain(arr(1))]
    for d in domains:
        d.setBinBoundRange(0, 8)
    params = m.setDefaultParam(arr)
    assert m.checkParam(arr, domains, params)
    m.toInnerForm(arr, domains, params)
    m.eval()
    out = K.ElementContainerArray()
    m.toElementContainerArray(arr, out)
    assert out.PutSize() == 2
    assert m.getLatestConvergenceStat().empty()


def test_domains_of_a_multi_data_operation_come_back_as_domains(capfd):
    arr = K.ElementContainerArray()
    for width in (8, 10, 12):
        arr.Add(spectrum(np.arange(width + 1.0), np.ones(width)))
    for cls, method in ((O.TulvConvDeconv, O.CONVOLUTION_BY_FFT), (O.TulvConvDeconvPre, O.CONVOLUTION_BY_FFT),
                        (O.TulvMultiDataPeakFit, "Multi Data Levmar")):
        op = cls(arr, method)
        op.setDomain(1, 2.0, 6.0)
        domains = op.getDomain()
        assert isinstance(domains, tuple) and len(domains) == 3, cls
        assert all(isinstance(d, O.TulvDomain) for d in domains)
        assert [d.getUpperBound() for d in domains] == [8.0, 6.0, 12.0]
        assert [(d.getLowerBound(), d.getUpperBound()) for d in domains] == [
            (op.getDomain(i).getLowerBound(), op.getDomain(i).getUpperBound()) for i in range(3)]
        assert [d.getUpperBoundID() for d in domains] == list(op.getUpperBoundID())
        # Copies, owned by the script: they outlive the operation.
        del op
        assert domains[2].getNumberOfBin() == 12 and domains[2].getUpperBound() == 12.0
        del domains
    assert "memory leak" not in capfd.readouterr().out


def test_complex_vector_tool_and_transform(capfd):
    t = O.TulvVectorComplexTool()
    z = t.createGslVectorComplex(O.TulvVectorComplexTool_REAL, [1.0, 0.0, 0.0, 0.0])
    assert len(z) == 4 and z.value(0) == 1 + 0j
    f = O.TulvGslFFTComplex(4)
    assert f.transform(z, -1) == 0
    assert z.values() == (1 + 0j,) * 4
    assert f.inverse(z) == 0 and z.values() == (1 + 0j, 0j, 0j, 0j)
    w = O.gsl_vector_complex(6)
    t.initGslVectorComplex(O.TulvVectorComplexTool_IMAG, [1.0, 2.0, 3.0], w)
    assert w.values() == (1j, 2j, 3j, 0j, 0j, 0j)
    assert t.initVectorComplex([1.0, 2.0], [3.0, 4.0], [0j, 0j, 5j]) == (1 + 3j, 2 + 4j, 5j)
    assert t.getPartAsVector(O.TulvVectorComplexTool_IMAG, [1 + 2j, 3 - 4j]) == (2.0, -4.0)
    assert t.getPartAsVector(O.TulvVectorComplexTool_IMAG, []) is None
    err = capfd.readouterr().err
    assert "invalid gaument: the souce is empty." in err and "invalid source" in err
    assert t.createGslVectorComplex(O.TulvVectorComplexTool_REAL, []) is None
    assert "invalid surce" in capfd.readouterr().err
    odd = O.gsl_vector_complex(5)
    assert O.TulvGslFFTComplex(6).forward(odd) != 0          # tables of another length
