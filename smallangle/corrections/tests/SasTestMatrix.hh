// Small small-angle matrices with known contents for the correction tests.
#ifndef SANSRED_TESTS_SASTESTMATRIX_HH
#define SANSRED_TESTS_SASTESTMATRIX_HH

#include "core/ElementContainerMatrix.hh"

#include <functional>
#include <vector>

namespace sas_test {

// nArr arrays of nPix pixels; pixel (a, p) has "Lamb" = lamb, "Intensity"
// = value(a, p, k), "Error" = error(a, p, k), X key "Lamb" unless xkey
// says otherwise (then an x vector of the same values is added too).
inline ElementContainerMatrix* MakeMatrix(UInt4 nArr, UInt4 nPix, const std::vector<Double>& lamb,
                                          std::function<Double(UInt4, UInt4, size_t)> value,
                                          std::function<Double(UInt4, UInt4, size_t)> error,
                                          const std::string& xkey = "Lamb") {
    ElementContainerMatrix* m = new ElementContainerMatrix();
    m->AddToHeader("DATAPROCESSED", std::vector<std::string>(1, "start"));
    for (UInt4 a = 0; a < nArr; ++a) {
        ElementContainerArray* arr = new ElementContainerArray();
        arr->AddToHeader("BANKID", static_cast<Int4>(a));
        for (UInt4 p = 0; p < nPix; ++p) {
            ElementContainer* ec = new ElementContainer();
            std::vector<Double> y(lamb.size()), e(lamb.size());
            for (size_t k = 0; k < lamb.size(); ++k) {
                y[k] = value(a, p, k);
                e[k] = error(a, p, k);
            }
            ec->Add("Lamb", lamb, "Ang");
            if (xkey != "Lamb") ec->Add(xkey, lamb, "Ang");
            ec->Add("Intensity", y, "counts");
            ec->Add("Error", e, "counts");
            ec->SetKeys(xkey, "Intensity", "Error");
            ec->AddToHeader("PixelPolarAngle", std::vector<Double>{10.0 * p, 0.5});
            ec->AddToHeader("PolarAngle", 10.0 * p);
            arr->AddPointer(ec);
        }
        m->AddPointer(arr);
    }
    return m;
}

inline std::vector<Double> Y(ElementContainerMatrix* m, UInt4 a, UInt4 p) {
    ElementContainer* ec = m->PutPointer(a)->PutPointer(p);
    return ec->Put(ec->PutYKey());
}
inline std::vector<Double> E(ElementContainerMatrix* m, UInt4 a, UInt4 p) {
    ElementContainer* ec = m->PutPointer(a)->PutPointer(p);
    return ec->Put(ec->PutEKey());
}

}  // namespace sas_test

#endif
