"""Bin re-arrangement, grid converter and spectrum re-binning from scripts."""
import gc
import math

import pytest

import KoltaCore as K


def vec(values):
    return K.VecDouble([float(v) for v in values])


def arranger(x, y, e, r):
    d = K.DoubleBinArrange(len(x) - 1, len(r) - 1)
    d.SetHist(vec(x), vec(y), vec(e), vec(r))
    return d


@pytest.mark.parametrize("average, value, error", [
    (False, 2.0, math.sqrt(1.5)),
    (True, 1.0, 1 / math.sqrt(2.0)),
])
def test_arranger_binning_and_averaging(average, value, error):
    d = arranger([0, 1, 2, 3], [1, 1, 1], [1, 1, 1], [0.5, 2.5])
    if average:
        d.Averaging()
    else:
        d.Binning()
    assert list(d.PutResultValue()) == pytest.approx([value])
    assert list(d.PutResultError()) == pytest.approx([error])
    assert list(d.PutResultBinVector()) == [0.5, 2.5]
    assert list(d.PutResultBin()) == [1.5]


def test_arranger_refuses_a_second_computation(capfd):
    d = arranger([0, 1, 2, 3], [1, 1, 1], [1, 1, 1], [0.5, 2.5])
    d.Binning(0)
    capfd.readouterr()
    d.Averaging()
    out = capfd.readouterr().out
    assert out == ('You have already executed "Binning()", '
                   'please extract the result and destruct this object.\n')
    assert list(d.PutResultValue()) == pytest.approx([2.0])


def test_lent_result_outlives_the_script_reference():
    d = arranger([0, 1, 2, 3], [1, 1, 1], [1, 1, 1], [0.5, 2.5])
    d.Binning()
    values = d.PutResultValue()
    del d
    gc.collect()
    assert list(values) == pytest.approx([2.0])


def test_arranger_stops_on_short_vectors(capfd):
    d = K.DoubleBinArrange(5, 1)
    d.SetHist(vec([0, 1, 2, 3]), vec([1, 1, 1]), vec([1, 1, 1]), vec([0.5, 2.5]))
    out = capfd.readouterr().out.splitlines()
    assert out[-1] == "The vectors are too short for the numbers of bins; nothing is set."
    assert not d.isSet()
    d.Binning()
    assert list(d.PutResultValue()) == [0.0]


def test_converter_common_grid_and_lifetimes():
    rx, ry, re = vec([0, 1, 2, 3, 4]), vec([1, 1, 1, 1]), vec([1, 1, 1, 1])
    bc = K.BinConverter(vec([0, 2, 4]), vec([1, 1]), vec([1, 1]), rx, ry, re)
    del rx, ry, re  # the converter's proxy keeps the borrowed right side
    gc.collect()
    assert bc.prepare() == 1
    grid, right = bc.NewBin, bc.ar
    del bc
    gc.collect()
    assert list(grid) == [0.0, 2.0, 4.0]
    assert list(right.PutResultValue()) == pytest.approx([2.0, 2.0])
    assert list(right.PutResultError()) == pytest.approx([math.sqrt(2.0)] * 2)


def test_converter_failure(capfd):
    bc = K.BinConverter(vec([0, 1, 2]), vec([1, 1]), vec([1, 1]), vec([2, 3, 4]), vec([1, 1]), vec([1, 1]))
    assert bc.prepare() == -1
    assert capfd.readouterr().out == "operation failed, new histogram cannot be created\n"
    assert bc.al is None and bc.ar is None


def spectrum(x, y, e):
    ec = K.ElementContainer()
    ec.Add("tof", vec(x), "ms")
    ec.Add("int", vec(y), "counts")
    ec.Add("err", vec(e), "counts")
    assert ec.SetKeys("tof", "int", "err")
    return ec


def ten_units():
    return spectrum(range(11), [1.0] * 10, [1.0] * 10)


@pytest.mark.parametrize("call, x, y, e", [
    (lambda s: s.ReBin(2), [0, 2, 4, 6, 8, 10], [2.0] * 5, [math.sqrt(2.0)] * 5),
    (lambda s: s.Binning(5), [0, 5, 10], [5.0] * 2, [math.sqrt(5.0)] * 2),
    (lambda s: s.Averaging(5), [0, 5, 10], [1.0] * 2, [1 / math.sqrt(5.0)] * 2),
    (lambda s: s.ReBin(vec([-1, 0.5, 5, 11])), [-1, 0.5, 5, 11], [0.5, 4.5, 5.0],
     [0.5, math.sqrt(4.25), math.sqrt(5.0)]),
    (lambda s: s.Averaging(vec([-1, 0.5, 5, 11])), [-1, 0.5, 5, 11], [0.0, 1.0, 0.0],
     [0.0, 1 / math.sqrt(4.5), 0.0]),
])
def test_spectrum_rebinning(call, x, y, e):
    src = ten_units()
    r = call(src)
    assert list(r.PutX()) == pytest.approx(x)
    assert list(r.PutY()) == pytest.approx(y)
    assert list(r.PutE()) == pytest.approx(e)
    assert r.PutUnit("tof") == "ms"
    assert list(src.PutY()) == [1.0] * 10


def test_rebin_onto_boundaries_of_another_spectrum():
    other = K.ElementContainer()
    other.Add("edges", vec([0, 5, 10]))
    src = ten_units()
    assert list(src.ReBin(other, "edges").PutY()) == pytest.approx([5.0, 5.0])
    assert list(src.Binning(other, "edges").PutY()) == pytest.approx([5.0, 5.0])
    assert list(src.Averaging(other, "edges").PutY()) == pytest.approx([1.0, 1.0])
    assert list(src.PrepareXbin(3)) == [0.0, 3.0, 6.0, 9.0, 10.0]


def test_merge_and_point_data_round_trip(capfd):
    a = spectrum([0, 1, 2], [10, 10], [1, -1])
    b = spectrum([0, 1, 2], [20, 20], [1, 2])
    m = a.MergeWithWeight(b)
    assert list(m.PutY()) == pytest.approx([15.0, 20.0])
    assert list(m.PutE()) == pytest.approx([1 / math.sqrt(2.0), 2.0])

    h = spectrum([0, 2, 3], [4, 4], [2, 1])
    h.HistToScat()
    assert list(h.PutX()) == [1.0, 2.5]
    assert list(h.PutY()) == [2.0, 4.0]
    h.ScatToHist()
    assert list(h.PutX()) == [0.0, 2.0, 3.0]
    assert list(h.PutY()) == [4.0, 4.0]
    capfd.readouterr()
    h.ScatToHist()
    assert capfd.readouterr().out == "This is histogram type data.\n"
