// Arbitrary bytes as one-dimensional readout records, decoded with a fixed
// tube wiring (DAQ 0 module 0: tubes of 64 and 8 pixels; DAQ 1 module 0: one
// tube of 16 pixels). The first byte picks the board and module the records
// are said to come from (bits 0-1 module, bits 2-3 board), a double-frame
// boundary in the wiring (bit 4) and how many frame offsets are handed over
// (bits 5-6: none to three, an offset of -1 in bit 7).
#include "fuzz/ReductionFuzzing.hh"
#include "readout1d/PirunReadout1dEventDecoder.hh"

#include <memory>

namespace {

std::string Wiring(bool withFrame) {
    return std::string(reduction_fuzz::kXmlHead) +
           "<wiringInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\"><pixelInfo>"
           "<daq daqId=\"0\"><module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"64\" headPixelId=\"0\"/>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"8\" headPixelId=\"64\"/></module></daq>"
           "<daq daqId=\"1\"><module moduleNo=\"0\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"1\" numPixel=\"16\" headPixelId=\"72\"/></module></daq>"
           "<daq daqId=\"2\"><module moduleNo=\"0\" detType=\"READOUTGATE\"/></daq></pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">0-87</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,10000</tofBinPattern>"
           "</tofBinPatternList>" +
           std::string(withFrame ? "<frameInfo frameNo=\"2\" boundary=\"3000\" type=\"tof\"/>" : "") +
           "</wiringInfo>";
}

std::string Detector() {
    return std::string(reduction_fuzz::kXmlHead) +
           "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>2000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>"
           "<efficiency><param i=\"0\" pixId=\"3\">0.9</param></efficiency></detectorInfo>";
}

PirunReadout1dEventDecoder* Decoder(bool withFrame) {
    static std::unique_ptr<PirunReadout1dEventDecoder> made[2];
    return reduction_fuzz::DecoderOnce(
        made, withFrame ? 1 : 0, [] { return new PirunReadout1dEventDecoder(); }, [withFrame] { return Wiring(withFrame); },
        Detector);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    using namespace record_builders;
    std::string s = Neutron1d(5, 0, 0) + ReadoutT0(1) + ReadoutClock(1700000000u, 0x030201);
    for (uint32_t i = 0; i < 12; ++i) s += Neutron1d(1000 + 900 * i, i % 3, (i * 7) % 70);
    s += ReadoutT0(2) + Neutron1d(2000, 1, 7) + Bytes({0x11, 2, 3, 4, 5, 6, 7, 8});
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-module0", std::string(1, '\x60') + s},
                                               {"seed-board1", std::string(1, '\x64') + s},
                                               {"seed-frame", std::string(1, '\x70') + s},
                                               {"seed-frame-unknown", std::string(1, '\xF0') + s},
                                               {"seed-frame-short", std::string(1, '\x10') + s}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const UInt4 moduleNo = data[0] & 3;
    const UInt4 daqId = (data[0] >> 2) & 3;
    PirunReadout1dEventDecoder* d = Decoder((data[0] & 0x10) != 0);
    std::vector<Double> offsets = {0.0, 40000.0, 80000.0};
    offsets.resize((data[0] >> 5) & 3);
    if ((data[0] & 0x80) != 0 && offsets.size() > 1) offsets[1] = -1.0;
    const UChar* rec = data + 1;
    const size_t n = (size - 1) / 8;
    d->ClearPrevT0Event(1);
    for (size_t i = 0; i < n; ++i, rec += 8) {
        UInt4 pixel = 0;
        Double tof = 0.0;
        const UInt4 type = d->DecodeEventData(daqId, moduleNo, rec, &pixel, &tof, &offsets, 1);
        if (!d->IsNeutronEvent(type)) continue;
        // A counted neutron is always a pixel of the wiring.
        if (pixel > d->PutMaxOfPixelId()) std::abort();
        d->ConvertPixelIdToInnerId(pixel);
    }
    d->ClearPrevT0Event(1);
    return 0;
}
