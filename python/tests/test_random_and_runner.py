import gc
import math
import sys
import weakref

import numpy as np
import pytest

import KoltaCore as K

MAX_RAW = 2147483646


def test_generator_draws_stay_in_range():
    g = K.GslRandGenerator(123)
    assert (g.PutMin(), g.PutMax()) == (0, MAX_RAW)
    draws = np.array([g.PutRand() for _ in range(20000)])
    assert draws.min() >= 0 and draws.max() <= MAX_RAW
    assert {g.PutRand(0) for _ in range(200)} == {0}
    assert {g.PutRand(9) for _ in range(2000)} == set(range(10))


def test_bounded_draw_of_the_largest_max_is_the_raw_number():
    g, twin = K.GslRandGenerator(5), K.GslRandGenerator(5)
    assert [g.PutRand(4294967295) for _ in range(100)] == [twin.PutRand() for _ in range(100)]
    for bad in (-1, 2**32):
        with pytest.raises((OverflowError, TypeError)):
            g.PutRand(bad)


def test_seeds_reproduce_and_next_seed_branches_off():
    a, b = K.GslRandGenerator(42), K.GslRandGenerator(42)
    assert [a.PutRand() for _ in range(50)] == [b.PutRand() for _ in range(50)]
    child = K.GslRandGenerator(a.PutNextSeed())
    assert [child.PutRand() for _ in range(50)] != [a.PutRand() for _ in range(50)]
    big = K.GslRandGenerator(2**64 - 1)
    assert 0 <= big.PutRand() <= MAX_RAW


def test_doubles_are_scaled_draws_of_the_same_sequence():
    g, twin = K.GslRandGenerator(8), K.GslRandGenerator(8)
    for _ in range(100):
        d = g.PutDouble()
        assert 0.0 <= d <= 1.0
        assert d == twin.PutRand() / MAX_RAW
        assert g.PutRand() == twin.PutRand()


def test_gaussian_events_have_the_asked_centre_and_width():
    n, mu, sigma = 20000, 50.0, 5.0
    events = np.array(K.GaussianEventData(mu, sigma, 0, 100, 2024).Generate(n))
    assert events.size == n
    assert events.min() >= 0 and events.max() <= 100
    # Five standard errors of the mean and of the standard deviation.
    assert abs(events.mean() - mu) < 5 * sigma / math.sqrt(n)
    assert abs(events.std() - sigma) < 5 * sigma / math.sqrt(2 * n)
    assert abs(np.bincount(events).argmax() - mu) <= 3


@pytest.mark.parametrize("args, expected", [
    ((7.0, 1.0, 7, 7), 7),        # one value, at the mean
    ((0.0, 1.0, 1000, 1000), 999),  # nothing accepted in 100000 tries
    ((5.0, 1.0, 10, 3), 9),       # Fin below Ini
    ((5.0, 0.0, 0, 10), -1),      # no width
])
def test_gaussian_events_in_corner_cases(args, expected):
    assert list(K.GaussianEventData(*args, 3).Generate(3)) == [expected] * 3


def test_gaussian_event_surface():
    g = K.GaussianEventData(50.0, 5.0, 0, 100)
    assert list(g.Generate(0)) == []
    assert 0 <= g.Next() <= 100
    for hidden in ("f", "RandInt"):
        assert not hasattr(g, hidden)


def test_runner_uses_the_running_interpreter():
    import __main__
    try:
        r = K.PyRunOnCPP()
        assert r.PyRun(["kolta_x = 2", "kolta_y = kolta_x * 3"]) == 0
        assert r.PyRun("assert kolta_y == 6") == 0
        assert __main__.kolta_y == 6
        # A single string is one line, not a list of characters.
        assert r.PyRun("kolta_s = 'abc'") == 0
        assert __main__.kolta_s == "abc"
        del r
        gc.collect()
        assert K.PyRunOnCPP().PyRun("assert kolta_y == 6") == 0
    finally:
        for name in ("kolta_x", "kolta_y", "kolta_s"):
            __main__.__dict__.pop(name, None)


def test_runner_output_and_failures(capfd):
    r = K.PyRunOnCPP()
    assert r.PyRun(["for i in range(2):", "    print(i)"]) == 0
    assert capfd.readouterr().out == "0\n1\n"
    assert r.PyRun("raise ValueError('kolta boom')") == -1
    assert "ValueError: kolta boom" in capfd.readouterr().err
    assert r.PyRun([]) == 0
    assert r.PyRun("pass") == 0


def test_endianness_matches_the_interpreter():
    assert K.CollectArchitecture().PutEndian() == sys.byteorder


def test_vector_operator_copies_and_borrows_inputs(capfd):
    op = K.OperatorBaseDoubleVectorDoubleVector()
    v = K.VecDouble([1.0, 2.0])
    op.SetInput(v)
    op.SetInputP(v)
    op.SetInput([4.0])
    v.append(3.0)
    assert op.InputObjNumber() == 3 and op.OutputObjNumber() == 0
    assert list(op.PutInput(0)) == [1.0, 2.0]
    assert list(op.PutInput(1)) == [1.0, 2.0, 3.0]
    assert list(op.PutInput(2)) == [4.0]
    assert list(op.Put(0)) == []
    assert capfd.readouterr().out == ""
    assert op.PutInput(3) is None
    assert capfd.readouterr().out.splitlines()[0] == "OperatorBase::PutInput(index)"
    op.ClearOutput()
    assert op.InputObjNumber() == 3
    op.Clear()
    assert op.InputObjNumber() == 0


def test_borrowed_inputs_and_lent_inputs_stay_alive():
    op = K.OperatorBaseDoubleVectorDoubleVector()
    v = K.VecDouble([5.0, 6.0])
    held = weakref.ref(v)
    op.SetInputP(v)
    del v
    gc.collect()
    assert held() is not None and list(op.PutInput(0)) == [5.0, 6.0]
    op.Clear()
    gc.collect()
    assert held() is None

    op.SetInput([7.0])
    lent = op.PutInput(0)
    holder = weakref.ref(op)
    del op
    gc.collect()
    assert holder() is not None and list(lent) == [7.0]
