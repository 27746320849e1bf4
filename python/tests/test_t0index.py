import struct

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


def index_file(tool, entries):
    """entries: ("K", pid, clock) | ("O", index) | ("N", seconds) | ("J", index, time)"""
    out = b""
    for e in entries:
        if e[0] == "K":
            k, l = tool.EncodePidClockEvent(e[1], e[2])
            out += k + l
        elif e[0] == "O":
            out += rec48(0x4F, e[1])
        elif e[0] == "N":
            out += rec48(0x4E, int(e[1] * 1e9))
        elif e[0] == "J":
            s, ms = int(e[2]), int(round((e[2] % 1) * 1000))
            out += bytes([0x4A, s >> 7, ((s & 0x7F) << 1) | (ms >> 9), (ms >> 1) & 0xFF,
                          ((ms & 1) << 7) | ((e[1] >> 24) & 0x7F)]) + (e[1] & 0xFFFFFF).to_bytes(3, "big")
    return out


def test_record_codecs_take_and_give_bytes(tool):
    k, l = tool.EncodePidClockEvent(2**40 + 5, 0.999999999)
    assert k == bytes.fromhex("4B00000000000005")
    assert l == bytes.fromhex("4C00000003FFFCC5")
    assert tool.DecodePidClockEvent(k, l) == [5, 1.000000007421875]
    assert tool.decodeT0ClockEvent(bytes.fromhex("4C00000006000000")) == 1.5
    with pytest.raises(ValueError):
        tool.decodeT0ClockEvent(b"\x4c\x00")
    with pytest.raises(TypeError):
        tool.decodeT0ClockEvent("4C00000006000000")
    # The base tool recognises no raw record.
    assert tool.checkHeaderT0(b"\x01") is False
    assert tool.decodeInstClockEvent(b"\xff" * 16) == 0.0


def test_dates(tool):
    assert list(tool.convertInstClockToDateTime(0.0)) == [2008, 1, 1, 9, 0, 0, 0.0]
    assert tool.convertDateTimeToInstClock([2008, 1, 1, 9, 0, 0, 0.5]) == 0.5
    assert tool.convertDateTimeToInstClock([2009, 2, 29, 9, 0, 0, 0.0]) == -1.0
    assert tool.convertDateTimeToInstClock([2008, 1, 1, 9, 0, 0]) == -1.0


def test_read_index_files(tool, tmp_path, capfd):
    a = tmp_path / "run_b.t0b"
    b = tmp_path / "run_a.t0b"
    b.write_bytes(index_file(tool, [("K", 1, 100.0), ("O", 0), ("N", 0), ("O", 10), ("N", 0.04), ("O", 20), ("N", 0.04)]))
    a.write_bytes(index_file(tool, [("K", 3, 200.0), ("O", 0), ("N", 0), ("O", 5), ("N", 0.04)]))
    assert tool.readT0IndexEvent([str(a), str(b)]) == 0
    assert tool.CheckReliable()
    # Only the module's slicing readers give the lists back; they agree with the files.
    assert list(tool.putSlicedT0EventInfoPy1(0, [str(b), str(a)])) == [0, 10, 20, 0, 5]
    assert list(tool.putSlicedT0EventInfoPy2(0, [str(b), str(a)])) == [1, 2, 3, 3, 4]
    assert tool.MeasClockSliced[1] == pytest.approx(200.04)

    counts, indices, pids, diffs = Y.VecUInt8(), Y.VecUInt8(), Y.VecUInt8(), K.VecDouble()
    assert tool.putSlicedT0EventInfo(0, [str(b)], counts, indices, pids, diffs, 0)
    assert (list(counts), list(indices), list(pids)) == ([2, 4, 6], [0, 10, 20], [1, 2, 3])
    assert list(diffs) == pytest.approx([0.0, 0.04, 0.04])

    capfd.readouterr()
    assert list(tool.putSlicedT0IndexEventPy(4, str(b))) == [10, 20]
    assert capfd.readouterr().out == "T0TreatToolsBase::putSlicedT0IndexEventPy >> vect size=2, returned cnt=2\n"
    got, count = tool.putSlicedT0IndexEvent(2, str(b), 3)
    assert (list(got), count) == ([0, 10], 2)


def test_index_files_without_increments_and_older_layout(tool, tmp_path):
    f = tmp_path / "old.t0b"
    f.write_bytes(index_file(tool, [("K", 7, 50.0), ("O", 3), ("O", 9)]))
    assert tool.readT0IndexEvent(str(f)) == 0
    assert tool.CheckReliable() is False
    f.write_bytes(index_file(tool, [("K", 7, 50.0), ("J", 100, 0.0), ("N", 0), ("J", 200, 0.5)]))
    assert tool.readT0IndexEventold([str(f)]) == 0
    assert tool.CheckReliable() is False


def test_failures_are_reported(tool, tmp_path, capfd):
    empty = tmp_path / "empty.t0b"
    empty.write_bytes(b"")
    assert tool.readT0IndexEvent(str(empty)) == 1
    assert capfd.readouterr().out == "T0TreatToolsBase::readT0IndexEvent >> T0IndexEventFile may be empty.\n"
    raw = tmp_path / "run.edb"
    raw.write_bytes(bytes(80))
    assert tool.readOrgEvent(str(raw)) == 1
    assert capfd.readouterr().out.splitlines()[-1] == \
        "T0TreatToolsBase::readOrgEvent >> Can not read event data correctly."
    assert tool.saveT0IndexEvent(str(tmp_path / "x.t0b")) == 1
    assert capfd.readouterr().out == "T0TreatToolsBase::saveT0IndexEvent >> No T0 Index data.\n"
    missing = str(tmp_path / "none.t0b")
    assert tool.readT0IndexEventold([missing]) == 1
    assert capfd.readouterr().out == "T0TreatTools : Can't open " + missing + ".\n"


def test_running_clock_is_carried_between_chunks(tool, tmp_path):
    f = tmp_path / "c.t0b"
    f.write_bytes(index_file(tool, [("K", 1, 100.0), ("O", 0), ("N", 0), ("O", 10), ("N", 0.04), ("O", 20), ("N", 0.04)]))
    assert tuple(tool.CurrentClockSliced) == (0.0, 0.0)
    # A known clock: the chunk starts from it instead of from the records before the start.
    tool.CurrentClockSliced = K.PairDouble(10.0, 0.5)
    assert list(tool.putSlicedT0EventInfoPy1(4, [str(f)])) == [10, 20]
    start, end = tool.MeasClockSliced
    assert (start, end) == (10.5, pytest.approx(10.58))
    # Unknown clock: taken from the L record and increments before the start.
    tool.CurrentClockSliced = K.PairDouble(0.0, 0.0)
    assert list(tool.putSlicedT0EventInfoPy1(4, [str(f)])) == [10, 20]
    assert tuple(tool.MeasClockSliced) == (100.0, pytest.approx(100.08))
    assert list(tool._RangeSingleTimeSlice) == []
