"""Status-server connection against loopback stand-ins (plain and TLS), the
request pacing and the date-time texts of the source clock."""
import os
import socket
import ssl
import subprocess
import threading

import pytest

import KoltaCore as kc
import KoltaYXA as yxa

OK = b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nab\x00cd"


class StandIn:
    """Answers one request with a fixed reply, then closes."""

    def __init__(self, reply, context=None):
        self.sock = socket.socket()
        self.sock.bind(("127.0.0.1", 0))
        self.sock.listen(1)
        self.sock.settimeout(10)
        self.port = self.sock.getsockname()[1]
        self.request = b""
        self.thread = threading.Thread(target=self._serve, args=(reply, context))
        self.thread.start()

    def _serve(self, reply, context):
        try:
            conn, _ = self.sock.accept()
            if context is not None:
                conn = context.wrap_socket(conn, server_side=True)
        except (OSError, ssl.SSLError):
            return
        with conn:
            conn.settimeout(10)
            while b"\r\n\r\n" not in self.request:
                chunk = conn.recv(4096)
                if not chunk:
                    break
                self.request += chunk
            conn.sendall(reply)
            if context is not None:
                try:
                    conn.unwrap()
                except (OSError, ssl.SSLError):
                    pass

    def close(self):
        self.thread.join(15)
        self.sock.close()


def fetch(client):
    request = "GET /YXA/Image/BP.png HTTP/1.0\r\nHost: %s\r\nConnection: close\r\n\r\n" % client.PutHostName()
    assert client.InitializeSockaddrIn() == 0
    assert client.CreateSocket() >= 0
    try:
        assert client.ServerConnect() == 0
        if client.SendRequest(request) != 0:
            return None
        n, reply = client.RecvReply("")
        assert n == len(reply.encode("utf-8", "surrogateescape"))
        return client.SplitBodyData(reply, "")
    finally:
        client.SocketClose()


@pytest.fixture(scope="module")
def certificate(tmp_path_factory):
    d = tmp_path_factory.mktemp("tls")
    cert, key = str(d / "cert.pem"), str(d / "key.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=localhost", "-keyout", key, "-out", cert,
                    "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"],
                   check=True, capture_output=True)
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    return cert, ctx


def test_plain_request_keeps_zero_bytes(capfd):
    server = StandIn(OK)
    client = yxa.AcquireNeutronSourceInformationBase("http://127.0.0.1:%d" % server.port)
    assert fetch(client) == (5, "ab\x00cd")
    server.close()
    assert server.request.startswith(b"GET /YXA/Image/BP.png HTTP/1.0\r\nHost: 127.0.0.1:")
    out = capfd.readouterr().out
    assert "HostProtocol : http\n" in out and "HTTP return code : 200\ncontent_length   : 5\n" in out


@pytest.mark.parametrize("host,trusted,expected", [
    ("https://127.0.0.1", True, (5, "ab\x00cd")),
    ("https://localhost", True, (5, "ab\x00cd")),
    ("https://127.0.0.1", False, None),
])
def test_tls_request_checks_the_certificate(certificate, monkeypatch, capfd, host, trusted, expected):
    cert, ctx = certificate
    if trusted:
        monkeypatch.setenv("YXA_PROTONSERV_CAFILE", cert)
    else:
        monkeypatch.delenv("YXA_PROTONSERV_CAFILE", raising=False)
    server = StandIn(OK, ctx)
    client = yxa.AcquireNeutronSourceInformationBase("%s:%d" % (host, server.port))
    assert fetch(client) == expected
    server.close()


def test_split_body_data_cases(capfd):
    b = yxa.AcquireNeutronSourceInformationBase()
    cases = [
        ("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc", (3, "abc")),
        ("HTTP/1.0 404 Not Found\r\n\r\n", (-1, "keep")),
        ("no status", (9, "no status")),
        ("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc", (-1, "keep")),
        ("HTTP/1.0 200 OK\r\nServer: s\r\n\r\nabcConnection closed by foreign host.", (3, "abc")),
    ]
    for reply, expected in cases:
        assert b.SplitBodyData(reply, "keep") == expected, reply


def test_pacing_first_request_and_invalid_keys(capfd):
    c = yxa.AcquireNeutronSourceInformationControlBase()
    assert c.AcquireControl("CT8") is True
    assert capfd.readouterr().out == ""
    for key in ["ct8", "/YXA/../x", "/YXA/a b", "/YXA/"]:
        assert c.AcquireControl(key) is False
    assert capfd.readouterr().out == "".join("%s is an invalid keyword!\n" % k for k in
                                             ["ct8", "/YXA/../x", "/YXA/a b", "/YXA/"])


def test_date_time_texts():
    c = yxa.AcquireNeutronSourceInformationControlBase()
    t = yxa.tm()
    assert c.StringTimeToStructTime("2014/05/21 12:34:56", "/", t) == 0
    assert (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec) == (114, 4, 21, 12, 34, 56)
    assert c.StringTimeToStructTime("2014/05/21 12:34", "/", yxa.tm()) == 2**32 - 1
    t.tm_hour, t.tm_min, t.tm_sec = 1, 2, 3
    assert c.StructTimeToStringTime(t, "/") == "2014/05/21 01:02:03"
    assert c.StringDateToUInt4("2014/5/21 7") == (0, 2014, 5, 21, 7)
    assert c.StringDateToUInt4("2014-5-21 7")[0] == 2**32 - 1


def test_image_client_saves_current_image(tmp_path, capfd):
    server = StandIn(b"HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\n\x89PNG")
    client = yxa.AcquireNeutronSourceImageInformation("127.0.0.1:%d" % server.port, False)
    assert client.SetSavePath(str(tmp_path / "img")) == 0
    client.GetImageInformation("BP")
    server.close()
    assert (tmp_path / "img" / "BP.png").read_bytes() == b"\x89PNG\n"
    assert server.request.startswith(b"GET /YXA/Image/BP.png HTTP/1.0\r\n")
    assert "save image file : %s/BP.png\n" % (tmp_path / "img") in capfd.readouterr().out
    assert client.PutImagePath("CT01", 2014, 5, 21, 7) == "/YXA/cgi/image/2014/5/21/2014-05-21T07_59CT.jpg"
    client.GetImageInformation("/YXA/../etc/passwd")
    assert capfd.readouterr().out == "/YXA/../etc/passwd is an invalid keyword!\n"


def test_text_client_builds_requests(capfd):
    c = yxa.AcquireNeutronSourceTextInformation("status.example", False)
    c.SetFilePath(c.PutCgiPath("CT8"))
    assert c.PutStepKey("CT8", 3600) == "hour"
    assert c.SetRequestMessage("CT8", "2018/12/09 00:00:00", "2018/12/10 00:00:00", "hour") == 0
    assert c.PutRequestMessage().startswith(
        "POST /YXA/cgi/CTdataRead6.6cp.pl HTTP/1.0\r\nHost: status.example\r\nContent-Length: 85\r\n\r\n")
    assert c.SetRequestMessage("CT8", "2018/12/09 00:00:00;x", "2018/12/10 00:00:00", "hour") == -1


def test_text_client_splits_and_converts(capfd):
    c = yxa.AcquireNeutronSourceTextInformation("127.0.0.1", False)
    assert c.SplitValueData("<BR>date,tag,h2in<BR>\nrow<BR>\n") == (8, "row<BR>\n")
    assert c.SplitBeamOffData("x<BR>\n<BR>a,b<BR>\n")[0] == 8
    assert c.ReplaceStr("x<br>y", "<br>", "<BR>") == "x<BR>y"
    cur = c.ConvertProtonToCurrent(kc.VecDouble([2.0, 4.0]), 2)
    assert type(cur).__name__ == "VecDouble"
    assert list(cur) == pytest.approx([1.602e-7, 3.204e-7])
    assert list(c.ConvertCurrentToBeampower(cur)) == pytest.approx([480.6, 961.2])
    firsts = c.PutTextFirstInformation()
    assert type(firsts).__name__ == "StringVector" and list(firsts) == [" "]
    assert list(c.PutShotsCounts()) == [0, 0, 0]
