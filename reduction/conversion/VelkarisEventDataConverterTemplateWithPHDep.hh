// The converter template that splits every pixel's neutrons by pulse height:
// one TOF histogram per pixel and pulse-height range [b_r, b_r+1), for a
// single case. Slot of (pixel, range) = inner id x R + r.
//
// Only the Nodrik instance is compiled. The histograms and their bins are
// the template's (owned by it); memory grows R-fold against the plain
// converter.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERTEMPLATEWITHPHDEP_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERTEMPLATEWITHPHDEP_HH

#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"
#include "reduction/conversion/VelkarisPulseHeightTools.hh"

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#ifndef SWIG
// A pulse height has at most 14 bits, so more ranges than heights count
// nothing; the histograms of all pixels stay below the 10^8 of a grid.
static const UInt4 kMaxPHRanges = 16384u;
static const UInt8 kMaxPHHistograms = 100000000ull;
#endif

template <class Decoder, class CasesDecoder>
class VelkarisEventDataConverterTemplateWithPHDep : public VelkarisEventDataConverterTemplate<Decoder, CasesDecoder> {
public:
    typedef VelkarisEventDataConverterTemplate<Decoder, CasesDecoder> Base;

    bool _isDovrel;
    std::vector<UInt4> _PHRangeList;
    UInt4 _PHMin;
    UInt4 _PHMax;
    UInt4 _PHBin;
    // 0 until SetPulseHeightRange has made at least one range.
    UInt4 _NumOfPHRanges;

    VelkarisEventDataConverterTemplateWithPHDep()
        : Base(), _isDovrel(false), _PHMin(0), _PHMax(0), _PHBin(0), _NumOfPHRanges(0) {}

    void SetIsDovrel(bool isDovrel = false) { _isDovrel = isDovrel; }

    // Boundaries lo, lo + ph_bin, ... up to the last one not above hi (the
    // order of the two limits does not matter). A width of 0, limits that
    // hold no whole range, or more than kMaxPHRanges ranges are refused with
    // an error and leave no ranges.
    bool SetPulseHeightRange(UInt4 ph_min, UInt4 ph_max, UInt4 ph_bin) {
        _PHRangeList.clear();
        _NumOfPHRanges = 0;
        const UInt4 lo = ph_min < ph_max ? ph_min : ph_max;
        const UInt4 hi = ph_min < ph_max ? ph_max : ph_min;
        if (ph_bin == 0 || static_cast<UInt8>(hi) - lo < ph_bin) {
            VelkarisError(this->_MessageTag + "SetPulseHeightRange >> no range of width " + std::to_string(ph_bin) +
                          " between " + std::to_string(lo) + " and " + std::to_string(hi));
            return false;
        }
        // Every pixel gets one histogram per range: the count is bounded
        // before any list or histogram is made.
        const UInt8 ranges = (static_cast<UInt8>(hi) - lo) / ph_bin;
        if (ranges > kMaxPHRanges) {
            VelkarisError(this->_MessageTag + "SetPulseHeightRange >> " + std::to_string(ranges) +
                          " ranges of width " + std::to_string(ph_bin) + " exceed " + std::to_string(kMaxPHRanges));
            return false;
        }
        for (UInt8 v = lo; v <= hi; v += ph_bin) _PHRangeList.push_back(static_cast<UInt4>(v));
        _PHMin = lo;
        _PHMax = _PHRangeList.back();
        _PHBin = ph_bin;
        _NumOfPHRanges = static_cast<UInt4>(_PHRangeList.size() - 1);
        return true;
    }

    // pixels x ranges histograms for one case, each with its pixel's bins.
    // Refused (error) before SetPulseHeightRange, and beyond
    // kMaxPHHistograms histograms; a second call makes the same layout again.
    // Hides the template's SetHistAllocation(UInt4) on purpose: it would not make the range histograms.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void SetHistAllocation() {
        if (_NumOfPHRanges == 0) {
            VelkarisError(this->_MessageTag + "SetHistAllocation >> SetPulseHeightRange must be done first");
            return;
        }
        Decoder* dec = this->_EventDecoder;
        const UInt4 R = _NumOfPHRanges;
        const UInt8 slots = static_cast<UInt8>(dec->PutNumOfInnerPixels()) * R;
        if (slots > kMaxPHHistograms) {
            VelkarisError(this->_MessageTag + "SetHistAllocation >> " + std::to_string(slots) +
                          " histograms (pixels x pulse-height ranges) exceed " + std::to_string(kMaxPHHistograms));
            return;
        }
        dec->SetNumOfThreadSlots(this->_NumOfMulTh);
        this->AllocateGslHist(static_cast<UInt4>(slots), 1);
        const std::vector<UInt4> pixels = dec->PutPixelIdList(true);
        for (size_t i = 0; i < pixels.size(); ++i) {
            const UInt4 innerId = dec->ConvertPixelIdToInnerId(pixels[i]);
            const std::vector<Double> bins = dec->PutHistBin(pixels[i]);
            for (UInt4 r = 0; r < R; ++r) this->SetHistBin(innerId * R + r, bins);
        }
        this->InitTimeDependBackGroundList();
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    virtual void Increment(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum,
                           std::vector<Double>* Offset, std::vector<UInt4>* Case) {
        Decoder* dec = this->_EventDecoder;
        VelkarisSlotAdder slots(this->_gslHist, this->_CountSlots, this->_CountSlotsActive, ThNum);
        const UInt4 R = _NumOfPHRanges;
        const UInt4 inner = dec->Decoder::PutNumOfInnerPixels();
        VelkarisForEachCasedNeutron(
            dec, this->_CaseDecoder, daqId, moduleNo, data, size, this->_EventSize, ThNum, Offset, Case,
            [&](const UChar* rec, UInt4 pixelId, Double tof, UInt4 caseId) {
                const UInt4 innerId = dec->Decoder::ConvertPixelIdToInnerId(pixelId);
                // One case only: every case but 1 lies beyond the decoder's pixels.
                const UInt8 g = static_cast<UInt8>(this->_NumOfInnerPixels) * (caseId - 1) + innerId;
                if (innerId >= inner || g + 1 > inner) {
                    std::cout << (this->_MessageTag + " Increment : histId is too large; histId(size)=" +
                                  std::to_string(g) + "(" + std::to_string(inner) + ")\n")
                              << std::flush;
                    return;
                }
                const UInt4 p = VelkarisNodrikPulseHeight(rec, _isDovrel);
                if (p < _PHMin || p >= _PHMax) return;
                const UInt8 slot = g * R + (p - _PHMin) / _PHBin;
                if (slot >= slots.Size()) {
                    std::cout << "#### HistId is Over " << slot << " (" << slots.Size() << ")" << std::endl;
                    return;
                }
                const Double w = dec->Decoder::CalcIncrementVal(&tof, &pixelId);
                slots.Add(slot, tof, w);
            });
    }

private:
    VelkarisEventDataConverterTemplateWithPHDep(const VelkarisEventDataConverterTemplateWithPHDep&);
    VelkarisEventDataConverterTemplateWithPHDep& operator=(const VelkarisEventDataConverterTemplateWithPHDep&);
};

#ifndef SWIG
extern template class VelkarisEventDataConverterTemplateWithPHDep<VelkarisNodrikEventDecoderBase,
                                                                  VelkarisEventCasesDecoderTrig>;
#endif

#endif
