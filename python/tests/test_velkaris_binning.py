import gc
import math
import re

import pytest

import KoltaCore as K
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
TAG = "WiringInfoConversionDictionary::"
D = V.WiringInfoConversionDictionary


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    V.VelkarisLoggerOff()


@pytest.fixture
def d():
    return V.WiringInfoConversionDictionary()


def test_overloads_by_key_or_code_reach_their_own_form(d, capfd):
    assert list(d.PutNumOfParams("hw")) == [5, 6, 4]
    assert list(d.PutNumOfParams(22)) == [6, 3]
    assert d.isReverseXaxis("energy") is True and d.isReverseXaxis(21) is True
    assert d.isReverseXaxis("tof") is False and d.isReverseXaxis(2) is False
    assert d._Search("TF-TOF").ConvType == 12 and d._Search(13).KeyCode == "tf-rtof"
    assert d._Search(5) is None
    assert d.SetParams("tof", [0, 100, 10]) and list(d.PutXaxis()) == [float(x) for x in range(0, 101, 10)]
    assert d.SetParams(21, [5, 50, 1]) and len(d.PutXaxis()) == 47
    capfd.readouterr()
    d.PutNumOfParams("zz")
    d.PutNumOfParams(7)
    assert lines(capfd) == ["ERROR : " + TAG + "PutNumOfParams >> no such keycode (zz)",
                            "ERROR : " + TAG + "PutNumOfParams >> no such convtype (7)"]


def test_pointer_to_vector_parameters_take_a_list_a_vector_or_none(d, capfd):
    assert len(d.PutTofBin(0, 2, [1000, 20000, 10])) == 1901
    assert len(d.PutTofBin(0, 2, K.VecDouble([1000, 2000, 10]))) == 101
    assert len(d.PutTofBin(3)) == 101  # the current type and axis
    capfd.readouterr()
    assert d.PutTofBin(0, 2, None) == ()
    assert lines(capfd) == ["ERROR : " + TAG + "PutTofBin >> At first SetParams must be executed."]
    with pytest.raises(TypeError):
        d.PutTofBin(0, 2, ["a"])
    assert D.PutXaxisConvType002([0, 10, 5], 0.0) == (0.0, 5.0, 10.0)
    t = D.PutTofBinConvType020([0.0], [100, -10, 40, 1], [0, 0, 2500], [18000], None)
    assert t[0] == pytest.approx(20.5 / V.VelkarisUnitConverter().EtoV(100), rel=1e-12)
    assert D.PutTofBinConvType012Type013([10, 30], None, None, [10, 2], V.VelkarisUnitConverter()) == (0.0, 10.0)
    assert D.PutLambdaConvType001([10000], None, None, None, None) == (0.0,)
    assert D.CheckParamsType020([100, -10, 40, 1], None) is True


def test_positions_and_time_focusing_take_lists_of_lists_with_none(d, capfd):
    d.SetL1(18000)
    d.SetPixelPosition([[0, 0, 2500], None, K.VecDouble([0, 0, 3000])])
    assert d.PutPixelPositions() == [[0.0, 0.0, 2500.0], None, [0.0, 0.0, 3000.0]]
    e = [5, 50, 1]
    assert len(d.PutTofBin(0, 21, e)) == 47
    assert d.PutTofBin(1, 21, e) == ()  # no position: no bins, no message
    assert capfd.readouterr().out == ""
    with pytest.raises(TypeError):
        d.SetPixelPosition([[0, 0, "x"]])

    d.SetTimeFocusingParam([[10, 2], None, [0, 4]])
    assert [list(p) for p in d.PutTimeFocusingParams()] == [[10.0, 2.0], [], [0.0, 4.0]]
    assert d.PutTofBin(2, 12, [20, 40, 10])[0] == 5.0
    d.SetTimeFocusingParam(None)
    assert len(d.PutTimeFocusingParams()) == 0
    assert d.PutTofBin(0, 12, [20, 40, 10]) == ()
    assert lines(capfd) == ["ERROR : " + TAG + "PutTofBin >> SetTimeFocusingParam  must be executed."]


def test_per_pixel_lists_read_as_python_lists(d, capfd):
    assert d.TimeDependBackGroundRegion is None and d.FrameBoundaryInfoList == []
    d.SetPixelPosition([[0, 0, 2500], [0, 0, 3000]])
    d.SetTimeDependBackGroundRegion(900, 100)
    assert lines(capfd) == [
        "Message : " + TAG + "SetTimeDependBackGGroundRegion tof0,tof1=100.000000,900.000000",
        "Message : " + TAG + "SetTimeDependBackGGroundRegion size=2"]
    assert d.PutTofBin(1, 2, [1000, 3000, 1000]) == (100.0, 900.0, 1000.0, 2000.0, 3000.0)
    assert d.TimeDependBackGroundRegion == [[0.0, 100.0, 900.0], [1.0, 100.0, 900.0]]
    with pytest.raises(AttributeError):
        d.TimeDependBackGroundRegion = None
    assert d.SetFrameBoundaryInfoList(1, 50000, "TOF") is True
    assert d.FrameBoundaryInfoList == [(3, 10000.0), (3, 10000.0)]
    d.SetL1(18000)
    assert d.SetFrameBoundaryInfoList(1, 2.0, "time") is False


def test_origin_correction_overloads_and_static_members(d):
    c = V.VelkarisTofOriginCorrection()
    assert c.SetTofOriginCorrectionType(1) and c.PutNumOfParam() == 5
    assert c.TofOriginShiftByLambda(0.0) == pytest.approx(1.0593589247890524e-07, rel=1e-12)
    assert c.SetTofOriginCorrectionType(1, [1, 1, 0, 1, 0])
    assert c.TofOriginShiftByLambda(0.0) == 0.5
    assert c.TofOriginShiftByLambda([0.0, 1.0]) == pytest.approx((0.5, 1 / (1 + math.exp(-1))))
    assert c.SetTofOriginCorrectionType(2) is False
    assert c.SetTofOriginCorrectionType(0) and c.SetDiscreteData([1, 2, 3], [10, 20, 40])
    assert c.TofOriginShiftByLambda(2.5) == 30.0
    assert V.VelkarisTofOriginCorrection.VelkarisPutTofShiftFunc01(0.0, None) == pytest.approx(1.0593589247890524e-07)
    assert V.VelkarisTofOriginCorrection.VelkarisPutTofShiftFunc01(0.0, [1, 1, 0, 1, 0]) == 0.5
    assert V.VelkarisTofOriginCorrection.VelkarisPutTofShiftFunc01_NumOfParams() == 5

    d.SetL1(18000)
    d.SetPixelPosition([[0, 0, 2500]])
    assert d.SetTofShift(1, [1, 1, 0, 1, 0]) and d.isTofOriginCorrectionSet()
    assert d.PutTofBin(0, 2, [1000, 2000, 1000])[0] > 1000.0
    assert d.SetTofShift(2) is False and not d.isTofOriginCorrectionSet()
    assert d.SetTofShift(0) is True


def test_templates_are_lent_and_keep_their_dictionary():
    t = V.WiringInfoConversionDictionary()._Search("q")
    gc.collect()
    assert not t.thisown and isinstance(t._kolta_holder, V.WiringInfoConversionDictionary)
    assert t.KeyCode == "q" and t.isReversed and t.isRequiredPixelPosi
    assert t.LabelsOfEC == (("MomentumTransfer", "1/Ang"), ("Intensity", "counts"), ("Error", "counts"))
    assert list(t.PutXaxisVect([0, 1, 0.5])) == [1.0, 0.5, 0.0]
    assert t.isAllowedNumOfParams(6) and not t.isAllowedNumOfParams(4)
    own = V.WiringInfoConversionTemplate()
    assert own.thisown and own.ConvType == -1 and own.PutXaxisVect([1, 2, 3]) == ()
