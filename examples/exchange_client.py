"""Client end of a container exchange: sends a matrix to a worker and checks
what comes back against numpy.

    KOLTA_EXCHANGE_TICKET=... python3 exchange_client.py --host worker.example --port 5000

--host names the worker's machine (a host name or an address). The ticket
must be the worker's (see exchange_worker.py); it is the only guard of the
worker's port, and the traffic is neither authenticated nor encrypted.
Exits 0 when the scaled matrix and the sums are right.
"""
import argparse
import os
import sys
import time

import numpy as np

import KoltaCore as kc
import KoltaPyxchange as px

FACTOR = 2.5


def make_matrix(rng):
    """Two detectors of three pixels, 50 time-of-flight bins each."""
    matrix = kc.ElementContainerMatrix()
    edges = np.linspace(0.0, 20000.0, 51)
    data = []
    for det in range(2):
        array = kc.ElementContainerArray()
        array.AddToHeader("DETID", det)
        for pix in range(3):
            y = rng.poisson(20.0, size=50).astype(float)
            ec = kc.ElementContainer()
            ec.Add("TOF", edges.tolist(), "microsecond")
            ec.Add("Intensity", y.tolist(), "counts")
            ec.Add("Error", np.sqrt(y).tolist(), "counts")
            ec.SetKeys("TOF", "Intensity", "Error")
            array.Add(ec)
            data.append(y)
        matrix.Add(array)
    return matrix, np.array(data)


def connect(host, port, seconds):
    """The worker may not listen yet: try for a while."""
    end = time.monotonic() + seconds
    while True:
        conn = px.ASIO_local(host, str(port))
        if conn.stat() or time.monotonic() > end:
            return conn
        time.sleep(0.05)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--host", required=True)
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--wait", type=float, default=20.0, help="seconds to wait for the worker")
    args = ap.parse_args()
    ticket = int(os.environ["KOLTA_EXCHANGE_TICKET"])

    conn = connect(args.host, args.port, args.wait)
    if not conn.stat():
        print("client: no worker at %s port %d" % (args.host, args.port), file=sys.stderr)
        return 1
    sne = px.SerialNeutronExchanger(conn)
    matrix, y = make_matrix(np.random.default_rng(7))
    back = kc.ElementContainerMatrix()
    sums = kc.VecDouble()
    try:
        sne.Transmit(ticket)           # an int below 2**32 travels as UInt4
        sne.Transmit(FACTOR)
        sne.Transmit(matrix)
        received = sne.Receive(back) and sne.Receive(sums)
    except OSError:                    # a failed send: the worker hung up
        received = False
    if not received:
        print("client: the worker closed the connection (wrong ticket?)", file=sys.stderr)
        return 1
    got = np.array([list(back.PutPointer(i).PutPointer(j).PutY())
                    for i in range(back.PutSize()) for j in range(back.PutPointer(i).PutSize())])
    ok = (got.shape == y.shape and np.allclose(got, FACTOR * y, rtol=1e-12)
          and np.allclose(np.array(sums), y.sum(axis=1), rtol=1e-12)
          and back.PutPointer(1).PutHeaderPointer().PutInt4("DETID") == 1)
    print("client: %d spectra back from %s, %s" % (got.shape[0], args.host, "right" if ok else "WRONG"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
