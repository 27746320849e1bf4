"""Worker end of a container exchange: listens, checks the ticket, scales.

The worker listens on one TCP port and serves the one client that connects.
The port is guarded only by the ticket: the first value the client sends must
equal the worker's ticket (KOLTA_EXCHANGE_TICKET, a number below 2**32 that
both ends are given), else the worker drops the connection and exits 2. The
traffic is neither authenticated nor encrypted.

Then it receives a scale factor and an ElementContainerMatrix, multiplies
every spectrum by the factor and sends back the scaled matrix and the sum of
each spectrum's intensities (before scaling) as a VecDouble.

    KOLTA_EXCHANGE_TICKET=... python3 exchange_worker.py --port 5000 [--address 127.0.0.1]

--address is where to listen: a numeric address or a host name of this
machine; loopback (127.0.0.1) unless told otherwise.
"""
import argparse
import os
import sys

import KoltaCore as kc
import KoltaPyxchange as px


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--address", default="127.0.0.1")
    args = ap.parse_args()
    ticket = int(os.environ["KOLTA_EXCHANGE_TICKET"])

    remote = px.ASIO_remote(args.port, args.address)  # returns once a client is connected
    sne = px.SerialNeutronExchanger(remote)
    if sne.ReceiveUInt4() != ticket:
        print("worker: refused the client at %s: wrong ticket" % remote.from_host(), file=sys.stderr)
        return 2

    factor = sne.ReceiveDouble()
    matrix = kc.ElementContainerMatrix()
    if not sne.Receive(matrix):
        print("worker: no matrix received", file=sys.stderr)
        return 1
    sums = []
    for i in range(matrix.PutSize()):
        array = matrix.PutPointer(i)
        for j in range(array.PutSize()):
            spectrum = array.PutPointer(j)
            sums.append(sum(spectrum.PutY()))
            spectrum.MulMySelf(factor)
    sne.Transmit(matrix)
    sne.Transmit(kc.VecDouble(sums))
    print("worker: served %s, %d spectra scaled by %g" % (remote.from_host(), len(sums), factor))
    return 0


if __name__ == "__main__":
    sys.exit(main())
