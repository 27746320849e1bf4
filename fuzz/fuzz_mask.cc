// Arbitrary bytes as a mask file applied to a small matrix (four detectors of
// eight pixels): the first byte picks the form (even: text ".txt", odd: XML
// ".xml"); the text form is also listed by detector.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/steps/VelkarisSetMask.hh"

namespace {

// Pixel ids are 100 * d + p, so detector 1 has 100 to 107 and detector 4 has 400 to 407. The XML
// seed's pixelid 105 is therefore pixel 5 of detector 1. Each pixel has three bins between four
// TOF edges, and the middle one has an error of zero.
ElementContainerMatrix Instrument() {
    ElementContainerMatrix m;
    for (Int4 d = 1; d <= 4; ++d) {
        ElementContainerArray eca;
        eca.AddToHeader("DETID", d);
        eca.AddToHeader("TYPE", std::string("PSD"));
        for (Int4 p = 0; p < 8; ++p) {
            ElementContainer ec;
            ec.Add("TOF", std::vector<Double>{0, 1000, 2000, 3000}, "micro-sec");
            ec.Add("Intensity", std::vector<Double>{5, 6, 7}, "counts");
            ec.Add("Error", std::vector<Double>{1, 0, 2}, "counts");
            ec.SetKeys("TOF", "Intensity", "Error");
            ec.AddToHeader("PIXELID", 100 * d + p);
            eca.Add(ec);
        }
        m.Add(eca);
    }
    return m;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seed(
        *argc, *argv,
        reduction_fuzz::Seeds{
            {"seed-txt", std::string(1, '\0') + "# comment 1\n3\n  #2 is not a comment\n4.7 2.999\t\n1.0 1.1\n"},
            {"seed-xml", std::string(1, '\1') +
                             "<maskInfo><masklist>"
                             "<mask><pixelid>105</pixelid><detector>3</detector></mask>"
                             "<mask><detector>2</detector><pixelno>1,3-4</pixelno></mask>"
                             "<mask><detector>4</detector></mask>"
                             "<mask><pixelid>ALL</pixelid><detector>1</detector><pixelno>0</pixelno>"
                             "<axis key=\"TOF\">500:2100</axis></mask>"
                             "<mask><axis>1000:2000,2500:2600</axis></mask>"
                             "</masklist></maskInfo>"},
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const bool xml = (data[0] & 1) != 0;
    // The reader is given nothing but the path, so the extension is what tells it the form.
    const std::string path = reduction_fuzz::WorkDir() + (xml ? "/mask.xml" : "/mask.txt");
    reduction_fuzz::WriteFile(path, data + 1, size - 1);
    // Built anew for each input, so no mask carries over. It is declared before the mask object
    // that is given its address, and so outlives it.
    ElementContainerMatrix m = Instrument();
    VelkarisSetMask mask(&m);
    // A file that is refused ends the run before anything is applied.
    if (!mask.ReadFile(path)) return 0;
    mask.Execute();
    if (!xml) {
        std::vector<std::vector<std::vector<Double>*>*> list;
        mask.PutListOfTxtMask(&list);
        // The list's contents belong to the caller: the vectors of each detector are deleted
        // first, then the vector that held them. The outer list is a local and goes by itself.
        // Entries may be null, and must be skipped before they are dereferenced.
        for (std::vector<std::vector<Double>*>* det : list) {
            if (det == nullptr) continue;
            for (std::vector<Double>* p : *det) delete p;
            delete det;
        }
    }
    // Comes last, so that it works on a matrix to which the masks have been applied.
    mask.UnmaskAll();
    return 0;
}
