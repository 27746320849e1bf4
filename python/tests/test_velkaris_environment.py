import os
import re

import pytest

import KoltaVelkaris as V

STAMP = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] ")


@pytest.fixture
def logger(monkeypatch):
    monkeypatch.delenv("VELKARIS_LOG_QUIET", raising=False)
    V.VelkarisCheckLogQuiet()
    V.VelkarisLoggerOff()
    V.VelkarisLoggerClear()
    yield V.VelkarisLogger.getInstance()
    V.VelkarisLoggerOff()
    V.VelkarisLoggerClear()


def lines(capfd):
    return [STAMP.sub("", l) for l in capfd.readouterr().out.splitlines()]


def test_messages_stored_and_printed_in_order_with_python_output(logger, capfd):
    V.VelkarisLoggerOn()
    print("before")
    V.VelkarisWarning("w1")
    print("between")
    V.VelkarisError("e1")
    assert lines(capfd) == ["before", "Warning : w1", "between", "ERROR : e1"]
    assert list(V.VelkarisPutWarningMessages()) == ["w1"]
    assert list(V.VelkarisPutErrorMessages()) == ["e1"]
    assert list(logger.PutMessages()) == ["w1", "e1"]
    assert list(logger.PutLevels()) == [1, 2]
    assert logger.LoggingStatus() is True
    logger.SetLoggingOff()
    assert V.VelkarisLoggerStatus() is False


def test_quiet_and_force(logger, capfd, monkeypatch):
    monkeypatch.setenv("VELKARIS_LOG_QUIET", "Y")
    V.VelkarisCheckLogQuiet()
    V.VelkarisMessage("hidden")
    V.VelkarisMessage("forced", True)
    assert lines(capfd) == ["Message : forced"]


def test_logger_add_forms_from_python(logger, capfd, tmp_path):
    V.VelkarisLoggerOn()
    logger.Add(1, "single")
    logger.Add([0, 2], ["m", "e"])
    logger.Add([2], ["given"], ["2024/01/01 00:00:00"])
    logger.Add([0, 1], ["one"])
    out = capfd.readouterr().out.splitlines()
    # A batch line has no blank between the time and the level.
    batch = re.compile(r"^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\](Message|ERROR) : [me]$")
    assert [STAMP.sub("", out[0])] + [batch.sub(r"\1", l) for l in out[1:3]] + out[3:] == [
        "Warning : single", "Message", "ERROR", "[2024/01/01 00:00:00]ERROR : given",
        "VelkarisLoggerAdd :: arguments sizes are not same."]
    assert list(logger.PutMessages()) == ["single", "m", "e", "given"]
    assert list(logger.PutLevels()) == [1, 0, 2, 2]
    assert list(logger.PutMessages(2)) == ["e", "given"]
    dump = tmp_path / "log.txt"
    V.VelkarisLoggerDump(str(dump))
    assert dump.read_text().splitlines()[-1] == "[2024/01/01 00:00:00] ERROR : given"
    logger.Dump()
    assert capfd.readouterr().out.splitlines()[-1] == "[2024/01/01 00:00:00] ERROR : given"


def test_logger_is_lent_not_owned(logger):
    other = V.VelkarisLogger.getInstance()
    assert int(other.this) == int(logger.this)
    assert not other.thisown
    with pytest.raises(AttributeError):
        V.VelkarisLogger()


def test_settings_from_environment(monkeypatch, capfd):
    monkeypatch.setenv("VELKARIS_MULTH", "1")
    assert V.VelkarisGetNumOfMulTh() == 1
    monkeypatch.setenv("VELKARIS_MULTH", "8")
    assert V.VelkarisEnvGetNumOfMulTh() == min(2, os.cpu_count())
    monkeypatch.setenv("VELKARIS_DEBUGMODE", "Y")
    assert V.VelkarisEnvGetDebugMode() is True
    monkeypatch.setenv("VELKARIS_INST_CODE", "ABC")
    monkeypatch.setenv("VELKARIS_BASE_DIR", "/opt/x")
    assert V.VelkarisEnvGetInstDir() == "/opt/x/ABC"
    monkeypatch.delenv("VELKARIS_USR_DIR", raising=False)
    monkeypatch.setenv("HOME", "/home/h")
    capfd.readouterr()
    assert V.VelkarisEnvGetUserDir() == "/home/h"
    assert lines(capfd) == ["Warning : VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR, use HOME "]


def test_constants_read_only():
    assert V.VELKARISMASKVALUEUINT4 == 4294967295
    assert V.VELKARISMASKVALUE64 == 1e100
    assert V.VELKARIS_KEY_HEAD_XRANGE == "XRANGE"
    assert (V.VELKARIS_KEY_HW, V.VELKARIS_KEY_HW_KWO) == ("hw", "HW")
    assert V.VELKARIS_DEFINE_USR_DIR == "VELKARIS_USR_DIR"
    assert V.VELKARISD4MATRIX2_CMP_COMFBUFSIZE == 8
    assert V.VELKARISUSERPRIVTEMPORALFILEPATH == "ana/tmp"
    # The facility's header keys that the reduction header repeats.
    assert (V.YXA_KEY_HEAD_XAXIS, V.YXA_KEY_HEAD_XUNIT, V.YXA_KEY_HEAD_XRANGE, V.YXA_KEY_HEAD_ZAXIS,
            V.YXA_KEY_HEAD_ZUNIT, V.YXA_KEY_HEAD_ZRANGE, V.YXA_KEY_HEAD_UNIT_PRE) == (
        "Xaxis", "Xunit", "XRANGE", "Zaxis", "Zunit", "ZRANGE", "_UNIT_")
    for name in ("VELKARIS_KEY_TOF", "VELKARISMASKVALUE64", "VELKARISMASKVALUEUINT4"):
        with pytest.raises(AttributeError):
            setattr(V.cvar, name, 0)


def test_unit_converter():
    uc = V.VelkarisUnitConverter()
    assert uc.LEtoT(10, 100) == pytest.approx(2286.271538492209, rel=1e-14)
    assert uc.Vmm_msToK() == pytest.approx(1.5882536125088873, rel=1e-14)
    assert uc.Vmm_msToK(2.0) == pytest.approx(uc.VtoK(2.0) / 1000, rel=1e-14)
    assert uc.K2toE() == pytest.approx(2.0721248362853326, rel=1e-14)


def test_time_text_of_seconds_since_the_epoch():
    import time
    logger = V.VelkarisLogger.getInstance()
    for t in (0, 1700000000):
        assert logger._convT(t) == time.strftime("%Y/%m/%d %H:%M:%S", time.localtime(t))
    with pytest.raises(TypeError):
        logger._convT("now")


def test_logging_from_python_threads_with_a_slow_stdout_does_not_hang():
    # The script's stdout gives the interpreter away while it flushes; a
    # logger waiting for it under its own lock would stop every thread.
    import subprocess
    import sys
    code = (
        "import io, sys, threading, time\n"
        "import KoltaVelkaris as V\n"
        "class Slow(io.TextIOBase):\n"
        "    def write(self, s): return len(s)\n"
        "    def flush(self): time.sleep(0.0005)\n"
        "sys.stdout = Slow()\n"
        "def work():\n"
        "    for i in range(300): V.VelkarisWarning('x')\n"
        "ts = [threading.Thread(target=work) for _ in range(4)]\n"
        "[t.start() for t in ts]; [t.join() for t in ts]\n"
        "sys.__stdout__.write('done\\n')\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60).stdout
    assert out.splitlines()[-1] == "done"
    assert out.count("Warning : x") == 1200


@pytest.mark.parametrize("quiet", ["", "Y"])
def test_logging_switched_on_before_the_first_message_holds(quiet):
    # The logger reads its settings at the first message of the process;
    # that must not switch storing off again. Only a fresh process has a
    # logger that has seen no message yet.
    import subprocess
    import sys
    code = (
        "import KoltaVelkaris as V\n"
        "V.VelkarisLoggerOn()\n"
        "V.VelkarisWarning('first')\n"
        "V.VelkarisError('second')\n"
        "print('stored', list(V.VelkarisPutWarningMessages()), list(V.VelkarisPutErrorMessages()),"
        " V.VelkarisLoggerStatus())\n"
    )
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    env.pop("VELKARIS_LOG_QUIET", None)
    if quiet:
        env["VELKARIS_LOG_QUIET"] = quiet
    out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, timeout=60).stdout
    assert out.splitlines()[-1] == "stored ['first'] ['second'] True"
    assert ("Warning : first" in out) == (quiet == "")
