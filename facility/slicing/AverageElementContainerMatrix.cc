/*
 * Reduces chosen pixels of a matrix to one spectrum, either their average or their sum, with
 * propagated errors and a "MASKED" flag. SetPoints stores the pixel positions as two parallel
 * lists; when they are empty, _Calculate fills them with the non-NULL pixels of the target. The
 * four public getters differ only in the isAverage switch and in how they report failure.
 * _Calculate validates the selection and the vector lengths first, sums into separate slots per
 * thread, merges them and only then writes the result container. The target must be set before a
 * getter is called.
 */
#include "facility/slicing/AverageElementContainerMatrix.hh"

#include "facility/YxaHeader.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

const char* const kTag = "AverageElementContainerMatrix::";

// One chosen pixel as the accumulation reads it: its vectors are looked up
// once before the parallel loop, so the threads only read numbers.
struct Chosen {
    // Both pointers refer to vectors owned by the pixel and stay NULL for a masked one, so masked
    // must be tested before they are used. The matrix must not change while they are in use.
    const std::vector<Double>* y;
    const std::vector<Double>* e;
    bool masked;
};

}  // namespace

void AverageElementContainerMatrix::_Initialize(Int4 debug) {
    psd_vec.clear();
    pixel_vec.clear();
    // Any value other than 1 is stored as 0.
    _Debug = (debug == 1) ? 1 : 0;
    // At least one thread is needed, because this number is also the count of partial-sum slots
    // and the argument of num_threads.
    _NumOfMulTh = static_cast<Int4>(std::max<UInt4>(1, YxaGetNumOfMulTh()));
}

AverageElementContainerMatrix::AverageElementContainerMatrix() { _Initialize(0); }

AverageElementContainerMatrix::AverageElementContainerMatrix(Int4 debug) { _Initialize(debug); }

AverageElementContainerMatrix::AverageElementContainerMatrix(ElementContainerMatrix* ecm) {
    _Initialize(0);
    SetTarget(ecm);
}

AverageElementContainerMatrix::AverageElementContainerMatrix(ElementContainerMatrix* ecm,
                                                             std::vector<UInt4> psd, std::vector<UInt4> pixel) {
    // Has to come first: it empties the two lists that SetPoints fills.
    _Initialize(0);
    SetTarget(ecm);
    SetPoints(psd, pixel);
}

AverageElementContainerMatrix::AverageElementContainerMatrix(ElementContainerMatrix* ecm,
                                                             std::vector<UInt4> psd, std::vector<UInt4> pixel,
                                                             Int4 debug) {
    _Initialize(debug);
    SetTarget(ecm);
    SetPoints(psd, pixel);
}

AverageElementContainerMatrix::~AverageElementContainerMatrix() {}

// Lists of unequal length are rejected and the earlier selection stays in force. The indices are
// not compared with the target here, that happens in _Calculate. Passing two empty lists selects
// the whole matrix again.
void AverageElementContainerMatrix::SetPoints(std::vector<UInt4> psd, std::vector<UInt4> pixel) {
    if (psd.size() != pixel.size()) {
        std::cerr << kTag << "SetPoints >> input std::vector size are invalid." << std::endl;
        return;
    }
    psd_vec = psd;
    pixel_vec = pixel;
}

// On failure the caller gets a default-constructed container and a line on std::cerr. The overload
// that takes a reference returns the outcome as a Bool instead.
ElementContainer AverageElementContainerMatrix::GetAverage() {
    ElementContainer ec;
    if (!_Calculate(ec, true)) std::cerr << kTag << "GetAverage Failed. " << std::endl;
    return ec;
}

ElementContainer AverageElementContainerMatrix::GetSum() {
    ElementContainer ec;
    if (!_Calculate(ec, false)) std::cerr << kTag << "GetSum Failed. " << std::endl;
    return ec;
}

Bool AverageElementContainerMatrix::GetAverage(ElementContainer& ec) { return _Calculate(ec, true); }

Bool AverageElementContainerMatrix::GetSum(ElementContainer& ec) { return _Calculate(ec, false); }

// The result container is first touched after the last refusal, so a false return leaves ec as the
// caller passed it.
Bool AverageElementContainerMatrix::_Calculate(ElementContainer& ec, Bool isAverage) {
    ElementContainerMatrix* ecm = _Target;
    if (ecm == NULL) {
        std::cerr << kTag << "_Calculate > no target is set." << std::endl;
        return false;
    }

    // 1. Selection.
    if (!psd_vec.empty() && !pixel_vec.empty()) {
        for (size_t k = 0; k < psd_vec.size(); ++k) {
            const UInt4 d = psd_vec[k];
            // The range test must precede PutPointer, and the pixel test below follows the same
            // order. A pixel listed twice is accepted and counts twice.
            if (d >= ecm->PutSize() || ecm->PutPointer(d) == NULL) {
                std::cerr << kTag << "_Calculate > given psd_vec is invalid. " << d << std::endl;
                return false;
            }
            ElementContainerArray* eca = ecm->PutPointer(d);
            if (pixel_vec[k] >= eca->PutSize() || eca->PutPointer(pixel_vec[k]) == NULL) {
                std::cerr << kTag << "_Calculate > given pixel_vec is invalid. " << std::endl;
                return false;
            }
        }
    } else {
        // The positions found are kept in the members, so the next call takes the checking branch
        // above with this same list.
        psd_vec.clear();
        pixel_vec.clear();
        for (UInt4 d = 0; d < ecm->PutSize(); ++d) {
            ElementContainerArray* eca = ecm->PutPointer(d);
            if (eca == NULL) continue;
            for (UInt4 p = 0; p < eca->PutSize(); ++p) {
                if (eca->PutPointer(p) == NULL) continue;
                psd_vec.push_back(d);
                pixel_vec.push_back(p);
            }
        }
        if (psd_vec.empty()) {
            std::cerr << kTag << "_Calculate > the target holds no pixel." << std::endl;
            return false;
        }
    }

    // 2. Reference.
    ElementContainer* ref = ecm->PutPointer(psd_vec[0])->PutPointer(pixel_vec[0]);
    const std::string xKey = ref->PutXKey(), yKey = ref->PutYKey(), eKey = ref->PutEKey();
    if (ref->CheckKey(xKey) != 1 || ref->PutSize(xKey) < 2) {
        std::cerr << kTag << "_Calculate > the reference pixel holds no histogram." << std::endl;
        return false;
    }
    const std::vector<Double> xVec = ref->Put(xKey);
    // The x vector holds bin edges, one more than there are bins: 5 edges give 4 bins. The test
    // above for at least 2 edges guarantees one bin and keeps this subtraction from wrapping.
    const size_t n = xVec.size() - 1;

    // Every unmasked pixel must cover the reference bins; checked before any
    // thread starts so that a short pixel is refused rather than overrun.
    const size_t total = psd_vec.size();
    std::vector<Chosen> chosen(total);
    for (size_t k = 0; k < total; ++k) {
        ElementContainer* p = ecm->PutPointer(psd_vec[k])->PutPointer(pixel_vec[k]);
        HeaderBase* h = p->PutHeaderPointer();
        // Only the value 1 masks a pixel; a missing key or another value leaves it in the sum.
        chosen[k].masked = (h->CheckKey("MASKED") == 1 && h->PutInt4("MASKED") == 1);
        chosen[k].y = NULL;
        chosen[k].e = NULL;
        if (chosen[k].masked) continue;
        const std::string& yk = p->PutYKey();
        const std::string& ek = p->PutEKey();
        if (p->CheckKey(yk) == 1) chosen[k].y = p->PutP(yk);
        if (p->CheckKey(ek) == 1) chosen[k].e = p->PutP(ek);
        // Vectors longer than n pass, and their extra values are ignored. The x values are not
        // compared, so pixels are combined by bin index.
        if (chosen[k].y == NULL || chosen[k].e == NULL || chosen[k].y->size() < n || chosen[k].e->size() < n) {
            std::cerr << kTag << "_Calculate > pixel (" << psd_vec[k] << ", " << pixel_vec[k]
                      << ") is shorter than the reference pixel." << std::endl;
            return false;
        }
    }

    // 3. and 4. Per-slot partial sums, one slot per thread number.
    const int slots = _NumOfMulTh;
    // The slots lie one after another: with 100 bins, slot 2 covers elements 200 to 299. Threads
    // write to separate ranges and need no locks. If the team is smaller than requested, the
    // unused slots stay zero and add nothing to the merge.
    std::vector<Double> ySlot(slots * n, 0.0), eSlot(slots * n, 0.0);
    std::vector<UInt4> cSlot(slots * n, 0);
    std::vector<char> mSlot(slots * n, 0);
    const Int8 count = static_cast<Int8>(total);
#pragma omp parallel num_threads(slots)
    {
        const size_t s = static_cast<size_t>(omp_get_thread_num());
        Double* ys = ySlot.data() + s * n;
        Double* es = eSlot.data() + s * n;
        UInt4* cs = cSlot.data() + s * n;
        char* ms = mSlot.data() + s * n;
#pragma omp for schedule(static)
        for (Int8 k = 0; k < count; ++k) {
            const Chosen& c = chosen[k];
            if (c.masked) continue;
            const Double* y = c.y->data();
            const Double* e = c.e->data();
            if (isAverage) {
                for (size_t b = 0; b < n; ++b) {
                    // In an average, a bin with a negative error is left out of value, error and
                    // count, for this pixel alone. A NaN error fails the test as well.
                    if (e[b] >= 0.0) {
                        ys[b] += y[b];
                        es[b] += e[b] * e[b];
                        cs[b] += 1;
                    }
                }
            } else {
                for (size_t b = 0; b < n; ++b) {
                    ys[b] += y[b];
                    es[b] += e[b] * e[b];
                    cs[b] += 1;
                    // A sum keeps the value of such a bin, but squaring drops the sign of the
                    // error, so the mark has to be carried separately.
                    if (e[b] < 0.0) ms[b] = 1;
                }
            }
        }
    }

    // 5. Merge in slot order.
    std::vector<Double> yTot(n, 0.0), eTot(n, 0.0);
    std::vector<UInt4> cTot(n, 0);
    std::vector<char> mTot(n, 0);
    // The fixed order keeps floating-point rounding repeatable for an equal team size, which a
    // merge in order of thread completion would not.
    for (int s = 0; s < slots; ++s) {
        for (size_t b = 0; b < n; ++b) {
            yTot[b] += ySlot[s * n + b];
            eTot[b] += eSlot[s * n + b];
            cTot[b] += cSlot[s * n + b];
            if (mSlot[s * n + b]) mTot[b] = 1;
        }
    }

    // 6. and 7. Results.
    std::vector<Double> yOut(n), eOut(n);
    Int4 masked = 0;
    if (isAverage) {
        UInt8 all = 0;
        for (size_t b = 0; b < n; ++b) {
            all += cTot[b];
            if (cTot[b] > 0) {
                // Errors add in quadrature and are divided by the count: values 4 and 6 with
                // errors 3 and 4 give 5 and sqrt(25) / 2 = 2.5. The count is per bin, so bins may
                // average over different numbers of pixels.
                yOut[b] = yTot[b] / cTot[b];
                eOut[b] = std::sqrt(eTot[b]) / cTot[b];
            } else {
                yOut[b] = 0.0;
                eOut[b] = 0.0;
            }
        }
        // One usable bin is enough to keep the result unmasked.
        masked = (all == 0) ? 1 : 0;
    } else {
        UInt8 counted = 0;
        size_t marked = 0;
        for (size_t b = 0; b < n; ++b) {
            yOut[b] = yTot[b];
            // One negative input error makes the error of the summed bin negative: 3 and -4 give
            // -5.
            if (mTot[b]) {
                eOut[b] = -std::sqrt(eTot[b]);
                ++marked;
            } else {
                eOut[b] = std::sqrt(eTot[b]);
                counted += cTot[b];
            }
        }
        // Marked bins are left out of counted, so it is 0 both when all chosen pixels were masked
        // and when all bins are marked.
        masked = (counted == 0 || marked == n) ? 1 : 0;
    }

    // 8. Header: the reference pixel's, then what the matrix header adds.
    HeaderBase head = ref->PutHeader();
    if (head.CheckKey("MASKED") == 1)
        head.OverWrite("MASKED", masked);
    else
        head.Add("MASKED", masked);
    ec.InputHeader(head);
    ec.PutHeaderPointer()->InputString(ecm->PutHeaderPointer()->DumpToString());

    // 9. Vectors.
    ec.Add(xKey, xVec, ref->PutUnit(xKey));
    ec.Add(yKey, yOut, ref->PutUnit(yKey));
    ec.Add(eKey, eOut, ref->PutUnit(eKey));
    ec.SetKeys(xKey, yKey, eKey);
    return true;
}
