"""Every module hands out the core's classes as the core's own Python types,
and the core's destructors free them, even when they live until the very end
of the interpreter (held in a reference cycle, collected late), whichever
module was loaded first and whichever module made them."""
import os
import subprocess
import sys
import textwrap

import pytest

import KoltaCore

MODULES = ["KoltaYXA", "KoltaVelkaris", "KoltaOptrell", "KoltaSansred", "KoltaWEXAtools", "KoltaJOV",
           "KoltaPyxchange", "KoltaPirun", "KoltaKWO"]

CONTAINERS = """
    import KoltaCore as K

    def spectrum(n=6, xkey="x"):
        ec = K.ElementContainer()
        ec.Add(xkey, [float(i) for i in range(n + 1)], "meV")
        ec.Add("y", [1.0 + i for i in range(n)], "counts")
        ec.Add("e", [1.0] * n, "counts")
        ec.SetKeys(xkey, "y", "e")
        ec.AddToHeader("MASKED", 0)
        return ec

    def matrix():
        m = K.ElementContainerMatrix()
        a = K.ElementContainerArray()
        a.AddToHeader("MASKED", 0)
        a.Add(spectrum())
        a.Add(spectrum())
        m.Add(a)
        return m
"""

# Objects in a cycle survive until the interpreter's last collection, after
# the modules themselves have been taken apart.
TO_THE_END = """
    class _Keep:
        pass

    _keep = _Keep()
    _keep.cycle = _keep
    _keep.items = keep
    del keep
    print("script done")
"""

# What each module hands out of the core's classes, made by that module.
MADE_BY_MODULE = {
    "KoltaOptrell": """
        import numpy as np
        g = X.TulvGaussian()
        arr = K.ElementContainerArray()
        for shift in (0.0, 0.3):
            edges = np.linspace(-5.0, 5.0, 61)
            xc = 0.5 * (edges[1:] + edges[:-1])
            ec = K.ElementContainer()
            ec.Add("x", [float(v) for v in edges], "meV")
            ec.Add("y", [g.eval(v, [40.0, shift, 1.0]) + 2.0 for v in xc], "counts")
            ec.Add("e", [0.2] * 60, "counts")
            ec.SetKeys("x", "y", "e")
            arr.Add(ec)
        fit = X.TulvPeakFit(arr(0), X.NEW_LEVMAR)
        multi = X.TulvMultiDataPeakFit(arr, "Multi Data Levmar")
        for op, funcs in ((fit, "g+c"), (multi, ["g+c", "g+c"])):
            op.setParam("functions", funcs)
            op.setParam("parameter values", [30.0, 0.1, 1.5, 1.0])
            op.setParam("link ids", [1.0, 2.0, 3.0, 4.0])
            op.setParam("lower bounds", [-100.0] * 4)
            op.setParam("upper bounds", [100.0] * 4)
            op.execute()
        keep = [fit.getResult(), fit.getResultComponents(), multi.getResult(), multi.getResult(1),
                multi.getResultComponents(0), X.TulvVectorArrayConv().arrayToVector([1.0, 2.0], 2)]
        types = [K.ElementContainer, K.ElementContainerArray, K.ElementContainerArray, K.ElementContainer,
                 K.ElementContainerArray, K.VecDouble]
    """,
    "KoltaYXA": """
        average = X.AverageElementContainerMatrix(matrix())
        keep = [average.GetAverage(), average.GetSum()]
        types = [K.ElementContainer, K.ElementContainer]
    """,
    "KoltaVelkaris": """
        keep = [X.VanadiumToolsChoppers().SummationEnergyRegion(matrix(), 0.0, 6.0)]
        types = [K.ElementContainer]
    """,
    "KoltaWEXAtools": """
        keep = [X.ElementContainerUtility().GetAverage(matrix(), K.VecInt4([0]), K.VecInt4([0, 1]))]
        types = [K.ElementContainer]
    """,
}


def run_child(script):
    env = dict(os.environ)
    here = os.path.dirname(os.path.abspath(KoltaCore.__file__))
    env["PYTHONPATH"] = os.pathsep.join([here] + [p for p in env.get("PYTHONPATH", "").split(os.pathsep) if p])
    r = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, env=env, timeout=300)
    return r.returncode, r.stdout + r.stderr


def assert_clean_end(code, output):
    assert code == 0, output
    assert "script done" in output, output
    assert "memory leak" not in output and "no destructor" not in output, output


@pytest.mark.parametrize("module", MODULES)
def test_core_objects_outlive_a_module_loaded_first(module):
    # The other module owns the type table; the core's objects still find
    # the core's destructors at the end.
    script = "import " + module + "\n" + textwrap.dedent(CONTAINERS) + textwrap.dedent("""
        keep = [spectrum(), matrix(), K.ElementContainerArray(), K.VecDouble([1.0]), K.HeaderBase()]
    """) + textwrap.dedent(TO_THE_END)
    assert_clean_end(*run_child(script))


@pytest.mark.parametrize("module", sorted(MADE_BY_MODULE))
def test_core_classes_made_by_a_module_are_the_cores_own(module):
    # The core is loaded first; the module makes the objects.
    script = textwrap.dedent(CONTAINERS) + "import " + module + " as X\n" + textwrap.dedent(MADE_BY_MODULE[module]) + \
        textwrap.dedent("""
        got = [type(o) for o in keep]
        assert got == types, got
    """) + textwrap.dedent(TO_THE_END)
    assert_clean_end(*run_child(script))
