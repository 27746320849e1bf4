// The reader table of the tube and area-detector editors: entry d holds a
// copy of detector d's position parameters when the detector has the axis
// count of the editor's geometry (one for tubes, two for area detectors),
// null otherwise. The editor that builds a table owns it and every entry.
#ifndef VELKARIS_DETECTORPOSITIONTABLE_HH
#define VELKARIS_DETECTORPOSITIONTABLE_HH

#include "reduction/detector/VelkarisDetectorInfoPosiInfo.hh"

#include <string>
#include <vector>

namespace velkaris_detector {

typedef std::vector<std::vector<Double>*> PositionTable;

// As long as the position list; empty without position record.
PositionTable* BuildPositionTable(const VelkarisDetectorInfoPosiInfo* posi, UInt4 numAxis);

// Frees every entry and the table; table is null afterwards.
void FreePositionTable(PositionTable*& table);

// The entry of det_id, or null after the error tag + caller
// + " >> not SetInfoAsReader " (no table) or tag + "Invalid detId (" + id + ")".
const std::vector<Double>* PositionTableEntry(const PositionTable* table, UInt4 det_id, const std::string& tag,
                                              const std::string& caller);

}  // namespace velkaris_detector

#endif
