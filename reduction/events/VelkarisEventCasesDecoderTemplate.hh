// Joins the T0 index of a run's neutron event files to the case table a
// filter builds from trigger information, so the converter can ask, for every
// neutron event, which case (histogram set) it belongs to.
//
// T0Tools is T0TreatToolsBase or a subclass, Filter VelkarisFilterBase or a
// subclass; the decoder makes one of each and owns them, and owns the case
// table (one case list per neutron T0 frame; none means no cases, every
// event is case 1). The pixel positions given for the TOF shift stay the
// caller's.
//
// Threads: GetCaseFromTof, ShiftTofAtSample and CalcIncrementPosi run in the
// converter's workers at once; they only read the tables and write the
// caller's TOF. Everything else runs outside a parallel region.
#ifndef VELKARIS_VELKARISEVENTCASESDECODERTEMPLATE_HH
#define VELKARIS_VELKARISEVENTCASESDECODERTEMPLATE_HH

#include "core/StringTools.hh"
#include "facility/T0TreatToolsBase.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/events/VelkarisFilterBase.hh"

#include <string>
#include <vector>

template <class T0Tools, class Filter>
class VelkarisEventCasesDecoderTemplate {
private:
    StringTools* _st;
    std::string _MessageTag;
    // TOF-shift tables, one entry per pixel id; all empty or all one length.
    std::vector<Double> _L2OfPixel;
    std::vector<Double> _L1OfPixel;
    std::vector<Double> _T0ShiftOfPixel;
    std::vector<std::vector<UInt4>*>* _CaseTable;
    T0Tools* _TT;
    Filter* _FF;

public:
    // Positions last accepted by SetParamsForShiftTof; lent, never freed here.
    std::vector<std::vector<Double>*>* _pixelPositionVect;
    UInt4 _NumOfCases;
    // true: frames are matched with the filter's frames by pulse id; false: by position.
    bool isCheckedPulseId;

    VelkarisEventCasesDecoderTemplate();
    ~VelkarisEventCasesDecoderTemplate();

    // Back to one case, no table, no TOF shift, fresh T0 tools and filter.
    void Initialize();
    // 0 or 1 frees the case table; other values do nothing.
    void Clear(UInt4 index);

    void ReadCaseInfoFile(std::string filepath);
    // Always 0: the T0 tools report their own failures.
    Int4 ReadT0IndexEventFile(std::vector<std::string> t0DataSet, UInt4 num_of_clocks = 0);
    Int4 ReadT0IndexEventFile(std::string t0Data, UInt4 num_of_clocks = 0);
    void ReadCaseEvent(UInt4 index, std::vector<std::string> evt_files, std::vector<std::string> t0b_files);
    void ReadCaseEventFiles(UInt4 index, std::vector<std::string> evt_files, std::vector<std::string> t0b_files);
    void MakeTimeSlicingCases(std::vector<std::string> t0b_files);
    // Rebuilds the case table for the neutron T0 index read last.
    void CheckCaseTableWithT0Index();

    // Case of one event: a one-entry list is the case; otherwise the TOF is
    // shifted to the sample in place (when shift tables are set) and the
    // filter decides. 0: not counted.
    UInt4 GetCaseFromTof(UInt4 pixelId, Double* tof, std::vector<UInt4>* caseVec) {
        if (caseVec == NULL) return 0;
        if (caseVec->size() == 1) return (*caseVec)[0];
        if (!_L2OfPixel.empty()) *tof = ShiftTofAtSample(*tof, pixelId);
        // _FF is always a Filter itself: the qualified call skips the virtual table.
        return _FF->Filter::GetCaseFromTof(pixelId, tof, caseVec);
    }
    Double CalcIncrementPosi(Double* tof, UInt4*, UInt4*) { return *tof; }
    // tof x L2 / (L1 + L2) - shift for a pixel of the tables; other pixels,
    // and pixels with L1 + L2 = 0, keep their TOF.
    Double ShiftTofAtSample(Double tof, UInt4 pixelId) {
        if (pixelId >= _L2OfPixel.size()) return tof;
        const Double L2 = _L2OfPixel[pixelId];
        const Double path = _L1OfPixel[pixelId] + L2;
        if (path == 0.0) return tof;
        return tof * L2 / path - _T0ShiftOfPixel[pixelId];
    }
    // Positions, L1 and T0 shift: one value for all pixels or one per
    // position. Refused calls (no positions, lists of other lengths) empty
    // the tables.
    void SetParamsForShiftTof(std::vector<std::vector<Double>*>* pixelPositionVect, std::vector<Double>* L1Vect,
                              std::vector<Double>* T0ShiftVect);
    // T0 frames per case at one TOF; index 0 counts frames without a case.
    std::vector<UInt4> PutNumOfT0ListInCases(Double tof = 1.0);
    // target becomes a copy of orig, or [0, 0] when orig is null.
    void _CopyCaseTable(std::vector<UInt4>* target, std::vector<UInt4>* orig);

    bool SetRangeOfSingleTimeSlicing(std::string startDate, std::string endDate);
    bool SetRangeOfSingleTimeSlicing(double startSec, double endSec);
    void SetTimeSlicing(std::vector<Double> tmp);

    std::vector<UInt8> PutT0Index() { return _TT->PutT0Index(); }
    std::vector<UInt8> PutPulseId() { return _TT->PutPulseId(); }
    std::vector<Double> PutT0ClockDiff() { return _TT->PutT0ClockDiff(); }
    std::vector<Double> PutMeasPeriodFromT0() { return _TT->putMeasPeriodFromT0(); }
    // Lent: freed by Clear and by every rebuild.
    std::vector<std::vector<UInt4>*>* PutCaseTable() { return _CaseTable; }
    std::vector<UInt4> PutListOfCases() { return _FF->PutListOfCases(); }
    T0Tools* PutT0TreatTools() { return _TT; }
    Filter* PutFilter() { return _FF; }
    const std::vector<Double>& PutL2OfPixel() const { return _L2OfPixel; }
    const std::vector<Double>& PutL1OfPixel() const { return _L1OfPixel; }
    const std::vector<Double>& PutT0ShiftOfPixel() const { return _T0ShiftOfPixel; }

private:
    void _ClearShiftTables();
    // A table of n empty lists.
    static std::vector<std::vector<UInt4>*>* _NewTable(size_t n);

    VelkarisEventCasesDecoderTemplate(const VelkarisEventCasesDecoderTemplate&);
    VelkarisEventCasesDecoderTemplate& operator=(const VelkarisEventCasesDecoderTemplate&);
};

#include "reduction/events/VelkarisEventCasesDecoderTemplate.tcc"

#ifndef SWIG
// The generic instance is compiled once, in the library.
extern template class VelkarisEventCasesDecoderTemplate<T0TreatToolsBase, VelkarisFilterBase>;
#endif

#endif
