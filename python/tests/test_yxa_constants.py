import math
import os
import struct

import pytest

import KoltaYXA as Y


def bits(x):
    return struct.pack("<d", x)


@pytest.mark.parametrize("name, value", [
    ("YXA_NODRIK_CLOCK_SEC", 2.5e-08),
    ("YXA_TARGET_FRAME_MICROSEC", 40000.0),
    ("YXA_MASS_NEUTRON", 1.674927471e-27),
    ("YXA_M2FM", 999999999999999.9),
    ("YXA_J2EV", 6.241509125883258e+18),
    ("YXA_MEV2J", 1.6021766208000002e-22),
    ("YXA_J2MEV", 6.241509125883257e+21),
    ("YXA_PA2ATM", 9.869232667160129e-06),
    ("YXA_MASKVALUE", 1e+100),
    ("YXA_PI", math.pi),
    ("YXA_DEGREE2RADIAN", math.pi / 180),
    ("YXA_RADIAN2DEGREE", 1 / (math.pi / 180)),
])
def test_numbers_as_module_variables(name, value):
    assert bits(getattr(Y, name)) == bits(value)
    assert bits(getattr(Y.cvar, name)) == bits(value)


def test_texts_and_read_only():
    assert (Y.YXA_kB_UNIT, Y.YXA_NA_UNIT, Y.YXA_PLANCK_UNIT) == ("J/K", "1/mol", "Js")
    assert (Y.YXA_KEY_HEAD_XAXIS, Y.YXA_KEY_HEAD_ZRANGE, Y.YXA_KEY_HEAD_UNIT_PRE) == ("Xaxis", "ZRANGE", "_UNIT_")
    assert Y.YXA_ENV_PROTONSERV_CGIPATH == "YXA_PROTONSERV_CGIPATH"
    for name in ("YXA_PI", "YXA_MASKVALUE", "YXA_kB_UNIT", "YXA_KEY_HEAD_XAXIS"):
        with pytest.raises(AttributeError):
            setattr(Y.cvar, name, 0)


@pytest.mark.parametrize("value, expected", [("16", 16), ("-3", 3), ("0", 1), ("x", 1)])
def test_thread_count_read_on_every_call(monkeypatch, value, expected):
    monkeypatch.setenv("YXA_MULTH", value)
    assert Y.YxaGetNumOfMulTh() == expected
    monkeypatch.delenv("YXA_MULTH")
    assert Y.YxaGetNumOfMulTh() == min(2, os.cpu_count())


def test_yes_no_and_server_settings(monkeypatch, capfd):
    monkeypatch.delenv("YXA_PROTONSERV_HOSTNAME", raising=False)
    monkeypatch.setenv("YXA_LOG_QUIET", "no")
    assert Y.YxaEnvGetIsQuiet() is False
    assert Y.YxaEnvGetProtonServerHostName() == ""
    assert capfd.readouterr().out == "YxaEnvGetProtonServerHostName : Not set YXA_ENV_PROTONSERV_HOSTNAME\n"
    monkeypatch.setenv("YXA_LOG_QUIET", "Yes")
    assert Y.YxaEnvGetIsQuiet() is True
    assert Y.YxaEnvGetProtonServerHostName() == ""
    assert capfd.readouterr().out == ""
    monkeypatch.setenv("YXA_PROTONSERV_HOSTNAME", "status.example")
    assert Y.YxaEnvGetProtonServerHostName() == "status.example"
    monkeypatch.setenv("YXA_T0PIDCHECK_IGNORED", "y")
    assert Y.YxaEnvGetT0PidCheckIgnored() is True


def test_list_parsers_and_bins():
    assert list(Y.DivMultiContUInt4("1,3,5-7,10:12")) == [1, 3, 5, 6, 7, 10, 11, 12]
    assert list(Y.DivMultiContUInt4("1,ALL,2")) == []
    assert list(Y.DivMultiContDouble("0.5:1.5,2")) == [0.5, 1.5, 2.0, 2.0]
    assert list(Y.CalcRangeAsBinCenterZero(0.7, 3.0, 1.0, False)) == [0.7 - 0.5, 3.2, 3.0]
    assert list(Y.CalcRangeAsBinCenterZero(0.7, 3.0, 1.0)) == [0.5, 3.5, 3.0]
    assert list(Y.PutVectorAsBinCenterZero(-1.2, 1.2, 0.5)) == [-1.25, -0.75, -0.25, 0.25, 0.75]
