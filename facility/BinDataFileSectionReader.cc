/*
 * Turns record numbers into byte offsets and reads whole records with stdio; each Read seeks
 * first, so calls do not depend on the position an earlier one left.
 */
#include "facility/BinDataFileSectionReader.hh"

#include <sys/stat.h>

#include <limits>

BinDataFileSectionReader::BinDataFileSectionReader(std::string FileName, UInt8 RecordSize)
    : _File(std::fopen(FileName.c_str(), "rb")), _RecordSize(RecordSize) {}

BinDataFileSectionReader::~BinDataFileSectionReader() {
    if (_File != NULL) std::fclose(_File);
}

int BinDataFileSectionReader::SetPosition(Int8 record) {
    if (_File == NULL || record < 0) return -1;
    // Divides the limit instead of multiplying the record, since the product could wrap before it
    // was compared.
    if (_RecordSize != 0 && static_cast<UInt8>(record) > static_cast<UInt8>(std::numeric_limits<off_t>::max()) / _RecordSize)
        return -1;
    return fseeko(_File, static_cast<off_t>(static_cast<UInt8>(record) * _RecordSize), SEEK_SET);
}

Int8 BinDataFileSectionReader::Read(Int8 first, Int8 count, void* buffer) {
    if (_File == NULL || _RecordSize == 0 || count <= 0 || buffer == NULL) return 0;
    if (SetPosition(first) != 0) return 0;
    return static_cast<Int8>(std::fread(buffer, static_cast<size_t>(_RecordSize), static_cast<size_t>(count), _File));
}

UInt8 BinDataFileSectionReader::PutNumOfRecords() {
    struct stat st;
    if (_File == NULL || _RecordSize == 0 || fstat(fileno(_File), &st) != 0) return 0;
    // A partial record at the end is not counted: 100 bytes of 8-byte records give 12.
    return static_cast<UInt8>(st.st_size) / _RecordSize;
}
