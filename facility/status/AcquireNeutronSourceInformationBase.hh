// One request to the facility status server: address, connection, plain or
// TLS request, the whole reply until the server closes, and the body cut out
// of it. Owns its strings; the socket and TLS handles live for one request
// (the caller closes the socket, the reply's end releases the TLS objects).
//
// Settings read at every request:
// - YXA_PROTONSERV_TIMEOUT   seconds bounding connect, handshake and each
//                            wait for data (default 60);
// - YXA_PROTONSERV_MAXREPLY  largest reply accepted, bytes (default 256 MiB);
// - YXA_PROTONSERV_CAFILE    PEM file of trusted certificates replacing the
//                            system store for HTTPS.
#ifndef YXA_ACQUIRENEUTRONSOURCEINFORMATIONBASE_HH
#define YXA_ACQUIRENEUTRONSOURCEINFORMATIONBASE_HH

#include "core/KoltaTypes.hh"

#include <netinet/in.h>

#include <string>

#ifndef SWIG
struct ssl_ctx_st;
struct ssl_st;
#endif

class AcquireNeutronSourceInformationBase {
public:
    AcquireNeutronSourceInformationBase();
    explicit AcquireNeutronSourceInformationBase(std::string host);
    virtual ~AcquireNeutronSourceInformationBase();

    // "http://" or "https://" in front chooses the protocol; a trailing
    // ":port" of the host replaces the services-database port.
    void SetHostName(const std::string host);
    void SetHostProtocol(const std::string protocol);
    std::string PutHostName();
    void SetFilePath(const std::string path);
    std::string PutFilePath();

    Int4 InitializeSockaddrIn();
    Int4 CreateSocket();
    Int4 ServerConnect();
    void SocketClose();
    Int4 SendRequest(std::string& request);
    Int4 SendRequestHTTP(std::string& request);
    Int4 SendRequestHTTPS(std::string& request);
    Int4 RecvReply(std::string& received);
    Int4 SplitBodyData(std::string& reply, std::string& body);

protected:
    std::string _HostName;
    std::string _HostProtocol;
    std::string _FilePath;
#ifndef SWIG
    // Address, socket, connection, request and the whole reply, printing the
    // line of the step that fails; the socket is closed on return. False
    // when no reply came; otherwise length is SplitBodyData's result.
    // beforeSplit, when given, is printed (debug) before the body is cut.
    Bool _RequestSequence(std::string& request, std::string& body, Int4& length, Bool debug,
                          const char* beforeSplit = nullptr);

    struct sockaddr_in _ServerAddr;
    int _Sock;
    ssl_ctx_st* _Ctx;
    ssl_st* _Ssl;

    void _ReleaseTls();
#endif
};

#endif
