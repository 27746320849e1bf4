// Time-dependent background of VelkarisEventDataConverterTemplate: the
// measured and the list correction of one pixel's histogram, the rates kept
// per worker while a matrix is filled, and the list files; included by its
// header. The kernels are in VelkarisTimeDependBackGroundTools.
//
// Rates: in measured mode the worker that fills pixel p writes p's rate into
// its own vector (and clears entry p of the others, all written only by that
// worker during the fill), so the rate of p is the sum of its entries. A list
// read from a file lives in the first vector. The merge before each fill
// sums the vectors into _TimeDependBackGroundSum and leaves them as they
// are: the list correction reads the sum, saving sums the vectors afresh.
#include "reduction/conversion/VelkarisTimeDependBackGroundTools.hh"
#include "reduction/environment/VelkarisEnvironment.hh"

#include <omp.h>

// Largest pixel id of a decoder: its wiring's, where it tells it, else the
// largest id of its pixel list; -1 when it has none.
template <class D>
inline auto VelkarisDecoderMaxPixelId(D* d, int) -> decltype(static_cast<Int8>(d->PutMaxOfPixelId())) {
    const UInt4 m = d->PutMaxOfPixelId();
    return m == 0xFFFFFFFFu ? Int8(-1) : static_cast<Int8>(m);
}

template <class D>
inline Int8 VelkarisDecoderMaxPixelId(D* d, long) {
    const std::vector<UInt4> ids = d->PutPixelIdList(true);
    Int8 m = -1;
    for (size_t i = 0; i < ids.size(); ++i) m = std::max<Int8>(m, ids[i]);
    return m;
}

VELKARIS_CONV_TEMPLATE
Int8 VELKARIS_CONV::_MaxListPixelId() {
    return VelkarisDecoderMaxPixelId(_EventDecoder, 0);
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::_KickerCount(UInt4 caseId, Int4* count) const {
    if (_NumOfT0InCases.empty()) return false;
    if (_NumOfT0InCases.size() == 1) {
        *count = static_cast<Int4>(_NumOfT0InCases[0]);
        return true;
    }
    if (caseId >= _NumOfT0InCases.size()) return false;
    *count = static_cast<Int4>(_NumOfT0InCases[caseId]);
    return true;
}

VELKARIS_CONV_TEMPLATE
Double VELKARIS_CONV::TimeDependBackGroundCorrection(bool isIntensity, std::vector<Double>* tof_vec,
                                                     std::vector<Double>* hist_vec, std::vector<Double>* bg_info,
                                                     std::vector<Double>* ret) {
    if (tof_vec == NULL || hist_vec == NULL || bg_info == NULL || ret == NULL || bg_info->size() < 3 ||
        tof_vec->size() < hist_vec->size() + 1) {
        VelkarisError(_MessageTag +
                      "TimeDependBackGroundCorrection > the bins, the values and the background record do not fit");
        return 0.0;
    }
    const Double t0 = (*bg_info)[1], t1 = (*bg_info)[2];
    size_t front = 0, back = 0;
    if (!VelkarisBackGroundDroppedBins(VelkarisBackGroundCode((*bg_info)[0]), &front, &back))
        VelkarisError(_MessageTag + "TimeDependBackGroundCorrection > Substruction is failed. ");
    Double width = 0.0;
    const Double rate = VelkarisBackGroundRate(*tof_vec, *hist_vec, t0, t1, isIntensity, &width);
    // No bin starts in the region: its rate would be 0/0 and turn the whole
    // spectrum into NaN, so the pixel keeps its counts. Counts and errors
    // come in pairs: the counts' call speaks for both.
    if (!(width > 0.0) && isIntensity) {
        const UInt4 n = ++_NarrowRegionWarnings;
        if (n <= 100) {
            VelkarisWarning(_MessageTag + "TimeDependBackGroundCorrection > no bin starts in the background region " +
                            stools->DoubleToString(t0) + "-" + stools->DoubleToString(t1) +
                            ": the background is not subtracted");
        } else if (n == 101) {
            VelkarisWarning(_MessageTag + "TimeDependBackGroundCorrection > more pixels without a bin in the "
                                          "background region: not reported until the next fill");
        }
    }
    VelkarisSubtractBackGround(*tof_vec, *hist_vec, rate, isIntensity, front, back, ret);
    return rate;
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::TimeDependBackGroundCorrectionByList(bool isIntensity, std::vector<Double>* tof_vec,
                                                         std::vector<Double>* hist_vec, UInt4 pixelId, UInt4 multh,
                                                         std::vector<Double>* ret, UInt4 caseId) {
    (void)multh;
    if (tof_vec == NULL || hist_vec == NULL || ret == NULL || tof_vec->size() < hist_vec->size() + 1 ||
        _TimeDependBackGroundList == NULL || _TimeDependBackGroundList->empty()) {
        VelkarisError(_MessageTag + "TimeDependBackGroundCorrectionByList >> the bins, the values or the list do not fit");
        return false;
    }
    if (pixelId >= _TimeDependBackGroundSum.size()) {
        VelkarisError(_MessageTag + "TimeDependBackGroundCorrectionByList >> TimeDependBackGroundList is invalid.");
        return false;
    }
    Int4 kickers = 0;
    if (!_KickerCount(caseId, &kickers)) {
        VelkarisError(_MessageTag + "TimeDependBackGroundCorrectionByList >> no kicker count of case " +
                      stools->UInt4ToString(caseId));
        return false;
    }
    // A norm factor of 0 would turn every bin into NaN or infinity.
    if (!(_TimeDependBackGroundNormFactor > 0.0)) {
        VelkarisError(_MessageTag + "TimeDependBackGroundCorrectionByList >> the norm factor of the list is not positive");
        return false;
    }
    const Double f = _TimeDependBackGroundSum[pixelId] / _TimeDependBackGroundNormFactor * kickers;
    VelkarisSubtractBackGround(*tof_vec, *hist_vec, f, isIntensity, 0, 0, ret);
    return true;
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::_StoreTimeDependBackGround(UInt4 pixelId, Double rate) {
    if (_TimeDependBackGroundList == NULL || _TimeDependBackGroundList->empty()) return;
    std::vector<std::vector<Double>*>& list = *_TimeDependBackGroundList;
    const size_t mine = std::min<size_t>(static_cast<size_t>(omp_get_thread_num()), list.size() - 1);
    // Entry pixelId of every vector belongs to this worker while it fills the
    // pixel: clearing the others drops a rate an earlier fill left there.
    for (size_t t = 0; t < list.size(); ++t) {
        std::vector<Double>* v = list[t];
        if (v != NULL && pixelId < v->size()) (*v)[pixelId] = (t == mine) ? rate : 0.0;
    }
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::CorrectTimeDependBackGround(bool isIntensity, UInt4 pixelId, UInt4 caseId,
                                                std::vector<Double>* bins, std::vector<Double>* values) {
    std::vector<Double>* bg = _EventDecoder->PutTimeDependBackGroundInfo(pixelId);
    if (bg != NULL && bg->size() >= 3 && (*bg)[1] == (*bg)[2]) return;
    if (bg == NULL && !_useTimeDependBackGroundList) return;
    std::vector<Double> corrected;
    if (_useTimeDependBackGroundList) {
        if (TimeDependBackGroundCorrectionByList(isIntensity, bins, values, pixelId,
                                                 static_cast<UInt4>(omp_get_thread_num()), &corrected, caseId))
            values->swap(corrected);
        return;
    }
    const bool fits = bins != NULL && values != NULL && bg->size() >= 3 && bins->size() >= values->size() + 1;
    const Double rate = TimeDependBackGroundCorrection(isIntensity, bins, values, bg, &corrected);
    if (isIntensity) _StoreTimeDependBackGround(pixelId, rate);
    if (fits) values->swap(corrected);
}

VELKARIS_CONV_TEMPLATE
void VELKARIS_CONV::MergeTimeDependBackGroundList() {
    _NarrowRegionWarnings = 0;
    _TimeDependBackGroundSum.clear();
    if (_TimeDependBackGroundList == NULL) return;
    const std::vector<std::vector<Double>*>& list = *_TimeDependBackGroundList;
    size_t n = 0;
    for (size_t t = 0; t < list.size(); ++t)
        if (list[t] != NULL) n = std::max(n, list[t]->size());
    // A list read from a file may have grown the first vector alone: the
    // others count as 0 beyond their end.
    _TimeDependBackGroundSum.assign(n, 0.0);
    for (size_t t = 0; t < list.size(); ++t) {
        if (list[t] == NULL) continue;
        const std::vector<Double>& v = *list[t];
        for (size_t i = 0; i < v.size(); ++i) _TimeDependBackGroundSum[i] += v[i];
    }
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::ReadTimeDependBackGroundListFromFile(std::string filePath) {
    const std::string tag = _MessageTag + "LoadTimeDependBackGroundListFromFile >> ";
    VelkarisMessage(tag + "reading background from " + filePath);
    InitTimeDependBackGroundList();
    const std::string ext = filePath.size() >= 4 ? filePath.substr(filePath.size() - 4) : std::string();
    std::vector<VelkarisBackGroundEntry> entries;
    Double norm = 0.0;
    bool hasNorm = false;
    Int4 r = -1;
    if (ext == ".xml") {
        r = VelkarisReadBackGroundListXml(filePath, !VelkarisEnvGetDebugMode(), &norm, &entries);
        hasNorm = true;
    } else if (ext == ".txt") {
        r = VelkarisReadBackGroundListText(filePath, &norm, &hasNorm, &entries);
    }
    if (r != 0 || _TimeDependBackGroundList == NULL || _TimeDependBackGroundList->empty()) {
        VelkarisError(tag + "not found " + filePath);
        return false;
    }
    if (hasNorm) _TimeDependBackGroundNormFactor = norm;
    std::vector<Double>& first = *(*_TimeDependBackGroundList)[0];
    if (ext == ".xml") {
        // Only ids the wiring knows may grow the list: a stray id must not
        // allocate gigabytes.
        const Int8 maxId = _MaxListPixelId();
        UInt8 refused = 0;
        UInt4 firstRefused = 0;
        for (size_t i = 0; i < entries.size(); ++i) {
            const UInt4 p = entries[i].first;
            if (static_cast<Int8>(p) > maxId) {
                if (refused++ == 0) firstRefused = p;
                continue;
            }
            if (first.size() <= p) first.resize(static_cast<size_t>(p) + 1, 0.0);
            first[p] = entries[i].second;
        }
        if (refused > 0)
            VelkarisError(tag + std::to_string(refused) + " pixel ids above the largest pixel id " +
                          std::to_string(maxId) + " were refused (the first: " + stools->UInt4ToString(firstRefused) +
                          ")");
    } else {
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].first < first.size()) first[entries[i].first] = entries[i].second;
    }
    _useTimeDependBackGroundList = true;
    MergeTimeDependBackGroundList();
    VelkarisMessage(tag + "succeeded. ");
    return true;
}

VELKARIS_CONV_TEMPLATE
bool VELKARIS_CONV::SaveTimeDependBackGroundListToFile(std::string filePath, UInt4 caseId) {
    const std::string tag = _MessageTag + "SaveTimeDependBackGroundListToFile >> ";
    Int4 kickers = 0;
    const bool hasKickers = _KickerCount(caseId, &kickers);
    VelkarisMessage(tag + "saving background to " + filePath);
    const std::string ext = filePath.size() >= 4 ? filePath.substr(filePath.size() - 4) : std::string();
    // Without a fill there is neither a kicker count nor a measured rate.
    if (!hasKickers || _TimeDependBackGroundList == NULL || _TimeDependBackGroundList->empty() ||
        (ext != ".xml" && ext != ".txt")) {
        VelkarisError(tag + "could not save file as " + filePath);
        return false;
    }
    const std::vector<std::vector<Double>*>& list = *_TimeDependBackGroundList;
    const size_t n = list[0] == NULL ? 0 : list[0]->size();
    std::vector<Double> rates(n, 0.0);
    for (size_t t = 0; t < list.size(); ++t) {
        if (list[t] == NULL) continue;
        for (size_t i = 0; i < n && i < list[t]->size(); ++i) rates[i] += (*list[t])[i];
    }
    bool saved = false;
    if (ext == ".xml") {
        VelkarisMessage(tag + "Making background info ");
        saved = VelkarisWriteBackGroundListXml(filePath, !VelkarisEnvGetDebugMode(), kickers, rates);
    } else {
        std::pair<Double, Double> range(0.0, 0.0);
        for (size_t p = 0; p < n; ++p) {
            const std::vector<Double>* bg = _EventDecoder->PutTimeDependBackGroundInfo(static_cast<UInt4>(p));
            if (bg != NULL && bg->size() >= 3) {
                range = std::make_pair((*bg)[1], (*bg)[2]);
                break;
            }
        }
        saved = VelkarisWriteBackGroundListText(filePath, _RunNumbers, kickers, range, rates);
    }
    if (!saved) {
        VelkarisError(tag + "could not save file as " + filePath);
        return false;
    }
    VelkarisMessage(tag + "succeeded. ");
    return true;
}
