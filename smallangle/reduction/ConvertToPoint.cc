/*
 * Rescales values and errors by the bin widths, pixel by pixel and in place. Execute first
 * consults the processing record in the matrix header, which decides whether the requested
 * direction is allowed, then walks all pixels, and changes the record last. That record is the
 * guard against dividing twice, and ConvertToQspace::Execute refuses a matrix without it.
 */
#include "smallangle/reduction/ConvertToPoint.hh"

#include "reduction/environment/VelkarisLogger.hh"

#include "smallangle/corrections/SasMask.hh"

#include <cmath>
#include <iostream>
#include <vector>

namespace {
// An edge that is NaN or infinite gives a width that is not finite, so it fails here just as a
// zero width does.
inline bool UsableWidth(Double w) { return w != 0.0 && std::isfinite(w); }
}  // namespace

ConvertToPoint::ConvertToPoint()
    : _ecm(NULL), _CDP(new VelkarisCheckDataProcess()), _MessageTag("SAS_ConvertToPoint::"),
      _ProcessTag("ConvertToPoint") {}

ConvertToPoint::ConvertToPoint(ElementContainerMatrix* ecm)
    : _ecm(ecm), _CDP(new VelkarisCheckDataProcess()), _MessageTag("SAS_ConvertToPoint::"),
      _ProcessTag("ConvertToPoint") {}

ConvertToPoint::~ConvertToPoint() { delete _CDP; }

// A value of 12 in a bin of width 0.5 becomes 24, and the reverse run brings it back to 12. Both
// refusals based on the record return before any pixel is touched.
Bool ConvertToPoint::Execute(Bool reverse) {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Execute : no matrix is given");
        return false;
    }
    HeaderBase* mh = _ecm->PutHeaderPointer();
    const Bool done = _CDP->_CheckProcess(mh, _ProcessTag, true);
    if (!reverse && done) {
        std::cout << _MessageTag << "Execute : already done ConvertToPoint" << std::endl;
        return false;
    }
    if (reverse && !done) {
        std::cout << _MessageTag << "Execute : never done ConvertToPoint or already reversed" << std::endl;
        return false;
    }
    size_t masked = 0;
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            const std::string &xk = ec->PutXKey(), &yk = ec->PutYKey(), &ek = ec->PutEKey();
            const std::vector<Double>* x = ec->CheckKey(xk) ? ec->PutP(xk) : NULL;
            std::vector<Double>* y = ec->CheckKey(yk) ? ec->PutP(yk) : NULL;
            // If the value and error keys name the same vector, y equals e and the pixel is
            // skipped below; otherwise it would be scaled twice.
            std::vector<Double>* e = ec->CheckKey(ek) ? ec->PutP(ek) : NULL;
            // Point data or mismatched errors have no width for every value.
            if (x == NULL || y == NULL || e == NULL || y == e || x->size() != y->size() + 1 || e->size() != y->size())
                continue;
            // In place: the values are rewritten where they are, as a
            // replacement would store them, unit "None".
            const size_t n = y->size();
            const Double* xv = x->data();
            Double* yv = y->data();
            Double* ev = e->data();
            // A bin of no width has no value per unit: it keeps its value and
            // is masked, both ways.
            bool wide = true;
            // Looks for a bad width first, stopping at the first one, so that ordinary pixels can
            // take the loops without a branch per bin.
            for (size_t g = 0; g < n && wide; ++g) wide = UsableWidth(xv[g + 1] - xv[g]);
            if (!wide) {
                // With edges 0, 1, 1, 3 and values 2, 5, 8, the forward run gives 2, 5, 4, and the
                // middle bin gets the masked error.
                for (size_t g = 0; g < n; ++g) {
                    const Double w = xv[g + 1] - xv[g];
                    if (!UsableWidth(w)) {
                        ev[g] = SasMaskedError(ev[g]);
                        ++masked;
                    } else if (reverse) {
                        yv[g] *= w;
                        ev[g] *= w;
                    } else {
                        yv[g] /= w;
                        ev[g] /= w;
                    }
                }
            } else if (reverse) {
                // Loops in vector lanes (y, e and x are three distinct vectors).
#pragma omp simd
                for (size_t g = 0; g < n; ++g) {
                    const Double w = xv[g + 1] - xv[g];
                    yv[g] *= w;
                    ev[g] *= w;
                }
            } else {
#pragma omp simd
                for (size_t g = 0; g < n; ++g) {
                    const Double w = xv[g + 1] - xv[g];
                    yv[g] /= w;
                    ev[g] /= w;
                }
            }
            // Pixels skipped above do not get here and keep their units.
            ec->ReSetUnit(yk, "None");
            ec->ReSetUnit(ek, "None");
            ec->SetKeys(xk, yk, ek);
        }
    }
    if (masked > 0)
        VelkarisWarning(_MessageTag + "Execute : " + std::to_string(masked) +
                        " bin(s) of zero width keep their value and are masked");
    // There is one record for the whole matrix, set after all pixels are done; it does not tell
    // which pixels were skipped.
    if (reverse) _CDP->_RemoveProcess(mh, _ProcessTag, true);
    else _CDP->_AddProcess(mh, _ProcessTag);
    return true;
}
