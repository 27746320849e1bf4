/*
 * Drives the status client's connection layer against loopback servers and checks its return
 * values, printed lines and the bytes it sends. Fetch makes the request calls in the order the
 * client needs, from address set-up through connect, send and receive to splitting the reply, and
 * turns a failing step into a text starting with "!". Settings such as time-out, reply cap and CA
 * file reach the client through environment variables held for one scope. The client prints on
 * stdout, so each capture has to be read back before the next one starts, as gtest allows one at a
 * time.
 */
#include "facility/status/AcquireNeutronSourceInformationControlBase.hh"

#include "facility/status/tests/StatusStandIn.hh"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using yxa_status_test::StandIn;

namespace {

// Sets an environment variable for one scope.
struct EnvScope {
    std::string name;
    EnvScope(const char* n, const std::string& v) : name(n) { setenv(n, v.c_str(), 1); }
    // The variable is removed, not put back to an earlier value, so two scopes for the same name
    // must not nest.
    ~EnvScope() { unsetenv(name.c_str()); }
};

// 41 bytes in all, with a Content-Length that matches the body. The reply cap test relies on this
// being under its cap of 50 until 100 more bytes are appended.
const std::string OK_REPLY = std::string("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc");

// Runs the request sequence of one request; the body, or the failing step.
std::string Fetch(AcquireNeutronSourceInformationBase& c, Int4* split = nullptr) {
    std::string request = "GET /x HTTP/1.0\r\nHost: " + c.PutHostName() + "\r\nConnection: close\r\n\r\n";
    // Up to here no socket is open, so these two failures return directly. Every later failure
    // only sets the result and falls through to SocketClose.
    if (c.InitializeSockaddrIn() < 0) return "!init";
    if (c.CreateSocket() < 0) return "!socket";
    std::string result;
    if (c.ServerConnect() < 0) result = "!connect";
    else if (c.SendRequest(request) < 0) result = "!request";
    else {
        std::string reply, body;
        if (c.RecvReply(reply) < 0) result = "!receive";
        else {
            // A refused reply leaves body untouched, here empty, so Fetch then gives an empty text
            // rather than a "!" step; the split result tells the two apart.
            const Int4 n = c.SplitBodyData(reply, body);
            if (split) *split = n;
            result = body;
        }
    }
    c.SocketClose();
    return result;
}

// A self-signed certificate for localhost and 127.0.0.1, made by the test.
struct TestCertificate {
    std::string dir, cert, key;
    TestCertificate() {
        // mkdtemp writes the final name into its argument, so this must be a writable array and
        // not a pointer to a literal.
        char tmpl[] = "/tmp/yxa-status-tls-XXXXXX";
        dir = mkdtemp(tmpl);
        cert = dir + "/cert.pem";
        key = dir + "/key.pem";
        // The key is left without a passphrase so the server can load it unattended. The
        // alternative names cover both ways the TLS test addresses the server, by name and by IP.
        const std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost -keyout " + key +
                                " -out " + cert +
                                " -addext subjectAltName=DNS:localhost,IP:127.0.0.1 >/dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    // rmdir removes only an empty directory, so both files have to go first.
    ~TestCertificate() {
        std::remove(cert.c_str());
        std::remove(key.c_str());
        rmdir(dir.c_str());
    }
    // The caller owns the context and must release it with SSL_CTX_free.
    SSL_CTX* ServerContext() const {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        SSL_CTX_use_certificate_file(ctx, cert.c_str(), SSL_FILETYPE_PEM);
        SSL_CTX_use_PrivateKey_file(ctx, key.c_str(), SSL_FILETYPE_PEM);
        return ctx;
    }
};

}  // namespace

TEST(StatusConnection, HostNameAndProtocol) {
    struct Case {
        std::string given, host, protocol, printed;
    } cases[] = {
        {"https://status.example", "status.example", "https",
         "HostProtocol : https\nHostName : status.example\n"},
        {"http://status.example/", "status.example/", "http", "HostProtocol : http\nHostName : status.example/\n"},
        {"status.example:8080", "status.example:8080", "http", "HostName : status.example:8080\n"},
        {"HTTPS://status.example", "HTTPS://status.example", "http", "HostName : HTTPS://status.example\n"},
    };
    for (const Case& c : cases) {
        CaptureStdout();
        AcquireNeutronSourceInformationBase b(c.given);
        EXPECT_EQ(GetCapturedStdout(), c.printed) << c.given;
        EXPECT_EQ(b.PutHostName(), c.host) << c.given;
    }
    AcquireNeutronSourceInformationBase b;
    CaptureStdout();
    // An empty host name keeps "a" and prints it again, and an unknown protocol keeps https.
    // Unlike the prefix of a host name, a protocol set directly is accepted in capitals and stored
    // in lower case.
    b.SetHostName("https://a");
    b.SetHostName("");
    b.SetHostProtocol("ftp");
    b.SetHostProtocol("HTTP");
    EXPECT_EQ(GetCapturedStdout(),
              "HostProtocol : https\nHostName : a\nHostName : a\nHostProtocol : https\nHostProtocol : http\n");
    b.SetFilePath("/p");
    b.SetFilePath("");
    EXPECT_EQ(b.PutFilePath(), "/p");
}

TEST(StatusConnection, SplitBodyData) {
    // The explicit length keeps the zero bytes; built from the literal alone, the string would end
    // after "a".
    const std::string zeros("a\0b\0c", 5);
    // The result is the body's length, or -1 with the caller's body unchanged. In the trailer case
    // only the last closing message is cut, so the earlier one counts as body: 1 + 34 + 1 = 36
    // characters.
    struct Case {
        const char* name;
        std::string reply;
        Int4 result;
        std::string body;
    } cases[] = {
        {"200 with length", OK_REPLY, 3, "abc"},
        {"404", "HTTP/1.0 404 Not Found\r\n\r\nnope", -1, "old"},
        {"no status line", "plain text", 10, "plain text"},
        {"trailer cut at the last one",
         "HTTP/1.0 200 OK\r\nServer: s\r\n\r\nxConnection closed by foreign host.yConnection closed by foreign host.", 36,
         "xConnection closed by foreign host.y"},
        {"no Content-Length", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\nbody", 4, "body"},
        {"zero bytes kept", "HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\n" + zeros, 5, zeros},
        {"body shorter than its length", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc", -1, "old"},
        {"200 without blank line", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nabc", -1, "old"},
        {"ends at the blank line", "HTTP/1.0 200 OK\r\nServer: s\r\n\r\n", 0, ""},
        {"empty reply", "", 0, ""},
    };
    AcquireNeutronSourceInformationBase b;
    for (Case& c : cases) {
        std::string body = "old";
        CaptureStdout();
        EXPECT_EQ(b.SplitBodyData(c.reply, body), c.result) << c.name;
        GetCapturedStdout();
        EXPECT_EQ(body, c.body) << c.name;
    }
    std::string body, reply = OK_REPLY;
    CaptureStdout();
    b.SplitBodyData(reply, body);
    EXPECT_EQ(GetCapturedStdout(), "HTTP return code : 200\ncontent_length   : 3\n");
}

TEST(StatusConnection, PlainRequestOnLoopback) {
    StandIn server(OK_REPLY);
    CaptureStdout();
    // The text after the port plays no part in connecting, but it remains in the host name and so
    // shows up in the Host line that Fetch builds.
    AcquireNeutronSourceInformationBase c("http://127.0.0.1:" + std::to_string(server.port()) + "/ignored");
    EXPECT_EQ(Fetch(c), "abc");
    GetCapturedStdout();
    EXPECT_EQ(server.Request(),
              "GET /x HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(server.port()) +
                  "/ignored\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(c.PutHostName(), "127.0.0.1:" + std::to_string(server.port()) + "/ignored");
}

TEST(StatusConnection, RefusedBadPortAndUnknownHost) {
    int port;
    {
        StandIn s(OK_REPLY);
        port = s.port();
    }
    CaptureStdout();
    // A port of 0, one above 65535 or one with a letter fails before a socket exists, as does a
    // name that cannot be resolved. The ".invalid" domain is reserved for names that never
    // resolve.
    struct Case {
        std::string host, expected;
    } cases[] = {{"127.0.0.1:" + std::to_string(port), "!connect"},
                 {"127.0.0.1:0", "!init"},
                 {"127.0.0.1:70000", "!init"},
                 {"127.0.0.1:8x", "!init"},
                 {"no-such-host.invalid", "!init"}};
    for (const Case& k : cases) {
        AcquireNeutronSourceInformationBase c(k.host);
        EXPECT_EQ(Fetch(c), k.expected) << k.host;
    }
    GetCapturedStdout();
}

TEST(StatusConnection, ReplyCapAndSilentServer) {
    {
        // The reply is 141 bytes against a cap of 50, and going over fails the whole receive
        // instead of handing back a shortened reply.
        StandIn server(OK_REPLY + std::string(100, 'z'));
        EnvScope cap("YXA_PROTONSERV_MAXREPLY", "50");
        CaptureStdout();
        AcquireNeutronSourceInformationBase c("127.0.0.1:" + std::to_string(server.port()));
        EXPECT_EQ(Fetch(c), "!receive");
        GetCapturedStdout();
    }
    StandIn silent(OK_REPLY, nullptr, true);
    EnvScope timeout("YXA_PROTONSERV_TIMEOUT", "1");
    CaptureStdout();
    AcquireNeutronSourceInformationBase c("127.0.0.1:" + std::to_string(silent.port()));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Fetch(c), "!receive");
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_NE(GetCapturedStdout().find("It failed in select!\n"), std::string::npos);
    // The bound leaves slack over the one-second time-out for a slow machine, yet still shows that
    // the setting was used.
    EXPECT_LT(s, 2.4);
}

// A client that never connected has nothing to wait for: it refuses at once
// instead of sitting out the time-out on no socket.
TEST(StatusConnection, ReceiveWithoutSocketRefusesAtOnce) {
    EnvScope timeout("YXA_PROTONSERV_TIMEOUT", "60");
    for (const char* host : {"127.0.0.1:1", "https://127.0.0.1:1"}) {
        AcquireNeutronSourceInformationBase c(host);
        std::string reply = "stale";
        CaptureStdout();
        // The call runs on its own thread so that the test can notice a hang after 10 seconds,
        // well below the 60-second time-out. r.get() still waits for the thread to finish.
        std::future<Int4> r = std::async(std::launch::async, [&] { return c.RecvReply(reply); });
        const bool done = r.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        EXPECT_TRUE(done) << host << ": still waiting on no socket";
        EXPECT_EQ(r.get(), -1) << host;
        GetCapturedStdout();
        // The old content must be cleared even though nothing was received, or a caller could take
        // "stale" for a reply.
        EXPECT_TRUE(reply.empty()) << host;
    }
}

TEST(StatusConnection, TlsChecksChainAndName) {
    TestCertificate cert;
    SSL_CTX* ctx = cert.ServerContext();
    struct Case {
        const char* name;
        std::string prefix;  // host before the port
        std::string cafile;
        // A certificate that cannot be verified shows up as "!request" and not "!connect": the TCP
        // connection succeeds and the failure comes with the send step.
        std::string expected;
    } cases[] = {
        {"trusted, by IP", "https://127.0.0.1", cert.cert, "abc"},
        {"trusted, by name", "https://localhost", cert.cert, "abc"},
        {"system store does not know it", "https://127.0.0.1", "", "!request"},
        {"unreadable CA file", "https://127.0.0.1", cert.dir + "/missing.pem", "!request"},
    };
    for (const Case& k : cases) {
        StandIn server(OK_REPLY, ctx);
        // Set only for cases with a CA file, and unset again at the end of each pass, so the
        // system store case runs without the variable.
        std::unique_ptr<EnvScope> ca;
        if (!k.cafile.empty()) ca.reset(new EnvScope("YXA_PROTONSERV_CAFILE", k.cafile));
        CaptureStdout();
        AcquireNeutronSourceInformationBase c(k.prefix + ":" + std::to_string(server.port()));
        Int4 n = 0;
        EXPECT_EQ(Fetch(c, &n), k.expected) << k.name;
        GetCapturedStdout();
        if (k.expected == "abc") {
            EXPECT_EQ(n, 3) << k.name;
        }
    }
    SSL_CTX_free(ctx);
}

namespace {

// Reaches the pacing state, so a test need not wait out real seconds.
struct PacedClient : AcquireNeutronSourceInformationControlBase {
    // Moves the last access into the past. For 14.5 seconds it takes off 14 s and 500000 us; if
    // the clock stood at 200000 us, the result of -300000 becomes 700000 with one more second
    // borrowed.
    void Ago(double seconds) {
        gettimeofday(&_LastAccess, nullptr);
        const long us = static_cast<long>(seconds * 1e6);
        _LastAccess.tv_sec -= us / 1000000;
        _LastAccess.tv_usec -= us % 1000000;
        if (_LastAccess.tv_usec < 0) {
            _LastAccess.tv_usec += 1000000;
            _LastAccess.tv_sec -= 1;
        }
    }
    void SetCount(UInt4 n) { _AccessCount = n; }
};

}  // namespace

TEST(StatusPacing, KeysLimitsAndWaits) {
    PacedClient c;
    CaptureStdout();
    EXPECT_TRUE(c.AcquireControl("BP"));
    EXPECT_EQ(GetCapturedStdout(), "");

    // After 14.5 seconds the client still owes a wait, announced in whole seconds. The lower bound
    // of 0.95 allows for timer tolerance.
    c.Ago(14.5);
    CaptureStdout();
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(c.AcquireControl("CT8"));
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(GetCapturedStdout(), ">>>>>>>>>>>>>>>>>>>> wait 1 sec. <<<<<<<<<<<<<<<<<<<<\n");
    EXPECT_GE(s, 0.95);

    c.Ago(20);
    // With 150 grants counted, one more passes and the next H2 is refused, while CT8 is still
    // granted. The 20-second gaps keep wait lines out of the compared output.
    c.SetCount(150);
    CaptureStdout();
    EXPECT_TRUE(c.AcquireControl("/YXA/Image/x.png"));  // the 151st grant
    c.Ago(20);
    EXPECT_FALSE(c.AcquireControl("H2"));
    c.Ago(20);
    EXPECT_TRUE(c.AcquireControl("CT8"));
    // Keys are case-sensitive. No gap is set before this call, and the absence of a wait line
    // shows that a bad key is refused without waiting.
    EXPECT_FALSE(c.AcquireControl("ct8"));
    EXPECT_EQ(GetCapturedStdout(), "upper limit of the access number of times. \nct8 is an invalid keyword!\n");

    // Refused are empty, "." and ".." path parts, a trailing slash, blanks, backslashes, control
    // characters and a prefix in lower case.
    struct Key {
        const char* key;
        bool valid;
    } keys[] = {{"/YXA/Image/a.png", true}, {"/YXA/a", true},          {"/YXA/", false},
                {"/YXA/../etc/passwd", false}, {"/YXA/a//b", false},   {"/YXA/./a", false},
                {"/YXA/a b", false},          {"/YXA/a\\b", false},    {"/YXA/a\nb", false},
                {"/YXA/a/", false},           {"/yxa/a", false}};
    for (const Key& k : keys)
        EXPECT_EQ(AcquireNeutronSourceInformationControlBase::IsImageKey(k.key), k.valid) << k.key;
}

TEST(StatusPacing, DateTimeTexts) {
    AcquireNeutronSourceInformationControlBase c;
    tm t{};
    // Text after the seconds is ignored. struct tm counts years from 1900 and months from 0, hence
    // 114 and 4 for May 2014.
    EXPECT_EQ(c.StringTimeToStructTime("2014/05/21 12:34:56 JST", "/", &t), 0u);
    EXPECT_EQ(t.tm_year, 114);
    EXPECT_EQ(t.tm_mon, 4);
    EXPECT_EQ(t.tm_mday, 21);
    EXPECT_EQ(t.tm_hour, 12);
    EXPECT_EQ(t.tm_min, 34);
    EXPECT_EQ(t.tm_sec, 56);
    tm u{};
    EXPECT_EQ(c.StringTimeToStructTime("2014/05/21 12:34", "/", &u), static_cast<UInt4>(-1));
    EXPECT_EQ(u.tm_hour, 12);  // fields before the failure are kept
    tm v{};
    v.tm_year = 114;
    v.tm_mon = 4;
    v.tm_mday = 21;
    v.tm_hour = 1;
    v.tm_min = 2;
    v.tm_sec = 3;
    EXPECT_EQ(c.StructTimeToStringTime(&v, "/"), "2014/05/21 01:02:03");
    EXPECT_EQ(c.StructTimeToStringTime(&v, "-"), "2014-05-21 01:02:03");

    UInt4 y = 0, m = 0, d = 0, h = 0;
    EXPECT_EQ(c.StringDateToUInt4("2014/5/21 7", y, m, d, h), 0u);
    EXPECT_EQ(std::vector<UInt4>({y, m, d, h}), std::vector<UInt4>({2014, 5, 21, 7}));
    EXPECT_EQ(c.StringDateToUInt4("2015/6/1 08:30", y, m, d, h), 0u);
    EXPECT_EQ(std::vector<UInt4>({y, m, d, h}), std::vector<UInt4>({2015, 6, 1, 8}));
    // On failure all four outputs keep their values, unlike StringTimeToStructTime, which leaves
    // the fields it had already read.
    y = m = d = h = 9;
    EXPECT_EQ(c.StringDateToUInt4("2014-5-21 7", y, m, d, h), static_cast<UInt4>(-1));
    EXPECT_EQ(std::vector<UInt4>({y, m, d, h}), std::vector<UInt4>({9, 9, 9, 9}));
}
