/*
 * Builds and prints one trigger condition. Names are turned into numeric ids once, at set-up, so
 * that Check compares only integers for each record. Signal and type have to be set before the
 * contents.
 */
#include "reduction/cases/VelkarisKwistelCondition.hh"

#include "reduction/cases/VelkarisKwistelDictionary.hh"

#include <iostream>
#include <sstream>

// The negative ids match anything in Check, and empty contents count as met, so an untouched
// condition answers 1 to every record checked without a title.
VelkarisKwistelCondition::VelkarisKwistelCondition()
    : Index(-1), Trigger(-1), Type(-1), Title("untitled"), Attr(""), IsAnd(true), IncrementalVal(0.0) {}

VelkarisKwistelCondition::VelkarisKwistelCondition(const VelkarisKwistelCondition& other)
    : Index(other.Index),
      Trigger(other.Trigger),
      Type(other.Type),
      Title(other.Title),
      Attr(other.Attr),
      IsAnd(other.IsAnd),
      Contents(other.Contents),
      IncrementalVal(other.IncrementalVal) {}

VelkarisKwistelCondition::~VelkarisKwistelCondition() {}

Int4 VelkarisKwistelCondition::SetIndex(Int4 ind) {
    Index = ind;
    return 0;
}

Int4 VelkarisKwistelCondition::SetTrig(std::string trig) {
    // A private dictionary per lookup: conditions share nothing.
    VelkarisKwistelDictionary dic;
    Trigger = dic.PutTrigIndex(trig);
    // A negative id would match any signal in Check, so the caller has to heed the -1.
    return Trigger < 0 ? -1 : 0;
}

Int4 VelkarisKwistelCondition::SetType(std::string type) {
    VelkarisKwistelDictionary dic;
    Type = dic.PutTypeIndex(type);
    return Type < 0 ? -1 : 0;
}

Int4 VelkarisKwistelCondition::SetTitle(std::string title) {
    // The title matters to Check when its caller passes one, as the kick counter does.
    if (!title.empty()) Title = title;
    return 0;
}

Int4 VelkarisKwistelCondition::SetAttr(std::string attr) {
    if (!attr.empty()) Attr = attr;
    return 0;
}

Int4 VelkarisKwistelCondition::SetCont(std::vector<UInt4> cont) {
    // Refused until both ids are known; the old contents then stay.
    if (Trigger < 0 || Type < 0) return -1;
    Contents = cont;
    return 0;
}

Int4 VelkarisKwistelCondition::SetAnd(bool is_and) {
    IsAnd = is_and;
    return 0;
}

void VelkarisKwistelCondition::Dump() {
    std::ostringstream out;
    out << "---[ VelkarisKwistelCondition Dump ]---\n";
    out << " Index " << Index << "\n";
    out << " Trigger " << Trigger << "\n";
    out << " Type " << Type << "\n";
    out << " Title " << Title << "\n";
    out << " Attr " << Attr << "\n";
    out << " IncrementalVal " << IncrementalVal << "\n";
    out << " Contents :";
    if (Contents.empty()) {
        out << " empty";
    } else {
        for (size_t i = 0; i < Contents.size(); ++i) out << Contents[i] << ",";
    }
    out << "\n" << std::string(40, '-') << "\n";
    std::cout << out.str() << std::flush;
}
