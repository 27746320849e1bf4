/*
 * Fills two fixed name tables and translates in both directions, ids by direct index and names by
 * a linear search. The constructor runs Initialize, which lays down every entry, and the Put
 * methods only read the tables after that. A failed lookup is logged and answered with an empty
 * string or -1, so callers must test the result before using it as an index.
 */
#include "reduction/cases/VelkarisKwistelDictionary.hh"

namespace {
const UInt4 kNumOfTrigIds = 33;
const UInt4 kNumOfTypeIds = 8;

// Unnamed ids hold empty strings, so an empty name is refused first; otherwise it would match the
// first gap, id 8 in the trigger table.
Int4 FindName(const std::vector<std::string>& table, const std::string& name) {
    if (name.empty()) return -1;
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i].size() == name.size() && table[i] == name) return static_cast<Int4>(i);
    }
    return -1;
}
}  // namespace

VelkarisKwistelDictionary::VelkarisKwistelDictionary() { Initialize(); }

VelkarisKwistelDictionary::~VelkarisKwistelDictionary() {}

void VelkarisKwistelDictionary::Initialize() {
    _TrigStrings.assign(kNumOfTrigIds, std::string());
    _TypeStrings.assign(kNumOfTypeIds, std::string());
    // Input 3 gives "DIO3R" at id 2 and "DIO3F" at id 18.
    for (UInt4 i = 0; i < 8; ++i) {
        const std::string input = std::to_string(i + 1);
        _TrigStrings[i] = "DIO" + input + "R";
        _TrigStrings[16 + i] = "DIO" + input + "F";
    }
    _TrigStrings[14] = "T0R";
    _TrigStrings[15] = "TI";
    _TrigStrings[31] = "SW";
    _TrigStrings[32] = "ANY";
    _TypeStrings[1] = "DIO";
    _TypeStrings[2] = "LADC1";
    _TypeStrings[3] = "LADC2";
    _TypeStrings[4] = "HADC";
    _MessageTag = "VelkarisKwistelDictionary:: ";
}

std::string VelkarisKwistelDictionary::PutTrigString(UInt4 sid1) {
    if (sid1 >= _TrigStrings.size()) {
        VelkarisError(_MessageTag + "PutTrigString >> Too high value of sid1");
        return std::string();
    }
    return _TrigStrings[sid1];
}

std::string VelkarisKwistelDictionary::PutTypeString(UInt4 sid2) {
    if (sid2 >= _TypeStrings.size()) {
        VelkarisError(_MessageTag + "PutTypeString >> Too high value of sid2");
        return std::string();
    }
    return _TypeStrings[sid2];
}

Int4 VelkarisKwistelDictionary::PutTrigIndex(std::string trig) {
    const Int4 id = FindName(_TrigStrings, trig);
    if (id < 0) VelkarisWarning(_MessageTag + "PutTrigIndex >> Not much Trigger string " + trig);
    return id;
}

Int4 VelkarisKwistelDictionary::PutTypeIndex(std::string type) {
    const Int4 id = FindName(_TypeStrings, type);
    if (id < 0) VelkarisWarning(_MessageTag + "PutTypeIndex >> Not much Type string " + type);
    return id;
}
