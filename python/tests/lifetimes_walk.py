"""Child side of test_lifetimes: finds what the modules lend and uses it after
its owner is gone. Run as a script; every line it writes to the report file
is one finding, written before the next risky call so a crash names its case.

    lifetimes_walk.py find MODULE REPORT [CRASHED.json]
    lifetimes_walk.py keepers MODULE REPORT CLASSES.json
    lifetimes_walk.py use CASES.json REPORT
"""
import gc
import importlib
import inspect
import json
import re
import sys
import weakref

# Members that read or hand out what their object holds; anything else may
# run work, wait or write, and is left to the module's own tests.
GETTER = re.compile(r"^((Put|Get|get)([A-Z0-9_]\w*)?|ref)$")

# Constructing these starts work outside the process or waits for a peer.
NOT_BUILT = {
    "KoltaPyxchange": re.compile(r".*(Server|Client|Exchanger|Connection|Socket).*"),
}


def is_proxy(x):
    return hasattr(type(x), "thisown") and hasattr(x, "this")


def lent_items(x):
    """The proxies in x that the module lent rather than handed over."""
    if isinstance(x, (tuple, list)):
        return [i for i in x if is_proxy(i) and not i.thisown]
    return [x] if is_proxy(x) and not x.thisown else []


def module_classes(mod):
    for name, cls in sorted(vars(mod).items()):
        if isinstance(cls, type) and cls.__module__ == mod.__name__ and hasattr(cls, "thisown"):
            yield name, cls


def is_std_container(cls):
    # SWIG's vector and map aliases: their front/back on an empty container
    # are undefined behaviour in C++, not lending.
    return hasattr(cls, "iterator") and hasattr(cls, "__len__")


def members(cls):
    for name in dir(cls):
        if name.startswith("__") or name in ("this", "thisown") or name.startswith("_kolta") or name.startswith("_swig"):
            continue
        attr = inspect.getattr_static(cls, name, None)
        if isinstance(attr, property):
            yield name, "prop"
        elif callable(attr) and GETTER.match(name) and not isinstance(attr, (staticmethod, classmethod)):
            yield name, "call"


def fetch(obj, name, kind):
    attr = getattr(obj, name)
    return attr if kind == "prop" else attr()


def find(modname, report, crashed):
    crashed = [tuple(c[:2]) for c in crashed]
    mod = importlib.import_module(modname)
    skip = NOT_BUILT.get(modname)
    for cname, cls in module_classes(mod):
        if is_std_container(cls) or (skip and skip.match(cname)) or (cname, None) in crashed:
            continue
        print(json.dumps({"try": [modname, cname, None]}), file=report, flush=True)
        try:
            obj = cls()
        except Exception:
            continue
        for name, kind in members(cls):
            if (cname, name) in crashed:
                continue
            print(json.dumps({"try": [modname, cname, name]}), file=report, flush=True)
            try:
                val = fetch(obj, name, kind)
            except Exception:
                continue
            if lent_items(val):
                print(json.dumps({"case": {"module": modname, "cls": cname, "member": name, "kind": kind}}),
                      file=report, flush=True)
        del obj
        gc.collect()


PLAIN = (bool, int, float, str, bytes, type(None))


def plain(v):
    if isinstance(v, PLAIN):
        return True
    return isinstance(v, (tuple, list)) and len(v) < 64 and all(plain(i) for i in v)


def reading(x):
    """What a script can read from x without arguments: its length, its items
    when they are plain values, and its plain-valued getters and members."""
    out = {}
    try:
        out["len"] = len(x)
        if out["len"] < 256:
            items = [x[i] for i in range(out["len"])]
            if all(plain(i) for i in items):
                out["items"] = items
    except Exception:
        pass
    for name, kind in members(type(x)):
        try:
            v = fetch(x, name, kind)
        except Exception:
            continue
        if plain(v):
            out[name] = v
    return out


def grow(x, r):
    """Appends to a lent vector, as a script filling a member table would;
    returns what its reading must then be, or None when it cannot grow."""
    if not hasattr(x, "push_back"):
        return None
    items = r.get("items") or []
    for v in ([items[0]] if items else []) + [1, 1.5, "x"]:
        try:
            x.push_back(v)
        except Exception:
            continue
        after = dict(r)
        after["len"] = r["len"] + 1
        if "items" in r:
            after["items"] = r["items"] + [x[len(x) - 1]]
        return after
    return None


def owner_of(case, mod):
    if "build" in case:
        scope = {"gc": gc}
        exec(case["build"], scope)
        return scope["build"]()
    return getattr(mod, case["cls"])()


def use(case):
    mod = importlib.import_module(case["module"])
    if case.get("kind") == "held":
        return held(case)
    if case.get("kind") == "keeps":
        # A kept argument: the reading made while every temporary still
        # lived against the one made after they are gone.
        scope = {"gc": gc}
        exec(case["build"], scope)
        keep = []
        want = scope["check"](scope["build"](keep))
        obj = scope["build"](None)
        gc.collect()
        got = scope["check"](obj)
        del obj, keep
        gc.collect()
        return None if got == want else "read %r after its arguments were dropped, %r before" % (got, want)
    owner = owner_of(case, mod)
    lent = lent_items(fetch(owner, case["member"], case["kind"]))
    if not lent:
        return "nothing lent any more"
    before = [reading(x) for x in lent]
    alive = weakref.ref(owner)
    del owner
    gc.collect()
    after = [reading(x) for x in lent]
    if after != before:
        return "read %r after its owner was dropped, %r before" % (after, before)
    if alive() is None:
        return "its owner was freed while what it lent is still in use"
    for x, r in zip(lent, before):
        want = grow(x, r)
        if want is not None and reading(x) != want:
            return "grew to %r, %r expected" % (reading(x), want)
    del lent
    gc.collect()
    return None


# Arguments a keeping constructor is tried with, in this order.
ARGUMENTS = ["ElementContainerMatrix", "ElementContainerArray", "ElementContainer", "HeaderBase"]


def find_keepers(modname, report, names):
    """For every class whose constructor keeps its argument, the first of
    ARGUMENTS it can be built on."""
    mod = importlib.import_module(modname)
    core = importlib.import_module("KoltaCore")
    for cname in names:
        cls = getattr(mod, cname, None)
        if not isinstance(cls, type) or cls.__module__ != modname:
            continue
        for aname in ARGUMENTS:
            print(json.dumps({"try": [modname, cname, aname]}), file=report, flush=True)
            try:
                cls(getattr(core, aname)())
            except Exception:
                continue
            gc.collect()
            print(json.dumps({"case": {"module": modname, "cls": cname, "arg": aname, "kind": "held"}}),
                  file=report, flush=True)
            break


def held(case):
    """The argument outlives the script's reference and dies with the object."""
    mod = importlib.import_module(case["module"])
    arg = getattr(importlib.import_module("KoltaCore"), case["arg"])()
    ref = weakref.ref(arg)
    obj = getattr(mod, case["cls"])(arg)
    del arg
    gc.collect()
    if ref() is None:
        return "the %s it was built on was freed while it lives" % case["arg"]
    del obj
    gc.collect()
    return None if ref() is None else "the %s it was built on outlived it" % case["arg"]


def main():
    mode, arg, path = sys.argv[1:4]
    with open(path, "a", buffering=1) as report:
        if mode == "find":
            find(arg, report, json.loads(sys.argv[4]) if len(sys.argv) > 4 else [])
        elif mode == "keepers":
            find_keepers(arg, report, json.loads(sys.argv[4]))
        else:
            with open(arg) as f:
                cases = json.load(f)
            for case in cases:
                print(json.dumps({"start": case["id"]}), file=report, flush=True)
                try:
                    problem = use(case)
                except Exception as e:
                    problem = "%s: %s" % (type(e).__name__, e)
                print(json.dumps({"done": case["id"], "problem": problem}), file=report, flush=True)
        print(json.dumps({"end": True}), file=report, flush=True)


if __name__ == "__main__":
    main()
