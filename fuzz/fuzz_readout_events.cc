// Arbitrary bytes as MWPC, RPMT or WLSF32 event records, decoded with a fixed
// small readout wiring and two-dimensional detector description (the readout
// decoder tests' instrument). The first byte picks the decoder (bits 0-1:
// MWPC, RPMT, WLSF32), the board and module the records are said to come
// from (bits 2-3 module, bits 4-5 board; board 2 is a readout gate, 3 is
// beyond the tables) and a double-frame boundary in the wiring (bit 6).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"

#include <memory>
#include <stdexcept>

namespace {

typedef VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> ReadoutDecoder;

// The readout decoder tests' instrument as "FUZ".
ReadoutDecoder* Decoder(unsigned kind, bool withFrame) {
    static std::unique_ptr<ReadoutDecoder> made[6];
    return reduction_fuzz::DecoderOnce(
        made, kind * 2 + (withFrame ? 1 : 0),
        [kind]() -> ReadoutDecoder* {
            if (kind == 0) return new VelkarisReadoutMWPCEventDecoder();
            if (kind == 1) return new VelkarisReadoutRPMTEventDecoder();
            return new VelkarisReadoutWLSF32EventDecoder();
        },
        [withFrame] {
            return record_builders::AreaWiring("FUZ", record_builders::AreaDets(),
                                               withFrame ? record_builders::kFrameBoundary : "");
        },
        [] { return record_builders::AreaDetector("FUZ"); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    using namespace record_builders;
    std::string m = ReadoutT0(1) + ReadoutClock(1700000000u, 0x030201), r = m, w = WlsfT0(1, 3);
    for (uint32_t i = 0; i < 12; ++i) {
        m += MwpcNeutron(40000 + 900 * i, i % 11, 80 + i % 9);
        r += RpmtNeutron(40000 + 900 * i, i % 11, 80 + i % 9);
        w += WlsfNeutron(100 * i, i % 5, 508 + i % 4, i % 4);
    }
    m += ReadoutT0(2) + MwpcNeutron(1000, 1, 508);
    r += ReadoutT0(2) + RpmtNeutron(1000, 1, 508);
    w += WlsfT0(1, 1) + WlsfNeutron(7, 1, 80, 0);
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-mwpc", std::string(1, '\x00') + m},
                                               {"seed-rpmt", std::string(1, '\x01') + r},
                                               {"seed-wlsf32", std::string(1, '\x02') + w},
                                               {"seed-mod2", std::string(1, '\x09') + r},
                                               {"seed-frame", std::string(1, '\x40') + m}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const unsigned kind = (data[0] & 3) % 3;
    const UInt4 moduleNo = (data[0] >> 2) & 3;
    const UInt4 daqId = (data[0] >> 4) & 3;
    ReadoutDecoder* d = Decoder(kind, (data[0] & 0x40) != 0);
    const size_t es = d->PutEventSize();
    reduction_fuzz::DecodeRecords(d, daqId, moduleNo, data, size, es, [&](size_t i, const UChar*, UInt4 pixel, Double tof) {
        d->ConvertPixelIdToInnerId(pixel);
        d->CalcIncrementVal(&tof, &pixel);
        if (i < 4) {
            reduction_fuzz::AskPixelTables(d, pixel);
        }
    });
    reduction_fuzz::EndModule(d, daqId, data, size, es);
    return 0;
}
