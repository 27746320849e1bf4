// What the two pulse-height converters share: the walk over a frame's
// neutrons with their cases, and the addition of one neutron to a histogram
// slot (through the worker's count views when it has them).
#ifndef VELKARIS_VELKARISPULSEHEIGHTTOOLS_HH
#define VELKARIS_VELKARISPULSEHEIGHTTOOLS_HH

#include "core/ElementContainerMatrix.hh"
#include "core/GslHistogram.hh"
#include "reduction/conversion/VelkarisCountSlot.hh"
#include "reduction/conversion/VelkarisNodrikMatrixTools.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <cmath>
#include <string>
#include <vector>

// Calls on(rec, pixelId, tof, caseId) for every neutron of size records at
// data (es bytes each) that has a case and a finite TOF. Case: the frame's
// case list (null: case 1; one entry: that case; else by TOF).
template <class Decoder, class CasesDecoder, class OnNeutron>
void VelkarisForEachCasedNeutron(Decoder* dec, CasesDecoder* cases, UInt4 daqId, UInt4 moduleNo, const UChar* data,
                                 UInt4 size, UInt4 es, UInt4 ThNum, std::vector<Double>* Offset,
                                 std::vector<UInt4>* Case, OnNeutron on) {
    dec->Decoder::ClearPrevT0Event(ThNum);
    const UInt4 fixedCase = (Case == NULL) ? 1 : (Case->size() == 1 ? (*Case)[0] : 0);
    const bool caseByTof = Case != NULL && Case->size() != 1;
    for (UInt4 i = 0; i < size; ++i) {
        const UChar* rec = data + static_cast<size_t>(i) * es;
        UInt4 pixelId = 0;
        Double tof = 0.0;
        const UInt4 r = dec->Decoder::DecodeEventData(daqId, moduleNo, rec, &pixelId, &tof, Offset, ThNum);
        if (!dec->Decoder::IsNeutronEvent(r)) continue;
        const UInt4 caseId = caseByTof ? cases->GetCaseFromTof(pixelId, &tof, Case) : fixedCase;
        if (caseId == 0 || !std::isfinite(tof)) continue;
        on(rec, pixelId, tof, caseId);
    }
}

// One worker's way into the histogram slots during an Increment: its count
// views when they are active and cover every slot, else the histograms.
class VelkarisSlotAdder {
public:
    VelkarisSlotAdder(std::vector<GslHistogram*>* hists, std::vector<VelkarisCountSlotTable>& views, bool active,
                      UInt4 thread)
        : _Hists(hists), _Size(hists != NULL ? hists->size() : 0), _Table(NULL), _Views(NULL), _Thread(thread) {
        if (active && thread < views.size() && views[thread].Size() == _Size) {
            _Table = &views[thread];
            _Views = _Table->Slots();
        }
    }
    size_t Size() const { return _Size; }
    // w into the bin of x of a slot below Size(); false when the slot has no
    // histogram or x lies outside its bins.
    bool Add(size_t slot, Double x, Double w) {
        if (_Views != NULL) {
            VelkarisCountSlot& view = _Views[slot];
            if (!_Table->IsMade(view)) _Table->Make(view);
            Double* bin = VelkarisBinOf(view, x);
            if (bin == NULL) return false;
            // While the team counts into one set, the bin's owner adds.
            if (VelkarisCountSink* sink = _Table->Sink())
                sink->Put(slot, bin, w);
            else
                *bin += w;
            return true;
        }
        GslHistogram* h = (*_Hists)[slot];
        return h != NULL && h->Increment(x, _Thread, w) == 0;
    }

private:
    std::vector<GslHistogram*>* _Hists;
    size_t _Size;
    VelkarisCountSlotTable* _Table;
    VelkarisCountSlot* _Views;
    UInt4 _Thread;
};

#endif
