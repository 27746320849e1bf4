/*
 * Changes and combines neutron spectra by copying Y, E and, where needed, Scaling out of a
 * container, reworking the copies and storing them back. Guards run before the first store, so a
 * spectrum that fails one stays untouched. The matrix forms fetch Ei from the matrix header when
 * they need it, then walk the arrays and call the per-spectrum form. Where a correction multiplies
 * intensities by a factor it divides Scaling by the same factor, which keeps their product, the
 * counts, constant. The background members share one scheme: a rate per microsecond is spread over
 * energy bins in proportion to the flight time each bin spans.
 */
#include "tools/utility/ElementContainerUtility.hh"

#include "core/ElementContainerArray.hh"
#include "core/KoltaHeader.hh"
#include "core/SearchInHeader.hh"
#include "reduction/steps/VelkarisBinMask.hh"
#include "tools/utility/WexaSpectrumTools.hh"

#include <cmath>
#include <iostream>
#include <memory>

using wexatools::IsHistogram;
using wexatools::kScalingKey;
using wexatools::MaskedError;
using wexatools::WriteBackScaling;
using wexatools::WriteBackY;
using wexatools::WriteBackYE;

const Double ElementContainerUtility::MINIMUM_VALUE = 1e-20;
// Error written together with MINIMUM_VALUE, so a replaced bin has an error as large as its value.
const Double ElementContainerUtility::MINIMUN_ERROR = 1e-20;

// The string is built on the first call and lives until the program ends, so callers may keep the
// reference.
const std::string& ElementContainerUtility::SCALING() {
    static const std::string key(kScalingKey);
    return key;
}

namespace {

// Flight time goes as path over the square root of energy, so this constant times metres times
// 1/sqrt(meV) gives seconds; the callers multiply by 1.0e6 for microseconds.
const double kTofPerMeterAtOneMeV = 0.002286287;  // s for 1 m at 1 meV
// Energy is this constant times k squared, with k in 1/A and energy in meV; DoDetailedMaskQ uses
// it to turn Q into an angle.
const double kMeVAngstrom2 = 2.0720953;           // energy of k = 1/A

bool IsPsd(ElementContainerArray* a) {
    return a != nullptr && a->PutHeaderPointer() != nullptr && a->PutHeaderPointer()->PutString("TYPE") == "PSD";
}

// Calls f on the non-null spectra of the PSD arrays in index order. A null matrix, array or
// spectrum is skipped, so f needs no null test of its own.
template <typename F>
void ForEachPsdSpectrum(ElementContainerMatrix* m, F f) {
    if (m == nullptr) return;
    for (UInt4 i = 0; i < m->PutSize(); ++i) {
        ElementContainerArray* a = m->PutPointer(i);
        if (!IsPsd(a)) continue;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            ElementContainer* ec = a->PutPointer(j);
            if (ec != nullptr) f(ec);
        }
    }
}

// Pairs spectrum j of array k of both matrices, array by array, stopping at
// the first array whose spectrum counts differ.
template <typename F>
void ForEachPair(ElementContainerMatrix* m1, ElementContainerMatrix* m2, bool psdOnly, F f) {
    if (m1 == nullptr || m2 == nullptr || m1->PutSize() != m2->PutSize() || m1->PutSize() == 0) return;
    for (UInt4 k = 0; k < m1->PutSize(); ++k) {
        ElementContainerArray* a1 = m1->PutPointer(k);
        ElementContainerArray* a2 = m2->PutPointer(k);
        // This return ends the walk but undoes nothing: changes f made to the pairs of earlier
        // arrays remain.
        if (a1 == nullptr || a2 == nullptr || a1->PutSize() != a2->PutSize()) return;
        // The type is read from the first matrix alone. The size test above comes first, so an
        // array of another type with unequal counts also ends the walk.
        if (psdOnly && !IsPsd(a1)) continue;
        for (UInt4 j = 0; j < a1->PutSize(); ++j) {
            ElementContainer* e1 = a1->PutPointer(j);
            ElementContainer* e2 = a2->PutPointer(j);
            if (e1 != nullptr && e2 != nullptr) f(e1, e2);
        }
    }
}

// "Ei" of a matrix header; false (after the header's message) when missing.
bool MatrixEi(ElementContainerMatrix* m, Double& Ei) {
    HeaderBase* h = m != nullptr ? m->PutHeaderPointer() : nullptr;
    if (h == nullptr) return false;
    const bool present = h->CheckKey("Ei") == 1;
    Ei = h->PutDouble("Ei");
    return present;
}

// Y and E present with equal lengths; n is that length.
bool YEOf(ElementContainer* ec, std::vector<Double>& y, std::vector<Double>& e) {
    if (ec == nullptr || ec->CheckKey(ec->PutYKey()) != 1 || ec->CheckKey(ec->PutEKey()) != 1) return false;
    // Both outputs are filled before the lengths are compared, so their contents mean something to
    // the caller after a true result alone.
    y = ec->PutY();
    e = ec->PutE();
    return y.size() == e.size();
}

// "Scaling" usable alongside n intensities: absent, or at least n long.
bool ScalingFits(ElementContainer* ec, std::size_t n, bool& has) {
    // The container must not be null here; callers test that first. The flag is set even when the
    // result is false. A Scaling longer than n passes, and loops that run to n leave its surplus
    // entries as they were.
    has = ec->CheckKey(kScalingKey) == 1;
    return !has || ec->PutSize(kScalingKey) >= n;
}

// Secondary flight path from "PixelPosition" (mm); false when it holds fewer
// than three values.
bool PixelDistance(ElementContainer* ec, Double& L2) {
    std::vector<Double> p = ec->PutHeaderPointer()->PutDoubleVector("PixelPosition");
    if (p.size() < 3) return false;
    // The result stays in mm, for example (3000, 0, 4000) gives 5000; callers multiply by 0.001 to
    // get metres.
    L2 = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    return true;
}

bool PositiveFinite(Double v) { return std::isfinite(v) && v > 0.0; }

// Flight-time widths J_i of the energy-transfer bins (see the header); not
// finite for a bin with an edge at or beyond Ei, which has no flight time.
std::vector<Double> TimeWidths(const std::vector<Double>& x, std::size_t n, Double Ei, bool kikf) {
    // Needs n + 1 edges in x. Ei - x is the energy left after the transfer, and the flight time
    // goes as one over its root. With Ei = 100 and a bin from 0 to 19 the width is 1/9 - 1/10 =
    // 0.0111, still to be multiplied by the path and the time constant.
    std::vector<Double> J(n);
    for (std::size_t i = 0; i < n; ++i) {
        J[i] = 1.0 / std::sqrt(Ei - x[i + 1]) - 1.0 / std::sqrt(Ei - x[i]);
        // The optional factor is ki/kf at the bin centre: for Ei = 100 and the bin 0 to 19 it is
        // sqrt(100 / 90.5), about 1.051. It lets a background match data that already had the
        // ki/kf correction.
        if (kikf) J[i] *= std::sqrt(Ei / (Ei - (x[i] + x[i + 1]) / 2.0));
    }
    return J;
}

}  // namespace

// ---- Scaling and per-spectrum corrections -------------------------------------

Int4 ElementContainerUtility::ScalingExists(ElementContainer* ec) {
    return ec != nullptr && ec->CheckKey(kScalingKey) == 1 ? 1 : 0;
}

std::vector<Double> ElementContainerUtility::PutScaling(ElementContainer* ec) {
    if (ec == nullptr) return std::vector<Double>();
    return ec->Put(kScalingKey);
}

PyObject* ElementContainerUtility::PutScalingList(ElementContainer* ec) {
    return __gCppToPython.VectorDoubleToList(PutScaling(ec));
}

ElementContainer* ElementContainerUtility::SetScaling(ElementContainer* ec, Double value) {
    if (ec == nullptr) return ec;
    // The new vector gets one entry per intensity. Without a Y vector n is 0 and an empty vector
    // is passed on.
    const std::size_t n = ec->CheckKey(ec->PutYKey()) == 1 ? ec->PutSize(ec->PutYKey()) : 0;
    WriteBackScaling(ec, std::vector<Double>(n, value));
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::SetScaling(ElementContainerMatrix* ecm, Double value) {
    ForEachPsdSpectrum(ecm, [&](ElementContainer* ec) { SetScaling(ec, value); });
    return ecm;
}

ElementContainer* ElementContainerUtility::SolidAngleCorrection(ElementContainer* ec, Double value) {
    if (ec == nullptr) return ec;
    HeaderBase* h = ec->PutHeaderPointer();
    // Read before the presence test below; when the key is missing the value is dropped and the
    // spectrum returned unchanged.
    const Double omega = h->PutDouble("PixelSolidAngle");
    if (h->CheckKey("PixelSolidAngle") != 1) return ec;
    std::vector<Double> Y, E;
    bool hasS = false;
    if (!YEOf(ec, Y, E) || !ScalingFits(ec, Y.size(), hasS)) return ec;
    // With value 2 and a solid angle of 0.5 the factor is 4: Y = 10 with Scaling 1 becomes 40 with
    // 0.25, and the product stays 10.
    const Double f = value / omega;
    for (std::size_t i = 0; i < Y.size(); ++i) {
        Y[i] *= f;
        E[i] *= f;
    }
    if (hasS) {
        std::vector<Double> S = ec->Put(kScalingKey);
        for (std::size_t i = 0; i < Y.size(); ++i) S[i] /= f;
        WriteBackScaling(ec, S);
    }
    WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::SolidAngleCorrection(ElementContainerMatrix* ecm, Double value) {
    ForEachPsdSpectrum(ecm, [&](ElementContainer* ec) { SolidAngleCorrection(ec, value); });
    return ecm;
}

ElementContainer* ElementContainerUtility::KiKfCorrection(ElementContainer* ec, Double Ei) {
    if (ec == nullptr || !IsHistogram(ec)) return ec;
    if (!velkaris_mask::UsableEnergy(Ei)) {
        std::cout << "ElementContainerUtility::KiKfCorrection >> Ei must be a positive finite energy (Ei=" << Ei
                  << "); the spectrum is left as it was." << std::endl;
        return ec;
    }
    std::vector<Double> X = ec->PutX(), Y = ec->PutY(), E = ec->PutE();
    bool hasS = false;
    if (!ScalingFits(ec, Y.size(), hasS)) return ec;
    std::vector<Double> S;
    if (hasS) S = ec->Put(kScalingKey);
    // The reduction steps' rule: a bin at or beyond Ei keeps its value and
    // is masked.
    for (std::size_t i = 0; i < Y.size(); ++i) {
        // The factor is taken at the bin centre, so one value serves the whole bin; the histogram
        // test above guarantees the edge X[i + 1].
        const Double t = velkaris_mask::KiKfFromEi(Ei, (X[i] + X[i + 1]) / 2.0);
        // Scaling is divided by t just where ScaleOrMask returns false, that is where Y and E were
        // scaled. A masked bin keeps its Scaling along with its value.
        if (!velkaris_mask::ScaleOrMask(t, Y[i], E[i]) && hasS) S[i] /= t;
    }
    if (hasS) WriteBackScaling(ec, S);
    WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::KiKfCorrection(ElementContainerMatrix* ecm) {
    Double Ei = 0.0;
    if (!MatrixEi(ecm, Ei)) return ecm;
    // Tested here as well as in the per-spectrum form, so that a bad Ei prints one message for the
    // matrix instead of one per spectrum.
    if (!velkaris_mask::UsableEnergy(Ei)) {
        std::cout << "ElementContainerUtility::KiKfCorrection >> Ei must be a positive finite energy (Ei=" << Ei
                  << "); the matrix is left as it was." << std::endl;
        return ecm;
    }
    ForEachPsdSpectrum(ecm, [&](ElementContainer* ec) { KiKfCorrection(ec, Ei); });
    return ecm;
}

ElementContainer* ElementContainerUtility::ZeroToMinumumValue(ElementContainer* ec) {
    std::vector<Double> Y, E;
    if (ec == nullptr || !YEOf(ec, Y, E)) return ec;
    bool changed = false;
    for (std::size_t i = 0; i < Y.size(); ++i) {
        // An exact comparison: tiny or negative intensities are kept. The bin's former error is
        // overwritten whatever it was, and Scaling is not adjusted.
        if (Y[i] == 0.0) {
            Y[i] = MINIMUM_VALUE;
            E[i] = MINIMUN_ERROR;
            changed = true;
        }
    }
    // Without a zero in Y nothing is stored, so the vectors keep their present units too.
    if (changed) WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::ZeroToMinumumValue(ElementContainerMatrix* ecm) {
    ForEachPsdSpectrum(ecm, [&](ElementContainer* ec) { ZeroToMinumumValue(ec); });
    return ecm;
}

ElementContainer* ElementContainerUtility::Multiply(ElementContainer* ec, Double factor) {
    std::vector<Double> Y, E;
    bool hasS = false;
    if (ec == nullptr || !YEOf(ec, Y, E) || !ScalingFits(ec, Y.size(), hasS)) return ec;
    if (!hasS) {
        for (std::size_t i = 0; i < Y.size(); ++i) {
            Y[i] *= factor;
            E[i] *= factor;
        }
    } else {
        std::vector<Double> S = ec->Put(kScalingKey);
        for (std::size_t i = 0; i < Y.size(); ++i) {
            // A zero factor cannot be divided out of Scaling, so the bin's Scaling becomes 0 as
            // well. Such a bin then adds no weight in a Scaling-weighted average.
            if (factor == 0.0) {
                Y[i] = E[i] = S[i] = 0.0;
            } else {
                // With factor 2, Y = 6 and Scaling 1 become 12 and 0.5, so the product remains 6.
                Y[i] *= factor;
                E[i] *= factor;
                S[i] /= factor;
            }
        }
        WriteBackScaling(ec, S);
    }
    WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::Multiply(ElementContainerMatrix* ecm, Double factor) {
    ForEachPsdSpectrum(ecm, [&](ElementContainer* ec) { Multiply(ec, factor); });
    return ecm;
}

ElementContainer* ElementContainerUtility::AddConstValue(ElementContainer* ec, Double value) {
    if (ec == nullptr || ec->CheckKey(ec->PutYKey()) != 1) return ec;
    std::vector<Double> Y = ec->PutY();
    // A shift of Y alone: E and Scaling keep their values, unlike in Multiply.
    for (Double& y : Y) y += value;
    WriteBackY(ec, Y);
    return ec;
}

ElementContainer* ElementContainerUtility::SetConstValue(ElementContainer* ec, Double value) {
    if (ec == nullptr || ec->CheckKey(ec->PutYKey()) != 1) return ec;
    // Keeps the length of the old Y, so the new vector still matches E and the bin edges.
    std::vector<Double> Y(ec->PutSize(ec->PutYKey()), value);
    WriteBackY(ec, Y);
    return ec;
}

// ---- time-independent background ------------------------------------------------

void ElementContainerUtility::IntegrateIntensity(Double& sum, Double& error, ElementContainer* ec, Double from,
                                                 Double to) {
    // Works in three steps: the bin that holds the lower bound, the whole bins after it, then the
    // bin that holds the upper bound. With edges 0, 10, 20, 30 and Y = 4, 6, 8 the window 5 to 25
    // gives 2 + 6 + 4 = 12. A cut bin adds its variance times the covered fraction, as a share of
    // counts would, so E squared of 4, 6, 8 gives 2 + 6 + 4 and an error of sqrt(12).
    sum = 0.0;
    if (ec == nullptr || !IsHistogram(ec)) {
        error = -1.0;
        return;
    }
    const std::vector<Double> X = ec->PutX(), Y = ec->PutY(), E = ec->PutE();
    const std::size_t n = Y.size();
    // A window that meets no bin (reversed, empty, beside the data, or with a
    // bound that is not a number) has the integral 0 with error 0; the walk
    // below would weigh a bin by a negative fraction.
    if (!(to > from) || !(to > X[0]) || !(from < X[n])) {
        error = 0.0;
        return;
    }
    Double v = 0.0;
    std::size_t start = 0;
    // Entered when the lower bound lies at or after the first edge. Otherwise the sum starts with
    // bin 0, and the part of the window before the data adds nothing.
    if (!(X[0] > from) && n != 0) {
        std::size_t i = 0;
        while (i < n && !(X[i + 1] > from)) ++i;
        if (i == n) {
            error = 0.0;
            return;
        }
        const Double w = X[i + 1] - X[i];
        // The window ends inside the bin where it began, or on its upper edge, so one fraction
        // covers it: 2 to 4 in a bin from 0 to 10 takes 0.2 of Y. Without this exit the code below
        // would count up to the bin's end.
        if (X[i + 1] >= to) {
            sum = (to - from) * Y[i] / w;
            error = E[i] * std::sqrt((to - from) / w);
            return;
        }
        sum = (X[i + 1] - from) * Y[i] / w;
        v = E[i] * E[i] * (X[i + 1] - from) / w;
        start = i + 1;
    }
    for (std::size_t k = start; k < n; ++k) {
        // An upper bound equal to an edge makes the next bin enter here with a covered width of 0,
        // which adds nothing. A bound past the last edge never gets here, and the loop ends with
        // the data.
        if (X[k + 1] > to) {
            const Double w = X[k + 1] - X[k];
            sum += Y[k] * (to - X[k]) / w;
            v += E[k] * E[k] * (to - X[k]) / w;
            break;
        }
        sum += Y[k];
        v += E[k] * E[k];
    }
    error = std::sqrt(v);
}

ElementContainer* ElementContainerUtility::SetTimeIndependentBkg(ElementContainer* ec, Double level, int kikf,
                                                                 Double Ei) {
    Double L2 = 0.0;
    bool hasS = false;
    if (ec == nullptr || !PositiveFinite(Ei) || !IsHistogram(ec) || !PixelDistance(ec, L2)) return ec;
    const std::vector<Double> X = ec->PutX();
    // The histogram test has passed, so there is one bin fewer than edges, and Y and E can be
    // indexed up to n.
    const std::size_t n = X.size() - 1;
    if (!ScalingFits(ec, n, hasS)) return ec;
    // The level times the flight time in microseconds over L2 at 1 meV. For L2 = 4000 mm that time
    // is about 9145; a level of 0.01 and a width of 0.0111 then give about 1.016 counts in the
    // bin.
    const Double C = level * kTofPerMeterAtOneMeV * (L2 * 0.001) * 1.0e6;
    const std::vector<Double> J = TimeWidths(X, n, Ei, kikf != 0);
    std::vector<Double> Y = ec->PutY(), E = ec->PutE();
    for (std::size_t i = 0; i < n; ++i) {
        // A bin without a flight time keeps its old Y, and its error is passed through
        // MaskedError; storing C * J[i] would put a non-finite number into Y.
        if (!std::isfinite(J[i])) {
            E[i] = MaskedError(E[i]);
            continue;
        }
        Y[i] = C * J[i];
        // The level is given as exact, so the computed background carries no error.
        E[i] = 0.0;
    }
    if (hasS) {
        std::vector<Double> S = ec->Put(kScalingKey);
        // Computed bins get unit weight, since a given level has no count statistics behind it;
        // masked bins keep the Scaling they had.
        for (std::size_t i = 0; i < n; ++i)
            if (std::isfinite(J[i])) S[i] = 1.0;
        WriteBackScaling(ec, S);
    }
    WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::SetTimeIndependentBkg(ElementContainerMatrix* ecm, Double level,
                                                                       int kikf) {
    Double Ei = 0.0;
    if (!MatrixEi(ecm, Ei)) return ecm;
    ForEachPsdSpectrum(ecm, [&](ElementContainer* ec) { SetTimeIndependentBkg(ec, level, kikf, Ei); });
    return ecm;
}

ElementContainer* ElementContainerUtility::SetTimeIndependentBkg(ElementContainer* ec, ElementContainer* src,
                                                                 Double tmin, Double tmax, int kikf, Double Ei) {
    Double L2 = 0.0;
    bool hasS = false;
    // The test on the window also protects the divisions by tmax - tmin below, and being negated
    // it turns away NaN bounds.
    if (ec == nullptr || src == nullptr || !(tmax > tmin) || !PositiveFinite(Ei) || !IsHistogram(src) ||
        !IsHistogram(ec) || !PixelDistance(ec, L2))
        return ec;
    const std::vector<Double> X = ec->PutX();
    const std::size_t n = X.size() - 1;
    if (!ScalingFits(ec, n, hasS)) return ec;
    Double sum = 0.0, err = 0.0;
    IntegrateIntensity(sum, err, src, tmin, tmax);
    const Double I = sum / (tmax - tmin), H = err / (tmax - tmin);
    const Double D = (L2 * 0.001) * kTofPerMeterAtOneMeV * 1.0e6;
    const std::vector<Double> J = TimeWidths(X, n, Ei, kikf != 0);
    std::vector<Double> Y = ec->PutY(), E = ec->PutE(), B(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The time the bin spans in microseconds; for L2 = 4000 mm and a width of 0.0111 it is
        // about 101.6.
        B[i] = D * J[i];
        if (!std::isfinite(J[i])) {
            E[i] = MaskedError(E[i]);
            continue;
        }
        Y[i] = I * B[i];
        E[i] = H * B[i];
    }
    if (hasS) {
        std::vector<Double> S = ec->Put(kScalingKey);
        // A level measured without error (a window over no counts) has no
        // count equivalent: it weighs as a given level does.
        for (std::size_t i = 0; i < n; ++i) {
            if (!std::isfinite(J[i])) continue;
            // For N counts in a window T, I = N/T and H = sqrt(N)/T, so I / (H * H) is T again,
            // and Y times Scaling becomes N in each computed bin. With N = 50, T = 5000 and B =
            // 101.6, Scaling is about 49.2 and Y about 1.016, whose product is 50.
            S[i] = (I / (H * H)) / B[i];
            if (!std::isfinite(S[i])) S[i] = 1.0;
        }
        WriteBackScaling(ec, S);
    }
    WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::SetTimeIndependentBkg(ElementContainerMatrix* ecm,
                                                                       ElementContainerMatrix* src, Double tmin,
                                                                       Double tmax, int kikf) {
    Double Ei = 0.0;
    if (!MatrixEi(ecm, Ei)) return ecm;
    // Each target spectrum takes its level from the source spectrum at the same array and pixel
    // index.
    ForEachPair(ecm, src, true, [&](ElementContainer* t, ElementContainer* s) {
        SetTimeIndependentBkg(t, s, tmin, tmax, kikf, Ei);
    });
    return ecm;
}

ElementContainer* ElementContainerUtility::SubtractTimeIndependentBkg(ElementContainer* ec, ElementContainer* src,
                                                                      Double tmin, Double tmax, int kikf,
                                                                      Double factor, Double Ei) {
    Double L2 = 0.0;
    if (ec == nullptr || src == nullptr || !(tmax > tmin) || !PositiveFinite(Ei) || !IsHistogram(src) ||
        !IsHistogram(ec) || !PixelDistance(ec, L2))
        return ec;
    const std::vector<Double> X = ec->PutX();
    std::vector<Double> Y = ec->PutY(), E = ec->PutE();
    const std::size_t n = Y.size();
    // The level is found as in SetTimeIndependentBkg with a source. Scaling is neither read nor
    // changed here, hence no test of its length.
    Double sum = 0.0, err = 0.0;
    IntegrateIntensity(sum, err, src, tmin, tmax);
    const Double I = sum / (tmax - tmin), H = err / (tmax - tmin);
    const Double D = (L2 * 0.001) * kTofPerMeterAtOneMeV * 1.0e6;
    const std::vector<Double> J = TimeWidths(X, n, Ei, kikf != 0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!std::isfinite(J[i])) {
            E[i] = MaskedError(E[i]);
            continue;
        }
        // The bin's duration in microseconds times the caller's factor. With I = 0.01 and G =
        // 101.6, Y = 5 drops to 3.984; nothing stops a result below zero.
        const Double G = factor * D * J[i];
        Y[i] = Y[i] - I * G;
        // The two errors add in quadrature. H is shared by the bins of a spectrum, so their
        // subtracted errors are not independent of one another.
        E[i] = std::sqrt(E[i] * E[i] + (H * G) * (H * G));
    }
    WriteBackYE(ec, Y, E);
    return ec;
}

ElementContainerMatrix* ElementContainerUtility::SubtractTimeIndependentBkg(ElementContainerMatrix* ecm,
                                                                            ElementContainerMatrix* src,
                                                                            Double tmin, Double tmax, int kikf,
                                                                            Double factor) {
    Double Ei = 0.0;
    if (!MatrixEi(ecm, Ei)) return ecm;
    ForEachPair(ecm, src, true, [&](ElementContainer* t, ElementContainer* s) {
        SubtractTimeIndependentBkg(t, s, tmin, tmax, kikf, factor, Ei);
    });
    return ecm;
}

ElementContainerMatrix* ElementContainerUtility::PsdIntCorrection(ElementContainerMatrix* ecm,
                                                                  ElementContainerMatrix* ref, Double tmin,
                                                                  Double tmax) {
    if (ecm == nullptr || ref == nullptr || ecm->PutSize() != ref->PutSize() || ecm->PutSize() == 0) return ecm;
    const UInt4 na = ecm->PutSize();
    // The value -1 marks an array without a usable reference. Such an array is left out of the
    // mean and is not rescaled.
    std::vector<Double> value(na, -1.0);
    Double grand = 0.0;
    UInt4 valued = 0;
    for (UInt4 k = 0; k < na; ++k) {
        ElementContainerArray* t = ecm->PutPointer(k);
        ElementContainerArray* r = ref->PutPointer(k);
        // This loop just reads, so leaving here on a mismatch changes no array at all; the scaling
        // waits for the second loop.
        if (t == nullptr || r == nullptr || t->PutSize() != r->PutSize()) return ecm;
        if (!IsPsd(t) || t->PutSize() == 0) continue;
        Double total = 0.0;
        UInt4 count = 0;
        for (UInt4 j = 0; j < t->PutSize(); ++j) {
            ElementContainer* ec = t->PutPointer(j);
            // The mask is looked up in the matrix being corrected, not in the reference. Masked
            // pixels enter neither the total nor the count.
            if (ec == nullptr || wexatools::IsMaskedPixel(ec->PutHeaderPointer())) continue;
            Double sum = 0.0, err = 0.0;
            // IntegrateIntensity sets the sum to 0 for a null or unsuitable reference spectrum,
            // and that pixel still counts in the average.
            IntegrateIntensity(sum, err, r->PutPointer(j), tmin, tmax);
            total += sum;
            ++count;
        }
        // A total that is not positive would give a useless divisor below, so the array keeps its
        // mark of -1.
        if (count > 0 && total > 0.0) {
            value[k] = total / count;
            ++valued;
            grand += value[k];
        }
    }
    if (valued == 0) return ecm;
    const Double mean = grand / valued;
    for (UInt4 k = 0; k < na; ++k) {
        ElementContainerArray* t = ecm->PutPointer(k);
        if (value[k] < 0.0 || !IsPsd(t)) continue;
        // Brings each valued array to the common mean: averages of 8 and 12 have the mean 10, so
        // the factors are 1.25 and 0.833. Masked pixels are multiplied too, and Multiply adjusts
        // Scaling and accepts null.
        for (UInt4 j = 0; j < t->PutSize(); ++j) Multiply(t->PutPointer(j), mean / value[k]);
    }
    return ecm;
}

// ---- combining and averaging --------------------------------------------------------

ElementContainer* ElementContainerUtility::CalcContainers(ElementContainer* first, ElementContainer* second, Double a,
                                                          Double b) {
    std::vector<Double> Y1, E1, Y2, E2;
    if (first == nullptr || second == nullptr || !YEOf(first, Y1, E1) || !YEOf(second, Y2, E2)) return first;
    const std::size_t n = Y1.size();
    if (Y2.size() != n) return first;
    bool has1 = false, has2 = false;
    if (!ScalingFits(first, n, has1) || !ScalingFits(second, n, has2)) return first;
    for (std::size_t i = 0; i < n; ++i) {
        // Both inputs are read as copies beforehand, so first and second may be the same
        // container. With a = 1 and b = -1 this is a difference, whose errors still add in
        // quadrature.
        Y1[i] = a * Y1[i] + b * Y2[i];
        E1[i] = std::sqrt(a * a * E1[i] * E1[i] + b * b * E2[i] * E2[i]);
    }
    // With a = 0 the result is b times second, so its Scaling comes from second, divided by b; b =
    // 0 gives zeros instead of a division by zero. With any other a, first keeps its own Scaling
    // divided by a, and b has no influence on it.
    if (a == 0.0) {
        if (has2) {
            std::vector<Double> S = second->Put(kScalingKey);
            for (Double& s : S) s = b == 0.0 ? 0.0 : s / b;
            if (!has1) first->Remove(kScalingKey);  // the store's not-found line, as callers expect
            WriteBackScaling(first, S);
        }
    } else if (a != 1.0 && has1) {
        std::vector<Double> S = first->Put(kScalingKey);
        for (Double& s : S) s /= a;
        WriteBackScaling(first, S);
    }
    WriteBackYE(first, Y1, E1);
    return first;
}

ElementContainerMatrix* ElementContainerUtility::CalcContainers(ElementContainerMatrix* first,
                                                                ElementContainerMatrix* second, Double a, Double b) {
    ForEachPair(first, second, false, [&](ElementContainer* e1, ElementContainer* e2) { CalcContainers(e1, e2, a, b); });
    return first;
}

ElementContainer* ElementContainerUtility::AverageContainers(ElementContainer* first, ElementContainer* second) {
    std::vector<Double> Y1, E1, Y2, E2;
    if (first == nullptr || second == nullptr || !YEOf(first, Y1, E1) || !YEOf(second, Y2, E2)) return first;
    const std::size_t n = Y1.size();
    bool has1 = false, has2 = false;
    // Both spectra need Scaling, because it turns intensities back into counts; without it first
    // is returned unchanged.
    if (Y2.size() != n || !ScalingFits(first, n, has1) || !ScalingFits(second, n, has2) || !has1 || !has2)
        return first;
    std::vector<Double> S1 = first->Put(kScalingKey);
    const std::vector<Double> S2 = second->Put(kScalingKey);
    for (std::size_t i = 0; i < n; ++i) {
        // K is the sum of counts and w the joint weight. Y = 5 with Scaling 2 and Y = 8 with
        // Scaling 1 give K = 18, w = 3, a mean of 6 and an error of sqrt(18) / 3 = 1.414. The
        // error follows from the counts, not from the old E.
        const Double K = S1[i] * Y1[i] + S2[i] * Y2[i];
        const Double w = S1[i] + S2[i];
        Y1[i] = K / w;
        E1[i] = std::sqrt(K) / w;
        // Storing the joint weight keeps Y times Scaling equal to the summed counts, so the result
        // can be averaged with a further spectrum.
        S1[i] = w;
    }
    WriteBackYE(first, Y1, E1);
    WriteBackScaling(first, S1);
    return first;
}

ElementContainerMatrix* ElementContainerUtility::AverageContainers(ElementContainerMatrix* first,
                                                                   ElementContainerMatrix* second) {
    ForEachPair(first, second, false, [&](ElementContainer* e1, ElementContainer* e2) { AverageContainers(e1, e2); });
    return first;
}

ElementContainer ElementContainerUtility::GetAverage(ElementContainerMatrix* ecm, std::vector<Int4>& arrays,
                                                     std::vector<Int4>& pixels) {
    static const char* const tag = "ElementContainerUtility::GetAverage >> ";
    // Finds the spectrum of list entry j, or null when an index does not fit. It uses the matrix
    // and both lists unchecked, so the tests below must come before its first call. Negative
    // numbers are refused before the cast, which would make them large.
    auto at = [&](std::size_t j) -> ElementContainer* {
        if (arrays[j] < 0 || pixels[j] < 0 || static_cast<UInt4>(arrays[j]) >= ecm->PutSize()) return nullptr;
        ElementContainerArray* a = ecm->PutPointer(static_cast<UInt4>(arrays[j]));
        if (a == nullptr || static_cast<UInt4>(pixels[j]) >= a->PutSize()) return nullptr;
        return a->PutPointer(static_cast<UInt4>(pixels[j]));
    };
    if (ecm == nullptr || arrays.empty() || pixels.empty()) {
        std::cout << tag << "the lists of arrays and pixels must not be empty." << std::endl;
        return ElementContainer();
    }
    // Surplus pixels are ignored, since the loops run over the arrays list; fewer pixels would be
    // read past their end.
    if (pixels.size() < arrays.size()) {
        std::cout << tag << "fewer pixels than arrays are given." << std::endl;
        return ElementContainer();
    }
    // Checks the whole list before any summing, so the later calls of at(j) need no null test.
    for (std::size_t j = 0; j < arrays.size(); ++j) {
        if (at(j) == nullptr) {
            std::cout << tag << "array " << arrays[j] << ", pixel " << pixels[j] << " is not in the matrix."
                      << std::endl;
            return ElementContainer();
        }
    }
    // The first listed spectrum sets the keys, header and x axis of the result, even when it is
    // masked. The other axes are not compared with it, so the caller must list spectra with the
    // same bins.
    ElementContainer* R = at(0);
    const std::string xk = R->PutXKey(), yk = R->PutYKey(), ek = R->PutEKey();
    if (R->CheckKey(xk) != 1 || R->PutSize(xk) < 1) {
        std::cout << tag << "the first spectrum holds no x vector." << std::endl;
        return ElementContainer();
    }
    HeaderBase header = R->PutHeader();
    std::vector<Double> X = R->Put(xk);
    const std::size_t m = X.size() - 1;
    std::vector<Double> sum(m, 0.0), var(m, 0.0), weight(m, 0.0);
    bool used = false;
    for (std::size_t j = 0; j < arrays.size(); ++j) {
        ElementContainer* c = at(j);
        if (wexatools::IsMaskedPixel(c->PutHeaderPointer())) continue;
        // A spectrum too short for the reference's bins cannot take part.
        if (c->CheckKey(yk) != 1 || c->CheckKey(ek) != 1 || c->PutSize(yk) < m || c->PutSize(ek) < m) continue;
        const bool hasS = c->CheckKey(kScalingKey) == 1;
        if (hasS && c->PutSize(kScalingKey) < m) continue;
        const std::vector<Double> Y = c->Put(yk), E = c->Put(ek);
        if (hasS) {
            const std::vector<Double> S = c->Put(kScalingKey);
            for (std::size_t k = 0; k < m; ++k) {
                // Summing Y times Scaling and dividing by the summed Scaling later gives the
                // weighted mean: Y = 4 and 6 with Scaling 2 and 3 give 26 / 5 = 5.2. Errors of 1
                // each give sqrt(4 + 9) / 5 = 0.72.
                sum[k] += Y[k] * S[k];
                var[k] += E[k] * E[k] * S[k] * S[k];
                weight[k] += S[k];
            }
        } else {
            for (std::size_t k = 0; k < m; ++k) {
                // Without Scaling a bin weighs 1, and one whose error is zero, negative or NaN is
                // left out, so the number of spectra averaged can differ from bin to bin.
                if (E[k] > 0.0) {
                    sum[k] += Y[k];
                    var[k] += E[k] * E[k];
                    weight[k] += 1.0;
                }
            }
        }
        used = true;
    }
    std::vector<Double> Y(m, 0.0), E(m, 0.0);
    // When no spectrum took part, Y and E stay at zero instead of becoming 0 / 0.
    if (used) {
        for (std::size_t k = 0; k < m; ++k) {
            Y[k] = sum[k] / weight[k];
            E[k] = std::sqrt(var[k]) / weight[k];
        }
    }
    // The header is a copy of the first spectrum's, so its flag is set anew: 0 as soon as one
    // spectrum took part, even if the first was masked, else 1.
    if (header.CheckKey("MASKED") == 1) header.OverWrite("MASKED", used ? 0 : 1);
    else header.Add("MASKED", used ? 0 : 1);
    ElementContainer result;
    result.InputHeader(header);
    result.Add(xk, X, "None");
    result.Add(yk, Y, "None");
    result.Add(ek, E, "None");
    result.SetKeys(xk, yk, ek);
    // The summed weights become the Scaling of the mean, so their product gives the weighted sum
    // again.
    result.Add(kScalingKey, weight, "None");
    return result;
}

ElementContainer* ElementContainerUtility::SumOfPixelNormalizedTof(ElementContainerMatrix* ecm, int psd1, int psd2,
                                                                   int pix1, int pix2, Double t0, Double L1,
                                                                   Double L2ref) {
    static const char* const tag = "ElementContainerUtility::SumOfPixelNormalizedTof >> ";
    if (ecm == nullptr) return nullptr;
    SearchInHeader search(ecm);
    search.SearchArray("PSDID", static_cast<Int4>(psd1), static_cast<Int4>(psd2));
    const std::vector<UInt4> found = search.PutResultIndex(0);
    if (found.empty()) {
        std::cout << "can not find such PSDs as " << psd1 << " to " << psd2 << std::endl;
        return nullptr;
    }
    // A negative pixel turns into a very large number in the cast, so it is caught by the order
    // test here or by the range test below.
    const UInt4 j1 = static_cast<UInt4>(pix1), j2 = static_cast<UInt4>(pix2);
    if (j1 > j2) {
        std::cout << tag << "the first pixel " << pix1 << " lies above the last " << pix2 << "." << std::endl;
        return nullptr;
    }
    // Tests the range in all found arrays before any copying starts, so a bad range yields null
    // and not a partial sum.
    for (UInt4 idx : found) {
        ElementContainerArray* a = ecm->PutPointer(idx);
        if (a == nullptr || j2 >= a->PutSize()) {
            std::cout << tag << "pixel " << pix2 << " is beyond the pixels of array " << idx << "." << std::endl;
            return nullptr;
        }
    }
    std::unique_ptr<ElementContainer> total;
    for (UInt4 idx : found) {
        ElementContainerArray* a = ecm->PutPointer(idx);
        for (UInt4 j = j1; j <= j2; ++j) {
            ElementContainer* src = a->PutPointer(j);
            if (src == nullptr) continue;
            // Works on a copy, so the matrix keeps its own time axes.
            std::unique_ptr<ElementContainer> c(new ElementContainer(*src));
            const std::string xk = c->PutXKey(), yk = c->PutYKey(), ek = c->PutEKey();
            std::vector<Double> p = c->PutHeaderPointer()->PutDoubleVector("PixelPosition");
            Double L2 = 0.0;
            for (Double v : p) L2 += v * v;
            // L1 and L2ref are added to the pixel distance without conversion, so they must be in
            // the unit of PixelPosition.
            const Double L = L1 + std::sqrt(L2);
            const std::vector<Double> orig = c->PutX();
            std::vector<Double> x = orig;
            // Rescales the time since t0 from the pixel's own path to the reference path. With t0
            // = 100, L = 20000 and L1 + L2ref = 22000, a time of 10100 becomes 10000 / 20000 *
            // 22000 + 100 = 11100.
            for (Double& v : x) v = (v - t0) / L * (L1 + L2ref) + t0;
            c->Replace(xk, x);
            c->SetKeys(xk, yk, ek);
            // Each pixel stretches its axis by a different amount, so the spectrum is rebinned
            // onto its original edges before it is added to the total.
            ElementContainer r = c->Binning(orig);
            c->Replace(xk, r.PutX());
            c->Replace(yk, r.PutY());
            c->Replace(ek, r.PutE());
            c->SetKeys(xk, yk, ek);
            // The first copy becomes the total and brings its header along; later ones are added
            // to it.
            if (!total) total = std::move(c);
            else *total += *c;
        }
    }
    if (!total) return nullptr;
    total->ReSetUnit("Intensity", "neutrons");
    total->ReSetUnit("Error", "neutrons");
    return total.release();
}

void ElementContainerUtility::DoDetailedMaskQ(ElementContainerMatrix* ecm, Double Q1, Double Q2, Double w1,
                                              Double w2) {
    Double Ei = 0.0;
    if (!MatrixEi(ecm, Ei)) return;
    // Elastic scattering angle in degrees, from cos(2theta) = 1 - Q * Q / (2 k * k) with k from
    // Ei. At Ei = 20.72 k squared is 10, so Q squared = 10 gives a cosine of 0.5 and 60 degrees. A
    // Q above 2k cannot be reached and is set to 180, as acos would return NaN.
    auto angle = [&](Double Q) {
        const Double u = 1.0 - kMeVAngstrom2 * Q * Q / (2.0 * Ei);
        if (u < -1.0) return 180.0;
        if (u > 1.0) return 0.0;
        return std::acos(u) * 180.0 / 3.141592653589793;
    };
    const Double t1 = angle(Q1), t2 = angle(Q2);
    std::cout << "2theta: " << t1 << " - " << t2 << std::endl;
    // Walks every array whatever its TYPE, unlike the matrix forms built on ForEachPsdSpectrum.
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* a = ecm->PutPointer(i);
        if (a == nullptr) continue;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            ElementContainer* ec = a->PutPointer(j);
            if (ec == nullptr) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            Double polar = 0.0;
            if (!wexatools::FirstOfDoubleVector(h, "PixelPolarAngle", polar)) continue;
            // The lower angle is included and the upper is not, so adjoining Q windows do not both
            // take the same pixel. Q1 must be below Q2 for any pixel to match.
            if (!(t1 <= polar && polar < t2)) continue;
            if (ec->CheckKey(ec->PutXKey()) != 1) continue;
            const std::vector<Double> X = ec->PutX();
            if (X.empty()) continue;
            const std::size_t m = X.size() - 1;
            const bool had = h->CheckKey("DetailedMask") == 1;
            std::vector<Int4> mask;
            // An earlier mask is kept and added to if it is an integer vector; one of another type
            // is replaced by zeros. A mask shorter than the bins is extended with 0.
            if (had && h->PutKeyLocation("DetailedMask") == wexatools::kHeaderInt4Vector)
                mask = h->PutInt4Vector("DetailedMask");
            if (mask.size() < m) mask.resize(m, 0);
            std::size_t b = m;
            // Finds the first bin whose upper edge lies above w1; if there is none, b stays at m
            // and nothing is marked.
            for (std::size_t k = 1; k <= m; ++k) {
                if (X[k] > w1) {
                    b = k - 1;
                    break;
                }
            }
            // Marks bins up to the last whose lower edge is not above w2, so partly covered bins
            // count. With edges 0, 1, 2, 3, 4 and the window 1.5 to 2, bins 1 and 2 are marked.
            for (; b < m && X[b] <= w2; ++b) mask[b] = 1;
            // The old entry may have another type, so it is erased first and not overwritten. The
            // mask is stored even when no bin was marked.
            if (had) h->Erase("DetailedMask");
            h->Add("DetailedMask", mask);
        }
    }
}
