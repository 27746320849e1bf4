// Arbitrary bytes as a wavelength-factor curve file of one bank, then the
// correction of a small matrix with it.
#include "fuzz/ReductionFuzzing.hh"
#include "smallangle/corrections/LambdaDependCorrection.hh"

// The seeds are a well-formed three-row curve with a comment line and a last row without newline,
// and a set of broken rows: empty, one number, a lone comma, a missing factor, a zero factor and
// minus infinity.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-curve", "# lambda, factor\n1,2\n2,4\n4,1"},
                                               {"seed-odd", "\n1\n,\n2,\n3,0\n-inf,5\n"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = reduction_fuzz::WorkDir() + "/curve.txt";
    reduction_fuzz::WriteFile(path, data, size);
    ElementContainerMatrix m;
    for (Int4 bank : {0, 4}) {
        ElementContainerArray* a = new ElementContainerArray();
        a->AddToHeader("BANKID", bank);
        ElementContainer* ec = new ElementContainer();
        // Against the rows 1, 2 and 4 of seed-curve these points lie below the first row (0.0,
        // 0.5), on a row, between two rows (3.0) and beyond the last (9.0).
        ec->Add("Lamb", std::vector<Double>{0.0, 0.5, 1.0, 2.0, 3.0, 4.0, 9.0});
        ec->Add("Intensity", std::vector<Double>(7, 3.0));
        ec->Add("Error", std::vector<Double>(7, 1.0));
        ec->SetKeys("Lamb", "Intensity", "Error");
        a->AddPointer(ec);
        m.AddPointer(a);
    }
    LambdaDependCorrection c(&m);
    if (c.SetCurveTextDep("SD", path)) c.Execute();
    // The same corrector is set up again, so this call meets whatever state the "SD" pass left.
    if (c.SetCurveTextDep("all", path)) c.Execute();
    return 0;
}
