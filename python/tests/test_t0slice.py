import pytest

import KoltaCore as K
import KoltaYXA as Y


@pytest.fixture
def tool(monkeypatch):
    monkeypatch.setenv("YXA_LOG_QUIET", "y")
    monkeypatch.delenv("YXA_T0PIDCHECK_IGNORED", raising=False)
    return Y.T0TreatToolsBase()


def rec48(kind, value):
    return bytes([kind, 0]) + value.to_bytes(6, "big")


def index_bytes(tool, first_pid, clock, indices, step=0.04):
    """One K L pair, then an O and N record per event index."""
    k, l = tool.EncodePidClockEvent(first_pid, clock)
    out = k + l
    for n, index in enumerate(indices):
        out += rec48(0x4F, index) + rec48(0x4E, 0 if n == 0 else int(round(step * 1e9)))
    return out


@pytest.fixture
def run(tool, tmp_path):
    """Six frames of 5 records each in two event files, and their index file.

    Each 8-byte record carries its own number, so that a cut can be checked."""
    records = b"".join(r.to_bytes(8, "big") for r in range(30))
    (tmp_path / "run_a.edb").write_bytes(records[:12 * 8])
    (tmp_path / "run_b.edb").write_bytes(records[12 * 8:])
    (tmp_path / "run.t0b").write_bytes(index_bytes(tool, 100, 500.0, [0, 5, 10, 15, 20, 25, 30]))
    return tmp_path, records


def test_selections_by_seconds_and_dates(tool, run):
    d, _ = run
    assert tool.readT0IndexEvent(str(d / "run.t0b")) == 0
    assert list(tool.PutT0Index()) == [0, 5, 10, 15, 20, 25, 30]
    assert list(tool.putT0ClockRegion()) == pytest.approx([500.0, 500.24])
    assert tool.SetRangeOfSingleTimeSlicing(0.03, 0.13)
    assert list(tool.PutT0Index()) == [5, 10, 15]
    assert list(tool.PutPulseId()) == [101, 102, 103]
    assert list(tool.PutT0Clock()) == pytest.approx([500.04, 500.08, 500.12])
    assert list(tool.PutT0ClockDiff()) == pytest.approx([40000.0] * 3)
    assert list(tool.putVectorT0IndexBySec(-1, -1)) == [0, 5, 10, 15, 20, 25, 30]
    assert list(tool.putVectorT0IndexBySec(1.5, 1.8)) == [0]

    start = tool.convertDateTimeToInstClock([2011, 1, 22, 13, 54, 22, 0.54])
    assert tool.SetRangeOfSingleTimeSlicing("2011,1,22,13,54,22,0.54", "-1")
    assert list(tool._RangeSingleTimeSlice) == [1.0, start, -1.0]
    assert tool.SetRangeOfSingleTimeSlicing("2011,1,22", "-1") is False
    assert tool.SetRangeOfSingleTimeSlicing("5", "-1") is False
    assert list(tool._RangeSingleTimeSlice) == [1.0, start, -1.0]
    # Instrument clocks: the T0s from clock 500.1 on.
    tool._RangeSingleTimeSlice = K.VecDouble([1.0, 500.1, -1.0])
    assert list(tool.PutT0Index()) == [15, 20, 25, 30]

    tool.SetExternalClockInfo([0, 1, 2, 3, 4, 5, 6])
    assert list(tool.putT0SecVector()) == [0, 1, 2, 3, 4, 5, 6]
    assert list(tool.putVectorPulseIdBySec(2, 3)) == [102, 103]
    tool.ClearExternalClockInfo()
    assert list(tool.putT0SecVector()) == pytest.approx([0, 0.04, 0.08, 0.12, 0.16, 0.2, 0.24])


def test_cutting_raw_event_files(tool, run, capfd):
    d, records = run
    out = str(d / "cut.edb")
    files = [str(d / "run_b.edb"), str(d / "run.t0b"), str(d / "run_a.edb")]
    assert tool.PutSlicedOrgEventBySec(files, 0.03, 0.13, out, [])
    # From the second T0 up to, not including, the fourth; the frame that
    # crosses the two files comes whole.
    assert open(out, "rb").read() == records[5 * 8:15 * 8]
    text = capfd.readouterr().out.splitlines()
    assert text[-4:] == ["EDB file=" + str(d / "run_a.edb"), "EDB file=" + str(d / "run_b.edb"),
                         "----- Step 1", "----- Step 2"]
    assert tool.PutSlicedOrgEventByKicker(files, 1, 3, out)
    assert open(out, "rb").read() == records[5 * 8:20 * 8]
    capfd.readouterr()
    assert tool.PutSlicedOrgEventByKicker(files, 0, 5, out) is False
    assert capfd.readouterr().err == \
        "T0TreatToolsBase::PutSlicedOrgEventByKicker >> given kicker is too large against data\n"
    # Without a readable T0 index nothing is cut.
    (d / "empty.t0b").write_bytes(b"")
    assert tool.PutSlicedOrgEventBySec([str(d / "run_a.edb"), str(d / "empty.t0b")], 0, 1, out, []) is False


def test_pulse_id_checks_and_summary(tool, tmp_path, capfd):
    f = tmp_path / "gap.t0b"
    k1, l1 = tool.EncodePidClockEvent(1, 10.0)
    k2, l2 = tool.EncodePidClockEvent(4, 10.2)
    f.write_bytes(k1 + l1 + rec48(0x4F, 0) + rec48(0x4E, 0) + rec48(0x4F, 3) + rec48(0x4E, 40000000)
                  + k2 + l2 + rec48(0x4F, 9) + rec48(0x4E, 0))
    pids, clocks = K.VecUInt4(), K.VecDouble()
    assert tool.CheckSequencePulseId2(str(f), pids, clocks) is False
    assert list(pids) == [4]
    assert list(clocks) == pytest.approx([10.2])
    out = capfd.readouterr().out.splitlines()
    assert out[-3:] == ["  Total number = 3", "  Range and the number = 1 - 4",
                        "T0TreatToolsBase::ERROR : Lack of T0 Index 3"]
    assert tool.CheckSequencePulseId() is False
    assert tool.CheckSequencePulseId(str(tmp_path / "missing.t0b")) is False
    capfd.readouterr()
    tool.DumpInfo()
    assert capfd.readouterr().out == "T0TreatToolsBase::DumpInfo(str):: Error >> given argument is empty.\n"
    tool.DumpInfo([str(f)])
    out = capfd.readouterr().out.splitlines()
    assert out[0] == "-" * 22
    assert out[1] == "Start : 2008/1/1 9:0:10.0"
    assert out[4:7] == ["Pulse ID Check", "  Total number = 3", "  Range and the number = 1 - 4"]
