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
            while not self._complete():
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

    def _complete(self):
        head, sep, body = self.request.partition(b"\r\n\r\n")
        if not sep:
            return False
        for line in head.split(b"\r\n"):
            if line.lower().startswith(b"content-length:"):
                return len(body) >= int(line.split(b":")[1])
        return True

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
    # (body, info) -> (length, info); info comes back as given when nothing is found.
    cases = [
        (c.SplitValueData, "<BR>date,tag,h2in<BR>\nrow<BR>\n", (8, "row<BR>\n")),
        (c.SplitValueData, "x protons]<BR>\nr1<BR>\n", (7, "r1<BR>\n")),
        (c.SplitValueData, "no header at all", (0, "keep")),
        (c.SplitValueData, "<BR>date,tag but no row end", (0, "keep")),
        (c.SplitBeamOffData, "x<BR>\n<BR>a,b<BR>\n", (8, "a,b<BR>\n")),
        (c.SplitBeamOffData, "x<BR>a,b<BR>\n", (0, "keep")),
    ]
    for split, body, expected in cases:
        assert split(body, "keep") == expected, (split.__name__, body)
    assert c.ReplaceStr("x<br>y", "<br>", "<BR>") == "x<BR>y"
    cur = c.ConvertProtonToCurrent(kc.VecDouble([2.0, 4.0]), 2)
    assert type(cur).__name__ == "VecDouble"
    assert list(cur) == pytest.approx([1.602e-7, 3.204e-7])
    assert list(c.ConvertCurrentToBeampower(cur)) == pytest.approx([480.6, 961.2])
    firsts = c.PutTextFirstInformation()
    assert type(firsts).__name__ == "StringVector" and list(firsts) == [" "]
    assert list(c.PutShotsCounts()) == [0, 0, 0]


def value_reply(rows):
    body = ("<html>[10^12 protons]<BR>date,tag,ct8<BR>\n" + rows).encode()
    return b"HTTP/1.0 200 OK\r\nContent-Length: %d\r\n\r\n" % len(body) + body


def test_day_of_proton_counts_binned_by_the_client(capfd):
    # One count per second for a day, 3 protons each, except a quiet hour.
    rows = []
    for s in range(0, 86400, 1):
        n = 0 if 3600 <= s < 7200 else 3
        rows.append("2018-12-09 %02d:%02d:%02d,%d,%d,1<BR>\n" % (s // 3600, s // 60 % 60, s % 60, s, n))
    server = StandIn(value_reply("".join(rows)))
    c = yxa.AcquireNeutronSourceTextInformation("http://127.0.0.1:%d" % server.port, False)
    # The stand-in is a Python thread: the query must let it run.
    series = c.PutValueInformation("CT8", "2018/12/09 00:00:00", "2018/12/10 00:00:00", 1)
    server.close()
    assert b"datatype=second&date01=2018/12/09 00:00:00&date02=2018/12/10 00:00:00&unit=tp&form=full" \
        in server.request
    assert type(series).__name__ == "VecDouble"
    values = list(series)
    assert len(values) == 86400
    assert sum(values) == 3 * (86400 - 3600)
    assert values[3599] == 3 and set(values[3600:7200]) == {0.0} and values[7200] == 3
    times = c.PutTimeBinInformation()
    assert (times[0], times[3600], times[86399]) == ("00:00:00", "01:00:00", "23:59:59")
    assert set(c.PutDateBinInformation()) == {"2018/12/09"}
    assert list(c.PutShotsCounts())[0] == 86399
    current = c.ConvertProtonToCurrent(series, 1)
    assert list(current)[0] == pytest.approx(3 * 1.602e-7)


def test_value_rows_and_beam_queries_without_a_server(capfd):
    c = yxa.AcquireNeutronSourceTextInformation("127.0.0.1", False)
    rows = "2018-12-09 00:00:03,1,20,<BR>\n2018-12-09 00:00:07,2,22,<BR>\n2018-12-09 00:00:25,3,21,<BR>\n"
    assert list(c.PutValueData("H2in", "2018/12/09 00:00:00", " ", 10, rows)) == [21.0, 0.0, 21.0]
    assert list(c.PutValueData("CT8", "2018/12/09 00:00:00", "shot", 10, rows)) == [42.0, 0.0, 21.0]
    # Daily rows across the new year: one bin per calendar day from the start.
    daily = "".join("%s 00:00:00,%s 23:59:59,1,2,%d,3<BR>\n" % (d, d, v)
                    for d, v in [("2018-12-30", 5), ("2018-12-31", 6), ("2019-01-01", 7), ("2019-01-02", 8)])
    assert list(c.PutValueData("CT8", "2018/12/30 00:00:00", "day", 86400, daily)) == [5.0, 6.0, 7.0, 8.0]
    assert list(c.PutDateBinInformation()) == ["2018/12/30", "2018/12/31", "2019/01/01", "2019/01/02"]
    assert "index value error" not in capfd.readouterr().out
    assert list(c.PutValueData("CT8", "2019/01/01 00:00:00", "day", 86400, daily)) == [-1.0]
    assert "index value error! -2" in capfd.readouterr().out
    assert list(c.PutDateBinInformation()) == [" " * 10]
    assert c.PutValueInformation("BS") == -1.0
    c.GetTextInformation("CT8")
    assert capfd.readouterr().out == ""
    assert list(c.PutTextFirstInformation()) == [" "]
    assert yxa.AcquireNeutronSourceTextInformation.TIME_10 == 10
