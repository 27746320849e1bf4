// Arbitrary bytes as RPMT event files: raw tube-type records (8 bytes) for
// the raw-event converter (module files and pulse-height spectra) and
// readout records for the event-file repair, whose stream of 4-byte words
// they are. The first byte sets the converter's bin width (bits 0-2), the
// pairing window (bits 3-5) and whether the bytes are split over two files
// (bit 6).
#include "core/ElementContainer.hh"
#include "fuzz/ReductionFuzzing.hh"
#include "smallangle/rpmt/CorrectEventRPMT.hh"
#include "smallangle/rpmt/RPMTDataConverter.hh"

#include <filesystem>

namespace {

std::string Bytes(std::initializer_list<int> v) {
    std::string s;
    for (int b : v) s.push_back(static_cast<char>(b));
    return s;
}

std::string Neutron(uint32_t t, uint32_t axis, uint32_t phl, uint32_t phr) {
    return Bytes({0x5A, int((t >> 16) & 0xFF), int((t >> 8) & 0xFF), int(t & 0xFF), int(axis), int(phl >> 4),
                  int(((phl & 0xF) << 4) | (phr >> 8)), int(phr & 0xFF)});
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    std::string raw = Bytes({0x5B, 0, 0, 1, 2, 3, 4, 5}) + Bytes({0x5C, 1, 2, 3, 4, 5, 6, 7});
    for (uint32_t i = 0; i < 10; ++i)
        raw += Neutron(1000 * i, 1, 221 + 7 * i, 867 - 7 * i) + Neutron(1000 * i + 3, 0, 600, 488);
    std::string readout;
    for (uint32_t i = 0; i < 6; ++i) readout += Bytes({0xB5, int(i), 0, 0, 1, 2, 3, 4}) + Bytes({0xB7, 0, 0, 0, 0, 0, 0, 0});
    readout += Bytes({0xB5, 1, 2, 3}) + Bytes({0xB5, 1, 2, 3, 0, 0, 0, 0});
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-raw", std::string(1, '\x12') + raw},
                                               {"seed-raw-split", std::string(1, '\x52') + raw},
                                               {"seed-readout", std::string(1, '\x41') + readout}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string& dir = reduction_fuzz::WorkDir();
    const std::string in = dir + "/in", out = dir + "/out";
    std::error_code ec;
    std::filesystem::remove_all(in, ec);
    std::filesystem::remove_all(out, ec);
    std::filesystem::create_directories(in, ec);
    std::filesystem::create_directories(out, ec);
    const size_t body = size - 1;
    const size_t cut = (data[0] & 0x40) != 0 ? body / 2 : body;
    const std::string a = in + "/SAS000001_15_000_000.edb", b = in + "/SAS000001_15_000_001.edb";
    reduction_fuzz::WriteFile(a, data + 1, cut);
    reduction_fuzz::WriteFile(b, data + 1 + cut, body - cut);

    RPMTDataConverter c;
    c.SetBinWidth((data[0] & 7) + 1);
    const UInt4 window = 1u << ((data[0] >> 3) & 7);
    c.Execute({a, b}, out, 2, 0, 0, 0, 0, window);
    ElementContainer first, second;
    c.PutPulseHeight(&first, &second, {a, b}, (data[0] & 7) + 1, 2048, window);

    CorrectEventRPMT repair;
    if (repair.SetTarget(in, 1, 15, 0)) repair.Execute(out, 3);
    return 0;
}
