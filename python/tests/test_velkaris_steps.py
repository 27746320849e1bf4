import gc
import math
import re

import numpy as np
import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
MN, J2MEV = 1.674927471e-27, 6.241509125883257e21


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    yield


def log(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def speed(e):
    return math.sqrt(e) / math.sqrt(MN / 2 * J2MEV)


def pixel(x, y, e, pid, pos=None, xkey="TOF"):
    ec = C.ElementContainer()
    ec.Add(xkey, [float(v) for v in x], "micro-sec" if xkey == "TOF" else "meV")
    ec.Add("Intensity", [float(v) for v in y], "counts")
    ec.Add("Error", [float(v) for v in e], "counts")
    ec.SetKeys(xkey, "Intensity", "Error")
    ec.AddToHeader("PIXELID", pid)
    ec.AddToHeader("MASKED", 0)
    if pos is not None:
        ec.AddToHeader("PixelPosition", C.VecDouble([float(v) for v in pos]))
    return ec


def matrix(detectors, **header):
    m = C.ElementContainerMatrix()
    for detid, pixels in enumerate(detectors):
        a = C.ElementContainerArray()
        a.AddToHeader("DETID", detid)
        a.AddToHeader("TYPE", "PSD")
        a.AddToHeader("MASKED", 0)
        for ec in pixels:
            a.Add(ec)
        m.Add(a)
    m.AddToHeader("DATAPROCESSED", C.StringVector())
    for k, v in header.items():
        m.AddToHeader(k, C.VecDouble(v) if isinstance(v, list) else v)
    return m


def tof_matrix(n_pixels=3, l2=2500.0, ei=20.0, l1=18000.0):
    tel = 1e6 * (l1 + l2) / 1000.0 / speed(ei)
    tof = [tel + 25.0 * k for k in range(-60, 61)]
    pixels = []
    for j in range(n_pixels):
        theta = math.radians(10.0 + 20.0 * j)
        pos = [l2 * math.sin(theta), 0.0, l2 * math.cos(theta)]
        pixels.append(pixel(tof, [10.0 + j] * 120, [1.0] * 120, j, pos))
    return matrix([pixels], Ei=ei, L1=l1, KICKERCOUNT=100, TypicalPixelSize=[10.0, 10.0, 10.0])


def record(m):
    return list(m.PutHeaderPointer().PutStringVector("DATAPROCESSED"))


def test_processing_record_container_forms():
    p = V.VelkarisCheckDataProcess()
    m, a, ec = C.ElementContainerMatrix(), C.ElementContainerArray(), C.ElementContainer()
    for c in (m, a, ec):
        c.AddToHeader("DATAPROCESSED", C.StringVector(["VelkarisReductionCommon::CalcPhi"]))
        assert p.CheckProcess(c, "CalcPhi") is False
        assert p.CheckProcess(c, "CalcPhi", False) is True
        p.AddProcess(c, "X")
        p.AddProcess(c, "X")
        p.RemoveProcess(c, "X")
        assert list(c.PutHeaderPointer().PutStringVector("DATAPROCESSED")) == ["VelkarisReductionCommon::CalcPhi"]
    assert not hasattr(p, "_CheckProcess")


def test_main_road_from_python(tmp_path, capfd):
    m = tof_matrix()
    mask = tmp_path / "mask.txt"
    mask.write_text("0.2\n")

    ie = V.VelkarisReductionInEla(m)
    assert ie.CalcPhi() is True
    angles = [m(0, j).PutHeaderPointer().PutDouble("PolarAngle") for j in range(3)]
    assert angles == pytest.approx([10.0, 30.0, 50.0])

    sm = V.VelkarisSetMask(m, str(mask))
    assert sm.Execute() is True
    assert m(0, 2).PutHeaderPointer().PutInt4("MASKED") == 1

    conv = V.TofToEnergyTransfer()
    conv.SetTarget(m)
    assert conv.Tof2EnergyTransfer(0.0, [-4.0 + 0.5 * k for k in range(17)]) is True
    assert m(0, 0).PutXKey() == "Energy"
    y_before = np.array(m(0, 0).PutY())

    assert ie.KiKfCorrect() is True
    hw = np.arange(-3.75, 4.0, 0.5)
    np.testing.assert_allclose(m(0, 0).PutY(), y_before * np.sqrt(20.0 / (20.0 - hw)), rtol=1e-14)
    assert ie.dHWCorrect() is True
    np.testing.assert_allclose(m(0, 0).PutY(), y_before * np.sqrt(20.0 / (20.0 - hw)) / 0.5, rtol=1e-14)
    assert ie.BoseFactorCorrect(300.0) is True

    powder = C.ElementContainerMatrix()
    assert ie.ToPowder(powder, 0.2) is True
    arr = powder.PutPointer(0)
    assert arr.PutHeaderPointer().PutString("SAMPLETYPE") == "Powder"
    assert arr.PutSize() >= 2
    assert record(m) == [
        "VelkarisReductionCommon::CalcPhi",
        "TOF TO ENERGY TRANSFER CONVERSION",
        "VelkarisReductionInEla::::KiKfCorrection",
        "VelkarisReductionCommon::NormByBinWidth_with_Energy",
        "VelkarisReductionInEla::BoseFactorCorrect",
    ]
    assert not [l for l in log(capfd) if l.startswith("ERROR")]


@pytest.mark.parametrize("bins", [
    [-2.0, 0.0, 2.0], (-2.0, 0.0, 2.0), C.VecDouble([-2.0, 0.0, 2.0]), np.array([-2.0, 0.0, 2.0])])
def test_bin_edges_as_any_sequence(bins):
    m = tof_matrix(1)
    conv = V.TofToEnergyTransfer()
    conv.SetTarget(m)
    assert conv.Tof2EnergyTransfer(0.0, bins) is True
    assert list(m(0, 0).PutX()) == [-2.0, 0.0, 2.0]
    m2 = tof_matrix(1)
    conv.SetTarget(m2)
    assert conv.Tof2EnergyTransfer(18000.0, 0.0, bins) is True
    assert list(m2(0, 0).PutX()) == [-2.0, 0.0, 2.0]


def test_conversion_results_and_refusals(capfd):
    m = tof_matrix(1)
    conv = V.TofToEnergyTransfer()
    conv.SetTarget(m)
    with pytest.raises(TypeError):
        conv.Tof2EnergyTransfer(0.0, ["a", "b"])
    assert m(0, 0).PutXKey() == "TOF"
    assert conv.Tof2EnergyTransfer(0.0) is True
    assert conv.Tof2EnergyTransfer(0.0) is False
    assert log(capfd)[-1] == "ERROR : TofToEnergyTransfer >> The data already hold an Energy axis; nothing is converted."
    assert V.TofToEnergyTransfer().Tof2EnergyTransfer(0.0) is False

    ch = V.TofToEnergyChoppers()
    m = tof_matrix(1)
    ch.SetTarget(m)
    assert ch.TofToEnergy(0.0, [0.0, 100.0]) is True
    assert list(m(0, 0).PutX()) == [0.0, 100.0]
    assert m(0, 0).PutY()[0] == pytest.approx(120 * 10.0)


def test_steps_keep_their_containers_alive():
    ie = V.VelkarisReductionInEla(tof_matrix())
    hp = V.HistogramBinToPoint(pixel([0, 1, 3], [2, 4], [1, 2], 0))
    gc.collect()
    assert ie.CalcPhi(1.0, 1.0, 1.0) is True
    assert list(hp.PutYList()) == [2.0, 2.0]
    assert hp.PutXList() == [0.5, 2.0]
    assert list(hp.PutXo()) == [0.0, 1.0, 3.0]


def test_mask_range_takes_a_list_and_text_mask_lists(tmp_path):
    ec = pixel([0, 1, 2, 3], [1, 1, 1], [1, 0, 1], 0)
    sm = V.VelkarisSetMask()
    sm.MaskRange(ec, "", [0.5, 2.0, 7.0])
    assert list(ec.PutE()) == [1.0, -1e-32, 1.0]

    f = tmp_path / "m.txt"
    f.write_text("5.3\n2 4.1 6.0\n")
    assert sm.ReadFile(str(f)) is True
    assert sm.PutListOfTxtMask() == [None, None, None, None, [None, []], [], [[]]]
    assert V.VelkarisSetMask().PutListOfTxtMask() is None


def test_vanadium_errors_become_python_exceptions(capfd):
    van = tof_matrix(2)
    vt = V.VanadiumToolsChoppers()
    with pytest.raises(RuntimeError, match="^Exception$"):
        vt.MakeVanECM(C.ElementContainer())
    white = vt.MakeWhiteVanData(van, 0.0, 1000.0)
    assert white.PutHeaderPointer().PutString("VanadiumType") == "White"
    data = tof_matrix(3)
    with pytest.raises(RuntimeError, match=r"^EXCEPTION: given data does not match with vanadium data\.$"):
        vt.CorrectWhiteVan(data, white)
    out = capfd.readouterr().out
    assert "There is no White Vanadium information about PixelID=2" in out

    mono = vt.MakeMonoVanData(van, 20.0, 1.0)
    assert mono.PutHeaderPointer().PutString("VanadiumType") == "Mono"
    assert list(mono.PutHeaderPointer().PutDoubleVector("EnergyRange")) == [-1.0, 1.0]
    corrected = vt.CorrectMonVan(tof_matrix(2), mono)
    m0 = mono.Put("TotalCounts")[0]
    assert corrected(0, 0).PutY()[0] == pytest.approx(10.0 / m0)
    with pytest.raises(RuntimeError, match="does not match"):
        vt.CorrectMonVan(tof_matrix(3), mono)


def test_dark_background_and_kickers(capfd):
    sam, bak = tof_matrix(1), tof_matrix(1)
    bak.PutHeaderPointer().OverWrite("KICKERCOUNT", 200)
    assert V.VelkarisSubtractDarkBackground().Execute(sam, bak) is True
    assert sam(0, 0).PutY()[0] == pytest.approx(5.0)
    assert sam(0, 0).PutE()[0] == pytest.approx(math.sqrt(1.25))
    rc = V.VelkarisReductionCommon()
    assert rc.NormByKickers(sam, -2.0) is True
    assert sam(0, 0).PutY()[0] == pytest.approx(2.5)
    assert rc.NormByKickers() is False
    assert log(capfd)[-1] == "ERROR : VelkarisReductionCommon::NormByKickers >> No data is set."


def test_module_members_of_reduction_classes(capfd):
    u = V.VelkarisUnitConverter()
    assert u.LEtoT() == pytest.approx(2286.271538492209, rel=1e-15)
    assert u.VtoE() == pytest.approx(5227037.547719532, rel=1e-15)
    assert u.EtoV() == pytest.approx(0.0004373933643330476, rel=1e-15)
    assert u.VtoLambda() == pytest.approx(0.003956034009741267, rel=1e-15)
    assert u.K2toE() == pytest.approx(2.0721248362853326, rel=1e-15)
    assert (u.Mn(), u.J2meV()) == (MN, J2MEV)
    assert u.LEtoT(10.0, 25.0) == pytest.approx(2.0 * u.LEtoT(), rel=1e-15)

    # The counters of a case-information reader, lent: they keep it alive.
    r = V.VelkarisCaseInfoReaderKwistel()
    assert r.PutKwistelCounterInfo() is None
    assert r.ImportCaseInfo(
        '<?xml version="1.0"?>\n<caseInfo><counters n="1"><counter i="0" type="NORMAL">'
        '<signal n="1"><kwistel i="0" io="DIO1R"/></signal>'
        '<conditions type="2"><cond>0,3,1</cond></conditions></counter></counters></caseInfo>') == 0
    counters = r.PutKwistelCounterInfo()
    del r
    gc.collect()
    assert len(counters) == 1 and counters[0].Type == 1 and counters[0].ConditionList == [None, (0.0, 3.0, 1.0)]

    # SetDebugMode() without an argument turns the storage's progress lines off.
    s = V.VelkarisOneKwistelStorage(1)
    s.SetDebugMode(True)
    s.SetDebugMode()
    capfd.readouterr()
    s.StartFrame()
    s.StartAFrame(0)
    s.AddPulseId(0, 1, 0.0)
    assert s.MergeOnMulTh()
    assert "----Merge DIO" not in capfd.readouterr().out
