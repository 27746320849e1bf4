// Counting of a block of VelkarisEventDataConverterReadoutTemplate; included
// by its header.
//
// A readout module spreads its events evenly over thousands of pixels of
// 2,000 bins, hundreds of megabytes of histograms per case, so nearly every
// event's bin is a cache miss, and a copy of them per worker doubled the
// memory to fault in (a quarter of a two-thread run with 3 cases went to
// clearing pages). The team therefore counts into one copy, in rounds, as
// the converter template does: each worker decodes its share of a round's
// frames into the addresses of their bins, sorted by the worker that owns
// the bin (VelkarisCountSink); then each worker adds the events of its own
// bins, from every worker's share in frame order, so every bin still gets
// its events in record order. The addresses are known before the bins are
// touched, so they are fetched well ahead.
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "facility/YxaPhysicalConstants.hh"

namespace velkaris_readout_detail {

// Records of a round per worker: its addresses (4 MB a worker and owner)
// stay far smaller than the block.
const size_t kRoundRecords = size_t(1) << 19;

// One worker's decoded events of a round, by owner (the converter's sink).
struct CountBatch {
    VelkarisCountSink sink;
    // By histogram id, for one pass: the bins of the slot's copy 0 when its
    // edges are those of the pass's first slot with bins (all of them, with
    // one binning), kOther when not, null before the slot is reached.
    std::vector<Double*> shared;
};

// Marks a slot of another binning in CountBatch::shared.
inline Double* OtherBinning() { return reinterpret_cast<Double*>(static_cast<uintptr_t>(1)); }

// The bin of x in bins of the common binning c, as VelkarisBinOf finds it.
// Edges of even width often fail VelkarisEdgesAreEven when n / span is not
// a binary fraction (2,000 bins of 20 us: 0.05), and then the guess is one
// off for times right on an edge (a twentieth of whole-microsecond times):
// the neighbour is tried before bisecting.
inline Double* SharedBinOf(const VelkarisCountSlot& c, Double* bins, Double x) {
    if (!(x >= c.lo && x < c.hi)) return NULL;
    size_t i = VelkarisGuessBin(c, x);
    if (!c.even) {
        if (x < c.edge[i]) {
            i = (i > 0 && x >= c.edge[i - 1]) ? i - 1 : VelkarisFindBin(c.edge, c.n, x);
        } else if (!(x < c.edge[i + 1])) {
            // x < edge[n], so i + 1 < n here.
            i = (x < c.edge[i + 2]) ? i + 1 : VelkarisFindBin(c.edge, c.n, x);
        }
    }
    return bins + i;
}

// The least time of flight whose ticks (tof / clock, the filter's
// division) reach `start`: as division by a positive constant never
// decreases, ticks >= start exactly when tof >= it. False when not found
// within a few steps of the product (then the caller divides).
inline bool TicksThreshold(UInt4 start, Double clock, Double* at) {
    const Double S = static_cast<Double>(start);
    const Double inf = std::numeric_limits<Double>::infinity();
    Double t = S * clock;
    int steps = 0;
    if (t / clock >= S) {
        for (Double d = std::nextafter(t, -inf); d / clock >= S; d = std::nextafter(t, -inf)) {
            t = d;
            if (++steps > 64) return false;
        }
    } else {
        while (!(t / clock >= S)) {
            t = std::nextafter(t, inf);
            if (++steps > 64) return false;
        }
    }
    *at = t;
    return true;
}

// KwistelCaseOf without the division per event: `at` holds the pairs'
// TicksThreshold.
inline UInt4 CaseOfThresholds(Double tof, const UInt4* L, const Double* at, size_t pairs) {
    for (size_t k = pairs; k > 0; --k)
        if (tof >= at[k - 1]) return L[2 * k - 2];
    return 0;
}

// First frame of every round, closed by the number of frames: rounds of
// about `records` records (a larger frame is a round of its own).
inline std::vector<Int8> RoundStarts(const std::vector<UInt8>& T0, Int8 frames, size_t records) {
    std::vector<Int8> r(1, 0);
    for (Int8 j = 0; j < frames; ++j)
        if (T0[static_cast<size_t>(j) + 1] - T0[static_cast<size_t>(r.back())] >= records) r.push_back(j + 1);
    if (r.back() != frames) r.push_back(frames);
    return r;
}

// Whether the decoder keeps the base's constant weight of 1.
template <class D>
struct HasUnitWeight
    : std::is_same<decltype(&D::CalcIncrementVal), Double (VelkarisNeutronEventDecoderBase::*)(Double*, UInt4*)> {};

}  // namespace velkaris_readout_detail

VELKARIS_RO_TEMPLATE
void VELKARIS_RO::PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table,
                               std::vector<Double> ClockTable, std::vector<std::vector<UInt4>*>* CaseTable) {
    using namespace velkaris_readout_detail;
    // A family with its own per-record step counts through it.
    if (!_CountsInBatches()) {
        Base::PreIncrement(daqId, moduleNo, data, T0Table, ClockTable, CaseTable);
        return;
    }
    const std::string& mtag = this->_MessageTag;
    if (T0Table.size() < 2) return;
    if (ClockTable.size() < T0Table.size()) {
        VelkarisError(mtag + "PreIncrement >> Invalid size between T0Table and ClockTable");
        return;
    }
    if (this->_gslHist == NULL || this->_gslHist->empty()) {
        VelkarisError(mtag + "PreIncrement >> no histograms: SetHistAllocation must be done first");
        return;
    }
    const size_t s = ClockTable.size() - T0Table.size();
    const bool useCases = CaseTable != NULL && !CaseTable->empty();
    const UInt4 team = this->_TeamSize();
    Decoder* dec = this->_EventDecoder;
    dec->SetNumOfThreadSlots(team);
    const Int8 frames = static_cast<Int8>(T0Table.size()) - 1;
    const Double frameLength = dec->_MicroSec_Par_Frame;
    const size_t numOffsets = std::max<size_t>(this->_NumOfFrameOffsets, 3);
    const UInt8 es = this->_EventSize;
    const Double* F = ClockTable.data();
    const size_t numSlots = this->_gslHist->size();
    const bool weighted = !HasUnitWeight<Decoder>::value;
    const bool inlineCases = velkaris_conversion_detail::IsKwistelCases<CasesDecoder>::value &&
                             this->_CaseDecoder->PutL2OfPixel().empty();
    const UInt4 inner = this->_NumOfInnerPixels;
    const Double clock = YXA_NODRIK_CLOCK_MICROSEC;

    velkaris_conversion_detail::DecodingPass<Decoder> pass(dec);
    GslHistogram* const* hists = this->_gslHist->data();
    this->_CountSlots.resize(std::max<size_t>(this->_CountSlots.size(), team));
    if (_CountBatches.size() < team) _CountBatches.resize(team);
    const std::vector<Int8> rounds = RoundStarts(T0Table, frames, kRoundRecords * team);
#pragma omp parallel num_threads(team)
    {
        const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
        const UInt4 T = static_cast<UInt4>(omp_get_num_threads());
        // Every worker's views are of copy 0, the one copy counted into.
        VelkarisCountSlotTable& table = this->_CountSlots[th];
        table.Begin(hists, numSlots, 0);
        VelkarisCountSlot* views = table.Slots();
        CountBatch& batch = _CountBatches[th];
        batch.shared.assign(numSlots, NULL);
        Double** shared = batch.shared.data();
        VelkarisCountSlot common = VelkarisCountSlot();
        bool hasCommon = false;
        std::vector<Double> offset(numOffsets, 0.0);
        std::vector<Double> caseAt;
        for (size_t r = 0; r + 1 < rounds.size(); ++r) {
            // The worker's frames of the round: an equal share, in order.
            const Int8 r0 = rounds[r], nf = rounds[r + 1] - rounds[r];
            const Int8 j0 = r0 + nf * th / T, j1 = r0 + nf * (th + 1) / T;
            batch.sink.Begin(T);
            for (Int8 j = j0; j < j1; ++j) {
                try {
                    std::fill(offset.begin(), offset.end(), 0.0);
                    const size_t g = s + static_cast<size_t>(j);
                    offset[1] = F[g];
                    if (j == 0) {
                        offset[2] = (s > 0) ? F[g] + F[g - 1] : F[g];
                    } else if (j == 1) {
                        offset[2] = F[g] + F[g - 1];
                    } else {
                        // A gap longer than a frame means a missing pulse.
                        offset[2] = (offset[1] > frameLength + 1000.0) ? offset[1] : F[g] + F[g - 1];
                    }
                    std::vector<UInt4>* Case = useCases ? CaseTable->at(static_cast<size_t>(j)) : NULL;
                    // The case of a frame is looked up once; only a frame whose
                    // case changes within it asks per event.
                    const UInt4 fixedCase = (Case == NULL) ? 1 : (Case->size() == 1 ? (*Case)[0] : 0);
                    const bool caseByTof = Case != NULL && Case->size() != 1;
                    const UInt4* caseList = caseByTof ? Case->data() : NULL;
                    const size_t casePairs = caseByTof ? Case->size() / 2 : 0;
                    // The trigger filter's rule compares ticks (a division per
                    // event, an eighth of a 3-case run); the starts as times of
                    // flight give the same case.
                    bool byThresholds = caseByTof && inlineCases;
                    if (byThresholds) {
                        caseAt.resize(casePairs);
                        for (size_t k = 0; k < casePairs && byThresholds; ++k)
                            byThresholds = TicksThreshold(caseList[2 * k + 1], clock, &caseAt[k]);
                    }
                    const UChar* rec = data + T0Table[j] * es;
                    const UInt4 size = static_cast<UInt4>(T0Table[j + 1] - T0Table[j]);
                    dec->Decoder::ClearPrevT0Event(th);
                    for (UInt4 i = 0; i < size; ++i, rec += es) {
                        UInt4 pixelId = 0;
                        Double tof = 0.0;
                        const UInt4 ret =
                            dec->Decoder::DecodeEventData(daqId, moduleNo, rec, &pixelId, &tof, &offset, th);
                        if (!dec->Decoder::IsNeutronEvent(ret)) continue;
                        const UInt4 caseId =
                            !caseByTof    ? fixedCase
                            : byThresholds ? CaseOfThresholds(tof, caseList, caseAt.data(), casePairs)
                            : inlineCases  ? velkaris_conversion_detail::KwistelCaseOf(tof, caseList, casePairs)
                                           : this->_CaseDecoder->GetCaseFromTof(pixelId, &tof, Case);
                        if (caseId == 0) continue;
                        // GSL must never see a NaN or an infinity.
                        if (!std::isfinite(tof)) continue;
                        // A pixel without inner id (all bits set) or a case beyond
                        // the histograms must not wrap onto another pixel's histogram.
                        const UInt4 innerId = dec->Decoder::ConvertPixelIdToInnerId(pixelId);
                        const UInt8 histId = static_cast<UInt8>(inner) * (caseId - 1) + innerId;
                        if (innerId >= inner || histId >= numSlots) {
                            if (this->_IncrementWarnings.Allow(0))
                                VelkarisPerRecordWarnings::WriteLine(mtag +
                                                                     " Increment : histId is too large; histId(size)=" +
                                                                     _U(histId) + "(" + _U(numSlots) + ")");
                            continue;
                        }
                        // The bin, as VelkarisBinOf finds it in the slot's view. Views
                        // are 64 bytes and rarely in cache; slots that share the
                        // common edges need only their bins (8 bytes a slot).
                        Double* bins = shared[histId];
                        if (bins == NULL) {
                            VelkarisCountSlot& view = views[histId];
                            if (!table.IsMade(view)) table.Make(view);
                            if (!hasCommon && view.bin != NULL) {
                                common = view;
                                hasCommon = true;
                            }
                            bins = (hasCommon && view.bin != NULL && view.edge == common.edge && view.n == common.n)
                                       ? view.bin
                                       : OtherBinning();
                            shared[histId] = bins;
                        }
                        Double* b = bins != OtherBinning() ? SharedBinOf(common, bins, tof)
                                                           : VelkarisBinOf(views[histId], tof);
                        if (b == NULL) continue;
                        batch.sink.Put(histId, b, weighted ? dec->Decoder::CalcIncrementVal(&tof, &pixelId) : 1.0);
                    }
                } catch (...) {
                    VelkarisError(mtag + "PreIncrement >> Increment Error; ThNum=" + _U(th));
                }
            }
#pragma omp barrier
            // The round's events of this worker's bins, worker by worker: in
            // frame order.
            for (UInt4 w = 0; w < T; ++w) {
                const VelkarisCountSink& from = _CountBatches[w].sink;
                from.AddTo(th, 0, from.Size(th));
            }
#pragma omp barrier
        }
    }
    if (!this->_ReadingModule) this->_ReportIncrementWarnings();
}
