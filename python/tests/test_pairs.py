"""Every pair alias iterates over its two values and stops."""
import itertools

import pytest

import KoltaCore as K
import KoltaVelkaris as V
import KoltaYXA as Y

PAIRS = [
    (K.PairDouble, (1.5, -2.0)),
    (V.PairInt4, (-3, 7)),
    (V.PairUInt4, (4, 9)),
    (V.PairStringString, ("a", "b")),
    (Y.PairStringDouble, ("He", 0.25)),
]


@pytest.mark.parametrize("cls, values", PAIRS, ids=[c.__name__ for c, _ in PAIRS])
def test_a_pair_iterates_over_its_two_values(cls, values):
    p = cls(*values)
    assert list(itertools.islice(iter(p), 3)) == list(values)
    first, second = p
    assert (first, second) == values and len(p) == 2


def test_a_lent_pair_reads_as_a_tuple():
    c = V.VelkarisKwistelCounter()
    assert tuple(itertools.islice(iter(c.ABphases), 3)) == (c.ABphases.first, c.ABphases.second)
