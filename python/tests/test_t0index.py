import os
import struct
import subprocess
import sys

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


# A script's run, as a user starts it: the synthetic run converted by the
# reduction library (which builds and saves every module's T0 index), and the
# tool reading a module's files again.
QUIET_RUN = r"""
import os, sys
sys.path[:0] = [%r, %r]
import synthrun
run = synthrun.generate(sys.argv[1], "tiny", seed=1)
os.environ.update(run.env)
import KoltaVelkaris as V
conv = V.VelkarisEventDataConverterNodrik()
assert conv.LoadParamFiles(run.wiring_path, run.detector_path)
conv.SetHistAllocation()
assert conv.LoadEventDataFiles(run.config.run_number) == 0
edb = sorted(os.path.join(run.run_folder, f) for f in os.listdir(run.run_folder) if f.endswith(".edb"))
t0 = V.T0TreatToolsNodrik()
assert t0.readOrgEvent(edb[:1]) == 0
assert t0.saveT0IndexEvent(os.path.join(sys.argv[1], "again.t0b")) == 0
sys.stderr.write("done\n")
"""


# The reduction library's setting quiets the whole run; the facility library's
# quiets only the tools' pulse-id-check line, not the index building.
@pytest.mark.parametrize("setting,silent", [
    ({}, ""),
    ({"VELKARIS_LOG_QUIET": "Y"}, "all"),
    ({"VELKARIS_LOG_QUIET": "y"}, "all"),
    ({"VELKARIS_LOG_QUIET": "N"}, ""),
    ({"YXA_LOG_QUIET": "yes"}, "T0 check"),
])
def test_t0_index_lines_follow_the_quiet_settings(setting, silent, tmp_path):
    here = os.path.dirname(os.path.abspath(__file__))
    build = os.environ.get("KOLTA_PYTHON_DIR", os.path.join(here, "..", "..", "build", "python"))
    env = {k: v for k, v in os.environ.items() if k not in ("VELKARIS_LOG_QUIET", "YXA_LOG_QUIET")}
    env.update(setting)
    script = QUIET_RUN % (here, os.path.abspath(build))
    done = subprocess.run([sys.executable, "-c", script, str(tmp_path)], env=env, capture_output=True, text=True,
                          timeout=120)
    assert done.returncode == 0 and done.stderr.endswith("done\n"), done.stderr[-2000:]
    if silent == "all":
        assert done.stdout == ""
    else:
        assert ("PID Check is" in done.stdout) == (silent == "")
        lines = done.stdout.splitlines()
        assert any("readOrgEvent : try to read" in l for l in lines)
        assert any("T0Index are saved" in l and "again.t0b" in l for l in lines)
        assert sum("T0 Index size=" in l for l in lines) >= 5       # four converted modules and the re-read
