"""Fitting objects used out of the documented order, before their data, or
given None: each call refuses (an exception or its usual refusal) and the
interpreter lives on. Every case runs in a child interpreter whose freed
memory is overwritten, so a crash or a read of freed memory fails the case
instead of the run."""
import numpy as np

from childrun import run_child_code

PRELUDE = '''
import time
import KoltaCore as K, KoltaOptrell as O

def histogram(bins):
    ec = K.ElementContainer()
    x = [-5.0 + 10.0 * i / bins for i in range(bins + 1)]
    g = O.TulvGaussian()
    y = [g.eval(0.5 * (x[i] + x[i + 1]), [3.0, 0.5, 1.2]) + 0.5 for i in range(bins)]
    ec.Add("x", x, "meV"); ec.Add("y", y, "counts"); ec.Add("e", [0.1] * bins, "counts")
    ec.SetKeys("x", "y", "e")
    return ec

def settings(m, ec, iterations=1000):
    s = m.setDefaultParam(ec)
    s.add("functions", [O.TulvGaussian(), O.TulvConstant()])
    s.add("parameter values", [2.0, 0.0, 1.0, 0.0])
    s.add("link ids", [1.0, 2.0, 3.0, 4.0])
    s.add("lower bounds", [-100.0] * 4); s.add("upper bounds", [100.0] * 4)
    s.replace("max iterations", iterations)
    return s

def refuses(name, call, exc):
    try:
        r = call()
    except exc as e:
        print("refused", name, "|", e, flush=True)
    else:
        print("taken", name, r, flush=True)
'''


def child(code, timeout=120):
    r = run_child_code(PRELUDE + code, timeout=timeout)
    assert r.returncode == 0, "child ended with %s\n--- stdout\n%s\n--- stderr\n%s" % (
        r.returncode, r.stdout[-3000:], r.stderr[-3000:])
    return r


def refused(out, name, text=""):
    lines = [l for l in out.splitlines() if l.startswith(("refused " + name + " |", "taken " + name + " "))]
    assert lines, "%s: no line\n%s" % (name, out)
    assert lines[0].startswith("refused "), lines[0]
    assert text in lines[0], lines[0]


def test_a_failed_conversion_counts_as_none():
    r = child('''
small, large = histogram(4), histogram(40)
wide = O.TulvDomain(large, -5.0, 5.0)
m = O.TulvNewLevmar()
refuses("empty settings", lambda: m.toInnerForm(small, wide, O.TulvParamSet()), ValueError)
m.fit()
print("fit after empty", m.getFitResult(), m.isFitting())
s = settings(m, small)
print("check", m.checkParam(small, wide, s))
refuses("domain past its data", lambda: m.toInnerForm(small, wide, s), IndexError)
m.fit()
print("fit after wide", m.getFitResult(), m.isFitting())
refuses("eval", m.eval, RuntimeError)
md = O.TulvMultiDataLevmar()
refuses("multi empty settings", lambda: md.toInnerForm(K.ElementContainerArray(), [], O.TulvParamSet()), ValueError)
md.fit()
print("multi fit", md.getFitResult())
''')
    out = r.stdout
    refused(out, "empty settings", "capacity is below 2")
    refused(out, "domain past its data")
    refused(out, "eval", "no fit has been started")
    refused(out, "multi empty settings")
    assert "fit after empty -1 False" in out and "fit after wide -1 False" in out and "multi fit -1" in out
    assert "check False" in out
    assert r.stderr.count("toInnerForm must come first") == 3, r.stderr
    assert "the 0-th. domain runs to bin 39, beyond the 4 bins of its data" in r.stderr


def test_immutables_count_domains_before_building():
    r = child('''
a, b = histogram(30), histogram(20)
arr = K.ElementContainerArray(); arr.Add(a); arr.Add(b)
m = O.TulvMultiDataLevmar()
s = m.setDefaultParam(arr)
g, c = O.TulvGaussian(), O.TulvConstant()
s.add("functions", ([g, c], [g, c]))
s.add("parameter values", [2.0, 0.0, 1.0, 0.0]); s.add("link ids", [1.0, 2.0, 3.0, 4.0])
s.add("lower bounds", [-100.0] * 4); s.add("upper bounds", [100.0] * 4)
im = O.TulvLevmarImmutables()
refuses("one domain", lambda: im.toInnerForm(arr, [O.TulvDomain(a)], s), IndexError)
refuses("output after", im.output, RuntimeError)
data = im.toInnerForm(arr, [O.TulvDomain(a), O.TulvDomain(b), O.TulvDomain(a)], s)
print("points", im.args.nRef, data.getNumberOfSeries())
''')
    refused(r.stdout, "one domain", "fewer domains than histograms")
    refused(r.stdout, "output after", "toInnerForm must come first")
    assert "points 50 2" in r.stdout


def test_objects_before_their_data_name_the_missing_step():
    r = child('''
ec = histogram(50)
dom = O.TulvDomain(ec)
s = settings(O.TulvNewLevmar(), ec)
q, h, cmd = O.TulvConvergenceStat(50), O.TulvConvergenceStat(50), O.TulvFitCommand()
refuses("bare output", lambda: O.TulvLevmarImmutables().output(), RuntimeError)
im = O.TulvLevmarImmutables(ec, dom, s)
refuses("output", im.output, RuntimeError)
refuses("options", lambda: im.args.outputOptions(im.control), RuntimeError)
fit = O.TulvLevmarFit(im, q, cmd)
refuses("fit Run", fit.Run, RuntimeError)
refuses("fit Start", fit.Start, RuntimeError)
refuses("report Run", lambda: O.TulvReportConvergenceProcess(O.TulvLevmarImmutables(), q, h).Run(), RuntimeError)
refuses("report Start", lambda: O.TulvReportConvergenceProcess(im, q, h).Start(), RuntimeError)
refuses("no immutables", lambda: O.TulvLevmarFit(None, q, cmd), ValueError)
print("queues", q.size(), h.size())
# Converted after the fit object was made: the fit runs on the new shape.
im.toInnerForm(ec, dom, s)
refuses("no queue", lambda: O.TulvLevmarFit(im, None, cmd).Run(), RuntimeError)
fit.Run()
last = None
while q.size():
    last = q.pop()
print("fitted", repr(list(last.getVector("parameter values"))))
''')
    out = r.stdout
    for name in ("bare output", "output", "options"):
        refused(out, name, "toInnerForm must come first")
    for name in ("fit Run", "fit Start", "report Run", "report Start"):
        refused(out, name, "toInnerForm of the immutables must come first")
    refused(out, "no queue", "no convergence queue")
    refused(out, "no immutables", "no immutables")
    assert "queues 0 0" in out
    fitted = [l for l in out.splitlines() if l.startswith("fitted ")]
    assert fitted, out
    np.testing.assert_allclose(eval(fitted[0][len("fitted "):]), [3.0, 0.5, 1.2, 0.5], rtol=1e-6)


def test_threads_of_the_fitting_classes():
    r = child('''
ec = histogram(2000)
dom = O.TulvDomain(ec)
s = settings(O.TulvNewLevmar(), ec, iterations=100000)
s.replace("output interval", 1)
im = O.TulvLevmarImmutables()
im.toInnerForm(ec, dom, s)
q, h, cmd = O.TulvConvergenceStat(100), O.TulvConvergenceStat(100), O.TulvFitCommand()
print("never started", O.TulvLevmarFit(im, q, cmd).Cancel(),
      O.TulvReportConvergenceProcess(im, q, h).Cancel(), O.TulvSimulatedAnnealing().Cancel(),
      O.TulvLevmarFit(im, q, cmd).Join(), O.TulvLevmarFit(im, q, cmd).Detach())
f = O.TulvLevmarFit(im, q, cmd)
print("start", f.Start(), f.Start() != 0)
del f
r = O.TulvReportConvergenceProcess(im, O.TulvConvergenceStat(10), h)
r.Start(); r.Detach()
del r
a = O.TulvSimulatedAnnealing()
a.Start()
del a
a = O.TulvSimulatedAnnealing()
a.fit(); a.Start(); a.eval()
del a
a = O.TulvSimulatedAnnealing()
a.fit(); a.Start()
t0 = time.time(); a.Join()
print("joined", time.time() - t0 < 10)
print("done", flush=True)
''')
    out = r.stdout
    assert "never started 0 0 0 0 0" in out
    assert "start 0 True" in out
    assert "joined True" in out and "done" in out


def test_annealing_started_by_hand_then_dropped_again_and_again():
    # One such round in two used to end the interpreter.
    r = child('''
for i in range(30):
    a = O.TulvSimulatedAnnealing()
    a.fit(); a.Start(); a.eval()
    del a
print("lived")
''')
    assert "lived" in r.stdout


def test_none_and_foreign_objects():
    r = child('''
m = O.TulvModelSmallAngle()
refuses("layer", lambda: O.TulvModelLayer(None), ValueError)
refuses("dist", lambda: O.TulvModelDist(None), ValueError)
refuses("distribution", lambda: O.TulvModelDistribution(None).NewFirst(), ValueError)
refuses("dist GetAttr", lambda: O.TulvModelDist(m).GetAttr(None), TypeError)
refuses("distribution GetAttr", lambda: O.TulvModelDistribution(m).GetAttr(None), TypeError)
refuses("param GetXML", lambda: O.TulvModelParam().GetXML(None), TypeError)
other = O.TulvModelParamSet()
p = other.NewParam("kept")
O.TulvModelParamSet().DeleteParam(p)
loose = O.TulvModelParam()
O.TulvModelParamSet().DeleteParam(loose)
p.SetVal(2.5)
print("kept", p.GetName(), p.GetVal(), loose.GetVal())
for who in (O.TulvMatrixUtil(), O.TulvBSpline()):
    refuses("matrix " + type(who).__name__,
            lambda: who.outputMatrix(2, None, 0, 1, 0, 1, True, 3, True, True, 80), ValueError)
    refuses("user rows " + type(who).__name__,
            lambda: who.outputMatrixWithUsersRowHeader(2, None, [0, 1], 0, 1, 0, 1, True, 3, True, 80), ValueError)
d = O.TulvDomain()
refuses("conv importRes", lambda: O.TulvConvolutionByFFT().importRes(None, d), ValueError)
refuses("deconv importRes", lambda: O.TulvDeconvolutionByFFT().importRes(None, d), ValueError)
refuses("fit None", lambda: O.TulvLevmarFit(None, O.TulvConvergenceStat(5), O.TulvFitCommand()), ValueError)
c = O.TulvVectorGSLVectorConv()
print("gsl", c.gslVectorToVector(None), c.gslMatrixToMatrix(None))
ev = O.TulvFuncEvalBase()
refuses("eval", ev.eval, RuntimeError)
refuses("gradient", ev.gradient, RuntimeError)
refuses("set", lambda: ev.set([1.0]), RuntimeError)
# The raw-pointer row form is not offered to scripts at all.
print("gradientRows offered", hasattr(ev, "gradientRows"))
''')
    out = r.stdout
    for name in ("layer", "dist", "distribution"):
        refused(out, name, "no model")
    for name in ("dist GetAttr", "distribution GetAttr", "param GetXML"):
        refused(out, name, "XML element's text")
    for who in ("TulvMatrixUtil", "TulvBSpline"):
        refused(out, "matrix " + who, "0 <= rowFirst && rowFirst <m.size()")
        refused(out, "user rows " + who, "0 <= rowFirst && rowFirst <m.size()")
    refused(out, "conv importRes", "no resolution histogram")
    refused(out, "deconv importRes", "no resolution histogram")
    refused(out, "fit None", "no immutables")
    assert out.count("Error: the parameter to delete is not in this set") == 2
    assert "kept kept 2.5 0.0" in out
    assert "gsl None None" in out
    for name in ("eval", "gradient", "set"):
        refused(out, name, "made without data")
    assert "gradientRows offered False" in out
