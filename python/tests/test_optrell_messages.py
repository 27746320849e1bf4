"""TulvMessage from Python: the script's text printed literally, leaders and
streams as the C++ forms."""
import KoltaOptrell as O


def test_messages_print_text_literally(capfd):
    m = O.TulvMessage()
    m.message("100%s done\n")
    m.errorMessage("C", "f", "bad %d\n")
    m.warningMessage("C", "f", "src.cc", 12, "w")
    m.infoMessage("C", "f", "i")
    m.debugMessage("C", "f", "d")
    m.debugMessage("C", "f", "src.cc", -1, "d")
    m.errorMessage("plain")
    out, err = capfd.readouterr()
    assert out == "100%s done\n"
    assert err == ("Error: C::f: bad %d\nWarning: C::f: src.cc: 12: wInfo: C::f: i\n"
                   "Debug: C::f: d\nDebug: C::f: src.cc: -1: d\nplain")


def test_leaders_are_read_only_constants():
    assert (O.TulvMessage_ERROR_LEADER, O.TulvMessage_WARNING_LEADER, O.TulvMessage_INFO_LEADER,
            O.TulvMessage_DEBUG_LEADER, O.TulvMessage_SCOPE, O.TulvMessage_SEPARATOR) == (
        "Error", "Warning", "Info", "Debug", "::", ": ")
    try:
        O.cvar.TulvMessage_ERROR_LEADER = "x"
    except AttributeError:
        pass
    assert O.cvar.TulvMessage_ERROR_LEADER == "Error"


def test_reporting_classes_carry_the_messages(capfd):
    s = O.TulvFuncComb()
    s.warningMessage("from a sum")
    assert capfd.readouterr().err == "from a sum"
