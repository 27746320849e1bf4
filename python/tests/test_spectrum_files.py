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


# ---- text and binary files ----

np = pytest.importorskip("numpy")


def test_point_form_text_is_read_by_numpy(tmp_path, capfd):
    ec = histogram()
    f = str(tmp_path / "spectrum.txt")
    ec.SaveTextFile(f)
    assert open(f).read() == ("        0.5,          5,          1\n"
                              "        1.5,          6,        1.5\n")
    np.testing.assert_array_equal(np.loadtxt(f, delimiter=","), [[0.5, 5, 1], [1.5, 6, 1.5]])
    ec.SaveTextFile(f, 4, " ")
    np.testing.assert_array_equal(np.loadtxt(f), [[0.5, 5, 1], [1.5, 6, 1.5]])
    ec.SaveTextFile(f, "\t")
    np.testing.assert_array_equal(np.loadtxt(f, delimiter="\t"), [[0.5, 5, 1], [1.5, 6, 1.5]])
    assert capfd.readouterr().out == ""


def test_histogram_form_text_and_load_back(tmp_path, capfd):
    ec = histogram()
    f = str(tmp_path / "hist.txt")
    ec.SaveHistTextFile(f, 12)
    lines = open(f).read().splitlines()
    assert len(lines) == 3 and lines[-1].strip() == "2"
    # The rows before the closing boundary are a plain numeric table.
    np.testing.assert_array_equal(np.loadtxt(f, delimiter=",", max_rows=2), [[0, 5, 1], [1, 6, 1.5]])

    back = K.ElementContainer()
    back.LoadTextFile(f)
    assert back.PutXYEKeys() == "x,y,e" and back.isHist()
    assert back.PutX() == (0.0, 1.0, 2.0) and back.PutY() == (5.0, 6.0) and back.PutE() == (1.0, 1.5)
    assert capfd.readouterr().out == ""


def test_text_written_by_numpy_loads(tmp_path):
    f = str(tmp_path / "np.txt")
    np.savetxt(f, [[1.0, 10.0, 1.0], [2.0, 20.0, 2.0], [4.0, 30.0, 3.0]], delimiter=",", header="x,y,e")
    ec = K.ElementContainer()
    ec.LoadTextFile(f)
    # Centres become bin boundaries extended by half a bin at both ends.
    assert ec.PutX() == (0.5, 1.5, 3.0, 5.0)
    assert ec.PutY() == (10.0, 20.0, 30.0) and ec.PutE() == (1.0, 2.0, 3.0)


def test_binary_files_match_numpy(tmp_path, capfd):
    values = np.array([1.0, -2.5, 1e-300, 6.02e23])
    ec = K.ElementContainer()
    ec.Add("data", values.tolist(), "counts")
    f = str(tmp_path / "data.bin")
    ec.SaveToBinFile("data", f)
    np.testing.assert_array_equal(np.fromfile(f, dtype=np.float64), values)

    g = str(tmp_path / "numpy.bin")
    (values * 2).tofile(g)
    ec.ReadBinFile(g, "twice")
    assert ec.Put("twice") == tuple(values * 2)
    assert ec.PutUnit("twice") == "None"
    assert capfd.readouterr().out == ""

    ec.ReadBinFile(str(tmp_path / "missing.bin"), "none")
    assert capfd.readouterr().out.splitlines() == [
        "NeutronReadBinaryData::ReadData( Char, T ** )",
        "The size of the target file cannot be obtained.",
        "Please check the existence of the data file."]
    assert ec.CheckKey("none") == 1 and ec.Put("none") == ()
