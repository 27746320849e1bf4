"""Calls that run without the interpreter lock mark the objects they work on;
another Python thread that would change one meanwhile gets RuntimeError
instead of killing the process. Each script runs in a child interpreter
whose freed memory is overwritten, so a crash or a read of freed memory
fails the case; the call each thread makes is repeated until one change
fell inside a running call."""
from childrun import assert_child_ok

# The child: a worker thread repeats the lock-free call until told to stop;
# the main thread repeats the change, counting refusals, until one was
# refused (or a few seconds passed).
RACE = '''
import threading, time
import numpy as np
import KoltaCore as K
import KoltaSansred as S

stop = threading.Event()
state = {"calls": 0, "inside": False}
def worker(call):
    while not stop.is_set():
        state["inside"] = True
        call()
        state["inside"] = False
        state["calls"] += 1

def race(call, change):
    """(refused, changes that went through, calls made, refusal texts)."""
    state["calls"] = 0
    t = threading.Thread(target=worker, args=(call,))
    t.start()
    refused, done, messages = 0, 0, set()
    end = time.monotonic() + 20
    while refused == 0 and time.monotonic() < end:
        time.sleep(0.0005)
        if state["calls"] == 0 or not state["inside"]:
            continue
        try:
            change()
            done += 1
        except RuntimeError as e:
            refused += 1
            text = str(e)
            messages.add(text.split(":")[0] + ": ... in use by " + text.split("in use by ")[1].split(" ")[0])
    stop.set()
    t.join()
    stop.clear()
    return refused, done, state["calls"], sorted(messages)
'''


def test_histogram_fill_refuses_a_swap_or_set_of_what_it_reads():
    out = assert_child_ok(RACE + '''
n = 100
edges = K.VecDouble([float(i) for i in range(n + 1)])
h = K.GslHistogram(edges, n + 1, 2)
events = K.VecDouble((np.arange(2000000) % n + 0.5).tolist())
other = K.VecDouble([0.5] * 10)
r = race(lambda: h.Increment(events, 0), lambda: events.swap(other))
print("swap", r[0] > 0, r[2] > 0, r[3])
edges2 = K.VecDouble([float(i) for i in range(n + 1)])
r = race(lambda: h.Increment(events, 1), lambda: h.Set(edges2, n + 1))
print("set", r[0] > 0, r[3])
# Marks end with the calls: both changes go through now.
events.swap(other)
events.swap(other)
if len(events) < len(other):  # a swap that went through between two calls
    events.swap(other)
h.Reset()
h.Increment(events, 0)
print("after", sum(h.PutHistogramList()), len(events))
''')
    assert "swap True True ['VecDouble_swap: ... in use by GslHistogram_Increment']" in out
    assert "set True ['GslHistogram_Set: ... in use by GslHistogram_Increment']" in out
    assert "after 2000000.0 2000000" in out


def test_transmittance_execute_refuses_an_erase_of_its_matrix():
    out = assert_child_ok(RACE + '''
lamb = [1.0 + 0.01 * i for i in range(400)]
ecm = K.ElementContainerMatrix()
for a in range(40):
    arr = K.ElementContainerArray()
    for p in range(40):
        ec = K.ElementContainer()
        ec.Add("Lamb", lamb)
        ec.Add("Intensity", [10.0] * len(lamb))
        ec.Add("Error", [1.0] * len(lamb))
        ec.SetKeys("Lamb", "Intensity", "Error")
        ec.AddToHeader("PixelPolarAngle", K.VecDouble([0.0, 0.5]))
        arr.Add(ec)
    ecm.Add(arr)
t = S.TransmittanceCorrection(ecm)
t.SetParameters([1.0, 0.0, 0.0], [], "exp")
first = ecm.PutPointer(3)
r1 = race(t.Execute, lambda: first.erase())
print("child", r1[0] > 0, r1[2] > 0, r1[3])
r2 = race(t.Execute, lambda: ecm.erase())
print("matrix", r2[0] > 0, r2[3])
# A change that went through fell between two calls, never inside one.
print("sizes", r1[1] + r2[1] == 0, ecm.PutSize(), first.PutSize())
''')
    lines = {line.split()[0]: line for line in out.splitlines() if line.split()}
    assert lines["child"].startswith("child True True ['") and lines["matrix"].startswith("matrix True ['"), out
    for key in ("child", "matrix"):
        assert "_erase: ... in use by TransmittanceCorrection_Execute']" in lines[key], out
    assert "sizes True 40 40" in out or "sizes False" in out
