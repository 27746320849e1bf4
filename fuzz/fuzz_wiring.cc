// Arbitrary bytes as a wiring-information file. The first byte picks the
// editor (base, Nodrik, readout); the rest is read as the file, turned into
// the reader tables, written back and read again.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/wiring/WiringInfoEditorNodrik.hh"
#include "reduction/wiring/WiringInfoEditorReadout.hh"

namespace {

// Takes each input through one wiring editor as a cycle of read, build, query, write and read
// again. The start-up function writes seeds that join a selector byte to a wiring file, and the
// test function splits the same layout: byte 0 modulo 3 names the editor class, and the bytes
// after it become the text for ReadAndBuild. Any stage that refuses the text ends the run quietly,
// since a refusal is a normal result here.
const std::string kReadoutWiring =
    std::string(reduction_fuzz::kXmlHead) +
    "<wiringInfo inst=\"FUZ\" version=\"1.5\" update=\"20240101000000\"><pixelInfo>"
    "<daq daqId=\"0\">"
    "<module moduleNo=\"0\" detType=\"PSD\" n=\"1\"><detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"8\"/></module>"
    "<module moduleNo=\"1\" detType=\"PSD\" n=\"1\"><detector i=\"0\" detId=\"1\" numAxis=\"1\" numPixel=\"8\"/></module>"
    "</daq>"
    "<daq daqId=\"1\"><module moduleNo=\"0\" detType=\"READOUTGATE\" n=\"1\">"
    "<detector i=\"0\" detId=\"9\" numAxis=\"1\" numPixel=\"1\"/></module></daq>"
    "<daq daqId=\"2\"><module moduleNo=\"5\" detType=\"READOUTGATE\"/></daq>"
    "<daq daqId=\"3\"><module moduleNo=\"0\" detType=\"2DDET\" n=\"1\">"
    "<detector i=\"0\" detId=\"4\" numAxis=\"2\" numPixel=\"16\" headPixelId=\"100\">"
    "<axis i=\"0\" label=\"x\" start=\"0\" size=\"4\"/><axis i=\"1\" label=\"y\" start=\"0\" size=\"4\"/>"
    "</detector></module></daq>"
    "</pixelInfo>"
    "<tofBinInfo><tofBin patternId=\"0\">All</tofBin><tofBin patternId=\"2\" offsetBin=\"1.5\">0-7</tofBin></tofBinInfo>"
    "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">0,40000,100</tofBinPattern>"
    "<tofBinPattern patternId=\"2\" type=\"1\">100,20000,0.01</tofBinPattern></tofBinPatternList>"
    "</wiringInfo>";

// The steps depend on each other: the lookups run only after SetInfoAsReader has accepted what
// Read took in.
template <class Editor>
void ReadAndBuild(const std::string& text) {
    Editor ed;
    if (!ed.Read(text)) return;
    if (!ed.SetInfoAsReader()) return;
    // Ids 0 to 19 are asked for whatever the file declares, so a file with fewer pixels also meets
    // ids it does not define.
    for (UInt4 p = 0; p < 20; ++p) ed.ConvertPixelIdToInnerId(p);
    ed.PutNumOfPixelForDet(0);
    const std::string out = ed.OutXml(false);
    if (!out.empty()) {
        // A fresh editor reads the output, so nothing kept from the first reading can help it.
        Editor again;
        again.Read(out);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seeds seeds;
    const std::string files[] = {reduction_fuzz::NodrikWiring(false), reduction_fuzz::NodrikWiring(true),
                                 kReadoutWiring};
    // Three files times three selectors give nine seeds; "seed-2-1" is kReadoutWiring behind a
    // byte 1, which goes to the Nodrik editor.
    for (int f = 0; f < 3; ++f)
        for (char sel = 0; sel < 3; ++sel)
            seeds.push_back(std::make_pair("seed-" + std::to_string(f) + "-" + std::to_string(int(sel)),
                                           std::string(1, sel) + files[f]));
    reduction_fuzz::Seed(*argc, *argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without this check an empty input would have no selector byte, and size - 1 would wrap round
    // to a huge length.
    if (size < 1) return 0;
    const std::string text = reduction_fuzz::XmlSource(reduction_fuzz::Text(data + 1, size - 1));
    switch (data[0] % 3) {
        case 0: ReadAndBuild<WiringInfoEditorBase>(text); break;
        case 1: ReadAndBuild<WiringInfoEditorNodrik>(text); break;
        default: ReadAndBuild<WiringInfoEditorReadout>(text); break;
    }
    return 0;
}
