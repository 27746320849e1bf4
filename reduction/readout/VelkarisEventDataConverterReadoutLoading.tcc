// Run loading and matrix filling of VelkarisEventDataConverterReadoutTemplate;
// included by its header.
#include "core/ElementContainerArray.hh"
#include "core/HeaderBase.hh"

#include <memory>
#include <utility>

namespace velkaris_readout_detail {

typedef std::vector<std::vector<std::vector<std::vector<Int4>*>*>*> PixelTable;

// A table in the shape of PixelInfoStore that names only the readout-gate
// modules (for the run-data search); owns what it points to.
class GateTable {
public:
    explicit GateTable(const std::vector<VelkarisReadoutGateInfo*>& gates) {
        std::vector<std::vector<Int8> > which;  // [DAQ][module]: index into _dets, or -1
        for (size_t j = 0; j < gates.size(); ++j) {
            const VelkarisReadoutGateInfo* g = gates[j];
            if (g == NULL || g->DaqId < 0 || g->ModNo < 0) continue;
            const size_t d = static_cast<size_t>(g->DaqId), m = static_cast<size_t>(g->ModNo);
            if (which.size() <= d) which.resize(d + 1);
            if (which[d].size() <= m) which[d].resize(m + 1, -1);
            if (which[d][m] < 0) {
                which[d][m] = static_cast<Int8>(_dets.size());
                _dets.push_back(std::unique_ptr<Dets>(new Dets()));
            }
            // One detector entry of three values, each the gate's position.
            _dets[static_cast<size_t>(which[d][m])]->entry.assign(3, static_cast<Int4>(j));
            list.push_back(std::make_pair(static_cast<UInt4>(d), static_cast<UInt4>(m)));
        }
        _mods.resize(which.size());
        table.assign(which.size(), NULL);
        for (size_t d = 0; d < which.size(); ++d) {
            if (which[d].empty()) continue;
            _mods[d].reset(new std::vector<std::vector<std::vector<Int4>*>*>(which[d].size(), NULL));
            for (size_t m = 0; m < which[d].size(); ++m) {
                if (which[d][m] < 0) continue;
                Dets* x = _dets[static_cast<size_t>(which[d][m])].get();
                x->ptrs.assign(1, &x->entry);
                (*_mods[d])[m] = &x->ptrs;
            }
            table[d] = _mods[d].get();
        }
    }
    PixelTable table;
    // (DAQ id, module) of every gate, in store order.
    std::vector<std::pair<UInt4, UInt4> > list;

private:
    struct Dets {
        std::vector<Int4> entry;
        std::vector<std::vector<Int4>*> ptrs;
    };
    std::vector<std::unique_ptr<Dets> > _dets;
    std::vector<std::unique_ptr<std::vector<std::vector<std::vector<Int4>*>*> > > _mods;
};

inline std::string ConversionTag(Int4 type) {
    if (type == 20) return "TOF TO ENERGY TRANSFER";
    if (type == 21) return "TOF TO ENERGY";
    if (type == 22) return "TOF TO Q";
    return "EVENTS TO TOF";
}

// Folder and name of a path.
inline std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const size_t s = path.rfind('/');
    if (s == std::string::npos) return std::make_pair(std::string("."), path);
    return std::make_pair(path.substr(0, s + 1), path.substr(s + 1));
}

}  // namespace velkaris_readout_detail

VELKARIS_RO_TEMPLATE
bool VELKARIS_RO::LoadParamFiles(std::string w_file, std::string d_file, std::string c_file) {
    if (!this->SetEventParams(w_file, d_file)) return false;
    if (!c_file.empty()) this->SetCaseInfoParams(c_file);
    return true;
}

VELKARIS_RO_TEMPLATE
bool VELKARIS_RO::SetTofOriginShift(UInt4 cType, std::vector<Double> params) {
    return this->_EventDecoder->SetTofOriginShift(cType, params);
}

VELKARIS_RO_TEMPLATE
bool VELKARIS_RO::SetTofOriginShift(UInt4 cType) { return this->_EventDecoder->SetTofOriginShift(cType); }

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::LoadEventDataFiles(UInt4 runNumber, std::string pathToData, std::string pathToT0data) {
    return LoadEventDataFiles(std::vector<UInt4>(1, runNumber), pathToData, pathToT0data);
}

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::LoadEventDataFiles(std::vector<UInt4> runNumbers, std::string pathToData,
                                     std::string pathToT0data) {
    using namespace velkaris_readout_detail;
    const std::string& tag = _ReadoutMessageTag;
    if (runNumbers.empty()) return 0;
    if (runNumbers[0] == 0) {
        this->_RunNumbers.assign(1, 0);
        return 0;
    }
    WiringInfoEditorReadout* wir = this->_EventDecoder->_wirInfo;
    if (wir == NULL) {
        VelkarisError(tag + "ReadEventData >>> There is no information about pixels from WiringInfo.xml");
        return -2;
    }
    if (pathToData.empty()) pathToData = "/data";

    const GateTable gates(wir->ReadoutGateStore);
    _ReadoutGate_Clocks.clear();
    _ReadoutGate_Clocks_diff.clear();
    _ReadoutGate_PulseId.clear();
    const bool withGate = !gates.list.empty();
    if (!withGate) VelkarisWarning(tag + "LoadEventDataFile > no Readoutgate module");

    for (size_t r = 0; withGate && r < runNumbers.size(); ++r) {
        // Index files of the gates are never made by the cases decoder's T0
        // tools: those of WLSF32 would misread the gate's 8-byte records.
        this->SetDataPath(pathToData, pathToT0data, runNumbers[r], true, const_cast<PixelTable*>(&gates.table), NULL,
                          false);
        bool read = false;
        for (UInt4 k = 0; this->_Status && k < this->_DataFiles.Size(); ++k) {
            const std::string key = this->_DataFiles.PutKey(k);
            std::vector<std::string> E = this->_DataFiles.Put(k);
            const std::vector<std::string> T =
                this->_T0DataFiles._Check(key) >= 0 ? this->_T0DataFiles.Find(key) : std::vector<std::string>();
            for (size_t i = 0; i < T.size(); ++i) VelkarisMessage(tag + "LoadEventDataFiles > rg_t0b_files=" + T[i]);
            if (T.size() == 1) {
                if (_TTR->readT0IndexEvent(T) == 0) {
                    read = true;
                } else {
                    VelkarisWarning(tag + "LoadEventDataFiles > can not read ReadoutGate T0 index " + T[0]);
                }
                continue;
            }
            if (E.empty()) continue;
            std::sort(E.begin(), E.end());
            if (_TTR->readOrgEvent(E) != 0) {
                std::string text = tag + "LoadEventDataFiles : can not read ReadoutGate files=";
                for (size_t i = 0; i < E.size(); ++i) text += "      " + E[i];
                VelkarisError(text);
                return -5;
            }
            read = true;
            if (!T.empty()) {
                // The listed indexes are stale: the rebuilt one replaces the
                // first of the first three names that takes it.
                bool saved = false;
                for (size_t i = 0; i < T.size() && i < 3 && !saved; ++i)
                    saved = !T[i].empty() && VelkarisSaveT0IndexReplacing(_TTR, T[i]) == 0;
                if (!saved)
                    VelkarisWarning(tag +
                                    "LoadEventDataFiles > the rebuilt ReadoutGate T0 index is saved under none of "
                                    "its names; the stale ones stay");
                continue;
            }
            // Kept for the next load where the gate had none: in the T0 folder,
            // beside its event files or in the user's private folder, each
            // made without replacing anything.
            std::string runName;
            if (!VelkarisMakeRunName(this->_instCode, runNumbers[r], &runName)) continue;
            const std::string name = runName + "_" + key + "_000.t0b";
            std::vector<std::pair<std::string, bool> > folders;
            if (!pathToT0data.empty()) folders.push_back(std::make_pair(pathToT0data, false));
            folders.push_back(std::make_pair(SplitPath(E[0]).first, false));
            const std::string priv = VelkarisPrivateTempFolder();
            if (!priv.empty()) folders.push_back(std::make_pair(priv, true));
            for (size_t i = 0; i < folders.size(); ++i)
                if (VelkarisSaveT0IndexExclusive(_TTR, folders[i].first, name, folders[i].second) >= 0) break;
        }
        if (!read) {
            VelkarisWarning(tag + "LoadEventDataFiles > no readout-gate files of run " + _U(runNumbers[r]) +
                            ": nothing appended to the readout-gate tables");
            continue;
        }
        const std::vector<Double> clocks = _TTR->putVectorT0Clock();
        const std::vector<Double> diffs = _TTR->putT0ClockDiffAll();
        const std::vector<UInt8> pids = _TTR->PutPulseId();
        _ReadoutGate_Clocks.insert(_ReadoutGate_Clocks.end(), clocks.begin(), clocks.end());
        _ReadoutGate_Clocks_diff.insert(_ReadoutGate_Clocks_diff.end(), diffs.begin(), diffs.end());
        _ReadoutGate_PulseId.insert(_ReadoutGate_PulseId.end(), pids.begin(), pids.end());
    }
    if (withGate) {
        _ReadoutGate_Clocks = _TTR->putVectorT0Clock();
        this->_CaseDecoder->PutT0TreatTools()->SetExternalClockInfo(_ReadoutGate_Clocks, true);
    }

    PixelTable* store = wir->PixelInfoStore;
    if (store == NULL) {
        VelkarisError(tag + "ReadEventData >>> There is no information about pixels from WiringInfo.xml");
        return -2;
    }
    std::vector<std::pair<UInt4, UInt4> > mask = gates.list;
    this->SetDataPath(pathToData, pathToT0data, runNumbers, true, store, withGate ? &mask : NULL, true);
    if (!this->_Status) {
        VelkarisError(tag + "LoadEventDataFiles >>> Not Found Data Folder.");
        return -1;
    }
    for (size_t d = 0; d < store->size(); ++d) {
        const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*store)[d];
        if (daq == NULL) continue;
        for (size_t m = 0; m < daq->size(); ++m) {
            const std::vector<std::vector<Int4>*>* mod = (*daq)[m];
            if (mod == NULL) continue;
            VelkarisMessage(tag + "ReadEventData >> Load event data file for daq,mod=" + _U(d) + "," + _U(m));
            ReadEventData(static_cast<UInt4>(d), static_cast<UInt4>(m));
            if (this->_Status) continue;
            VelkarisWarning(tag + "ReadEventData >>> fails to read Event data (daq=" + _U(d) + ", mod=" + _U(m));
            for (size_t k = 0; k < mod->size(); ++k) {
                const std::vector<Int4>* e = (*mod)[k];
                if (e == NULL || e->size() < 2 || (*e)[1] < 0) continue;
                const size_t id = static_cast<size_t>((*e)[1]);
                if (this->_MaskedDetIds.size() <= id) this->_MaskedDetIds.resize(id + 1, false);
                this->_MaskedDetIds[id] = true;
                VelkarisMessage(tag + "ReadEventData >>> masked on detId=" + _U(id));
            }
        }
    }
    if (!this->_Status) VelkarisError(tag + "LoadEventDataFiles >>> fails to read some event data files ");
    return 0;
}

VELKARIS_RO_TEMPLATE
bool VELKARIS_RO::_FirstConvType(Int4* type) {
    const WiringInfoEditorReadout* w = this->_EventDecoder->_wirInfo;
    if (w == NULL) return false;
    for (size_t p = 0; p < w->TofBinInfoList.size(); ++p) {
        const std::vector<Double>* e = w->TofBinInfoList[p];
        if (e == NULL || e->empty() || !((*e)[0] >= 0.0) || (*e)[0] >= 4294967296.0) continue;
        const size_t id = static_cast<size_t>(static_cast<UInt4>((*e)[0]));
        if (id >= w->TofBinPtnInfo.size() || w->TofBinPtnInfo[id] == NULL) continue;
        *type = w->TofBinPtnInfo[id]->type;
        return true;
    }
    return false;
}

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 caseId) {
    using namespace velkaris_readout_detail;
    if (ecm == NULL) {
        VelkarisError(_ReadoutMessageTag + "SetElementContainerMatrix >> no matrix given");
        return -4;
    }
    Int4 c = 0;
    if (!_FirstConvType(&c)) {
        VelkarisError(_ReadoutMessageTag + "SetElementContainerMatrix >> no pixel has a TOF binning");
        return -3;
    }
    if (c < 0) return -3;
    const Int4 r = _SetElementContainerMatrix(ecm, caseId);
    if (r != 0) return r;
    HeaderBase* h = ecm->PutHeaderPointer();
    std::vector<std::string> done = h->PutStringVector(VELKARIS_KEY_HEAD_DATAPROCESSED);
    done.push_back(ConversionTag(c));
    if (c == 20 && this->_EventDecoder->_wirDict != NULL) {
        const std::vector<Double> params = this->_EventDecoder->_wirDict->PutParams(20);
        if (!params.empty()) {
            h->Add(VELKARIS_KEY_HEAD_EI, params[0]);
            for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
                ElementContainerArray* eca = ecm->PutPointer(i);
                if (eca != NULL) eca->PutHeaderPointer()->Add(VELKARIS_KEY_HEAD_EI, params[0]);
            }
        }
    }
    h->OverWrite(VELKARIS_KEY_HEAD_DATAPROCESSED, done);
    return 0;
}

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::SetElementContainerMatrix(ElementContainerMatrix* ecm, std::vector<UInt4> runNumbers,
                                            std::string pathToData, std::string pathToT0data, UInt4 caseId) {
    const Int4 r = LoadEventDataFiles(runNumbers, pathToData, pathToT0data);
    if (r != 0) return r;
    return SetElementContainerMatrix(ecm, caseId);
}

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::SetElementContainerMatrix(ElementContainerMatrix* ecm, UInt4 runNumber, std::string pathToData,
                                            std::string pathToT0data, UInt4 caseId) {
    return SetElementContainerMatrix(ecm, std::vector<UInt4>(1, runNumber), pathToData, pathToT0data, caseId);
}

VELKARIS_RO_TEMPLATE
Int4 VELKARIS_RO::SetElementContainerMatrixForPseudOnLineMon(ElementContainerMatrix* ecm, UInt4 caseId,
                                                             UInt4 runNo) {
    this->_runNumber = runNo;
    return _SetElementContainerMatrix(ecm, caseId);
}

VELKARIS_RO_TEMPLATE
void VELKARIS_RO::SetElementContainerReadout(UInt4 outer_pixel_id, ElementContainer* ec, UInt4 caseId) {
    if (caseId == 0) return;
    if (this->_EventDecoder->PutTofBinType(outer_pixel_id) >= 0) {
        this->SetElementContainer(outer_pixel_id, ec, caseId);
        return;
    }
    VelkarisError(_ReadoutMessageTag + "There is no information of tof_bin_type.");
}
