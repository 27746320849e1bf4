"""The backscattering module over the stand-in of its package library: the
inline members (equipment geometry, integration thresholds, the monitor's
status, the records), the class relations the bindings fix, and the stand-in's
answer for what it does not carry."""
import math

import pytest

import KoltaCore as K
import KoltaKWO as W
import KoltaVelkaris as V
import KoltaYXA as Y

PARAMS = """# equipment of the test instrument
L1 = 42000.5
UpperRadius = 2000   # mm
LowerRadius=1800
UppLtcSpc = 3.135
LowLtcSpc = 1.920
MaxThetaUpperMirror = 170
MinThetaUpperMirror = 95
MaxThetaLowerMirror = 85
MinThetaLowerMirror = 10
Phi625 = 625
W120 = 120
W92 = 92
UpperDetectorWindowLower = 100
UpperDetectorWindowUpper = 400
LowerDetectorWindowLower = -400
LowerDetectorWindowUpper = -100
UpperDetectorPhi = 1.5, 2.5, 3.5
UpperDetectorPhi = 10, 20
"""


def test_equipment_manager_reads_its_parameter_file(tmp_path):
    path = tmp_path / "equipment.txt"
    path.write_text(PARAMS)
    e = W.TulvEquipmentManagerKWO(str(path))
    got = [e.GetL1(), e.GetUpperRadius(), e.GetLowerRadius(), e.GetUppLtcSpc(), e.GetLowLtcSpc(),
           e.GetMaxThetaUpperMirror(), e.GetMinThetaUpperMirror(), e.GetMaxThetaLowerMirror(),
           e.GetMinThetaLowerMirror(), e.GetPhi625(), e.GetW120(), e.GetW92(), e.GetUpperDetectorWindowLower(),
           e.GetUpperDetectorWindowUpper(), e.GetLowerDetectorWindowLower(), e.GetLowerDetectorWindowUpper()]
    assert got == [42000.5, 2000, 1800, 3.135, 1.920, 170, 95, 85, 10, 625, 120, 92, 100, 400, -400, -100]
    assert [e.GetUpperDetectorPhi(0, j) for j in range(3)] == [1.5, 2.5, 3.5]
    assert e.GetUpperDetectorPhi(1, 1) == 20
    for i, j in [(1, 2), (2, 0), (-1, 0), (0, -1)]:
        assert math.isnan(e.GetUpperDetectorPhi(i, j))
    # Without a file nothing is set.
    blank = W.TulvEquipmentManagerKWO()
    assert math.isnan(blank.GetL1()) and math.isnan(blank.GetUpperDetectorPhi(0, 0))
    # A line it cannot read is reported; the lines before and after count.
    bad = tmp_path / "bad.txt"
    bad.write_text("L1 = 5\nUpperRadius = x\nW92 = 7\n")
    b = W.TulvEquipmentManagerKWO(str(bad))
    assert b.GetL1() == 5 and b.GetW92() == 7 and math.isnan(b.GetUpperRadius())


def test_thresholds_are_stored_and_other_operations_not_available(capfd):
    for cls in (W.TulvDetectorManagerKWO, W.TulvMultiScatteringKWO):
        m = cls()
        m.SetIntegThresholdValue(1e-6)
        m.SetIntegThresholdRatio(2e-3)
        assert (m.GetIntegThresholdValue(), m.GetIntegThresholdRatio()) == (1e-6, 2e-3)
        assert isinstance(m, Y.TulvScatAbsoBodyManagerYXA)
    capfd.readouterr()
    dm = W.TulvDetectorManagerKWO()
    assert math.isnan(dm.GetSigmaDA(1.0)) and math.isnan(dm.GetSigmaDA(2.0))
    assert all(math.isnan(v) for v in dm.GetSigmas(1.0))
    assert list(dm.GetCorrectIntensity([1.0], [2.0], 3.0)) == []
    assert dm.GetCorrectIntensityFromPython([1.0], [2.0], 3.0) is None
    nm = W.TulvNeutronManagerKWO(W.TulvEquipmentManagerKWO())
    assert nm.CalcTof(1.0, 2.0, 0.1) == -1
    assert W.TulvEquipmentManagerKWO().GetCenterPosUpperMirror(W.coordinate()) == -1
    assert W.TulvSliceQE().Slice(K.ElementContainerArray(), 0.0, 1.0).PutSize() == 0
    out = capfd.readouterr().out.splitlines()
    # Once per operation.
    assert out.count("libKWO stand-in: TulvDetectorManagerKWO::GetSigmaDA is not available") == 1
    assert "libKWO stand-in: TulvNeutronManagerKWO::CalcTof is not available" in out
    assert "libKWO stand-in: TulvSliceQE::Slice is not available" in out


def test_monitor_status_follows_the_cross_section_database(tmp_path, monkeypatch):
    monkeypatch.delenv("YXASOFT_PATH", raising=False)
    monkeypatch.setenv("KOLTA_PATH", str(tmp_path / "nowhere"))
    monkeypatch.setenv("HOME", str(tmp_path / "home"))
    missing = W.TulvNeutronMonitorKWO()
    assert missing.Status() is False and missing.isReady() is False
    db = tmp_path / "kolta" / "share" / "Kolta" / "YXA" / "database"
    db.mkdir(parents=True)
    (db / "all_nist_data.dat").write_text("H 1.008\n")
    monkeypatch.setenv("KOLTA_PATH", str(tmp_path / "kolta"))
    found = W.TulvNeutronMonitorKWO("monitor.txt")
    assert found.Status() is True and found.isReady() is True


def test_records_read_write_and_positions_by_reference():
    d = W.detectorInfo()
    pos = d.Dtec1Pos
    pos.x, pos.y, pos.z = 1.0, 2.0, 3.0
    d.theta, d.status2 = 45.0, True
    assert (d.Dtec1Pos.x, d.Dtec1Pos.y, d.Dtec1Pos.z) == (1.0, 2.0, 3.0)
    assert d.theta == 45.0 and d.status2 is True and d.status1 is False
    c = W.coordinate()
    c.z = 9.0
    d.Dtec2Pos = c
    assert d.Dtec2Pos.z == 9.0
    del d
    assert pos.y == 2.0  # the view keeps its record

    n = W.neutronInfo()
    fields = ["incEnergy", "qincX", "qincY", "qincZ", "tofSS", "tof"]
    assert [getattr(n, f) for f in fields] == [()] * 6
    n.incEnergy = K.VecDouble([1.0, 2.5])
    n.tof = K.VecDouble([3.0])
    n.judge, n.finLambda = 7, 6.27
    assert n.incEnergy == (1.0, 2.5) and n.tof == (3.0,) and n.qincX == ()
    assert n.judge == 7 and n.finLambda == 6.27


def test_class_relations_and_converters():
    for cls in (W.TulvILambdaCorrectionKWO, W.TulvQECalculation, W.TulvSliceQE, W.TulvSolidAngleCorrectionKWO,
                W.VelkarisKWOILambdaCorrectionUseMonAtSample):
        assert issubclass(cls, K.ManipulatorBaseElementContainerMatrix)
    for cls in (W.TulvCorrectionAbsorptionKWO, W.TulvDetectorManagerKWO, W.TulvMultiScatteringKWO,
                W.TulvNeutronMonitorKWO):
        assert issubclass(cls, Y.TulvScatAbsoBodyManagerYXA)
    assert issubclass(W.VelkarisNodrikEventDecoderKWO, V.VelkarisNodrikEventDecoderBase)
    assert issubclass(W.VelkarisNodrikEventDecoderKWO, V.VelkarisNeutronEventDecoderBase)
    assert issubclass(W.VelkarisFilterKwistelKWO, V.VelkarisFilterKwistel)
    assert issubclass(W.VelkarisFilterHSChopperKWO, V.VelkarisFilterKwistel)
    mat = K.ElementContainerMatrix()
    corr = W.TulvQECalculation(mat)
    del mat
    assert corr.Put() is not None
    for cls, base in ((W.VelkarisEventDataConverterKWO, W.VelkarisEventDataConvKWO),
                      (W.VelkarisEventDataConverterKWOWithHSC, W.VelkarisEventDataConvKWOWithHSC)):
        conv = cls()
        assert isinstance(conv, base)
        # The list of the cases decoder, as it gives it.
        assert tuple(conv.PutListOfCases()) == tuple(conv.PutCaseDecoder().PutListOfCases())
        assert isinstance(conv.PutEventDecoder(), W.VelkarisNodrikEventDecoderKWO)
