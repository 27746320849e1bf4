// Members of VelkarisEventCasesDecoderTemplate; included by its header.
#include <algorithm>
#include <cmath>

template <class T0Tools, class Filter>
VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::VelkarisEventCasesDecoderTemplate()
    : _st(NULL), _CaseTable(NULL), _TT(NULL), _FF(NULL), _pixelPositionVect(NULL), _NumOfCases(1),
      isCheckedPulseId(true) {
    Initialize();
}

template <class T0Tools, class Filter>
VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::~VelkarisEventCasesDecoderTemplate() {
    Clear(0);
    delete _TT;
    delete _FF;
    delete _st;
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::Initialize() {
    // A second call must not leak what the first one made.
    Clear(0);
    delete _TT;
    delete _FF;
    delete _st;
    _NumOfCases = 1;
    _TT = new T0Tools();
    _FF = new Filter();
    _st = new StringTools();
    _MessageTag = "VelkarisEventCasesDecoderTemplate >> ";
    _ClearShiftTables();
    _pixelPositionVect = NULL;
    isCheckedPulseId = true;
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::Clear(UInt4 index) {
    if (index > 1 || _CaseTable == NULL) return;
    for (size_t i = 0; i < _CaseTable->size(); ++i) delete (*_CaseTable)[i];
    delete _CaseTable;
    _CaseTable = NULL;
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::_ClearShiftTables() {
    _L2OfPixel.clear();
    _L1OfPixel.clear();
    _T0ShiftOfPixel.clear();
}

template <class T0Tools, class Filter>
std::vector<std::vector<UInt4>*>* VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::_NewTable(size_t n) {
    std::vector<std::vector<UInt4>*>* table = new std::vector<std::vector<UInt4>*>(n, NULL);
    for (size_t i = 0; i < n; ++i) (*table)[i] = new std::vector<UInt4>();
    return table;
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::_CopyCaseTable(std::vector<UInt4>* target,
                                                                         std::vector<UInt4>* orig) {
    if (target == NULL) return;
    target->clear();
    if (orig == NULL) {
        target->assign(2, 0);
        return;
    }
    target->assign(orig->begin(), orig->end());
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::ReadCaseInfoFile(std::string filepath) {
    const Int4 ret = _FF->ReadCaseInfoFile(filepath);
    _NumOfCases = (ret >= 0) ? _FF->PutNumOfCases() : 1;
}

template <class T0Tools, class Filter>
Int4 VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::ReadT0IndexEventFile(std::vector<std::string> t0DataSet,
                                                                              UInt4 num_of_clocks) {
    _TT->readT0IndexEvent(t0DataSet);
    _TT->setNumOfClocksBeforeFirstT0(num_of_clocks);
    return 0;
}

template <class T0Tools, class Filter>
Int4 VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::ReadT0IndexEventFile(std::string t0Data,
                                                                              UInt4 num_of_clocks) {
    _TT->readT0IndexEvent(t0Data);
    _TT->setNumOfClocksBeforeFirstT0(num_of_clocks);
    return 0;
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::ReadCaseEvent(UInt4 index,
                                                                       std::vector<std::string> evt_files,
                                                                       std::vector<std::string> t0b_files) {
    if (_FF->isTimeSlicing()) {
        MakeTimeSlicingCases(t0b_files);
        return;
    }
    if (_FF->ReadCaseEvent(index, evt_files, t0b_files) < 0) {
        VelkarisError("ReadCaseEvent :: _FF->ReadCaseEvent return minus.");
        return;
    }
    CheckCaseTableWithT0Index();
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::ReadCaseEventFiles(UInt4 index,
                                                                            std::vector<std::string> evt_files,
                                                                            std::vector<std::string> t0b_files) {
    std::vector<std::vector<UInt8> > t0Lists;
    t0Lists.reserve(t0b_files.size());
    for (size_t i = 0; i < t0b_files.size(); ++i) {
        _TT->readT0IndexEvent(t0b_files[i]);
        _TT->setNumOfClocksBeforeFirstT0(0);
        t0Lists.push_back(_TT->PutT0Index());
    }
    if (_FF->ReadCaseEventFiles(index, evt_files, t0Lists) >= 0) CheckCaseTableWithT0Index();
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::MakeTimeSlicingCases(std::vector<std::string> t0b_files) {
    // Two instrument clocks precede the first T0 of these files.
    ReadT0IndexEventFile(t0b_files, 2);
    _FF->MakeTimeSlicingCases(_TT->putVectorPulseId(), _TT->putT0SecVector());
    Clear(1);
    const std::vector<std::vector<UInt4>*>* filterTable = _FF->filterCaseTable;
    // A filter without a table leaves every frame without a case.
    const size_t n = (filterTable != NULL) ? filterTable->size() : _TT->PutT0Index().size();
    _CaseTable = _NewTable(n);
    for (size_t k = 0; k < n; ++k) _CopyCaseTable((*_CaseTable)[k], filterTable != NULL ? (*filterTable)[k] : NULL);
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::CheckCaseTableWithT0Index() {
    if (!_FF->isFilterReady) return;
    const std::vector<UInt8> P = _TT->PutPulseId();
    const std::vector<UInt8> T = _TT->PutT0Index();
    if (P.size() == 1 && P[0] == 0) {
        VelkarisError(_MessageTag + "No T0 Index Information, nothing to do.");
        return;
    }
    const std::vector<UInt8>& F = _FF->filterPulseIdList;
    if (P.size() != F.size() + 1) {
        VelkarisWarning(_MessageTag + "CheckCaseTableWithT0Index >> WARNING!! \n" +
                        "                  The number of T0 in Neutron Event files is different from that of Case "
                        "Table\n" +
                        "                  [Neutron, Case]=[" + _st->UInt4ToString(static_cast<UInt4>(P.size())) +
                        "," + _st->UInt4ToString(static_cast<UInt4>(F.size())) + "]");
    }
    _FF->CheckAmbiguousFrame();
    // Read after the ambiguity pass, which rewrites lists in place. A ready
    // filter may hold no table: its frames then get no case.
    const std::vector<std::vector<UInt4>*>* C = _FF->filterCaseTable;
    const size_t nC = (C != NULL) ? C->size() : 0;

    if (isCheckedPulseId) {
        std::vector<std::vector<UInt4>*>* table = _NewTable(T.size());
        // Both pulse-id lists ascend: a neutron frame without a trigger frame
        // gets no case, trigger frames without a neutron frame are skipped.
        size_t i = 0, j = 0;
        while (i < P.size() && i < table->size() && j < F.size()) {
            if (P[i] == F[j]) {
                _CopyCaseTable((*table)[i], j < nC ? (*C)[j] : NULL);
                ++i;
                ++j;
            } else if (F[j] > P[i]) {
                _CopyCaseTable((*table)[i], NULL);
                ++i;
            } else {
                ++j;
            }
        }
        for (; i < table->size(); ++i) _CopyCaseTable((*table)[i], NULL);
        Clear(1);
        _CaseTable = table;
    } else {
        Clear(1);
        const size_t n = T.empty() ? 0 : std::min(T.size() - 1, F.size());
        _CaseTable = _NewTable(n);
        for (size_t k = 0; k < n; ++k) _CopyCaseTable((*_CaseTable)[k], k < nC ? (*C)[k] : NULL);
    }
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::SetParamsForShiftTof(
    std::vector<std::vector<Double>*>* pixelPositionVect, std::vector<Double>* L1Vect,
    std::vector<Double>* T0ShiftVect) {
    const size_t N = (pixelPositionVect != NULL) ? pixelPositionVect->size() : 0;
    const bool ok = pixelPositionVect != NULL && L1Vect != NULL && T0ShiftVect != NULL &&
                    (L1Vect->size() == 1 || L1Vect->size() == N) &&
                    (T0ShiftVect->size() == 1 || T0ShiftVect->size() == N);
    _ClearShiftTables();
    if (!ok) {
        _pixelPositionVect = NULL;
        return;
    }
    _pixelPositionVect = pixelPositionVect;
    _L2OfPixel.assign(N, 0.0);
    _L1OfPixel.assign(N, 0.0);
    _T0ShiftOfPixel.assign(N, 0.0);
    for (size_t i = 0; i < N; ++i) {
        const std::vector<Double>* pos = (*pixelPositionVect)[i];
        if (pos != NULL) {
            // A position shorter than (x, y, z) counts its missing coordinates as 0.
            Double sum = 0.0;
            for (size_t k = 0; k < 3 && k < pos->size(); ++k) sum += (*pos)[k] * (*pos)[k];
            _L2OfPixel[i] = std::sqrt(sum);
        }
        _L1OfPixel[i] = (L1Vect->size() == 1) ? (*L1Vect)[0] : (*L1Vect)[i];
        _T0ShiftOfPixel[i] = (T0ShiftVect->size() == 1) ? (*T0ShiftVect)[0] : (*T0ShiftVect)[i];
    }
}

template <class T0Tools, class Filter>
std::vector<UInt4> VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::PutNumOfT0ListInCases(Double tof) {
    if (_CaseTable == NULL) return std::vector<UInt4>(1, static_cast<UInt4>(_TT->PutT0Index().size()));
    std::vector<UInt4> counts(static_cast<size_t>(_NumOfCases) + 1, 0);
    for (size_t i = 0; i < _CaseTable->size(); ++i) {
        if ((*_CaseTable)[i] == NULL) continue;
        // Every frame starts from the caller's TOF, whatever an earlier frame's shift did.
        Double t = tof;
        const UInt4 c = GetCaseFromTof(0, &t, (*_CaseTable)[i]);
        if (c < counts.size()) ++counts[c];
    }
    return counts;
}

template <class T0Tools, class Filter>
bool VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::SetRangeOfSingleTimeSlicing(std::string startDate,
                                                                                     std::string endDate) {
    return _TT->SetRangeOfSingleTimeSlicing(startDate, endDate);
}

template <class T0Tools, class Filter>
bool VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::SetRangeOfSingleTimeSlicing(double startSec,
                                                                                     double endSec) {
    return _TT->SetRangeOfSingleTimeSlicing(startSec, endSec);
}

template <class T0Tools, class Filter>
void VelkarisEventCasesDecoderTemplate<T0Tools, Filter>::SetTimeSlicing(std::vector<Double> tmp) {
    _FF->SetTimeSlicing(tmp);
    _NumOfCases = _FF->PutNumOfCases();
}
