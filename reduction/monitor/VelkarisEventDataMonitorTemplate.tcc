// Set-up, index road, module registration and output of
// VelkarisEventDataMonitorTemplate. Included by its header.
#include "core/WriteSerializationFile.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

template <class Converter>
VelkarisEventDataMonitorTemplate<Converter>::VelkarisEventDataMonitorTemplate(UInt4 ByteOfNeutronEvent)
    : EventDataMonitorBase(ByteOfNeutronEvent),
      _MessageTag("VelkarisEventDataMonitorTemplate >> "),
      _caseInfoStore(NULL),
      _dataFolder(VelkarisEnvGetDataDir()),
      _bytesOfT0Record(8),
      _runFolderListed(false),
      _keepRunFolderListing(false),
      _EDC(NULL),
      isReadout(VelkarisMonitorIsReadout<Converter>::value),
      firstPulseId(0),
      _RunNo(0),
      isGoodStatus(false),
      _frameBufferBytes(0),
      _NoCase(2, 0) {}

template <class Converter>
VelkarisEventDataMonitorTemplate<Converter>::~VelkarisEventDataMonitorTemplate() {
    delete _EDC;
    _EDC = NULL;
    ClearDataModules();
    _DeleteCaseLists();
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::_DeleteCaseLists() {
    for (size_t i = 0; i < _caseListOfPulse.size(); ++i) delete _caseListOfPulse[i];
    _caseListOfPulse.clear();
    _pulseIdList.clear();
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::ParameterSet(std::string wiringFile, std::string detectorFile) {
    ParameterSet(wiringFile, detectorFile, "", 0, -1);
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::ParameterSet(std::string wiringFile, std::string detectorFile,
                                                                std::string caseInfoFile, UInt4 numOfThreads,
                                                                Int4 tofOriginShiftType) {
    isGoodStatus = false;
    EventDataMonitorBase::ParameterSet(wiringFile, detectorFile);
    delete _EDC;
    _EDC = NULL;
    _caseInfoStore = NULL;
    _caseModuleList.clear();
    Converter* c = new Converter();
    if (!c->LoadParamFiles(wiringFile, detectorFile, caseInfoFile)) {
        delete c;
        return;
    }
    _EDC = c;
    if (tofOriginShiftType >= 0) _EDC->SetTofOriginShift(static_cast<UInt4>(tofOriginShiftType));
    _EDC->SetHistAllocation(numOfThreads);
    if (_RunNo != 0) _EDC->_RunNumbers.push_back(_RunNo);
    if (_EDC->PutEventDecoder()->_wirInfo != NULL) _caseInfoStore = _EDC->PutEventDecoder()->_wirInfo->TrigInfoStore;
    if (_caseInfoStore != NULL) {
        for (size_t i = 0; i < _caseInfoStore->size(); ++i) {
            const std::vector<Int4>* e = (*_caseInfoStore)[i];
            if (e == NULL || e->size() < 3 || (*e)[0] == -1) continue;
            std::vector<UInt4> m(4);
            m[0] = static_cast<UInt4>(i);
            m[1] = static_cast<UInt4>((*e)[0]);
            m[2] = static_cast<UInt4>((*e)[1]);
            m[3] = static_cast<UInt4>((*e)[2]);
            _caseModuleList.push_back(m);
        }
    }
    _kickerCounts.resize(static_cast<size_t>(_EDC->PutNumOfCases()) + 1, 0);
    isGoodStatus = true;
}

template <class Converter>
UInt4 VelkarisEventDataMonitorTemplate<Converter>::PutNumOfCases() {
    return _EDC == NULL ? 0 : _EDC->PutNumOfCases();
}

template <class Converter>
std::vector<Double> VelkarisEventDataMonitorTemplate<Converter>::PutListOfCounterConditions() {
    std::vector<Double> out;
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return out;
    }
    const std::vector<std::pair<Double, Double> > c = _EDC->PutCaseDecoder()->PutFilter()->PutListOfCounterConditions();
    for (size_t i = 0; i < c.size(); ++i) {
        out.push_back(c[i].first);
        out.push_back(c[i].second);
    }
    return out;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::SetRunNumber(UInt4 runNo) {
    _RunNo = runNo;
    if (_EDC != NULL) _EDC->_RunNumbers.assign(1, runNo);
}

// ---- index road ----

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::AddDataFiles(std::string TargetT0EventFilePath,
                                                                std::string TargetEventDataFilePath, UInt4 DaqID) {
    EventDataMonitorBase::AddDataFiles(TargetT0EventFilePath, TargetEventDataFilePath, DaqID);
    _leftT0IndexTable.push_back(std::vector<UInt8>());
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::AddDataFiles(std::vector<std::string> TargetT0EventFilePaths,
                                                                std::vector<std::string> TargetEventDataFilePaths,
                                                                std::vector<UInt4> DaqIDs) {
    // One left-over list per set the base really added.
    EventDataMonitorBase::AddDataFiles(TargetT0EventFilePaths, TargetEventDataFilePaths, DaqIDs);
    _leftT0IndexTable.resize(T0EventFilePaths.size());
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::ClearDataFileSets() {
    EventDataMonitorBase::ClearDataFileSets();
    _leftT0IndexTable.clear();
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Increment(UInt4 index) {
    isGoodStatus = false;
    if (index >= T0EventFilePaths.size()) {
        VelkarisError(_MessageTag + " Increment >> index is too large.");
        return;
    }
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    UInt8 count = 0;
    const std::vector<UInt8> found =
        _EDC->PutCaseDecoder()->PutT0TreatTools()->putSlicedT0IndexEvent(T0ReadPositions[index],
                                                                          T0EventFilePaths[index], &count);
    if (count == 0) {
        VelkarisError(_MessageTag + " could not read correctly T0Index Event file");
        return;
    }
    T0ReadPositions[index] += count;
    // The last position found is delivered again by the next read: it stays
    // out of the left-over list.
    std::vector<UInt8> all = _leftT0IndexTable[index];
    all.insert(all.end(), found.begin(), found.end());
    if (all.size() < 2) {
        _leftT0IndexTable[index].clear();
        isGoodStatus = true;
        return;
    }
    for (size_t k = 1; k < all.size(); ++k)
        if (all[k] < all[k - 1]) all[k] = all[k - 1];
    std::vector<UChar> buffer(static_cast<size_t>((all.back() - all.front()) * ByteOfNeutronEvent) + 1);
    const Int8 j = Read(EventDataFilePaths[index], all, buffer.data());
    _leftT0IndexTable[index].assign(all.begin() + j, all.end() - 1);
    if (j > 0) {
        std::vector<UInt8> rel(all.begin(), all.begin() + j + 1);
        for (size_t k = 0; k < rel.size(); ++k) rel[k] -= all.front();
        _EDC->PreIncrement(DaqIds[index], 0, buffer.data(), rel);
    }
    isGoodStatus = true;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Output(std::string OutputFileName) {
    isGoodStatus = false;
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    ElementContainerMatrix ecm;
    Output(&ecm, 1);
    if (!isGoodStatus) {
        VelkarisError(_MessageTag + "Output >> no histograms to write; " + OutputFileName + " is not written");
        return;
    }
    isGoodStatus = false;
    try {
        {
            WriteSerializationFile<boost::archive::binary_oarchive> out(OutputFileName.c_str());
            out.Save(ecm);
        }
        isGoodStatus = true;
    } catch (const std::exception& e) {
        VelkarisError(_MessageTag + "Output >> cannot write " + OutputFileName + ": " + e.what());
        std::remove(OutputFileName.c_str());
    }
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Clear() {
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    _EDC->ResetHistogram();
    for (size_t d = 0; d < _dataModules.size(); ++d)
        for (size_t m = 0; m < _dataModules[d].size(); ++m) {
            VelkarisEventDataMonitorContainer* rec = _dataModules[d][m];
            if (rec == NULL) continue;
            // The clock state of the next read stays: only the range restarts.
            rec->MeasClockSliced = std::make_pair(-1.0, -1.0);
        }
    // The trigger filter keeps its last sorted frame: the case in force at
    // its end opens the next frame, so its tables are not emptied here.
}

// ---- module registration ----

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::ClearDataModules() {
    _dataModuleList.clear();
    for (size_t d = 0; d < _dataModules.size(); ++d)
        for (size_t m = 0; m < _dataModules[d].size(); ++m) delete _dataModules[d][m];
    _dataModules.clear();
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::AddAllDataModules() {
    ClearDataModules();
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    const std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* pixels =
        _EDC->PutEventDecoder()->_wirInfo == NULL ? NULL : _EDC->PutEventDecoder()->_wirInfo->PixelInfoStore;
    if (pixels == NULL) {
        VelkarisError(_MessageTag + "AddAllDataModules >>> There is no information about pixels from WiringInfo.xml");
        return;
    }
    for (size_t d = 0; d < pixels->size(); ++d) {
        if ((*pixels)[d] == NULL) continue;
        for (size_t m = 0; m < (*pixels)[d]->size(); ++m)
            if ((*(*pixels)[d])[m] != NULL) AddDataModule(static_cast<UInt4>(d), static_cast<UInt4>(m));
    }
    if (_caseInfoStore == NULL) {
        VelkarisError(_MessageTag + "AddAllDataModules >>> caseInfoStore is NULL ");
        return;
    }
    for (size_t i = 0; i < _caseInfoStore->size(); ++i) {
        const std::vector<Int4>* e = (*_caseInfoStore)[i];
        if (e == NULL || e->size() < 3 || (*e)[1] < 0 || (*e)[2] < 0) continue;
        AddDataModule(static_cast<UInt4>((*e)[1]), static_cast<UInt4>((*e)[2]));
    }
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::AddDataModule(UInt4 daqId, UInt4 modNo) {
    if (_IsRegistered(daqId, modNo)) {
        VelkarisError(_MessageTag + "AddDataModules >> already added given daqId,modNo = " + _Str(daqId) + "," +
                      _Str(modNo));
        return;
    }
    _dataModuleList.push_back(std::make_pair(daqId, modNo));
    if (_dataModules.size() < static_cast<size_t>(daqId) + 1) _dataModules.resize(static_cast<size_t>(daqId) + 1);
    std::vector<VelkarisEventDataMonitorContainer*>& row = _dataModules[daqId];
    if (row.size() < static_cast<size_t>(modNo) + 1) row.resize(static_cast<size_t>(modNo) + 1, NULL);
    if (row[modNo] == NULL) row[modNo] = new VelkarisEventDataMonitorContainer();
}

template <class Converter>
VelkarisEventDataMonitorContainer* VelkarisEventDataMonitorTemplate<Converter>::PutDataModule(UInt4 daqId,
                                                                                            UInt4 modNo) {
    if (daqId >= _dataModules.size() || modNo >= _dataModules[daqId].size()) return NULL;
    return _dataModules[daqId][modNo];
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::_IsRegistered(UInt4 daqId, UInt4 modNo) const {
    return std::find(_dataModuleList.begin(), _dataModuleList.end(), std::make_pair(daqId, modNo)) !=
           _dataModuleList.end();
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::_IsCaseModule(UInt4 daqId, UInt4 modNo) const {
    for (size_t i = 0; i < _caseModuleList.size(); ++i)
        if (_caseModuleList[i][2] == daqId && _caseModuleList[i][3] == modNo) return true;
    return false;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Dump(UInt4 mode) {
    if (mode > 1) return;
    for (size_t d = 0; d < _dataModules.size(); ++d)
        for (size_t m = 0; m < _dataModules[d].size(); ++m) {
            const VelkarisEventDataMonitorContainer* rec = _dataModules[d][m];
            if (rec == NULL) continue;
            const std::string where = "daqId=" + _Str(d) + ",modNo=" + _Str(m);
            for (size_t i = 0; i < rec->Edbfiles.size(); ++i)
                std::cout << where << ", EDB file=" << rec->Edbfiles[i].first << ",size=" << rec->Edbfiles[i].second
                          << std::endl;
            for (size_t i = 0; i < rec->T0bfiles.size(); ++i)
                std::cout << where << ", T0B file=" << rec->T0bfiles[i].first << ",size=" << rec->T0bfiles[i].second
                          << std::endl;
        }
}

template <class Converter>
std::vector<UInt4> VelkarisEventDataMonitorTemplate<Converter>::PutUpdatedCases() {
    std::sort(_updatedCases.begin(), _updatedCases.end());
    _updatedCases.erase(std::unique(_updatedCases.begin(), _updatedCases.end()), _updatedCases.end());
    return _updatedCases;
}

// ---- output ----

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::_EnsureRunNumber() {
    if (_EDC != NULL && _EDC->_runNumber == 0) _EDC->_runNumber = 999999;
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::Output(ElementContainerMatrix* ecm, UInt4 caseId) {
    isGoodStatus = false;
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    if (ecm == NULL) {
        VelkarisError(_MessageTag + "Output >> no matrix given");
        return;
    }
    const Int4 r = _EDC->SetElementContainerMatrixForPseudOnLineMon(ecm, caseId, 999999);
    if (r != 0) {
        VelkarisError(_MessageTag + "Output >> the matrix of case " + _Str(caseId) + " could not be filled (" +
                      std::to_string(r) + ")");
        // What a failed fill left is no result.
        ecm->Allocate(0);
        return;
    }
    SetMeasTimeSliced(ecm->PutHeaderPointer());
    SetKickers(ecm->PutHeaderPointer(), caseId);
    isGoodStatus = true;
}

template <class Converter>
bool VelkarisEventDataMonitorTemplate<Converter>::AddRunInfoToHeader(HeaderBase* hh, UInt4 caseId) {
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return false;
    }
    return _EDC->AddRunInfoToHeader(hh, caseId);
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::SetMeasTimeSliced(HeaderBase* hh) {
    if (hh == NULL) return;
    if (_EDC == NULL) {
        VelkarisError(_MessageTag + " Did not set parameters (ParameterSet)");
        return;
    }
    Double start = 0.0, end = 0.0;
    for (size_t d = 0; d < _dataModules.size(); ++d)
        for (size_t m = 0; m < _dataModules[d].size(); ++m) {
            const VelkarisEventDataMonitorContainer* rec = _dataModules[d][m];
            if (rec == NULL || !(rec->MeasClockSliced.second > -1.0)) continue;
            if (start == 0.0 || start > rec->MeasClockSliced.first) start = rec->MeasClockSliced.first;
            if (end == 0.0 || end < rec->MeasClockSliced.second) end = rec->MeasClockSliced.second;
        }
    auto* tools = _EDC->PutCaseDecoder()->PutT0TreatTools();
    std::vector<Double> value = tools->convertInstClockToDateTime(start);
    const std::vector<Double> last = tools->convertInstClockToDateTime(end);
    value.insert(value.end(), last.begin(), last.end());
    if (hh->CheckKey(VELKARIS_KEY_HEAD_MEASPERIOD) == 1)
        hh->OverWrite(VELKARIS_KEY_HEAD_MEASPERIOD, value);
    else
        hh->Add(VELKARIS_KEY_HEAD_MEASPERIOD, value);
}

template <class Converter>
void VelkarisEventDataMonitorTemplate<Converter>::SetKickers(HeaderBase* hh, UInt4 caseId) {
    if (hh == NULL || caseId >= _kickerCounts.size()) return;
    if (hh->CheckKey(VELKARIS_KEY_HEAD_KICKERCOUNT) == 1)
        hh->OverWrite(VELKARIS_KEY_HEAD_KICKERCOUNT, _kickerCounts[caseId]);
    else
        hh->Add(VELKARIS_KEY_HEAD_KICKERCOUNT, _kickerCounts[caseId]);
}
