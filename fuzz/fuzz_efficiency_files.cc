// Arbitrary bytes as one of the efficiency correction's input files; the
// first byte picks which: 0 an approximate efficiency file (loaded, its range
// and a few lookups read), 1 a text cross-section database that is also read
// as a wall and body description, 2 a detector-structure document read
// against a small cross-section database, then one tube efficiency.
#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"
#include "fuzz/ReductionFuzzing.hh"

#include <cstring>

namespace {

// The element names Al and 3He are the ones the seed detector document uses. 3He sits inside He as
// an isotope, so a lookup of that name has to reach the nested entry.
const char* kXsDb =
    "<?xml version=\"1.0\"?><NistXsecData>"
    "<No AtomName=\"Al\" MolWeight=\"26.98\"><Velocity>2200</Velocity><Cohxs>1.495</Cohxs><Incxs>0.0082</Incxs>"
    "<Scattxs>1.503</Scattxs><Absxs>0.231</Absxs></No>"
    "<No AtomName=\"He\" MolWeight=\"4.0026\"><Velocity>2200</Velocity><Cohxs>1.34</Cohxs><Incxs>0</Incxs>"
    "<Scattxs>1.34</Scattxs><Absxs>0.00747</Absxs><Isotope Name=\"3He\" MolWeight=\"3.016\"><Cohxs>4.42</Cohxs>"
    "<Incxs>1.6</Incxs><Scattxs>6</Scattxs><Absxs>5333</Absxs></Isotope></No></NistXsecData>";

// Makes a field of exactly 64 bytes: longer text is cut, shorter text is filled up with NUL bytes.
// "T\n" becomes 2 characters and 62 NULs.
std::string Block(const std::string& text) {
    std::string b(64, '\0');
    std::memcpy(&b[0], text.data(), std::min<size_t>(text.size(), 64));
    return b;
}

// After the selector byte come four 64-byte fields, then 14 bytes, the number given in the fourth
// field: "<d/>\n" is 5 and the NULs are 9. A change to that text must keep the two in step. Twelve
// doubles from 0.5 to 0.61 follow in the host's byte order, so the seed is 1 + 256 + 14 + 96 = 367
// bytes long.
std::string ApproxSeed() {
    std::string out = std::string(1, '\0') + Block("T\n") + Block("5,100,3\n") + Block("0,90,2\n") + Block("14\n");
    out += std::string("<d/>\n") + std::string(9, '\0');
    for (int i = 0; i < 12; ++i) {
        const double v = 0.5 + 0.01 * i;
        out.append(reinterpret_cast<const char*>(&v), 8);
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // The caller's own settings are removed and HOME is pointed at the scratch folder, so that a
    // run depends on the input and not on the machine it runs on.
    unsetenv("KOLTA_PATH");
    unsetenv("YXASOFT_PATH");
    setenv("HOME", reduction_fuzz::WorkDir().c_str(), 1);
    setenv("YXA_MULTH", "1", 1);
    reduction_fuzz::Seed(
        *argc, *argv,
        reduction_fuzz::Seeds{
            {"seed-approx", ApproxSeed()},
            {"seed-text", std::string(1, '\1') +
                              "// wall\natom = Al, wt% = 100\nform = cylinder\nr_large = 13\nratio_T = 1\n//\n"
                              "// body\natom = 3He, n = 1\nform = cylinder\nr_large = 12.5\n//\n"
                              "Al 26.98 2200 1.495 0.0082 1.503 0.231\n3He 3.016 2200 4.42 1.6 6 5333\n"},
            {"seed-xml", std::string(1, '\2') +
                             "<detectorInfo><detectorStructure><detector name=\"T\"><wall>"
                             "<element name=\"Al\" wt-ratio=\"1\"/><form><type>cylinder</type><out_radius>13"
                             "</out_radius></form><ratio_T>1</ratio_T><weight_per_volume>2700</weight_per_volume>"
                             "</wall><body><element name=\"3He\" wt-ratio=\"1\"/><form><type>cylinder</type>"
                             "<out_radius>12.5</out_radius><in_radius>1</in_radius></form><pressure>10</pressure>"
                             "<temperature>300</temperature></body></detector></detectorStructure></detectorInfo>"},
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The remainder keeps each byte value usable: 0, 3 and 6 all pick the approximate file. The
    // seeds' lead bytes 0, 1 and 2 follow this numbering.
    const int kind = data[0] % 3;
    const std::string path = reduction_fuzz::WorkDir() + "/efficiency.in";
    reduction_fuzz::WriteFile(path, data + 1, size - 1);
    if (kind == 0) {
        YxaDetectorEfficiencyCorrection c;
        if (!c.LoadApproximateData(path)) return 0;
        c.PutApproximateDataRange();
        // Five energies by four angles give twenty lookups, among them a negative angle. The
        // results are dropped, as only the lookup itself is being exercised.
        for (double E : {0.5, 5.0, 20.0, 81.8, 1000.0})
            for (double th : {-1.0, 0.0, 30.0, 90.0}) c.GetEfficiencyApproximateVal(E, th);
    } else if (kind == 1) {
        // One file plays two parts here: the constructor gets it as the cross-section database and
        // SetInfoData as the wall and body description. That is why the text seed holds both the
        // commented sections and the plain element rows.
        TulvScatAbsoBodyManagerYXA m(path);
        ScatAbsoInfo wall, body;
        // Both records are initialised before SetInfoData fills them, since they are plain locals
        // that the later calls read.
        wall.initialize();
        body.initialize();
        m.SetInfoData(path, &wall, &body);
        double ba = 0, wa = 0, ws = 0;
        m.GetSigmaFromVelocityRule(&wall, &body, 4.0e-21, &ba, &wa, &ws);
        m.ReturnSigmaFromVelocityRule(&body, 4.0e-21, 't');
    } else {
        YxaScatAbsoBodyManager m;
        // The database is fixed and set first, so only the detector document varies with the
        // input. That document is handed over as text from memory, not through the file written
        // above.
        m.SetNistXmlFile(kXsDb);
        if (!m.SetDetectorInfoFile(reduction_fuzz::XmlSource(reduction_fuzz::Text(data + 1, size - 1)))) return 0;
        if (!m.SetDetName("")) return 0;
        m.GetEfficiency(25.0, 10.0);
    }
    return 0;
}
