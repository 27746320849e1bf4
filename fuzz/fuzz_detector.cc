// Arbitrary bytes as a detector-information file, read by the tube editor and
// the area-detector editor; then the pixel centres and solid angles of every
// detector the file places. The first byte picks the editor (bit 7: tubes or
// area detectors) and the pixel counts asked for (tubes: 1-16 pixels; area
// detectors: 1-8 by 1-8).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"

namespace {

// A tube (detector 0, width 25.4), a tube without width (1), an area
// detector (3), two banks and two time-focusing pairs.
const std::string kSampleXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"2024-01-01\">\n"
    "  <instrumentInfo>\n"
    "    <L1>18000.0</L1>\n"
    "    <samplePosition>1.0, 2.0, 3.0</samplePosition>\n"
    "    <TypicalL2>4000.0</TypicalL2>\n"
    "    <TypicalDS>25.4</TypicalDS>\n"
    "  </instrumentInfo>\n"
    "  <tfp n=\"2\">\n"
    "    <param pixId=\"1\" i=\"1\">1.5,2.5</param>\n"
    "    <param pixId=\"3\" i=\"2\">3.5,4.5</param>\n"
    "  </tfp>\n"
    "  <tfpCalcParams><psd><reference><L2>4000</L2><theta>90</theta></reference></psd></tfpCalcParams>\n"
    "  <positionInfo n=\"3\">\n"
    "    <position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,0,0,1000,0,500,25.4</position>\n"
    "    <position detId=\"1\" i=\"1\" numAxis=\"1\">4000,0,0,0,1000,0,500</position>\n"
    "    <position detId=\"3\" i=\"2\" numAxis=\"2\">0,0,4000,200,0,0,0,200,0,100,100,100,100</position>\n"
    "  </positionInfo>\n"
    "  <bankInfo n=\"2\">\n"
    "    <bank bankId=\"0\" i=\"0\" name=\"front\">0-1</bank>\n"
    "    <bank bankId=\"2\" i=\"1\" name=\"area\">3</bank>\n"
    "  </bankInfo>\n"
    "</detectorInfo>\n";

void Tubes(const std::string& text, UInt4 numPixel) {
    DetectorInfoEditorNodrik ed;
    if (!ed.Read(text) || !ed.SetInfoAsReader()) return;
    ed.PutInstL1();
    ed.PutInstSamplePosition();
    ed.PutTfp();
    for (Int4 bank : ed.PutBankIdList()) {
        ed.PutDetIdInBank(static_cast<UInt4>(bank));
        ed.PutBankInfo(static_cast<UInt4>(bank));
    }
    for (UInt4 det : ed.PutPositionInfoDetIdList()) {
        if (ed.PutPositionInfoNumAxis(det) != 1) continue;
        for (UInt4 k = 0; k < numPixel; ++k) {
            ed.CalcPsdPixelPosition(det, k, numPixel);
            ed.CalcPsdPixelSolidAngle(det, k, numPixel);
        }
    }
    const std::string out = ed.OutXml(false);
    if (!out.empty()) {
        DetectorInfoEditorNodrik again;
        again.Read(out);
    }
}

void Areas(const std::string& text, UInt4 xSize, UInt4 ySize) {
    DetectorInfoEditorReadout2d ed;
    if (!ed.Read(text) || !ed.SetInfoAsReader()) return;
    for (UInt4 det : ed.PutPositionInfoDetIdList()) {
        if (ed.PutPositionInfoNumAxis(det) != 2) continue;
        std::vector<std::vector<Double>*> posi;
        if (ed.CalcReadout2dPixelPosition(det, xSize, ySize, &posi))
            ed.CalcReadout2dPixelSolidAngle(det, xSize, ySize, &posi);
        for (std::vector<Double>* p : posi) delete p;
    }
    ed.OutXml(false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seeds seeds;
    seeds.push_back(std::make_pair("seed-sample", std::string(1, '\x37') + kSampleXml));
    seeds.push_back(std::make_pair("seed-areas", std::string(1, '\xB3') + kSampleXml));
    seeds.push_back(std::make_pair("seed-tubes", std::string(1, '\x03') + reduction_fuzz::NodrikDetector()));
    reduction_fuzz::Seed(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string text = reduction_fuzz::XmlSource(reduction_fuzz::Text(data + 1, size - 1));
    if ((data[0] & 0x80) == 0)
        Tubes(text, 1 + (data[0] & 15));
    else
        Areas(text, 1 + ((data[0] >> 4) & 7), 1 + (data[0] & 7));
    return 0;
}
