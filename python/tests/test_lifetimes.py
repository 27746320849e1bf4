"""What a module lends stays valid after the script drops its owner.

The walk builds every class it can build without arguments, reads every
member that hands out a pointer or reference into its object, drops the
object, collects garbage and uses what it got, in child interpreters whose
allocator fills freed memory at once (so reading it shows every run). Every
constructor the interface files declare as keeping is built on a default
container, which must outlive the script's reference and die with the
object. Objects the walk cannot build without arguments, and keeping calls
whose arguments are not plain containers, are in the tables below.
"""
import json
import os
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
WALK = os.path.join(HERE, "lifetimes_walk.py")
MODULES = ["KoltaCore", "KoltaYXA", "KoltaVelkaris", "KoltaOptrell", "KoltaSansred", "KoltaWEXAtools",
           "KoltaJOV", "KoltaPirun", "KoltaKWO", "KoltaPyxchange"]
FREED_FILLED = "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165"
BATCH = 60

# Lenders the walk must find: a walk that finds none of them has lost its way.
MUST_FIND = [
    ("KoltaYXA", "YxaScatAbsoBodyManager", "wallInfo"),
    ("KoltaYXA", "YxaScatAbsoBodyManager", "detectorInfo"),
    ("KoltaYXA", "YxaScatAbsoBodyManager", "_Xtable_name"),
    ("KoltaYXA", "ScatAbsoInfo", "atomname"),
    ("KoltaYXA", "ScatAbsoInfo", "atomDensityRatio"),
    ("KoltaYXA", "T0TreatToolsBase", "_RangeSingleTimeSlice"),
    ("KoltaYXA", "T0TreatToolsBase", "MeasClockSliced"),
    ("KoltaVelkaris", "VelkarisKwistelCounter", "ABphases"),
    ("KoltaVelkaris", "VelkarisKwistelCounter", "ConditionRange"),
    ("KoltaVelkaris", "VelkarisKwistelCounter", "CyclicRegion"),
    ("KoltaVelkaris", "VelkarisEventDataMonitorContainer", "LeftDiffClockTable"),
    ("KoltaVelkaris", "VelkarisEventDataMonitorContainer", "T0bEventOffsets"),
    ("KoltaVelkaris", "WiringInfoEditorBase", "_ignoreModuleType"),
    ("KoltaVelkaris", "VelkarisFilterKwistel", "filterPulseIdList"),
    ("KoltaSansred", "SASDetectorInfoEditorRPMT", "SASTAG"),
    # keeping constructors, tried on a default container
    ("KoltaSansred", "DetectorEffiCorrection", None),
    ("KoltaVelkaris", "VelkarisSetMask", None),
]

# Objects the walk cannot build without arguments; build() makes the owner
# with every temporary local to it.
BUILT_BY_HAND = [
    {"module": "KoltaOptrell", "cls": "TulvFuncEvalBase", "member": "bounds", "kind": "prop", "build": """
import KoltaCore as K, KoltaOptrell as O
def build():
    ec = K.ElementContainer()
    ec.Add("x", [float(i) for i in range(11)], "meV")
    ec.Add("y", [1.0] * 10, "c")
    ec.Add("e", [1.0] * 10, "c")
    ec.SetKeys("x", "y", "e")
    return O.TulvFuncEvalBase(False, 1, [O.TulvConstant()], ec, O.TulvDomain(ec, 0.0, 10.0))
"""},
    {"module": "KoltaSansred", "cls": "DetectorEffiCorrection", "member": "PutTarget", "kind": "call", "build": """
import KoltaCore as K, KoltaSansred as S
def build():
    ecm = K.ElementContainerMatrix()
    eca = K.ElementContainerArray()
    eca.Add(K.ElementContainer())
    ecm.Add(eca)
    return S.DetectorEffiCorrection(ecm)
"""},
]

# Constructors and setters that keep an argument: check() reads through the
# kept argument; build(keep) appends its temporaries to keep when given one.
KEEPS = [
    {"module": "KoltaOptrell", "name": "TulvModelDist(model)", "build": """
import KoltaOptrell as O
def build(keep):
    m = O.TulvModel()
    d = O.TulvModelDist(m)
    if keep is not None:
        keep.append(m)
    return d
def check(d):
    d.SetKind(3)
    p = d.GetParam2()
    return (d.GetKind(), p is not None)
"""},
    {"module": "KoltaOptrell", "name": "TulvFuncEvalBase(funcs, src, domain)", "build": """
import KoltaCore as K, KoltaOptrell as O
def build(keep):
    ec = K.ElementContainer()
    ec.Add("x", [float(i) for i in range(11)], "meV")
    ec.Add("y", [1.0] * 10, "c")
    ec.Add("e", [2.0] * 10, "c")
    ec.SetKeys("x", "y", "e")
    funcs = [O.TulvConstant()]
    dom = O.TulvDomain(ec, 0.0, 10.0)
    ev = O.TulvFuncEvalBase(False, 1, funcs, ec, dom)
    if keep is not None:
        keep.extend([ec, funcs, dom])
    return ev
def check(ev):
    ev.set([3.0])
    return (list(ev.getWeight()), list(ev.eval()), tuple(ev.bounds))
"""},
    {"module": "KoltaOptrell", "name": "TulvLevmarFit(im, stat, command).Run()", "build": """
import KoltaCore as K, KoltaOptrell as O
def build(keep):
    ec = K.ElementContainer()
    ec.Add("x", [float(i) for i in range(11)], "meV")
    ec.Add("y", [3.0 + 0.1 * (i % 2) for i in range(10)], "c")
    ec.Add("e", [1.0] * 10, "c")
    ec.SetKeys("x", "y", "e")
    dom = O.TulvDomain(ec, 0.0, 10.0)
    m = O.TulvNewLevmar()
    s = m.setDefaultParam(ec)
    s.add("functions", [O.TulvConstant()])
    s.add("parameter values", [1.0])
    s.add("link ids", [1.0])
    s.add("lower bounds", [-1e3])
    s.add("upper bounds", [1e3])
    s.replace("constrain", 1)
    s.replace("max iterations", 50)
    im = O.TulvLevmarImmutables(ec, dom, s)
    im.toInnerForm(ec, dom, s)
    q, hist = O.TulvConvergenceStat(50), O.TulvConvergenceStat(50)
    fit = O.TulvLevmarFit(im, q, O.TulvFitCommand())
    report = O.TulvReportConvergenceProcess(im, q, hist)
    if keep is not None:
        keep.extend([ec, dom, m, s, im, q, hist])
    return fit, report, hist
def check(objs):
    fit, report, hist = objs
    fit.Run()
    report.Run()
    last = hist.referLatestStat()
    return (last.getInt4("iteration count"), last.getInt4("termination stat"))
"""},
    {"module": "KoltaSansred", "name": "DetectorEffiCorrection(ecm).PutTarget()", "build": """
import KoltaCore as K, KoltaSansred as S
def build(keep):
    ecm = K.ElementContainerMatrix()
    eca = K.ElementContainerArray()
    ec = K.ElementContainer()
    ec.Add("x", [0.0, 1.0, 2.0], "m")
    ec.Add("y", [5.0, 6.0], "c")
    eca.Add(ec)
    ecm.Add(eca)
    c = S.DetectorEffiCorrection(ecm)
    if keep is not None:
        keep.append(c)
    return c.PutTarget()
def check(t):
    return list(t.PutPointer(0).PutPointer(0).PutY())
"""},
]


def child_env(**extra):
    """The children import the modules this process imported."""
    import KoltaCore
    env = dict(os.environ, **extra)
    env["PYTHONPATH"] = os.pathsep.join([os.path.dirname(KoltaCore.__file__)] + env.get("PYTHONPATH", "").split(os.pathsep))
    return env


def run_child(args, env=None, timeout=120):
    """Runs the walk; returns (report lines, exit status, "timeout" for a child
    that had to be stopped)."""
    env = env or child_env()
    with tempfile.NamedTemporaryFile("r", suffix=".jsonl", delete=False) as f:
        path = f.name
    try:
        try:
            status = subprocess.run([sys.executable, WALK] + args[:2] + [path] + args[2:], env=env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                    timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            status = "timeout"
        with open(path) as f:
            lines = [json.loads(line) for line in f if line.strip()]
        return lines, status
    finally:
        os.unlink(path)


def find_cases(modname):
    """(cases, members whose mere reading crashed the child)."""
    crashed = []
    while True:
        lines, status = run_child(["find", modname, json.dumps(crashed)])
        cases = [l["case"] for l in lines if "case" in l]
        if lines and "end" in lines[-1]:
            return cases, crashed
        tries = [l["try"] for l in lines if "try" in l]
        assert tries and len(crashed) < 20, "the walk of %s stopped (status %s) before any member" % (modname, status)
        crashed.append(tries[-1][1:] + [status])


def use_cases(cases, env):
    """Problems found, by case id; a case during which the child died is one."""
    problems = {}
    rest = list(cases)
    while rest:
        with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False) as f:
            json.dump(rest, f)
            path = f.name
        try:
            lines, status = run_child(["use", path], env=env)
        finally:
            os.unlink(path)
        done = {l["done"]: l["problem"] for l in lines if "done" in l}
        problems.update({k: v for k, v in done.items() if v})
        if lines and "end" in lines[-1]:
            break
        started = [l["start"] for l in lines if "start" in l]
        if not started or started[-1] in done:
            problems["(batch)"] = "the child stopped with status %s outside a case" % status
            break
        problems[started[-1]] = "the child died with status %s" % status
        ids = [c["id"] for c in rest]
        rest = rest[ids.index(started[-1]) + 1:]
    return problems


def label(case):
    if "arg" in case:
        return "%s.%s(%s)" % (case["module"], case["cls"], case["arg"])
    return case.get("name") or "%s.%s.%s" % (case["module"], case["cls"], case["member"])


def keeping_constructors():
    """Classes whose constructor the interface files declare as keeping."""
    from test_keepalive_declarations import declarations, python_names
    found, aliases, renames = declarations()
    names = set()
    for target, code, _ in found:
        classes, method = python_names(target, aliases, renames)
        if method == "__init__" and "_kolta_keep(" in code:
            names |= classes
    return sorted(names)


def find_keepers(modname, names):
    lines, status = run_child(["keepers", modname, json.dumps(names)])
    assert lines and "end" in lines[-1], "trying the keeping constructors of %s stopped (status %s) at %s" % (
        modname, status, lines[-1] if lines else None)
    return [l["case"] for l in lines if "case" in l]


@pytest.fixture(scope="module")
def found():
    names = keeping_constructors()
    with ThreadPoolExecutor(max_workers=3) as pool:
        results = dict(zip(MODULES, pool.map(find_cases, MODULES)))
        keepers = pool.map(lambda m: find_keepers(m, names), MODULES)
        for m, cases in zip(MODULES, keepers):
            results[m][0].extend(cases)
    return results


def test_the_walk_finds_the_known_lenders(found):
    seen = {(c["module"], c["cls"], c.get("member")) for cases, _ in found.values() for c in cases}
    missing = [m for m in MUST_FIND if m not in seen]
    assert not missing, "the walk no longer finds %s" % missing


def test_reading_a_member_of_a_fresh_object_does_not_crash(found):
    crashed = {m: c for m, (_, c) in found.items() if c}
    assert not crashed, "reading these members of a default object killed or stopped the interpreter: %s" % crashed


def test_what_is_lent_outlives_its_owner_and_what_is_kept_outlives_the_script(found):
    cases = [dict(c) for cases, _ in found.values() for c in cases] + [dict(c) for c in BUILT_BY_HAND]
    cases += [dict(c, kind="keeps") for c in KEEPS]
    for i, c in enumerate(cases):
        c["id"] = "%d %s" % (i, label(c))
    env = child_env(GLIBC_TUNABLES=FREED_FILLED)
    batches = [cases[i:i + BATCH] for i in range(0, len(cases), BATCH)]
    with ThreadPoolExecutor(max_workers=3) as pool:
        problems = {}
        for p in pool.map(lambda b: use_cases(b, env), batches):
            problems.update(p)
    assert len(cases) > len(MUST_FIND) + len(KEEPS)
    assert not problems, "\n".join("%s: %s" % kv for kv in sorted(problems.items()))
