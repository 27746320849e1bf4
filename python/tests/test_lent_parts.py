"""Parts a container lends to a script (children, vectors, headers) across the
calls that replace or remove them: a replaced header is refilled where it
lies, and a removed part ends, so its next use raises ReferenceError naming
the call instead of reading freed memory. Every case runs in a child whose
allocator fills freed memory at once."""
import json

import pytest

from childrun import assert_child_ok

# Each case builds an owner, takes a header, gives the owner a new one, and
# reads and writes through the header it took.
HEADER_OWNERS = [
    "K.ElementContainer()",
    "K.ElementContainerArray()",
    "K.ElementContainerMatrix()",
    "K.UInt4Container()",
    "K.UInt4ContainerArray()",
    "K.UInt4ContainerMatrix()",
]


def test_a_lent_header_outlives_a_new_header():
    out = assert_child_ok("""
        import json, gc
        import KoltaCore as K
        for make in %r:
            o = eval(make)
            h = o.PutHeaderPointer()
            new = K.HeaderBase()
            new.Add("RUN", 41)
            o.InputHeader(new)
            del new
            gc.collect()
            K.VecDouble([0.0] * 1000)  # reuses freed memory, if the header was freed
            h.Add("NOTE", "lent")
            print(json.dumps([make, h.PutInt4("RUN"), o.PutHeader().PutString("NOTE")]))
    """ % (HEADER_OWNERS,))
    got = [json.loads(line) for line in out.splitlines() if line.startswith("[")]
    assert got == [[make, 41, "lent"] for make in HEADER_OWNERS]


# Each case: setup makes `owner` and takes `part`; call removes it. The part
# must then refuse every use with the call's name.
SPECTRUM = """
        def spectrum(y):
            ec = K.ElementContainer()
            ec.Add("x", [float(i) for i in range(len(y) + 1)])
            ec.Add("y", [float(v) for v in y])
            ec.Add("e", [1.0] * len(y))
            ec.SetKeys("x", "y", "e")
            return ec
        def array(*ys):
            a = K.ElementContainerArray()
            for y in ys:
                a.Add(spectrum(y))
            return a
"""

REMOVALS = [
    ("array child after EraseElement", "owner = array([1], [2]); part = owner(0)", "owner.EraseElement(0)",
     "NeutronVector::EraseElement"),
    ("array child after ClearElement", "owner = array([1], [2]); part = owner(1)", "owner.ClearElement(1)",
     "NeutronVector::ClearElement"),
    ("array child after Resize", "owner = array([1], [2]); part = owner(1)", "owner.Resize(1)",
     "NeutronVector::Resize"),
    ("array child after Allocate", "owner = array([1]); part = owner(0)", "owner.Allocate(3)",
     "NeutronVector::Allocate"),
    ("array child after erase", "owner = array([1]); part = owner.PutPointer(0)", "owner.erase()",
     "NeutronVector::erase"),
    ("array child after equal with a shorter source", "owner = array([1], [2]); part = owner.ref(1)",
     "owner.equal(array([5]))", "ElementContainerArray::equal"),
    ("vector of a matrix's spectrum after the matrix's EraseElement",
     "owner = K.ElementContainerMatrix(); owner.Add(array([1, 2])); part = owner(0)(0).PutP('y')",
     "owner.EraseElement(0)", "NeutronVector::EraseElement"),
    ("handed-over spectrum after EraseElement", "owner = array(); part = spectrum([3]); owner.AddPointer(part)",
     "owner.EraseElement(0)", "NeutronVector::EraseElement"),
    ("spectrum vector after Remove", "owner = spectrum([1, 2]); part = owner.PutP('y')", "owner.Remove('y')",
     "ElementContainer::Remove"),
    ("spectrum vector after RenameKey", "owner = spectrum([1, 2]); part = owner('y')",
     "owner.RenameKey('y', 'z')", "ElementContainer::RenameKey"),
    ("store vector after clear",
     "owner = K.StlMapDouble(); owner.Add('a', K.VecDouble([1.0])); part = owner.PutPointer('a')",
     "owner.clear()", "StlMapDouble::clear"),
    ("store vector after Erase",
     "owner = K.StlMapDouble(); owner.Add('a', K.VecDouble([1.0])); part = owner('a')",
     "owner.Erase('a')", "StlMapDouble::Erase"),
    ("counts container after UInt4ContainerArray.EraseElement",
     "owner = K.UInt4ContainerArray(); owner.Add(K.UInt4Container()); part = owner(0)",
     "owner.EraseElement(0)", "NeutronVector::EraseElement"),
    ("item of a vector of spectra after pop_back",
     "owner = K.VecElementContainer([spectrum([1])]); part = owner[0]", "owner.pop_back()",
     "std::vector::pop_back"),
    ("item of a vector of spectra after clear",
     "owner = K.VecElementContainer([spectrum([1])]); part = owner.front()", "owner.clear()",
     "std::vector::clear"),
]


@pytest.mark.parametrize("name,setup,call,named", REMOVALS, ids=[r[0] for r in REMOVALS])
def test_a_removed_part_refuses_every_use(name, setup, call, named):
    out = assert_child_ok("""
        import gc
        import KoltaCore as K
%s
        %s
        %s
        gc.collect()
        K.VecDouble([0.0] * 1000)
        for use in (lambda: part.PutSize() if hasattr(type(part), "PutSize") else len(part),
                    lambda: len(part), lambda: part[0], lambda: part.thisown):
            try:
                use()
                print("used")
            except ReferenceError as e:
                print("refused:", e)
        # Handed to a call, it is refused like any wrong argument.
        try:
            K.ElementContainerArray().Add(part)
            print("taken")
        except (TypeError, ReferenceError):
            print("refused as argument")
    """ % (SPECTRUM, setup, call))
    lines = out.splitlines()
    assert "used" not in lines and "taken" not in lines, out
    refusals = [line for line in lines if line.startswith("refused:")]
    assert len(refusals) == 4, out
    assert all(named in line for line in refusals), out


def test_parts_the_call_left_stay_valid():
    out = assert_child_ok("""
        import gc
        import KoltaCore as K
%s
        a = array([10], [20], [30])
        first, last = a(0), a(2)
        y = last.PutP("y")
        header = a.PutHeaderPointer()
        a.EraseElement(1)
        a.Resize(2)                 # keeps both: nothing taken away
        a.equal(array([11], [31]))  # same length: children refilled in place
        gc.collect()
        header.Add("N", 3)
        print(list(first.PutY()), list(last.PutY()), list(y), a.PutHeader().PutInt4("N"))

        ec = spectrum([1, 2])
        x = ec.PutP("x")
        ec.Remove("e")
        print(list(x))

        v = K.VecElementContainer()
        v.reserve(4)
        v.push_back(spectrum([5]))
        item = v[0]
        v.push_back(spectrum([6]))  # within capacity: the first item stays put
        print(list(item.PutY()))
    """ % SPECTRUM)
    assert out.splitlines() == ["[11.0] [31.0] [31.0] 3", "[0.0, 1.0, 2.0]", "[5.0]"]


def test_an_in_place_load_ends_the_old_children(tmp_path):
    path = str(tmp_path / "a.bin")
    out = assert_child_ok("""
        import gc
        import KoltaCore as K
%s
        w = K.WriteSerializationFileBinary(%r)
        w.Save(array([7]))
        del w
        owner = array([1], [2])
        part = owner(1)
        K.ReadSerializationFileBinary(%r).Load(owner)
        gc.collect()
        try:
            part.PutY()
        except ReferenceError as e:
            print("refused:", e)
        print(list(owner(0).PutY()))
    """ % (SPECTRUM, path, path))
    assert "refused:" in out and "ReadSerializationFile::Load" in out, out
    assert out.splitlines()[-1] == "[7.0]"
