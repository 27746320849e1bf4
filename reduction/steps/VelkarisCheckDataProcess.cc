/*
 * Reads and edits the list of step names kept in a container's header. The public overloads, one
 * set for each container level, test the pointer, fetch the header and hand it to the underscore
 * method of the same purpose, which does the work. Calls share no state but the key name, and the
 * record itself lives in the header. A caller that wants to avoid repeating a step therefore has
 * to check before it adds.
 */
#include "reduction/steps/VelkarisCheckDataProcess.hh"

namespace {

inline Bool Matches(const std::string& entry, const std::string& process, Bool isExact) {
    // Loose matching looks for process inside the entry, not the other way round: "Norm" finds the
    // entry "NormByMon", but "NormByMon" does not find "Norm".
    return isExact ? entry == process : entry.find(process) != std::string::npos;
}

const char* const kNoRecord = "This ElementContainerMatrix has no DATAPROCESSED key in Header.";

// Scripts may hand over None; there is no header to read then.
Bool HasHeader(const void* container) {
    if (container != NULL) return true;
    VelkarisError("VelkarisCheckDataProcess:: no container is given.");
    return false;
}

}  // namespace

VelkarisCheckDataProcess::VelkarisCheckDataProcess() : _recordKey(VELKARIS_KEY_HEAD_DATAPROCESSED) {}

Bool VelkarisCheckDataProcess::_CheckProcess(HeaderBase* header, std::string process, Bool isExact) {
    if (header == NULL) return false;
    // A missing record and a missing entry both return false; only the missing record is reported.
    if (header->CheckKey(_recordKey) == 0) {
        VelkarisError("This ElementContainerMatrix has no " + _recordKey + " key.");
        return false;
    }
    const std::vector<std::string> record = header->PutStringVector(_recordKey);
    // New entries are appended, so going backwards meets the latest steps first. The answer does
    // not depend on the direction.
    for (std::vector<std::string>::const_reverse_iterator it = record.rbegin(); it != record.rend(); ++it) {
        if (Matches(*it, process, isExact)) return true;
    }
    return false;
}

void VelkarisCheckDataProcess::_AddProcess(HeaderBase* header, std::string process) {
    if (header == NULL) return;
    if (header->CheckKey(_recordKey) == 0) {
        VelkarisError(kNoRecord);
        header->Add(_recordKey, std::vector<std::string>(1, process));
        return;
    }
    std::vector<std::string> record = header->PutStringVector(_recordKey);
    // Duplicates are kept: a step added twice has two entries.
    record.push_back(process);
    // record is a copy, so the header changes only through this write.
    header->OverWrite(_recordKey, record);
}

void VelkarisCheckDataProcess::_RemoveProcess(HeaderBase* header, std::string process, Bool isExact) {
    if (header == NULL) return;
    std::vector<std::string> kept;
    if (header->CheckKey(_recordKey) == 0) {
        VelkarisError(kNoRecord);
    } else {
        const std::vector<std::string> record = header->PutStringVector(_recordKey);
        for (size_t i = 0; i < record.size(); ++i) {
            // Drops each matching entry, not just the latest. Removing "A" exactly from A, B, A
            // leaves B, and the order of the rest is kept.
            if (!Matches(record[i], process, isExact)) kept.push_back(record[i]);
        }
    }
    header->OverWrite(_recordKey, kept);
}

Bool VelkarisCheckDataProcess::CheckProcess(ElementContainerMatrix* ecm, std::string process, Bool isExact) {
    // The && keeps PutHeaderPointer from being called on a null container.
    return HasHeader(ecm) && _CheckProcess(ecm->PutHeaderPointer(), process, isExact);
}
Bool VelkarisCheckDataProcess::CheckProcess(ElementContainerArray* eca, std::string process, Bool isExact) {
    return HasHeader(eca) && _CheckProcess(eca->PutHeaderPointer(), process, isExact);
}
Bool VelkarisCheckDataProcess::CheckProcess(ElementContainer* ec, std::string process, Bool isExact) {
    return HasHeader(ec) && _CheckProcess(ec->PutHeaderPointer(), process, isExact);
}

void VelkarisCheckDataProcess::AddProcess(ElementContainerMatrix* ecm, std::string process) {
    if (HasHeader(ecm)) _AddProcess(ecm->PutHeaderPointer(), process);
}
void VelkarisCheckDataProcess::AddProcess(ElementContainerArray* eca, std::string process) {
    if (HasHeader(eca)) _AddProcess(eca->PutHeaderPointer(), process);
}
void VelkarisCheckDataProcess::AddProcess(ElementContainer* ec, std::string process) {
    if (HasHeader(ec)) _AddProcess(ec->PutHeaderPointer(), process);
}

void VelkarisCheckDataProcess::RemoveProcess(ElementContainerMatrix* ecm, std::string process, Bool isExact) {
    if (HasHeader(ecm)) _RemoveProcess(ecm->PutHeaderPointer(), process, isExact);
}
void VelkarisCheckDataProcess::RemoveProcess(ElementContainerArray* eca, std::string process, Bool isExact) {
    if (HasHeader(eca)) _RemoveProcess(eca->PutHeaderPointer(), process, isExact);
}
void VelkarisCheckDataProcess::RemoveProcess(ElementContainer* ec, std::string process, Bool isExact) {
    if (HasHeader(ec)) _RemoveProcess(ec->PutHeaderPointer(), process, isExact);
}
