/*
 * Scales energy-transfer spectra in place and averages them over bands of scattering angle. The
 * ki/kf and Bose steps first look in the processing record, then let GatherSpectra check the whole
 * matrix and collect pointers to its vectors, work out one factor per bin that is reused while
 * successive spectra share a grid, and enter their tag last. ToPowder turns a Q grid into angle
 * boundaries, lists the pixels of each band and has AverageBand treat the bands in parallel. A
 * negative error marks a masked bin, and the average passes such bins over.
 */
#include "reduction/steps/VelkarisReductionInEla.hh"

#include "reduction/binning/VelkarisUnitConverter.hh"

#include "core/SearchInHeader.hh"

#include "reduction/steps/VelkarisBinMask.hh"
#include "reduction/steps/VelkarisStepsTools.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

using namespace velkaris_steps;

// Prefix of the log messages and also of the tags in the processing record. With another text the
// Bose step would no longer find its entry in data recorded under this one, and would divide them
// a second time.
const std::string VelkarisReductionInEla::_MessageTag = "VelkarisReductionInEla::";

namespace {

const Double kPi = 3.141592653589793;

// Compares bytes, not values, so a match means the very same factors apply; grids that differ only
// in the sign of a zero merely cost a recomputation. The empty case is split off because data() of
// an empty vector may be null.
inline Bool SameGrid(const std::vector<Double>& a, const std::vector<Double>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Double)) == 0);
}

// Needs n + 1 < x.size(), since x holds edges, one more than there are bins. Edges 2 and 4 give 3.
inline Double BinCentre(const std::vector<Double>& x, size_t n) { return (x[n] + x[n + 1]) / 2.0; }

// ---- element kernels ----

// The detailed-balance divisor |1 / (1 - exp(-hw/kT))|; 0 marks hw = 0,
// whose bin is set to zero.
inline Double BoseDivisor(Double hw, Double T) {
    // At hw = 0 the exponential is 1 and the quotient would divide by zero. For a very negative hw
    // the exponential overflows to infinity and the quotient below becomes 0 as well, so BoseApply
    // sets such a bin to zero too.
    if (hw == 0.0) return 0.0;
    // The two constants make the exponent a pure number. With hw = kT the divisor is 1 / (1 -
    // 0.368) = 1.58, with hw = -kT it is |1 / (1 - 2.718)| = 0.58, and for large positive hw it
    // tends to 1. The absolute value keeps it positive where 1 - exp is negative.
    return std::fabs(1.0 / (1.0 - std::exp(-hw * YXA_MEV2J / T / YXA_kB)));
}

// Needs one divisor and one error for each value of y, which the callers make sure of through
// HasBinsForEveryValue. Value and error are divided by the same positive number, so the relative
// error and the negative sign of a masked bin survive, except where the divisor is 0.
inline void BoseApply(std::vector<Double>& y, std::vector<Double>& e, const std::vector<Double>& divisor) {
    for (size_t n = 0; n < y.size(); ++n) {
        if (divisor[n] == 0.0) {
            y[n] = 0.0;
            e[n] = 0.0;
        } else {
            y[n] /= divisor[n];
            e[n] /= divisor[n];
        }
    }
}

// Whether a spectrum has bin boundaries for every intensity and an error for
// each; the corrections read x[n + 1] and e[n] for every bin n of y.
Bool HasBinsForEveryValue(ElementContainer* ec) {
    const std::string& xk = ec->PutXKey();
    const std::string& yk = ec->PutYKey();
    const std::string& ek = ec->PutEKey();
    if (!ec->CheckKey(xk) || !ec->CheckKey(yk) || !ec->CheckKey(ek)) return false;
    const size_t nx = ec->PutSize(xk), ny = ec->PutSize(yk), ne = ec->PutSize(ek);
    // An empty spectrum passes whatever its axis holds. Otherwise 10 intensities need at least 11
    // edges and 10 errors. Surplus edges or errors are allowed, so loops over a checked spectrum
    // must run to the length of y, not of x.
    return ny == 0 || (nx > ny && ne >= ny);
}

std::string Where(UInt4 i, UInt4 j) { return "(array " + std::to_string(i) + ", pixel " + std::to_string(j) + ")"; }

// One spectrum of a correction with its vectors, looked up once.
struct Spectrum {
    // The pointers lead to the container's own vectors, so a write through them changes the
    // matrix. They are good only as long as those vectors are not replaced.
    ElementContainer* ec;
    // Place in the matrix, kept so that a later message can name the spectrum.
    UInt4 array;
    UInt4 pixel;
    const std::vector<Double>* x;
    std::vector<Double>* y;
    std::vector<Double>* e;
};

// Every spectrum of the matrix, checked before any is corrected so that a
// refusal leaves the whole matrix as it was; false after naming the first
// spectrum without bin edges for every value.
Bool GatherSpectra(ElementContainerMatrix* m, const std::string& tag, std::vector<Spectrum>& out) {
    for (UInt4 i = 0; i < m->PutSize(); ++i) {
        ElementContainerArray* eca = m->PutPointer(i);
        // Missing arrays and pixels are passed over and do not make the matrix fail.
        if (eca == NULL) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL) continue;
            if (!HasBinsForEveryValue(ec)) {
                VelkarisError(tag + " >> no energy bin boundaries for every intensity at " + Where(i, j) +
                              "; nothing is corrected.");
                return false;
            }
            // If a later spectrum is refused, out keeps what was gathered so far; the callers
            // return without using it.
            out.push_back(Spectrum{ec, i, j, ec->PutP(ec->PutXKey()), ec->PutP(ec->PutYKey()), ec->PutP(ec->PutEKey())});
        }
    }
    return true;
}

// One pixel of the powder average: its place in the matrix, the polar angle
// its header holds and whether its header masks it.
struct PowderPixel {
    UInt4 array;
    UInt4 pixel;
    // Running number over the whole matrix. With arrays of 3 and 2 pixels, pixel 1 of array 1 has
    // flat 4. It indexes the pixel table of ToPowder and restores matrix order after the sort by
    // angle.
    UInt8 flat;
    // NaN when the header has no polar angle; such a pixel enters no band.
    Double angle;
    Bool masked;
};

// The mean over the unmasked pixels of one band, bin by bin, taking only
// bins whose error is not negative; the first pixel of the band gives the
// header, keys, units and x of the result. Masked is set when no bin of any
// pixel contributed.
struct BandMean {
    std::vector<Double> y;
    std::vector<Double> e;
    Bool masked;
};

BandMean AverageBand(ElementContainerMatrix* src, const std::vector<const PowderPixel*>& members) {
    BandMean r;
    // The list must not be empty. The reference may itself be masked: it then lends its axis but
    // no intensity.
    const PowderPixel& ref = *members.front();
    ElementContainer* rec = src->PutPointer(ref.array)->PutPointer(ref.pixel);
    const std::vector<Double>* rx = Vec(rec, rec->PutXKey());
    // An axis of edges has one bin less than it has entries. Without an axis the mean has no bins
    // and is reported as masked.
    const size_t n = (rx == NULL || rx->empty()) ? 0 : rx->size() - 1;
    std::vector<Double> ysum(n, 0.0), e2sum(n, 0.0);
    std::vector<UInt4> count(n, 0);
    // Bins are matched by number, not by energy, so the pixels are expected to share the energy
    // grid of the reference. A spectrum shorter than that grid contributes the bins it has.
    for (const PowderPixel* p : members) {
        if (p->masked) continue;
        ElementContainer* ec = src->PutPointer(p->array)->PutPointer(p->pixel);
        const std::vector<Double>* y = Vec(ec, ec->PutYKey());
        const std::vector<Double>* e = Vec(ec, ec->PutEKey());
        if (y == NULL || e == NULL) continue;
        const size_t m = std::min(n, std::min(y->size(), e->size()));
        const Double* py = y->data();
        const Double* pe = e->data();
        for (size_t b = 0; b < m; ++b) {
            // A masked bin drops out for this pixel alone; the count per bin keeps the mean right
            // for the pixels that remain.
            if (pe[b] < 0.0) continue;
            ysum[b] += py[b];
            e2sum[b] += pe[b] * pe[b];
            count[b] += 1;
        }
    }
    r.y.assign(n, 0.0);
    r.e.assign(n, 0.0);
    UInt8 total = 0;
    for (size_t b = 0; b < n; ++b) {
        total += count[b];
        // A bin without any contribution stays at value 0 and error 0 instead of becoming 0/0.
        if (count[b] == 0) continue;
        // Plain mean with errors added in quadrature: values 4 and 6 with errors 3 and 4 give 5
        // and sqrt(9 + 16) / 2 = 2.5.
        r.y[b] = ysum[b] / count[b];
        r.e[b] = std::sqrt(e2sum[b]) / count[b];
    }
    r.masked = (total == 0);
    return r;
}

}  // namespace

VelkarisReductionInEla::VelkarisReductionInEla() : VelkarisReductionCommon() {}

VelkarisReductionInEla::VelkarisReductionInEla(ElementContainerMatrix* ecm) : VelkarisReductionCommon(ecm) {}

VelkarisReductionInEla::~VelkarisReductionInEla() {}

// ---- ki/kf ----

Bool VelkarisReductionInEla::KiKfCorrect(ElementContainerMatrix* ecm) {
    ElementContainerMatrix* m = (ecm != NULL) ? ecm : _Target;
    if (m == NULL) {
        VelkarisError(_MessageTag + "KiKfCorrect >> No data is set.");
        return false;
    }
    HeaderBase* mh = m->PutHeaderPointer();
    const std::string tag = _MessageTag + "::KiKfCorrection";
    Bool done = _checker._CheckProcess(mh, tag, true);
    // Reduced data read back from files carry the plain form of the entry;
    // they must not be scaled twice.
    if (!done && mh->CheckKey(VELKARIS_KEY_HEAD_DATAPROCESSED)) done = _checker._CheckProcess(mh, "KiKfCorrection", true);
    // An entry in the record counts as success: a repeated call returns true and changes nothing.
    if (done) return true;

    Bool perPixelEf = false;
    if (m->PutSize() > 0 && m->PutPointer(0) != NULL && m->PutPointer(0)->PutSize() > 0) {
        ElementContainer* first = m->PutPointer(0)->PutPointer(0);
        // The first pixel decides for the whole matrix. If its header holds an Ef, every spectrum
        // must bring its own; otherwise the single Ei of the matrix header serves all of them.
        perPixelEf = first != NULL && first->PutHeaderPointer()->CheckKey(VELKARIS_KEY_HEAD_EF);
    }
    Double Ei = 0.0;
    if (!perPixelEf) {
        if (!mh->CheckKey(VELKARIS_KEY_HEAD_EI)) {
            VelkarisError("KiKfCorrection >> Ei is not set in ElementContainerMatrix.");
            return false;
        }
        Ei = mh->PutDouble(VELKARIS_KEY_HEAD_EI);
        if (!velkaris_mask::UsableEnergy(Ei)) {
            VelkarisError("KiKfCorrection >> Ei must be a positive finite energy (Ei=" + std::to_string(Ei) +
                          "); nothing is corrected.");
            return false;
        }
    }

    std::vector<Spectrum> spectra;
    if (!GatherSpectra(m, _MessageTag + "KiKfCorrect", spectra)) return false;
    // Runs parallel to spectra and stays 0 when Ei is used. All energies are read and checked
    // before the scaling loop, because a refusal halfway would leave some spectra scaled with
    // nothing in the record to show it.
    std::vector<Double> Efs(spectra.size(), 0.0);
    if (perPixelEf) {
        for (size_t k = 0; k < spectra.size(); ++k) {
            HeaderBase* h = spectra[k].ec->PutHeaderPointer();
            if (!h->CheckKey(VELKARIS_KEY_HEAD_EF)) {
                VelkarisError(_MessageTag + "KiKfCorrect >> no Ef at " + Where(spectra[k].array, spectra[k].pixel) +
                              "; nothing is corrected.");
                return false;
            }
            Efs[k] = h->PutDouble(VELKARIS_KEY_HEAD_EF);
            if (!velkaris_mask::UsableEnergy(Efs[k])) {
                VelkarisError(_MessageTag + "KiKfCorrect >> Ef must be a positive finite energy at " +
                              Where(spectra[k].array, spectra[k].pixel) + "; nothing is corrected.");
                return false;
            }
        }
    }

    // Spectra on one grid (and one Ef) share their factors: computed once
    // per grid, not per spectrum (the Bose factor of 500 bins: 2.9 us a
    // pixel instead of about 7, measured).
    std::vector<Double> lastX, factor;
    // NaN equals nothing, so no Ef can match before a first set of factors has been computed.
    Double lastEf = std::nan("");
    UInt8 masked = 0;
    for (size_t k = 0; k < spectra.size(); ++k) {
        const std::vector<Double>& x = *spectra[k].x;
        std::vector<Double>& y = *spectra[k].y;
        std::vector<Double>& e = *spectra[k].e;
        const Double Ef = Efs[k];
        // A spectrum with fewer than two edges has no intensities after the check in
        // GatherSpectra, so it needs no factors and leaves the stored ones alone. Every other one
        // has more edges than values, which guarantees a factor[n] for each y[n]. Ef takes part in
        // the comparison only when it belongs to the pixel.
        if (x.size() >= 2 && (!SameGrid(x, lastX) || factor.size() < y.size() || (perPixelEf && !(Ef == lastEf)))) {
            lastX = x;
            lastEf = Ef;
            factor.resize(x.size() - 1);
            // The transfer of a bin is taken at its centre: edges 4 and 6 meV use 5 meV, together
            // with the pixel's Ef or the matrix's Ei as the known energy.
            for (size_t n = 0; n + 1 < x.size(); ++n)
                factor[n] = perPixelEf ? velkaris_mask::KiKfFromEf(Ef, BinCentre(x, n))
                                       : velkaris_mask::KiKfFromEi(Ei, BinCentre(x, n));
        }
        // A bin whose other energy is not positive has no ki/kf: kept and masked.
        for (size_t n = 0; n < y.size(); ++n) masked += velkaris_mask::ScaleOrMask(factor[n], y[n], e[n]) ? 1 : 0;
        // Scaled vectors carry no unit; one that has none already keeps its
        // entry (rewriting it costs more than the scaling).
        ElementContainer* ec = spectra[k].ec;
        if (ec->PutUnit(ec->PutYKey()) != "None") ec->ReSetUnit(ec->PutYKey(), "None");
        if (ec->PutUnit(ec->PutEKey()) != "None") ec->ReSetUnit(ec->PutEKey(), "None");
    }
    // Bins without a factor are reported but do not fail the step; the matrix is still recorded as
    // corrected.
    if (masked > 0)
        VelkarisWarning(_MessageTag + "KiKfCorrect >> " + std::to_string(masked) +
                        " bin(s) without a positive final (or incident) energy keep their value and are masked.");
    // Entered only after the last spectrum is scaled, so a matrix refused above can be corrected
    // once its headers or axes are complete.
    _checker._AddProcess(mh, tag);
    return true;
}

// Leaves the work to the width normalisation of the base class and names the energy axis
// explicitly, whichever overload is used.
Bool VelkarisReductionInEla::dHWCorrect(ElementContainerMatrix* ecm) {
    if (ecm != NULL) return NormByBinWidth(ecm, VELKARIS_KEY_ENERGY);
    return NormByBinWidth(VELKARIS_KEY_ENERGY);
}

// ---- Bose factor ----

Bool VelkarisReductionInEla::BoseFactorCorrect(Double T) { return BoseFactorCorrect(NULL, T); }

// The record is looked up before T is examined, so data already corrected return true even when T
// is not usable. All other checks come before the first division, which means a false result
// leaves the intensities untouched.
Bool VelkarisReductionInEla::BoseFactorCorrect(ElementContainerMatrix* ecm, Double T) {
    const std::string tag = _MessageTag + "BoseFactorCorrect";
    ElementContainerMatrix* m = (ecm != NULL) ? ecm : _Target;
    if (m == NULL) {
        VelkarisError(tag + " >> No data is set.");
        return false;
    }
    HeaderBase* mh = m->PutHeaderPointer();
    if (_checker._CheckProcess(mh, tag, true)) return true;
    // Written as a negated comparison so that NaN is refused too; infinity needs the second test.
    if (!(T > 0.0) || !std::isfinite(T)) {
        VelkarisError(tag + " >> The temperature must be above 0 K (T=" + std::to_string(T) + ").");
        return false;
    }
    std::vector<Spectrum> spectra;
    if (!GatherSpectra(m, tag, spectra)) return false;
    std::vector<Double> lastX, divisor;
    for (const Spectrum& sp : spectra) {
        const std::vector<Double>& x = *sp.x;
        if (sp.y->empty()) continue;
        // lastX starts empty while a spectrum with intensities has at least two edges, so the
        // first one always fills the divisors. They are worked out for all bins of the axis, which
        // covers every spectrum on it whatever the length of its y.
        if (!SameGrid(x, lastX) || divisor.size() < sp.y->size()) {
            lastX = x;
            divisor.resize(x.size() - 1);
            for (size_t n = 0; n + 1 < x.size(); ++n) divisor[n] = BoseDivisor(BinCentre(x, n), T);
        }
        BoseApply(*sp.y, *sp.e, divisor);
    }
    _checker._AddProcess(mh, tag);
    return true;
}

// Corrects one spectrum by the same formula but neither reads nor writes a processing record: each
// call divides again, and the caller has to see to it that this happens once.
Bool VelkarisReductionInEla::BoseFactorCorrectEC(ElementContainer* ec, Double T) {
    const std::string tag = _MessageTag + "BoseFactorCorrectEC";
    if (ec == NULL) {
        VelkarisError(tag + " >> No data is set.");
        return false;
    }
    if (!(T > 0.0) || !std::isfinite(T)) {
        VelkarisError(tag + " >> The temperature must be above 0 K (T=" + std::to_string(T) + ").");
        return false;
    }
    if (!HasBinsForEveryValue(ec)) {
        VelkarisError(tag + " >> no energy bin boundaries for every intensity; nothing is corrected.");
        return false;
    }
    std::vector<Double>& y = *ec->PutP(ec->PutYKey());
    if (y.empty()) return true;
    const std::vector<Double>& x = *ec->PutP(ec->PutXKey());
    std::vector<Double>& e = *ec->PutP(ec->PutEKey());
    std::vector<Double> divisor(y.size());
    for (size_t n = 0; n < y.size(); ++n) divisor[n] = BoseDivisor(BinCentre(x, n), T);
    BoseApply(y, e, divisor);
    return true;
}

// ---- powder average ----

Bool VelkarisReductionInEla::ToPowder(ElementContainerMatrix* ret_ecm, Double deltaQ, Double startQ, Double endQ) {
    return ToPowder(NULL, ret_ecm, deltaQ, startQ, endQ);
}

// Works in stages: pick the Q grid, turn its points into angles, renew PolarAngle in the source
// pixels, group the pixels by angle, average each group, and build the one array added to ret_ecm.
// Every refusal returns before ret_ecm is touched, although the PolarAngle entries of the source
// may have been rewritten by then.
Bool VelkarisReductionInEla::ToPowder(ElementContainerMatrix* ecm, ElementContainerMatrix* ret_ecm, Double deltaQ,
                                      Double startQ, Double endQ) {
    const std::string tag = _MessageTag + "ToPowder";
    ElementContainerMatrix* src = (ecm != NULL) ? ecm : _Target;
    if (src == NULL) {
        VelkarisError(tag + " >> No data is set.");
        return false;
    }
    if (ret_ecm == NULL) {
        VelkarisError(tag + " >> No matrix is given for the result.");
        return false;
    }
    HeaderBase* sh = src->PutHeaderPointer();
    // When the source's record already holds this step the call returns true and ret_ecm receives
    // nothing.
    if (_checker._CheckProcess(sh, tag, true)) return true;
    if (!sh->CheckKey(VELKARIS_KEY_HEAD_EI)) {
        VelkarisError(tag + " >> No Ei value is set in the header of data.");
        return false;
    }
    const Double Ei = sh->PutDouble(VELKARIS_KEY_HEAD_EI);
    if (!(deltaQ > 0.0)) {
        VelkarisError(tag + " >> Invalid parameter of deltaQ.");
        return false;
    }
    VelkarisUnitConverter uc;
    // Square of the incident wave number. In elastic scattering the final one is equal, so this
    // single number links Q and angle in both directions below.
    const Double k2 = uc.EtoK2(Ei);

    // ---- the Q grid
    Double start = 0.0;
    Double span = 0.0;  // distance the grid must cover from start
    // The given limits count only if 0 <= startQ < endQ. The default of -1 for both, a reversed
    // pair or a NaN selects the grid derived from the pixel angles.
    Bool automatic = !(endQ > startQ && startQ >= 0.0 && endQ >= 0.0);
    if (!automatic) {
        start = startQ;
        span = endQ - startQ;
    } else {
        SearchInHeader search(src);
        // Component 0 is the polar angle itself, the value that is copied into PolarAngle further
        // down; the two results are used as the lowest and highest angle.
        const std::vector<Double> lim = search.FindLimitElementDoubleVector(VELKARIS_KEY_HEAD_PIXELPOLARANGLES, 0);
        ElementContainer* first = NULL;
        for (UInt4 i = 0; i < src->PutSize(); ++i) {
            ElementContainerArray* eca = src->PutPointer(i);
            if (eca == NULL) continue;
            HeaderBase* ah = eca->PutHeaderPointer();
            if (ah->CheckKey(VELKARIS_KEY_HEAD_DETTYPE) &&
                ah->PutString(VELKARIS_KEY_HEAD_DETTYPE) == VELKARIS_KEY_HEAD_DETTYPE_MONITOR)
                continue;
            // The search ends at the first array that is not a monitor, so that array must have a
            // pixel with an axis in first place; later arrays are not tried.
            first = eca->PutSize() > 0 ? eca->PutPointer(0) : NULL;
            break;
        }
        if (first == NULL || !first->CheckKey(first->PutXKey()) || first->PutSize(first->PutXKey()) == 0) {
            VelkarisError(tag + " >> No hw vector is found.");
            return false;
        }
        // Elastic momentum transfer, Q^2 = 2 k^2 (1 - cos theta). With k2 = 25 and theta = 60
        // degrees, Q = sqrt(50 * 0.5) = 5.
        auto Q = [k2](Double theta) { return std::sqrt(2.0 * k2 * (1.0 - std::cos(theta * kPi / 180.0))); };
        const Double qmin = Q(lim[0]);
        const Double qmax = Q(lim[1]);
        // The grid lies on odd multiples of half a step and is moved up in whole steps towards the
        // lowest Q. With deltaQ 0.1, qmin 0.32 and qmax 0.62 the start goes 0.05, 0.15, 0.25, and
        // the points are 0.25, 0.35, 0.45 and 0.55, which bound three bands.
        start = deltaQ / 2.0;
        // Limits the number of turns of the loop that moves the start; a tiny deltaQ would keep it
        // running for a very long time.
        if (qmin - start > 1.0e7 * deltaQ) {
            VelkarisError(tag + " >> Invalid parameter of deltaQ.");
            return false;
        }
        while (start + deltaQ < qmin) start += deltaQ;
        span = qmax - start;
    }
    // A step so small that the grid would not fit in memory is refused.
    if (!(span / deltaQ < 1.0e7) && span > 0.0) {
        VelkarisError(tag + " >> Invalid parameter of deltaQ.");
        return false;
    }
    UInt4 count = 0;
    if (!automatic) {
        // Number of grid points, not of bands, and the end is not among them: from 0 to 1 in steps
        // of 0.3 gives 0, 0.3 and 0.6, hence two bands.
        count = static_cast<UInt4>(std::floor(span / deltaQ));
    } else {
        const Double qmax = start + span;
        while (start + count * deltaQ < qmax) ++count;
    }

    // ---- band boundaries: the angles of elastic scattering at each Q
    std::vector<Double> bounds;
    for (UInt4 i = 0; i < count; ++i) {
        const Double q = start + i * deltaQ;
        const Double w = 1.0 - q * q / (2.0 * k2);
        // The inverse of Q(theta): with k2 = 25, q = 5 gives w = 0.5 and 60 degrees. A q above 2k
        // cannot be reached elastically and is dropped. As w falls steadily with q, only points at
        // the upper end drop out and the boundaries stay in ascending order, which the bisection
        // needs.
        if (std::fabs(w) <= 1.0) bounds.push_back(std::acos(w) * 180.0 / kPi);
    }

    // ---- polar angles, and what each pixel brings to the bands
    const UInt4 na = src->PutSize();
    // Running sum of the array sizes: offset[i] is the flat number of the first pixel of array i,
    // and the last entry is the total.
    std::vector<UInt8> offset(na + 1, 0);
    for (UInt4 i = 0; i < na; ++i) {
        ElementContainerArray* eca = src->PutPointer(i);
        offset[i + 1] = offset[i] + (eca == NULL ? 0 : eca->PutSize());
    }
    std::vector<PowderPixel> pixels(offset[na]);
    // Bytes and not vector<bool>, whose packed bits would make threads writing neighbouring
    // entries interfere. Missing pixels keep their 0.
    std::vector<char> inBand(offset[na], 0);
    UInt8 withoutAngle = 0;
    Bool failed = false;
#pragma omp parallel for schedule(static) reduction(+ : withoutAngle)
    for (UInt4 i = 0; i < na; ++i) {
        // An exception must not leave the body of an OpenMP loop, or the program ends; it is
        // turned into a flag that is tested after the loop.
        try {
            ElementContainerArray* eca = src->PutPointer(i);
            if (eca == NULL) continue;
            for (UInt4 j = 0; j < eca->PutSize(); ++j) {
                ElementContainer* ec = eca->PutPointer(j);
                if (ec == NULL) continue;
                HeaderBase* h = ec->PutHeaderPointer();
                if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOLARANGLES)) {
                    const std::vector<Double> pa = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOLARANGLES);
                    if (!pa.empty()) {
                        // The old entry is taken out before the new one is added, so the source
                        // header ends up with the angle of PixelPolarAngle.
                        if (h->CheckKey(VELKARIS_KEY_HEAD_POLARANGLE)) h->Erase(VELKARIS_KEY_HEAD_POLARANGLE);
                        h->Add(VELKARIS_KEY_HEAD_POLARANGLE, pa[0]);
                    } else {
                        ++withoutAngle;
                    }
                } else {
                    ++withoutAngle;
                }
                // Each pixel has its own slot, so the table does not depend on how the arrays are
                // shared among threads.
                PowderPixel& p = pixels[offset[i] + j];
                p.array = i;
                p.pixel = j;
                p.flat = offset[i] + j;
                p.angle = std::nan("");
                if (h->CheckKey(VELKARIS_KEY_HEAD_POLARANGLE)) {
                    p.angle = h->PutDouble(VELKARIS_KEY_HEAD_POLARANGLE);
                    inBand[offset[i] + j] = 1;
                }
                // A masked pixel stays a member of its band. It adds no intensity, but it can be
                // the reference that lends header and axis.
                p.masked = h->CheckKey(VELKARIS_KEY_HEAD_MASKED) && h->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1;
            }
        } catch (...) {
#pragma omp critical(velkaris_topowder)
            failed = true;
        }
    }
    if (failed) {
        VelkarisError(tag + " >> out of memory while reading the polar angles.");
        return false;
    }
    if (withoutAngle > 0)
        VelkarisWarning(tag + " >> " + std::to_string(withoutAngle) +
                        " pixel(s) have no PixelPolarAngle; their PolarAngle is left as it was.");

    // Bands by bisection over the pixels sorted by angle, instead of one
    // header search over the whole matrix per band: the same members (both
    // boundaries included, NaN never), each band listed in matrix order. A
    // search costs 8 ms per 2.6 x 10^4 pixels, about 8 s for 200 bands over
    // 1.3 x 10^5; the sort and bisection take milliseconds, measured.
    std::vector<const PowderPixel*> sorted;
    // Holds pointers into pixels, which must not be resized from here on.
    sorted.reserve(pixels.size());
    for (size_t k = 0; k < pixels.size(); ++k)
        if (inBand[k] && !std::isnan(pixels[k].angle)) sorted.push_back(&pixels[k]);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const PowderPixel* a, const PowderPixel* b) { return a->angle < b->angle; });
    const Int4 nband = bounds.size() > 1 ? static_cast<Int4>(bounds.size() - 1) : 0;
    std::vector<std::vector<const PowderPixel*> > members(nband);
    for (Int4 b = 0; b < nband; ++b) {
        const Double lo = bounds[b], hi = bounds[b + 1];
        // Because both ends belong to a band, a pixel lying exactly on a boundary counts in both
        // neighbours: with boundaries 10, 12 and 14 an angle of 12 enters both bands.
        auto first = std::lower_bound(sorted.begin(), sorted.end(), lo,
                                      [](const PowderPixel* p, Double v) { return p->angle < v; });
        auto last = std::upper_bound(sorted.begin(), sorted.end(), hi,
                                     [](Double v, const PowderPixel* p) { return v < p->angle; });
        if (first >= last) continue;
        members[b].assign(first, last);
        // Back to matrix order, so that the reference is the first member in the matrix rather
        // than the one with the smallest angle.
        std::sort(members[b].begin(), members[b].end(),
                  [](const PowderPixel* a, const PowderPixel* b) { return a->flat < b->flat; });
    }

    std::vector<BandMean> means(nband);
#pragma omp parallel for schedule(static)
    for (Int4 b = 0; b < nband; ++b) {
        try {
            if (!members[b].empty()) means[b] = AverageBand(src, members[b]);
        } catch (...) {
#pragma omp critical(velkaris_topowder)
            failed = true;
        }
    }
    if (failed) {
        VelkarisError(tag + " >> out of memory while averaging the bands.");
        return false;
    }

    // ---- the powder array
    const std::string matrixHeaderText = sh->DumpToString();
    ElementContainerArray result;
    std::vector<Double> centres, widths;
    for (Int4 b = 0; b < nband; ++b) {
        // The empty list is tested first, since such a band was never averaged and its flag says
        // nothing. Bands left out here make the result shorter than the number of boundary pairs.
        if (members[b].empty() || means[b].masked) continue;
        const PowderPixel& ref = *members[b].front();
        ElementContainer* rec = src->PutPointer(ref.array)->PutPointer(ref.pixel);
        const std::string xk = rec->PutXKey(), yk = rec->PutYKey(), ek = rec->PutEKey();
        HeaderBase h = rec->PutHeader();
        // The header is a copy of the reference's, which may carry a mask flag although the mean
        // is valid.
        PutKey(&h, VELKARIS_KEY_HEAD_MASKED, static_cast<Int4>(0));
        h.InputString(matrixHeaderText);
        ElementContainer avg(h);
        avg.Add(xk, rec->PutX(), rec->PutUnit(xk));
        avg.Add(yk, means[b].y, rec->PutUnit(yk));
        avg.Add(ek, means[b].e, rec->PutUnit(ek));
        avg.SetKeys(xk, yk, ek);
        const Double a = bounds[b], c = bounds[b + 1];
        HeaderBase* ah = avg.PutHeaderPointer();
        // Centre and half width of the band: boundaries 10 and 12 give 11 and 1.
        PutKey(ah, VELKARIS_KEY_HEAD_PIXELPOLARANGLES, std::vector<Double>{(a + c) / 2.0, (c - a) / 2.0});
        PutKey(ah, VELKARIS_KEY_HEAD_POLARANGLE, (a + c) / 2.0);
        // Overwrites the azimuth of the reference pixel, which does not describe a band.
        PutKey(ah, VELKARIS_KEY_HEAD_PIXELAZIMANGLES, std::vector<Double>{-1.0, -1.0});
        PutKey(ah, VELKARIS_KEY_HEAD_AZIMANGLE, -1.0);
        result.Add(avg);
        centres.push_back((a + c) / 2.0);
        widths.push_back(c - a);
    }
    HeaderBase* rh = result.PutHeaderPointer();
    // All boundaries are stored, while the centres and widths cover just the bands that were kept,
    // in the order of the spectra in the array.
    PutKey(rh, "Bin", bounds);
    PutKey(rh, "BinCenter", centres);
    PutKey(rh, "BinWidth", widths);
    PutKey(rh, VELKARIS_KEY_HEAD_SAMPLETYPE, VELKARIS_KEY_HEAD_SAMPLETYPE_POWDER);

    ret_ecm->InputHeader(src->PutHeader());
    ret_ecm->Add(result);
    // Set after the source header has been copied in, so that a sample type from there does not
    // stay.
    PutKey(ret_ecm->PutHeaderPointer(), VELKARIS_KEY_HEAD_SAMPLETYPE, VELKARIS_KEY_HEAD_SAMPLETYPE_POWDER);
    return true;
}
