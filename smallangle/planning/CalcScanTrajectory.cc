/*
 * Counts how many detector pixels pass through each cell of a Q-hw grid for a list of incident
 * wavelengths. The setters store the ranges and the wavelength list, which must be filled before
 * Execute will run. Execute sizes one grid from the shortest wavelength, then lets worker threads
 * walk every accepted pixel along the hw axis with WalkPixel. Counts of all wavelengths add up in
 * that grid, which is finally written to the result array as one container per Q row.
 */
#include "smallangle/planning/CalcScanTrajectory.hh"

#include "facility/YxaHeader.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/reduction/SasReductionTools.hh"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace {

const Double kPi = 3.141592653589793;
const Double kMaxCells = SasReduction::kMaxGridCells;
// Above this many cells the workers add atomically into one grid instead of
// each keeping a private copy.
const size_t kPrivateGridCells = 4u << 20;

// fmt must take exactly two floating-point values; text beyond 159 characters is cut off.
std::string Format(const char* fmt, Double a, Double b) {
    char buf[160];
    std::snprintf(buf, sizeof(buf), fmt, a, b);
    return buf;
}

// Walks one pixel along the hw axis; false when a cell index left the grid
// (the rest of the walk is dropped), with the offending index in bad.
inline bool WalkPixel(Double c, const std::vector<Double>& A, const std::vector<Double>& B, size_t ncol, size_t nhw,
                      Double qmin, Double qmax, Double r0, Double dQ, size_t nq, UInt4* grid, bool atomic,
                      size_t& badRow, size_t& badCol) {
    for (size_t k = 0; k < ncol; ++k) {
        const Double q2 = A[k] - B[k] * c;
        const Double q = std::sqrt(q2);
        // Written as a negated test so that a NaN, from rounding q2 slightly below 0, is skipped
        // as well.
        if (!(q >= qmin && q <= qmax)) continue;
        // r0 lies half a bin below the lower limit. With limit 0 and dQ = 0.1, q = 0.12 gives
        // (0.12 + 0.05) / 0.1 = 1.7, hence row 1, centred on 0.1.
        const Double r = std::floor((q - r0) / dQ);
        if (!(r >= 0.0) || r >= static_cast<Double>(nq)) {
            // Clamped before the cast, because converting a double beyond the integer range is
            // undefined.
            badRow = r >= 0.0 ? static_cast<size_t>(std::min(r, 4294967295.0)) : 0;
            badCol = k;
            return false;
        }
        UInt4& cell = grid[static_cast<size_t>(r) * nhw + k];
        if (atomic) {
#pragma omp atomic
            ++cell;
        } else {
            ++cell;
        }
    }
    return true;
}

}  // namespace

CalcScanTrajectory::CalcScanTrajectory() : _Target(NULL), _st(new StringTools()) { _initialize(); }

CalcScanTrajectory::CalcScanTrajectory(ElementContainerMatrix* ecm) : _Target(ecm), _st(new StringTools()) {
    _initialize();
}

// The matrix is left alone: it belongs to the caller and must outlive the calls to Execute.
CalcScanTrajectory::~CalcScanTrajectory() { delete _st; }

void CalcScanTrajectory::_initialize() {
    _Qmin = 0.0;
    _Qmax = 4.0;
    _Lambdas.clear();
    _HWmin = -100.0;
    _HWbin = 0.1;
}

// Q is a length, so a negative lower limit is raised to 0: (-0.5, 3) becomes 0 to 3.
void CalcScanTrajectory::SetQPlotRange(Double first, Double second) {
    _Qmin = first < 0.0 ? 0.0 : first;
    _Qmax = std::max(first, second);
}

// A step of 0 is stored here, but Execute refuses it because it divides by the step.
bool CalcScanTrajectory::SetHWbin(Double step) {
    if (step < 0.0) return false;
    _HWbin = step;
    return true;
}

bool CalcScanTrajectory::SetLambdaList(std::vector<Double> lambdas) {
    _Lambdas = lambdas;
    return true;
}

bool CalcScanTrajectory::Execute(ElementContainerArray* result, Double qelMin, Double qelMax, Double dQ) {
    // Has to come before min_element, whose result is dereferenced.
    if (_Lambdas.empty()) return false;
    if (result == NULL || _Target == NULL) {
        VelkarisError("CalcScanTrajectory::Execute >> no matrix or no result array");
        return false;
    }
    if (!(dQ > 0.0) || !std::isfinite(dQ) || !(_HWbin > 0.0) || !std::isfinite(_HWbin)) {
        VelkarisError("CalcScanTrajectory::Execute >> the Q bin width and the hw step must be finite and positive");
        return false;
    }
    VelkarisUnitConverter uc;
    const Double lamMin = *std::min_element(_Lambdas.begin(), _Lambdas.end());
    // The shortest wavelength has the highest energy. Energy transfer cannot exceed the incident
    // energy, so this one hw axis serves all wavelengths.
    const Double EiMax = uc.VtoE(uc.VtoLambda() / lamMin);
    const Double r0 = _Qmin - dQ / 2.0;
    const Double hwSpan = (EiMax - _HWmin) / _HWbin + 3.0;
    const Double qSpan = _Qmax >= r0 ? (_Qmax - r0) / dQ + 2.0 : 1.0;
    // The size is estimated in doubles before anything is allocated, so it cannot wrap around.
    // With EiMax = 20, the default ranges and dQ = 0.05 it is 1203 * 82.5, about 99000 cells.
    if (!std::isfinite(EiMax) || !std::isfinite(_HWmin) || !std::isfinite(_Qmax) || !(hwSpan * qSpan <= kMaxCells)) {
        VelkarisError("CalcScanTrajectory::Execute >> the Q-hw grid would exceed 100000000 cells");
        return false;
    }
    const std::vector<Double> range = CalcRangeAsBinCenterZero(_HWmin, EiMax, _HWbin, true);
    std::vector<Double> hw(1, range[0]);
    for (Double v = range[0] + _HWbin; v <= range[1]; v += _HWbin) hw.push_back(v);
    std::vector<Double> rows;
    for (size_t j = 0;; ++j) {
        // Multiplied out rather than summed, so rounding does not build up and the XRANGE edges
        // below come from the same formula.
        const Double r = r0 + static_cast<Double>(j) * dQ;
        if (!(r <= _Qmax)) break;
        rows.push_back(r);
    }
    const size_t nq = rows.size(), nhw = hw.size();
    std::vector<UInt4> grid(nq * nhw, 0);

    std::vector<Double> cosPhi;
    for (UInt4 i = 0; i < _Target->PutSize(); ++i) {
        ElementContainerArray* arr = _Target->PutPointer(i);
        if (arr == NULL) continue;
        for (UInt4 j = 0; j < arr->PutSize(); ++j) {
            ElementContainer* ec = arr->PutPointer(j);
            if (ec == NULL) continue;
            // The cosine does not depend on wavelength, so it is taken once per pixel; null arrays
            // and pixels are left out.
            cosPhi.push_back(std::cos(ec->PutHeaderPointer()->PutDouble("PolarAngle") * kPi / 180.0));
        }
    }
    const int team = std::max(1, static_cast<int>(VelkarisGetNumOfMulTh()));
    const Int8 npix = static_cast<Int8>(cosPhi.size());
    std::vector<Double> A(nhw), B(nhw);
    for (Double lam : _Lambdas) {
        const Double Ei = uc.VtoE(uc.VtoLambda() / lam);
        VelkarisMessage(Format("Ei = %f ( Lambda = %f )", Ei, lam));
        const Double ki2 = uc.EtoK2(Ei), ki = std::sqrt(ki2);
        // Q^2 = A - B cos(phi) per column: the hw-only terms once a wavelength.
        size_t ncol = 0;
        for (size_t k = 0; k < nhw; ++k) {
            const Double kf2 = uc.EtoK2(Ei - hw[k]);
            if (!(kf2 >= 0.0)) break;  // hw rises: no later column has a real Q
            // A and B are reused between wavelengths. Entries from ncol on may be left over from
            // an earlier one and must not be read.
            A[k] = ki2 + kf2;
            B[k] = 2.0 * ki * std::sqrt(kf2);
            ncol = k + 1;
        }
        // Columns past ncol add nothing; the walk stops there.
        const bool shared = team == 1 || grid.size() > kPrivateGridCells;
        size_t badRow = 0, badCol = 0;
        bool bad = false;
#pragma omp parallel num_threads(team)
        {
            std::vector<UInt4> own;
            UInt4* g = grid.data();
            if (!shared) {
                // Each thread starts from zeros, as its copy is added to the common grid
                // afterwards.
                own.assign(grid.size(), 0);
                g = own.data();
            }
            size_t br = 0, bc = 0;
            bool b = false;
#pragma omp for schedule(static)
            for (Int8 p = 0; p < npix; ++p) {
                const Double c = cosPhi[static_cast<size_t>(p)];
                // Q for elastic scattering, where kf = ki. A pixel is accepted or dropped as a
                // whole by this value.
                const Double qel = std::sqrt(2.0 * ki2 * (1.0 - c));
                if (!(qel >= qelMin && qel <= qelMax)) continue;
                size_t r = 0, col = 0;
                // The walk must stand before !b: the other way round, the first bad pixel would
                // stop all later pixels of this thread from being counted.
                if (!WalkPixel(c, A, B, ncol, nhw, _Qmin, _Qmax, r0, dQ, nq, g, shared && team > 1, r, col) && !b) {
                    b = true;
                    br = r;
                    bc = col;
                }
            }
            if (!shared) {
#pragma omp critical(sansred_scan_merge)
                // One thread at a time adds its copy, since the sums go to the same cells.
                for (size_t k = 0; k < grid.size(); ++k) grid[k] += own[k];
            }
            if (b) {
#pragma omp critical(sansred_scan_bad)
                // The first thread to arrive supplies the index, so there is at most one warning
                // per wavelength.
                if (!bad) {
                    bad = true;
                    badRow = br;
                    badCol = bc;
                }
            }
        }
        (void)badCol;
        if (bad)
            VelkarisWarning("Out of range : i_Q = " + std::to_string(badRow) + ", I_Mat size= " + std::to_string(nq));
    }
    for (size_t j = 0; j < nq; ++j) {
        HeaderBase h;
        // Lower and upper edge of the Q row; neighbouring rows share an edge.
        std::vector<Double> xr(2);
        xr[0] = r0 + static_cast<Double>(j) * dQ;
        xr[1] = r0 + static_cast<Double>(j + 1) * dQ;
        h.Add("XRANGE", xr);
        ElementContainer ec(h);
        std::vector<Double> px(nhw);
        for (size_t k = 0; k < nhw; ++k) px[k] = grid[j * nhw + k];
        ec.Add("hw", hw, "None");
        ec.Add("Pixels", px, "None");
        // Every cell gets the constant 1, not an error derived from its count.
        ec.Add("Error", std::vector<Double>(nhw, 1.0), "None");
        ec.SetKeys("hw", "Pixels", "Error");
        result->Add(ec);
    }
    return true;
}
