"""Energy axes and masks one step off the main road, against numpy: a time-of-
flight axis that starts before the elastic neutrons reach the sample, a
re-binning grid past Ei, and the ki/kf rule the tools library shares."""
import math

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V
import KoltaWEXAtools as W

MN, J2MEV = 1.674927471e-27, 6.241509125883257e21
EI, L1, L2 = 45.0, 18000.0, 2500.0


def speed(e):
    return math.sqrt(e) / math.sqrt(MN / 2 * J2MEV)


TOF = np.arange(0.0, 20001.0, 1000.0)              # from 0 us, as the docs bin
COUNTS = 10.0 + 5.0 * np.sin(np.arange(20.0)) ** 2
ERRORS = np.sqrt(COUNTS)


def tof_matrix():
    ec = C.ElementContainer()
    ec.Add("TOF", TOF.tolist(), "micro-sec")
    ec.Add("Intensity", COUNTS.tolist(), "counts")
    ec.Add("Error", ERRORS.tolist(), "counts")
    ec.SetKeys("TOF", "Intensity", "Error")
    ec.AddToHeader("PixelPosition", C.VecDouble([0.0, 0.0, L2]))
    a = C.ElementContainerArray()
    a.AddToHeader("TYPE", "PSD")
    a.Add(ec)
    m = C.ElementContainerMatrix()
    m.Add(a)
    m.AddToHeader("Ei", EI)
    m.AddToHeader("L1", L1)
    m.AddToHeader("DATAPROCESSED", C.StringVector())
    return m


def numpy_energy_transfer():
    """Edges and counts of the bins with a positive secondary flight time."""
    t2 = TOF * 1e-6 - L1 / 1000.0 / speed(EI)
    keep = t2[:-1] > 0                              # a bin needs its lower edge after the sample
    first = int(np.argmax(keep))
    v = (L2 / 1000.0) / t2[first:]
    hw = EI - J2MEV * MN / 2 * v * v
    return hw, COUNTS[first:], ERRORS[first:]


def numpy_rebin(edges, y, new):
    """Counts shared out in proportion to energy overlap."""
    cum = np.concatenate([[0.0], np.cumsum(y)])
    return np.diff(np.interp(new, edges, cum, left=0.0, right=cum[-1]))


def test_bins_before_the_sample_are_left_out_and_the_rest_rebin_like_numpy():
    hw, y, e = numpy_energy_transfer()
    assert np.all(np.diff(hw) > 0)
    m = tof_matrix()
    conv = V.TofToEnergyTransfer()
    conv.SetTarget(m)
    assert conv.Tof2EnergyTransfer(0.0) is True
    np.testing.assert_allclose(m(0, 0).PutX(), hw, rtol=1e-12)
    np.testing.assert_array_equal(m(0, 0).PutY(), y)

    new = np.arange(-100.0, 45.5, 1.0)
    m = tof_matrix()
    conv.SetTarget(m)
    assert conv.Tof2EnergyTransfer(0.0, new.tolist()) is True
    got = np.array(m(0, 0).PutY())
    np.testing.assert_allclose(got, numpy_rebin(hw, y, new), rtol=1e-9, atol=1e-9)
    assert got.sum() == pytest.approx(y.sum())
    assert got[(new[:-1] >= 1.0) & (new[1:] <= 44.0)].sum() > 0, "counts between 1 and 44 meV stay there"


def test_kikf_past_ei_masks_instead_of_writing_nan_and_tools_keep_the_same_rule():
    new = np.arange(-10.0, 51.0, 2.0)               # a grid past Ei = 45
    m = tof_matrix()
    conv = V.TofToEnergyTransfer()
    conv.SetTarget(m)
    assert conv.Tof2EnergyTransfer(0.0, new.tolist()) is True
    spectrum = C.ElementContainer(m(0, 0))
    y0, e0 = np.array(m(0, 0).PutY()), np.array(m(0, 0).PutE())
    assert V.VelkarisReductionInEla(m).KiKfCorrect() is True
    y, e = np.array(m(0, 0).PutY()), np.array(m(0, 0).PutE())
    centre = (new[:-1] + new[1:]) / 2
    beyond = centre >= EI
    assert beyond.sum() == 3
    assert np.all(np.isfinite(y)) and np.all(np.isfinite(e))
    f = np.sqrt(EI / (EI - centre[~beyond]))
    np.testing.assert_allclose(y[~beyond], y0[~beyond] * f, rtol=1e-14)
    np.testing.assert_allclose(e[~beyond], e0[~beyond] * f, rtol=1e-14)
    np.testing.assert_array_equal(y[beyond], y0[beyond])
    assert np.all(e[beyond] < 0), "bins at or beyond Ei keep a mask"

    W.ElementContainerUtility().KiKfCorrection(spectrum, EI)
    np.testing.assert_array_equal(spectrum.PutY(), y)
    np.testing.assert_array_equal(spectrum.PutE(), e)
