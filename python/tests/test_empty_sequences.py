"""An item of an empty vector or list of any module (front, back, pop_back,
pop_front) raises IndexError, as pop() and [0] do. The sweep builds every
vector and list alias of every module in a child whose allocator fills freed
memory, so a crash fails the test instead of ending the run."""
import json

from childrun import assert_child_ok

MODULES = ["KoltaCore", "KoltaYXA", "KoltaVelkaris", "KoltaOptrell", "KoltaSansred", "KoltaWEXAtools",
           "KoltaJOV", "KoltaPirun", "KoltaKWO", "KoltaPyxchange"]
ITEMS = ["front", "back", "pop_back", "pop_front"]

# Aliases the issue named: the sweep must find each of them.
MUST_FIND = ["KoltaCore.VecDouble", "KoltaCore.StringVector", "KoltaJOV.StringVectorList",
             "KoltaYXA.GslHistogramPtrVector", "KoltaVelkaris.VelkarisOneCaseVector"]


def sweep():
    out = assert_child_ok("""
        import importlib, json
        for name in %r:
            mod = importlib.import_module(name)
            for cname, cls in sorted(vars(mod).items()):
                if not (isinstance(cls, type) and cls.__module__ == name and hasattr(cls, "iterator")
                        and hasattr(cls, "__len__") and hasattr(cls, "pop")):
                    continue
                for item in %r:
                    if not hasattr(cls, item):
                        continue
                    print(json.dumps({"try": [name, cname, item]}), flush=True)
                    s = cls()
                    try:
                        getattr(s, item)()
                        got = "returned"
                    except IndexError as e:
                        got = "IndexError: " + str(e)
                    except Exception as e:
                        got = type(e).__name__
                    print(json.dumps({"case": [name + "." + cname, item, got, len(s)]}), flush=True)
    """ % (MODULES, ITEMS))
    return [json.loads(line)["case"] for line in out.splitlines() if line.startswith('{"case"')]


def test_items_of_an_empty_sequence_raise_index_error():
    cases = sweep()
    found = {c[0] for c in cases}
    assert set(MUST_FIND) <= found, sorted(found)
    wrong = [c for c in cases if not c[2].startswith("IndexError: %s from empty container" % c[1]) or c[3] != 0]
    assert not wrong, wrong
    # Every alias has front and back; lists have pop_front too.
    assert {(c[0], c[1]) for c in cases if c[0] == "KoltaJOV.StringVectorList"} == {
        ("KoltaJOV.StringVectorList", i) for i in ITEMS}
