// Arbitrary bytes as a whole small run of one Nodrik module, converted the way
// a user converts it: the run folder is searched (its T0 index made from the
// event files when missing), the case table made, and the module's events
// read chunk by chunk and counted with the decoder tests' instrument.
//
// Input: three option bytes, then the run's bytes.
//   byte 0 bits 0-1  event files (1-3; the run is cut at bytes 1 and 2)
//          bits 2-3  T0 index: 0, 1 made by the search from the files;
//                    2 made from the first file only, then more written;
//                    3 the index is the run's first byte-1 bytes, raw
//          bit 4     ignore empty files (chunk sizing)
//          bit 5     time slicing into two cases
//          bit 6     a double-frame boundary in the wiring
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"

#include <filesystem>

namespace {

typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel> Cases;
typedef VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderBase, Cases> Converter;

const std::string& RunFolder() {
    static const std::string f = reduction_fuzz::WorkDir() + "/FUZ/FUZ001234_20250101";
    return f;
}

std::string EventFile(size_t k) { return RunFolder() + "/FUZ001234_00_000_00" + std::to_string(k) + ".edb"; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    const std::string run = reduction_fuzz::NodrikRun(12, 8);
    std::string junk = reduction_fuzz::NodrikRun(3, 4);
    junk.insert(40, std::string(8, '\x11'));
    junk += std::string(5, '\x5A');
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-one", std::string("\x00\x00\x00", 3) + run},
                                               {"seed-three", std::string("\x02\x30\xA0", 3) + run},
                                               {"seed-prefix", std::string("\x09\x80\x00", 3) + run},
                                               {"seed-slicing", std::string("\x21\x60\x00", 3) + run},
                                               {"seed-frame", std::string("\x50\x00\x00", 3) + run},
                                               {"seed-junk", std::string("\x01\x50\x00", 3) + junk}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint8_t opt = data[0];
    std::string bytes(reinterpret_cast<const char*>(data + 3), size - 3);
    std::error_code ec;
    std::filesystem::remove_all(RunFolder(), ec);
    std::filesystem::create_directories(RunFolder(), ec);
    if ((opt & 0x10) != 0)
        setenv(VELKARIS_DEFINE_IGNORE_EMPTYFILE, "Y", 1);
    else
        unsetenv(VELKARIS_DEFINE_IGNORE_EMPTYFILE);

    const uint32_t indexMode = (opt >> 2) & 3;
    if (indexMode == 3) {
        const size_t n = std::min<size_t>(bytes.size(), data[1]);
        reduction_fuzz::WriteFile(RunFolder() + "/FUZ001234_00_000_000.t0b", bytes.substr(0, n));
        bytes.erase(0, n);
    }
    const size_t files = 1 + (opt & 3) % 3;
    // Sequence files end on whole records, as the acquisition writes them.
    size_t cut[2] = {bytes.size() * data[1] / 255 / 8 * 8, bytes.size() * data[2] / 255 / 8 * 8};
    if (cut[0] > cut[1]) std::swap(cut[0], cut[1]);
    size_t from = 0;
    for (size_t k = 0; k < files; ++k) {
        const size_t to = k + 1 < files ? cut[k] : bytes.size();
        reduction_fuzz::WriteFile(EventFile(k), bytes.substr(from, to - from));
        from = to;
    }
    if (indexMode == 2) {
        // An index of the first file, the rest of the run written after it.
        T0TreatToolsNodrik tools;
        if (tools.readOrgEvent(std::vector<std::string>(1, EventFile(0))) == 0)
            tools.saveT0IndexEvent(RunFolder() + "/FUZ001234_00_000_000.t0b");
    }

    Converter conv;
    if (!conv.SetEventParams(reduction_fuzz::NodrikWiring((opt & 0x40) != 0), reduction_fuzz::NodrikDetector()))
        std::abort();
    conv.SetDataPath("", "", 1234u, true);
    if (!conv._Status) return 0;
    const std::vector<std::string> t0files = conv.PutDataFiles(0, 0, false);
    if ((opt & 0x20) != 0) {
        conv.SetTimeSlicing({0.0, 0.2, 0.2, 10.0});
        conv.PutCaseDecoder()->ReadCaseEvent(0, std::vector<std::string>(), t0files);
    }
    conv.SetHistAllocation(2);
    conv.ReadEventData(0, 0);
    conv.PutNumOfT0ListInCases();
    conv.PutMeasTime();
    if (conv._gslHist != NULL)
        for (GslHistogram* h : *conv._gslHist)
            if (h != NULL) h->PutHistogramSum();
    return 0;
}
