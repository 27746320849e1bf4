"""The exchange example pair (examples/exchange_worker.py and
exchange_client.py) run as two processes over loopback, as a user runs them
on two machines: the worker given an address, the client given the host."""
import os
import pathlib
import secrets
import socket
import subprocess
import sys

import pytest

EXAMPLES = pathlib.Path(__file__).resolve().parents[2] / "examples"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run_pair(listen, host, worker_ticket, client_ticket):
    port = free_port()
    env = dict(os.environ)
    env["KOLTA_EXCHANGE_TICKET"] = str(worker_ticket)
    worker = subprocess.Popen(
        [sys.executable, str(EXAMPLES / "exchange_worker.py"), "--port", str(port), "--address", listen],
        env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    env["KOLTA_EXCHANGE_TICKET"] = str(client_ticket)
    try:
        client = subprocess.run(
            [sys.executable, str(EXAMPLES / "exchange_client.py"), "--host", host, "--port", str(port)],
            env=env, capture_output=True, text=True, timeout=60)
        wout, werr = worker.communicate(timeout=60)
    finally:
        if worker.poll() is None:
            worker.kill()
            worker.wait()
    return worker.returncode, wout + werr, client.returncode, client.stdout + client.stderr


@pytest.mark.parametrize("listen,host", [("localhost", "localhost"), ("127.0.0.1", "localhost"),
                                         ("localhost", "127.0.0.1")])
def test_pair_exchanges_a_matrix(listen, host):
    ticket = secrets.randbelow(2**32)
    wcode, wout, ccode, cout = run_pair(listen, host, ticket, ticket)
    assert (wcode, ccode) == (0, 0), (wout, cout)
    assert "worker: served 127.0.0.1, 6 spectra scaled by 2.5" in wout
    assert "client: 6 spectra back from %s, right" % host in cout


def test_wrong_ticket_is_refused():
    ticket = secrets.randbelow(2**32 - 1)
    wcode, wout, ccode, cout = run_pair("127.0.0.1", "127.0.0.1", ticket, ticket + 1)
    assert wcode == 2, wout
    assert "wrong ticket" in wout
    assert ccode == 1, cout
    assert "the worker closed the connection" in cout
