// Arbitrary bytes as a signed binary file of the in-memory four-dimensional
// matrix (first byte even: the group reader, then the matrix loader with its
// parameter XML) or as the parameter block's XML text (first byte odd).
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/d4matrix/D4MatGroup.hh"
#include "reduction/d4matrix/TreatD4Matrix2XmlParams.hh"
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"

#include <fstream>
#include <iterator>

namespace {

// A small matrix saved raw or packed: its bytes become a seed.
std::string SavedMatrix(bool packed) {
    // SaveData takes a path, so the seed goes out through a scratch file and is read back as raw
    // bytes. One record of two pixels is put in by hand; its four-value arrays hold two energy
    // bins for each pixel in turn (0.5, 1.5, then 0.5, 1.5).
    VelkarisD4Matrix2 m;
    m.SetD4MatSampleInfo({4, 4, 5, 90, 90, 90}, {0, 0, 1}, {1, 0, 0}, {1, 10});
    m.SetD4MatDataReductionInfo({0, 0, 45, 0.5, -2, 8, 0, 90, 1});
    m.SetD4MatMode(1);
    m.SetD4MatDataReductionStepByStepAddRunAngles("101+102", 10.0, 1.0, 1.0);
    m.ClearAll();
    D4MatOne* r = new D4MatOne();
    r->NumOfPixels = 2;
    r->Energy->assign({0.5f, 1.5f, 0.5f, 1.5f});
    r->Intensity->assign({1, 2, 3, 4});
    r->Error->assign({1, 1, 2, 2});
    for (std::vector<Float>* v : {r->PolarAngles, r->PolarAnglesW, r->AzimAngles, r->AzimAnglesW, r->L2})
        v->assign({0.1f, 0.2f});
    r->_HH->Add(D4MatOne::D4MAT2LABEL, std::string("0010.000"));
    m.PutD4matPointer()->data->push_back(r);
    const std::string path = reduction_fuzz::WorkDir() + "/seed.d4m";
    m.SaveData(path, packed);
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // Both calls write the same seed.d4m. Each one reads its bytes back before it returns, so the
    // second cannot spoil the first.
    const std::string raw = SavedMatrix(false), packed = SavedMatrix(true);
    VelkarisD4Matrix2 m;
    m.SetD4MatDataReductionInfo({0, 0, 45, 0.5, -2, 8, 0, 90, 1});
    m.SetD4MatDataReductionContinuosAddRunNo(5, 1.5);
    HeaderBase empty;
    // The lead byte must fit the tests in LLVMFuzzerTestOneInput: 0 and 2 are even and go to the
    // matrix readers, 1 goes to the XML reader. std::string(1, '\0') is needed because a plain
    // "\0" literal would convert to an empty string.
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-raw", std::string(1, '\0') + raw},
                                               {"seed-packed", std::string(1, '\2') + packed},
                                               {"seed-xml", "\1" + m.MakeXmlStringFromHeader(&empty)}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without this, data[0] would be out of bounds and size - 1 would wrap round.
    if (size == 0) return 0;
    const std::string rest = reduction_fuzz::Text(data + 1, size - 1);
    if (data[0] & 1) {
        for (bool withDR : {false, true}) {
            TreatD4Matrix2XmlParams t;
            t.ImportXmlString(rest, withDR);
            const std::string text = t.PutXmlString();
            TreatD4Matrix2XmlParams again;
            if (!text.empty()) again.ImportXmlString(text, true);
        }
        return 0;
    }
    const std::string path = reduction_fuzz::WorkDir() + "/input.d4m";
    reduction_fuzz::WriteFile(path, rest);
    D4MatGroup g;
    g.Load(path);
    for (UInt4 i = 0; i < g.PutSize(); ++i) g.PutPointer(i)->DumpSqeAsText(std::string("/dev/null"));
    VelkarisD4Matrix2 m;
    if (m.LoadData(path)) {
        m.PutLabelsOfImportedEcm();
        // Bit 0 is clear on this path, so bit 1 is free to pick the form: 4 saves raw, 6 saves
        // packed.
        m.SaveData(reduction_fuzz::WorkDir() + "/again.d4m", (data[0] & 2) != 0);
    }
    return 0;
}
