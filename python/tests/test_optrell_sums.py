"""Function sums and their histograms from Python: flat parameter vectors,
point-vector forms, list forms, keep-alive of function objects."""
import gc as garbage
import math

import numpy as np
import pytest

import KoltaCore as K
import KoltaOptrell as O

LOG2 = math.log(2.0)


def glc_values(x, p):
    g = p[0] * np.exp(-LOG2 * ((x - p[1]) / p[2]) ** 2)
    l = p[3] / (math.pi * p[5] * (1 + ((x - p[4]) / p[5]) ** 2))
    return g + l + p[6]


PARAMS = [2.0, 0.5, 1.3, 3.0, -0.2, 0.7, 0.25]


def test_sum_from_expression_and_lists():
    s = O.TulvFuncComb("g+l+c", PARAMS)
    assert s.getNumberOfComponents() == 3 and s.getNumberOfRequiredParam() == 7
    xs = np.linspace(-3, 3, 101)
    np.testing.assert_allclose(s.eval(list(xs)), glc_values(xs, PARAMS), rtol=1e-13)
    assert s.eval(0.4) == pytest.approx(glc_values(0.4, PARAMS), rel=1e-13)
    grads = s.gradient([0.1, 0.2])
    assert isinstance(grads, tuple) and all(isinstance(g, tuple) and len(g) == 7 for g in grads)
    h = 1e-6
    for k in range(7):
        up, down = list(PARAMS), list(PARAMS)
        up[k] += h
        down[k] -= h
        fd = (glc_values(0.2, up) - glc_values(0.2, down)) / (2 * h)
        assert grads[1][k] == pytest.approx(fd, rel=1e-6, abs=1e-9)
    d1 = s.der1st(K.VecDouble([0.2]))
    assert d1[0] == pytest.approx((glc_values(0.2 + 1e-5, PARAMS) - glc_values(0.2 - 1e-5, PARAMS)) / 2e-5, rel=1e-7)
    assert s.getSubsequenceOfParamError(1) == (0.0, 0.0, 0.0)


def test_function_lists_parse_results_and_keep_alive():
    g, l = O.TulvGaussian(), O.TulvLorentzian()
    s = O.TulvFuncComb([g, l], PARAMS[:6])
    t = O.TulvFuncComb((g,), K.VecDouble(PARAMS[:3]))
    parsed = O.TulvFuncComb(O.TulvFuncParser("g l c").parse(), PARAMS)
    copy = O.TulvFuncComb(s)
    del g, l
    garbage.collect()
    assert copy.eval(0.3) == s.eval(0.3) == pytest.approx(glc_values(0.3, PARAMS) - 0.25)
    assert t.eval(0.5) == pytest.approx(2.0)
    assert parsed.eval(0.3) == pytest.approx(glc_values(0.3, PARAMS))
    s.add(O.TulvConstant(), [0.25])
    garbage.collect()
    assert s.eval(0.3) == pytest.approx(glc_values(0.3, PARAMS))
    linked = O.TulvFuncComb([O.TulvGaussian()], "wlink", [1, 2, 2])
    linked.set([5.0, 1.0, 3.0])
    garbage.collect()
    assert linked.getSubsequenceOfParam(0) == (5.0, 1.0, 1.0)


def test_list_forms_and_vector_forms():
    s = O.TulvFuncComb("g+c", [1.0, 0.0, 1.0, 4.0], [0.1, 0.2, 0.3, 0.4])
    assert s.getSubsequenceOfParamError(0) == (0.1, 0.2, 0.3)
    s.set([2.0, 0.0, 1.0, 5.0])                          # list form
    s.set(K.VecDouble([3.0, 0.0, 1.0, 6.0]), K.VecDouble([0.0, 0.0, 0.0, 1.0]))
    assert s.getSubsequenceOfParam(1) == (6.0,)
    assert s.getSubsequenceOfParamError(1) == (1.0,)
    s.setError([0.5, 0.5, 0.5, 0.5])
    assert s.getSubsequenceOfParamError(0) == (0.5, 0.5, 0.5)
    s.set("l+c", [1.0, 0.0, 1.0, 2.0], [0.0, 0.0, 0.0, 0.3])
    assert s.getName(0) == "lorentzian" and s.getSubsequenceOfParamError(1) == (0.3,)
    cov = O.TulvFuncComb([O.TulvGaussian()], [1.0, 0.0, 1.0], [[4.0, 0, 0], [0, 9.0, 0], [0, 0, 16.0]])
    assert cov.getSubsequenceOfParamError(0) == (2.0, 3.0, 4.0)


def test_wrong_counts_report_and_change_nothing(capfd):
    s = O.TulvFuncComb("g+c", [1.0, 0.0, 1.0, 4.0])
    capfd.readouterr()
    s.set([1.0, 2.0])
    s.setError([1.0])
    s.set([9.0, 9.0, 9.0, 9.0], [1.0])
    err = capfd.readouterr().err
    assert "the number of given parameters    2\n" in err
    assert "the number of parameter errors dose not agree with that the function requires\n" in err
    assert "the number of given parameter errors    1\n" in err
    assert s.getSubsequenceOfParam(0) == (1.0, 0.0, 1.0)
    assert s.getSubsequenceOfParamError(1) == (0.0,)


@pytest.mark.parametrize("call,error", [
    (lambda: O.TulvFuncComb([], [1.0]), ValueError),
    (lambda: O.TulvFuncComb().set([1.0]), ValueError),
    (lambda: O.TulvFuncComb().set([1.0], [1.0]), ValueError),
    (lambda: O.TulvFuncComb([O.TulvConstant()]).setError([1.0]), ValueError),
    (lambda: O.TulvFuncComb([O.TulvConstant()]).eval(0.0), IndexError),
    (lambda: O.TulvFuncComb("g+c", [1.0, 0.0, 1.0, 4.0]).evalErrorComponent(0.0, 5), IndexError),
    (lambda: O.TulvFuncComb([O.TulvConstant()], "wlink", [1, 2]).set([1.0]), IndexError),
])
def test_misuse_raises(call, error):
    with pytest.raises(error):
        call()


def test_components_and_errors():
    s = O.TulvFuncComb([O.TulvPolynomial1(), O.TulvConstant()], K.VecDouble([2.0, 1.0]), K.VecDouble([0.5, 0.1]))
    assert s.evalComponent(3.0, 0) == 6.0 and s.evalComponent(3.0, 5) == 0.0
    assert s.evalErrorComponent([3.0, 4.0], 0) == (1.5, 2.0)
    assert s.evalErrorComponent([3.0], 5) == ()
    assert s.evalError([3.0]) == (1.6,)
    assert s.gradientComponent([3.0, 4.0], 0) == ((3.0,), (4.0,))
    assert s.getName(7) == "" and s.getNumberOfRequiredParam(7) == 0
    s.erase(0)
    assert s.getNumberOfComponents() == 1 and s.getSubsequenceOfParamError(0) == (0.1,)


def test_histogram_of_a_sum():
    c = O.TulvFuncCombToElementContainer([O.TulvConstant()], [3.0])
    garbage.collect()
    ec = c.create("X", "Y", "E", "meV", "counts", [0.0, 1.0, 2.0])
    assert isinstance(ec, K.ElementContainer)
    assert tuple(ec.PutX()) == (0.0, 1.0, 2.0) and tuple(ec.PutY()) == (3.0, 3.0)
    assert (ec.PutUnit("X"), ec.PutUnit("Y"), ec.PutUnit("E")) == ("meV", "counts", "counts")
    line = O.TulvFuncCombToElementContainer("p1", [1.0], [0.5])
    assert tuple(line.create("x", "y", "e", "u", "v", K.VecDouble([0.0, 1.0, 2.0]), 0.0).PutY()) == (0.0, 1.0)
    assert tuple(line.create(["x", "y", "e"], ["meV", "counts"], [0.0, 1.0, 2.0], 1.0).PutY()) == (1.0, 2.0)
    keyed = line.create(K.StringVector(["x", "y", "e"]), K.StringVector(["meV", "counts"]), [0.0, 2.0])
    assert keyed.PutYKey() == "y"
    with pytest.raises(ValueError, match="too few key\n$"):
        line.create(["x", "y"], ["a", "b"], [0.0, 1.0])
    with pytest.raises(ValueError, match=" key is empty.\n$"):
        line.create(["x", "", "e"], ["a", "b"], [0.0, 1.0])
    with pytest.raises(ValueError, match="too few unit\n$"):
        line.create(["x", "y", "e"], ["a"], [0.0, 1.0])
    with pytest.raises(IndexError):
        line.create(K.StringVector(["x", "y"]), K.StringVector(["a", "b"]), [0.0, 1.0])
    with pytest.raises(RuntimeError):
        line.create("x", "y", "e", "u", "v", [])
    copy = O.TulvFuncCombToElementContainer(line)
    assert tuple(copy.create("x", "y", "e", "u", "v", [0.0, 2.0]).PutY()) == (1.0,)


def test_dump(capfd):
    s = O.TulvFuncComb([O.TulvConstant()], [4.0], K.VecDouble([0.5]))
    s.dump()
    assert capfd.readouterr().out == "constant, c, 1 ( 4+-0.5)\n"
