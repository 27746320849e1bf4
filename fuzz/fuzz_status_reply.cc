// Arbitrary bytes as a status-server reply: the body cutters, the value-row
// parser, the beam-line splitter and the date-time readers of the status
// client.
#include "facility/status/AcquireNeutronSourceTextInformation.hh"

#include "fuzz/CorpusFolders.hh"

#include <cstdint>
#include <fstream>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Three seeds begin with the selector byte used for the value rows: 0x01 gives CT8 by shot,
    // 0x0b gives CT8NEUTRON by 10second and 0x14 gives H2in by day. The literals are split after
    // that byte because a hex escape would otherwise swallow the digits of the year.
    static const char* const seeds[] = {
        "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabc",
        "HTTP/1.0 404 Not Found\r\n\r\n",
        "HTTP/1.1 200 OK\r\nServer: s\r\n\r\nbodyConnection closed by foreign host.",
        "2014/05/21 12:34:56",
        "2014/5/21 7",
        "\x01" "2018-12-09 00:00:03,1,20,<BR>\n2018-12-09 00:00:07,2,22,<BR>\n",
        "\x0b" "2018-11-15 10:00:00,2018-11-20 10:00:00,1,2,5,7<BR>\n2019-01-01 00:00:00,2019-01-03 04:00:00,3,4,6,8<BR>\n",
        "\x14" "2018-12-09 00:00:01,11,1.5,a,b,-4,2.5<BR>\n",
        "x<BR>\n<BR>2018/12/09 10:00:00 beam Stop   beam Start 2018/12/09 11:00:00<BR>\n Now Beam is ON<BR>\n",
    };
    kolta_fuzz::ForEachEmptyCorpus(*argc, *argv, [&](const std::string& folder) {
        for (unsigned s = 0; s < sizeof seeds / sizeof seeds[0]; ++s)
            std::ofstream(folder + "/seed-" + std::to_string(s), std::ios::binary) << seeds[s];
    });
    return 0;
}

namespace {

// The using-declaration makes the beam-line splitter callable from the test body.
struct Client : AcquireNeutronSourceTextInformation {
    Client() : AcquireNeutronSourceTextInformation("127.0.0.1") {}
    using AcquireNeutronSourceTextInformation::_SplitBeamLines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // One client serves the whole process and is never deleted, so state it keeps carries over
    // from one input to the next.
    static Client* client = new Client();
    std::string reply(reinterpret_cast<const char*>(data), size), body;
    const Int4 n = client->SplitBodyData(reply, body);
    // A positive return must equal the length of the body that was cut out; zero and negative
    // returns are accepted as they are.
    if (n > 0 && static_cast<size_t>(n) != body.size()) __builtin_trap();
    std::string info;
    client->SplitValueData(reply, info);
    client->SplitBeamOffData(reply, info);
    client->ReplaceStr(reply, "<br>", "<BR>");
    tm t{};
    client->StringTimeToStructTime(reply, "/", &t);
    UInt4 y, m, d, h;
    client->StringDateToUInt4(reply, y, m, d, h);

    // The first byte picks the key and step of the value rows that follow.
    if (size > 0) {
        static const char* const keys[] = {"H2in", "CT8", "CT9", "CT8NEUTRON"};
        static const char* const steps[] = {"shot", "second", "10second", "min", "hour", "day", "month", "sum"};
        static const Int4 times[] = {0, 1, 10, 60, 3600, 86400, 90000, -1};
        // Bits 0-1 pick the key and bits 2-4 the step; the top three bits have no effect. For
        // 0x0b, 11 % 4 = 3 and 11 / 4 = 2. steps and times share the index st, so their entries
        // must stay paired.
        const unsigned k = data[0] % 4, st = (data[0] / 4) % 8;
        // The rows come from the raw input, so the tag replacement made on reply does not reach
        // them.
        const std::string rows(reinterpret_cast<const char*>(data) + 1, size - 1);
        const std::vector<Double> v = client->PutValueData(keys[k], "2018/12/09 00:00:00", steps[st], times[st], rows);
        // Even rows that hold nothing usable must give at least one bin, and the date and time
        // bins must match the values in number.
        if (v.empty() || v.size() != client->PutDateBinInformation().size() ||
            v.size() != client->PutTimeBinInformation().size())
            __builtin_trap();
    }
    std::string beams = reply;
    client->ReplaceStr(beams, "beam", "Beam");
    client->_SplitBeamLines(beams, beams.size());
    return 0;
}
