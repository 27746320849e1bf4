// Arbitrary bytes as an analysis-environment file: parsed, then the files of
// several runs and modes are chosen from its periods (also resolved through
// the parameter-file search, which only sees the scratch folder).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"

namespace {

const std::string kEnviron =
    "<?xml version=\"1.0\"?><environ><analysis><instcode>FZ</instcode>"
    "<originwiringfile>wiring_org.xml</originwiringfile><positioningfile>detector_org.xml</positioningfile>"
    "<infofilehistory>"
    "<period startrun=\"100\" endrun=\"199\"><wiringinfo>w_a.xml</wiringinfo><detectorinfo>d_a.xml</detectorinfo></period>"
    "<period startrun=\"150\" endrun=\"250\"><wiringinfo>w_b.xml</wiringinfo><detectorinfo>d_b.xml</detectorinfo>"
    "<maskinfo>mask_b.txt</maskinfo></period>"
    "<period startrun=\"500\" endrun=\"400\"><params mode=\"0\"><wiringinfo>w_m0.xml</wiringinfo>"
    "<detectorinfo>d_m0.xml</detectorinfo><maskinfo>m_m0.txt</maskinfo></params>"
    "<params mode=\"2\"><wiringinfo>w_m2.xml</wiringinfo><detectorinfo>d_m2.xml</detectorinfo><maskinfo/></params>"
    "<wiringinfo>ignored.xml</wiringinfo></period>"
    "<period startrun=\"600\" endrun=\"700\"><params mode=\"01\"><wiringinfo>w_01.xml</wiringinfo></params></period>"
    "</infofilehistory></analysis></environ>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seed(*argc, *argv, reduction_fuzz::Seeds{{"seed-environ", kEnviron}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string none = reduction_fuzz::WorkDir() + "/no-environ";
    VelkarisAnaEnvironReader reader("environ_ana.xml", none);
    if (!reader.Parse(reduction_fuzz::XmlSource(reduction_fuzz::Text(data, size)))) return 0;
    const UInt4 runs[] = {0, 1, 100, 160, 450, 650, 4294967295u};
    for (UInt4 run : runs)
        for (UInt4 mode = 0; mode < 4; ++mode) reader.PutParamFiles(run, mode, false);
    reader.PutParamFiles(0, 0, true);
    reader.PutParamFiles(160, 1, true);
    // The dump prints every mode slot, as many lines as the file asks for.
    size_t slots = 0;
    for (const AnaEnvironPeriodInfo& p : reader._FileHistory) slots += p.WiringInfoList.size();
    if (slots < 10000) reader.Dump();
    return 0;
}
