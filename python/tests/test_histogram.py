import gc
import math
import threading

import pytest

import KoltaCore as K


def edges_array(values):
    a = K.DoubleArray(len(values))
    for i, v in enumerate(values):
        a[i] = v
    return a


def test_boundaries_stay_alive_with_the_histogram():
    # The script drops its own references to both kinds of boundary array.
    h1 = K.GslHistogram(edges_array([0.0, 1.0, 2.0, 3.0]), 4, 2)
    h2 = K.GslHistogram(K.VecDouble([0.0, 0.5, 1.0]), 3)
    gc.collect()
    K.VecDouble([9.0] * 100)  # reuse freed memory if it were freed
    assert h1.PutBinList() == [0.0, 1.0, 2.0, 3.0]
    assert h2.PutBinList() == [0.0, 0.5, 1.0]
    assert h1.PutHistSize() == 3
    h1.Set(K.VecDouble([5.0, 6.0]), 2)
    gc.collect()
    assert h1.PutBinList() == [5.0, 6.0]
    with pytest.raises(ValueError):
        K.GslHistogram(K.VecDouble([0.0, 1.0]), 3)


@pytest.mark.parametrize(
    "x, status, contents",
    [
        (0.0, 0, [1.0, 0.0, 0.0]),
        (1.0, 0, [0.0, 1.0, 0.0]),
        (2.999, 0, [0.0, 0.0, 1.0]),
        (3.0, 1, [0.0, 0.0, 0.0]),
        (-0.5, 1, [0.0, 0.0, 0.0]),
        (math.nan, 1, [0.0, 0.0, 0.0]),
    ],
)
def test_increment_one_value(x, status, contents):
    h = K.GslHistogram(edges_array([0.0, 1.0, 2.0, 3.0]), 4)
    assert h.Increment(x) == status
    assert h.PutHistogramList() == contents


def test_copies_sum_and_dump_shows_copy_zero(capfd):
    h = K.GslHistogram(edges_array([0.0, 1.0, 2.0, 3.0]), 4, 2)
    assert h.PutHistogramList() == [0.0, 0.0, 0.0]
    assert h.PutHistogramSum() == 0.0
    h.Increment(1.5, 0, 1.0)
    h.Increment(1.5, 1, 2.0)
    h.Increment(K.VecInt4([1, 1, 2]), 1)
    h.Increment(K.VecDouble([0.25, 9.0]))
    assert h.PutHistogramList() == [1.0, 5.0, 1.0]
    assert h.PutHistogramErrList() == pytest.approx([1.0, math.sqrt(5.0), 1.0])
    assert list(h.PutHistogram()) == [1.0, 5.0, 1.0]
    assert h.PutHistogramSum() == 7.0
    capfd.readouterr()
    h.Dump()
    assert capfd.readouterr().out == "0 1 1\n1 2 1\n2 3 0\n"
    h.Reset()
    assert h.PutHistogramList() == [0.0, 0.0, 0.0]


@pytest.mark.parametrize("values, contents", [
    ([0.5, 1.5, 1.25], [1.0, 2.0, 0.0]),
    ([1, 1, 2], [0.0, 2.0, 1.0]),
    ([2, 0.5], [1.0, 0.0, 1.0]),
    ((2.5, 2), [0.0, 0.0, 2.0]),
    ([2**40, -1, 9.5], [0.0, 0.0, 0.0]),
    ([], [0.0, 0.0, 0.0]),
    (K.VecDouble([0.5, 2.5]), [1.0, 0.0, 1.0]),
    (K.VecInt4([1, 2]), [0.0, 1.0, 1.0]),
])
def test_increment_from_lists_and_aliases(capfd, values, contents):
    h = K.GslHistogram(edges_array([0.0, 1.0, 2.0, 3.0]), 4, 2)
    h.Increment(values)
    h.Increment(values, 1)
    assert h.PutHistogramList() == [2 * c for c in contents]
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize("values, report", [
    ([0.5, "x"], ["CppToPython::ListToDoubleVector(PyObject*)",
                  "The type of each element of Python-Listis not Double, long or int.",
                  "The target Python-List-object cannnot be converted into a vector<Double>"]),
    (None, ["CppToPython::ListToDoubleVector(PyObject*)",
            "The given object is not a Python-List object.",
            "Anyway, the null-vector generated in this method is returned."]),
])
def test_increment_from_a_wrong_list_counts_nothing(capfd, values, report):
    h = K.GslHistogram(edges_array([0.0, 1.0, 2.0, 3.0]), 4)
    h.Increment(values)
    assert h.PutHistogramList() == [0.0, 0.0, 0.0]
    assert capfd.readouterr().out.splitlines() == report


def test_lent_copy_keeps_its_holder():
    h = K.GslHistogram(edges_array([0.0, 1.0, 2.0]), 3, 2)
    part = h.PutHistPointer(1)
    assert h.PutHistPointer(2) is None
    del h
    gc.collect()
    assert part.n == 2


def test_unusable_boundaries_are_reported(capfd):
    h = K.GslHistogram(edges_array([2.0, 1.0, 0.0]), 3)
    out = capfd.readouterr().out.splitlines()
    assert out[0] == "GslHistogram::GslHistogram(Double*,UInt4,UInt4)"
    assert h.PutHistSize() == 0
    assert h.Increment(1.0) == 1
    assert h.PutHistogramList() == []


def test_script_threads_fill_their_own_copies():
    n = 200
    edges = K.VecDouble([float(i) for i in range(n + 1)])
    h = K.GslHistogram(edges, n + 1, 2)
    events = K.VecDouble([i % n + 0.5 for i in range(20000)])

    def fill(t):
        for _ in range(20):
            h.Increment(events, t)

    workers = [threading.Thread(target=fill, args=(t,)) for t in range(2)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert h.PutHistogramList() == [2 * 20 * 100.0] * n
