// One in-place division of every pixel of a small-angle matrix: the frame
// that the incident-spectrum and transmittance corrections share. Making
// the division reads the matrix's processing record and the x key of its
// first pixel; Run prints a dot per array and divides the pixels of each
// array on two threads; Finish reports the bins that were masked and
// appends the correction to the record. The matrix stays the caller's.
#ifndef SANSRED_SASPIXELDIVISION_HH
#define SANSRED_SASPIXELDIVISION_HH

#include "core/ElementContainerMatrix.hh"

#include <iostream>
#include <string>
#include <vector>

class SasPixelDivision {
public:
    explicit SasPixelDivision(ElementContainerMatrix* ecm);

    const std::string& XKey() const { return _XKey; }

    // prepare(array) runs in the calling thread before the pixels of the
    // array (header reads, whose reports must not come from the workers);
    // divide(pixel, index in the array) runs on the workers and returns the
    // number of bins it masked.
    template <class Prepare, class Divide>
    void Run(Prepare prepare, Divide divide) {
        size_t masked = 0;
        for (UInt4 i = 0; i < _Ecm->PutSize(); ++i) {
            std::cout << "." << std::flush;
            ElementContainerArray* arr = _Ecm->PutPointer(i);
            if (arr == NULL) continue;
            prepare(arr);
            const Int4 n = static_cast<Int4>(arr->PutSize());
#pragma omp parallel for schedule(static) num_threads(2) reduction(+ : masked)
            for (Int4 j = 0; j < n; ++j) {
                ElementContainer* ec = arr->PutPointer(static_cast<UInt4>(j));
                if (ec != NULL) masked += divide(ec, static_cast<UInt4>(j));
            }
        }
        std::cout << std::endl;
        _Masked += masked;
    }

    // The divided values of one pixel: "Intensity" and "Error" in counts,
    // keys (the x key, "Intensity", "Error").
    void Store(ElementContainer* ec, const std::vector<Double>& intensity, const std::vector<Double>& error) const;

    // The warning "<prefix>N bins <what> are kept undivided and masked" when
    // bins were masked, then name appended to the record.
    void Finish(const std::string& prefix, const std::string& what, const std::string& name);

private:
    ElementContainerMatrix* _Ecm;
    std::vector<std::string> _Processed;
    std::string _XKey;
    size_t _Masked;
};

#endif
