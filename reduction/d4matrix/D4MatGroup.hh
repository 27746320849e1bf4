// The records of one in-memory four-dimensional matrix with the group header,
// the matrix's parameter XML text and the date of the last save, written and
// read as the signed binary matrix file (signature, version, date, XML text,
// header text, record count, records).
//
// Ownership: the group owns its header, its record list and every record in
// it. A slot of the list may be empty (nullptr) while a continuous-rotation
// import fills prepared slots; saving and dumping skip empty slots.
#ifndef VELKARIS_D4MATGROUP_HH
#define VELKARIS_D4MATGROUP_HH

#include "reduction/d4matrix/D4MatOne.hh"

#include <string>
#include <vector>

class D4MatGroup {
public:
    static const std::string D4MAT2BINARYSIGNATURE;
    static const UInt4 D4MAT2BINARYSIGNATURESIZE = 19;
    static const UInt4 D4MAT2BINARYVERSION = 1;
    static const UInt4 D4MAT2BINARYDATESIZE = 20;

    D4MatGroup();
    D4MatGroup(HeaderBase* hh);
    D4MatGroup(const D4MatGroup&) = delete;
    D4MatGroup& operator=(const D4MatGroup&) = delete;
    ~D4MatGroup();

    HeaderBase* _HH;
    std::vector<D4MatOne*>* data;
    std::string _XtalParam;
    std::string _savedDate;

    void _initialize();
    HeaderBase* PutHeaderPointer() { return _HH; }
    // Lent; nullptr past the end or for an empty slot.
    D4MatOne* PutPointer(UInt4 i);
    UInt4 PutSize() const { return static_cast<UInt4>(data->size()); }

    bool Save(std::string filepath, bool withComp = false);
    bool Load(std::string filepath);
    bool DumpSqeAsText(std::string filepath);

    // The local time as "YYYY/MM/DD hh:mm:ss".
    static std::string DateText();

private:
    void _ClearRecords();
};

#endif
