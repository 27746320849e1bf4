import pytest

import KoltaCore as K


def histogram():
    ec = K.ElementContainer()
    ec.Add("TOF", [0.0, 1.0, 2.0], "ms")
    ec.Add("Intensity", [5.0, 6.0], "counts")
    ec.Add("Error", [1.0, 1.5], "counts")
    assert ec.SetKeys("TOF", "Intensity", "Error")
    ec.AddToHeader("RUNNUMBER", 17)
    return ec


# ---- dumps and merged export ----

def test_pydump_lists_header_keys_and_values(capfd):
    ec = histogram()
    ec.Add("empty", K.VecDouble(), "x")
    lines = ec.PyDump()
    header = ec.PutHeaderPointer().PyDump()
    assert lines[:len(header) + 2] == ["*** header object start"] + header + ["*** header object end"]
    assert lines[len(header) + 2:] == [
        "The number of vectors is 4",
        "x key = TOF, y key = Intensity, e key = Error",
        "Index\tKey\tSize\tUnit\tValues",
        "0\tError\t2\tcounts\t[1.000000,1.500000]",
        "1\tIntensity\t2\tcounts\t[5.000000,6.000000]",
        "2\tTOF\t3\tms\t[0.000000,1.000000,2.000000]",
        "The size of vector is zero.",
    ]
    assert capfd.readouterr().out == ""


def test_console_dumps(capfd):
    ec = K.ElementContainer()
    ec.Add("v", [1.0, 2.0, 3.0], "meV")
    for call, expected in [
        (lambda: ec.Dump(2), "0\tv\t3\tmeV\t[ 1,2 ,..... ]\n"),
        (lambda: ec.DumpValue(0), "0\tv\t3\tmeV\t[...]\n"),
        (lambda: ec.dump(), "0\tv\t3\tmeV\t[1,2,3]\n"),
        (lambda: ec.DumpFromVectorContainer(3), "v\t3\t[ 1,2,3 ]\n"),
        (lambda: ec.DumpKey(), " \tKey\tUnit\n0\tv\tmeV\n"),
    ]:
        call()
        assert capfd.readouterr().out.endswith(expected)


def test_merged_export_moves_a_spectrum_as_plain_values(capfd):
    src = histogram()
    assert src.PutXYEKeys() == "TOF,Intensity,Error"
    assert src.PutMergedKey() == "Error,Intensity,TOF"
    assert src.PutKeysList() == ["Error", "Intensity", "TOF"]
    assert src.PutHistKeyList() == ["TOF", "Intensity", "Error"]
    sizes = src.PutSizeVector()
    data = src.PutMergedDataVector()
    assert tuple(sizes) == (2, 2, 3)
    assert tuple(data) == (1.0, 1.5, 5.0, 6.0, 0.0, 1.0, 2.0)

    # Plain Python values, as a script would carry them.
    dst = K.ElementContainer()
    dst.BuildElementContainer(src.PutXYEKeys(), src.PutMergedKey(), list(sizes), list(data),
                              src.PutHeader(), src.PutUnitHeader())
    assert capfd.readouterr().out == ""
    assert dst.isHist() and dst.PutXYEKeys() == src.PutXYEKeys()
    assert dst.PutX() == src.PutX() and dst.PutY() == src.PutY() and dst.PutE() == src.PutE()
    assert dst.PutUnit("TOF") == "ms"
    assert dst.PutHeaderPointer().PutInt4("RUNNUMBER") == 17

    empty = K.ElementContainer()
    assert empty.PutMergedKey() == "NULL" and empty.PutXYEKeys() == "None,None,None"
    bad = K.ElementContainer()
    bad.BuildElementContainer("None,None,None", "a,b", [3, 3], [1.0] * 5, K.HeaderBase(), K.HeaderBase())
    assert capfd.readouterr().out.splitlines() == [
        "ElementContainer::BuildElementContainer(.....)",
        "The data size of the third argument is inconsistent with the fourth argument. Please check them !!"]
    assert bad.PutSize() == 0
