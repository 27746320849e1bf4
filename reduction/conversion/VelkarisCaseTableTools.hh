// What the Nodrik converters share of the trigger-case side of a run: handing
// the trigger modules' event files to the cases decoder, and two small views
// of the result (one frame's case list, the counter conditions).
#ifndef VELKARIS_VELKARISCASETABLETOOLS_HH
#define VELKARIS_VELKARISCASETABLETOOLS_HH

#include "reduction/conversion/VelkarisRunFiles.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/wiring/WiringInfoEditorBase.hh"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

// Hands every trigger module of the wiring information, by ascending store
// index, to conv->ReadCaseEvent with the module's files of the last search.
// Without trigger modules: false with the error "caseInfoStore is NULL"
// unless fallback, which warns and takes the files of trigModKey, else the
// first module found.
template <class Conv>
bool VelkarisReadTriggerModules(Conv* conv, const WiringInfoEditorBase* wiring, const std::string& tag,
                                const std::string& trigModKey, bool fallback) {
    const std::vector<std::vector<Int4>*>* store = wiring == NULL ? NULL : wiring->TrigInfoStore;
    if (store != NULL) {
        for (size_t i = 0; i < store->size(); ++i) {
            const std::vector<Int4>* e = (*store)[i];
            if (e == NULL) continue;
            if (e->size() < 3 || (*e)[1] < 0 || (*e)[2] < 0) {
                VelkarisError(tag + "LoadTrigEventFiles >>> trigger entry " + std::to_string(i) +
                              " names no DAQ id and module");
                continue;
            }
            const std::string key = VelkarisModuleKey(static_cast<UInt4>((*e)[1]), static_cast<UInt4>((*e)[2]));
            // A module without files is handed on empty; the map says so.
            conv->ReadCaseEvent(static_cast<UInt4>(i), conv->_DataFiles.Find(key), conv->_T0DataFiles.Find(key));
        }
        return true;
    }
    if (!fallback) {
        VelkarisError(tag + "LoadTrigEventFiles >>> caseInfoStore is NULL ");
        return false;
    }
    VelkarisWarning(tag + "LoadTrigEventFiles >>> caseInfoStore is NULL ");
    std::vector<std::string> evt, t0;
    if (!trigModKey.empty() && conv->_DataFiles._Check(trigModKey) >= 0) {
        evt = conv->_DataFiles.Find(trigModKey);
        t0 = conv->_T0DataFiles.Find(trigModKey);
    } else {
        evt = conv->_DataFiles.Put(0u);
        t0 = conv->_T0DataFiles.Put(0u);
    }
    conv->ReadCaseEvent(0, evt, t0);
    return true;
}

// The trigger modules' files of run runno, found afresh, to the cases
// decoder (LoadKwistelEventFile): a failed search is reported with
// tag + noData and hands nothing on.
template <class Conv>
void VelkarisLoadTriggerRun(Conv* conv, UInt4 runno, const std::string& pathToData, const std::string& pathToT0data,
                            const std::string& tag, const std::string& noData, const std::string& trigModKey,
                            bool fallback) {
    conv->SetDataPath(pathToData, pathToT0data, runno, false, NULL, NULL, true);
    if (!conv->_Status) {
        VelkarisError(tag + noData);
        return;
    }
    VelkarisReadTriggerModules(conv, conv->PutEventDecoder()->_wirInfo, tag, trigModKey, fallback);
}

// The case-table view of DumpCaseTable (see the Nodrik converter).
inline std::vector<UInt4> VelkarisDumpCaseTable(const std::vector<std::vector<UInt4>*>* table, UInt4 i1, UInt4 i2,
                                                bool isI1Size, bool isI2Size) {
    if (table == NULL) {
        std::cout << "@@@@ NULL" << std::endl;
        return std::vector<UInt4>();
    }
    if (isI1Size) return std::vector<UInt4>(1, static_cast<UInt4>(table->size()));
    if (i1 >= table->size() || (*table)[i1] == NULL) return std::vector<UInt4>();
    const std::vector<UInt4>& l = *(*table)[i1];
    const size_t pairs = l.size() / 2;
    if (isI2Size) return std::vector<UInt4>(1, static_cast<UInt4>(pairs));
    if (i2 >= pairs) return std::vector<UInt4>();
    return std::vector<UInt4>{l[2 * static_cast<size_t>(i2)], l[2 * static_cast<size_t>(i2) + 1]};
}

inline std::vector<Double> VelkarisFlattenCounterConditions(const std::vector<std::pair<Double, Double> >& c) {
    std::vector<Double> out;
    out.reserve(2 * c.size());
    for (size_t i = 0; i < c.size(); ++i) {
        out.push_back(c[i].first);
        out.push_back(c[i].second);
    }
    return out;
}

#endif
