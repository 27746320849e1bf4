/*
 * Sorts the bins of all unmasked pixels by the azimuth of their Q vector and adds up values,
 * squared errors and counts per azimuth bin. SetAzimuthBinning must come before Execute, because
 * it makes the edges and sizes one set of buffers per thread. SetQRadius is needed too: the
 * initial ring from 0 to 0 lets nothing through, whereas wavelength and Qz limits of 0 and 0 mean
 * no window. Execute clears the buffers, fills them in a parallel loop over the arrays and merges
 * them at the end, so it can be run again with other windows.
 */
#include "smallangle/reduction/CalcAzimuthProfile.hh"

#include "facility/BinCount.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/reduction/SasReductionTools.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

CalcAzimuthProfile::CalcAzimuthProfile()
    : _ecm(NULL), _Width(0.0), _Lower(0.0), _Upper(0.0), _Qmin(0.0), _Qmax(0.0), _Qzmin(0.0), _Qzmax(0.0),
      _Lmin(0.0), _Lmax(0.0), _NumOfThreads(VelkarisGetNumOfMulTh()), _MessageTag("CalcAzimuthProfile::") {}

CalcAzimuthProfile::CalcAzimuthProfile(ElementContainerMatrix* ecm)
    : _ecm(ecm), _Width(0.0), _Lower(0.0), _Upper(0.0), _Qmin(0.0), _Qmax(0.0), _Qzmin(0.0), _Qzmax(0.0),
      _Lmin(0.0), _Lmax(0.0), _NumOfThreads(VelkarisGetNumOfMulTh()), _MessageTag("CalcAzimuthProfile::") {}

// Returns the lowest and highest edge of a grid whose bins are centred on multiples of w. For 0 to
// 360 in widths of 10 the edges are -5 and 365, so the first bin is centred on 0.
std::pair<Double, Double> CalcAzimuthProfile::MakeBinsZeroCenter(Double min, Double max, Double w) {
    // Edge j lies at (j + 1/2) w. Limits are compared with the bin-edge
    // tolerance, so the count of a range that is a whole number of widths
    // does not depend on rounding.
    const Double js = min >= 0.0 ? CeilBinIndex(min, w, -0.5) - 1.0 : FloorBinIndex(min, w, -0.5);
    // For a negative min the upper edge is never put below -w/2: -40 to -30 in widths of 10 gives
    // -45 and -5.
    const Double searchFrom = min >= 0.0 ? js : -1.0;
    const Double je = std::max(searchFrom, FloorBinIndex(max, w, -0.5) + 1.0);
    return std::make_pair((js + 0.5) * w, (je + 0.5) * w);
}

// The limits may come in either order. A refusal returns before anything is stored, so an earlier
// binning stays in force.
Bool CalcAzimuthProfile::SetAzimuthBinning(Double width, Double azMin, Double azMax) {
    // The negated comparison also catches a NaN width.
    if (!(width > 0.0) || !std::isfinite(width) || !std::isfinite(azMin) || !std::isfinite(azMax)) {
        VelkarisError(_MessageTag + "SetAzimuthBinning >> the bin width must be > 0");
        return false;
    }
    const Double mn = std::min(azMin, azMax), mx = std::max(azMin, azMax);
    const std::pair<Double, Double> le = MakeBinsZeroCenter(mn, mx, width);
    _Width = width;
    _Lower = le.first;
    _Upper = le.second;
    _Edges.clear();
    for (UInt4 k = 0;; ++k) {
        // Each edge is computed from k, not by repeated addition, so rounding does not build up.
        // The half width of slack below keeps the last edge in: -5 to 365 in widths of 10 gives 38
        // edges and 37 bins.
        const Double e = _Lower + k * width;
        if (!(e < _Upper + width / 2.0)) break;
        _Edges.push_back(e);
    }
    const size_t nb = _Edges.size() > 1 ? _Edges.size() - 1 : 0;
    _Sum.assign(_NumOfThreads, std::vector<Double>(nb, 0.0));
    _Err2.assign(_NumOfThreads, std::vector<Double>(nb, 0.0));
    _Count.assign(_NumOfThreads, std::vector<Double>(nb, 0.0));
    return true;
}

// The ring is q plus and minus half of dq, so 0.05 with 0.02 gives 0.04 to 0.06. A ring that would
// reach below 0 is refused and the old one stays.
Bool CalcAzimuthProfile::SetQRadius(Double q, Double dq) {
    if (q <= 0.0 || q < dq / 2.0) return false;
    _Qmin = q - dq / 2.0;
    _Qmax = q + dq / 2.0;
    return true;
}

Bool CalcAzimuthProfile::SetQzRange(Double a, Double b) {
    _Qzmin = std::min(a, b);
    _Qzmax = std::max(a, b);
    return true;
}

// Takes the limits in either order; a negative one is refused and the old window stays. Passing 0
// and 0 switches the window off.
Bool CalcAzimuthProfile::SetLambRange(Double a, Double b) {
    if (std::min(a, b) < 0.0) return false;
    _Lmin = std::min(a, b);
    _Lmax = std::max(a, b);
    return true;
}

ElementContainer CalcAzimuthProfile::Execute(Bool useQz, Bool average) {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Execute >> no matrix is given");
        return ElementContainer();
    }
    if (_Edges.size() < 2 || _Sum.size() != _NumOfThreads) {
        VelkarisError(_MessageTag + "Execute >> SetAzimuthBinning must be done first");
        return ElementContainer();
    }
    const size_t nb = _Edges.size() - 1;
    for (UInt4 t = 0; t < _NumOfThreads; ++t) {
        std::fill(_Sum[t].begin(), _Sum[t].end(), 0.0);
        std::fill(_Err2[t].begin(), _Err2[t].end(), 0.0);
        std::fill(_Count[t].begin(), _Count[t].end(), 0.0);
    }
    Double lo = _Lower, hi = _Upper;
    // Angles below are in 0 to 360, so negative limits are wrapped for the window test. A binning
    // from -25 to 25 becomes lo = 335 and hi = 25, and lo > hi then marks a window that crosses 0.
    if (lo < 0.0) lo += 360.0;
    if (hi < 0.0) hi += 360.0;
    const Bool allAzim = _Upper - _Lower >= 360.0;
    const Bool lambActive = !(_Lmin == 0.0 && _Lmax == 0.0);
    const Bool qzActive = !(_Qzmin == 0.0 && _Qzmax == 0.0);
    const Double rad2deg = 180.0 / M_PI;
    const Int4 na = static_cast<Int4>(_ecm->PutSize());
    ElementContainerMatrix* ecm = _ecm;

#pragma omp parallel for schedule(static) num_threads(_NumOfThreads)
    for (Int4 i = 0; i < na; ++i) {
        const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
        // Each thread adds to its own buffers, so the loop needs no locking.
        std::vector<Double>& sum = _Sum[th];
        std::vector<Double>& err2 = _Err2[th];
        std::vector<Double>& cnt = _Count[th];
        ElementContainerArray* eca = ecm->PutPointer(static_cast<UInt4>(i));
        if (eca == NULL || SasReduction::IsMasked(eca->PutHeaderPointer())) continue;
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL || SasReduction::IsMasked(ec->PutHeaderPointer())) continue;
            const std::vector<Double>* Y = SasReduction::Vec(ec, ec->PutYKey());
            const std::vector<Double>* E = SasReduction::Vec(ec, ec->PutEKey());
            const std::vector<Double>* L = SasReduction::Vec(ec, "Lamb");
            const std::vector<Double>* Qx = SasReduction::Vec(ec, "Qx");
            const std::vector<Double>* Qy = SasReduction::Vec(ec, "Qy");
            const std::vector<Double>* Qz = SasReduction::Vec(ec, "Qz");
            if (Y == NULL || E == NULL || L == NULL || Qx == NULL || Qy == NULL || Qz == NULL) continue;
            const size_t n = Y->size();
            // Lamb has one entry per value, while Qx, Qy and Qz are given at the bin edges and
            // need one more.
            if (E->size() < n || L->size() < n || Qx->size() < n + 1 || Qy->size() < n + 1 || Qz->size() < n + 1)
                continue;
            for (size_t b = 0; b < n; ++b) {
                const Double qx = ((*Qx)[b] + (*Qx)[b + 1]) / 2.0;
                const Double qy = ((*Qy)[b] + (*Qy)[b + 1]) / 2.0;
                const Double qz = ((*Qz)[b] + (*Qz)[b + 1]) / 2.0;
                const Double qxy = std::sqrt(qx * qx + qy * qy);
                // A bin on the beam axis has no azimuth, and the division below would be 0 / 0.
                if (qxy == 0.0) continue;
                // On the Qx axis (Qy = 0) this gives 0 or 180 degrees.
                Double phi = std::acos(std::max(-1.0, std::min(1.0, qx / qxy))) * rad2deg;
                // The arc cosine covers just 0 to 180 degrees; the sign of qy picks the other
                // half. For qx = 0 and qy = -1, 90 becomes -90 and then 270.
                if (qy < 0.0) phi = -phi;
                if (phi < 0.0) phi += 360.0;
                const Double q = useQz ? std::sqrt(qxy * qxy + qz * qz) : qxy;
                if (lambActive && ((*L)[b] < _Lmin || (*L)[b] > _Lmax)) continue;
                if (qzActive && (qz < _Qzmin || qz > _Qzmax)) continue;
                Bool inAzim;
                if (allAzim) inAzim = true;
                else if (lo <= hi) inAzim = lo <= phi && phi <= hi;
                else inAzim = (lo <= phi && phi < 360.0) || (0.0 <= phi && phi <= hi);
                if (!inAzim) continue;
                if (q < _Qmin || q > _Qmax) continue;
                // The index counts from the unwrapped lower edge. With edges from -25 in widths of
                // 10, phi = 350 gives 375, wrapped to 15, which is bin 1 from -15 to -5.
                Double phi2 = phi - _Lower;
                if (phi2 > 360.0) phi2 -= 360.0;
                const Double fi = std::floor(phi2 / _Width);
                // The window test includes its upper limit but the last bin does not: with -25 to
                // 25 in widths of 10, phi = 25 gives index 5 of 5 bins and is reported and
                // dropped.
                if (!(fi >= 0.0) || fi >= static_cast<Double>(nb)) {
                    std::ostringstream line;
                    line << "azmin, azmax = " << lo << ", " << hi << "\n"
                         << " azim2, ind = " << phi2 << ", " << fi << "\n";
                    std::cout << line.str() << std::flush;
                    continue;
                }
                const size_t ind = static_cast<size_t>(fi);
                const Double e = (*E)[b];
                // A negative error leaves the bin out of all three buffers, so it does not enter
                // the divisor of the average either.
                if (e < 0.0) continue;
                sum[ind] += (*Y)[b];
                err2[ind] += e * e;
                cnt[ind] += 1.0;
            }
        }
    }

    std::vector<Double> I(nb, 0.0), Er(nb, 0.0);
    for (size_t k = 0; k < nb; ++k) {
        Double s = 0.0, v = 0.0, c = 0.0;
        for (UInt4 t = 0; t < _NumOfThreads; ++t) {
            s += _Sum[t][k];
            v += _Err2[t][k];
            c += _Count[t][k];
        }
        // Errors add in quadrature. Values 4 and 6 with errors of 1 each give 5 with error 0.71 as
        // an average, and 10 with error 1.41 as a sum. An azimuth bin without entries stays at 0
        // with error 0.
        if (average) {
            if (c != 0.0) {
                I[k] = s / c;
                Er[k] = std::sqrt(v) / c;
            }
        } else {
            I[k] = s;
            if (c != 0.0) Er[k] = std::sqrt(v);
        }
    }
    ElementContainer res(_ecm->PutHeader());
    res.Add("Azimuth", _Edges, "degree");
    res.Add("Intensity", I, "counts");
    res.Add("Error", Er, "None");
    res.SetKeys("Azimuth", "Intensity", "Error");
    return res;
}
