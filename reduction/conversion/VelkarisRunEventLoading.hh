// The run-file loop every converter over a wiring pixel table shares: find
// the run's files, read them module by module in the table's order, and
// mask the detectors of a module that could not be read to its end. Only
// the words differ from converter to converter (scripts read them), and
// whether the search starts afresh.
#ifndef VELKARIS_VELKARISRUNEVENTLOADING_HH
#define VELKARIS_VELKARISRUNEVENTLOADING_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <string>
#include <vector>

// Each text follows the converter's tag.
struct VelkarisRunLoadTexts {
    std::string noPixels;  // error, result -2
    std::string noData;    // error, result -1
    std::string loading;   // before each module, then "daq,mod"
    std::string failed;    // a module not read to its end, then "daq,mod"
    bool failedIsError;    // else a message
    std::string lastFailed;  // error after the loop when the last module failed; empty: none
};

// The words of the plain Nodrik converter, which the MuNid one speaks too.
inline VelkarisRunLoadTexts VelkarisPlainRunLoadTexts() {
    return {"LoadEventDataFiles > There is no information about pixels from WiringInfo.xml",
            "LoadEventDataFiles >>> Not Found Data Folder.", "LoadEventDataFiles >> Load event data file for daq,mod=",
            "ReadEventDataFiles >>> fails to read Event data (daq=", true,
            "LoadEventDataFiles >>> fails to read some event data files "};
}

// 0 done (the detectors of modules that failed are marked in
// _MaskedDetIds), -1 no data folder, -2 no pixel table. Run 0 is no run:
// it is only noted. searchAfresh: the run's files are searched again even
// when an earlier search found them. The chunk buffer is given back once
// every module is read.
template <class Conv>
Int4 VelkarisLoadRunEvents(Conv* c, const std::vector<UInt4>& runNumbers, const std::string& pathToData,
                           const std::string& pathToT0data, bool searchAfresh, const std::string& tag,
                           const VelkarisRunLoadTexts& texts) {
    if (runNumbers.empty()) return 0;
    if (runNumbers[0] == 0) {
        c->_RunNumbers.assign(1, 0);
        return 0;
    }
    const auto* wiring = c->PutEventDecoder()->_wirInfo;
    std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>* table =
        wiring == NULL ? NULL : wiring->PixelInfoStore;
    if (table == NULL) {
        VelkarisError(tag + texts.noPixels);
        return -2;
    }
    c->SetDataPath(pathToData, pathToT0data, runNumbers, searchAfresh, table, NULL, true);
    if (!c->_Status) {
        VelkarisError(tag + texts.noData);
        return -1;
    }
    for (size_t i = 0; i < table->size(); ++i) {
        const std::vector<std::vector<std::vector<Int4>*>*>* daq = (*table)[i];
        if (daq == NULL) continue;
        for (size_t j = 0; j < daq->size(); ++j) {
            const std::vector<std::vector<Int4>*>* mod = (*daq)[j];
            if (mod == NULL) continue;
            const std::string where = std::to_string(i) + "," + std::to_string(j);
            VelkarisMessage(tag + texts.loading + where);
            c->ReadEventData(static_cast<UInt4>(i), static_cast<UInt4>(j));
            if (c->_Status) continue;
            if (texts.failedIsError)
                VelkarisError(tag + texts.failed + where);
            else
                VelkarisMessage(tag + texts.failed + where);
            for (const std::vector<Int4>* e : *mod) {
                if (e == NULL || e->size() < 2 || (*e)[1] < 0) continue;
                const size_t d = static_cast<size_t>((*e)[1]);
                if (c->_MaskedDetIds.size() <= d) c->_MaskedDetIds.resize(d + 1, false);
                c->_MaskedDetIds[d] = true;
                VelkarisMessage(tag + "ReadEventData >>> masked on detId=" + std::to_string((*e)[1]));
            }
        }
    }
    if (!c->_Status && !texts.lastFailed.empty()) VelkarisError(tag + texts.lastFailed);
    c->_ReleaseReadBuffer();
    return 0;
}

#endif
