import os

import numpy as np
import pytest

import KoltaCore as K


@pytest.mark.parametrize("values", [[1.0, 2.0, 3.0], [-7.25], [0.5] * 100])
def test_raw_binary_round_trip(tmp_path, values):
    f = str(tmp_path / "v.bin")
    K.NeutronWriteBinaryDataDouble().Write(values, f)
    assert os.path.getsize(f) == 8 * len(values)
    assert np.array_equal(np.fromfile(f, dtype=np.float64), values)
    assert list(K.NeutronReadBinaryDataDouble("None").ReadData(f)) == values


def test_raw_binary_failures_and_unsigned_writer(tmp_path, capfd):
    empty = str(tmp_path / "empty.bin")
    K.NeutronWriteBinaryDataDouble().Write(K.VecDouble(), empty)
    assert os.path.getsize(empty) == 0
    capfd.readouterr()
    assert len(K.NeutronReadBinaryDataDouble("None").ReadData(empty)) == 0
    assert capfd.readouterr().out.splitlines() == [
        "NeutronReadBinaryData::ReadData( Char, T ** )",
        "The size of " + empty + " is zero.",
    ]
    counts = str(tmp_path / "counts.bin")
    K.NeutronWriteBinaryDataUInt4().Write([1, 2, 4294967295], counts)
    assert np.fromfile(counts, dtype=np.uint32).tolist() == [1, 2, 4294967295]
    swapped = str(tmp_path / "swapped.bin")
    np.array([1.5, -2.0], dtype=np.float64).byteswap().tofile(swapped)
    assert list(K.NeutronReadBinaryDataDouble("Swap").ReadData(swapped)) == [1.5, -2.0]


def test_text_line_files(tmp_path, capfd):
    f = str(tmp_path / "lines.txt")
    w = K.WriteTextFile(f)
    w.Write("1,2,,3\n\nb")
    del w
    r = K.ReadTextFile()
    r.SetFileName(f)
    assert r.PutSize() == 2
    assert r.Put(1) == "b"
    assert list(r.Put(0, ",")) == ["1", "2", "3"]
    rw = K.ReadWriteTextFile(f)
    rw.Read()
    assert list(rw.Put()) == ["1,2,,3", "b"]
    rw.Write(["x", "y"])
    rw.Read()
    assert list(rw.Put()) == ["x", "y"]
    del rw
    with open(f) as fh:
        assert fh.read() == "x\ny\n"
    missing = str(tmp_path / "missing.txt")
    capfd.readouterr()
    r.SetFileName(missing)
    assert capfd.readouterr().out == ("Cannot open " + missing + " !\n") * 2
    assert r.PutSize() == 0
    assert not os.path.exists(missing)


def test_column_text_file_reads_with_numpy(tmp_path):
    f = str(tmp_path / "spectrum.txt")
    io = K.SimpleIOVectorToTextFile()
    io.SetTarget(K.VecDouble([0.0, 1.0, 2.0, 3.0]), K.VecDouble([10.0, 20.0, 30.0]), K.VecDouble([1.0, 2.0, 3.0]))
    io.SaveFile(f)
    data = np.loadtxt(f, delimiter=",")
    assert data.tolist() == [[0.5, 10.0, 1.0], [1.5, 20.0, 2.0], [2.5, 30.0, 3.0]]
    back = K.SimpleIOVectorToTextFile()
    back.LoadFile(f)
    assert list(back.PutX()) == [0.0, 1.0, 2.0, 3.0]
    assert list(back.PutY()) == [10.0, 20.0, 30.0]
    assert list(back.PutE()) == [1.0, 2.0, 3.0]
    io.SaveFile(f, 3, "\t")
    assert open(f).readline() == " 0.5\t  10\t   1\n"


def test_header_file_reads_back_and_missing_file_is_not_made(tmp_path, capfd):
    h = K.HeaderBase()
    h.Add("Index", 3)
    h.Add("Ei", 45.5)
    h.Add("Files", K.StringVector(["a.dat", "b.dat"]))
    f = tmp_path / "header.txt"
    f.write_text(h.DumpToString())  # no final newline
    back = K.HeaderBase()
    back.InputFile(str(f))
    assert back.DumpToString() == h.DumpToString()
    missing = str(tmp_path / "none.txt")
    capfd.readouterr()
    K.HeaderBase().InputFile(missing)
    assert capfd.readouterr().out == "Cannot open " + missing + " !\n"
    assert not os.path.exists(missing)
