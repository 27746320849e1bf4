// Arbitrary bytes as a detector-information file, read by the tube editor and
// the area-detector editor; then the pixel centres and solid angles of every
// detector the file places. The first byte picks the editor (bit 7: tubes or
// area detectors) and the pixel counts asked for (tubes: 1-16 pixels; area
// detectors: 1-8 by 1-8).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/detector/DetectorInfoEditorNodrik.hh"
#include "reduction/detector/DetectorInfoEditorReadout2d.hh"

namespace {

// The detector tests' file, with the parameters of the time-focusing
// calculation.
const std::string kSampleXml = record_builders::DetectorSampleXml(
    "FUZ", "  <tfpCalcParams><psd><reference><L2>4000</L2><theta>90</theta></reference></psd></tfpCalcParams>\n");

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
