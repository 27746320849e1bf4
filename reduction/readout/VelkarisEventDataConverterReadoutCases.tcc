// Trigger (Kwistel) modules and case tables of
// VelkarisEventDataConverterReadoutTemplate; included by its header.
#include "reduction/events/T0TreatToolsNodrik.hh"

#include <cstdio>
#include <iostream>

VELKARIS_RO_TEMPLATE
void VELKARIS_RO::LoadKwistelEventFile(UInt4 runno, std::string pathToData, std::string pathToT0data) {
    const std::string& tag = _ReadoutMessageTag;
    this->SetDataPath(pathToData, pathToT0data, runno, false, NULL, NULL, false);
    if (!this->_Status) {
        VelkarisError(tag + "LoadTrigEventFiles >>> fails to SetDataPath ");
        return;
    }
    this->SetFlagOfPulseIdCheck(false);
    WiringInfoEditorReadout* wir = this->_EventDecoder->_wirInfo;
    std::vector<std::vector<Int4>*>* trig = wir == NULL ? NULL : wir->TrigInfoStore;
    if (trig == NULL) {
        VelkarisError(tag + "LoadTrigEventFiles >>> caseInfoStore is NULL ");
        return;
    }
    for (size_t i = 0; i < trig->size(); ++i) {
        const std::vector<Int4>* e = (*trig)[i];
        if (e == NULL || e->size() < 3) continue;
        const Int4 d = (*e)[1], m = (*e)[2];
        char buf[30];
        std::snprintf(buf, sizeof(buf), "%02d_%03d", d, m);
        const std::string key = buf;
        if (this->_DataFiles._Check(key) < 0) {
            VelkarisError(tag + "LoadKwistelEventFile > There is no event data for daq=" + std::to_string(d) +
                          ",mod=" + std::to_string(m));
            return;
        }
        const std::vector<std::string> E = this->_DataFiles.Find(key);
        if (E.empty()) {
            VelkarisWarning(tag + "LoadKwistelEventFile > Not found edb file daq_mod=" + key);
            continue;
        }
        if (this->_T0DataFiles._Check(key) >= 0) {
            this->_CaseDecoder->ReadCaseEvent(static_cast<UInt4>(i), E, this->_T0DataFiles.Find(key));
            continue;
        }
        // Kwistel records keep the Nodrik T0 and clock layout, whatever the detectors.
        T0TreatToolsNodrik tools;
        if (tools.readOrgEvent(E) != 0) {
            VelkarisError(tag + "LoadKwistelEventFile > not found edb file");
            continue;
        }
        char name[30];
        std::snprintf(name, sizeof(name), "%3s%06u_%02d_%03d_000.t0b", this->_instCode.c_str(), this->_runNumber, d,
                      m);
        const std::string folder = E[0].size() >= 24 ? E[0].substr(0, E[0].size() - 24) : std::string();
        // Exclusive create beside the event files, else in the user's private
        // folder; never the shared /tmp.
        std::string written;
        if (VelkarisSaveT0IndexExclusive(&tools, folder, name, false) >= 0) {
            written = this->_JoinPath(folder, name);
        } else {
            const std::string priv = VelkarisPrivateTempFolder();
            if (!priv.empty() && VelkarisSaveT0IndexExclusive(&tools, priv, name, true) >= 0)
                written = this->_JoinPath(priv, name);
        }
        if (written.empty()) {
            VelkarisWarning(tag + "LoadKwistelEventFile > Fails to create .t0b files =" + name);
            continue;
        }
        this->_CaseDecoder->ReadCaseEvent(static_cast<UInt4>(i), E, std::vector<std::string>(1, written));
    }
}

VELKARIS_RO_TEMPLATE
void VELKARIS_RO::ReadKwistelEventFile(std::string pathToTrigData, UInt4 index) {
    const std::vector<std::string> files(1, pathToTrigData);
    this->SetFlagOfPulseIdCheck(false);
    this->_CaseDecoder->ReadCaseEventFiles(index, files, std::vector<std::string>());
}

VELKARIS_RO_TEMPLATE
std::vector<UInt4> VELKARIS_RO::DumpCaseTable(UInt4 i1, UInt4 i2, bool isI1Size, bool isI2Size) {
    std::vector<UInt4> ret;
    std::vector<std::vector<UInt4>*>* table = this->_CaseDecoder->PutCaseTable();
    if (table == NULL) {
        std::cout << "@@@@ NULL" << std::endl;
        return ret;
    }
    if (isI1Size) {
        ret.push_back(static_cast<UInt4>(table->size()));
        return ret;
    }
    if (i1 >= table->size()) return ret;
    const std::vector<UInt4>* frame = (*table)[i1];
    const size_t pairs = frame == NULL ? 0 : frame->size() / 2;
    if (isI2Size) {
        ret.push_back(static_cast<UInt4>(pairs));
        return ret;
    }
    if (i2 >= pairs) return ret;
    ret.push_back((*frame)[2 * static_cast<size_t>(i2)]);
    ret.push_back((*frame)[2 * static_cast<size_t>(i2) + 1]);
    return ret;
}

VELKARIS_RO_TEMPLATE
std::vector<Double> VELKARIS_RO::PutListOfCounterConditions() {
    const std::vector<std::pair<Double, Double> > l = this->_CaseDecoder->PutFilter()->PutListOfCounterConditions();
    std::vector<Double> ret;
    ret.reserve(2 * l.size());
    for (size_t k = 0; k < l.size(); ++k) {
        ret.push_back(l[k].first);
        ret.push_back(l[k].second);
    }
    return ret;
}

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::SetDataPathTest(std::string dataPath, std::string t0Path, UInt4 runNo) {
    this->SetDataPath(dataPath, t0Path, runNo, false, NULL, NULL, true);
    return this->_Status ? 0 : -1;
}
