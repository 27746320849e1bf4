"""The fitting framework from Python: parameter sets by value type, peak
lists, fitting domains against numpy, conversions, matrix printing and the
convergence queue between real threads."""
import gc as garbage
import threading
import time

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O


def histogram(x):
    ec = K.ElementContainer()
    n = len(x) - 1
    ec.Add("x", [float(v) for v in x], "meV")
    ec.Add("y", [1.0] * n, "counts")
    ec.Add("e", [1.0] * n, "counts")
    ec.SetKeys("x", "y", "e")
    return ec


# ---- parameter set ------------------------------------------------------------------

def test_values_take_the_form_of_their_type():
    g, c = O.TulvGaussian(), O.TulvConstant()
    peaks = O.TulvPeakData()
    peaks.add(O.PEAK, 10.0, 2.0, 0.5, 9.0, 11.0)
    p = O.TulvParamSet()
    cases = [
        ("flag", True, lambda: p.getInt4("flag"), 1),
        ("n", -7, lambda: p.getInt4("n"), -7),
        ("big", 4000000000, lambda: (p.getInt4("big"), p.getUInt4("big")), (-294967296, 4000000000)),
        ("x", 1.5, lambda: p.getDouble("x"), 1.5),
        ("list", [1, 2.5], lambda: tuple(p.getVector("list")), (1.0, 2.5)),
        ("tuple", (3.0, 4.0), lambda: tuple(p.getVector("tuple")), (3.0, 4.0)),
        ("vec", K.VecDouble([5.0]), lambda: tuple(p.getVector("vec")), (5.0,)),
        ("numpy", np.array([6.0, 7.0]), lambda: tuple(p.getVector("numpy")), (6.0, 7.0)),
        ("mat", [[1, 2, 3], [4]], lambda: (p.getRowSize("mat"), p.getColumnSize("mat")), (2, 3)),
        ("peaks", peaks, lambda: tuple(p.getPeakData("peaks").toFullVector()), (2.0, 10.0, 0.5, 9.0, 11.0, 1.0)),
        ("funcs", [g, c], lambda: [f.getSymbol() for f in p.getFuncList("funcs")], ["g", "c"]),
        ("parsed", O.TulvFuncParser("g+l").parse(), lambda: len(p.getFuncList("parsed")), 2),
        ("fmat", [[g], (c, g)], lambda: [[f.getSymbol() for f in r] for r in p.getFuncMatrix("fmat")],
         [["g"], ["c", "g"]]),
    ]
    for key, value, read, expected in cases:
        p.add(key, value)
        assert read() == expected, key
    # Every reader's result goes back in.
    q = O.TulvParamSet()
    readers = {"big": p.getUInt4, "x": p.getDouble, "list": p.getVector, "mat": p.getMatrix,
               "peaks": p.getPeakData, "funcs": p.getFuncList, "fmat": p.getFuncMatrix,
               "flag": p.getBool}
    for key, read in readers.items():
        q.add(key, read(key))
    assert q.getUInt4("big") == 4000000000 and q.getBool("flag")
    assert tuple(q.getMatrix("mat")[1]) == (4.0,)


def test_refusals_carry_class_signature_reason_key(capfd):
    p = O.TulvParamSet()
    p.add("k", 1)
    cases = [
        (lambda: p.add("k", False), ValueError, "TulvParamSet:add(std::string, Int4):value with the key already contains.:k"),
        (lambda: p.add("e", []), ValueError, "TulvParamSet:add(std::string, PyObject*):the size of the value is zero:e"),
        (lambda: p.add("t", ["text"]), ValueError, "TulvParamSet:add(std::string, PyObject*):the size of the value is zero:t"),
        (lambda: p.add("m", [[], [1.0]]), ValueError, ":the size of the value is zero:m"),
        (lambda: p.add("fm", [[O.TulvGaussian()], []]), ValueError, ":empty list found:fm"),
        (lambda: p.add("huge", 2 ** 32), ValueError, "outside Int4 and UInt4"),
        (lambda: p.add("neg", -2 ** 31 - 1), ValueError, "outside Int4 and UInt4"),
        (lambda: p.replace("k", 1.0), ValueError, "Double type parameter with specified key not found :k"),
    ]
    for call, error, text in cases:
        with pytest.raises(error) as e:
            call()
        assert text in str(e.value)
    assert p.getInt4("k") == 1 and not p.contain("huge") and not p.contain("t")
    capfd.readouterr()


def test_element_replace_and_reader_lines(capfd):
    p = O.TulvParamSet()
    p.add("v", [1.0, 2.0, 3.0, 4.0, 5.0])
    with pytest.raises(IndexError):
        p.replace("v", 5, 9.0)
    p.replace("v", 4, 9.0)
    assert p.getDouble("v", 4) == 9.0
    p.add("m", [[1, 2, 3], [4]])
    with pytest.raises(IndexError, match="column is out of range"):
        p.replace("m", 1, 2, 7.0)
    p.replace("m", 0, 2, 7.0)
    assert p.getDouble("m", 0, 2) == 7.0
    capfd.readouterr()
    assert p.getDouble("none") == 0.0
    err = capfd.readouterr().err.splitlines()
    assert err == ["Error: TulvParamSet::getDouble : no Double type paameter registed",
                   "Error: TulvParamSet::getDouble : key for Int4type  parameter not found: none"]
    pk = O.TulvPeakData()
    pk.add(O.SHOLDER_I, 1, 2, 3, 0, 4)
    p.add("pk", pk)
    assert p.getPeakData("other").size() == 0
    assert capfd.readouterr().err == ("Error: TulvParamSet::getPeakData(const std::string &): the peak data with "
                                      "the specified key not found: other\n")


def test_set_keeps_functions_alive():
    p = O.TulvParamSet()
    p.add("f", [O.TulvGaussian(), O.TulvLorentzian()])
    copy = O.TulvParamSet(p)
    funcs = p.getFuncListP("f")
    del p
    garbage.collect()
    assert [f.getSymbol() for f in copy.getFuncList("f")] == ["g", "l"]
    assert funcs[0].eval(0.0, [1.0, 0.0, 1.0]) == pytest.approx(1.0)
    del copy
    garbage.collect()
    assert funcs[1].getSymbol() == "l"


def test_dump_and_keys(capfd):
    p = O.TulvParamSet()
    p.add("a", 5)
    p.add("a", 0.5)
    capfd.readouterr()
    assert list(p.getKeyList()) == ["a", "a"]
    assert len(capfd.readouterr().out.splitlines()) == 10
    p.erase("a")
    p.add("a", 5)
    p.dump()
    assert capfd.readouterr().out == ("Parameter Set\n    Int4 type parameter(s)\n        key      value\n"
                                      "        a            5\n\n")


# ---- peaks ----------------------------------------------------------------------------

def test_peak_records(capfd):
    peak = O.TulvPeak(O.PEAK, 10, 2, 0.5, 9, 11)
    assert tuple(peak.toVector()) == (2, 10, 0.5)
    assert O.TulvPeak().getType().symbol == "uk" and O.UNKNOWN_PEAK_TYPE.id == O.UNKNOWN_PEAK_TYPE_ID
    assert isinstance(O.PEAK, O.TulvPeakType) and O._peakType is O.TulvPeakType
    with pytest.raises(AttributeError):
        O.PEAK.symbol = "q"
    d = O.TulvPeakData()
    assert d.toArray() == () and d.toGslVector() is None and d.toPyList() == []
    d.add(peak)
    d.add(O.SHOLDER_D, 20, 4, 1, 18, 22)
    assert d.toFullArray() == (2, 10, 0.5, 9, 11, 1, 4, 20, 1, 18, 22, 3)
    g = d.toFullGslVector()
    assert g.size == 12 and g.value(11) == 3.0
    with pytest.raises(IndexError):
        d.getPeak(2)
    O.TulvPeak.title()
    d.Dump()
    out = capfd.readouterr().out.splitlines()
    assert out[0].startswith("type") and out[1].startswith("a list of peaks (type: p -> peak")
    assert out[3].startswith("    0   p") and out[4].startswith("    1  sd")


# ---- domain against numpy -----------------------------------------------------------------

def test_searches_match_numpy():
    rng = np.random.default_rng(7)
    x = np.cumsum(rng.uniform(0.01, 1.0, 2001))
    d = O.TulvDomain(histogram(x))
    queries = np.concatenate([rng.uniform(x[0] - 5, x[-1] + 5, 3000), x[::37], [x[0], x[-1]]])
    right = np.searchsorted(x, queries, side="right")
    # Bin holding v: a boundary belongs to the bin it opens, the last one to the last bin.
    section = np.where(queries < x[0], 2 ** 32 - 1,
                       np.where(queries > x[-1], len(x) - 1, np.minimum(right - 1, len(x) - 2)))
    lo = np.clip(right - 1, 0, len(x) - 2)
    mid = 0.5 * (x[lo] + x[lo + 1])
    near = np.where(queries < x[0], 0, np.where(queries > x[-1], len(x) - 1, np.where(queries < mid, lo, lo + 1)))
    got_section = [d.section_search(float(v)) for v in queries]
    got_near = [d.nearest(float(v)) for v in queries]
    assert got_section == section.tolist()
    assert got_near == near.tolist()


def test_domain_arrays_match_numpy():
    x = np.array([0, 1, 3, 6, 10, 15, 21.0])
    d = O.TulvDomain(histogram(x), 1, 4, O.TulvDomain_OO)
    assert (d.getLowerBinID(), d.getUpperBinBoundID(), d.getType()) == (1, 5, O.TulvDomain_OO)
    np.testing.assert_array_equal(d.getBin(), x[1:6])
    np.testing.assert_array_equal(d.createXC(), 0.5 * (x[1:5] + x[2:6]))
    np.testing.assert_array_equal(d.getXL(), x[1:5])
    np.testing.assert_array_equal(d.getXU(), x[2:6])
    np.testing.assert_allclose(d.createDividingPoints(0.25), 0.75 * x[1:5] + 0.25 * x[2:6], rtol=1e-15)
    g = d.createXCAsGslVector()
    assert [g.value(i) for i in range(g.size)] == list(0.5 * (x[1:5] + x[2:6]))
    assert tuple(d.getBinIDs()) == (1, 4) and tuple(d.getBinBoundIDs()) == (1, 5)
    with pytest.raises(IndexError, match="the lower bound is out of range."):
        d.setRange(-1.0, 2.0)
    with pytest.raises(ValueError, match="too few bin"):
        O.TulvDomain().setRange(0.0, 1.0)
    with pytest.raises(IndexError, match="the upper bound is out of range."):
        d.setUpperBoundID(7)


def test_near_bounds_warn(capfd):
    d = O.TulvDomain(histogram([0, 1, 2, 3]))
    capfd.readouterr()
    d.setRange(1.6, 1.9)
    assert (d.getLowerBinID(), d.getUpperBinBoundID()) == (1, 3)
    assert len(capfd.readouterr().err.splitlines()) == 5


# ---- conversions and printing ---------------------------------------------------------------

def test_conversions():
    c = O.TulvVectorArrayConv()
    assert c.arrayToVector(None, 3) is None and c.arrayToMatrix(None, 1, 1) is None
    assert list(c.arrayToVector(K.VecDouble([1.0, 2.0, 3.0]), 2)) == [1.0, 2.0]
    assert [list(r) for r in c.arrayToMatrix((1, 2, 3, 4, 5, 6), 2, 3)] == [[1, 2, 3], [4, 5, 6]]
    with pytest.raises(IndexError):
        c.arrayToMatrix([1, 2, 3], 2, 2)
    assert c.vectorToArray([]) == () and c.MatrixTo1DArray([[1, 2], [], [3, 4, 5]]) == (1, 2, 3, 4, 5)
    t = O.TulvExtVectorTool()
    assert [list(r) for r in t.ArrayToMatrix([1, 2, 3, 4], 2, 2)] == [[1, 2], [3, 4]]
    assert len(t.ArrayToMatrix(None, 2, 2)) == 0
    g = O.TulvVectorGSLVectorConv()
    m = g.matrixToGSLMatrix([[1, 2], [3, 4, 9]])
    assert (m.size1, m.size2, m.value(1, 1)) == (2, 2, 4.0)
    assert [list(r) for r in g.gslMatrixToMatrix(m)] == [[1, 2], [3, 4]]
    with pytest.raises(IndexError):
        g.matrixToGSLMatrix([[1, 2], [3]])
    assert list(g.gslVectorToVector(g.vectorToGSLVector([1.5, 2.5]))) == [1.5, 2.5]


@pytest.mark.parametrize("empty", [[], (), K.VecDouble()], ids=["list", "tuple", "VecDouble"])
def test_an_empty_sequence_is_an_array_of_no_values(empty):
    # Only None stands for "no array": an empty sequence gives empty results.
    c, t = O.TulvVectorArrayConv(), O.TulvExtVectorTool()
    for v in (c.arrayToVector(empty, 0), t.arrayToVectorP(empty, 0)):
        assert v is not None and list(v) == []
    for m in (c.arrayToMatrix(empty, 3, 0), t.arrayToMatrixP(empty, 3, 0), t.ArrayToMatrix(empty, 3, 0)):
        assert m is not None and [list(r) for r in m] == [[], [], []]
    for m in (c.arrayToMatrix(empty, 0, 4), t.arrayToMatrixP(empty, 0, 4), t.ArrayToMatrix(empty, 0, 4)):
        assert m is not None and len(m) == 0
    with pytest.raises(IndexError):
        c.arrayToVector(empty, 1)


def test_matrix_printing(capfd):
    u = O.TulvMatrixUtil()
    m = [[1, 2, 3], [4, 5, 6]]
    u.outputMatrix(2, m, 0, 2, 0, 3, True, 3, True, True, 80)
    assert capfd.readouterr().out == "        0     1     2\n  0     1     2     3\n  1     4     5     6\n\n"
    u.outputMatrixWithUsersRowHeader(0, O.TulvVectorGSLVectorConv().matrixToGSLMatrix(m), [10, 11], 0, 2, 0, 1,
                                     True, 3, False, 80)
    assert capfd.readouterr().out == " 10     1\n 11     4\n\n"
    for args, condition in [((2, m, 0, 2, 0, 3, True, 17, True, True, 80), "prec <= 16"),
                            ((2, m, 0, 2, 0, 3, True, 3, True, True, 8), "nElemPerLine > 0"),
                            ((90, m, 0, 2, 0, 3, True, 3, True, True, 80), "nElemPerLine > 0"),
                            ((2, m, 2, 0, 0, 3, True, 3, True, True, 80), "0 <= rowFirst && rowFirst <m.size()")]:
        with pytest.raises(ValueError, match=condition.replace("+", r"\+")):
            u.outputMatrix(*args)
        assert capfd.readouterr().out == ""


# ---- methods, commands, queue ------------------------------------------------------------------

def test_method_types_and_bases():
    assert O.UNKNOWN_METHOD_TYPE.name == "unkown" and O.UNKNOWN_METHOD_TYPE.symbol == "unknown"
    assert (O.MULTIDATA_LEVMAR.value, O.MULTIDATA_LEVMAR.symbol) == (O.MULTIDATA_LEVMAR_ID, "MDLM")
    assert O._methodType is O.TulvMethodType and O.EQUAL_SPACING_ID == 8
    for cls in (O.TulvMethod, O.TulvMultiDataMethod, O.ThreadBase):
        with pytest.raises((TypeError, AttributeError)):
            cls()


def test_fit_command():
    c = O.TulvFitCommand()
    c.setStop()
    c.setContinue()
    assert not c.checkStop() and c.checkContinue()


def snapshot(i):
    s = O.TulvParamSet()
    s.add("iteration count", i)
    return s


def test_queue_capacity_and_lent_sets():
    with pytest.raises(ValueError):
        O.TulvConvergenceStat(1)
    q = O.TulvConvergenceStat(3)
    for i in range(4):
        q.push(snapshot(i))
        if i == 0:
            first = q.referLatestStat()
    assert q.size() == 2 and first.getInt4("iteration count") == 0
    assert q.at(2) is None and q.at(0).getInt4("iteration count") == 2
    assert q.referLatestStat().getInt4("iteration count") == 3
    popped = q.pop()
    del q
    garbage.collect()
    assert popped.getInt4("iteration count") == 2


def test_queue_between_threads():
    q = O.TulvConvergenceStat(1000)
    got = []
    readers = []
    woken = []
    for _ in range(2):
        t = threading.Thread(target=lambda: woken.append(q.referLatestStat().getInt4("iteration count")))
        t.start()
        readers.append(t)
    time.sleep(0.05)
    assert woken == [] and q.empty()
    q.push(snapshot(-1))
    for t in readers:
        t.join(5)
    assert woken == [-1, -1]
    q.pop()

    def consume():
        for _ in range(500):
            got.append(q.pop().getInt4("iteration count"))

    consumer = threading.Thread(target=consume)
    consumer.start()
    for i in range(500):
        q.push(snapshot(i))
    consumer.join(10)
    assert got == list(range(500))
