// The vocabulary of the trigger network: the name of every trigger signal
// (indexed by the signal id "sid1" of a record) and of every trigger type
// (indexed by the type id "sid2"). Conditions turn names into ids with it,
// the event decoder turns ids back into names. The tables are fixed when the
// object is made and only read afterwards, so one object may serve several
// threads.
#ifndef VELKARIS_VELKARISKWISTELDICTIONARY_HH
#define VELKARIS_VELKARISKWISTELDICTIONARY_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

class VelkarisKwistelDictionary {
private:
    std::vector<std::string> _TrigStrings;
    std::vector<std::string> _TypeStrings;
    std::string _MessageTag;

public:
    VelkarisKwistelDictionary();
    ~VelkarisKwistelDictionary();

    void Initialize();
    // The name of an id; empty for an unnamed id, an error above the table.
    std::string PutTrigString(UInt4 sid1);
    std::string PutTypeString(UInt4 sid2);
    // The smallest id of a name (exact, case-sensitive); -1 for none.
    Int4 PutTrigIndex(std::string trig);
    Int4 PutTypeIndex(std::string type);
};

#endif
