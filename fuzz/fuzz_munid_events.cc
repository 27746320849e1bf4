// Arbitrary bytes as MuNid event records (16 bytes each): decoded with a
// small two-dimensional wiring and detector description, and indexed by the
// MuNid T0 tools as an event file. The first byte picks the board and module
// the records come from (bits 0-1 module, bits 2-3 board; board 3 is beyond
// the tables) and a double-frame boundary in the wiring (bit 6).
#include "fuzz/ReductionFuzzing.hh"
#include "smallangle/conversion/MuNidEventDecoder.hh"
#include "smallangle/conversion/T0TreatToolsMuNid.hh"

#include <memory>
#include <stdexcept>

namespace {

// The readout decoders' instrument with MuNid modules and no gate:
// DAQ 0 module 0: detector 0, channels X 0-7 x Y 80-87 and detector 1,
// X 8-9 x Y 80-81; DAQ 0 module 2: detector 2, X 0-3 x Y 8384-8387.
MuNidEventDecoder* Decoder(bool withFrame) {
    static std::unique_ptr<MuNidEventDecoder> made[2];
    return reduction_fuzz::DecoderOnce(
        made, withFrame ? 1 : 0, [] { return new MuNidEventDecoder(); },
        [withFrame] {
            return record_builders::AreaWiring("FUZ", record_builders::AreaDets(8384),
                                               withFrame ? record_builders::kFrameBoundary : "", "MUNID", false);
        },
        [] { return record_builders::AreaDetector("FUZ"); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    using namespace record_builders;
    // T0s with clock fields 1, 2, 3 in their tick and fraction bytes.
    std::string r = MuNidT0(1, 1000000, 98, 1);
    for (uint32_t i = 0; i < 12; ++i) r += MuNidNeutron(4000000 + 90000 * i, i % 11, 80 + i % 9);
    r += MuNidT0(2, 1000001, 98, 1) + MuNidNeutron(100000, 1, 8385);
    r += MuNidClock(0x060504030201ull);
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-mod0", std::string(1, '\x00') + r},
                                               {"seed-mod2", std::string(1, '\x02') + r},
                                               {"seed-frame", std::string(1, '\x40') + r}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const UInt4 moduleNo = data[0] & 3;
    const UInt4 daqId = (data[0] >> 2) & 3;
    MuNidEventDecoder* d = Decoder((data[0] & 0x40) != 0);
    reduction_fuzz::DecodeRecords(d, daqId, moduleNo, data, size, 16, [&](size_t i, const UChar*, UInt4 pixel, Double) {
        d->ConvertPixelIdToInnerId(pixel);
        if (i < 4) {
            reduction_fuzz::AskPixelTables(d, pixel);
            d->PutTimeDependBackGroundInfo(pixel);
        }
    });
    d->ClearPrevT0Event(1);

    // The same bytes as an event file for the T0 index scan.
    const std::string path = reduction_fuzz::WorkDir() + "/munid.edb";
    reduction_fuzz::WriteFile(path, data + 1, size - 1);
    T0TreatToolsMuNid tools;
    if (tools.readOrgEvent(path) == 0) {
        tools.putVectorT0Index();
        tools.putVectorT0Clock();
    }
    return 0;
}
