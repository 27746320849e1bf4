"""TulvDomain from Python against numpy on 10^6+1 non-uniform boundaries, and
the convergence queue between two Python threads against queue.Queue."""
import queue
import threading
import time

import numpy as np

import KoltaCore as K
import KoltaOptrell as O
from benchtime import best_time


def main():
    rng = np.random.default_rng(7)
    x = np.cumsum(rng.uniform(0.01, 1.0, 1000001))
    ec = K.ElementContainer()
    ec.Add("x", K.VecDouble(x.tolist()), "meV")
    ec.Add("y", K.VecDouble([1.0] * (len(x) - 1)), "counts")
    ec.Add("e", K.VecDouble([1.0] * (len(x) - 1)), "counts")
    ec.SetKeys("x", "y", "e")
    d = O.TulvDomain(ec)
    q = rng.uniform(x[0], x[-1], 1000000)
    ql = q.tolist()

    t_near = best_time(lambda: [d.nearest(v) for v in ql], 1)
    t_sect = best_time(lambda: [d.section_search(v) for v in ql], 1)
    t_np = best_time(lambda: np.searchsorted(x, q, side="right"), 3)
    print(f"nearest, 10^6 calls from Python        {t_near:8.3f} s")
    print(f"section_search, 10^6 calls from Python {t_sect:8.3f} s")
    print(f"numpy.searchsorted, one call           {t_np:8.3f} s   ratio {t_sect / t_np:8.1f}")

    arrays = {
        "getBin": (lambda: np.asarray(d.getBin()), lambda: x[0:].copy()),
        "createXC": (lambda: np.asarray(d.createXC()), lambda: 0.5 * (x[:-1] + x[1:])),
        "getXL": (lambda: np.asarray(d.getXL()), lambda: x[:-1].copy()),
        "createDividingPoints": (lambda: np.asarray(d.createDividingPoints(0.25)),
                                 lambda: 0.75 * x[:-1] + 0.25 * x[1:]),
    }
    for name, (ours, peer) in arrays.items():
        a, b = best_time(ours, 3), best_time(peer, 3)
        print(f"{name:22s} with round trip to numpy {a:8.4f} s  numpy {b:8.4f} s  ratio {a / b:6.2f}")

    n = 20000
    snap = O.TulvParamSet()
    for k in ["iteration count", "termination stat", "function evaluations", "Jacobian evaluations",
              "linear systems solved", "iteration time"]:
        snap.add(k, 3)
    for k in ["R factor", "residual error norm", "gradiend norm", "param diff norm", "mu ratio"]:
        snap.add(k, 1.0)
    for k in ["parameter values", "link ids", "param errors"]:
        snap.add(k, (0.5,) * 6)
    snap.add("covariance matrix", [[0.5] * 6] * 6)
    as_dict = {k: 1.0 for k in range(15)}

    def pairs(push, pop):
        t = threading.Thread(target=lambda: [push() for _ in range(n)])
        t0 = time.perf_counter()
        t.start()
        for _ in range(n):
            pop()
        t.join()
        return time.perf_counter() - t0

    cs = O.TulvConvergenceStat(1 << 20)
    ours = pairs(lambda: cs.push(snap), cs.pop)
    qq = queue.Queue()
    peer = pairs(lambda: qq.put(dict(as_dict)), qq.get)
    print(f"queue pairs from Python: TulvConvergenceStat {n / ours:10.0f}/s  queue.Queue {n / peer:10.0f}/s  "
          f"time ratio {ours / peer:5.2f}")


if __name__ == "__main__":
    main()
