/*
 * Connects in two steps, each with its own retry budget. Start retires what an earlier Start left,
 * tries the server until it answers or the budget is spent, reads port and ticket from the reply
 * and sends the argument list on the same connection. It then drops that connection, tries the
 * worker's port on the same host and sends the ticket. An exchanger stays behind for the caller
 * only if all of this worked; a failure in either step prints one line to stderr.
 */
#include "exchange/SerialPythonServerClient.hh"

#include "exchange/ASIO_local.hh"
#include "exchange/SerialNeutronExchanger.hh"

#include <cctype>
#include <chrono>
#include <iostream>
#include <limits>
#include <thread>

namespace {

const unsigned long long PAUSE_NS = 50000000ULL;

// Pauses of one step: 50 ms each, the one that uses up the budget only the
// remainder, so that the pauses of a step add up to the time-out.
class RetryBudget {
public:
    // For 120 ms this is 120 / 50 + 1 = 3 pauses, of 50, 50 and 20 ms; for 100 ms the third pause
    // is 0 ms long. A time-out of 0 is not counted down.
    explicit RetryBudget(UInt4 timeoutMs)
        : _t(timeoutMs), _left(static_cast<unsigned long long>(timeoutMs) * 1000000ULL / PAUSE_NS + 1) {}
    bool Left() const { return _t == 0 || _left > 0; }
    void Pause() {
        unsigned long long ns = PAUSE_NS;
        if (_t > 0) {
            if (_left == 1) ns = static_cast<unsigned long long>(_t) * 1000000ULL % PAUSE_NS;
            if (_left > 0) --_left;
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(ns));
    }

private:
    UInt4 _t;
    unsigned long long _left;
};

bool ReadDecimal(std::istream& in, UInt4& value) {
    unsigned long long v = 0;
    int digits = 0;
    while (std::isdigit(in.peek())) {
        v = v * 10 + static_cast<unsigned long long>(in.get() - '0');
        // Checked at each digit, so v is below 2^32 before the next multiplication and cannot
        // wrap, however long the digits run.
        if (v > std::numeric_limits<UInt4>::max()) return false;
        ++digits;
    }
    value = static_cast<UInt4>(v);
    return digits > 0;
}

bool SkipBlanks(std::istream& in) {
    int n = 0;
    while (std::isspace(in.peek())) {
        in.get();
        ++n;
    }
    return n > 0;
}

// The reply is the worker port and the ticket, two decimals separated and
// ended by white space (or the end of the reply); nothing else is accepted.
bool ReadReply(std::istream& in, UInt4& port, UInt4& ticket) {
    SkipBlanks(in);
    if (!ReadDecimal(in, port) || !SkipBlanks(in) || !ReadDecimal(in, ticket)) return false;
    const int next = in.peek();
    if (next != std::char_traits<char>::eof() && !std::isspace(next)) return false;
    if (next == std::char_traits<char>::eof() && in.bad()) return false;
    return port >= 1 && port <= 65535;
}

void FirstStepFailed() { std::cerr << "giving up the 1st connection to the SerialPythonServer" << std::endl; }

}  // namespace

SerialPythonServerClient::SerialPythonServerClient(std::string host, std::string port)
    : _worker(nullptr), _sne(nullptr), _host(std::move(host)), _port(std::move(port)), _workerPort(0), _ticket(0) {}

SerialPythonServerClient::~SerialPythonServerClient() {
    // Exchangers go before the connections they were built on, the retired ones likewise.
    delete _sne;
    delete _worker;
    for (SerialNeutronExchanger* s : _retiredExchangers) delete s;
    for (ASIO_local* c : _retiredConnections) delete c;
}

void SerialPythonServerClient::_Retire() {
    if (_sne) _retiredExchangers.push_back(_sne);
    if (_worker) {
        // Closing ends the stream but keeps the object, to which the retired exchanger still
        // refers.
        _worker->_stream->close();
        _retiredConnections.push_back(_worker);
    }
    _sne = nullptr;
    _worker = nullptr;
}

bool SerialPythonServerClient::Start(const std::vector<std::string>& args, UInt4 timeout) {
    _Retire();

    // First step: the server.
    RetryBudget budget(timeout);
    ASIO_local* server = new ASIO_local(_host, _port, timeout);
    while (!server->stat() && budget.Left()) {
        budget.Pause();
        delete server;
        server = new ASIO_local(_host, _port, timeout);
    }
    if (!server->stat()) {
        delete server;
        FirstStepFailed();
        return false;
    }
    // One deadline for the reply and the argument list together; a server that accepts but stays
    // silent would otherwise hold the read without limit.
    if (timeout > 0) server->_stream->expires_after(std::chrono::milliseconds(timeout));
    UInt4 workerPort = 0, ticket = 0;
    bool ok = ReadReply(*server->_stream, workerPort, ticket);
    if (ok) {
        try {
            SerialNeutronExchanger(*server).Transmit(args);
        } catch (const std::exception&) {
            ok = false;
        }
    }
    // The server connection is finished with on both outcomes, before the worker is tried; port
    // and ticket are stored only if the step succeeded.
    delete server;
    if (!ok) {
        FirstStepFailed();
        return false;
    }
    _workerPort = workerPort;
    _ticket = ticket;

    // Second step: the worker, which may still be starting.
    RetryBudget budget2(timeout);
    const std::string wport = std::to_string(_workerPort);
    do {
        // The pause comes first to give the worker time to listen. After _Retire _worker is null,
        // so the first delete does nothing.
        budget2.Pause();
        delete _worker;
        _worker = new ASIO_local(_host, wport, timeout);
    } while (!_worker->stat() && budget2.Left());
    if (!_worker->stat()) {
        delete _worker;
        _worker = nullptr;
        std::cerr << "giving up the 2nd connection to remote python process" << std::endl;
        return false;
    }
    _sne = new SerialNeutronExchanger(*_worker);
    try {
        _sne->Transmit(_ticket);
    } catch (const std::exception&) {
        delete _sne;
        delete _worker;
        _sne = nullptr;
        _worker = nullptr;
        std::cerr << "giving up the 2nd connection to remote python process" << std::endl;
        return false;
    }
    return true;
}
