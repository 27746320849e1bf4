/*
 * Averages the intensity of pixel bins inside a Qz window and a wavelength window onto a Qx-Qy
 * grid. SetMapRange must come first: it fixes the bin edges and sizes the grids _Int, _Err and
 * _Cnt, which Execute clears, sums into and turns into means. The SetResult and PutList methods
 * then read the same grids. The pixels must already carry "Qx", "Qy", "Qz" and "Lamb". Both
 * windows start as 0 to 0, so they have to be set before Execute as well.
 */
#include <Python.h>

#include "smallangle/reduction/QzProjection.hh"

#include "core/CppToPython.hh"
#include "facility/BinCount.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/reduction/SasReductionTools.hh"

#include <algorithm>
#include <cmath>
#include <iostream>

QzProjection::QzProjection()
    : _ecm(NULL), _QxMin(0.0), _QxMax(0.0), _QyMin(0.0), _QyMax(0.0), _QzMin(0.0), _QzMax(0.0), _LambMin(0.0),
      _LambMax(0.0), _QxWidth(0.0), _QyWidth(0.0), _MessageTag("QzProjection::") {}

QzProjection::QzProjection(ElementContainerMatrix* ecm)
    : _ecm(ecm), _QxMin(0.0), _QxMax(0.0), _QyMin(0.0), _QyMax(0.0), _QzMin(0.0), _QzMax(0.0), _LambMin(0.0),
      _LambMax(0.0), _QxWidth(0.0), _QyWidth(0.0), _MessageTag("QzProjection::") {}

// Clears the bin edges but not the grids or the windows. Execute and the SetResult methods refuse
// to work until SetMapRange is called again, while the PutList methods still return the old
// values.
void QzProjection::Initialize() {
    _QxBins.clear();
    _QyBins.clear();
    _BankIds.clear();
    _MessageTag = "QzProjection::";
}

// Places the edges so that one bin would run from -w/2 to w/2 with zero at its centre. A range of
// -1 to 1 with w = 0.5 gives js = -3 and je = 2, that is six edges from -1.25 to 1.25 and bins
// centred on -1, -0.5, 0, 0.5 and 1.
std::vector<Double> QzProjection::MakeBinsZeroCenter(Double min, Double max, Double w) {
    // Edge j lies at (j + 1/2) w. Limits are compared with the bin-edge
    // tolerance, so the count of a range that is a whole number of widths
    // does not depend on rounding.
    const Double js = min >= 0.0 ? CeilBinIndex(min, w, -0.5) - 1.0 : FloorBinIndex(min, w, -0.5);
    // With a negative min the last edge is not allowed below -w/2, so a range of -2 to -1 with w =
    // 0.5 runs on to -0.25.
    const Double searchFrom = min >= 0.0 ? js : -1.0;
    const Double je = std::max(searchFrom, FloorBinIndex(max, w, -0.5) + 1.0);
    const Double start = (js + 0.5) * w;
    std::vector<Double> edges;
    // Each edge is computed from start and not from the edge before it, so rounding errors do not
    // add up along the axis.
    for (UInt4 k = 0; k <= je - js; ++k) edges.push_back(start + k * w);
    return edges;
}

// The limits of an axis may come in either order. The members are assigned only after the last
// check, so a refused call leaves the earlier map as it was.
void QzProjection::SetMapRange(Double qxmin, Double qxmax, Double qxw, Double qymin, Double qymax, Double qyw) {
    const Double v[6] = {qxmin, qxmax, qxw, qymin, qymax, qyw};
    for (int k = 0; k < 6; ++k) {
        if (!std::isfinite(v[k])) {
            VelkarisError(_MessageTag + "SetMapRange >> arguments must be finite");
            return;
        }
    }
    if (!(qxw > 0.0) || !(qyw > 0.0)) {
        VelkarisError(_MessageTag + "SetMapRange >> bin widths must be > 0");
        return;
    }
    // Three grids of this many cells are allocated at once: refuse a map
    // that a tiny width would make larger than memory, before making it.
    const Double cells = (std::fabs(qxmax - qxmin) / qxw + 3.0) * (std::fabs(qymax - qymin) / qyw + 3.0);
    // The negated test also refuses a product that has overflowed to infinity, as an extremely
    // small width can cause.
    if (!(cells <= SasReduction::kMaxGridCells)) {
        VelkarisError(_MessageTag + "SetMapRange >> the Qx-Qy map would exceed 100000000 cells");
        return;
    }
    const std::vector<Double> xb = MakeBinsZeroCenter(std::min(qxmin, qxmax), std::max(qxmin, qxmax), qxw);
    const std::vector<Double> yb = MakeBinsZeroCenter(std::min(qymin, qymax), std::max(qymin, qymax), qyw);
    if (xb.size() < 2 || yb.size() < 2) {
        VelkarisError(_MessageTag + "SetMapRange >> ranges give fewer than two bin edges");
        return;
    }
    _QxBins = xb;
    _QyBins = yb;
    // The limits become the outermost edges, not the requested values: -1 to 1 with a width of 0.5
    // is stored as -1.25 to 1.25, and Execute accepts bins in that wider range.
    _QxMin = xb.front();
    _QxMax = xb.back();
    _QyMin = yb.front();
    _QyMax = yb.back();
    _QxWidth = qxw;
    _QyWidth = qyw;
    const size_t nX = xb.size() - 1, nY = yb.size() - 1;
    // The grids are indexed [Qx bin][Qy bin], with one cell fewer than edges on each axis.
    _Int.assign(nX, std::vector<Double>(nY, 0.0));
    _Err.assign(nX, std::vector<Double>(nY, 0.0));
    _Cnt.assign(nX, std::vector<Double>(nY, 0.0));
    std::cout << _MessageTag << "SetMapRange===" << std::endl;
    std::cout << _MessageTag << "QxRange=" << _QxMin << "," << _QxMax << std::endl;
    std::cout << _MessageTag << "QyRange=" << _QyMin << "," << _QyMax << std::endl;
}

// Takes the limits in either order; Execute counts both ends as inside.
void QzProjection::SetQzRange(Double a, Double b) {
    _QzMin = std::min(a, b);
    _QzMax = std::max(a, b);
}

void QzProjection::_PrintLambRange() const {
    std::cout << "############### Lambda Range=" << _LambMin << "," << _LambMax << std::endl;
}

void QzProjection::SetLambRange(Double a, Double b) {
    _LambMin = std::min(a, b);
    _LambMax = std::max(a, b);
    _PrintLambRange();
}

// Accepts 0 to 13 and 15. A repeated id does no harm because the list is only searched, and an
// empty list means no selection by bank.
bool QzProjection::AddBankId(UInt4 id) {
    if (id > 15 || id == 14) return false;
    _BankIds.push_back(id);
    return true;
}

void QzProjection::Execute() {
    if (_ecm == NULL) {
        VelkarisError(_MessageTag + "Execute >> no matrix is given");
        return;
    }
    if (_QxBins.size() < 2 || _QyBins.size() < 2 || _Int.empty()) {
        VelkarisError(_MessageTag + "Execute >> SetMapRange must be done first");
        return;
    }
    const size_t nX = _QxBins.size() - 1, nY = _QyBins.size() - 1;
    // Starting from zero lets Execute be repeated, for example with another Qz window, without
    // adding to the previous result.
    for (size_t ix = 0; ix < nX; ++ix) {
        std::fill(_Int[ix].begin(), _Int[ix].end(), 0.0);
        std::fill(_Err[ix].begin(), _Err[ix].end(), 0.0);
        std::fill(_Cnt[ix].begin(), _Cnt[ix].end(), 0.0);
    }
    _PrintLambRange();
    for (UInt4 i = 0; i < _ecm->PutSize(); ++i) {
        ElementContainerArray* eca = _ecm->PutPointer(i);
        if (eca == NULL) continue;
        HeaderBase* ah = eca->PutHeaderPointer();
        if (SasReduction::IsMasked(ah)) continue;
        // An array whose header has no bank id passes even when banks were selected.
        if (!_BankIds.empty() && ah->CheckKey(VELKARIS_KEY_HEAD_BANKID) == 1) {
            const Int4 b = ah->PutInt4(VELKARIS_KEY_HEAD_BANKID);
            // The sign is tested before the cast, which would turn a negative id into a large
            // unsigned number.
            if (b < 0 || std::find(_BankIds.begin(), _BankIds.end(), static_cast<UInt4>(b)) == _BankIds.end()) continue;
        }
        for (UInt4 j = 0; j < eca->PutSize(); ++j) {
            ElementContainer* ec = eca->PutPointer(j);
            if (ec == NULL || SasReduction::IsMasked(ec->PutHeaderPointer())) continue;
            const std::vector<Double>* Y = SasReduction::Vec(ec, ec->PutYKey());
            const std::vector<Double>* E = SasReduction::Vec(ec, ec->PutEKey());
            const std::vector<Double>* Qx = SasReduction::Vec(ec, "Qx");
            const std::vector<Double>* Qy = SasReduction::Vec(ec, "Qy");
            const std::vector<Double>* Qz = SasReduction::Vec(ec, "Qz");
            const std::vector<Double>* L = SasReduction::Vec(ec, "Lamb");
            if (Y == NULL || E == NULL || Qx == NULL || Qy == NULL || Qz == NULL || L == NULL) continue;
            const size_t n = Y->size();
            // The Q vectors belong to bin edges and need one value more than the intensities,
            // while "Lamb" has one per bin. Pixels with shorter vectors are skipped, which keeps
            // the k + 1 below in range.
            if (E->size() < n || L->size() < n || Qx->size() < n + 1 || Qy->size() < n + 1 || Qz->size() < n + 1)
                continue;
            for (size_t k = 0; k < n; ++k) {
                const Double lam = (*L)[k];
                if (lam < _LambMin || lam > _LambMax) continue;
                const Double qx = ((*Qx)[k] + (*Qx)[k + 1]) / 2.0;
                const Double qy = ((*Qy)[k] + (*Qy)[k + 1]) / 2.0;
                const Double qz = ((*Qz)[k] + (*Qz)[k + 1]) / 2.0;
                if (qx < _QxMin || qx > _QxMax || qy < _QyMin || qy > _QyMax || qz < _QzMin || qz > _QzMax) continue;
                const Double e = (*E)[k];
                // A negative error excludes the bin from both the sum and the count.
                if (e < 0.0) continue;
                // A bin on the last edge counts in the last cell.
                const size_t ix = std::min(static_cast<size_t>((qx - _QxMin) / _QxWidth), nX - 1);
                const size_t iy = std::min(static_cast<size_t>((qy - _QyMin) / _QyWidth), nY - 1);
                _Int[ix][iy] += (*Y)[k];
                // Holds the sum of squared errors until the loop over the cells below takes the
                // root.
                _Err[ix][iy] += e * e;
                _Cnt[ix][iy] += 1.0;
            }
        }
    }
    // Turns the sums into a plain mean with its propagated error: intensities 4 and 6 with errors
    // 3 and 4 give 5 and sqrt(25) / 2 = 2.5. Cells that received nothing stay 0, which avoids 0 /
    // 0.
    for (size_t ix = 0; ix < nX; ++ix)
        for (size_t iy = 0; iy < nY; ++iy)
            if (_Cnt[ix][iy] != 0.0) {
                _Int[ix][iy] /= _Cnt[ix][iy];
                _Err[ix][iy] = std::sqrt(_Err[ix][iy]) / _Cnt[ix][iy];
            }
}

// Writes one array per Qx bin and one container per Qy bin. Before Execute has run on a new map
// the grids hold zeros, and those are written without complaint.
void QzProjection::SetResultAsECM(ElementContainerMatrix* result) {
    if (result == NULL || _ecm == NULL) {
        VelkarisError(_MessageTag + "SetResultAsECM >> no matrix is given");
        return;
    }
    if (_QxBins.size() < 2 || _QyBins.size() < 2 || _Int.size() + 1 != _QxBins.size()) {
        VelkarisError(_MessageTag + "SetResultAsECM >> SetMapRange must be done first");
        return;
    }
    const size_t nX = _QxBins.size() - 1, nY = _QyBins.size() - 1;
    result->Allocate(static_cast<UInt4>(nX));
    result->InputHeader(_ecm->PutHeader());
    // Each container is a histogram of a single bin, so the two ends of the Qz window serve as its
    // edges.
    std::vector<Double> qz(2);
    qz[0] = _QzMin;
    qz[1] = _QzMax;
    for (size_t ix = 0; ix < nX; ++ix) {
        ElementContainerArray* eca = new ElementContainerArray();
        eca->Allocate(static_cast<UInt4>(nY));
        for (size_t iy = 0; iy < nY; ++iy) {
            ElementContainer* ec = new ElementContainer();
            ec->Add("Qz", qz, "1/Ang");
            ec->Add("Intensity", std::vector<Double>(1, _Int[ix][iy]), "Counts");
            ec->Add("Error", std::vector<Double>(1, _Err[ix][iy]), "Counts");
            ec->SetKeys("Qz", "Intensity", "Error");
            HeaderBase* h = ec->PutHeaderPointer();
            h->Add("TotalCounts", std::vector<Double>(1, _Int[ix][iy]));
            h->Add("PixelPolarAngle", std::vector<Double>(2, 0.0));
            h->Add("PixelAzimAngle", std::vector<Double>(2, 0.0));
            std::vector<Double> pos(3);
            // The position is the centre of the cell in Q space, in 1/Ang, and not a place on the
            // detector.
            pos[0] = (_QxBins[ix] + _QxBins[ix + 1]) / 2.0;
            pos[1] = (_QyBins[iy] + _QyBins[iy + 1]) / 2.0;
            pos[2] = (_QzMin + _QzMax) / 2.0;
            h->Add("PixelPosition", pos);
            eca->Set(static_cast<UInt4>(iy), ec);
        }
        result->Set(static_cast<UInt4>(ix), eca);
    }
}

// Writes one container per Qx bin with the intensities along Qy. No matrix is needed here, only
// the grids and edges.
void QzProjection::SetResultAsECA(ElementContainerArray* result) {
    if (result == NULL) {
        VelkarisError(_MessageTag + "SetResultAsECA >> no array is given");
        return;
    }
    if (_QxBins.size() < 2 || _QyBins.size() < 2 || _Int.size() + 1 != _QxBins.size()) {
        VelkarisError(_MessageTag + "SetResultAsECA >> SetMapRange must be done first");
        return;
    }
    const size_t nX = _QxBins.size() - 1;
    result->Allocate(static_cast<UInt4>(nX));
    for (size_t ix = 0; ix < nX; ++ix) {
        ElementContainer* ec = new ElementContainer();
        ec->Add("Qy", _QyBins, "1/Ang");
        ec->Add("Intensity", _Int[ix], "Counts");
        ec->Add("Error", _Err[ix], "Counts");
        ec->SetKeys("Qy", "Intensity", "Error");
        std::vector<Double> xr(2);
        // The container's own x axis is Qy, so its Qx limits go into the header.
        xr[0] = _QxBins[ix];
        xr[1] = _QxBins[ix + 1];
        ec->PutHeaderPointer()->Add("XRANGE", xr);
        result->Set(static_cast<UInt4>(ix), ec);
    }
    HeaderBase* rh = result->PutHeaderPointer();
    rh->Add("Qx", _QxBins);
    rh->Add("isHistogram", static_cast<Int4>(0));
}

// ix selects a Qx bin and the list runs over the Qy bins of that row. An index past the end gives
// an empty list.
PyObject* QzProjection::PutListOfIntAlongQx(UInt4 ix) {
    CppToPython cp;
    if (ix < _Int.size()) return cp.VectorDoubleToList(_Int[ix]);
    return cp.VectorDoubleToList(std::vector<Double>());
}

// Follows the same indexing as the intensity list, so entry iy of both belongs to the same cell.
PyObject* QzProjection::PutListOfErrAlongQx(UInt4 ix) {
    CppToPython cp;
    if (ix < _Err.size()) return cp.VectorDoubleToList(_Err[ix]);
    return cp.VectorDoubleToList(std::vector<Double>());
}
