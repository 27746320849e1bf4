import gc
import os
import re
import struct

import pytest

import KoltaCore as C
import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")
NO_CASE = V.VELKARISMASKVALUEUINT4


@pytest.fixture(autouse=True)
def loud(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def t0(pid):
    return bytes([0x5B, 0, 0]) + (pid).to_bytes(5, "big")


def clock(t):
    s = int(t)
    c = int((t - s) * 32768)
    d = int((t - s - c / 32768.0) * 4e7 + 0.5)
    return bytes([0x5C, (s >> 22) & 0xFF, (s >> 14) & 0xFF, (s >> 6) & 0xFF, ((s << 2) + ((c >> 13) & 3)) & 0xFF,
                  (c >> 5) & 0xFF, ((c << 3) + ((d >> 8) & 7)) & 0xFF, d & 0xFF])


def dio(sid1, ticks, flags):
    return bytes([0x54]) + ticks.to_bytes(3, "big") + bytes([(sid1 << 3) | 1, 0, 0, flags])


CASE_INFO = """<?xml version="1.0"?>
<caseInfo><filters n="2">
 <filter i="0" case="1"><signal n="1"><kwistel i="0" index="0" io="DIO1R"/></signal><timeRange/></filter>
 <filter i="1" case="2"><signal n="2" cnd="AND">
  <kwistel i="0" index="0" io="DIO2R">x,1,x,x,x,x,x,x</kwistel>
  <kwistel i="1" index="0" io="DIO2R">x,x,x,x,x,x,x,0</kwistel></signal><timeRange/></filter>
</filters></caseInfo>"""


def dio_run(frames, first_pid):
    """A run whose frames alternate input 1 (case 1), input 2 (case 2, an
    AND filter), input 2 with input 8 high (vetoed: case 0) and nothing."""
    data = bytearray()
    expected = []
    case = 0
    for f in range(frames):
        data += t0(first_pid + f) + clock(2000.0 + 0.04 * f)
        pairs = [case, 0]
        kind = f % 4
        if kind == 0:
            data += dio(0, 400 + f % 100, 0x01)
            new = 1
        elif kind == 1:
            data += dio(1, 800, 0x02)
            new = 2
        elif kind == 2:
            data += dio(1, 1200, 0x82)
            new = 0
        else:
            new = case
        if new != case:
            pairs += [new, 400 + f % 100 if kind == 0 else (800 if kind == 1 else 1200)]
            case = new
        expected.append(pairs)
    return bytes(data), expected


@pytest.fixture
def run_files(tmp_path):
    # Pulse ids cross 2^32.
    data, expected = dio_run(2000, (1 << 32) - 700)
    evt = str(tmp_path / "trig.edb")
    t0b = str(tmp_path / "trig.t0b")
    with open(evt, "wb") as f:
        f.write(data)
    tools = V.T0TreatToolsNodrik()
    assert tools.readOrgEvent(evt) == 0
    assert tools.saveT0IndexEvent(t0b) == 0
    return evt, t0b, expected


def sorted_filter(monkeypatch, threads, evt, t0b, min_records=None):
    monkeypatch.setenv("VELKARIS_MULTH", threads)
    f = V.VelkarisFilterKwistel()
    if min_records is not None:
        f._MinRecordsForTeam = min_records
    assert f.ReadCaseInfoFile(CASE_INFO) == 0
    assert f.ReadCaseEvent(0, [evt], [t0b]) == 0
    return f


def test_dio_run_on_one_and_two_threads(monkeypatch, run_files, capfd):
    evt, t0b, expected = run_files
    tables = []
    # A team of two, and two threads allowed for blocks too small for a team.
    for threads, min_records, team in (("1", 0, 1), ("2", 0, 2), ("2", None, 1)):
        f = sorted_filter(monkeypatch, threads, evt, t0b, min_records)
        assert f.isFilterReady and f.numOfCases == 2
        assert f._VKS._NumOfMulTh == team
        table = f.filterCaseTable
        assert [list(l) for l in table] == expected, threads
        assert list(f.filterPulseIdList) == [(1 << 32) - 700 + i for i in range(2000)]
        tables.append(table)
        # Events of a frame get the case in force at their TOF.
        assert f.GetCaseFromTof(0, 400 * 0.025 - 0.001, [0, 0, 1, 400]) == 0
        assert f.GetCaseFromTof(0, 400 * 0.025, [0, 0, 1, 400]) == 1
    assert tables[0] == tables[1] == tables[2]
    capfd.readouterr()


def test_blocks_from_a_script(monkeypatch):
    monkeypatch.setenv("VELKARIS_MULTH", "2")
    f = V.VelkarisFilterKwistel()
    assert f.ReadCaseInfoFile(CASE_INFO) == 0
    data = t0(1 << 33) + clock(5.0) + dio(0, 40, 0x01) + t0((1 << 33) + 1) + clock(5.04) + dio(1, 80, 0x02)
    f.PreCaseSorting(data, [0, 3, 6], 0)
    assert [list(l) for l in f.PutFilterCaseTable(0)] == [[0, 0, 1, 40], [1, 0, 2, 80]]
    assert list(f.PutFilterPulseIdList(0)) == [1 << 33, (1 << 33) + 1]
    with pytest.raises(ValueError):
        f.PreCaseSorting(data, [0, 3, 7], 0)
    with pytest.raises(ValueError):
        f.PreCaseSorting(data, [3, 0], 0)
    with pytest.raises(TypeError):
        f.PreCaseSorting("text", [0], 0)
    with pytest.raises(ValueError):
        f.CaseSorting(data, 7, 0, 0)
    f.isTrigTableReady = True
    f.MakeCaseTable(False)
    assert [list(l) for l in f.filterCaseTable] == [[0, 0, 1, 40], [1, 0, 2, 80]]
    # The parts the filter owns are lent: they keep the filter alive.
    reader = f._VCR
    storage = f._VKS
    del f
    gc.collect()
    assert reader.PutNumOfCases() == 2
    assert list(storage.PulseIdTable) == [1 << 33, (1 << 33) + 1]
    with pytest.raises(AttributeError):
        reader._KwistelInfo = None


def test_split_run_and_dumps(monkeypatch, tmp_path, capfd):
    monkeypatch.setenv("VELKARIS_MULTH", "2")
    data, expected = dio_run(30, 100)
    evt = str(tmp_path / "t.edb")
    with open(evt, "wb") as f:
        f.write(data)
    filt = V.VelkarisFilterKwistel()
    filt.ReadCaseInfoFile(CASE_INFO)
    # Records read one by one, without an index.
    filt.ReadTrigEventFile(evt, 0)
    assert [list(l) for l in filt.filterCaseTable] == expected
    out = str(tmp_path / "t.txt")
    assert filt.DumpTrigEventFile(evt, out, False, True)
    with open(out) as f:
        text = f.read().splitlines()
    assert text[0] == "=== Kicker ID : 100"
    assert text[1] == "    0.000000,     10.0000, 0, 1,1,0,0,0,0,0,0,0"
    capfd.readouterr()
    filt.DumpCaseTable()
    assert capfd.readouterr().out.splitlines()[1] == "filterCaseTable->at(1) = 1,0,2,800,"


def test_decoder_forms(capfd):
    dec = V.VelkarisKwistelEventDecoderBase()
    rec = bytes([0x54, 0x00, 0x01, 0x00, 0x0A, 0x00, 0x00, 0x05])
    assert dec.DecodeTrigEvent(rec, 3) == (0, [256, 3, 1, 2, 5, 0, 0, 0, 0, 0, 0, 0])
    assert dec.DecodeTrigEvent(bytes([0x54, 0, 0, 9, 0x41, 0, 0, 0]))[0] == -1
    values = C.VecUInt4([0] * 11)
    assert dec.DecodeTrigEvent(rec, values, 0) == -2
    values = C.VecUInt4([0] * 12)
    assert dec.DecodeTrigEvent(rec, values, 1) == 0
    assert list(values)[:5] == [256, 1, 1, 2, 5]
    assert dec.decodePulseIdEvent(t0(1 << 39)) == 1 << 39
    assert dec.decodeInstClockEvent(clock(1.5)) == 1.5
    with pytest.raises(ValueError):
        dec.DecodeTrigEvent(rec[:7])
    with pytest.raises(TypeError):
        dec.decodePulseIdEvent("5B000000")
    assert dec.DumpTrigEvent([0x54, 0, 0, 40, 0x81, 0, 0, 0x81], False) == (
        "DIO1F", "1.000000", "DIO", "1:0:0:0:0:0:0:1\n")
    d = V.VelkarisKwistelDictionary()
    assert (d.PutTrigString(32), d.PutTrigIndex("DIO1F"), d.PutTypeIndex("HADC")) == ("ANY", 16, 4)
    capfd.readouterr()


def test_conditions_counters_and_storage(capfd):
    c = V.VelkarisKwistelCondition()
    assert c.SetTrig("DIO1R") == 0 and c.SetType("DIO") == 0 and c.SetIndex(0) == 0
    assert c.SetCont([1, 2, 2, 2, 2, 2, 2, 2]) == 0
    assert list(c.Contents) == [1, 2, 2, 2, 2, 2, 2, 2]
    assert c.Check(0, 0, 1, [1, 0, 0, 0, 0, 0, 0, 0]) == 1
    assert c.Check(0, 0, 1, [0] * 8) == -1
    assert c.Check(0, 0, 1, [1] * 8, "Kicker") == 0
    g = V.VelkarisKwistelCondGroup()
    g.AppendTrigCond(c)
    g._TriggerCondArrayIsAnd = True
    g.MakeCondArrayAndList()
    assert list(g._TriggerCondArrayAndList) == [0]
    assert g.TrigFilter(0, 0, 1, [1] * 8) == 1
    g.AppendTimeRangeCond("PASS", [10, 20])
    assert g.TimeFilter(115.0, 100.0) == 1

    k = V.VelkarisKwistelCounter()
    k.SetType("NORMAL")
    k.AddTriggers(c)
    k.SetConvVal("1")
    k.SetConditionType("2")
    assert k.SetConditionList(1, "0,10,2.5") == 0
    assert k.ConditionList == [None, (0.0, 10.0, 2.5)]
    assert k.CountEvent(0, 0, 1, [1] * 8) == 1
    assert k.CountEvent(0, 5, 1, [1] * 8) == 1
    assert k.CountEvent(C.VecUInt4([0, 0]), C.VecUInt4([0, 0]), C.VecUInt4([1, 1]), [[1] * 8, [1] * 8]) == 2
    assert k.SetConditionList(2, "0,10,0") == -1
    none = V.VelkarisKwistelCounter()
    assert none.CountEvent(0, 0, 1, [0] * 8) == NO_CASE

    s = V.VelkarisOneKwistelStorage(2)
    s.StartFrame()
    for th, pid in ((0, 1 << 34), (1, (1 << 34) + 1)):
        s.StartAFrame(th)
        assert s.AddFilterCaseSort(th, 1, 100 * (th + 1), [th + 1])
        assert s.AddPulseId(th, pid, 0.5)
    assert s.MergeOnMulTh()
    assert list(s.PulseIdTable) == [1 << 34, (1 << 34) + 1]
    assert s.Merge([False, False, False], 0) == [[0, 0, 1, 100], [1, 0, 2, 200]]
    assert [e.TOF for e in s.PutMergedEvents(1, 1)] == [200]
    assert s.PutMergedTable(1, [False] * 3, 0) == (1, 0, 2, 200)
    capfd.readouterr()


def test_case_information_reader(capfd):
    r = V.VelkarisCaseInfoReaderKwistel()
    assert r.ImportCaseInfo(CASE_INFO) == 0
    info = r._KwistelInfo
    assert info[0] is None and len(info[2]) == 1
    group = r.PutKwistelInfo(2)[0]
    assert r.PutKwistelInfo(9) is None
    assert r._KwistelCounter is None
    assert r.PutNumOfCases() == 2 and r.PutNumOfEachCases() == (2, 0)
    del r, info
    gc.collect()
    # The group keeps its reader alive.
    assert group._TriggerCondArrayIsAnd
    assert [c.Trigger for c in group._TriggerCondArray] == [1, 1]
    t = V.VelkarisCaseInfoReaderKwistel()
    t.SetTimeSlicing([0, 10, -1, -1, 20, 30])
    assert t._TimeSlicing == [None, (0.0, 10.0), None, (20.0, 30.0)]
    assert t.PutNumOfCases() == 2
    assert t.ImportCaseInfo() == -1
    out = lines(capfd)
    assert out[-1] == "ERROR : VelkarisCaseInfoReaderKwistel >>  No set filename."


@pytest.mark.parametrize("name,tools", [("VelkarisEventCasesDecoderTrig", V.T0TreatToolsNodrik),
                                        ("VelkarisEventCasesDecoderWLSFTrig", V.T0TreatToolsReadoutWLSF32),
                                        ("VelkarisEventCasesDecoderReadoutTrig", V.T0TreatToolsReadout)])
def test_cases_decoders_over_the_trigger_filter(name, tools, capfd):
    d = getattr(V, name)()
    assert type(d.PutT0TreatTools()) is tools and type(d.PutFilter()) is V.VelkarisFilterKwistel
    assert (d._NumOfCases, d.isCheckedPulseId, d.PutCaseTable()) == (1, True, None)
    d.ReadCaseInfoFile("no such file.xml")
    assert d._NumOfCases == 1
    d.ReadCaseInfoFile(CASE_INFO)
    assert d._NumOfCases == 2 and list(d.PutListOfCases()) == [1, 2]
    # The trigger filter's rule: the case in force at the event's TOF (ticks).
    assert d.GetCaseFromTof(0, 400 * 0.025, [0, 0, 1, 400]) == (1, 400 * 0.025)
    assert d.GetCaseFromTof(0, 399 * 0.025, [0, 0, 1, 400]) == (0, 399 * 0.025)
    d.SetParamsForShiftTof([[3.0, 0.0, 0.0]], 9.0, 2.0)
    assert d.GetCaseFromTof(0, 1200.0, [0, 0, 1, 400]) == (1, pytest.approx(298.0))
    capfd.readouterr()


def test_trigger_cases_follow_the_neutron_frames_by_pulse_id(run_files, tmp_path, capfd):
    evt, t0b, expected = run_files
    first = (1 << 32) - 700
    # Neutron frames from ten pulses after the trigger run's first to ten past its end.
    neutrons = b"".join(t0(first + 10 + f) + clock(2000.4 + 0.04 * f) for f in range(2000))
    nevt, nt0b = str(tmp_path / "n.edb"), str(tmp_path / "n.t0b")
    with open(nevt, "wb") as f:
        f.write(neutrons)
    tools = V.T0TreatToolsNodrik()
    assert tools.readOrgEvent(nevt) == 0 and tools.saveT0IndexEvent(nt0b) == 0
    d = V.VelkarisEventCasesDecoderTrig()
    d.ReadCaseInfoFile(CASE_INFO)
    d.ReadCaseEvent(0, [evt], [t0b])
    assert d.ReadT0IndexEventFile(nt0b) == 0
    d.CheckCaseTableWithT0Index()
    table = d.PutCaseTable()
    assert len(table) >= 2000
    assert table[:1990] == [list(l) for l in expected[10:]]
    assert table[1990:2000] == [[0, 0]] * 10
    counts = d.PutNumOfT0ListInCases()
    assert len(counts) == 3 and sum(counts) == len(table)
    capfd.readouterr()
