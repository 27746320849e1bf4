import re

import pytest

import KoltaVelkaris as V
import KoltaYXA as Y

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


# ---- T0 tools per readout type ------------------------------------------------

@pytest.mark.parametrize("cls, record, t0, clock, pid", [
    (V.T0TreatToolsNodrik, bytes([0x5B, 0, 7, 0, 0, 0, 1, 2]), True, False, 258),
    (V.T0TreatToolsNodrik, bytes([0x5C] + [0xFF] * 7), False, True, None),
    (V.T0TreatToolsReadout, bytes([0xB7, 0, 0, 0, 0x01, 0, 0, 0]), True, False, 0),
    (V.T0TreatToolsReadout, bytes([0xB9, 1, 0, 0, 0, 0x40, 0x42, 0x0F]), False, True, None),
    (V.T0TreatToolsReadout, bytes(8), False, False, None),
    (V.T0TreatToolsReadoutWLSF32, bytes([0xFE, 0xFF, 0xFF, 0xFF]), True, False, (1 << 26) - 1),
    (V.T0TreatToolsReadoutWLSF32, bytes([0x03, 0, 0, 0]), False, False, None),
])
def test_t0_tools_decode_records(cls, record, t0, clock, pid):
    tt = cls()
    assert isinstance(tt, Y.T0TreatToolsBase)
    assert tt.checkHeaderT0(record) is t0
    assert tt.checkHeaderClock(record) is clock
    if pid is not None:
        assert tt.decodePulseIdEvent(record) == pid


def test_t0_tool_clocks_and_str_refused():
    full = bytes([0x5C] + [0xFF] * 7)
    assert V.T0TreatToolsNodrik().decodeInstClockEvent(full) == pytest.approx(
        2**30 - 1 + 32767 / 32768 + 2047 * 2.5e-08, abs=1e-9)
    assert V.T0TreatToolsReadout().decodeInstClockEvent(bytes([0xB9, 1, 0, 0, 0, 0x40, 0x42, 0x0F])) == 2.0
    assert V.T0TreatToolsReadoutWLSF32().decodeInstClockEvent(bytes(4)) == 0.0
    with pytest.raises(TypeError):
        V.T0TreatToolsNodrik().checkHeaderT0("\x5b" * 8)


# ---- decoder interface --------------------------------------------------------

def test_decoder_base_neutral_answers(monkeypatch):
    monkeypatch.setenv("VELKARIS_MULTH", "1")
    d = V.VelkarisNeutronEventDecoderBase()
    assert (d._MessageTag, d._version, d._INVALID_VALUE) == ("VelkarisNeutronEventDecoderBase >>", "0.1", 1410065408)
    assert (d._EventSize, d._instCode, d._MicroSec_Par_Frame) == (8, "XXX", 40000.0)
    assert (d._isNeutronEvent, d._isT0Event, d._isClockEvent) == (1, 2, 3)
    for code in range(5):
        assert (d.IsNeutronEvent(code), d.IsT0Event(code), d.IsInstClockEvent(code)) == \
            (code == 1, code == 2, code == 3)
    for t in (-3, -1, 0, 20):
        assert d.isValidConvType(t) and not d.isReverseAxis(t)
        assert d.PutXLabel(t) == ("Unknown", "unknown")
        assert d.PutYLabel(t) == ("Intensity", "counts")
        assert d.PutELabel(t) == ("Error", "counts")
    assert d.PutTofBinType(5) == -1
    assert d.PutTimeDependBackGroundInfo(5) is None
    assert list(d.PutPixelIdList(True)) == [] and list(d.PutHistBin(0)) == []
    assert d.CalcIncrementVal(12.5, 3) == 1.0
    assert list(d.SetMaskOnError(0, [0.0, 1.0, 2.0], [0.5, 0.5])) == [0.5, 0.5]
    assert d.DecodeEventData(0, 0, bytes([0x5A] * 8)) == (0, 0, 0.0)
    assert list(d.decodeEventDataPy(0, bytes([0x5B] + [0] * 7))) == []
    assert list(d.decodeEventDataPy(0, b"")) == []
    # One thread still gives two slots; slots only grow.
    assert d.PutNumOfThreadSlots() == 2
    d.SetNumOfThreadSlots(5)
    d.SetNumOfThreadSlots(3)
    assert d.PutNumOfThreadSlots() == 5
    d.SetFramePeriod(20000.0)
    assert d._MicroSec_Par_Frame == 20000.0


def test_decoder_records_are_bytes_only():
    d = V.VelkarisNeutronEventDecoderBase()
    for bad in ("\x5a" * 8, bytearray(8), 5):
        with pytest.raises(TypeError):
            d.decodeEventDataPy(0, bad)
        with pytest.raises(TypeError):
            d.DecodeEventData(0, 0, bad)


def test_decoder_base_messages(capfd):
    d = V.VelkarisNeutronEventDecoderBase()
    capfd.readouterr()
    assert d.SetParametersFromFiles("w.xml", "d.xml") == 0
    d.ClearPrevT0Event(1)
    assert d.ConvertPixelIdToInnerId(4) == 0
    assert lines(capfd) == [
        "Message : VelkarisNeutronEventDecoderBase >>SetParametersFromFiles executes.",
        "Message : VelkarisNeutronEventDecoderBase >>clearPrevEvent executes.",
        "Message : VelkarisNeutronEventDecoderBase >>convPixelIdToInnerId executes.",
    ]


# ---- test event-data writer ---------------------------------------------------

def test_encoded_records_are_bytes():
    c = V.EventDataCreator()
    assert c.encodePidClockEvent(1, 0.0) == bytes.fromhex("5B00000000000001 5C00000000000000")
    assert c.encodePidClockEvent(0, 1.5)[9:] == bytes.fromhex("00000006000000")
    assert c.encodeNeutronEvent(1000.0, 0, 3) == bytes.fromhex("5A009C4003400400")
    assert c.encodeKwistelEvent(0.0, 5, 2, 0x123456) == bytes.fromhex("540000002A123456")
    assert c.encodeKwistelEvent(0.0, 5, 1, 0x123456)[5:] == bytes.fromhex("000056")
    assert c.encodeKwistelEvent(0.0, 5, 4, 0x123456, 7)[5:] == bytes.fromhex("000000")


def test_script_output_and_destructor(tmp_path, capfd):
    script = tmp_path / "script.txt"
    script.write_text("k:10:100\nn:500\nt:500:adc1:1u\nk\n")
    evt, trig = tmp_path / "evt.edb", tmp_path / "trig.edb"
    c = V.EventDataCreator()
    print("before")
    assert c.output(str(script), str(evt), str(trig)) is True
    del c
    assert lines(capfd) == ["before", "evnet= k:k:10:100", "evnet=n :n:500", "event= t: t:500:adc1:1u",
                            "evnet= k:k", "", "Clocks= 0.48", "PulseId=12", "destructor"]
    c = V.EventDataCreator()
    pairs = c.encodePidClockEvent(10, 100.0), c.encodePidClockEvent(11, 0.44)
    assert evt.read_bytes() == pairs[0] + c.encodeNeutronEvent(500.0, 0, 0) + pairs[1]
    assert trig.read_bytes() == pairs[0] + pairs[1]
    missing = tmp_path / "no" / "x.edb"
    assert c.output(str(script), str(missing), str(trig)) is False
    assert lines(capfd)[-1] == "output >> Can't open %s." % missing


def test_created_file_indexes_with_the_nodrik_tools(tmp_path, capfd):
    script = tmp_path / "s.txt"
    script.write_text("k:10:100\nn:500\nn:600\nk\nn:700\nk\n")
    evt, trig, t0b = tmp_path / "run.edb", tmp_path / "trig.edb", tmp_path / "run.t0b"
    assert V.EventDataCreator().output(str(script), str(evt), str(trig))
    tt = V.T0TreatToolsNodrik()
    assert tt.readOrgEvent([str(evt)]) == 0
    assert list(tt.putVectorPulseId()) == [10, 11, 12, 13]
    assert list(tt.putVectorT0Index()) == [0, 4, 7, 9]
    assert tt.saveT0IndexEvent(str(t0b)) == 0

    d = V.VelkarisEventCasesDecoderSample()
    assert d.ReadT0IndexEventFile(str(t0b)) == 0
    assert list(d.PutPulseId()) == [10, 11, 12, 13]
    assert d.ReadT0IndexEventFile(str(tmp_path / "missing.t0b")) == 0
    assert d.SetRangeOfSingleTimeSlicing(10.0, 20.0) is True


# ---- filter interface ---------------------------------------------------------

def test_filter_base(capfd):
    f = V.VelkarisFilterBase()
    assert (f.isFilterReady, f.numOfCases, f.PutNumOfCases(), f.filterCaseTable) == (False, 1, 1, None)
    assert list(f.filterPulseIdList) == [] and list(f.PutListOfCases()) == []
    assert f.GetCaseFromTof(0, 1000.0, [2, 0, 3, 10]) == 0
    assert f.ReadCaseEvent(0, [], []) == -1
    assert f.ReadCaseInfoFile("none.xml") == 0
    assert f.isTimeSlicing() is False
    with pytest.raises(AttributeError):
        f.filterCaseTable = [[1, 0]]
    f.SetAmbiguityMode(3)
    f.SetAmbiguityTofRange([100.0, 200.0])
    assert (f.PutAmbiguityMode(), list(f.PutAmbiguityTofRange())) == (3, [100.0, 200.0])
    capfd.readouterr()
    f.DumpCaseTable()
    f.CheckAmbiguousFrame()
    assert lines(capfd) == ["ERROR : VelkarisFileterBase::DumpCaseTable > No CaseTable.",
                            "ERROR : VelkarisFilterBase::CheckAmbigousFrame >> No CaseTable."]


# ---- cases decoders -----------------------------------------------------------

def test_cases_decoder_sample(capfd):
    d = V.VelkarisEventCasesDecoderSample()
    assert d.PutCaseTable() is None
    assert (d._NumOfCases, d.isCheckedPulseId, d._pixelPositionVect) == (1, True, None)
    d._NumOfCases = 3
    d.isCheckedPulseId = False
    assert (d._NumOfCases, d.isCheckedPulseId) == (3, False)
    d.ReadCaseInfoFile("none.xml")
    assert d._NumOfCases == 1
    assert list(d.PutNumOfT0ListInCases()) == [1]
    assert d.GetCaseFromTof(0, 55.0, [4]) == (4, 55.0)
    assert d.GetCaseFromTof(0, 55.0, []) == (0, 55.0)
    assert d.CalcIncrementPosi(55.0, 1, 1) == 55.0
    capfd.readouterr()
    d.ReadCaseEvent(0, ["a.edb"], ["a.t0b"])
    assert lines(capfd) == ["ERROR : ReadCaseEvent :: _FF->ReadCaseEvent return minus."]
    assert d.PutCaseTable() is None

    tools, flt = d.PutT0TreatTools(), d.PutFilter()
    assert isinstance(tools, Y.T0TreatToolsBase) and isinstance(flt, V.VelkarisFilterBase)
    del d
    assert flt.isFilterReady is False  # the lent filter keeps its decoder alive


def test_cases_decoder_tof_shift():
    d = V.VelkarisEventCasesDecoderSample()
    d.SetParamsForShiftTof([[3.0, 0.0, 0.0], None, (0.0, 4.0, 3.0)], 9.0, [2.0])
    assert d._L2OfPixel == d._L2Vect == (3.0, 0.0, 5.0)
    assert d._L1OfPixel == d._L1Vect == (9.0, 9.0, 9.0)
    assert d._T0ShiftOfPixel == d._T0ShiftVect == (2.0, 2.0, 2.0)
    assert d._pixelPositionVect == [[3.0, 0.0, 0.0], None, [0.0, 4.0, 3.0]]
    assert d.ShiftTofAtSample(1200.0, 0) == pytest.approx(298.0)
    assert d.ShiftTofAtSample(1200.0, 1) == pytest.approx(-2.0)
    assert d.ShiftTofAtSample(1200.0, 3) == 1200.0
    case, tof = d.GetCaseFromTof(0, 1200.0, [2, 0, 3, 40000])
    assert tof == pytest.approx(298.0)
    assert d.GetCaseFromTof(0, 1200.0, [7]) == (7, 1200.0)

    d.SetParamsForShiftTof([[1, 0, 0], [0, 1, 0]], [1.0, 2.0], [0.5, 0.25])
    assert d._L1Vect == (1.0, 2.0) and d._T0ShiftVect == (0.5, 0.25)
    # Two pixels and three L1 values: refused, nothing shifted.
    d.SetParamsForShiftTof([[1, 0, 0], [0, 1, 0]], [1.0, 2.0, 3.0], 0.5)
    assert (d._L2Vect, d._L1Vect, d._T0ShiftVect, d._pixelPositionVect) == ((), (), (), None)
    d.SetParamsForShiftTof([], 1.0, 1.0)
    assert d._L2Vect == () and d._pixelPositionVect == []
    with pytest.raises(TypeError):
        d.SetParamsForShiftTof([["x", 0, 0]], 1.0, 1.0)
    with pytest.raises(TypeError):
        d.SetParamsForShiftTof(5, 1.0, 1.0)


def test_cases_decoder_base():
    b = V.VelkarisEventCasesDecoderBase()
    assert b._NumOfCases == 1
    assert b.GetCaseFromTof(0, 3.0, [5, 0, 6, 1]) == 5
    assert b.GetCaseFromTof(0, 3.0, []) == 0
    assert b.CalcIncrementPosi(3.5, 0, 0) == 3.5
    assert b.PutCaseTable() is None
    assert list(b.PutT0Index()) == [] and list(b.PutT0ClockDiff()) == []
