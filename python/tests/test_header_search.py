import gc
import weakref

import KoltaCore as K

TAG = "SearchInHeader >> "


def pixel(detid, pos, label=None):
    ec = K.ElementContainer()
    ec.AddToHeader("DETID", detid)
    ec.AddToHeader("POS", pos)
    if label is not None:
        ec.AddToHeader("LABEL", label)
    ec.Add("y", [float(detid)])
    return ec


def detector(ids, psd=0):
    a = K.ElementContainerArray()
    a.AddToHeader("PSD", psd)
    for i in ids:
        a.Add(pixel(i, 0.5 * i, "pix%d" % i))
    return a


def test_search_forms_over_an_array(capfd):
    a = detector([1, 2, 3, 2])
    s = K.SearchInHeader(a)
    cases = [
        ("Int4 value", lambda: s.Search("DETID", 2), [1, 3]),
        ("Int4 range", lambda: s.Search("DETID", 2, 3), [1, 2, 3]),
        ("Double range, ends included", lambda: s.Search("POS", 0.5, 1.0), [0, 1, 3]),
        ("strict string", lambda: s.Search("LABEL", "pix2", True), [1, 3]),
        ("substring", lambda: s.Search("LABEL", "ix"), [0, 1, 2, 3]),
        ("no match", lambda: s.Search("DETID", 3, 1), []),
    ]
    for name, run, expected in cases:
        assert run() == bool(expected), name
        assert [list(e) for e in s.PutResults()] == [[i] for i in expected], name
    capfd.readouterr()
    assert s.Search("DETID", 1)
    hits = s.PutResultAsArray()
    assert isinstance(hits, K.ElementContainerArray)
    assert [ec.PutHeaderPointer().PutInt4("DETID") for ec in hits] == [1]
    assert capfd.readouterr().out == ""


def test_matrix_search_and_array_search(capfd):
    m = K.ElementContainerMatrix()
    for k in range(6):
        m.Add(detector([7, 1, 7] if k in (0, 5) else [1], psd=k % 2))
    s = K.SearchInHeader()
    s.SetTarget(m)
    assert s.Search("DETID", 7)
    assert [list(e) for e in s.PutResults()] == [[0, 0], [0, 2], [5, 0], [5, 2]]
    assert list(s.PutResultIndex(0)) == [0, 0, 5, 5]
    assert list(s.PutResultIndex(1)) == [0, 2, 0, 2]
    assert list(s.PutResultIndex(2)) == []
    assert capfd.readouterr().out == TAG + "argument is invalid (index= 2)\n"
    s.ShowResults()
    assert capfd.readouterr().out == "-" * 30 + "\n( 0 , 0 )\n( 0 , 2 )\n( 5 , 0 )\n( 5 , 2 )\n\n"

    assert s.SearchArray("PSD", 1)
    assert list(s.PutResultIndex()) == [1, 3, 5]
    picked = s.PutResultSearchArray()
    assert isinstance(picked, K.ElementContainerMatrix)
    assert picked.PutSize() == 3
    assert s.PutResultAsArray().PutSize() == 0
    assert capfd.readouterr().out == TAG + "Latest search was for Array. \n"


def test_reports_and_limits(capfd):
    s = K.SearchInHeader(True)
    assert not s.Search("DETID", 1)
    assert s.FindLimitElementDoubleVector("L", 0) == ()
    s.ShowResults()
    assert capfd.readouterr().out == "No Target Data\n" + TAG + "Target is empty!!\nEmpty\n\n"

    a = K.ElementContainerArray()
    for lim in ([2.5, 1.0], [7.0, -4.0]):
        ec = K.ElementContainer()
        ec.AddToHeader("L", K.VecDouble(lim))
        a.Add(ec)
    s.SetTarget(a)
    assert s.FindLimitElementDoubleVector("L", 0) == (0.0, 7.0)
    assert s.FindLimitElementDoubleVector("L", 1) == (-4.0, 1.0)
    assert capfd.readouterr().out == ""


def test_target_stays_alive_while_searched():
    target = detector([4, 5])
    held = weakref.ref(target)
    s = K.SearchInHeader(target)
    del target
    gc.collect()
    assert s.Search("DETID", 5)
    assert s.PutResultAsArray()(0).PutHeaderPointer().PutInt4("DETID") == 5
    s.Initialize(False)
    gc.collect()
    assert held() is None
