// The converter template with a pulse-height spectrum per detector: every
// neutron that lands in its pixel's TOF histogram also adds one count to
// channel p (its pulse height) of its detector's spectrum.
//
// Spectra are kept per worker thread (store[thread][detId][channel]), so
// counting needs neither locks nor atomics; they are summed on request,
// in the caller's thread. The converter owns the store. Only the Nodrik
// instance is compiled.
//
// SetHistAllocation() (no argument) makes the store; the template's
// SetHistAllocation(UInt4) does not.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERTEMPLATEWITHPH_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERTEMPLATEWITHPH_HH

#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"
#include "reduction/conversion/VelkarisPulseHeightTools.hh"

#include <cmath>
#include <iostream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

template <class Decoder, class CasesDecoder>
class VelkarisEventDataConverterTemplateWithPH : public VelkarisEventDataConverterTemplate<Decoder, CasesDecoder> {
public:
    typedef VelkarisEventDataConverterTemplate<Decoder, CasesDecoder> Base;

    // Owned: per thread, per detector id, one count per channel.
    std::vector<std::vector<std::vector<Int4>*>*>* _PulseHeightStore;
    UInt4 _MaxOfChannels;
    bool _isDovrel;

    VelkarisEventDataConverterTemplateWithPH()
        : Base(), _PulseHeightStore(new std::vector<std::vector<std::vector<Int4>*>*>()),
          _MaxOfChannels(10000), _isDovrel(false) {}
    ~VelkarisEventDataConverterTemplateWithPH() {
        _FreeStore();
        delete _PulseHeightStore;
        _PulseHeightStore = NULL;
    }

    // Takes effect at the next SetHistAllocation().
    void SetMaxOfChannels(UInt4 max_channel = 4096) { _MaxOfChannels = max_channel; }
    void SetIsDovrel(bool isDovrel = false) { _isDovrel = isDovrel; }

    // Histograms and bins as the template's allocation with the thread count
    // kept, then a zero spectrum of _MaxOfChannels channels per thread and
    // detector id 0 .. MaxDetId.
    // Hides the template's SetHistAllocation(UInt4) on purpose: it would not make the spectra.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Woverloaded-virtual"
#endif
    void SetHistAllocation() {
        this->_EventDecoder->SetNumOfThreadSlots(this->_NumOfMulTh);
        this->AllocateGslHist(0, 0);
        this->SetHistBin();
        _FreeStore();
        const UInt4 maxDet = _MaxDetId();
        const size_t dets = maxDet == 0xFFFFFFFFu ? 0 : static_cast<size_t>(maxDet) + 1;
        try {
            for (UInt4 t = 0; t < this->_NumOfMulTh; ++t) {
                std::vector<std::vector<Int4>*>* perDet = new std::vector<std::vector<Int4>*>(dets, NULL);
                _PulseHeightStore->push_back(perDet);
                for (size_t d = 0; d < dets; ++d) (*perDet)[d] = new std::vector<Int4>(_MaxOfChannels, 0);
            }
        } catch (const std::bad_alloc&) {
            _FreeStore();
            VelkarisError(this->_MessageTag + "SetHistAllocation >> not enough memory for the pulse-height spectra");
        }
        this->InitTimeDependBackGroundList();
    }
#if defined(__clang__)
#pragma clang diagnostic pop
#endif

    virtual void Increment(UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum,
                           std::vector<Double>* Offset, std::vector<UInt4>* Case);

    // The spectrum of det_id summed over the threads; zeros (with a report)
    // for an unknown detector, before SetHistAllocation() or when the
    // channel count was raised after it.
    std::vector<Int4> PutPulseHeight(UInt4 det_id);

protected:
    UInt4 _MaxDetId() const {
        const WiringInfoEditorNodrik* w = this->_EventDecoder->_wirInfo;
        return w == NULL ? 0xFFFFFFFFu : w->MaxDetId;
    }
    void _FreeStore() {
        for (size_t t = 0; t < _PulseHeightStore->size(); ++t) {
            std::vector<std::vector<Int4>*>* perDet = (*_PulseHeightStore)[t];
            if (perDet == NULL) continue;
            for (size_t d = 0; d < perDet->size(); ++d) delete (*perDet)[d];
            delete perDet;
        }
        _PulseHeightStore->clear();
    }

private:
    VelkarisEventDataConverterTemplateWithPH(const VelkarisEventDataConverterTemplateWithPH&);
    VelkarisEventDataConverterTemplateWithPH& operator=(const VelkarisEventDataConverterTemplateWithPH&);
};

template <class Decoder, class CasesDecoder>
void VelkarisEventDataConverterTemplateWithPH<Decoder, CasesDecoder>::Increment(
    UInt4 daqId, UInt4 moduleNo, const UChar* data, UInt4 size, UInt4 ThNum, std::vector<Double>* Offset,
    std::vector<UInt4>* Case) {
    Decoder* dec = this->_EventDecoder;
    VelkarisSlotAdder slots(this->_gslHist, this->_CountSlots, this->_CountSlotsActive, ThNum);
    // Out of range raises: the frame stops and PreIncrement reports it.
    std::vector<std::vector<Int4>*>& spectra = *_PulseHeightStore->at(ThNum);
    const UInt4 channels = _MaxOfChannels;
    const bool dovrel = _isDovrel;
    VelkarisForEachCasedNeutron(
        dec, this->_CaseDecoder, daqId, moduleNo, data, size, this->_EventSize, ThNum, Offset, Case,
        [&](const UChar* rec, UInt4 pixelId, Double tof, UInt4 caseId) {
            const UInt4 innerId = dec->Decoder::ConvertPixelIdToInnerId(pixelId);
            const UInt8 histId = static_cast<UInt8>(this->_NumOfInnerPixels) * (caseId - 1) + innerId;
            if (innerId >= this->_NumOfInnerPixels || histId >= slots.Size()) {
                std::cout << (this->_MessageTag + " Increment : histId is too large; histId(size)=" +
                              std::to_string(histId) + "(" + std::to_string(slots.Size()) + ")\n")
                          << std::flush;
                return;
            }
            const Double w = dec->Decoder::CalcIncrementVal(&tof, &pixelId);
            // Only a neutron inside its pixel's bins joins the spectrum.
            if (!slots.Add(histId, tof, w)) return;
            const UInt4 p = VelkarisNodrikPulseHeight(rec, dovrel);
            if (p >= channels) return;
            const UInt4 detId = dec->Decoder::ConvertPixelIdToDetId(pixelId);
            std::vector<Int4>* counts = spectra.at(detId);
            if (counts == NULL) throw std::out_of_range("no spectrum of this detector");
            ++counts->at(p);
        });
}

template <class Decoder, class CasesDecoder>
std::vector<Int4> VelkarisEventDataConverterTemplateWithPH<Decoder, CasesDecoder>::PutPulseHeight(UInt4 det_id) {
    std::vector<Int4> result(_MaxOfChannels, 0);
    if (_PulseHeightStore->empty()) {
        VelkarisError("VelkarisEventDataConverterTemplatePH::PutPulseHeight >> no spectra: SetHistAllocation() "
                      "must be done first");
        return result;
    }
    const size_t dets = (*_PulseHeightStore)[0]->size();
    if (det_id >= dets) {
        std::cout << "VelkarisEventDataConverterTemplatePH::PutPulseHeight >> detId is invalid(" << det_id << ":"
                  << dets << ")" << std::endl;
        return result;
    }
    for (size_t t = 0; t < _PulseHeightStore->size(); ++t) {
        const std::vector<Int4>* counts = (*(*_PulseHeightStore)[t])[det_id];
        if (counts == NULL || counts->size() < _MaxOfChannels) {
            VelkarisError("VelkarisEventDataConverterTemplatePH::PutPulseHeight >> the spectra hold " +
                          std::to_string(counts == NULL ? 0 : counts->size()) + " channels, not " +
                          std::to_string(_MaxOfChannels) + ": SetHistAllocation() must be done again");
            return std::vector<Int4>(_MaxOfChannels, 0);
        }
        for (UInt4 c = 0; c < _MaxOfChannels; ++c) result[c] += (*counts)[c];
    }
    return result;
}

#ifndef SWIG
extern template class VelkarisEventDataConverterTemplateWithPH<VelkarisNodrikEventDecoderBase,
                                                               VelkarisEventCasesDecoderTrig>;
#endif

#endif
