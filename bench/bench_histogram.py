"""GslHistogram filling against numpy histogramming of the same events and edges.

Events are spread over many histograms of many bins, as an event converter
fills one histogram per pixel. GslHistogram is filled by two script threads,
each adding its half of every histogram's events to its own copy (the vector
Increment releases the interpreter lock). numpy runs single-threaded, as it
does; every numpy variant is timed and the ratio is taken against the fastest.

    bench_histogram.py [--events N] [--hists H] [--bins B] [--threads T] [--edges linear|sqrt]
"""
import argparse
import threading
import time

import numpy as np

import KoltaCore as K


def make_edges(kind, bins):
    if kind == "linear":
        return np.linspace(0.0, 20000.0, bins + 1)
    # Uneven edges: no arithmetic guess hits, every event is found by bisection.
    return np.sqrt(np.linspace(0.0, 20000.0**2, bins + 1))


def fill_gsl(hists, parts, threads):
    def work(t):
        for h, p in zip(hists, parts):
            h.Increment(p[t], t)

    workers = [threading.Thread(target=work, args=(t,)) for t in range(threads)]
    start = time.perf_counter()
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    return time.perf_counter() - start


def numpy_per_call(events, edges, m):
    start = time.perf_counter()
    out = [np.histogram(events[i * m:(i + 1) * m], bins=edges)[0] for i in range(len(events) // m)]
    return time.perf_counter() - start, out


def numpy_per_call_range(events, edges, m):
    # numpy's own arithmetic path for evenly spaced edges.
    lo, hi, n = edges[0], edges[-1], len(edges) - 1
    start = time.perf_counter()
    out = [np.histogram(events[i * m:(i + 1) * m], bins=n, range=(lo, hi))[0] for i in range(len(events) // m)]
    return time.perf_counter() - start, out


def numpy_computed_bins(events, edges, m, hists, use_add_at):
    nb = len(edges) - 1
    start = time.perf_counter()
    idx = np.searchsorted(edges, events, side="right") - 1
    ok = (idx >= 0) & (idx < nb)
    flat = (np.arange(len(events)) // m * nb + idx)[ok]
    if use_add_at:
        counts = np.zeros(hists * nb)
        np.add.at(counts, flat, 1.0)
    else:
        counts = np.bincount(flat, minlength=hists * nb).astype(np.float64)
    return time.perf_counter() - start, counts.reshape(hists, nb)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--events", type=int, default=10**8)
    ap.add_argument("--hists", type=int, default=10**4)
    ap.add_argument("--bins", type=int, default=4000)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--edges", choices=["linear", "sqrt"], default="linear")
    ap.add_argument("--skip-add-at", action="store_true", help="np.add.at is the slowest peer")
    a = ap.parse_args()

    m = a.events // a.hists
    n_events = m * a.hists
    edges = make_edges(a.edges, a.bins)
    rng = np.random.default_rng(12345)
    # A few events fall outside the edges, as in real data.
    events = rng.uniform(edges[0] - 100.0, edges[-1] + 100.0, n_events)

    edge_vec = K.VecDouble(edges.tolist())
    hists = [K.GslHistogram(edge_vec, len(edges), a.threads) for _ in range(a.hists)]
    cut = [m * t // a.threads for t in range(a.threads + 1)]
    parts = []
    for i in range(a.hists):
        ev = events[i * m:(i + 1) * m]
        parts.append([K.VecDouble(ev[cut[t]:cut[t + 1]].tolist()) for t in range(a.threads)])

    t_gsl = fill_gsl(hists, parts, a.threads)
    del parts

    peers = {}
    t, per_call = numpy_per_call(events, edges, m)
    peers["np.histogram(edges) per histogram"] = t
    if a.edges == "linear":
        t, per_range = numpy_per_call_range(events, edges, m)
        peers["np.histogram(bins, range) per histogram"] = t
        assert all(np.array_equal(x, y) for x, y in zip(per_call, per_range))
    t, by_bincount = numpy_computed_bins(events, edges, m, a.hists, use_add_at=False)
    peers["searchsorted + np.bincount, all events"] = t
    if not a.skip_add_at:
        t, by_add_at = numpy_computed_bins(events, edges, m, a.hists, use_add_at=True)
        peers["searchsorted + np.add.at, all events"] = t
        assert np.array_equal(by_add_at, by_bincount)

    # Same counts, bin for bin, in every histogram.
    for i, h in enumerate(hists):
        got = np.asarray(h.PutHistogram())
        assert np.array_equal(got, per_call[i]) and np.array_equal(got, by_bincount[i]), f"histogram {i} differs"

    print(f"{n_events:.3g} events into {a.hists} histograms of {a.bins} {a.edges} bins")
    rate = n_events / t_gsl
    print(f"  GslHistogram, {a.threads} threads: {t_gsl:8.3f} s  {rate / 1e6:9.1f} M events/s")
    for name, t in peers.items():
        print(f"  {name:<42} {t:8.3f} s  {n_events / t / 1e6:9.1f} M events/s  ratio {t / t_gsl:6.1f}")
    best = min(peers.values())
    print(f"  ratio against the fastest numpy: {best / t_gsl:.1f} (target >= 3)")


if __name__ == "__main__":
    main()
