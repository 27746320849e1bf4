import gc
import math

import pytest

import KoltaCore as K


def spectrum(x=(0.0, 1.0, 2.0), y=(1.0, 2.0), e=(0.5, 0.5)):
    ec = K.ElementContainer()
    ec.Add("x", list(x), "ms")
    ec.Add("y", list(y), "counts")
    ec.Add("e", list(e), "counts")
    assert ec.SetKeys("x", "y", "e")
    return ec


def test_vectors_come_in_as_lists_or_aliases(capfd):
    ec = K.ElementContainer()
    ec.Add("list", [1, 2.5], "meV")
    ec.Add("vec", K.VecDouble([3.0]))
    ec.Add("uint", K.VecUInt4([4294967295]))
    assert ec.Put("list") == (1.0, 2.5) and ec.PutUnit("list") == "meV"
    assert ec.Put("vec") == (3.0,) and ec.PutUnit("vec") == "None"
    assert ec.Put("uint") == (4294967295.0,)
    assert capfd.readouterr().out == ""
    # A list goes through the list rules: bool elements are refused and reported.
    ec.Add("bad", [True, 2.0])
    lines = capfd.readouterr().out.splitlines()
    assert lines[0] == "CppToPython::ListToDoubleVector(PyObject*)"
    assert lines[-3:] == ["ElementContainer::Add(std::string,PyObject*)",
                          "bad cannnot convert into vector<Double>.",
                          "Is the type of each element number ?"]
    assert ec.CheckKey("bad") == 0
    ec.Add("list", [9.0])
    assert capfd.readouterr().out.splitlines() == [
        '"list" has been installed in this container.', "Please choose another Key."]


@pytest.mark.parametrize("alias, values, expected", [
    (K.VecFloat, [1.5, -0.25, 3e38], (1.5, -0.25, float(K.VecFloat([3e38])[0]))),
    (K.VecUInt2, [0, 7, 65535], (0.0, 7.0, 65535.0)),
    (K.VecUInt4, [4294967295], (4294967295.0,)),
])
def test_every_vector_form_of_add(capfd, alias, values, expected):
    ec = K.ElementContainer()
    ec.Add("with", alias(values), "meV")
    ec.Add("without", alias(values))
    assert ec.Put("with") == expected and ec.PutUnit("with") == "meV"
    assert ec.Put("without") == expected and ec.PutUnit("without") == "None"
    assert capfd.readouterr().out == ""
    ec.Add("with", alias(values[:1]), "s")
    assert capfd.readouterr().out.splitlines() == [
        '"with" has been installed in this container.', "Please choose another Key."]
    assert ec.Put("with") == expected and ec.PutUnit("with") == "meV"


def test_replace_from_a_list(capfd):
    ec = spectrum()
    ec.Replace("y", ["a"])
    assert ec.Put("y") == (1.0, 2.0) and ec.PutYKey() == "y"
    assert capfd.readouterr().out.splitlines()[-1] == "Is the type of each element number ?"
    ec.Replace("y", [5, 6])
    assert ec.Put("y") == (5.0, 6.0) and ec.PutUnit("y") == "None" and ec.PutYKey() == "None"
    ec.Replace("x", K.VecDouble([7.0]))
    assert ec.Put("x") == (7.0,)


def test_keys_shape_and_messages(capfd):
    ec = spectrum()
    assert ec.isHist() and (ec.PutXKey(), ec.PutYKey(), ec.PutEKey()) == ("x", "y", "e")
    assert ec.PutKeys() == ("e", "x", "y") and ec.PutName(0) == "e"
    assert ec.PutXList() == [0.0, 1.0, 2.0] and ec.ReduceColumnList("x") == [0.5, 1.5]
    capfd.readouterr()
    fresh = K.ElementContainer()
    assert fresh.PutXList() == []
    assert capfd.readouterr().out == "None is not registered in this map.\n"
    assert fresh.PutY() == ()
    assert capfd.readouterr().out.splitlines() == [
        "ElementContainer::PutY()", "The Y-key is not assigned.", "Returns a blanc std::vector."]
    assert ec.SetKeys("x", "y", "x") is False
    assert capfd.readouterr().out.splitlines()[-1] == "The size of E-vector is wrong."
    assert ec.RenameKey("x", "tof") and ec.PutXKey() == "tof" and ec.PutUnit("tof") == "ms"


def test_lent_objects_keep_their_container_alive():
    ec = spectrum()
    y = ec.PutP("y")
    y_by_key = ec("y")
    first = ec(0)
    header = ec.PutHeaderPointer()
    units = ec.PutUnitHeaderPointer()
    header.Add("RUN", 7)
    y.push_back(3.0)
    del ec
    gc.collect()
    assert list(y_by_key) == [1.0, 2.0, 3.0]
    assert list(first) == [0.5, 0.5]
    assert header.i("RUN") == 7 and units.s("y") == "counts"

    store = K.StlMapDouble()
    store.Append("k", K.VecDouble([1.0]))
    lent = [store.Put("k"), store.ref("k"), store.PutPointer("k"), store(0), store.PutPointer(0)]
    del store
    gc.collect()
    lent[0].push_back(2.0)
    assert [list(v) for v in lent] == [[1.0, 2.0]] * 5


def test_header_of_a_spectrum():
    h = K.HeaderBase()
    h.Add("RUN", 12)
    ec = K.ElementContainer(h)
    ec.AddToHeader("Ei", 45.5)
    ec.AddToHeader("PIX", K.VecInt4([1, 2]))
    assert ec.PutHeader().i("RUN") == 12 and ec.PutHeader().d("Ei") == 45.5
    copy = ec.PutHeader()
    copy.OverWrite("RUN", 1)
    assert ec.PutHeaderPointer().i("RUN") == 12
    ec.InputHeader(copy)
    assert ec.PutHeaderPointer().i("RUN") == 1


@pytest.mark.parametrize("expr, y, e", [
    (lambda a: a + 2.0, [3.0, 4.0], [0.5, 0.5]),
    (lambda a: a - (1.0, 0.0), [0.0, 1.0], [0.5, 0.5]),
    (lambda a: a * -2.0, [-2.0, -4.0], [1.0, 1.0]),
    (lambda a: a / 2.0, [0.5, 1.0], [0.25, 0.25]),
    (lambda a: a + (10.0, 3.0), [11.0, 12.0], [math.sqrt(9.25)] * 2),
    (lambda a: a.Mul(3.0), [3.0, 6.0], [1.5, 1.5]),
    (lambda a: a.Mul((2.0, 0.0)), [2.0, 4.0], [1.0, 1.0]),
    (lambda a: a.Plus(1.0, 0.0), [2.0, 3.0], [0.5, 0.5]),
    (lambda a: a.Pow(2.0), [1.0, 4.0], [1.0, 2.0]),
])
def test_operators_return_new_spectra(expr, y, e):
    a = spectrum()
    r = expr(a)
    assert list(r.PutY()) == pytest.approx(y) and list(r.PutE()) == pytest.approx(e)
    assert a.PutY() == (1.0, 2.0) and a.PutE() == (0.5, 0.5)


def test_in_place_forms():
    a = spectrum(e=(0.5, -0.5))
    same = a.MulMySelf(-2.0)
    assert same is a and a.PutY() == (-2.0, -4.0) and a.PutE() == (1.0, -1.0)
    assert a.PlusMySelf(2.0) is a and a.PutY() == (0.0, -2.0)
    assert a.PlusMySelf((1.0, 0.0)) is a and a.PutE() == (1.0, 1.0)
    a += 1.0
    a *= (2.0, 0.0)
    a /= 4.0
    a -= (1.0, 0.0)
    assert a.PutY() == (0.0, -1.0) and a.PutE() == (0.5, 0.5) and a.PutUnit("y") == "counts"
    a.safesum = True
    assert K.ElementContainer(a).safesum


def test_named_vector_store(capfd):
    s = K.StlMapDouble()
    s.Add("TOF", K.VecDouble([1.0, 2.0]))
    s.Append("Error", K.VecDouble([]))
    assert s.PutKeyList() == ("Error", "TOF") and s.PutIndexNumber("TOF") == 1
    assert s.Size() == 2 and s.Size("TOF") == 2 and s.CheckKey("tof") == 0
    s.Copy("TOF", "Intensity")
    s.Reverse()
    assert list(s.Put("Intensity")) == [2.0, 1.0]
    assert s.PutPointer(3) is None
    assert capfd.readouterr().out == " The argument, index, is too large.\n"
    s.Delete("Error")
    s.Erase("Error")
    assert capfd.readouterr().out == "Error has not registered in this map.\n"
    s.clear()
    assert s.Size() == 0


def test_lent_header_survives_a_new_header():
    ec = spectrum()
    lent = ec.PutHeaderPointer()
    units = ec.PutUnitHeaderPointer()
    fresh = K.HeaderBase()
    fresh.Add("RUN", 5)
    ec.InputHeader(fresh)
    ec.InputUnitHeader(K.HeaderBase())
    assert lent.i("RUN") == 5 and units.s("x") == "None"
    lent.OverWrite("RUN", 6)
    assert ec.PutHeader().i("RUN") == 6
