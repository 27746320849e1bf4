// Arbitrary bytes as Nodrik event records, decoded with a fixed small wiring
// and detector description (the decoder tests' instrument). The first byte
// picks the board and module the records are said to come from (boards 0-2
// exist, 3 does not) and whether the wiring sets a double-frame boundary.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"

#include <memory>
#include <stdexcept>

namespace {

// The static array outlives the call, with slot 0 for the wiring without a frame boundary and slot
// 1 for the one with it. Decoders can thus serve many inputs, and callers must not delete the
// pointer they get.
VelkarisNodrikEventDecoderBase* Decoder(bool withFrame) {
    static std::unique_ptr<VelkarisNodrikEventDecoderBase> made[2];
    return reduction_fuzz::DecoderOnce(
        made, withFrame ? 1 : 0, [] { return new VelkarisNodrikEventDecoderBase(); },
        [withFrame] { return reduction_fuzz::NodrikWiring(withFrame); }, reduction_fuzz::NodrikDetector);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // One record stream shared by two seeds, which differ only in the first byte: 0x02 sends it to
    // board 0 module 2, 0x08 to board 2 module 0.
    std::string tubes;
    tubes += reduction_fuzz::NodrikT0(0, 1);
    tubes += reduction_fuzz::NodrikNeutron(40000, 0, 500, 500);
    tubes += reduction_fuzz::NodrikNeutron(40, 0, 900, 100);
    tubes += reduction_fuzz::NodrikNeutron(160000, 1, 300, 700);
    tubes += reduction_fuzz::NodrikNeutron(40000, 2, 500, 500);
    tubes += reduction_fuzz::NodrikClock(536457600u, 77);
    tubes += reduction_fuzz::NodrikT0(2, 2);
    tubes += reduction_fuzz::NodrikNeutron(100000, 0, 2000, 900);
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-mod0", std::string(1, '\0') + reduction_fuzz::NodrikRun(4, 6)},
                                               {"seed-frame", std::string(1, '\x10') + reduction_fuzz::NodrikRun(3, 5)},
                                               {"seed-mod2", std::string(1, '\x02') + tubes},
                                               {"seed-daq2", std::string(1, '\x08') + tubes}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // Bits 0-1 are the module, bits 2-3 the board and bit 4 the frame boundary. For example 0x10
    // gives module 0, board 0 with the boundary.
    const UInt4 moduleNo = data[0] & 3;
    const UInt4 daqId = (data[0] >> 2) & 3;
    VelkarisNodrikEventDecoderBase* d = Decoder((data[0] & 0x10) != 0);
    reduction_fuzz::DecodeRecords(d, daqId, moduleNo, data, size, 8, [&](size_t i, const UChar* rec, UInt4 pixel, Double tof) {
        UInt4 detId = 0, pixelNo = 0;
        // The results are not checked; the call is there to run the lookup on arbitrary record
        // bytes.
        d->PutDetIdPixNoFromEvent(daqId, moduleNo, rec, &detId, &pixelNo, 1);
        d->ConvertPixelIdToInnerId(pixel);
        d->ConvertPixelIdToDetId(pixel);
        // Both arguments are the callback's own copies, so a change made here does not reach
        // DecodeRecords, but the table queries below would see a changed pixel.
        d->CalcIncrementVal(&tof, &pixel);
        // Limits the table and background queries to the first four indices, so a long input does
        // not repeat them throughout.
        if (i < 4) {
            reduction_fuzz::AskPixelTables(d, pixel);
            d->PutTimeDependBackGroundInfo(pixel);
        }
    });
    reduction_fuzz::EndModule(d, daqId, data, size, 8);
    return 0;
}
