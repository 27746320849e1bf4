// Arbitrary bytes as a polarisation table: read through the file search,
// then looked up inside, at and outside its rows, and used by the P0
// separation of a one-pixel matrix.
#include "fuzz/ReductionFuzzing.hh"
#include "smallangle/corrections/P0LambdaCorrection.hh"
#include "smallangle/corrections/SasPolarizationTable.hh"

#include <cmath>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // seed-table has blanks around numbers and a text third column; seed-odd has empty fields, a
    // bare comment sign, a nan and 1e400, which is too large for a double.
    reduction_fuzz::Seed(*argc, *argv,
                         reduction_fuzz::Seeds{{"seed-table", "# lambda, P, dP\n1,0.9,0\n2, 0.8 ,0\n 4,0.5,x\n"},
                                               {"seed-odd", "1,2\n,,,\n#\n3,,4,,5\n1e400,nan,0"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = reduction_fuzz::WorkDir() + "/polarization.txt";
    reduction_fuzz::WriteFile(path, data, size);
    std::vector<Double> l, p;
    // This direct read fills l and p for the lookups below; the correction further down reads the
    // same file again for itself.
    if (!SasSetPolarizationTable("fuzz::", path, l, p)) return 0;
    // With the rows 1, 2 and 4 of seed-table, -1 and 0 lie below the table, 1 and 2 on rows, 1.5
    // and 3.9 between rows and 100 above. The results are dropped, as the lookups need only
    // return.
    for (Double x : {-1.0, 0.0, 1.0, 1.5, 2.0, 3.9, 100.0, std::nan("")}) SasPolarizationAt(l, p, x);

    ElementContainerMatrix up, down, ou, od;
    // Both matrices get equal contents but separate containers, because each one is handed its own
    // pointers.
    for (ElementContainerMatrix* m : {&up, &down}) {
        ElementContainerArray* a = new ElementContainerArray();
        ElementContainer* ec = new ElementContainer();
        ec->Add("Lamb", std::vector<Double>{0.5, 1.0, 2.0, 3.0});
        ec->Add("Intensity", std::vector<Double>{1.0, 2.0, 3.0, 4.0});
        ec->Add("Error", std::vector<Double>{1.0, 1.0, 1.0, 1.0});
        ec->SetKeys("Lamb", "Intensity", "Error");
        a->AddPointer(ec);
        m->AddPointer(a);
    }
    P0LambdaCorrection c(&up, &down);
    if (c.SetPolarizationTable(path)) c.Execute(&ou, &od);
    return 0;
}
