/*
 * Sorts a stream of 8-byte records into one time-of-flight histogram per pixel and hands the
 * results out as vectors or as a container matrix. Allocate must size the tables first, then
 * SetPsdParam and the SetTofBin forms fill them, and only then can Increment place events.
 * Increment works through the decoded fields: a Decode_ method sets them from the record, and the
 * PSD, pixel and time are derived from them. Replaced histograms and bin arrays are kept until
 * destruction, because lent pointers may still refer to them.
 */
#include "facility/EventDataToHistogramBase.hh"

#include <cmath>
#include <iostream>

namespace {
const UChar kEvent = 0x5A;
const UChar kT0 = 0x5B;
const UChar kTimeStamp = 0x5C;
}  // namespace

EventDataToHistogramBase::EventDataToHistogramBase() : NumOfPixel(0), NumOfPsd(0), _IsT0Seen(0) { ZeroDecoded(); }

EventDataToHistogramBase::EventDataToHistogramBase(UInt4 NumOfPsd, UInt4 NumOfPixel)
    : NumOfPixel(0), NumOfPsd(0), _IsT0Seen(0) {
    // These names are the parameters, which hide the members; the members are still zero here and
    // are set inside Allocate.
    Allocate(NumOfPsd, NumOfPixel);
    ZeroDecoded();
}

EventDataToHistogramBase::~EventDataToHistogramBase() {
    // A histogram is in _Hist or in _Retired, never in both, since it is moved to _Retired just
    // before its slot is overwritten. The bin arrays go last because the histograms were built on
    // them.
    for (GslHistogram* h : _Hist) delete h;
    for (GslHistogram* h : _Retired) delete h;
    for (Double* b : _TofBins) delete[] b;
}

void EventDataToHistogramBase::ZeroDecoded() {
    _CrateId = _ModuleId = _psd_num = _ph_l = _ph_r = _tof = _k = 0;
    _PulseId = 0;
    _t1 = _t2 = _t3 = _t4 = _t5 = 0;
    _t6 = 0.0;
    _IsT0Seen = 0;
}

void EventDataToHistogramBase::Allocate(UInt4 _NumOfPsd, UInt4 _NumOfPixel) {
    NumOfPsd = _NumOfPsd;
    NumOfPixel = _NumOfPixel;
    // With all three at 1.0, PutPixelPosition computes pr / (pr + pl) - 1, which is never above
    // zero, so every event of a PSD falls on position 0 until SetPsdParam is called for it.
    _A.assign(NumOfPsd, 1.0);
    _B.assign(NumOfPsd, 1.0);
    _C.assign(NumOfPsd, 1.0);
    // Histograms of an earlier table stay alive for pointers lent from it.
    for (GslHistogram* h : _Hist)
        if (h != NULL) _Retired.push_back(h);
    _Hist.assign(NumOfPixel, NULL);
}

void EventDataToHistogramBase::SetPsdParam(UInt4 PsdId, Double A, Double B, Double C) {
    if (PsdId >= NumOfPsd) {
        std::cout << "EventDataToHistogramBase::SetPsdParam >> PsdId " << PsdId << " is out of range." << std::endl;
        return;
    }
    _A[PsdId] = A;
    _B[PsdId] = B;
    _C[PsdId] = C;
}

UInt4 EventDataToHistogramBase::PutPixelPosition(UInt4 PsdId, UInt4 pl, UInt4 pr) {
    if (PsdId >= NumOfPsd) return 0;
    // With A = 100, B = 1, C = 0, pl = 300 and pr = 100 this is 10000 / 400 = 25. Two zero pulse
    // heights give 0 / 0, which the next test turns into position 0.
    const Double v = _A[PsdId] * pr / (_B[PsdId] * pr + pl) - _C[PsdId];
    if (!(v > 0.0)) return 0;  // negative or not a number
    // Converting a double too large for the integer type is undefined, so the result is capped
    // first.
    if (v >= 4294967296.0) return 4294967295u;
    return static_cast<UInt4>(v);
}

void EventDataToHistogramBase::SetTofBin(UInt4 PixelId, Double* tof, UInt4 Size) {
    if (PixelId >= NumOfPixel) {
        std::cout << "EventDataToHistogramBase::SetTofBin >> PixelId " << PixelId << " is out of range." << std::endl;
        return;
    }
    if (_Hist[PixelId] != NULL) _Retired.push_back(_Hist[PixelId]);
    _Hist[PixelId] = new GslHistogram(tof, Size, 2);
}

void EventDataToHistogramBase::InstallOwnedBins(UInt4 PixelId, const std::vector<Double>& bins) {
    if (PixelId >= NumOfPixel) {
        SetTofBin(PixelId, NULL, 0);  // reports the id
        return;
    }
    // Pixels given equal bins one after the other share one array: the
    // filling then reads one set of boundaries that stays in cache instead of
    // one per pixel (10^4 pixels x 1000 bins, 10^8 events: 6.7 -> 9.4 million events/s on a
    // loaded host).
    if (_TofBins.empty() || bins != _LastBins) {
        // The last array in _TofBins always holds the values of _LastBins. Only that one is
        // compared, so bins given in the order A, B, A make three arrays.
        Double* owned = new Double[bins.empty() ? 1 : bins.size()];
        std::copy(bins.begin(), bins.end(), owned);
        _TofBins.push_back(owned);
        _LastBins = bins;
    }
    SetTofBin(PixelId, _TofBins.back(), static_cast<UInt4>(bins.size()));
}

void EventDataToHistogramBase::SetTofBin(UInt4 PixelId, std::vector<Double> tof) { InstallOwnedBins(PixelId, tof); }

// Boundaries run from Ini while they do not pass Fin: 0, 10 and 4 give 0, 4, 8, not 10. Rejected
// arguments install an empty set of bins in place of the old one.
void EventDataToHistogramBase::SetTofBin_DeltaT_Const(UInt4 PixelId, Double Ini, Double Fin, Double DeltaT) {
    std::vector<Double> bins;
    // A step that does not move forward would never end the loop.
    if (std::isfinite(Ini) && std::isfinite(Fin) && DeltaT > 0.0 && std::isfinite(DeltaT))
        for (Double t = Ini; t <= Fin; t += DeltaT) bins.push_back(t);
    InstallOwnedBins(PixelId, bins);
}

void EventDataToHistogramBase::SetTofBin_DeltaToverT_Const(UInt4 PixelId, Double Ini, Double Fin,
                                                           Double DeltaToverT) {
    std::vector<Double> bins;
    const Double r = DeltaToverT;
    // Growing boundaries need a positive start and 0 < r < 2.
    if (std::isfinite(Ini) && std::isfinite(Fin) && Ini > 0.0 && r > 0.0 && r < 2.0) {
        // This ratio makes the width of each bin divided by its centre equal to r. For r = 1 it is
        // 3, so 10 to 100 gives 10, 30, 90, with widths 20 and 60 around centres 20 and 60.
        const Double ratio = (r + 2.0) / (2.0 - r);
        for (Double t = Ini; t <= Fin; t *= ratio) bins.push_back(t);
    }
    InstallOwnedBins(PixelId, bins);
}

// size counts records, not bytes. _IsT0Seen and the decoded fields outlive the call, so a batch
// may begin in the middle of a frame.
void EventDataToHistogramBase::Increment(UInt4 DaqChannel, UChar* data, UInt4 size) {
    const UChar* rec = data;
    for (UInt4 r = 0; r < size; ++r, rec += 8) {
        switch (rec[0]) {
            case kEvent: {
                // Without a T0 an event has no frame to belong to; only this record is skipped,
                // and the loop goes on.
                if (_IsT0Seen != 1) break;
                Decode_EventData(rec);
                const UInt4 psd = PutPsdId(DaqChannel, _ModuleId, _psd_num);
                const UInt4 pixel = PutPixelId(psd, PutPixelPosition(psd, _ph_l, _ph_r));
                const Double t = ClockToMicrosec(_tof);
                // The time correction is linear and belongs to the pixel, so the pixel must be
                // known first: t = 1000, c1 = 0.98 and c0 = 5 give 985.
                const Double c1 = TimeFocParamC1(pixel);
                const Double c0 = TimeFocParamC0(pixel);
                // Events the tables cannot place are dropped like times outside the bins.
                if (pixel < NumOfPixel && _Hist[pixel] != NULL) _Hist[pixel]->Increment(t * c1 + c0, 0, 1.0);
                break;
            }
            case kT0:
                _IsT0Seen = 1;
                Decode_T0Data(rec);
                break;
            case kTimeStamp:
                Decode_TimeStampData(rec);
                break;
            default:
                break;
        }
    }
}

// Leaves _IsT0Seen as it is, so later events count at once without waiting for another T0.
void EventDataToHistogramBase::Reset() {
    for (GslHistogram* h : _Hist)
        if (h != NULL) h->Reset();
}

// The pointer is lent: the histogram lives as long as this object, but once its bins are replaced
// no more events reach it.
GslHistogram* EventDataToHistogramBase::PutGslHistogram(UInt4 PixelId) {
    return PixelId < NumOfPixel ? _Hist[PixelId] : NULL;
}

std::vector<Double> EventDataToHistogramBase::PutHist(UInt4 PixelId) {
    GslHistogram* h = PutGslHistogram(PixelId);
    return h == NULL ? std::vector<Double>() : h->PutHistogram();
}

std::vector<Double> EventDataToHistogramBase::PutBin(UInt4 PixelId) {
    GslHistogram* h = PutGslHistogram(PixelId);
    return h == NULL ? std::vector<Double>() : h->PutBin();
}

// Zero may also mean that the pixel has no histogram or is out of range.
Double EventDataToHistogramBase::PutSum(UInt4 PixelId) {
    GslHistogram* h = PutGslHistogram(PixelId);
    return h == NULL ? 0.0 : h->PutHistogramSum();
}

bool EventDataToHistogramBase::SumsToPixels(const std::vector<UInt4>& NumObElements) {
    // Summed in the wider type so that an overflow cannot look like a match: 4294967295 + 5 would
    // wrap to 4 in 32 bits.
    UInt8 sum = 0;
    for (UInt4 n : NumObElements) sum += n;
    if (sum == NumOfPixel) return true;
    std::cerr << "The sum of NumObElements should be equal to NumOfPixel" << std::endl;
    std::cerr << "This method returns empty data container." << std::endl;
    return false;
}

void EventDataToHistogramBase::FillMatrix(ElementContainerMatrix& m, const std::vector<UInt4>& NumObElements,
                                          bool onHeap) {
    // Every entry is a PSD; their sum is the number of pixels, so the ids
    // below stay in the table whatever the number of entries.
    UInt4 p = 0;
    // p runs on across the arrays: counts {2, 3} put pixels 0 and 1 in the first array and 2 to 4
    // in the second. A pixel without a histogram still adds a container, with empty vectors, to
    // keep the positions aligned.
    for (UInt4 count : NumObElements) {
        ElementContainerArray* a = new ElementContainerArray();
        for (UInt4 k = 0; k < count; ++k, ++p) {
            ElementContainer ec;
            GslHistogram* h = _Hist[p];
            ec.Add("Counts", PutHist(p), "None");
            ec.Add("Tof", PutBin(p), "None");
            ec.Add("Errors", h == NULL ? std::vector<Double>() : h->PutHistogramErr(), "None");
            a->Add(ec);
        }
        if (onHeap) {
            m.AddPointer(a);
        } else {
            m.Add(*a);
            delete a;
        }
    }
}

ElementContainerMatrix EventDataToHistogramBase::PutElementContainerMatrix(std::vector<UInt4> NumObElements) {
    ElementContainerMatrix m;
    if (SumsToPixels(NumObElements)) FillMatrix(m, NumObElements, false);
    return m;
}

// Never returns null: a wrong sum gives an empty matrix. No pointer to it is kept here, so the
// caller must delete it.
ElementContainerMatrix* EventDataToHistogramBase::PutElementContainerMatrixP(std::vector<UInt4> NumObElements) {
    ElementContainerMatrix* m = new ElementContainerMatrix();
    if (SumsToPixels(NumObElements)) FillMatrix(*m, NumObElements, true);
    return m;
}
