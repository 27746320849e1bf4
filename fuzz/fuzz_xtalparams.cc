// Arbitrary bytes as a crystal-parameter file: decoded, written back and read
// again, written into a data header, and turned into projection matrices by
// both calculators.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/projection/VelkarisSqeCalc.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

namespace {

// Carries one crystal-parameter text through decoding, the getters, a second decoding of its own
// output, and then the matrix calculators. The parameter object p is the shared source: the data
// header, the rotation steps, the lattice values and the view axes are all taken from it. No
// result is compared with another, so a run fails only by crashing or by a report from the tools
// it runs under.
const std::string kXtal =
    "<?xml version=\"1.0\"?><visualContParams version=\"0.3\"><sampleInformation><name>S</name>"
    "<latticeInfo><latticeConst>4.81, 8.47, 2.941</latticeConst><latticeAngle>90, 90, 90</latticeAngle></latticeInfo>"
    "<orientation><Uvector>0, 1, 0</Uvector><Vvector>0, 0, 1</Vvector><rotateSteps>X:10,Y:-5</rotateSteps>"
    "<phi>3</phi></orientation>"
    "<ubMatrix>1, 0, 0,\n 0, 1, 0,\n 0, 0, 1</ubMatrix><priority>SampleUBMatrix</priority></sampleInformation>"
    "<slicingInformation><projectParams>"
    "<axis id=\"0\"><vector>1, 0, 0, 0</vector><title>Energy (meV)</title></axis>"
    "<axis id=\"1\"><std::vector>0, 1, 0, 0</std::vector><title>Qb</title><unit>rlu</unit></axis>"
    "<axis id=\"2\"><vector>0, 0, 1, 0</vector><title>Qc [x]</title></axis>"
    "<axis id=\"3\"><vector>0, 0, 0, 1</vector><title>hw</title><unit>meV</unit></axis></projectParams>"
    "<plotParams><paxis id=\"0\"><type>x</type><range>-1, 1, 0.1</range><folding>1</folding></paxis>"
    "<paxis id=\"1\"><type>y</type><range>-1, 1, 0.1</range></paxis>"
    "<paxis id=\"2\"><type>t</type><range>-1, 1, 2</range></paxis>"
    "<paxis id=\"3\"><type>t</type><range>-1, 1, 2</range><folding>0</folding></paxis>"
    "<diagFolding><type>1</type><usedAxis>0, 1</usedAxis></diagFolding></plotParams>"
    "</slicingInformation></visualContParams>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // The seed has no selector byte in front, because the whole input is used as the file text.
    reduction_fuzz::Seed(*argc, *argv, reduction_fuzz::Seeds{{"seed-xtal", kXtal}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    VelkarisSqeCalcXtalParams p;
    p.DecodeFromXml(reduction_fuzz::XmlSource(reduction_fuzz::Text(data, size)), VelkarisSqeCalcXtalParams::TOXML_ALL);
    p.PutAxLabels();
    p.PutAxUnits();
    p.PutDiagFolding();
    p.Dump();
    const std::string text = p.PutXmlString();
    VelkarisSqeCalcXtalParams again;
    // The second decoding is left out for empty output and for output of 1048576 bytes or more,
    // which keeps a single run short.
    if (!text.empty() && text.size() < (1u << 20)) again.DecodeFromXml(text, VelkarisSqeCalcXtalParams::TOXML_ALL);
    ElementContainerMatrix m;
    p.SetSampleInfoToData(&m);

    VelkarisSqeCalc2 c2;
    const std::vector<Double> steps = p.PutRotateSteps();
    // The number of steps comes from the input, so it is bounded: 1999 entries still run, 2000
    // skip both calculators.
    if (steps.size() < 2000) {
        c2.MakeProjectionMatrix(p.PutLatticeConsts(), p.PutUVector(), p.PutVVector(), steps, p.PutViewAxes());
        // This overload starts from the UB matrix instead of the lattice constants and U and V
        // vectors, and runs on a calculator that has already been used once.
        c2.MakeProjectionMatrix(p.PutUBMatrix(), steps, p.PutViewAxes());
        VelkarisSqeCalc c1;
        c1.MakeProjectionMatrix(p.PutLatticeConsts(), p.PutUVector(), p.PutVVector(), steps, p.PutViewAxes());
    }
    return 0;
}
