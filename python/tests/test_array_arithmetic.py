import math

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
