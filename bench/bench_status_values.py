"""A one-day proton-count reply of the status server at 1-s steps (86,400
value rows) cut into rows and binned, by the status text client against a
NumPy reading of the same text (np.genfromtxt, datetime64, np.bincount).

    bench_status_values.py [--rounds R]

Figures: seconds for the parse alone (SplitValueData + PutValueData against
the NumPy split, read and bincount) and for the whole query on loopback
(request, reply, parse; the NumPy side fetches over a plain socket), best and
median of R rounds, and the ratio to the peer (goal: under 0.2 s and <= 1).
"""
import argparse
import io
import socket
import statistics
import threading

import numpy as np

import KoltaYXA as yxa
import benchtime

START = "2018/12/09 00:00:00"


def day_body():
    rng = np.random.default_rng(7)
    counts = rng.integers(0, 50, 86400)
    rows = []
    for s in range(86400):
        rows.append("2018-12-09 %02d:%02d:%02d,%d,%d,1<BR>\n" % (s // 3600, s // 60 % 60, s % 60, 1000 + s, counts[s]))
    body = "<html>[10^12 protons]<BR>date,tag,ct8,mt<BR>\n" + "".join(rows)
    return body.encode(), counts


class Server:
    """Answers every request with the same reply until stopped."""

    def __init__(self, reply):
        self.reply = reply
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(8)
        self.port = self.sock.getsockname()[1]
        self.stop = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while not self.stop:
            try:
                conn, _ = self.sock.accept()
            except OSError:
                return
            with conn:
                data = b""
                while b"\r\n\r\n" not in data:
                    chunk = conn.recv(65536)
                    if not chunk:
                        break
                    data += chunk
                conn.sendall(self.reply)


def numpy_parse(body):
    text = body.decode()
    head = text.find("protons]")
    rows = text[text.find("<BR>\n", head) + 5:].replace("<BR>\n", "\n")
    table = np.genfromtxt(io.StringIO(rows), delimiter=",", dtype=None, encoding=None,
                          names=("t", "tag", "value", "mt"))
    when = table["t"].astype("datetime64[s]")
    index = ((when - np.datetime64("2018-12-09T00:00:00")) // np.timedelta64(1, "s")).astype(np.int64)
    return np.bincount(index, weights=table["value"].astype(float))


def numpy_query(port, request):
    with socket.create_connection(("127.0.0.1", port)) as s:
        s.sendall(request)
        parts = []
        while True:
            chunk = s.recv(1 << 20)
            if not chunk:
                break
            parts.append(chunk)
    reply = b"".join(parts)
    return numpy_parse(reply[reply.find(b"\r\n\r\n") + 4:])


def timed(fn, n):
    """The best and the median of n calls, in seconds."""
    times, _ = benchtime.rounds(fn, n)
    return min(times), statistics.median(times)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--rounds", type=int, default=5)
    args = ap.parse_args()
    body, counts = day_body()
    text = body.decode()
    c = yxa.AcquireNeutronSourceTextInformation("http://127.0.0.1:1", False)

    def ours():
        n, info = c.SplitValueData(text, "")
        return c.PutValueData("CT8", START, "second", 1, info)

    assert np.array_equal(np.array(list(ours())), counts)
    assert np.array_equal(numpy_parse(body), counts)
    print("rows 86400, reply %.1f MB" % (len(body) / 1e6))
    a = timed(ours, args.rounds)
    b = timed(lambda: numpy_parse(body), args.rounds)
    print("parse   Kolta best %.3f s median %.3f s | numpy best %.3f s median %.3f s | ratio %.2f"
          % (a[0], a[1], b[0], b[1], a[0] / b[0]))

    reply = b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body
    server = Server(reply)
    request = b"POST /x HTTP/1.0\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"

    def query():
        # A new client per query: one object paces its requests 15 s apart.
        q = yxa.AcquireNeutronSourceTextInformation("http://127.0.0.1:%d" % server.port, False)
        return q.PutValueInformation("CT8", START, "2018/12/10 00:00:00", 1)

    assert np.array_equal(np.array(list(query())), counts)
    a = timed(query, args.rounds)
    b = timed(lambda: numpy_query(server.port, request), args.rounds)
    print("query   Kolta best %.3f s median %.3f s | numpy best %.3f s median %.3f s | ratio %.2f"
          % (a[0], a[1], b[0], b[1], a[0] / b[0]))
    server.stop = True
    server.sock.close()


if __name__ == "__main__":
    main()
