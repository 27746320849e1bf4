/*
 * Exercises the exchange classes over real loopback sockets: typed messages both ways, the bytes
 * on the wire, refused input, listening and connecting, and the client's two-step handshake. The
 * exchanger tests mostly take a connected pair from Pair; the handshake tests run a scripted
 * server and a worker on threads of their own. A side that would block the test runs under
 * std::async and hands back its result, or its exception, through the future. Error lines count as
 * behaviour too, so stderr is captured and compared as text.
 */
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/UInt4ContainerMatrix.hh"
#include "exchange/ASIO_local.hh"
#include "exchange/ASIO_remote.hh"
#include "exchange/SerialNeutronExchanger.hh"
#include "exchange/SerialPythonServerClient.hh"

#include <gtest/gtest.h>

#include <boost/archive/binary_oarchive.hpp>
#include <boost/asio/read.hpp>

#include <chrono>
#include <future>
#include <iterator>
#include <sstream>
#include <thread>

using boost::asio::ip::tcp;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

// A port that nothing listens on right now (the kernel's pick, released).
UInt4 FreePort() {
    boost::asio::io_context io;
    tcp::acceptor a(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    return a.local_endpoint().port();
}

// A connected pair on loopback: the worker's listener and a client.
struct Pair {
    // Declared before the client side and so destroyed after it; tests that need one side gone
    // reset that side themselves.
    std::unique_ptr<ASIO_remote> remote;
    std::unique_ptr<ASIO_local> local;
    Pair() {
        const UInt4 port = FreePort();
        // The listener is built on another thread because its constructor waits for a client,
        // which this thread supplies below.
        auto f = std::async(std::launch::async, [port] { return std::make_unique<ASIO_remote>(port); });
        // Up to 100 tries 20 ms apart, about 2 s of waiting, bridge the time until the other
        // thread listens.
        for (int i = 0; i < 100; ++i) {
            local.reset(new ASIO_local("127.0.0.1", std::to_string(port)));
            if (local->stat()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        remote = f.get();
    }
};

// Three bins with four edges. The scale sets both the counts and PIXELID, so spectra can be told
// apart: Spectrum(23) has y = 23, 46, 69 and PIXELID 23.
ElementContainer Spectrum(Double scale) {
    ElementContainer ec;
    ec.Add("x", std::vector<Double>{0, 1, 2, 3});
    ec.Add("y", std::vector<Double>{scale, 2 * scale, 3 * scale});
    ec.Add("e", std::vector<Double>{0.1, 0.2, 0.3});
    ec.SetKeys("x", "y", "e");
    ec.PutHeaderPointer()->Add("PIXELID", static_cast<Int4>(scale));
    return ec;
}

}  // namespace

TEST(SerialNeutronExchanger, ValuesArriveInOrderEachMessageWhole) {
    Pair p;
    // Declared after the pair, so the exchangers are gone before the streams they use.
    SerialNeutronExchanger a(*p.local), b(*p.remote);
    a.Transmit(static_cast<UInt4>(7));
    a.Transmit(static_cast<Int4>(-5));
    a.Transmit(2.5);
    a.Transmit(std::string("h\xC3\xA9llo"));
    a.Transmit(std::string());
    // 4000000000 is above the largest Int4, 2147483647, so a signed conversion on the way would
    // show.
    a.Transmit(std::vector<UInt4>{1, 2, 4000000000u});
    a.Transmit(std::vector<Int4>());
    a.Transmit(std::vector<Double>{1.5, -2.5});
    a.Transmit(std::vector<std::string>{"a", "", "c"});
    EXPECT_EQ(b.ReceiveUInt4(), 7u);
    EXPECT_EQ(b.ReceiveInt4(), -5);
    EXPECT_EQ(b.ReceiveDouble(), 2.5);
    EXPECT_EQ(b.ReceiveString(), "h\xC3\xA9llo");
    EXPECT_EQ(b.ReceiveString(), "");
    std::vector<UInt4> vu;
    // Starts with an element so that the empty result proves that Receive replaced the contents.
    std::vector<Int4> vi{9};
    std::vector<Double> vd;
    std::vector<std::string> vs;
    EXPECT_TRUE(b.Receive(vu));
    EXPECT_TRUE(b.Receive(vi));
    EXPECT_TRUE(b.Receive(vd));
    EXPECT_TRUE(b.Receive(vs));
    EXPECT_EQ(vu, (std::vector<UInt4>{1, 2, 4000000000u}));
    EXPECT_TRUE(vi.empty());
    EXPECT_EQ(vd, (std::vector<Double>{1.5, -2.5}));
    EXPECT_EQ(vs, (std::vector<std::string>{"a", "", "c"}));
    // And back the other way on the same connection.
    b.Transmit(static_cast<UInt4>(11));
    EXPECT_EQ(a.ReceiveUInt4(), 11u);
}

TEST(SerialNeutronExchanger, ContainersTravelWhole) {
    Pair p;
    SerialNeutronExchanger a(*p.local), b(*p.remote);
    HeaderBase h;
    h.Add("Ei", 45.0);
    h.Add("TYPE", std::string("PSD"));
    ElementContainerMatrix m;
    m.PutHeaderPointer()->Add("RUN", static_cast<Int4>(17));
    // Scales run 0 to 3, 10 to 13 and 20 to 23, so a spectrum that lands in the wrong row or
    // column fails the comparison below.
    for (int i = 0; i < 3; ++i) {
        ElementContainerArray arr;
        for (int k = 0; k < 4; ++k) arr.Add(Spectrum(10 * i + k));
        m.Add(arr);
    }
    a.Transmit(h);
    a.Transmit(m);
    a.Transmit(ElementContainerArray());
    a.Transmit(UInt4ContainerMatrix());

    HeaderBase h2;
    ElementContainerMatrix m2;
    ElementContainerArray empty;
    empty.Add(Spectrum(1));
    UInt4ContainerMatrix um;
    ASSERT_TRUE(b.Receive(h2));
    ASSERT_TRUE(b.Receive(m2));
    ASSERT_TRUE(b.Receive(empty));
    ASSERT_TRUE(b.Receive(um));
    EXPECT_EQ(h2.PutDouble("Ei"), 45.0);
    EXPECT_EQ(h2.PutString("TYPE"), "PSD");
    EXPECT_EQ(m2.PutHeaderPointer()->PutInt4("RUN"), 17);
    ASSERT_EQ(m2.PutSize(), 3u);
    for (UInt4 i = 0; i < 3; ++i) {
        ASSERT_EQ(m2.PutPointer(i)->PutSize(), 4u);
        for (UInt4 k = 0; k < 4; ++k) {
            ElementContainer* ec = m2(i, k);
            EXPECT_EQ(ec->PutY(), Spectrum(10 * i + k).PutY()) << i << "," << k;
            EXPECT_EQ(ec->PutHeaderPointer()->PutInt4("PIXELID"), static_cast<Int4>(10 * i + k));
        }
    }
    EXPECT_EQ(empty.PutSize(), 0u);
    EXPECT_EQ(um.PutSize(), 0u);
}

// Large pieces bypass the stream's small buffer on both sides; sizes around
// that buffer and past the sender's block must keep every byte and leave the
// next message whole.
TEST(SerialNeutronExchanger, LargeAndSmallPiecesKeepTheirBytesAndOrder) {
    Pair p;
    SerialNeutronExchanger a(*p.local), b(*p.remote);
    std::vector<std::vector<Double> > sent;
    // 63, 64 and 65 doubles are 504, 512 and 520 bytes, 131072 are exactly 1 MiB, and 300001 are
    // 2400008 bytes.
    for (std::size_t n : {0u, 63u, 64u, 65u, 500u, 131072u, 300001u}) {
        std::vector<Double> v(n);
        // Adding n makes the vectors differ from each other: element 2 is 1 + 64 = 65 in the
        // vector of 64 and 66 in that of 65, so mixed-up messages show. Halves are exact in
        // binary, so plain equality can be asked for.
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<Double>(i) * 0.5 + static_cast<Double>(n);
        sent.push_back(v);
    }
    ElementContainer big;
    std::vector<Double> x(200001), y(200000, 3.0), e(200000, 0.5);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<Double>(i);
    big.Add("x", x);
    big.Add("y", y);
    big.Add("e", e);
    big.SetKeys("x", "y", "e");
    // The peer reads while this side still writes: send from a thread.
    auto sender = std::async(std::launch::async, [&] {
        for (const auto& v : sent) {
            a.Transmit(static_cast<UInt4>(v.size()));
            a.Transmit(v);
        }
        a.Transmit(big);
        a.Transmit(std::string("end"));
    });
    for (const auto& v : sent) {
        EXPECT_EQ(b.ReceiveUInt4(), v.size());
        std::vector<Double> got{-1};
        ASSERT_TRUE(b.Receive(got)) << v.size();
        EXPECT_EQ(got, v);
    }
    ElementContainer back;
    ASSERT_TRUE(b.Receive(back));
    EXPECT_EQ(back.PutX(), x);
    EXPECT_EQ(back.PutY(), y);
    EXPECT_EQ(b.ReceiveString(), "end");
    sender.get();
}

// What goes on the wire is what the archive writer stores, byte for byte.
TEST(SerialNeutronExchanger, WireBytesAreTheWritersBytes) {
    // A plain socket takes the receiving end here, so that no reading code of the exchanger stands
    // between the wire and the comparison.
    boost::asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0));
    tcp::iostream client;
    // The connection completes in the listen queue, so connecting before accept on one thread does
    // not block.
    client.connect("127.0.0.1", std::to_string(acceptor.local_endpoint().port()));
    tcp::socket server(io);
    acceptor.accept(server);
    std::vector<Double> v(200000);
    // Reciprocals mostly fill the whole mantissa, so a lost or shifted byte shows where round
    // values could hide it among zero bytes.
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = 1.0 / static_cast<Double>(i + 1);
    std::ostringstream expected;
    TransmitMessage(expected, std::string("head"));
    TransmitMessage(expected, v);
    const std::string want = expected.str();
    SerialNeutronExchanger a(&client);
    auto sender = std::async(std::launch::async, [&] {
        a.Transmit(std::string("head"));
        a.Transmit(v);
    });
    std::string got(want.size(), '\0');
    // Blocks until the buffer, as long as the expected bytes, is full; fewer bytes followed by a
    // close would throw.
    boost::asio::read(server, boost::asio::buffer(&got[0], got.size()));
    sender.get();
    // Not EXPECT_EQ, which would print both strings of about 1.6 MB on a mismatch.
    EXPECT_TRUE(got == want);
}

TEST(SerialNeutronExchanger, ReceiveAfterPeerClosedFailsWithDefault) {
    Pair p;
    SerialNeutronExchanger b(*p.remote);
    // Closes the client side; each of the three receives below then finds the end of the stream
    // and prints one line.
    p.local.reset();
    std::vector<Double> v{1, 2};
    CaptureStderr();
    EXPECT_FALSE(b.Receive(v));
    EXPECT_EQ(b.ReceiveUInt4(), 0u);
    EXPECT_EQ(b.ReceiveString(), "");
    EXPECT_EQ(GetCapturedStderr(), "SerialNeutronExchanger CAUGHT Exception!: Receive Failed\n"
                                       "SerialNeutronExchanger CAUGHT Exception!: Receive Failed\n"
                                       "SerialNeutronExchanger CAUGHT Exception!: Receive Failed\n");
    EXPECT_TRUE(v.empty());
}

TEST(SerialNeutronExchanger, TransmitToClosedPeerThrowsWithoutSignal) {
    Pair p;
    SerialNeutronExchanger a(*p.local);
    p.remote.reset();
    // 8 MiB of payload per message. On POSIX a write to a reset connection can raise SIGPIPE,
    // which would end the test process; reaching the exception shows that it did not.
    std::vector<Double> big(1 << 20, 1.0);
    // The first writes may still land in the socket buffer; a later one
    // meets the reset connection.
    EXPECT_THROW(
        {
            for (int i = 0; i < 50; ++i) {
                a.Transmit(big);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        },
        std::ios_base::failure);
}

// Messages that are not what the receiver asked for, or lie about their
// sizes, fail without allocating what they claim.
TEST(SerialNeutronExchanger, HostileMessagesAreRefused) {
    std::string header;
    {
        // The archive writes its signature and version data when it is constructed, so an empty
        // one yields just the opening bytes of a valid message.
        std::ostringstream os;
        { boost::archive::binary_oarchive ar(os); }
        header = os.str();
    }
    auto withCount = [&](uint64_t n, std::size_t payload) {
        // A valid opening, a count in this machine's byte order, then the payload: 64 bytes hold 8
        // doubles, far from the 2^60 or 10^9 that the count claims.
        std::string s = header;
        s.append(reinterpret_cast<const char*>(&n), sizeof n);
        s.append(payload, '\x01');
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"not an archive", std::string("hello world, this is text")},
        {"huge signature length", std::string("\xff\xff\xff\xff\xff\xff\xff\x7f", 8) + "serialization::archive"},
        {"vector claims 2^60 doubles", withCount(1ULL << 60, 64)},
        {"vector claims 10^9 doubles", withCount(1000000000ULL, 64)},
        {"header only", header},
    };
    for (const Case& c : cases) {
        Pair p;
        SerialNeutronExchanger b(*p.remote);
        // Written straight to the stream, past the exchanger, and followed by a close, so a
        // receiver that still wants more bytes meets the end instead of waiting.
        p.local->_stream->write(c.bytes.data(), static_cast<std::streamsize>(c.bytes.size()));
        p.local->_stream->flush();
        p.local.reset();
        std::vector<Double> v{3};
        CaptureStderr();
        EXPECT_FALSE(b.Receive(v)) << c.name;
        EXPECT_EQ(GetCapturedStderr(), "SerialNeutronExchanger CAUGHT Exception!: Receive Failed\n") << c.name;
        EXPECT_TRUE(v.empty()) << c.name;
    }
}

TEST(ASIO_remote, ReportsLoopbackPeerAndRestartsOnSamePort) {
    const UInt4 port = FreePort();
    // The second round listens again on the port just used, while TCP may still hold the first
    // connection in its closing states.
    for (int round = 0; round < 2; ++round) {
        auto f = std::async(std::launch::async, [port] { return std::make_unique<ASIO_remote>(port); });
        std::unique_ptr<ASIO_local> local;
        for (int i = 0; i < 100; ++i) {
            local.reset(new ASIO_local("127.0.0.1", std::to_string(port)));
            if (local->stat()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(local->stat()) << round;
        std::unique_ptr<ASIO_remote> remote = f.get();
        EXPECT_EQ(remote->from_host(), "127.0.0.1");
        EXPECT_EQ(remote->port(), port);
        EXPECT_TRUE(remote->start_accept());  // already connected: nothing to do
    }
}

TEST(ASIO_remote, ListensOnAHostNameOrANumericAddress) {
    // The worker given a name, the client given the name or the address.
    struct Case {
        const char* listen;
        const char* connect;
    } cases[] = {{"localhost", "localhost"}, {"localhost", "127.0.0.1"}, {"127.0.0.1", "localhost"}};
    for (const Case& c : cases) {
        const UInt4 port = FreePort();
        const std::string listen = c.listen;
        auto f = std::async(std::launch::async, [port, listen] { return std::make_unique<ASIO_remote>(port, listen); });
        std::unique_ptr<ASIO_local> local;
        for (int i = 0; i < 100; ++i) {
            local.reset(new ASIO_local(c.connect, std::to_string(port)));
            if (local->stat()) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(local->stat()) << c.listen << " <- " << c.connect;
        std::unique_ptr<ASIO_remote> remote = f.get();
        EXPECT_EQ(remote->from_host(), "127.0.0.1") << c.listen << " <- " << c.connect;
        SerialNeutronExchanger(*local).Transmit(static_cast<UInt4>(4242));
        EXPECT_EQ(SerialNeutronExchanger(*remote).ReceiveUInt4(), 4242u) << c.listen << " <- " << c.connect;
    }
    // An address of no interface here cannot be listened on; nothing leaves
    // the machine (TEST-NET-1 is never assigned).
    EXPECT_THROW(ASIO_remote r(FreePort(), "192.0.2.1"), boost::system::system_error);
    EXPECT_THROW(ASIO_remote r(FreePort(), ""), boost::system::system_error);
}

TEST(ASIO_remote, PortInUseWithoutReuseThrows) {
    boost::asio::io_context io;
    // The last argument switches address reuse off, and the acceptor keeps listening for the whole
    // test.
    tcp::acceptor busy(io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0), false);
    const UInt4 port = busy.local_endpoint().port();
    EXPECT_THROW(ASIO_remote r(port), boost::system::system_error);
    // Cut to 16 bits, 70000 would become 4464, a valid port; it has to be refused instead.
    EXPECT_THROW(ASIO_remote r(70000), boost::system::system_error);
}

TEST(ASIO_local, FailedConnectionIsReportedOnlyByStat) {
    CaptureStderr();
    // Nothing listens on the port, so the attempt fails inside the constructor, which neither
    // throws nor prints.
    ASIO_local c("127.0.0.1", std::to_string(FreePort()));
    EXPECT_FALSE(c.stat());
    EXPECT_EQ(GetCapturedStderr(), "");
}

namespace {

// Stand-in exchange server: answers one client with `reply`, then reads the
// argument list; the worker stand-in listens on the announced port and reads
// the ticket.
struct StandInServer {
    boost::asio::io_context io;
    // Listens from construction on, so a client that connects before Serve gets to accept waits in
    // the queue. It uses io and must be declared after it.
    tcp::acceptor acceptor{io, tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"), 0)};
    std::string port() const { return std::to_string(acceptor.local_endpoint().port()); }
    // The bytes the client sent until it closed the connection.
    std::future<std::string> Serve(std::string reply) {
        // The future becomes ready only once the client has closed its connection, since the
        // iterators read to the end. The lambda uses this object, which must outlive the future.
        return std::async(std::launch::async, [this, reply] {
            tcp::iostream s;
            acceptor.accept(s.socket());
            s << reply << std::flush;
            return std::string(std::istreambuf_iterator<char>(s), std::istreambuf_iterator<char>());
        });
    }
};

std::vector<std::string> ArgumentList(const std::string& bytes) {
    std::istringstream in(bytes);
    std::vector<std::string> args;
    EXPECT_TRUE(ReceiveMessage(in, args));
    // Nothing may follow the list: the client sends this one message to the server and closes.
    EXPECT_EQ(in.peek(), EOF);
    return args;
}

}  // namespace

TEST(SerialPythonServerClient, HandshakeWithServerAndWorker) {
    for (const char* sep : {" ", "\n", " \t\n "}) {
        StandInServer server;
        const UInt4 wport = FreePort();
        auto args = server.Serve(std::to_string(wport) + sep + "424242\n");
        auto worker = std::async(std::launch::async, [wport] {
            ASIO_remote r(wport);
            SerialNeutronExchanger sne(r);
            const UInt4 ticket = sne.ReceiveUInt4();
            sne.Transmit(std::string("ready"));
            return ticket;
        });
        SerialPythonServerClient client("127.0.0.1", server.port());
        CaptureStderr();
        ASSERT_TRUE(client.Start({"run", "--fast", ""}, 3000)) << sep;
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(ArgumentList(args.get()), (std::vector<std::string>{"run", "--fast", ""}));
        EXPECT_EQ(worker.get(), 424242u);
        ASSERT_NE(client.refSNE(), nullptr);
        // The worker has already closed its end; its message is still waiting in the client's
        // socket.
        EXPECT_EQ(client.refSNE()->ReceiveString(), "ready");
    }
}

TEST(SerialPythonServerClient, NoServerGivesUpAfterTimeout) {
    struct Case {
        UInt4 timeout;
        // The lower bounds sit a little under the time-out, the upper ones leave room for the
        // connection attempts. 30 ms is shorter than one full pause of 50 ms and shows that the
        // pause is cut to the remainder.
        long minMs, maxMs;
    } cases[] = {{30, 25, 1000}, {1000, 950, 3000}};
    for (const Case& c : cases) {
        SerialPythonServerClient client("127.0.0.1", std::to_string(FreePort()));
        CaptureStderr();
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.Start({"x"}, c.timeout));
        const long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
        EXPECT_EQ(GetCapturedStderr(), "giving up the 1st connection to the SerialPythonServer\n");
        EXPECT_GE(ms, c.minMs) << c.timeout;
        EXPECT_LE(ms, c.maxMs) << c.timeout;
        EXPECT_EQ(client.refSNE(), nullptr);
    }
}

TEST(SerialPythonServerClient, MalformedReplyFailsTheFirstStep) {
    // In turn: no digits, ports below and above 1 to 65535, no ticket, a ticket that is no number
    // or runs into a letter, a sign, and a port and a ticket beyond 32 bits. With the ticket left
    // out the server keeps the connection open, so the 500 ms deadline ends the read.
    const char* replies[] = {"abc 5\n", "0 5\n", "65536 5\n", "5000\n", "5000 x\n", "5000 5x\n", "-5 5\n",
                             "99999999999 5\n", "1234 56789012345\n"};
    for (const char* reply : replies) {
        StandInServer server;
        auto args = server.Serve(reply);
        SerialPythonServerClient client("127.0.0.1", server.port());
        CaptureStderr();
        EXPECT_FALSE(client.Start({"secret-arg"}, 500)) << reply;
        EXPECT_EQ(GetCapturedStderr(), "giving up the 1st connection to the SerialPythonServer\n") << reply;
        EXPECT_EQ(client.refSNE(), nullptr);
        EXPECT_EQ(args.get(), "") << reply;  // no argument list was sent
    }
}

TEST(SerialPythonServerClient, NoWorkerGivesUpSecondStep) {
    StandInServer server;
    // A correct reply whose port nobody listens on: the first step succeeds, so the argument list
    // does reach the server.
    auto args = server.Serve(std::to_string(FreePort()) + " 7\n");
    SerialPythonServerClient client("127.0.0.1", server.port());
    CaptureStderr();
    EXPECT_FALSE(client.Start({"a"}, 200));
    EXPECT_EQ(GetCapturedStderr(), "giving up the 2nd connection to remote python process\n");
    EXPECT_EQ(ArgumentList(args.get()), std::vector<std::string>{"a"});
    EXPECT_EQ(client.refSNE(), nullptr);
}

TEST(SerialPythonServerClient, SecondStartLeavesOldExchangerFailingCleanly) {
    StandInServer server;
    SerialPythonServerClient client("127.0.0.1", server.port());
    SerialNeutronExchanger* first = nullptr;
    // The workers stay alive to the end, so the old exchanger fails because the client closed its
    // side, not because its worker went away.
    std::vector<std::unique_ptr<ASIO_remote> > workers;
    for (int round = 0; round < 2; ++round) {
        const UInt4 wport = FreePort();
        auto args = server.Serve(std::to_string(wport) + " 1\n");
        auto worker = std::async(std::launch::async, [wport] { return std::make_unique<ASIO_remote>(wport); });
        ASSERT_TRUE(client.Start({}, 3000));
        workers.push_back(worker.get());
        // Waits until the server thread has finished with the acceptor before the next round uses
        // it.
        args.get();
        if (round == 0) first = client.refSNE();
    }
    CaptureStderr();
    EXPECT_EQ(first->ReceiveUInt4(), 0u);
    EXPECT_EQ(GetCapturedStderr(), "SerialNeutronExchanger CAUGHT Exception!: Receive Failed\n");
    EXPECT_THROW(first->Transmit(static_cast<UInt4>(1)), std::ios_base::failure);
}
