import gc

import pytest

import KoltaCore as K


def sample():
    h = K.HeaderBase()
    h.Add("RUN", 7)
    c = K.UInt4Container(h)
    c.Add("a", [1, 2])
    c.Add("b", K.VecUInt4([3, 4, 5]))
    c.AddDouble("w", [0.5])
    return c


def test_lists_and_aliases_fill_the_container(capfd):
    c = sample()
    c.Add("big", [4294967295, 0])
    c.AddDouble("v", K.VecDouble([1.5]))
    assert capfd.readouterr().out == ""
    assert c.Put("a") == (1, 2) and c.Put(1) == (3, 4, 5)
    assert c.PutList("big") == [4294967295, 0]
    assert c.PutListDouble("w") == [0.5] and c.PutDouble("v") == (1.5,)
    assert (c.PutSize(), c.PutSizeDouble(), c.PutSize("b"), c.PutName(2)) == (3, 2, 3, "big")
    assert c.Put("b", 2) == 5 and c.PutDouble("w", 0) == 0.5
    assert c.PutHeader().PutInt4("RUN") == 7


@pytest.mark.parametrize("method,items,kind", [
    ("Add", [1, "x"], "std::vector<UInt4>"),
    ("Add", [True, 1], "std::vector<UInt4>"),
    ("Add", [2.0], "std::vector<UInt4>"),
    ("Add", [4294967296], "std::vector<UInt4>"),
    ("AddDouble", [1.0, None], "std::vector<Double>"),
])
def test_a_list_with_a_wrong_element_is_refused(capfd, method, items, kind):
    c = K.UInt4Container()
    getattr(c, method)("bad", items)
    lines = capfd.readouterr().out.splitlines()
    assert lines[-3:] == ["UInt4Container::%s(std::string,PyObject*)" % method,
                          "bad cannot be converted into %s." % kind,
                          "Anyway, nothing is added."]
    assert c.CheckKey("bad") == 0 and c.CheckKeyDouble("bad") == 0
    # The key stays free for a list that converts.
    getattr(c, method)("bad", [])
    assert capfd.readouterr().out == ""
    assert c.CheckKey("bad") + c.CheckKeyDouble("bad") == 1


def test_absent_keys_and_positions_report_and_fall_back(capfd):
    c = sample()
    assert c.Put("zz", 1) == 0
    assert capfd.readouterr().out.splitlines() == [
        "UInt4Container::PutIndexNumber(Key)", "Cannot find your Key !"]
    assert c.PutList("zz") == []
    assert capfd.readouterr().out.splitlines() == [
        "UInt4Container::Put(Key)", "Cannot find your Key !", "Anyway, a blank vector is returned."]
    assert c("zz") is None and c(5) is None
    assert capfd.readouterr().out.splitlines() == [
        "UInt4Container::operator[]", "Cannot find your Key ! zz", "Anyway, NULL pointer is returned.",
        "UInt4Container::operator[](index)", "Input index size is too large",
        "Anyway, NULL pointer is returned."]
    c.Add("a", [9])
    assert capfd.readouterr().out.splitlines() == [
        '"a" has been installed in this container.', "Please choose another Key."]


def test_lent_vectors_and_header_keep_the_container_alive():
    c = sample()
    v = c("b")
    h = c.PutHeaderPointer()
    same = c(1)
    del c
    gc.collect()
    v.push_back(6)
    assert list(same) == [3, 4, 5, 6]
    assert h.PutInt4("RUN") == 7


def test_not_iterable_and_not_subscriptable():
    c = sample()
    with pytest.raises(TypeError):
        iter(c)
    with pytest.raises(TypeError):
        c[0]


def test_unimplemented_operators_keep_the_object(capfd):
    c = sample()
    other = K.UInt4Container()
    before = c
    c += other
    c -= other
    assert c.Put("a") == (1, 2)
    r = c * other
    assert r.PutMergedKey() == "a,b"
    del before
    gc.collect()
    assert c.PutMergedKey() == "a,b"
    c.Reverse()
    assert capfd.readouterr().out.splitlines() == [
        "operator += for UInt4Container was not implemented",
        "operator -= for UInt4Container was not implemented",
        "operator * for UInt4Container was not implemented",
        "UInt4Container::Reverse() not implemented yet"]


def test_flat_form_round_trip_with_tuples_lists_and_aliases(capfd):
    c = sample()
    parts = (c.PutMergedKey(), c.PutSizeVector(), c.PutMergedDataVector(),
             c.PutMergedKeyDouble(), c.PutSizeVectorDouble(), c.PutMergedDataVectorDouble())
    assert parts == ("a,b", (2, 3), (1, 2, 3, 4, 5), "w", (1,), (0.5,))
    copy = K.UInt4Container()
    copy.MakeContainer(*parts, c.PutHeader())
    assert capfd.readouterr().out == ""
    assert [copy.Put(i) for i in range(copy.PutSize())] == [(1, 2), (3, 4, 5)]
    assert copy.PutDouble("w") == (0.5,) and copy.PutHeader().PutInt4("RUN") == 7

    four = K.UInt4Container()
    four.MakeContainer("x,y", K.VecUInt4([1, 1]), [8, 9], K.HeaderBase())
    assert four.PutMergedKey() == "x,y" and four.Put("y") == (9,)
    four.MakeContainer("z", [2], [1], K.HeaderBase())
    assert capfd.readouterr().out.splitlines()[0] == "UInt4Container::MakeContainer(....)"
    assert four.CheckKey("z") == 0


def test_conversion_and_dump(capfd):
    c = sample()
    ec = c.ConvertIntoElementContainer()
    assert ec.PutKeys() == ("a", "b") and ec.Put("b") == (3.0, 4.0, 5.0)
    assert ec.PutUnit("a") == "None" and ec.PutHeader().PutInt4("RUN") == 7
    c.DumpFromVectorContainer(2)
    assert capfd.readouterr().out.splitlines() == ["a\t2\t[ 1,2 ]", "b\t3\t[ 3,4 ,..... ]"]


def counts(key, values):
    c = K.UInt4Container()
    c.Add(key, values)
    return c


def sample_matrix():
    arr = K.UInt4ContainerArray()
    arr.Add(counts("a", [1, 2]))
    arr.Add(counts("b", [3]))
    m = K.UInt4ContainerMatrix()
    m.Add(arr)
    return m


def test_list_classes_and_aliases():
    assert issubclass(K.UInt4ContainerArray, K.UIntConArr)
    assert issubclass(K.UInt4ContainerMatrix, K.UIntConMat)
    h = K.HeaderBase()
    h.Add("RUN", 3)
    assert K.UInt4ContainerArray(h).PutHeader().PutInt4("RUN") == 3
    assert K.UInt4ContainerMatrix(h).PutHeader().PutInt4("RUN") == 3


def test_walks_through_the_levels_and_reports_once(capfd):
    m = sample_matrix()
    arr = m(0)
    assert list(arr(0, "a")) == [1, 2] and list(arr(1, 0)) == [3]
    assert m(0, 1).PutMergedKey() == "b" and list(m(0, 1, "b")) == [3] and list(m(0, 0, 0)) == [1, 2]
    assert capfd.readouterr().out == ""
    assert m(3, 0, "a") is None
    assert capfd.readouterr().out.splitlines() == [
        "The argument is too large to return the pointer at NeutronVector::get()"]
    assert arr(0, "zz") is None
    assert capfd.readouterr().out.splitlines() == [
        "UInt4Container::operator[]", "Cannot find your Key ! zz", "Anyway, NULL pointer is returned."]
    # ref does not check in C++; a script gets the checked answer.
    assert arr.ref(9) is None and m.ref(1) is None
    assert capfd.readouterr().out.count("NeutronVector::get()") == 2
    assert arr.ref(1).PutMergedKey() == "b"


def test_lent_children_keep_their_holders_alive():
    m = sample_matrix()
    vec = m(0, 0, "a")
    child = m(0)(1)
    header = m(0).PutHeaderPointer()
    del m
    gc.collect()
    vec.push_back(7)
    assert list(vec) == [1, 2, 7]
    assert child.Put("b") == (3,)
    assert header.Empty()


def test_handed_over_children_belong_to_the_list():
    arr = K.UInt4ContainerArray()
    c = counts("a", [1])
    arr.AddPointer(c)
    assert not c.thisown
    d = counts("d", [4])
    arr.Set(0, d)
    assert not d.thisown
    assert arr(0).PutMergedKey() == "d"
    # A child lent by another list is not handed over a second time.
    other = K.UInt4ContainerArray()
    other.AddPointer(arr(0))
    assert other.PutSize() == 0
    # The replaced child is not deleted by Set; the script owns it again.
    c.thisown = True
    del arr
    gc.collect()
    assert c.Put("a") == (1,)


def test_equal_copies_and_in_place_operators_keep_the_object(capfd):
    src = sample_matrix()
    target = K.UInt4ContainerMatrix()
    result = target.equal(src)
    target(0, 0, "a").push_back(5)
    assert list(src(0, 0, "a")) == [1, 2] and list(result(0, 0, "a")) == [1, 2]
    same = target
    target += src
    assert target is same and isinstance(target, K.UInt4ContainerMatrix)
    assert sorted(capfd.readouterr().out.splitlines()) == [
        "operator += for UInt4Container was not implemented"] * 2
    assert list(target(0, 0, "a")) == [1, 2, 5]


def test_iteration_ends_after_the_last_child():
    m = sample_matrix()
    arrays = list(m)
    assert len(m) == 1 and len(arrays) == 1
    assert [c.PutMergedKey() for c in arrays[0]] == ["a", "b"]
    assert list(K.UInt4ContainerArray()) == []
    with pytest.raises(TypeError):
        m[0]


def test_conversion_into_spectra():
    m = sample_matrix()
    m(0, 0).AddDouble("w", [1.0])
    em = m.ConvertIntoElementContainerMatrix()
    assert isinstance(em, K.ElementContainerMatrix) and em.PutSize() == 1
    assert em(0, 0).Put("a") == (1.0, 2.0) and em(0, 0).PutKeys() == ("a",)
    ea = m(0).ConvertIntoElementContainerArray()
    assert isinstance(ea, K.ElementContainerArray) and ea(1).Put("b") == (3.0,)
