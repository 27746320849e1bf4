import gc
import math
import operator

import pytest

import KoltaCore as K


def spectrum(x, y, e, unit="counts"):
    ec = K.ElementContainer()
    ec.Add("x", list(x), "ms")
    ec.Add("y", list(y), unit)
    ec.Add("e", list(e), unit)
    assert ec.SetKeys("x", "y", "e")
    return ec


def fine():
    return spectrum([0, 1, 2, 3, 4], [1, 2, 3, 4], [1, 1, 1, 1])


def coarse():
    return spectrum([0, 2, 4], [1, 2], [1, 1], "1/s")


R2 = math.sqrt(2.0)


@pytest.mark.parametrize("op, y, e, unit", [
    (operator.add, [4, 9], [math.sqrt(3)] * 2, "counts+1/s"),
    (operator.sub, [2, 5], [math.sqrt(3)] * 2, "counts-1/s"),
    (operator.mul, [3, 14], [math.sqrt(2 + 9), math.sqrt(8 + 49)], "counts*1/s"),
    (operator.truediv, [3, 3.5], [math.sqrt(2 + 9), math.sqrt(8 + 49) / 4], "counts/1/s"),
])
def test_spectra_on_different_grids(op, y, e, unit, capfd):
    a, b = fine(), coarse()
    r = op(a, b)
    assert capfd.readouterr().out == ""
    assert list(r.PutX()) == [0, 2, 4]
    assert list(r.PutY()) == pytest.approx(y)
    assert list(r.PutE()) == pytest.approx(e)
    assert r.PutUnit("y") == unit and r.PutUnit("x") == "ms"
    assert list(a.PutY()) == [1, 2, 3, 4] and list(b.PutY()) == [1, 2]


@pytest.mark.parametrize("right, y, e", [
    (lambda: spectrum([0, 1, 2, 3, 4], [1, 1, 1, 1], [1, -1, 1, 1]), [2, 3, 4, 5], [R2, -R2, R2, R2]),
    (lambda: (1.0, 1.0), [2, 3, 4, 5], [R2] * 4),
    (lambda: K.PairDouble(1.0, 1.0), [2, 3, 4, 5], [R2] * 4),
    (lambda: 1.0, [2, 3, 4, 5], [1] * 4),
    (lambda: 1, [2, 3, 4, 5], [1] * 4),
])
def test_in_place_addition_keeps_the_object(right, y, e):
    a = fine()
    keep = a
    a += right()
    assert a is keep
    assert list(a.PutY()) == y and list(a.PutE()) == pytest.approx(e)


def test_in_place_operators_on_spectra():
    a = spectrum([0, 1, 2], [6, 4], [3, 1])
    b = spectrum([0, 1, 2], [2, 0], [1, 1])
    a -= b
    assert list(a.PutY()) == [4, 4]
    a *= b
    assert list(a.PutY()) == [8, 0]
    a /= b
    # A right value of 0 gives 0 with error 1.
    assert list(a.PutY()) == [4, 0] and a.PutE()[1] == 1.0
    assert a.PutUnit("y") == "counts*counts/counts"


def test_in_place_result_does_not_take_ownership():
    # Every in-place operator hands back the script's own object; a second
    # name for it stays valid when the first is dropped.
    a = fine()
    alias = a
    a += 2.0
    a -= 1.0
    a *= coarse()
    a /= (2.0, 0.0)
    assert a is alias and a.thisown
    del a
    gc.collect()
    assert list(alias.PutY()) == pytest.approx([2.5, 9])
    assert alias.thisown


def test_failures_are_reported_and_change_nothing(capfd):
    a = spectrum([0, 1, 2], [1, 2], [1, 1])
    a += spectrum([5, 6, 7], [1, 1], [1, 1])
    assert capfd.readouterr().out.splitlines() == ["operation failed", "Bin Conversion error!!"]
    a += spectrum([0, 1, 2], [1, 2, 3], [1, 1, 1])
    assert capfd.readouterr().out.splitlines() == ["operation failed"]
    assert list(a.PutY()) == [1, 2] and list(a.PutX()) == [0, 1, 2]
    with pytest.raises(TypeError):
        a + "x"


def test_compare_and_units(capfd):
    assert K.Compare([0, 1, 2, 3], [0, 1, 2, 3.0005])
    assert not K.Compare([0, 1, 2, 3], [0.002, 1.002, 2.002, 3.002])
    assert not K.Compare([], [1.0])
    assert capfd.readouterr().out.splitlines()[1] == "The size of input vector is zero."
    assert K.ReArrangeUnit("a+b", "*", "a+b") == "(a+b)*(a+b)"
    assert K.ReArrangeUnit("counts", "^", "meV") == "IllegalOperator"
    assert capfd.readouterr().out == "Illegal operator\n"


@pytest.mark.parametrize("method, y", [
    ("MaskedPlus", [10, 27]),
    ("MaskedSub", [-10, -13]),
    ("MaskedMul", [10, 140]),
    ("MaskedDiv", [0.3, 0.35]),
])
def test_masked_arithmetic(method, y):
    a = spectrum([0, 1, 2, 3, 4], [1, 2, 3, 4], [1, -1, 1, 1])
    b = spectrum([0, 2, 4], [10, 20], [1, 1])
    assert getattr(a, method)(b) is a
    assert list(a.PutX()) == [0, 2, 4]
    assert list(a.PutY()) == pytest.approx(y)
    assert a.PutE()[0] == -1.0 and a.PutE()[1] > 0
    assert [a.PutUnit(k) for k in "xye"] == ["None"] * 3
    assert a.IsMaskData([1, 2], [0, -1e-10])
    assert not a.IsMaskData(K.VecDouble([1.0]), [])


def test_statistics(capfd):
    h = spectrum([0, 1, 2, 3], [10, 20, 30], [1, 1, 1])
    assert h.Sum() == 60 and h.Sum("y", 1, 3) == 50
    assert tuple(h.Sum("y", "e")) == pytest.approx((60, math.sqrt(3)))
    assert tuple(h.Sum2()) == tuple(h.Sum("y", "e"))
    assert tuple(h.Sum(0.5, 2.0)) == (20.0, 1.0)
    assert tuple(h.Integrate(0, 2)) == pytest.approx((30, R2))
    assert tuple(h.Integrate()) == pytest.approx((60, math.sqrt(3)))
    assert h.Ave("y") == 20 and h.Ave("y", "e") == 20
    assert h.Min("y") == 10 and h.Max("x") == 3
    assert capfd.readouterr().out == ""
    assert tuple(K.ElementContainer().Sum2()) == (0.0, 0.0)
    assert capfd.readouterr().out.splitlines() == [
        "ElementContainer::Sum( void )", "Ykey or Ekey have not been set."]
    h.safesum = True
    assert h.Sum("y", 0, 3) == 60
