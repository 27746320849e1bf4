/*
 * Averages pixel spectra into |Q| bins. Each public averaging copies the source header into a new
 * matrix, lets _SourceUsable and _BinCount refuse bad input, runs SetPolarAngle, settles the range
 * from the |Q| limits found there and hands over to a Base method. The Base method turns |Q| edges
 * into angle edges, sums the pixels in one Accumulators and writes a spectrum for each bin that
 * received weight. SetPolarAngle has to run first, because ViewPixel reads the "PolarAngle" it
 * stores in the pixel headers and skips pixels without one.
 */
#include "tools/powder/CalcPowder.hh"

#include "core/ElementContainerArray.hh"
#include "core/KoltaHeader.hh"
#include "tools/utility/WexaSpectrumTools.hh"

#include <cmath>
#include <iostream>
#include <string>

using wexatools::kScalingKey;

// Added to range / width in _BinCount before the quotient is cut to an integer. In doubles 0.3 /
// 0.1 is 2.9999999999999996, which would be cut to 2 bins; with EPS it gives 3.
const Double CalcPowder::EPS = 1e-6;

namespace {

const double kPi = 3.141592653589793;
const double kKSquaredPerMeV = 0.482596368;  // SetPolarAngle
// Times kKSquaredPerMeV this is about 0.999986, not 1, so the edges of ToPowderBase and the
// elastic limits of SetPolarAngle agree only to about five digits. Do not compare them for
// equality.
const double kMeVPerKSquared = 2.0720953;     // ToPowderBase
// Its square matches kKSquaredPerMeV to about eight digits, which keeps the edges of
// ToPowderRectBase on the same scale as the inelastic limits.
const double kKPerSqrtMeV = 0.69469156;       // ToPowderRectBase
// More bins than this is a mistaken width, not a request.
const double kMaxBins = 1.0e7;

inline double Deg(double rad) { return rad * 180.0 / kPi; }
inline double Rad(double deg) { return deg * kPi / 180.0; }

// The result's header is a copy of the source's and may already hold "SAMPLETYPE", for example
// when the source is itself an averaged matrix, so an existing value is replaced instead of added
// again.
void SetSampleType(HeaderBase* h, const std::string& type) {
    if (h->CheckKey("SAMPLETYPE") == 1) h->OverWrite("SAMPLETYPE", type);
    else h->Add("SAMPLETYPE", type);
}

// Weighted sums of one averaging: rows x points, contiguous.
struct Accumulators {
    // A row is one |Q| bin and a column one energy point; cell (row, k) lies at row * n + k in all
    // three vectors.
    Accumulators(std::size_t rows, std::size_t points)
        : n(points), sum(rows * points, 0.0), sq(rows * points, 0.0), weight(rows * points, 0.0) {}
    // One point of one pixel, with or without its weight.
    inline void Add(std::size_t row, std::size_t k, double y, double e, const double* s) {
        const std::size_t at = row * n + k;
        // With a scaling vector its value is the weight, and the error is scaled with it before
        // squaring. Without one, a point counts with weight 1, and only if its error is positive,
        // so a zero or negative error marks a point to leave out. Example: y = 1 unweighted and y
        // = 5 with weight 3 give sum 16 and weight 4, an average of 4.
        if (s != nullptr) {
            sum[at] += y * s[k];
            sq[at] += e * e * s[k] * s[k];
            weight[at] += s[k];
        } else if (e > 0.0) {
            sum[at] += y;
            sq[at] += e * e;
            weight[at] += 1.0;
        }
    }
    // The Base methods ask this before Spectrum, so a bin that no point reached yields no spectrum
    // at all.
    bool RowUsed(std::size_t row) const {
        for (std::size_t k = 0; k < n; ++k)
            if (weight[row * n + k] > 0.0) return true;
        return false;
    }
    // The averaged spectrum of one row; points without weight read 0 with
    // error -1.
    ElementContainer* Spectrum(std::size_t row, const std::string& xk, const std::string& yk, const std::string& ek,
                               const std::vector<Double>& X) const {
        std::vector<Double> Y(n), E(n), S(n);
        for (std::size_t k = 0; k < n; ++k) {
            const double w = weight[row * n + k];
            if (w > 0.0) {
                Y[k] = sum[row * n + k] / w;
                // Errors add in quadrature: the root of the summed squares over the summed weight.
                // Errors of 1 with weights 1 and 3 give sqrt(1 + 9) / 4, about 0.79.
                E[k] = std::sqrt(sq[row * n + k]) / w;
                S[k] = w;
            } else {
                Y[k] = 0.0;
                E[k] = -1.0;
                S[k] = 0.0;
            }
        }
        ElementContainer* ec = new ElementContainer();
        ec->Add(xk, X, "None");
        ec->Add(yk, Y, "None");
        ec->Add(ek, E, "None");
        ec->SetKeys(xk, yk, ek);
        // The summed weights go out under the key ViewPixel reads as weights, so averaging a
        // result again weights each point by what went into it. A weight of 0 also tells an empty
        // point from a measured 0.
        ec->Add(kScalingKey, S, "None");
        return ec;
    }
    std::size_t n;
    std::vector<double> sum, sq, weight;
};

// What a pixel offers to the averaging: its vectors (lent) and angle, or
// false when it is to be skipped.
struct PixelView {
    // Borrowed from the pixel's container, so the view is good only while that container is
    // unchanged.
    const std::vector<Double>* y = nullptr;
    const std::vector<Double>* e = nullptr;
    // Null means the pixel has no scaling vector, which switches Accumulators::Add to its
    // unweighted branch.
    const double* s = nullptr;
    // Holds values of an earlier pixel while hasMask is false, since one view is reused for the
    // whole loop; test hasMask before reading it.
    std::vector<Int4> mask;
    bool hasMask = false;
    Double theta = 0.0;
};

// Checks all that the averaging loops index without further tests: nE is the point count of the
// first pixel, and each vector lent here has at least that many entries. After a false return the
// view may be partly filled and must not be used.
bool ViewPixel(ElementContainer* ec, const std::string& yk, const std::string& ek, std::size_t nE, PixelView& v) {
    if (ec == nullptr) return false;
    HeaderBase* h = ec->PutHeaderPointer();
    if (wexatools::IsMaskedPixel(h)) return false;
    if (ec->CheckKey(yk) != 1 || ec->CheckKey(ek) != 1) return false;
    v.y = ec->PutP(yk);
    v.e = ec->PutP(ek);
    // The y vector must match the common axis exactly, since a different length means a different
    // binning; a longer error vector does no harm because only its first nE values are read.
    if (v.y->size() != nE || v.e->size() < nE) return false;
    // The key must be stored as a double before PutDouble is called; a pixel that SetPolarAngle
    // could give no angle ends here unless it already carried one.
    if (h->PutKeyLocation("PolarAngle") != wexatools::kHeaderDouble) return false;
    v.theta = h->PutDouble("PolarAngle");
    v.s = nullptr;
    if (ec->CheckKey(kScalingKey) == 1) {
        const std::vector<Double>* s = ec->PutP(kScalingKey);
        if (s->size() < nE) return false;
        v.s = s->data();
    }
    v.hasMask = h->CheckKey("DetailedMask") == 1;
    if (v.hasMask) {
        // A mask that is not an integer vector, or is too short, drops the whole pixel instead of
        // letting points through unmasked.
        if (h->PutKeyLocation("DetailedMask") != wexatools::kHeaderInt4Vector) return false;
        v.mask = h->PutInt4Vector("DetailedMask");
        if (v.mask.size() < nE) return false;
    }
    return true;
}

bool IsPsd(ElementContainerArray* a) {
    return a != nullptr && a->PutHeaderPointer() != nullptr && a->PutHeaderPointer()->PutString("TYPE") == "PSD";
}

}  // namespace

// Only stores the pointer, so a null source is accepted here and reported later by _SourceUsable.
CalcPowder::CalcPowder(ElementContainerMatrix* source)
    : _source(source), _lowInelQ(0.0), _highInelQ(0.0), _lowElQ(0.0), _highElQ(0.0) {}

// The first pixel of the first array gives the energy axis and key names.
bool CalcPowder::_SourceUsable(const char* who, bool needHistogram) {
    // The conditions are ordered so that each may rely on the ones before it; "first" is assigned
    // inside the first test and is not null in the later ones. Only the first failure is reported,
    // with the calling method's name.
    const char* why = nullptr;
    ElementContainer* first = nullptr;
    if (_source == nullptr || _source->PutSize() == 0 || _source->PutPointer(0) == nullptr ||
        _source->PutPointer(0)->PutSize() == 0 || (first = _source->PutPointer(0)->PutPointer(0)) == nullptr)
        why = "the matrix holds no pixel in its first array.";
    else if (first->CheckKey(first->PutXKey()) != 1 || first->CheckKey(first->PutYKey()) != 1)
        why = "the first pixel holds no x or y vector.";
    else if (needHistogram && first->PutSize(first->PutXKey()) != first->PutSize(first->PutYKey()) + 1)
        why = "the first pixel is no histogram.";
    else {
        HeaderBase* h = _source->PutHeaderPointer();
        // A missing "Ei" becomes 0 and so fails the same test as a zero or negative one. The Base
        // methods divide by Ei or take its root.
        const Double Ei = h != nullptr && h->CheckKey("Ei") == 1 ? h->PutDouble("Ei") : 0.0;
        if (!(std::isfinite(Ei) && Ei > 0.0)) why = "a positive \"Ei\" is required in the matrix header.";
    }
    if (why != nullptr) {
        std::cout << "CalcPowder::" << who << " >> " << why << std::endl;
        return false;
    }
    return true;
}

// Gives the number of whole bins between start and end; a remainder shorter than one width is
// dropped, and start equal to end gives 0. Callers that pass 0.0 for both only want the width
// checked, before they divide by it themselves.
bool CalcPowder::_BinCount(const char* who, Double start, Double end, Double width, UInt4& count) {
    const char* why = nullptr;
    // Written as a negated condition so that NaN, for which every comparison is false, is refused
    // too.
    if (!(std::isfinite(width) && width > 0.0)) why = "the bin width must be a positive number.";
    else if (!(std::isfinite(start) && std::isfinite(end)) || end < start) why = "the end lies below the start.";
    else if ((end - start) / width + EPS > kMaxBins) why = "too many bins for that width.";
    if (why != nullptr) {
        std::cout << "CalcPowder::" << who << " >> " << why << std::endl;
        return false;
    }
    // The kMaxBins test has to come first: converting a double too large for the integer type is
    // undefined.
    count = static_cast<UInt4>((end - start) / width + EPS);
    return true;
}

// Copies the first value of each pixel's "PixelPolarAngle", in degrees, to "PolarAngle" and
// derives the |Q| limits from the smallest and largest angle met.
void CalcPowder::SetPolarAngle() {
    if (_source == nullptr) return;
    const Double Ei = _source->PutHeaderPointer()->PutDouble("Ei");
    // Negative means no angle seen yet.
    Double tmin = -1.0, tmax = -1.0;
    for (UInt4 i = 0; i < _source->PutSize(); ++i) {
        ElementContainerArray* a = _source->PutPointer(i);
        if (a == nullptr) continue;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            ElementContainer* ec = a->PutPointer(j);
            if (ec == nullptr) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            Double theta = 0.0;
            if (!wexatools::FirstOfDoubleVector(h, "PixelPolarAngle", theta)) continue;
            // Erasing first replaces an older entry whatever its type, so that the key is a double
            // afterwards, as ViewPixel demands.
            if (h->CheckKey("PolarAngle") == 1) h->Erase("PolarAngle");
            h->Add("PolarAngle", theta);
            // Placed after the Add on purpose: a masked pixel still gets its angle but does not
            // widen the range.
            if (wexatools::IsMaskedPixel(h)) continue;
            if (tmin < 0.0 || theta < tmin) tmin = theta;
            if (tmax < 0.0 || theta > tmax) tmax = theta;
        }
    }
    const double K = kKSquaredPerMeV;
    const double cmin = std::cos(Rad(tmin)), cmax = std::cos(Rad(tmax));
    // On the elastic line the final energy equals Ei, which reduces the general formula in Q below
    // to 2 * K * Ei * (1 - cos).
    _lowElQ = std::sqrt(2.0 * K * Ei * (1.0 - cmin));
    _highElQ = std::sqrt(2.0 * K * Ei * (1.0 - cmax));
    // The elastic limits stand in for the inelastic ones when the first pixel has no x vector to
    // take energies from.
    _lowInelQ = _lowElQ;
    _highInelQ = _highElQ;
    ElementContainer* first = _source->PutSize() > 0 && _source->PutPointer(0) != nullptr &&
                                      _source->PutPointer(0)->PutSize() > 0
                                  ? _source->PutPointer(0)->PutPointer(0)
                                  : nullptr;
    if (first != nullptr && first->CheckKey(first->PutXKey()) == 1 && first->PutSize(first->PutXKey()) > 0) {
        const std::vector<Double>* X = first->PutP(first->PutXKey());
        // The x axis is the energy transfer, so the final energy is Ei minus x: the last x gives
        // the lowest final energy, the first x the highest.
        const double Ef1 = Ei - X->back(), Ef0 = Ei - X->front();
        auto Q = [&](double Ef, double c) { return std::sqrt(K * (Ei + Ef - 2.0 * std::sqrt(Ei * Ef) * c)); };
        // At a fixed angle Q * Q is smallest where Ef = Ei * c * c, with the value K * Ei * (1 - c
        // * c). That gives a floor for the forward angle, whether or not the axis reaches this
        // energy.
        _lowInelQ = std::min(std::sqrt(K * Ei * (1.0 - cmin * cmin)), Q(Ef1, cmin));
        // Q * Q is a parabola in sqrt(Ef) that opens upwards, so over an energy range its maximum
        // lies at one of the two ends.
        _highInelQ = std::max(Q(Ef1, cmax), Q(Ef0, cmax));
    }
    std::cout << "minAngle: " << tmin << "  maxAngle: " << tmax << std::endl;
    std::cout << "minQ: " << _lowElQ << "  maxQ: " << _highElQ << "  (@elastic)" << std::endl;
    std::cout << "minQ: " << _lowInelQ << "  maxQ: " << _highInelQ << "  (@in-elastic)" << std::endl;
}

ElementContainerMatrix* CalcPowder::ToPowder(Double start, Double end, Double width) {
    ElementContainerMatrix* result = new ElementContainerMatrix(_source != nullptr ? _source->PutHeader() : HeaderBase());
    UInt4 count = 0;
    if (!_SourceUsable("ToPowder", false) || !_BinCount("ToPowder", 0.0, 0.0, width, count)) return result;
    SetPolarAngle();
    const Double lo = _lowElQ, hi = _highElQ;
    // A negative start or end asks for the limit from the data, rounded outwards to a multiple of
    // width. Otherwise the value moves by whole widths, and only if at least one full bin lies
    // outside the data. With limits 0.37 and 5.02 and width 0.1, both -1 and 0 give start 0.3, and
    // both -1 and 10 give end 5.1.
    if (start < 0.0) start = width * std::floor(lo / width);
    else if (start + width < lo) start = start + std::floor((lo - start) / width) * width;
    if (end < 0.0) end = width * std::ceil(hi / width);
    else if (end - width > hi) end = end - std::floor((end - hi) / width) * width;
    ToPowderBase(*result, start, end, width);
    return result;
}

ElementContainerMatrix* CalcPowder::ToPowderAutoBin(Double width) {
    ElementContainerMatrix* result = new ElementContainerMatrix(_source != nullptr ? _source->PutHeader() : HeaderBase());
    UInt4 count = 0;
    if (!_SourceUsable("ToPowderAutoBin", false) || !_BinCount("ToPowderAutoBin", 0.0, 0.0, width, count))
        return result;
    SetPolarAngle();
    const Double lo = _lowElQ, hi = _highElQ;
    // The margin of a twentieth of a bin keeps the outermost pixels inside the range; without it
    // the pixel at hi could fall on the last edge, which belongs to no bin.
    const Double start = lo - 0.05 * width, end = hi + 0.05 * width;
    if (!_BinCount("ToPowderAutoBin", lo, hi, width, count)) return result;
    // The width is then adjusted so that a whole number of bins fills the range: 0.37 to 5.02 at
    // 0.1 gives 46.5, so 47 bins over 4.66, each 0.0991489 wide.
    const Double n = static_cast<Double>(static_cast<UInt4>((hi - lo) / width) + 1);
    ToPowderBase(*result, start, end, (end - start) / n);
    return result;
}

ElementContainerMatrix* CalcPowder::ToPowderRect(Double start, Double end, Double width) {
    ElementContainerMatrix* result = new ElementContainerMatrix(_source != nullptr ? _source->PutHeader() : HeaderBase());
    UInt4 count = 0;
    if (!_SourceUsable("ToPowderRect", true) || !_BinCount("ToPowderRect", 0.0, 0.0, width, count)) return result;
    SetPolarAngle();
    // The same fitting as in ToPowder, but against the inelastic limits, because here every energy
    // transfer is binned at its own |Q|.
    const Double lo = _lowInelQ, hi = _highInelQ;
    if (start < 0.0) start = width * std::floor(lo / width);
    else if (start + width < lo) start = start + std::floor((lo - start) / width) * width;
    if (end < 0.0) end = width * std::ceil(hi / width);
    else if (end - width > hi) end = end - std::floor((end - hi) / width) * width;
    ToPowderRectBase(*result, start, end, width);
    return result;
}

// Returns the bin i with edges[i] <= value < edges[i + 1], searching from a hint so that
// neighbouring values are found in few steps. The edges must ascend; equal neighbours form a bin
// that is never chosen for a value in range. Values outside are clamped to bin 0 or n - 1, so
// callers test the range themselves.
UInt4 CalcPowder::FindIndex(Double value, UInt4 n, std::vector<Double>& edges, UInt4 start) {
    if (n == 0 || edges.size() < static_cast<std::size_t>(n) + 1) return 0;
    if (start >= n) start = n - 1;
    if (edges[start] > value) {
        UInt4 i = start;
        while (i > 0 && edges[i] > value) --i;
        return i;
    }
    if (value < edges[start + 1]) return start;
    if (start + 1 >= n) return n - 1;
    for (UInt4 j = start + 1; j < n; ++j)
        if (value < edges[j + 1]) return j;
    return n - 1;
}

void CalcPowder::ToPowderBase(ElementContainerMatrix& result, Double start, Double end, Double width) {
    std::cout << "startQ: " << start << "  endQ: " << end << "  deltaQ: " << width << std::endl;
    UInt4 N = 0;
    if (!_SourceUsable("ToPowderBase", false) || !_BinCount("ToPowderBase", start, end, width, N)) return;
    const Double Ei = _source->PutHeaderPointer()->PutDouble("Ei");
    std::vector<Double> W;
    for (UInt4 i = 0; i <= N; ++i) {
        const Double Q = start + i * width;
        // The cosine of the scattering angle at which |Q| is reached elastically. For Ei = 45 and
        // Q = 3 it is 1 - 9 * 2.0720953 / 90 = 0.7928, an angle of 37.553 degrees.
        const Double u = Q * Q * (-kMeVPerKSquared) * 0.5 / Ei + 1.0;
        // A |Q| above what elastic scattering at Ei can reach has no angle and is left out, so the
        // number of bins comes from W and not from N.
        if (std::fabs(u) <= 1.0) W.push_back(Deg(std::acos(u)));
    }
    if (W.size() < 2) {
        std::cout << "CalcPowder::ToPowderBase >> fewer than two |Q| edges lie within the elastic reach." << std::endl;
        return;
    }
    const UInt4 nb = static_cast<UInt4>(W.size() - 1);
    ElementContainer* first = _source->PutPointer(0)->PutPointer(0);
    const std::string xk = first->PutXKey(), yk = first->PutYKey(), ek = first->PutEKey();
    const std::vector<Double> X = first->PutX();
    const std::size_t nE = first->PutSize(yk);

    Accumulators acc(nb, nE);
    PixelView v;
    for (UInt4 i = 0; i < _source->PutSize(); ++i) {
        ElementContainerArray* a = _source->PutPointer(i);
        if (!IsPsd(a)) continue;
        UInt4 b = 0;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            if (!ViewPixel(a->PutPointer(j), yk, ek, nE, v)) continue;
            // Needed because FindIndex clamps: without it, pixels outside the edges would pile up
            // in the first and last bin. An angle equal to the last edge is outside.
            if (!(W[0] <= v.theta && v.theta < W[nb])) continue;
            b = FindIndex(v.theta, nb, W, b);
            const double* y = v.y->data();
            const double* e = v.e->data();
            for (std::size_t k = 0; k < nE; ++k) {
                // Only the value 1 masks a point; other values leave it in.
                if (v.hasMask && v.mask[k] == 1) continue;
                acc.Add(b, k, y[k], e[k], v.s);
            }
        }
    }

    ElementContainerArray* array = new ElementContainerArray();
    std::vector<Double> centers, widths;
    for (UInt4 j = 0; j < nb; ++j) {
        if (!acc.RowUsed(j)) continue;
        ElementContainer* ec = acc.Spectrum(j, xk, yk, ek, X);
        const Double centre = (W[j] + W[j + 1]) * 0.5, half = (W[j + 1] - W[j]) * 0.5;
        // Same layout as in the source pixels, angle first, so SetPolarAngle can read a result as
        // its source.
        ec->AddToHeader("PixelPolarAngle", std::vector<Double>{centre, half});
        ec->AddToHeader("PolarAngle", centre);
        centers.push_back(centre);
        widths.push_back(2.0 * half);
        array->AddPointer(ec);
    }
    HeaderBase* ah = array->PutHeaderPointer();
    // "Bin" holds all edges, while "BinCenter" and "BinWidth" have one entry per spectrum written,
    // in the same order. With empty bins left out, index j of the array is not index j of "Bin".
    ah->Add("Bin", W);
    ah->Add("BinCenter", centers);
    ah->Add("BinWidth", widths);
    ah->Add("SAMPLETYPE", std::string("Powder"));
    // Added even when no pixel fell into a bin, so an empty array tells "nothing in range" from a
    // refused request, which adds none.
    result.AddPointer(array);
    SetSampleType(result.PutHeaderPointer(), "Powder");
}

void CalcPowder::ToPowderRectBase(ElementContainerMatrix& result, Double start, Double end, Double width) {
    std::cout << "startQ: " << start << "  endQ: " << end << "  deltaQ: " << width << std::endl;
    UInt4 N = 0;
    if (!_SourceUsable("ToPowderRectBase", true) || !_BinCount("ToPowderRectBase", start, end, width, N)) return;
    if (N < 1) {
        std::cout << "CalcPowder::ToPowderRectBase >> fewer than two |Q| edges lie between start and end." << std::endl;
        return;
    }
    const Double Ei = _source->PutHeaderPointer()->PutDouble("Ei");
    ElementContainer* first = _source->PutPointer(0)->PutPointer(0);
    const std::string xk = first->PutXKey(), yk = first->PutYKey(), ek = first->PutEKey();
    const std::vector<Double> X = first->PutX();
    const std::size_t nE = first->PutSize(yk);

    // The angle edges of every energy point, N + 1 per point.
    const double ki = kKPerSqrtMeV * std::sqrt(Ei);
    std::vector<std::vector<Double> > edges(nE, std::vector<Double>(N + 1));
    for (std::size_t t = 0; t < nE; ++t) {
        // Taken at the middle of the energy bin. A transfer above Ei makes the root NaN, and so
        // all edges of that point; the range test in the pixel loop then fails and the point is
        // left out.
        const double kf = kKPerSqrtMeV * std::sqrt(Ei - (X[t] + X[t + 1]) / 2.0);
        for (UInt4 i = 0; i <= N; ++i) {
            const double Q = start + i * width;
            const double u = (ki * ki + kf * kf - Q * Q) / (2.0 * ki * kf);
            // A |Q| out of reach at this energy is clamped to 0 or 180 degrees, not dropped as in
            // ToPowderBase, so that index i means the same |Q| bin at every energy point.
            edges[t][i] = u < -1.0 ? 180.0 : (u > 1.0 ? 0.0 : Deg(std::acos(u)));
        }
    }

    Accumulators acc(N, nE);
    PixelView v;
    for (UInt4 i = 0; i < _source->PutSize(); ++i) {
        ElementContainerArray* a = _source->PutPointer(i);
        if (!IsPsd(a)) continue;
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            if (!ViewPixel(a->PutPointer(j), yk, ek, nE, v)) continue;
            const double* y = v.y->data();
            const double* e = v.e->data();
            UInt4 P = 0;
            for (std::size_t k = 0; k < nE; ++k) {
                if (v.hasMask && v.mask[k] == 1) continue;
                std::vector<Double>& ed = edges[k];
                if (!(ed[0] <= v.theta && v.theta < ed[N])) continue;
                // The hint carries over from the previous energy point of this pixel; the edges
                // move little from point to point, so the bin is usually the same or next to it.
                P = FindIndex(v.theta, N, ed, P);
                acc.Add(P, k, y[k], e[k], v.s);
            }
        }
    }

    ElementContainerArray* array = new ElementContainerArray();
    for (UInt4 i = 0; i < N; ++i) {
        if (!acc.RowUsed(i)) continue;
        ElementContainer* ec = acc.Spectrum(i, xk, yk, ek, X);
        const Double lo = start + i * width;
        // Bins without weight are skipped, so a spectrum's |Q| bin must be read from here and not
        // from its position in the array.
        ec->AddToHeader("XRANGE", std::vector<Double>{lo, lo + width});
        array->AddPointer(ec);
    }
    array->PutHeaderPointer()->Add("SAMPLETYPE", std::string("Rect"));
    result.AddPointer(array);
    SetSampleType(result.PutHeaderPointer(), "Rect");
}
