import math
import operator

import pytest

import KoltaCore as K


def spectrum(scale):
    ec = K.ElementContainer()
    ec.Add("x", [0.0, 1.0, 2.0])
    ec.Add("y", [scale, 2.0 * scale])
    ec.Add("e", [0.5, 1.0])
    ec.SetKeys("x", "y", "e")
    return ec


def array(n=3):
    a = K.ElementContainerArray()
    a.AddToHeader("DETID", 4)
    for i in range(n):
        a.Add(spectrum(i + 1.0))
    return a


def matrix():
    m = K.ElementContainerMatrix()
    m.Add(array(2))
    m.Add(array(1))
    return m


def each(c):
    """(y, e) of every spectrum of an array or a matrix."""
    if isinstance(c, K.ElementContainerMatrix):
        return [each(a) for a in c]
    return [(ec.PutY(), ec.PutE()) for ec in c]


def spectra_as(op):
    """The same through the spectrum's own in-place operations."""
    out = []
    for n in (2, 1):
        row = []
        for i in range(n):
            ec = spectrum(i + 1.0)
            op(ec)
            row.append((ec.PutY(), ec.PutE()))
        out.append(row)
    return out


CASES = [
    ("Mul", lambda c: c.Mul(2.0), lambda ec: ec.MulMySelf(2.0)),
    ("Mul value error", lambda c: c.Mul(2.0, 0.1), lambda ec: ec.MulMySelf(2.0, 0.1)),
    ("Mul pair", lambda c: c.Mul((2.0, 0.1)), lambda ec: ec.MulMySelf(2.0, 0.1)),
    ("*", lambda c: c * 2.0, lambda ec: ec.MulMySelf(2.0)),
    ("reflected *", lambda c: 2 * c, lambda ec: ec.MulMySelf(2.0)),
    ("* pair", lambda c: c * (2.0, 0.1), lambda ec: ec.MulMySelf(2.0, 0.1)),
    ("Plus", lambda c: c.Plus(-1.5), lambda ec: ec.PlusMySelf(-1.5)),
    ("+ pair", lambda c: c + (1.0, 0.3), lambda ec: ec.PlusMySelf(1.0, 0.3)),
    ("reflected +", lambda c: 1.0 + c, lambda ec: ec.PlusMySelf(1.0)),
    ("**", lambda c: c ** 2, lambda ec: ec.PowMySelf(2.0)),
]


@pytest.mark.parametrize("name,on_container,on_spectrum", CASES, ids=[c[0] for c in CASES])
def test_new_objects_match_the_spectrum_operation(name, on_container, on_spectrum):
    m = matrix()
    r = on_container(m)
    assert isinstance(r, K.ElementContainerMatrix)
    assert each(r) == spectra_as(on_spectrum)
    assert each(m) == spectra_as(lambda ec: None)  # unchanged
    a = array(2)
    ra = on_container(a)
    assert isinstance(ra, K.ElementContainerArray)
    assert each(ra) == spectra_as(on_spectrum)[0]
    assert ra.PutHeader().PutInt4("DETID") == 4


def test_in_place_forms_keep_the_object():
    a = array(2)
    same = a
    a *= 2.0
    a += (1.0, 0.0)
    a **= 2
    assert a is same
    assert a(1).PutY() == (25.0, 81.0)
    assert a.MulMySelf(0.5).PlusMySelf(1.0, 0.0) is a
    m = matrix()
    keep = m
    m *= (2.0, 0.0)
    assert m is keep and m.PowMySelf(1.0) is m
    assert m(1)(0).PutY() == (2.0, 4.0)
    # A lent array changed in place stays owned by its matrix.
    child = m(0)
    child *= 3.0
    assert child is not None and m(0)(0).PutY() == (6.0, 12.0)


def test_other_operands_are_refused():
    a = array(1)
    with pytest.raises(TypeError):
        a * "x"
    with pytest.raises(TypeError):
        a ** (2.0, 0.1)
    assert math.isclose(array(1).Mul(2.0, 0.1)(0).PutE()[0], array(1).Mul((2.0, 0.1))(0).PutE()[0])


def test_merge_with_weight_and_all_sum(capfd):
    a, b = array(2), array(2)
    b.MulMySelf(3.0)
    merged = a.MergeWithWeight(b)
    assert isinstance(merged, K.ElementContainerArray)
    assert merged.PutHeader().PutInt4("DETID") == 4
    for i in range(2):
        expected = a(i).MergeWithWeight(b(i))
        assert (merged(i).PutY(), merged(i).PutE()) == (expected.PutY(), expected.PutE())
    m = matrix()
    mm = m.MergeWithWeight(matrix())
    assert isinstance(mm, K.ElementContainerMatrix)
    assert [x.PutSize() for x in mm] == [2, 1]
    # Merging a spectrum with itself keeps its values.
    assert mm(0)(1).PutY() == m(0)(1).PutY()

    res = spectrum(0.0)
    m.AllSum(res)
    assert res.PutY() == (4.0, 8.0)  # 1 + 2 + 1 and twice that
    assert capfd.readouterr().out == ""


# ---- element-wise operators between two arrays or two matrices ----

FINE = [0.0, 1.0, 2.0, 3.0, 4.0]
COARSE = [0.0, 2.0, 4.0]
SHIFTED = [0.5, 1.5, 2.5, 3.5]


def histogram(x, scale, unit="counts"):
    ec = K.ElementContainer()
    ec.Add("x", x, "us")
    ec.Add("y", [scale * (k + 1) for k in range(len(x) - 1)], unit)
    ec.Add("e", [0.25 * (k + 1) for k in range(len(x) - 1)], unit)
    ec.SetKeys("x", "y", "e")
    return ec


def array_of(grids, scale, unit="counts"):
    a = K.ElementContainerArray()
    a.AddToHeader("SCALE", scale)
    for i, x in enumerate(grids):
        a.Add(histogram(x, scale + i, unit))
    return a


def matrix_of(grid_rows, scale, unit="counts"):
    m = K.ElementContainerMatrix()
    m.AddToHeader("RUN", int(scale))
    for k, grids in enumerate(grid_rows):
        m.Add(array_of(grids, scale + 10 * k, unit))
    return m


def content(ec):
    keys = (ec.PutXKey(), ec.PutYKey(), ec.PutEKey())
    return ec.PutX(), ec.PutY(), ec.PutE(), tuple(ec.PutUnit(k) for k in keys)


def contents(c):
    if isinstance(c, K.ElementContainerMatrix):
        return [contents(a) for a in c]
    return [content(ec) for ec in c]


def spectrum_by_spectrum(op, left, right):
    """The spectrum's own binary operator, child by child."""
    if isinstance(left, K.ElementContainerMatrix):
        return [spectrum_by_spectrum(op, left(i), right(i)) for i in range(left.PutSize())]
    return [content(op(left(i), right(i))) for i in range(left.PutSize())]


OPS = [("+", operator.add, operator.iadd), ("-", operator.sub, operator.isub),
       ("*", operator.mul, operator.imul), ("/", operator.truediv, operator.itruediv)]
# Left and right grids per spectrum: the same grid, a coarser one (the left
# spectrum is re-binned), a finer one (the right is) and a shifted one that
# only partly overlaps.
LEFT_GRIDS = [FINE, FINE, COARSE, FINE]
RIGHT_GRIDS = [FINE, COARSE, FINE, SHIFTED]
SHAPES = [
    ("array", lambda s: array_of(LEFT_GRIDS, s), lambda s: array_of(RIGHT_GRIDS, s, "1/s")),
    ("matrix", lambda s: matrix_of([LEFT_GRIDS, LEFT_GRIDS[:2], []], s),
     lambda s: matrix_of([RIGHT_GRIDS, RIGHT_GRIDS[:2], []], s, "1/s")),
]


@pytest.mark.parametrize("shape,make_left,make_right", SHAPES, ids=[s[0] for s in SHAPES])
@pytest.mark.parametrize("name,op,iop", OPS, ids=[o[0] for o in OPS])
def test_list_operators_match_the_spectrum_operators(name, op, iop, shape, make_left, make_right, capfd):
    left, right = make_left(1.0), make_right(3.0)
    expected = spectrum_by_spectrum(op, left, right)
    before_left, before_right = contents(left), contents(right)

    result = op(left, right)
    assert type(result) is type(left)
    assert contents(result) == expected
    assert contents(left) == before_left and contents(right) == before_right
    assert result.PutHeader().DumpToString() == left.PutHeader().DumpToString()

    same = left
    left = iop(left, right)
    assert left is same
    assert contents(left) == expected
    assert contents(right) == before_right
    assert capfd.readouterr() == ("", "")


def test_list_operator_on_masked_and_zero_bins():
    left = array_of([FINE, FINE], 1.0)
    right = array_of([COARSE, FINE], 2.0)
    right(1).Replace("y", [0.0, 1.0, 1.0, 1.0])
    right(1).SetKeys("x", "y", "e")
    left(0).Replace("e", [0.25, -0.5, 0.75, 1.0])
    left(0).SetKeys("x", "y", "e")
    left /= right
    # Spectrum 0: left bins (1, 2) and (3, 4) summed onto the coarse grid; the
    # masked bin 1 masks the first result bin.
    y0, e0 = left(0).PutY(), left(0).PutE()
    assert left(0).PutX() == tuple(COARSE)
    assert y0 == pytest.approx([3.0 / 2.0, 7.0 / 4.0])
    assert e0[0] < 0 < e0[1]
    # Spectrum 1: a right value of 0 gives 0 with the error 1.
    assert left(1).PutY()[0] == 0.0 and left(1).PutE()[0] == 1.0


@pytest.mark.parametrize("name,op,iop", OPS, ids=[o[0] for o in OPS])
def test_lists_of_different_sizes_change_nothing(name, op, iop, capfd):
    line = name + "="
    a, b = array_of([FINE, FINE], 1.0), array_of([FINE, FINE, FINE], 2.0)
    before = contents(a)
    same = a
    a = iop(a, b)
    assert a is same and contents(a) == before
    assert capfd.readouterr() == ("", "Sorry, the calculation in the operator%s failed.\n" % line)
    m, n = matrix_of([[FINE]], 1.0), matrix_of([[FINE], [FINE]], 2.0)
    r = op(m, n)
    assert contents(r) == contents(m) and r is not m
    assert capfd.readouterr().err == "Sorry, the calculation in the operator%s failed.\n" % line


def test_list_operators_keep_ownership():
    m = matrix_of([[FINE, FINE], [COARSE]], 1.0)
    other = array_of([FINE, FINE], 5.0)
    child = m(0)
    child += other
    child *= other
    child -= other
    child /= other
    assert child is not None and child.thisown is False
    del m
    # The lent array stays alive through its matrix and holds the result.
    ref = histogram(FINE, 1.0)
    for op in (operator.iadd, operator.imul, operator.isub, operator.itruediv):
        ref = op(ref, histogram(FINE, 5.0))
    assert content(child(0)) == content(ref)
    a = array_of([FINE], 1.0)
    a += a  # an array with itself
    assert a(0).PutY() == (2.0, 4.0, 6.0, 8.0)


def test_other_operands_of_list_operators_are_refused():
    a, m = array_of([FINE], 1.0), matrix_of([[FINE]], 1.0)
    for bad in (lambda: a + m, lambda: m * a, lambda: a - 1.0, lambda: m / 2.0, lambda: a - [1.0]):
        with pytest.raises(TypeError):
            bad()
    with pytest.raises(TypeError):
        a -= m
