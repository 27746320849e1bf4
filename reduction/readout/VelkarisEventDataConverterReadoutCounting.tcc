// Counting of a block of VelkarisEventDataConverterReadoutTemplate; included
// by its header.
//
// A readout module spreads its events evenly over thousands of pixels of
// 2,000 bins, hundreds of megabytes of histograms per case: counting them
// in record order makes nearly every event miss the address translation
// cache besides the data cache, and the prefetch of its bin waits for the
// page walk (84% of a 3-case run's profile sat on that prefetch). Each
// worker therefore decodes a batch of its records into the addresses of
// their bins, sorts the addresses by group of histograms (stable, so every
// bin still gets its events in record order) and adds them group by group,
// where the pages of a group stay translated.
#include <omp.h>

#include <type_traits>

namespace velkaris_readout_detail {

// Events a worker decodes before it adds them: with 4 x 4,096 pixels of
// 2,000 bins and 3 cases, a batch puts ten or more events on each page of
// a module's histograms.
const size_t kBatchEvents = size_t(1) << 19;
// Groups of histograms the batch is sorted into.
const size_t kBatchGroups = 256;

// One worker's batch: histogram id and time of flight of each event in
// record order (weights only for a decoder whose weight is not the constant
// 1), and the same sorted by group.
struct CountBatch {
    std::vector<UInt4> hist, sortedHist;
    std::vector<Double> tof, sortedTof;
    std::vector<Double> weight, sortedWeight;
    size_t n = 0;

    void Reserve(bool weighted) {
        if (hist.size() < kBatchEvents) {
            hist.resize(kBatchEvents);
            sortedHist.resize(kBatchEvents);
            tof.resize(kBatchEvents);
            sortedTof.resize(kBatchEvents);
        }
        if (weighted && weight.size() < kBatchEvents) {
            weight.resize(kBatchEvents);
            sortedWeight.resize(kBatchEvents);
        }
        n = 0;
    }

    // Adds the batch to the bins of the worker's views and empties it. The
    // bins are found here, group by group, so that the views read are those
    // of one group too.
    void Flush(VelkarisCountSlotTable& table, UInt4 shift, bool weighted) {
        if (n == 0) return;
        size_t start[kBatchGroups + 1] = {0};
        for (size_t i = 0; i < n; ++i) ++start[(hist[i] >> shift) + 1];
        for (size_t g = 0; g < kBatchGroups; ++g) start[g + 1] += start[g];
        for (size_t i = 0; i < n; ++i) {
            const size_t at = start[hist[i] >> shift]++;
            sortedHist[at] = hist[i];
            sortedTof[at] = tof[i];
            if (weighted) sortedWeight[at] = weight[i];
        }
        VelkarisCountSlot* views = table.Slots();
        // Bins found `ahead` events before they are added, and fetched meanwhile.
        const size_t ahead = 16;
        Double* bins[ahead];
        size_t found = 0;
        for (size_t i = 0; i < n + ahead; ++i) {
            if (i >= ahead) {
                const size_t k = i - ahead;
                Double* b = bins[k % ahead];
                if (b != NULL) *b += weighted ? sortedWeight[k] : 1.0;
            }
            if (found < n) {
                VelkarisCountSlot& view = views[sortedHist[found]];
                if (!table.IsMade(view)) table.Make(view);
                Double* b = VelkarisBinOf(view, sortedTof[found]);
                if (b != NULL) __builtin_prefetch(b, 1);
                bins[found % ahead] = b;
                ++found;
            }
        }
        n = 0;
    }
};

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
    // Groups of consecutive histogram ids, at most kBatchGroups of them.
    UInt4 shift = 0;
    while ((numSlots - 1) >> shift >= kBatchGroups) ++shift;
    const bool weighted = !HasUnitWeight<Decoder>::value;
    const bool inlineCases = velkaris_conversion_detail::IsKwistelCases<CasesDecoder>::value &&
                             this->_CaseDecoder->PutL2OfPixel().empty();
    const UInt4 inner = this->_NumOfInnerPixels;

    velkaris_conversion_detail::DecodingPass<Decoder> pass(dec);
    this->_CountSlots.resize(std::max<size_t>(this->_CountSlots.size(), team));
    if (_CountBatches.size() < team) _CountBatches.resize(team);
    this->_CountSlotsActive = true;
#pragma omp parallel num_threads(team)
    {
        const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
        this->_MakeCountSlots(th);
        VelkarisCountSlotTable& table = this->_CountSlots[th];
        CountBatch& batch = _CountBatches[th];
        batch.Reserve(weighted);
        std::vector<Double> offset(numOffsets, 0.0);
#pragma omp for schedule(static)
        for (Int8 j = 0; j < frames; ++j) {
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
                const UChar* rec = data + T0Table[j] * es;
                const UInt4 size = static_cast<UInt4>(T0Table[j + 1] - T0Table[j]);
                dec->Decoder::ClearPrevT0Event(th);
                for (UInt4 i = 0; i < size; ++i, rec += es) {
                    UInt4 pixelId = 0;
                    Double tof = 0.0;
                    const UInt4 r = dec->Decoder::DecodeEventData(daqId, moduleNo, rec, &pixelId, &tof, &offset, th);
                    if (!dec->Decoder::IsNeutronEvent(r)) continue;
                    const UInt4 caseId =
                        !caseByTof    ? fixedCase
                        : inlineCases ? velkaris_conversion_detail::KwistelCaseOf(tof, caseList, casePairs)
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
                            VelkarisPerRecordWarnings::WriteLine(mtag + " Increment : histId is too large; histId(size)=" +
                                                                 _U(histId) + "(" + _U(numSlots) + ")");
                        continue;
                    }
                    const size_t k = batch.n++;
                    batch.hist[k] = static_cast<UInt4>(histId);
                    batch.tof[k] = tof;
                    if (weighted) batch.weight[k] = dec->Decoder::CalcIncrementVal(&tof, &pixelId);
                    if (batch.n == kBatchEvents) batch.Flush(table, shift, weighted);
                }
            } catch (...) {
                VelkarisError(mtag + "PreIncrement >> Increment Error; ThNum=" + _U(th));
            }
        }
        batch.Flush(table, shift, weighted);
    }
    this->_CountSlotsActive = false;
    if (!this->_ReadingModule) this->_ReportIncrementWarnings();
}
