"""Values and containers between two Python processes over loopback, with a
stand-in exchange server and worker run as child processes."""
import math
import socket
import subprocess
import sys
import textwrap
import threading
import time

import pytest

import KoltaCore as kc
import KoltaPyxchange as px


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# Worker stand-in: listens on its port, reads the ticket, echoes each value
# it is told to expect back with the same type.
WORKER = textwrap.dedent("""
    import sys
    import KoltaCore as kc
    import KoltaPyxchange as px
    remote = px.ASIO_remote(int(sys.argv[1]))
    sne = px.SerialNeutronExchanger(remote)
    print(sne.ReceiveUInt4(), remote.from_host(), flush=True)
    while True:
        kind = sne.ReceiveString()
        if kind in ("", "stop"):
            break
        if kind == "UInt4": sne.Transmit(sne.ReceiveUInt4())
        elif kind == "Int4": sne.Transmit(sne.ReceiveInt4())
        elif kind == "Double": sne.Transmit(sne.ReceiveDouble())
        elif kind == "String": sne.Transmit(sne.ReceiveString())
        else:
            target = getattr(kc, kind)()
            ok = sne.Receive(target)
            sne.Transmit(target)
""")


def start_worker(port):
    proc = subprocess.Popen([sys.executable, "-c", WORKER, str(port)], stdout=subprocess.PIPE, text=True)
    return proc


class StandInServer:
    """Answers one client with the worker port and a ticket, keeps the argument list."""

    def __init__(self, reply):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(10)
        self.port = self.sock.getsockname()[1]
        self.received = b""
        self.thread = threading.Thread(target=self._serve, args=(reply,))
        self.thread.start()

    def _serve(self, reply):
        try:
            conn, _ = self.sock.accept()
        except OSError:
            return
        with conn:
            conn.sendall(reply.encode())
            conn.settimeout(10)
            while True:
                chunk = conn.recv(65536)
                if not chunk:
                    break
                self.received += chunk

    def close(self):
        self.thread.join(15)
        self.sock.close()


@pytest.fixture
def session():
    wport = free_port()
    worker = start_worker(wport)
    server = StandInServer("%d 31337\n" % wport)
    client = px.SerialPythonServerClient("127.0.0.1", str(server.port))
    assert client.Start(kc.StringVector(["job", "--n", "3"]), 10000)
    server.close()
    ticket, host = worker.stdout.readline().split()
    assert (int(ticket), host) == (31337, "127.0.0.1")
    assert b"job" in server.received and b"--n" in server.received
    sne = client.refSNE()
    yield sne
    sne.Transmit("stop")
    worker.wait(20)
    assert worker.returncode == 0


def echo(sne, kind, value, receive):
    sne.Transmit(kind)
    sne.Transmit(value)
    return receive()


def test_numbers_and_text_pick_their_types(session):
    sne = session
    cases = [
        ("UInt4", 5, sne.ReceiveUInt4, 5),
        ("UInt4", 0, sne.ReceiveUInt4, 0),
        ("UInt4", 2**32 - 1, sne.ReceiveUInt4, 2**32 - 1),
        ("Int4", -5, sne.ReceiveInt4, -5),
        ("Int4", -2**31, sne.ReceiveInt4, -2**31),
        ("Double", 3.0, sne.ReceiveDouble, 3.0),
        ("Double", 2**40, sne.ReceiveDouble, float(2**40)),
        ("Double", -2**31 - 1, sne.ReceiveDouble, float(-2**31 - 1)),
        ("String", "h\u00e9llo \u65e5\u672c", sne.ReceiveString, "h\u00e9llo \u65e5\u672c"),
        ("String", "", sne.ReceiveString, ""),
    ]
    for kind, value, receive, expected in cases:
        got = echo(sne, kind, value, receive)
        assert got == expected and type(got) is type(expected), (kind, value)


def test_vectors_and_containers_round_trip(session):
    sne = session
    m = kc.ElementContainerMatrix()
    m.PutHeaderPointer().Add("RUN", 17)
    for i in range(3):
        arr = kc.ElementContainerArray()
        for k in range(5):
            ec = kc.ElementContainer()
            ec.Add("x", kc.VecDouble([0.0, 1.0, 2.0]))
            ec.Add("y", kc.VecDouble([float(i), float(k)]))
            ec.Add("e", kc.VecDouble([0.5, 0.25]))
            ec.SetKeys("x", "y", "e")
            arr.Add(ec)
        m.Add(arr)
    sne.Transmit("ElementContainerMatrix")
    sne.Transmit(m)
    back = kc.ElementContainerMatrix()
    assert sne.Receive(back) is True
    assert back.PutSize() == 3 and back.PutHeaderPointer().PutInt4("RUN") == 17
    for i in range(3):
        for k in range(5):
            assert list(back(i, k).PutY()) == [float(i), float(k)]

    for kind, value in [("VecUInt4", kc.VecUInt4([1, 2**32 - 1])), ("VecInt4", kc.VecInt4([-1, 7])),
                        ("VecDouble", kc.VecDouble([])), ("StringVector", kc.StringVector(["a", ""]))]:
        sne.Transmit(kind)
        sne.Transmit(value)
        target = getattr(kc, kind)()
        assert sne.Receive(target)
        assert list(target) == list(value), kind


def test_transmit_and_receive_refuse_unknown_types(session):
    with pytest.raises(TypeError):
        session.Transmit([1, 2])
    with pytest.raises(TypeError):
        session.Receive([])


def test_start_without_server_gives_up(capfd):
    client = px.SerialPythonServerClient("127.0.0.1", str(free_port()))
    t0 = time.monotonic()
    assert client.Start(kc.StringVector(["x"]), 30) is False
    assert time.monotonic() - t0 < 2
    assert capfd.readouterr().err == "giving up the 1st connection to the SerialPythonServer\n"
    assert client.refSNE() is None
    with pytest.raises(OverflowError, match="argument 3 of type 'UInt4'"):
        client.Start(kc.StringVector(["x"]), -1)


def test_receive_after_peer_closed_and_transmit_raises(capfd):
    port = free_port()
    remote_box = []
    t = threading.Thread(target=lambda: remote_box.append(px.ASIO_remote(port)))
    t.start()  # the listener waits without holding the interpreter
    for _ in range(200):
        local = px.ASIO_local("127.0.0.1", str(port))
        if local.stat():
            break
        time.sleep(0.01)
    t.join(10)
    remote = remote_box[0]
    assert remote.from_host() == "127.0.0.1"
    sne = px.SerialNeutronExchanger(local)
    del local  # the exchanger keeps its connection alive
    sne.Transmit(7)
    worker_side = px.SerialNeutronExchanger(remote)
    assert worker_side.ReceiveUInt4() == 7
    del remote_box[:]
    del remote, worker_side
    capfd.readouterr()
    assert sne.ReceiveUInt4() == 0
    assert capfd.readouterr().err == "SerialNeutronExchanger CAUGHT Exception!: Receive Failed\n"
    with pytest.raises(OSError):
        for _ in range(50):
            sne.Transmit(kc.VecDouble([1.0] * 100000))
            time.sleep(0.005)


def test_listener_on_busy_port_raises():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        s.listen(1)
        with pytest.raises(OSError):
            px.ASIO_remote(s.getsockname()[1])
