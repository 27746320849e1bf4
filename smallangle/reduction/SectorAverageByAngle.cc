/*
 * Averages the intensities of a matrix's unmasked pixels into histograms of the length of Q, one
 * per bank or one for a group of target banks, and turns them into I(Q) curves with errors. SetECM
 * comes first, as it loads the bank ids the range setters check; target banks come before
 * SetQRange, which fixes the grouping. _HistIndex ties the steps together: it maps a bank id to a
 * histogram number, and Execute stores the curve under that same number for PutIq and PutAverage.
 * Sectors, wavelength ranges and the banks' Q-lambda windows are read during accumulation, so
 * changing them needs only another Execute.
 */
#include "smallangle/reduction/SectorAverageByAngle.hh"

#include "facility/BinCount.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "smallangle/reduction/SasReductionTools.hh"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {
// A ratio parameter d gives the edge ratio (d + 2)/(2 - d).
inline Double Beta(Double d) { return (d + 2.0) / (2.0 - d); }

// Edges from q0 to q1 in steps d (linear) or ratios Beta(d) (log, from a
// positive q0), an upper bound, before any is made.
Double EdgeBound(UInt4 binType, Double q0, Double d, Double q1) {
    if (binType == 1) {
        // The 2.0e-5 is twice the 1.0e-5 that stands in for a start at or below zero. The edge
        // loops of SetQRange use the same start, and the bound holds only while they agree.
        const Double e0 = (q0 <= 0.0 ? 2.0e-5 : 2.0 * q0) / (Beta(d) + 1.0);
        return q1 > e0 ? std::log(q1 / e0) / std::log(Beta(d)) + 2.0 : 2.0;
    }
    // The 3 covers the edges beyond the plain quotient: 0 to 1 in steps of 0.1 makes 12 edges, and
    // the bound is 13.
    return std::fabs(q1 - q0) / d + 3.0;
}

// Angles in [0, 360).
inline Double Turn(Double a) {
    // fmod keeps the sign of its first argument, so -90 stays -90 and needs the added turn to
    // become 270.
    const Double r = std::fmod(a, 360.0);
    return r < 0.0 ? r + 360.0 : r;
}

// Whether azimuth phi (degrees) lies on the arc that runs counter-clockwise
// from a0 to a1, whatever turn either is written in (350..10 is the 20
// degrees around 0, 270..300 the same as -90..-60); two different azimuths a
// whole number of turns apart (0 and 360) are the full circle.
inline bool InAzimuthRange(Double a0, Double a1, Double phi) {
    // Measuring both the width and phi from a0 removes the wrap at 0. For 350..10 the width is
    // Turn(-340) = 20; phi 5 gives Turn(-345) = 15 and is inside, phi 30 gives 40 and is outside.
    const Double w = Turn(a1 - a0);
    return w == 0.0 || Turn(phi - a0) <= w;
}
}  // namespace

SectorAverageByAngle::SectorAverageByAngle() : _NumOfBanks(0), _MessageTag("SectorAverageByAngle::") {
    // Banks 0 to 3 are the set that the OnSAbank methods copy into the target banks.
    for (Int4 b = 0; b < 4; ++b) _SABanks.push_back(b);
}

SectorAverageByAngle::SectorAverageByAngle(ElementContainerMatrix* ecm)
    : _NumOfBanks(0), _MessageTag("SectorAverageByAngle::") {
    for (Int4 b = 0; b < 4; ++b) _SABanks.push_back(b);
    SetECM(ecm);
}

SectorAverageByAngle::~SectorAverageByAngle() { _FreeHistograms(); }

// Ids and names are read as parallel lists: _BankNames[k] belongs to _BankIds[k]. A null matrix
// leaves the previous state as it was. Histograms and ranges set earlier are not rebuilt here, so
// a matrix with other banks needs its ranges set again.
void SectorAverageByAngle::SetECM(ElementContainerMatrix* ecm) {
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "SetECM >> no matrix is given");
        return;
    }
    SetInputP(ecm);
    HeaderBase* mh = ecm->PutHeaderPointer();
    _BankIds.clear();
    _BankNames.clear();
    if (mh->CheckKey(VELKARIS_KEY_HEAD_BANKIDLIST) == 1) _BankIds = mh->PutInt4Vector(VELKARIS_KEY_HEAD_BANKIDLIST);
    if (mh->CheckKey(VELKARIS_KEY_HEAD_BANKNAMELIST) == 1)
        _BankNames = mh->PutStringVector(VELKARIS_KEY_HEAD_BANKNAMELIST);
    _NumOfBanks = static_cast<UInt4>(_BankIds.size());
}

// ---- target banks and sectors ----

void SectorAverageByAngle::SetTargetBank(Int4 bank) {
    // An empty target list means no grouping, and a negative bank asks for just that. The list is
    // read only while SetQRange builds histograms, so a change has no effect on those already
    // made.
    _TargetBanks.clear();
    if (bank >= 0) _TargetBanks.push_back(bank);
}

void SectorAverageByAngle::SetTargetBank(std::vector<Int4> banks) { _TargetBanks = banks; }

void SectorAverageByAngle::AddTargetBank(Int4 bank) {
    if (bank < 0) _TargetBanks.clear();
    else _TargetBanks.push_back(bank);
}

// Appends one sector as azimuth from, azimuth to, polar from, polar to; _InSector and ShowSectors
// rely on this order.
void SectorAverageByAngle::AddSectAngle(Double azFrom, Double azTo, Double polFrom, Double polTo) {
    // (0, 0) is every azimuth; any other pair of equal azimuths would be a
    // sector of no width, read before as the whole circle.
    if (!std::isfinite(azFrom) || !std::isfinite(azTo) || !std::isfinite(polFrom) || !std::isfinite(polTo) ||
        (azFrom == azTo && azFrom != 0.0)) {
        std::cout << _MessageTag << "AddSectAngle : a sector needs finite angles and a width (" << azFrom << ", "
                  << azTo << ", " << polFrom << ", " << polTo << "); it is not added" << std::endl;
        return;
    }
    std::vector<Double> s(4);
    s[0] = azFrom;
    s[1] = azTo;
    s[2] = polFrom;
    s[3] = polTo;
    _Sectors.push_back(s);
}

// Adds to the sectors already present instead of replacing them. Values are taken in fours and a
// remainder is dropped after the message: six values give one sector.
void SectorAverageByAngle::SetSectAngles(std::vector<Double> sects) {
    if (sects.size() % 4 != 0)
        std::cout << _MessageTag << "SetSectAngles : parameter size is invalid (" << sects.size() << ")" << std::endl;
    for (size_t i = 0; i + 4 <= sects.size(); i += 4) AddSectAngle(sects[i], sects[i + 1], sects[i + 2], sects[i + 3]);
}

// Replaces the target banks, so it must come before SetQRange for the group to share a histogram.
// The sector itself is not tied to those banks: _InSector tests the pixels of every bank against
// it.
void SectorAverageByAngle::AddSectByAzimAngleOnSAbank(Double azFrom, Double azTo, Double polFrom, Double polTo) {
    _TargetBanks = _SABanks;
    AddSectAngle(azFrom, azTo, polFrom, polTo);
}

void SectorAverageByAngle::SetSectByAzimAngleOnSAbank(std::vector<Double> sects) {
    _TargetBanks = _SABanks;
    SetSectAngles(sects);
}

// Later sectors move down by one, so to remove several by index start with the highest. An index
// past the end is ignored.
void SectorAverageByAngle::RemoveSector(UInt4 index) {
    if (index < _Sectors.size()) _Sectors.erase(_Sectors.begin() + index);
}

void SectorAverageByAngle::ShowSectors() {
    std::cout << _MessageTag << "ShowSectors" << std::endl;
    std::cout << "------------------------------------------------" << std::endl;
    std::cout << "| index | azim angle range | polar angle range |" << std::endl;
    std::cout << "------------------------------------------------" << std::endl;
    for (size_t i = 0; i < _Sectors.size(); ++i) {
        const std::vector<Double>& s = _Sectors[i];
        std::cout << "| " << i << " | " << s[0] << ", " << s[1] << " | " << s[2] << ", " << s[3] << " |" << std::endl;
    }
}

// A pixel passes when at least one sector holds both its angles; with no sectors at all, every
// pixel passes.
Bool SectorAverageByAngle::_InSector(Double phi, Double theta) const {
    if (_Sectors.empty()) return true;
    for (size_t i = 0; i < _Sectors.size(); ++i) {
        const std::vector<Double>& s = _Sectors[i];
        const Bool az = (s[0] == 0.0 && s[1] == 0.0) || InAzimuthRange(s[0], s[1], phi);
        // The polar limits are a plain closed interval without the wrap of the azimuth, and (0, 0)
        // stands for every polar angle.
        const Bool pol = (s[2] == 0.0 && s[3] == 0.0) || (s[2] <= theta && theta <= s[3]);
        if (az && pol) return true;
    }
    return false;
}

Bool SectorAverageByAngle::_IsListedBank(Int4 bank) const {
    return std::find(_BankIds.begin(), _BankIds.end(), bank) != _BankIds.end();
}

// ---- wavelength ranges ----

void SectorAverageByAngle::SetLambdaRange(Double lmin, Double lmax, Int4 bank) {
    // -1 sets the range for each bank the matrix lists, so it does nothing before SetECM has
    // loaded them.
    if (bank == -1) {
        for (size_t k = 0; k < _BankIds.size(); ++k) {
            if (_BankIds[k] < 0) continue;
            const size_t b = static_cast<size_t>(_BankIds[k]);
            // The table is indexed by bank id, and the gaps are filled with (0, 0), which _Add
            // reads as no wavelength cut. A first range for bank 3 makes four entries, the first
            // three of them unrestricted.
            if (_LambRanges.size() < b + 1) _LambRanges.resize(b + 1, std::make_pair(0.0, 0.0));
            _LambRanges[b] = std::make_pair(lmin, lmax);
        }
        return;
    }
    if (bank < 0 || !_IsListedBank(bank)) {
        std::cout << _MessageTag << "SetlambdaRange : bank_id is too large, bank_id=" << bank << std::endl;
        return;
    }
    const size_t b = static_cast<size_t>(bank);
    if (_LambRanges.size() < b + 1) _LambRanges.resize(b + 1, std::make_pair(0.0, 0.0));
    _LambRanges[b] = std::make_pair(lmin, lmax);
}

// ---- Q bins ----

Bool SectorAverageByAngle::_CheckQParams(UInt4 binType, Double d, const char* what) {
    // These limits keep the edge loops finite. A linear step must move forward; a ratio parameter
    // of 0 gives Beta = 1, so the log edges would never grow, and at 2 Beta divides by zero.
    Bool ok = std::isfinite(d);
    if (binType == 0) ok = ok && d > 0.0;
    else if (binType == 1) ok = ok && d > 0.0 && d < 2.0;
    if (!ok)
        std::cout << _MessageTag << "SetQRange : " << what << " is invalid (BinType=" << binType << ", value=" << d
                  << "); linear steps must be > 0 and ratios in (0, 2)" << std::endl;
    return ok;
}

void SectorAverageByAngle::SetQRange(UInt4 binType, Double qmin, Double qmax, Double dq, Int4 bank) {
    if (binType > 1) {
        std::cout << _MessageTag << " SetQRange : BinType is invalid. BinType must be 0 or 1, given value=" << binType
                  << std::endl;
        return;
    }
    if (!_CheckQParams(binType, dq, "deltaQ")) return;
    if (!std::isfinite(qmin) || !std::isfinite(qmax)) {
        std::cout << _MessageTag << "SetQRange : Qmin and Qmax must be finite" << std::endl;
        return;
    }
    // The bound is tested before a single edge is stored, so a tiny step costs no memory. Written
    // as a negated <=, the test also refuses a NaN bound.
    if (!(EdgeBound(binType, qmin, dq, qmax) <= SasReduction::kMaxGridCells)) {
        std::cout << _MessageTag << "SetQRange : the Q bins would exceed 100000000 edges" << std::endl;
        return;
    }
    std::vector<Double> edges;
    if (binType == 1) {
        // Edges that grow by a ratio cannot start from zero or below.
        if (qmin <= 0.0) qmin = 1.0e-5;
        const Double beta = Beta(dq);
        // This start puts qmin at the centre of the first bin and makes each bin's width dq times
        // its centre. With qmin 0.01 and dq 0.5, beta is 5/3 and the first edges are 0.0075 and
        // 0.0125: centre 0.01, width 0.005.
        const Double e0 = 2.0 * qmin / (beta + 1.0);
        for (UInt4 m = 0;; ++m) {
            const Double e = e0 * std::pow(beta, static_cast<Double>(m));
            // The log edges stop at or below qmax, whereas the linear ones run on to the first
            // edge above it.
            if (e > qmax) break;
            edges.push_back(e);
        }
    } else {
        // Up to the first edge above qmax, an edge within the bin-edge
        // tolerance of qmax counting as on it, whatever the rounding.
        const Double last = std::max(0.0, FloorBinIndex(qmax - qmin, dq, 0.5) + 1.0);
        // Half a step is taken off so that bin centres fall on qmin, qmin + dq and so on: 0 to 1
        // in steps of 0.1 gives edges from -0.05 to 1.05 and centres 0, 0.1, ... 1.
        for (UInt4 m = 0; m <= last; ++m) edges.push_back(qmin - dq / 2.0 + m * dq);
    }
    std::cout << "Qmin, Qmax, deltaQ = " << qmin << "," << qmax << "," << dq << std::endl;
    _MakeQHistogram(edges, bank);
}

void SectorAverageByAngle::SetQRange(UInt4 binType, std::vector<Double> params, Int4 bank) {
    if (binType > 1) {
        std::cout << _MessageTag << " SetQRange : BinType is invalid. BinType must be 0 or 1, given value=" << binType
                  << std::endl;
        return;
    }
    Double bound = 0.0;
    // The list alternates bounds and steps, q0, d0, q1, d1, q2, and neighbouring segments share a
    // bound. Five values give two segments; a step without a closing bound is ignored. Every
    // segment is checked before any edge is made, so a bad one leaves the histograms untouched.
    for (size_t k = 0; k + 2 < params.size(); k += 2) {
        if (!_CheckQParams(binType, params[k + 1], "segment step")) return;
        if (!std::isfinite(params[k]) || !std::isfinite(params[k + 2])) {
            std::cout << _MessageTag << "SetQRange : segment bounds must be finite" << std::endl;
            return;
        }
        // The bounds are summed because the limit applies to the whole edge list, not to a single
        // segment.
        bound += EdgeBound(binType, params[k], params[k + 1], params[k + 2]);
    }
    if (!(bound <= SasReduction::kMaxGridCells)) {
        std::cout << _MessageTag << "SetQRange : the Q bins would exceed 100000000 edges" << std::endl;
        return;
    }
    std::vector<Double> edges;
    for (size_t k = 0; k + 2 < params.size(); k += 2) {
        const Double q0 = params[k], d = params[k + 1], q1 = params[k + 2];
        if (binType == 1) {
            const Double beta = Beta(d);
            const Double e0 = (q0 <= 0.0 ? 2.0e-5 : 2.0 * q0) / (beta + 1.0);
            for (UInt4 m = 0;; ++m) {
                const Double e = e0 * std::pow(beta, static_cast<Double>(m));
                if (e > q1) break;
                // A segment may begin at or below the last edge of the one before. Such edges are
                // skipped, which keeps the list strictly ascending as _MakeQHistogram demands.
                if (edges.empty() || e > edges.back()) edges.push_back(e);
            }
        } else {
            const Double last = std::max(1.0, FloorBinIndex(q1 - q0, d, 0.5) + 1.0);
            // Counting from 1 starts the segment half a step above its lower bound. The list 0,
            // 0.1, 0.5, 0.2, 1.1 gives 0.05 to 0.55 in steps of 0.1 and then 0.6, 0.8, 1.0, 1.2.
            // The floor of 1 on last means each segment offers at least one edge.
            for (UInt4 m = 1; m <= last; ++m) {
                const Double e = q0 - d / 2.0 + m * d;
                if (edges.empty() || e > edges.back()) edges.push_back(e);
            }
        }
    }
    _MakeQHistogram(edges, bank);
}

void SectorAverageByAngle::SetQRange(std::vector<Double> edges, Int4 bank) { _MakeQHistogram(edges, bank); }

// The histograms go before the edge vectors they point into. The four lists have equal length
// because _NewHistogram resizes them together, though _Edges is walked on its own here.
void SectorAverageByAngle::_FreeHistograms() {
    for (size_t h = 0; h < _SumI.size(); ++h) {
        delete _SumI[h];
        delete _SumE2[h];
        delete _SumN[h];
    }
    for (size_t h = 0; h < _Edges.size(); ++h) delete _Edges[h];
    _SumI.clear();
    _SumE2.clear();
    _SumN.clear();
    _Edges.clear();
}

// Makes or replaces histogram number h. Growing the lists may leave NULL entries below h, which
// readers of _SumI must test for; deleting such an entry is harmless.
void SectorAverageByAngle::_NewHistogram(size_t h, const std::vector<Double>& edges) {
    if (_SumI.size() < h + 1) {
        _SumI.resize(h + 1, NULL);
        _SumE2.resize(h + 1, NULL);
        _SumN.resize(h + 1, NULL);
        _Edges.resize(h + 1, NULL);
    }
    delete _SumI[h];
    delete _SumE2[h];
    delete _SumN[h];
    delete _Edges[h];
    // The histograms keep pointing into this copy: it is never resized.
    std::vector<Double>* e = new std::vector<Double>(edges);
    _Edges[h] = e;
    const UInt4 n = static_cast<UInt4>(e->size());
    // Three histograms share the edges: the sum of intensities, of squared errors, and of entries.
    // The last argument is the number of per-thread copies and must match num_threads(2) in
    // Execute.
    _SumI[h] = new GslHistogram(e->data(), n, 2);
    _SumE2[h] = new GslHistogram(e->data(), n, 2);
    _SumN[h] = new GslHistogram(e->data(), n, 2);
}

void SectorAverageByAngle::_MakeQHistogram(std::vector<Double> edges, Int4 bank) {
    if (edges.size() < 2) {
        std::cout << _MessageTag << "SetQRange : fewer than two bin edges (" << edges.size()
                  << "); the histograms are kept" << std::endl;
        return;
    }
    for (size_t k = 1; k < edges.size(); ++k) {
        // The negated comparison refuses equal neighbours and NaN as well as falling edges.
        if (!(edges[k] > edges[k - 1])) {
            std::cout << _MessageTag << "SetQRange : bin edges must ascend; the histograms are kept" << std::endl;
            return;
        }
    }
    if (bank < 0) {
        // Without a bank the whole map is rebuilt, and numbers given earlier to single banks are
        // lost. Ids the matrix does not list stay at -1, meaning no histogram.
        _HistIndex.clear();
        Int4 running = 0;
        Int4 targetNumber = -1;
        for (size_t k = 0; k < _BankIds.size(); ++k) {
            const Int4 id = _BankIds[k];
            if (id < 0) continue;
            if (_HistIndex.size() < static_cast<size_t>(id) + 1) _HistIndex.resize(id + 1, -1);
            Int4 number;
            if (_TargetBanks.empty()) {
                // Without target banks the number is the position in the bank list, so nHist below
                // is the full list length, even when negative ids leave some numbers unused.
                number = static_cast<Int4>(k);
            } else if (std::find(_TargetBanks.begin(), _TargetBanks.end(), id) != _TargetBanks.end()) {
                // All target banks share one number, drawn when the first of them turns up. With
                // banks 0 to 5 and targets 1 and 3, the numbers are 0, 1, 2, 1, 3, 4, which makes
                // five histograms.
                if (targetNumber < 0) targetNumber = running++;
                number = targetNumber;
            } else {
                number = running++;
            }
            _HistIndex[id] = number;
        }
        const size_t nHist = _TargetBanks.empty() ? _BankIds.size() : static_cast<size_t>(running);
        _FreeHistograms();
        for (size_t h = 0; h < nHist; ++h) _NewHistogram(h, edges);
        return;
    }
    if (!_IsListedBank(bank)) {
        std::cout << _MessageTag << "SetQRange : bank_id is invalid (bank_id=" << bank << ")" << std::endl;
        return;
    }
    if (_HistIndex.size() < static_cast<size_t>(bank) + 1) _HistIndex.resize(bank + 1, -1);
    // A bank that already has a number keeps it, so its histogram is replaced in place. New edges
    // for one bank therefore apply to every bank sharing that number.
    Int4 number = _HistIndex[bank];
    // A target bank joins the first histogram another target already holds, in the order of the
    // target list. This keeps the group together when its banks are given ranges one at a time.
    if (std::find(_TargetBanks.begin(), _TargetBanks.end(), bank) != _TargetBanks.end()) {
        for (size_t t = 0; t < _TargetBanks.size(); ++t) {
            const Int4 tb = _TargetBanks[t];
            if (tb < 0 || static_cast<size_t>(tb) >= _HistIndex.size()) continue;
            const Int4 h = _HistIndex[tb];
            if (h >= 0 && static_cast<size_t>(h) < _SumI.size() && _SumI[h] != NULL) {
                number = h;
                break;
            }
        }
    }
    if (number >= 0) {
        _NewHistogram(static_cast<size_t>(number), edges);
    } else {
        // With no number to reuse, the histogram is appended, which leaves the numbers of the
        // other banks valid.
        const size_t h = _SumI.size();
        _NewHistogram(h, edges);
        number = static_cast<Int4>(h);
    }
    _HistIndex[bank] = number;
}

// ---- Q-lambda windows ----

void SectorAverageByAngle::_Insert(QLambTable& t, Double lambda, Double qmin, Double qmax) {
    QLamb p = {lambda, qmin, qmax};
    // The table stays sorted by ascending lambda, which _Window and _Accepts depend on. A point
    // with a wavelength already present goes in front of the older one.
    size_t at = 0;
    while (at < t.size() && t[at].lambda < lambda) ++at;
    t.insert(t.begin() + at, p);
}

void SectorAverageByAngle::AddQLambdaRangeToIq(Double lambda, Double qmin, Double qmax) {
    if (qmin < 0.0 || qmax < 0.0) {
        std::cout << _MessageTag << "AddQLambdaRangeToIq >> Qmin or Qmax < 0 " << qmin << "," << qmax << std::endl;
        return;
    }
    _Insert(_QLambGlobal, lambda, qmin, qmax);
}

void SectorAverageByAngle::AddQLambdaRangeToIq(UInt4 bank, Double lambda, Double qmin, Double qmax) {
    // A bank's table sets a limit only from two points on; with fewer, _Accepts lets every Q pass.
    if (_QLambBanks.size() < static_cast<size_t>(bank) + 1) _QLambBanks.resize(static_cast<size_t>(bank) + 1);
    if (qmin < 0.0 || qmax < 0.0) {
        std::cout << _MessageTag << "AddQLambdaRangeToIq >> Qmin or Qmax < 0 " << qmin << "," << qmax << std::endl;
        return;
    }
    _Insert(_QLambBanks[bank], lambda, qmin, qmax);
}

void SectorAverageByAngle::ClearQLimRangeToIqOfBanks(UInt4 bank) {
    if (bank < _QLambBanks.size()) _QLambBanks[bank].clear();
}

void SectorAverageByAngle::ShowQLambdaRangeToIq() {
    std::cout << "_QLambdaRangeToIq" << std::endl;
    for (size_t i = 0; i < _QLambGlobal.size(); ++i)
        std::cout << i << ":" << _QLambGlobal[i].lambda << "," << _QLambGlobal[i].qmin << "," << _QLambGlobal[i].qmax
                  << std::endl;
}

// Gives the lower and upper Q limit at lambda from the straight lines through points i and i + 1.
// The result is empty if there is no such segment or the segment is closed, so callers must test
// it before indexing.
std::vector<Double> SectorAverageByAngle::_Window(const QLambTable& t, Double lambda, UInt4 i, Bool zeroCloses) {
    std::vector<Double> out;
    if (t.size() < 2 || static_cast<size_t>(i) >= t.size() - 1) return out;
    const QLamb& a = t[i];
    const QLamb& b = t[i + 1];
    // In a bank's table a (0, 0) point closes both segments that touch it. In the global table it
    // is an ordinary point that the limits narrow towards.
    if (zeroCloses && ((a.qmin == 0.0 && a.qmax == 0.0) || (b.qmin == 0.0 && b.qmax == 0.0))) return out;
    const Double dl = b.lambda - a.lambda;
    // With points (4, 0.01, 0.1) and (8, 0.02, 0.3), lambda 6 gives the window 0.015 to 0.2.
    // Nothing clamps lambda to the segment, and _Accepts uses this to extrapolate.
    out.push_back(a.qmin + (b.qmin - a.qmin) / dl * (lambda - a.lambda));
    out.push_back(a.qmax + (b.qmax - a.qmax) / dl * (lambda - a.lambda));
    return out;
}

Bool SectorAverageByAngle::_Accepts(const QLambTable& t, Double lambda, Double q, Bool zeroCloses) {
    const size_t n = t.size();
    if (n < 2) return true;
    if (lambda < t[0].lambda || lambda > t[n - 1].lambda) {
        // Beyond the table the nearest end segment is extended. With the two points (4, 0.01, 0.1)
        // and (8, 0.02, 0.3), lambda 10 gives 0.025 to 0.4.
        const UInt4 seg = lambda < t[0].lambda ? 0 : static_cast<UInt4>(n - 2);
        const std::vector<Double> w = _Window(t, lambda, seg, zeroCloses);
        return !w.empty() && w[0] <= q && q <= w[1];
    }
    for (size_t i = 0; i + 1 < n; ++i) {
        // Segments are closed at both ends, so a wavelength exactly on an inner point is tried in
        // both neighbours, and the search goes on after one of them refuses.
        if (!(t[i].lambda <= lambda && lambda <= t[i + 1].lambda)) continue;
        const std::vector<Double> w = _Window(t, lambda, static_cast<UInt4>(i), zeroCloses);
        if (!w.empty() && w[0] <= q && q <= w[1]) return true;
    }
    return false;
}

Bool SectorAverageByAngle::isInQLambdaToIq(Double lambda, Double q) const {
    return _Accepts(_QLambGlobal, lambda, q, false);
}

Bool SectorAverageByAngle::isInQLambdaToIq(UInt4 bank, Double lambda, Double q) const {
    // A bank for which no table was ever made has no Q limit.
    if (static_cast<size_t>(bank) >= _QLambBanks.size()) return true;
    return _Accepts(_QLambBanks[bank], lambda, q, true);
}

std::vector<Double> SectorAverageByAngle::_getLinearApproximationQLamb(Double lambda, UInt4 i) const {
    return _Window(_QLambGlobal, lambda, i, false);
}

std::vector<Double> SectorAverageByAngle::_getLinearApproximationQLamb(UInt4 bank, Double lambda, UInt4 i) const {
    if (static_cast<size_t>(bank) >= _QLambBanks.size()) return std::vector<Double>();
    return _Window(_QLambBanks[bank], lambda, i, true);
}

// ---- accumulation ----

Bool SectorAverageByAngle::_HasHistogram(Int4 bank) const {
    // Negative ids count as bank 0, as they do in _Add and Execute.
    if (bank < 0) bank = 0;
    if (static_cast<size_t>(bank) >= _HistIndex.size() || _HistIndex[bank] < 0) return false;
    const size_t hn = static_cast<size_t>(_HistIndex[bank]);
    // An entry can be NULL where the lists were grown past it.
    return hn < _SumI.size() && _SumI[hn] != NULL;
}

// Adds a single pixel without testing its mask, which Execute does for itself. Only a bank without
// a histogram is reported; other reasons for leaving the pixel out stay silent. Execute resets the
// histograms first, so counts added here beforehand do not reach its curves.
void SectorAverageByAngle::Increment(ElementContainer* ec, Int4 bank, UInt4 thread, Bool debug) {
    if (ec == NULL) return;
    const char* missing = NULL;
    if (_Add(ec, bank, thread, debug, &missing) == kNoBank) {
        std::ostringstream line;
        line << "@@@@@ Bank_ID invalid bank_id=" << (bank < 0 ? 0 : bank) << "\n";
        std::cout << line.str() << std::flush;
    }
}

// Reports the pixel's fate as a return value rather than printing, since it runs inside the
// parallel loop of Execute. The key name in missing is set only together with kMissing.
SectorAverageByAngle::PixelFate SectorAverageByAngle::_Add(ElementContainer* ec, Int4 bank, UInt4 thread, Bool debug,
                                                           const char** missing) {
    if (bank < 0) bank = 0;
    if (!_HasHistogram(bank)) return kNoBank;
    HeaderBase* h = ec->PutHeaderPointer();
    Double phi = 0.0, theta = 0.0;
    // The angles are needed only when sectors exist. Without any, phi and theta stay 0 and
    // _InSector passes the pixel whatever they are.
    if (!_Sectors.empty()) {
        // A pixel without its angles cannot lie in any sector.
        if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELAZIMANGLES) != 1) {
            *missing = "PixelAzimAngle";
            return kMissing;
        }
        if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOLARANGLES) != 1) {
            *missing = "PixelPolarAngle";
            return kMissing;
        }
        const std::vector<Double> az = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELAZIMANGLES);
        const std::vector<Double> pol = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOLARANGLES);
        if (az.empty() || pol.empty()) return kShort;
        phi = az[0];
        theta = pol[0];
    }
    if (!_InSector(phi, theta)) return kOutside;
    Double lmin = 0.0, lmax = 0.0;
    if (static_cast<size_t>(bank) < _LambRanges.size()) {
        lmin = _LambRanges[bank].first;
        lmax = _LambRanges[bank].second;
    }
    // The pair (0, 0) means no cut, which is also what a bank without an entry gets.
    const Bool lambActive = !(lmin == 0.0 && lmax == 0.0);
    const size_t hn = static_cast<size_t>(_HistIndex[bank]);
    static const char* const keys[6] = {"Intensity", "Error", "Lamb", "Qx", "Qy", "Qz"};
    const std::vector<Double>* v[6];
    for (int k = 0; k < 6; ++k) {
        v[k] = SasReduction::Vec(ec, keys[k]);
        if (v[k] == NULL) {
            *missing = keys[k];
            return kMissing;
        }
    }
    const std::vector<Double>& I = *v[0];
    const std::vector<Double>& E = *v[1];
    const std::vector<Double>& L = *v[2];
    const std::vector<Double>& Qx = *v[3];
    const std::vector<Double>& Qy = *v[4];
    const std::vector<Double>& Qz = *v[5];
    const size_t n = L.size();
    // Short vectors would be read past their ends: the pixel is left out whole.
    if (I.size() < n || E.size() < n || Qx.size() < n + 1 || Qy.size() < n + 1 || Qz.size() < n + 1) return kShort;
    GslHistogram* sI = _SumI[hn];
    GslHistogram* sE = _SumE2[hn];
    GslHistogram* sN = _SumN[hn];
    for (size_t j = 0; j < n; ++j) {
        const Double e = E[j];
        // A negative error marks a bin as holding no valid data; Execute and PutAverage write -1
        // for empty bins by the same convention.
        if (e < 0.0) continue;
        const Double lam = L[j];
        if (lambActive && (lam < lmin || lam > lmax)) continue;
        // The Q vectors hold bin edges, one more than there are wavelengths, so the bin's Q is
        // taken from the midpoints.
        const Double qx = (Qx[j] + Qx[j + 1]) / 2.0;
        const Double qy = (Qy[j] + Qy[j + 1]) / 2.0;
        const Double qz = (Qz[j] + Qz[j + 1]) / 2.0;
        const Double q = std::sqrt(qx * qx + qy * qy + qz * qz);
        if (debug) {
            std::ostringstream line;
            line << "multh=" << thread << "," << q << "\n";
            std::cout << line.str() << std::flush;
        }
        if (!isInQLambdaToIq(static_cast<UInt4>(bank), lam, q)) continue;
        sI->Increment(q, thread, I[j]);
        // Squared errors add up, so the square root of this sum divided by the count is the error
        // of the mean.
        sE->Increment(q, thread, e * e);
        sN->Increment(q, thread, 1.0);
    }
    // The pixel counts as averaged even if the cuts above skipped all its bins: that is a
    // selection, not a failure for Execute to report.
    return kAveraged;
}

Bool SectorAverageByAngle::Execute() {
    if (_Inputs.empty() || _Inputs[0] == NULL) {
        VelkarisError(_MessageTag + "Execute >> no matrix is given");
        return false;
    }
    ElementContainerMatrix* ecm = _Inputs[0];
    // Each run starts from zero while edges and grouping are kept, so Execute can be repeated
    // after a change of sectors or ranges.
    for (size_t h = 0; h < _SumI.size(); ++h) {
        if (_SumI[h] == NULL) continue;
        _SumI[h]->Reset();
        _SumE2[h]->Reset();
        _SumN[h]->Reset();
    }
    // Why pixels were not averaged is gathered and told once, not per pixel:
    // a matrix without its bank keys would otherwise print one line for
    // every pixel it has.
    std::vector<Int4> banksWithoutBins;
    Int8 averaged = 0, shortVectors = 0;
    // One slot per thread lets each record the first missing key it meets without a lock.
    const char* missing[2] = {NULL, NULL};
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* eca = ecm->PutPointer(i);
        if (eca == NULL || SasReduction::IsMasked(eca->PutHeaderPointer())) continue;
        HeaderBase* ah = eca->PutHeaderPointer();
        // An array without a bank key is counted as bank 0.
        Int4 bank = ah->CheckKey(VELKARIS_KEY_HEAD_BANKID) == 1 ? ah->PutInt4(VELKARIS_KEY_HEAD_BANKID) : 0;
        if (bank < 0) bank = 0;
        const Int4 np = static_cast<Int4>(eca->PutSize());
        if (np == 0) continue;
        // Testing once per array keeps kNoBank out of the loop below, where the default branch
        // would count it as a short vector.
        if (!_HasHistogram(bank)) {
            if (std::find(banksWithoutBins.begin(), banksWithoutBins.end(), bank) == banksWithoutBins.end())
                banksWithoutBins.push_back(bank);
            continue;
        }
        // A team of exactly two: each thread counts into its own copy.
#pragma omp parallel for schedule(static) num_threads(2) reduction(+ : averaged, shortVectors)
        for (Int4 j = 0; j < np; ++j) {
            ElementContainer* ec = eca->PutPointer(static_cast<UInt4>(j));
            if (ec == NULL || SasReduction::IsMasked(ec->PutHeaderPointer())) continue;
            // The thread number selects both the histogram copy and the slot in missing, so the
            // two threads do not write to the same place.
            const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
            const char* key = NULL;
            switch (_Add(ec, bank, th, false, &key)) {
            case kAveraged: ++averaged; break;
            case kOutside: break;
            case kMissing:
                if (th < 2 && missing[th] == NULL) missing[th] = key;
                break;
            default: ++shortVectors; break;
            }
        }
    }
    // The curves are appended in order of histogram number, so the list has to be empty before the
    // loop below fills it.
    ClearOutput();
    // Pixels left out by the masks or the sectors are a selection, not a
    // failure: the outputs are made with their empty bins.
    if (averaged == 0 && (!banksWithoutBins.empty() || missing[0] != NULL || missing[1] != NULL || shortVectors != 0)) {
        std::string why;
        // The causes are tried from the most basic on: no bank list, no Q bins at all, no bins for
        // these banks, then faults in the pixels themselves. Only the first that fits is named.
        if (_BankIds.empty() && !banksWithoutBins.empty())
            why = "the matrix header has no \"" + VELKARIS_KEY_HEAD_BANKIDLIST + "\"";
        else if (!banksWithoutBins.empty() && _SumI.empty())
            why = "no Q bins: SetQRange must come first";
        else if (!banksWithoutBins.empty())
            why = "no Q bins for the \"" + VELKARIS_KEY_HEAD_BANKID + "\" of any array";
        else if (missing[0] != NULL || missing[1] != NULL)
            why = std::string("no pixel holds \"") + (missing[0] != NULL ? missing[0] : missing[1]) + "\"";
        else
            why = "the pixels' vectors are shorter than their \"Lamb\"";
        VelkarisError(_MessageTag + "Execute >> no pixel averaged: " + why);
        return false;
    }
    // Arrays of a bank without Q bins are told once per bank.
    for (size_t k = 0; k < banksWithoutBins.size(); ++k)
        std::cout << "@@@@@ Bank_ID invalid bank_id=" << banksWithoutBins[k] << std::endl;
    HeaderBase* mh = ecm->PutHeaderPointer();
    const std::string runNo =
        mh->CheckKey(VELKARIS_KEY_HEAD_RUNNUMBER) == 1 ? mh->PutString(VELKARIS_KEY_HEAD_RUNNUMBER) : std::string();
    for (size_t hn = 0; hn < _SumI.size(); ++hn) {
        ElementContainer* out = new ElementContainer();
        // A container is added even for a NULL histogram so that positions in _Outputs equal
        // histogram numbers. Such a container stays without "CountN", by which PutAverage
        // recognises and skips it.
        _Outputs.push_back(out);
        if (_SumI[hn] == NULL) continue;
        const std::vector<Double>& e = *_Edges[hn];
        const std::vector<Double> S = _SumI[hn]->PutHistogram();
        const std::vector<Double> V = _SumE2[hn]->PutHistogram();
        const std::vector<Double> N = _SumN[hn]->PutHistogram();
        const size_t nb = e.size() - 1;
        // A bin that received nothing keeps intensity 0 and error -1, so it can be told apart from
        // a measured zero.
        std::vector<Double> qc(nb), I(nb, 0.0), E(nb, -1.0), cn(nb, 0.0);
        for (size_t k = 0; k < nb; ++k) {
            qc[k] = (e[k] + e[k + 1]) / 2.0;
            if (k < N.size()) cn[k] = N[k];
            if (cn[k] != 0.0) {
                // This is the plain mean over entries: intensities 10 and 20 with errors 3 and 4
                // give 15 with error 5 / 2 = 2.5.
                I[k] = S[k] / cn[k];
                E[k] = std::sqrt(V[k]) / cn[k];
            }
        }
        std::string name;
        // The name joins those of all banks sharing this histogram, in bank-list order with "-"
        // between them; a bank without a name is left out.
        for (size_t k = 0; k < _BankIds.size(); ++k) {
            const Int4 id = _BankIds[k];
            if (id < 0 || static_cast<size_t>(id) >= _HistIndex.size() || _HistIndex[id] != static_cast<Int4>(hn))
                continue;
            if (k >= _BankNames.size()) continue;
            if (!name.empty()) name += "-";
            name += _BankNames[k];
        }
        HeaderBase* oh = out->PutHeaderPointer();
        oh->Add("RUNNUMBER", runNo);
        oh->Add("BANKNAME", name);
        oh->Add("XLABEL", std::string("Q"));
        oh->Add("YLABEL", std::string("Intensity"));
        oh->Add("Label", runNo + "(" + name + ")");
        out->Add("Q", qc, "1/Ang");
        out->Add("Intensity", I, "counts");
        out->Add("Error", E, "counts");
        out->Add("Qhist", e, "1/Ang");
        out->Add("CountN", cn, "");
        out->SetKeys("Qhist", "Intensity", "Error");
    }
    return true;
}

// ---- results ----

ElementContainer SectorAverageByAngle::PutIq(Int4 bank) {
    // The lookup goes through the current _HistIndex into the curves of the last Execute, so
    // Execute must follow any SetQRange. Banks of one group get the same curve, and a bank without
    // one gets an empty container after the message.
    if (bank == -1) return PutAverage();
    if (bank >= 0 && static_cast<size_t>(bank) < _HistIndex.size() && _HistIndex[bank] >= 0 &&
        static_cast<size_t>(_HistIndex[bank]) < _Outputs.size())
        return Put(static_cast<UInt4>(_HistIndex[bank]));
    std::cout << _MessageTag << "PutIq : bank_id is too large or not included in this ElementContainerMatrix, bank_id= "
              << bank << std::endl;
    return ElementContainer();
}

ElementContainer SectorAverageByAngle::PutAverage() {
    ElementContainer res;
    std::vector<size_t> outs;
    for (size_t k = 0; k < _BankIds.size(); ++k) {
        const Int4 id = _BankIds[k];
        if (id < 0 || static_cast<size_t>(id) >= _HistIndex.size()) continue;
        const Int4 h = _HistIndex[id];
        if (h < 0 || static_cast<size_t>(h) >= _Outputs.size() || _Outputs[h] == NULL) continue;
        if (_Outputs[h]->CheckKey("CountN") != 1) continue;
        // Banks that share a histogram point to the same curve, which must enter the average only
        // once.
        if (std::find(outs.begin(), outs.end(), static_cast<size_t>(h)) == outs.end()) outs.push_back(h);
    }
    if (outs.empty()) {
        VelkarisError(_MessageTag + "PutAverage >> no I(Q) to average");
        return res;
    }
    ElementContainer* first = _Outputs[outs[0]];
    // The first curve supplies the Q axis of the result. Others are compared with it by bin count
    // alone, so the banks need the same edges for the average to be meaningful.
    const std::vector<Double> qhist = first->Put("Qhist");
    const size_t nb = first->PutSize("CountN");
    std::vector<Double> S(nb, 0.0), V(nb, 0.0), N(nb, 0.0);
    std::vector<bool> flagged(nb, false);
    for (size_t o = 0; o < outs.size(); ++o) {
        ElementContainer* ec = _Outputs[outs[o]];
        const std::vector<Double>* I = SasReduction::Vec(ec, "Intensity");
        const std::vector<Double>* E = SasReduction::Vec(ec, "Error");
        const std::vector<Double>* C = SasReduction::Vec(ec, "CountN");
        if (I == NULL || E == NULL || C == NULL || I->size() != nb || E->size() != nb || C->size() != nb) continue;
        for (size_t k = 0; k < nb; ++k) {
            // Multiplying by the count turns the mean back into a sum, so banks weigh in by their
            // entries. A mean of 15 from 2 entries and 30 from 1 entry give (30 + 30) / 3 = 20.
            S[k] += (*I)[k] * (*C)[k];
            // The same step recovers the summed error: 2.5 from 2 entries and 6 from 1 entry give
            // sqrt(25 + 36) / 3, about 2.6. An empty bin has error -1 but count 0 and adds
            // nothing.
            const Double ec2 = (*E)[k] * (*C)[k];
            V[k] += ec2 * ec2;
            N[k] += (*C)[k];
            // One curve with an empty bin is enough to flag that bin for the whole average.
            if ((*E)[k] < 0.0) flagged[k] = true;
        }
    }
    std::vector<Double> I(nb, 0.0), E(nb, -1.0);
    for (size_t k = 0; k < nb; ++k) {
        if (N[k] == 0.0) continue;
        I[k] = S[k] / N[k];
        E[k] = std::sqrt(V[k]) / N[k];
        // The sign carries the flag while the size stays usable: 15 with error 2.5 in one bank and
        // an empty bin in another give 15 with error -2.5. Code that drops negative errors
        // therefore leaves this bin out.
        if (flagged[k]) E[k] = -E[k];
    }
    res.Add("Qhist", qhist, "1/Ang");
    res.Add("Q", first->Put("Q"), "1/Ang");
    res.Add("Intensity", I, "counts");
    res.Add("Error", E, "counts");
    return res;
}
