// Two-step handshake with the exchange server: learn the worker's port and a
// ticket from the server, hand over the argument list, then connect to the
// worker and introduce the client with the ticket. The client owns the worker
// connection and the exchanger on it; connections replaced by a later Start
// are kept, closed, until the client dies, so exchangers taken earlier fail
// cleanly instead of pointing at freed streams.
#ifndef PYXCHANGE_SERIALPYTHONSERVERCLIENT_HH
#define PYXCHANGE_SERIALPYTHONSERVERCLIENT_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class ASIO_local;
class SerialNeutronExchanger;

class SerialPythonServerClient {
public:
    SerialPythonServerClient(std::string host, std::string port);
    ~SerialPythonServerClient();
    SerialPythonServerClient(const SerialPythonServerClient&) = delete;
    SerialPythonServerClient& operator=(const SerialPythonServerClient&) = delete;

    // timeout in ms; 0 waits without limit.
    bool Start(const std::vector<std::string>& args, UInt4 timeout = 0);
    SerialNeutronExchanger* refSNE() const { return _sne; }

private:
    void _Retire();

    ASIO_local* _worker;
    SerialNeutronExchanger* _sne;
    std::string _host;
    std::string _port;
    UInt4 _workerPort;
    UInt4 _ticket;
    std::vector<ASIO_local*> _retiredConnections;
    std::vector<SerialNeutronExchanger*> _retiredExchangers;
};

#endif
