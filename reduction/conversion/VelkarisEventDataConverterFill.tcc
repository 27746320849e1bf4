// Read-out of VelkarisEventDataConverterTemplate into containers: the x axis,
// counts and errors of one pixel and case, and the run keys of a matrix.
// Included by the converter's header.
#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"

#include <algorithm>
#include <cmath>
#include <omp.h>
#include <type_traits>

namespace velkaris_conversion_detail {

// The TOF-bin pattern of a pixel, which fixes its x axis: from the wiring
// tables of decoders that have them (_wirInfo), -1 for a pixel without a
// pattern. Decoders without such tables answer -2: their one axis
// (PutXaxis) serves every pixel.
template <class D>
auto AxisPatternOf(D* d, UInt4 pixelId, int) -> decltype(d->_wirInfo->TofBinInfoList, Int8()) {
    if (d->_wirInfo == NULL) return -1;
    const std::vector<std::vector<Double>*>& info = d->_wirInfo->TofBinInfoList;
    const std::vector<Double>* e = pixelId < info.size() ? info[pixelId] : NULL;
    if (e == NULL || e->empty() || !((*e)[0] >= 0.0) || (*e)[0] >= 4294967296.0) return -1;
    return static_cast<Int8>((*e)[0]);
}
template <class D>
Int8 AxisPatternOf(D*, UInt4, long) {
    return -2;
}

// Bins the background region of a pixel added to its boundaries (pattern
// code of the region record, Data model of the background list): (in front,
// at the end).
inline std::pair<size_t, size_t> RegionBins(const std::vector<Double>* bg) {
    if (bg == NULL || bg->empty()) return std::make_pair(0, 0);
    switch (static_cast<UInt4>((*bg)[0] + 0.1)) {
        case 1: return std::make_pair(2, 0);
        case 2: return std::make_pair(0, 2);
        case 3: return std::make_pair(1, 0);
        case 4: return std::make_pair(0, 1);
        default: return std::make_pair(0, 0);
    }
}

}  // namespace velkaris_conversion_detail

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::BeginCaseTeam() {
    if (_CaseTeamDepth != 0) {
        ++_CaseTeamDepth;
        return;
    }
    _NumOfT0InCases = _CaseDecoder->PutNumOfT0ListInCases(1.0);
    MergeTimeDependBackGroundList();
    _MakeXaxisCache();
    _CaseTeamDepth = 1;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::EndCaseTeam() {
    if (_CaseTeamDepth == 0 || --_CaseTeamDepth != 0) return;
    _XaxisCacheActive = false;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_DropXaxisCache() {
    if (_CaseTeamDepth == 0) _XaxisCacheActive = false;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_MakeXaxisCache() {
    if (_CaseTeamDepth != 0) return;
    _XaxisOfPattern.clear();
    const std::vector<UInt4> pixels = _EventDecoder->PutPixelIdList(true);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const Int8 key = velkaris_conversion_detail::AxisPatternOf(_EventDecoder, pixels[i], 0);
        if (_XaxisOfPattern.count(key) != 0) continue;
        _XaxisOfPattern[key] = _ComputeXaxis(pixels[i], key);
    }
    _XaxisCacheActive = true;
}

VELKARIS_CONV_TEMPLATE
std::vector<Double> VELKARIS_CONV::_ComputeXaxis(UInt4 pixelId, Int8 key) {
    // The dictionary lays out the axis of the pattern it last made bins for.
    if (key >= -1) _EventDecoder->PutHistBin(pixelId);
    return _EventDecoder->PutXaxis();
}

VELKARIS_CONV_TEMPLATE
std::vector<Double> VELKARIS_CONV::_XaxisOf(UInt4 pixelId) {
    const Int8 key = velkaris_conversion_detail::AxisPatternOf(_EventDecoder, pixelId, 0);
    if (_XaxisCacheActive) {
        typename std::map<Int8, std::vector<Double> >::const_iterator it = _XaxisOfPattern.find(key);
        if (it != _XaxisOfPattern.end()) return it->second;
    }
    // The dictionary keeps one current axis: workers take turns.
    std::vector<Double> x;
#pragma omp critical(velkaris_conv_xaxis)
    x = _ComputeXaxis(pixelId, key);
    return x;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::SetElementContainer(UInt4 PixelId, ElementContainer* ec, UInt4 caseId) {
    if (caseId == 0) {
        VelkarisWarning(_MessageTag + "SetElementContainer >> CaseId must be more than 1.");
        return;
    }
    if (ec == NULL) return;
    const Int4 t = _EventDecoder->PutTofBinType(PixelId);
    const std::pair<std::string, std::string> xl = _EventDecoder->PutXLabel(t);
    const std::pair<std::string, std::string> yl = _EventDecoder->PutYLabel(t);
    const std::pair<std::string, std::string> el = _EventDecoder->PutELabel(t);
    if (t < 0) {
        VelkarisError(_MessageTag + "There is no information of tof_bin_type.[tof_bin_type<0]");
        return;
    }
    if (!_EventDecoder->isValidConvType(t)) {
        VelkarisError(_MessageTag + "There is no information of tof_bin_type.[isInvalidConvType]");
        return;
    }
    std::vector<Double> x = _XaxisOf(PixelId);
    std::vector<Double> y, e;
    if (_runNumber == 0 && !_CountsWithoutRun) {
        if (x.size() >= 2) y.assign(x.size() - 1, 1.0);
        e = y;
    } else {
        if (!_ReadOut(PixelId, caseId, &y, &e) || y.empty() || y.size() != e.size()) {
            VelkarisError(_MessageTag + "SetElementContainer >> no histogram of pixel " + _Str(PixelId) + ", case " +
                          _Str(caseId));
            return;
        }
        // Bins that only measured a background region and were not taken
        // out by a correction do not belong to the axis.
        if (y.size() + 1 > x.size()) {
            const std::pair<size_t, size_t> r =
                velkaris_conversion_detail::RegionBins(_EventDecoder->PutTimeDependBackGroundInfo(PixelId));
            if (r.first + r.second < y.size() && y.size() - r.first - r.second + 1 == x.size()) {
                y.erase(y.end() - static_cast<std::ptrdiff_t>(r.second), y.end());
                y.erase(y.begin(), y.begin() + static_cast<std::ptrdiff_t>(r.first));
                e.erase(e.end() - static_cast<std::ptrdiff_t>(r.second), e.end());
                e.erase(e.begin(), e.begin() + static_cast<std::ptrdiff_t>(r.first));
            }
        }
        if (y.size() + 1 != x.size()) {
            VelkarisError(_MessageTag + "SetElementContainer >> pixel " + _Str(PixelId) + ": " + _Str(y.size()) +
                          " bins against an axis of " + _Str(x.size()) + " values");
            return;
        }
        if (_EventDecoder->isReverseAxis(t)) {
            std::reverse(x.begin(), x.end());
            std::reverse(y.begin(), y.end());
            std::reverse(e.begin(), e.end());
        }
    }
    ec->Add(xl.first, std::move(x), xl.second);
    ec->Add(yl.first, std::move(y), yl.second);
    ec->Add(el.first, std::move(e), el.second);
    ec->SetKeys(xl.first, yl.first, el.first);
}

VELKARIS_CONV_TEMPLATE
GslHistogram* VELKARIS_CONV::_SlotOf(UInt4 PixelId, UInt4 CaseId) {
    if (CaseId == 0 || CaseId > _NumOfCases || _gslHist == NULL) return NULL;
    const UInt4 histId = PutHistId(PixelId, CaseId);
    return histId < _gslHist->size() ? (*_gslHist)[histId] : NULL;
}

VELKARIS_CONV_TEMPLATE
std::vector<Double> VELKARIS_CONV::PutHist(UInt4 PixelId, UInt4 CaseId) {
    std::vector<Double> y;
    _ReadOut(PixelId, CaseId, &y, NULL);
    return y;
}

VELKARIS_CONV_TEMPLATE
std::vector<Double> VELKARIS_CONV::PutErr(UInt4 PixelId, UInt4 CaseId) {
    std::vector<Double> e;
    _ReadOut(PixelId, CaseId, NULL, &e);
    return e;
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::_ReadOut(UInt4 PixelId, UInt4 CaseId, std::vector<Double>* y, std::vector<Double>* e) {
    GslHistogram* h = _SlotOf(PixelId, CaseId);
    if (h == NULL) return false;
    // One sum of the copies serves counts and errors; the edges go
    // through a buffer of the worker's own (a fill allocates 10^5 x 3 such
    // vectors for keeps, and every temporary one more adds to malloc's work).
    const gsl_histogram* first = h->PutHistPointer(0);
    const size_t n = first == NULL ? 0 : first->n;
    std::vector<Double> counts(n, 0.0);
    if (n != 0) h->AddCountsTo(counts.data());
    static thread_local std::vector<Double> bins;
    bins.assign(first == NULL ? NULL : first->range, first == NULL ? NULL : first->range + (n == 0 ? 0 : n + 1));
    if (e != NULL) {
        e->resize(counts.size());
        for (size_t i = 0; i < counts.size(); ++i) (*e)[i] = std::sqrt(counts[i]);
        _EventDecoder->SetMaskOnError(PixelId, bins, *e);
        std::vector<bool> masked(e->size());
        for (size_t i = 0; i < e->size(); ++i) masked[i] = (*e)[i] < 0.0;
        const size_t before = e->size();
        CorrectTimeDependBackGround(false, PixelId, CaseId, &bins, e);
        // The correction's sqrt|e^2 - b| would lose the sign that marks a
        // masked bin: it is put back, on the same bins.
        const size_t shift = e->size() == before
                                 ? 0
                                 : velkaris_conversion_detail::RegionBins(
                                       _EventDecoder->PutTimeDependBackGroundInfo(PixelId)).first;
        for (size_t i = 0; i < e->size() && i + shift < masked.size(); ++i)
            if (masked[i + shift] && !((*e)[i] < 0.0)) (*e)[i] = (*e)[i] == 0.0 ? -1e-30 : -(*e)[i];
    }
    if (y != NULL) {
        y->swap(counts);
        CorrectTimeDependBackGround(true, PixelId, CaseId, &bins, y);
    }
    return true;
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::AddRunInfoToHeader(HeaderBase* _hh, UInt4 caseId) {
    if (_hh == NULL) return false;
    if (_CaseTeamDepth == 0) _NumOfT0InCases = _CaseDecoder->PutNumOfT0ListInCases(1.0);
    // A case beyond the histograms or the frame counts has no run keys.
    const bool known = _NumOfT0InCases.size() == 1 ? true : caseId < _NumOfT0InCases.size();
    if (!known || (_NumOfCases != 0 && caseId > _NumOfCases) || _NumOfT0InCases.empty()) {
        VelkarisError(_MessageTag + "AddRunInfoToHeader >> no such case: " + _Str(caseId) + " (cases: " +
                      _Str(_NumOfCases) + ")");
        return false;
    }
    std::string runs;
    for (size_t i = 0; i < _RunNumbers.size(); ++i) runs += (i == 0 ? "" : "+") + _Str(_RunNumbers[i]);
    _hh->Add(VELKARIS_KEY_HEAD_RUNNUMBER, runs);
    _hh->Add(VELKARIS_KEY_HEAD_MONITORCOUNT, 0.0);
    _hh->Add(VELKARIS_KEY_HEAD_INSTRUMENT, _instCode);
    _hh->Add(VELKARIS_KEY_HEAD_SAMPLETYPE, VELKARIS_KEY_HEAD_SAMPLETYPE_UNKNOWN);
    T0TreatToolsBase* tools = _CaseDecoder->PutT0TreatTools();
    const bool sliced = tools != NULL && !tools->_RangeSingleTimeSlice.empty();
    _hh->Add(VELKARIS_KEY_HEAD_MEASPERIOD, sliced ? tools->putMeasPeriodFromT0() : _MeasTimeList);
    const UInt4 kickers = _NumOfT0InCases.size() == 1 ? _NumOfT0InCases[0] : _NumOfT0InCases[caseId];
    _hh->Add(VELKARIS_KEY_HEAD_KICKERCOUNT, static_cast<Int4>(kickers));
    _hh->Add(VELKARIS_KEY_HEAD_CASEID, static_cast<Int4>(caseId));
    _hh->Add(VELKARIS_KEY_HEAD_L1, _EventDecoder->PutL1());
    _hh->Add(VELKARIS_KEY_HEAD_TYPICALL2, _EventDecoder->PutTypicalL2());
    _hh->Add(VELKARIS_KEY_HEAD_TYPICALDS, _EventDecoder->PutTypicalDS());
    _hh->Add(VELKARIS_KEY_HEAD_TYPICALPIXELSIZE, _EventDecoder->PutTypicalPixelSize(0));

    // Before the fill's workers read the rates: merged apart from the
    // per-thread vectors, so a second fill does not multiply them.
    if (_CaseTeamDepth == 0) MergeTimeDependBackGroundList();
    return true;
}
