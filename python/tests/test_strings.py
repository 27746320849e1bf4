import pytest

import KoltaCore as K


@pytest.fixture
def st():
    return K.StringTools()


@pytest.fixture
def sp():
    return K.SplitString()


def test_number_conversions(st):
    assert st.StringToDouble("12abc") == 12.0
    assert st.StringToInt4("abc") == 0
    assert st.StringToUInt4("-12") == 12
    assert st.DoubleToString(1.0 / 3.0) == "0.333333"
    assert st.Int4ToString(-4) == "-4"
    assert st.VecDoubleToString([0.5, 2.0]) == "0.500000 2.000000"
    assert st.VecStringToString(["a", "b c"]) == "a b c"
    assert st.VecUInt4ToString([]) == ""


def test_two_splitters_differ(st, sp):
    # One cuts at any character of the set, the other at the whole key.
    assert list(st.SplitString("a#,#b", "#,#")) == ["a", "b"]
    assert list(sp.PutStringArray("a#,b#,#c", "#,#")) == ["a#,b", "c"]
    assert list(st.SplitString(",,a\t b,,")) == ["a", "b"]
    assert list(st.SplitString(" 1, 2 ,3", ",", False)) == [" 1", " 2 ", "3"]
    assert list(st.SplitString("abc", "")) == ["abc"]


def test_typed_pieces(sp):
    assert list(sp.PutUInt4("3,-4,,5", ",")) == [3, 4, 5]
    assert list(sp.PutDouble("1.5, ,2", ",")) == [1.5, 2.0]
    assert list(sp.PutInt2Array("40000", ",")) == [-25536]
    assert list(sp.PutUInt2Array("-1,70000", ",")) == [1, 4464]
    assert list(sp.PutFloatArray("0.5,  ,3", ",")) == [0.5, 3.0]
    assert list(sp.PutStringArrayWithSpace("a,,b,", ",")) == ["a", "", "b"]
    assert list(sp.Split("a,b", "")) == ["a,b"]


@pytest.mark.parametrize(
    "text, key, pieces, with_space",
    [
        ("1#,#2#,#3#,#", "#,#", ["1", "2", "3"], ["1", "2", "3"]),
        (" a , b ", ",", [" a ", " b "], [" a ", " b "]),
        (",a", ",", ["a"], ["", "a"]),
        ("ab", "abcdef", ["ab"], ["ab"]),
        ("", ",", [], []),
        ("a,b", "", ["a,b"], ["a,b"]),
    ],
)
def test_split_at_whole_key(sp, text, key, pieces, with_space):
    assert list(sp.PutStringArray(text, key)) == pieces
    assert list(sp.PutStringArrayWithSpace(text, key)) == with_space


def test_typed_pieces_of_blank_and_bad_text(sp, st):
    assert list(sp.PutInt4Array("1, ,2", ",")) == [1, 0, 2]
    assert list(sp.PutDoubleArray("1,x,2", ",")) == [1.0, 0.0, 2.0]
    assert list(sp.PutUInt4Array("-7,8", ",")) == [7, 8]
    assert st.FloatToString(0.5) == "0.500000"
    assert st.UInt4ToString(4294967295) == "4294967295"
    assert st.VecInt4ToString([-1, 0, 7]) == "-1 0 7"
    assert list(st.SplitString("1 2,3", ", ")) == ["12", "3"]
    assert list(st.SplitString("a b\tc", " ")) == ["a", "bc"]
