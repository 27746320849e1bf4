/*
 * Turns a detector position record into a table indexed by detector id, frees such a table, and
 * looks up single entries, reporting an error when the table or the entry is missing.
 */
#include "reduction/detector/DetectorPositionTable.hh"

namespace velkaris_detector {

PositionTable* BuildPositionTable(const VelkarisDetectorInfoPosiInfo* posi, UInt4 numAxis) {
    PositionTable* table = new PositionTable();
    if (posi == nullptr) return table;
    const size_t n = posi->position_list.size();
    table->assign(n, nullptr);
    // Stops at the shorter of the two lists; a detector whose axis count differs from numAxis
    // keeps its null.
    for (size_t d = 0; d < n && d < posi->numAxis_list.size(); ++d) {
        if (posi->numAxis_list[d] == numAxis) (*table)[d] = new std::vector<Double>(posi->position_list[d]);
    }
    return table;
}

// Nulling the caller's pointer makes a second call return at once.
void FreePositionTable(PositionTable*& table) {
    if (table == nullptr) return;
    for (std::vector<Double>* e : *table) delete e;
    delete table;
    table = nullptr;
}

const std::vector<Double>* PositionTableEntry(const PositionTable* table, UInt4 det_id, const std::string& tag,
                                              const std::string& caller) {
    if (table == nullptr) {
        VelkarisError(tag + caller + " >> not SetInfoAsReader ");
        return nullptr;
    }
    if (det_id >= table->size() || (*table)[det_id] == nullptr) {
        VelkarisError(tag + "Invalid detId (" + std::to_string(det_id) + ")");
        return nullptr;
    }
    return (*table)[det_id];
}

}  // namespace velkaris_detector
