// Arbitrary bytes as a status-server reply: the body cutters and the
// date-time readers of the status client.
#include "facility/status/AcquireNeutronSourceTextInformation.hh"

#include <dirent.h>

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static const char* const seeds[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc",
        "HTTP/1.0 404 Not Found\r\n\r\n",
        "HTTP/1.1 200 OK\r\nServer: s\r\n\r\nbodyConnection closed by foreign host.",
        "2014/05/21 12:34:56",
        "2014/5/21 7",
    };
    for (int i = 1; i < *argc; ++i) {
        const char* arg = (*argv)[i];
        if (arg[0] == '-') continue;
        DIR* d = opendir(arg);
        if (d == nullptr) continue;
        bool empty = true;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') empty = false;
        closedir(d);
        if (!empty) continue;
        for (unsigned s = 0; s < sizeof seeds / sizeof seeds[0]; ++s)
            std::ofstream(std::string(arg) + "/seed-" + std::to_string(s), std::ios::binary) << seeds[s];
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static AcquireNeutronSourceTextInformation* client = new AcquireNeutronSourceTextInformation("127.0.0.1");
    std::string reply(reinterpret_cast<const char*>(data), size), body;
    const Int4 n = client->SplitBodyData(reply, body);
    if (n > 0 && static_cast<size_t>(n) != body.size()) __builtin_trap();
    std::string info;
    client->SplitValueData(reply, info);
    client->SplitBeamOffData(reply, info);
    client->ReplaceStr(reply, "<br>", "<BR>");
    tm t{};
    client->StringTimeToStructTime(reply, "/", &t);
    UInt4 y, m, d, h;
    client->StringDateToUInt4(reply, y, m, d, h);
    return 0;
}
