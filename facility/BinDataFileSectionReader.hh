// Reads runs of fixed-size records from a binary file by record position.
// The reader owns the open file; it lives for one read of an event-data
// monitor, so a file that is still growing is seen at its length of the
// moment. A file that cannot be opened reads as empty.
#ifndef YXA_BINDATAFILESECTIONREADER_HH
#define YXA_BINDATAFILESECTIONREADER_HH

#include "core/KoltaTypes.hh"

#include <cstdio>
#include <string>

class BinDataFileSectionReader {
private:
    FILE* _File;
    UInt8 _RecordSize;

public:
    BinDataFileSectionReader(std::string FileName, UInt8 RecordSize);
    ~BinDataFileSectionReader();

    // Moves to byte record x record size; 0 on success.
    int SetPosition(Int8 record);
    // Reads up to count records from record first into buffer; returns the
    // number of whole records read (fewer when the file ends first).
    Int8 Read(Int8 first, Int8 count, void* buffer);
    // Whole records the file holds now.
    UInt8 PutNumOfRecords();

    BinDataFileSectionReader(const BinDataFileSectionReader&) = delete;
    BinDataFileSectionReader& operator=(const BinDataFileSectionReader&) = delete;
};

#endif
