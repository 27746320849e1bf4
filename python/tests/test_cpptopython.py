import pytest

import KoltaCore as K


@pytest.fixture
def conv():
    return K.CppToPython()


@pytest.mark.parametrize("lst, expected", [
    ([], []),
    ([1, 2.5], [1.0, 2.5]),
    ([True, 2], None),
    (["s"], None),
])
def test_double_lists(conv, capfd, lst, expected):
    got = list(conv.ListToDoubleVector(lst))
    out = capfd.readouterr().out
    if expected is None:
        assert got == []
        assert out.splitlines()[0] == "CppToPython::ListToDoubleVector(PyObject*)"
    else:
        assert got == expected
        assert out == ""


def test_pointer_form_is_owned_and_null_on_failure(conv, capfd):
    v = conv.ListToDoubleVectorP([1.0, 2.0])
    assert v.thisown and list(v) == [1.0, 2.0]
    assert conv.ListToDoubleVectorP(["x"]) is None
    assert len(capfd.readouterr().out.splitlines()) == 5


@pytest.mark.parametrize("obj", [(1, 2), {1: 2}, None])
def test_non_list_gives_three_lines(conv, capfd, obj):
    assert list(conv.ListToInt4Vector(obj)) == []
    lines = capfd.readouterr().out.splitlines()
    assert lines == ["CppToPython::ListToInt4Vector(PyObject*)",
                     "The given object is not a Python-List object.",
                     "Anyway, the null-vector generated in this method is returned."]


@pytest.mark.parametrize("lst, expected", [
    ([-3, 4], []),
    ([0, -1], []),
    ([4294967296], []),
    ([0, 4294967295], [0, 4294967295]),
])
def test_uint4_range(conv, capfd, lst, expected):
    # A value outside the UInt4 range is a wrong element: empty result, no report.
    assert list(conv.ListToUInt4Vector(lst)) == expected
    p = conv.ListToUInt4VectorP(lst)
    assert p is not None and p.thisown and list(p) == expected
    assert capfd.readouterr().out == ""


def test_integer_rules(conv):
    assert list(conv.ListToInt4Vector([2**32 + 5])) == []
    assert list(conv.ListToInt4Vector([True, 2])) == []
    assert [list(v) for v in conv.ListToInt4VectorVector([[1, 2], [], [3]])] == [[1, 2], [], [3]]


def test_outgoing(conv):
    assert conv.VectorUInt4ToList(K.VecUInt4([4294967295])) == [4294967295]
    assert conv.MakeDoubleList(3) == [0.0, 0.0, 0.0]
    assert conv.MakeIntList() == []
    assert conv.VectorStringToList(K.StringVector(["a", "b"])) == ["a", "b"]


def test_module_converter():
    assert isinstance(K.cvar.__gCppToPython, K.CppToPython)


@pytest.mark.parametrize("method, alias, lst", [
    ("ListToDoubleVector", "VecDouble", [1, 2.5]),
    ("ListToInt4Vector", "VecInt4", [-1, 2]),
    ("ListToUInt4Vector", "VecUInt4", [4294967295, 0]),
    ("ListToStringVector", "StringVector", ["a", "b"]),
])
def test_incoming_results_are_owned_aliases(conv, method, alias, lst):
    v = getattr(conv, method)(lst)
    assert isinstance(v, getattr(K, alias)) and v.thisown
    assert list(v) == lst
    nested = conv.ListToInt4VectorVector([[1], []])
    assert isinstance(nested, K.VecVecInt4) and [list(x) for x in nested] == [[1], []]


def test_outgoing_forms_take_aliases_and_lists(conv):
    values = [i * 0.25 for i in range(1000)] + [3]
    back = conv.VectorDoubleToList(conv.ListToDoubleVector(values))
    assert back == [float(x) for x in values] and all(type(x) is float for x in back)
    assert conv.VectorDoubleToList([0.5, 1]) == [0.5, 1.0]
    assert conv.VectorInt4ToList(K.VecInt4([-2147483648])) == [-2147483648]
    assert conv.VectorUInt4ToList([2147483648]) == [2147483648]
    assert conv.VectorToList(K.VecUInt4([4294967295])) == [4294967295]
    assert conv.VectorToList(K.VecInt4([-1])) == [-1]
    assert conv.VectorToList(K.VecDouble([0.5])) == [0.5]
    assert conv.VectorStringToList(K.StringVector([])) == []


def test_module_converter_is_a_module_attribute():
    assert int(K.__gCppToPython.this) == int(K.cvar.__gCppToPython.this)
    assert K.__gCppToPython.MakeIntList(2) == [0, 0]


# Numbers from numpy: float64 is a float subclass, int64 an integer Python
# takes as an index. Every list form takes them as the plain numbers; a bool
# (Python's or numpy's) and a float that is no float subclass stay refused.
class _MyFloat(float):
    pass


class _MyInt(int):
    pass


def test_numpy_and_subclassed_numbers_are_numbers(conv, capfd):
    import numpy as np
    values = list(np.linspace(0, 1, 5))
    assert type(values[0]) is np.float64
    plain = [0.0, 0.25, 0.5, 0.75, 1.0]
    ints = [np.int64(-3), np.int32(7), np.uint8(200), _MyInt(5), np.uint64(4000000000)]
    cases = [
        (conv.ListToDoubleVector, values, plain),
        (conv.ListToDoubleVector, [_MyFloat(1.5), np.int64(2)], [1.5, 2.0]),
        (conv.ListToDoubleVector, ints, [-3.0, 7.0, 200.0, 5.0, 4000000000.0]),
        (conv.ListToInt4Vector, ints[:4], [-3, 7, 200, 5]),
        (conv.ListToInt4VectorP, ints[:4], [-3, 7, 200, 5]),
        (conv.ListToUInt4Vector, ints[1:], [7, 200, 5, 4000000000]),
        (conv.ListToUInt4VectorP, ints[1:], [7, 200, 5, 4000000000]),
        # Out of range, not an integer, or a truth value: refused as before.
        (conv.ListToInt4Vector, [np.int64(2**31)], []),
        (conv.ListToUInt4Vector, [np.int64(-1)], []),
        (conv.ListToInt4Vector, [np.float64(2.0)], []),
        (conv.ListToInt4Vector, [np.bool_(True)], []),
        (conv.ListToUInt4Vector, [np.float32(1.0)], []),
    ]
    for convert, lst, expected in cases:
        assert list(convert(lst)) == expected, (convert.__name__, lst)
    assert capfd.readouterr().out == ""
    p = conv.ListToDoubleVectorP(values)
    assert p is not None and list(p) == plain
    vv = conv.ListToInt4VectorVector([[np.int64(1), 2], [], [np.int16(3)]])
    assert [list(v) for v in vv] == [[1, 2], [], [3]]
    for bad in ([np.bool_(True)], [np.float32(0.5)], [np.array([1.0, 2.0])]):
        assert list(conv.ListToDoubleVector(bad)) == []
        assert capfd.readouterr().out.splitlines()[1] == "The type of each element of Python-Listis not Double, long or int."


def test_numpy_numbers_reach_the_callers(capfd):
    import numpy as np
    import KoltaOptrell as O
    import KoltaSansred as S
    ec = K.ElementContainer()
    ec.Add("x", list(np.linspace(0, 1, 5)))
    assert list(ec.Put("x")) == [0.0, 0.25, 0.5, 0.75, 1.0]
    p = O.TulvParamSet()
    p.add("v", [np.float64(1.5), np.int64(2)])
    p.add("n", np.int64(-7))
    p.add("u", np.uint32(4000000000))
    p.add("x", np.float64(0.5))
    assert tuple(p.getVector("v")) == (1.5, 2.0)
    assert (p.getInt4("n"), p.getUInt4("u"), p.getDouble("x")) == (-7, 4000000000, 0.5)
    c = S.CalcScanTrajectory()
    assert c.SetLambdaList([np.float64(4.0), np.int64(6)]) is True
    assert "not Double, long or int" not in capfd.readouterr().out
