"""A matrix of spectra there and back between two processes on loopback,
against multiprocessing.connection with pickle protocol 5 and out-of-band
NumPy buffers carrying the same doubles.

    bench_exchange.py [--mb SIZE] [--spectra N] [--rounds R]

The payload is SIZE MB (default 100) of x, y and e in N spectra (default
10^4). Figures: payload MB/s of the round trip (send there, receive back),
best and median of R rounds, and the ratio to the peer.
"""
import argparse
import pickle
import socket
import statistics
import subprocess
import sys
import time
from multiprocessing.connection import Client, Listener

import numpy as np

import KoltaCore as K
import KoltaPyxchange as px

WORKER = """
import sys, KoltaCore as K, KoltaPyxchange as px
remote = px.ASIO_remote(int(sys.argv[1]))
sne = px.SerialNeutronExchanger(remote)
for _ in range(int(sys.argv[2])):
    m = K.ElementContainerMatrix()
    sne.Receive(m)
    sne.Transmit(m)
"""

PEER = """
import sys, pickle
from multiprocessing.connection import Listener
with Listener(("127.0.0.1", int(sys.argv[1])), authkey=b"bench") as l:
    with l.accept() as c:
        for _ in range(int(sys.argv[2])):
            n = c.recv()
            bufs = [c.recv_bytes() for _ in range(n)]
            head = c.recv_bytes()
            obj = pickle.loads(head, buffers=bufs)
            out = []
            head = pickle.dumps(obj, protocol=5, buffer_callback=out.append)
            c.send(len(out))
            for b in out:
                c.send_bytes(b.raw())
            c.send_bytes(head)
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def make_matrix(spectra, bins):
    m = K.ElementContainerMatrix()
    per_array = 100
    x = K.VecDouble(list(np.arange(bins + 1, dtype=float)))
    for a in range(spectra // per_array):
        arr = K.ElementContainerArray()
        for s in range(per_array):
            ec = K.ElementContainer()
            ec.Add("x", x)
            ec.Add("y", K.VecDouble([float(a + s)] * bins))
            ec.Add("e", K.VecDouble([1.0] * bins))
            ec.SetKeys("x", "y", "e")
            arr.Add(ec)
        m.Add(arr)
    return m


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mb", type=float, default=100)
    ap.add_argument("--spectra", type=int, default=10000)
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    bins = int(args.mb * 1e6 / (args.spectra * 3 * 8))
    payload = args.spectra * (3 * bins + 1) * 8 / 1e6

    m = make_matrix(args.spectra, bins)
    port = free_port()
    worker = subprocess.Popen([sys.executable, "-c", WORKER, str(port), str(args.rounds)])
    for _ in range(500):
        local = px.ASIO_local("127.0.0.1", str(port))
        if local.stat():
            break
        time.sleep(0.01)
    sne = px.SerialNeutronExchanger(local)
    ours = []
    for _ in range(args.rounds):
        back = K.ElementContainerMatrix()
        t0 = time.perf_counter()
        sne.Transmit(m)
        assert sne.Receive(back)
        ours.append(time.perf_counter() - t0)
    worker.wait()
    del back, m

    arrays = {"x": np.tile(np.arange(bins + 1, dtype=float), (args.spectra, 1)),
              "y": np.ones((args.spectra, bins)), "e": np.ones((args.spectra, bins))}
    pport = free_port()
    peer = subprocess.Popen([sys.executable, "-c", PEER, str(pport), str(args.rounds)])
    for _ in range(500):
        try:
            conn = Client(("127.0.0.1", pport), authkey=b"bench")
            break
        except OSError:
            time.sleep(0.01)
    theirs = []
    for _ in range(args.rounds):
        t0 = time.perf_counter()
        out = []
        head = pickle.dumps(arrays, protocol=5, buffer_callback=out.append)
        conn.send(len(out))
        for b in out:
            conn.send_bytes(b.raw())
        conn.send_bytes(head)
        n = conn.recv()
        bufs = [conn.recv_bytes() for _ in range(n)]
        got = pickle.loads(conn.recv_bytes(), buffers=bufs)
        theirs.append(time.perf_counter() - t0)
    assert got["y"].shape == (args.spectra, bins)
    conn.close()
    peer.wait()

    def rate(ts):
        return 2 * payload / min(ts), 2 * payload / statistics.median(ts)

    ob, om = rate(ours)
    tb, tm = rate(theirs)
    print("payload %.1f MB, %d spectra x %d bins, %d rounds, there and back" % (payload, args.spectra, bins, args.rounds))
    print("%-38s best %8.1f MB/s  median %8.1f MB/s" % ("SerialNeutronExchanger", ob, om))
    print("%-38s best %8.1f MB/s  median %8.1f MB/s" % ("multiprocessing.connection pickle 5", tb, tm))
    print("ratio (ours / peer), best %.2f  median %.2f" % (ob / tb, om / tm))


if __name__ == "__main__":
    main()
