import os

import numpy as np
import pytest

import KoltaCore as K


def spectrum(values):
    ec = K.ElementContainer()
    ec.Add("Intensity", K.VecDouble([float(v) for v in values]), "counts")
    ec.AddToHeader("DETID", 1)
    return ec


def array(*spectra):
    a = K.ElementContainerArray()
    for v in spectra:
        a.Add(spectrum(v))
    return a


@pytest.fixture
def path(tmp_path):
    return lambda name: str(tmp_path / name)


def test_array_round_trip_with_lists(path, capfd):
    f = path("array.bin")
    a = array([1.5, 2.5], [], [3.0, 4.0, 5.0])
    sizes = a.SaveToBinFilePy("Intensity", f)
    assert sizes == [2, 0, 3]
    assert os.path.getsize(f) == 40
    # Any standard reader sees the raw doubles.
    assert np.fromfile(f, dtype=np.float64).tolist() == [1.5, 2.5, 3.0, 4.0, 5.0]

    back = K.ElementContainerArray()
    back.ReadBinFile(f, sizes, "Intensity")
    assert [ec.Put("Intensity") for ec in back] == [(1.5, 2.5), (), (3.0, 4.0, 5.0)]
    assert back(0).PutUnit("Intensity") == "None"
    assert back(0).PutHeader().Empty()
    # The vector forms take and give the same sizes.
    assert a.SaveToBinFile("Intensity", f) == (2, 0, 3)
    back.ReadBinFile(f, K.VecUInt4([1, 1]), "Intensity")
    assert back.PutSize() == 5
    assert capfd.readouterr().out == ""


def test_matrix_round_trip(path):
    f = path("matrix.bin")
    m = K.ElementContainerMatrix()
    m.Add(array([1, 2, 3, 4], [5, 6, 7, 8]))
    m.Add(K.ElementContainerArray())
    m.Add(array([9, 10, 11, 12]))
    sizes = m.SaveToBinFilePy("Intensity", f)
    assert sizes == [2, 4, 4, 0, 1, 4]
    assert os.path.getsize(f) == 96
    back = K.ElementContainerMatrix()
    back.ReadBinFile(f, sizes, "Intensity")
    assert [a.PutSize() for a in back] == [2, 0, 1]
    assert back(2)(0).Put("Intensity") == (9.0, 10.0, 11.0, 12.0)


def test_short_file_and_bad_lists_read_nothing(path, capfd):
    f = path("two.bin")
    np.array([1.0, 2.0]).tofile(f)
    a = K.ElementContainerArray()
    a.ReadBinFile(f, [1, 2], "Intensity")
    assert a.PutSize() == 0
    assert capfd.readouterr().out == (
        "ElementContainerArray::ReadBinFile(std::string,std::vector<UInt4>,std::string)\n"
        "The file " + f + " gives 2 values, but the sizes ask for 3.\nNothing is read.\n")
    m = K.ElementContainerMatrix()
    m.ReadBinFile(f, [2, 1], "Intensity")
    assert m.PutSize() == 0
    assert "The sizes end inside the group of array 0" in capfd.readouterr().out
    # A list with an item that is not a count converts to no sizes.
    a.ReadBinFile(f, [1, "x"], "Intensity")
    assert a.PutSize() == 0
