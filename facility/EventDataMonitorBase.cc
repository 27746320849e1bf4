/*
 * Keeps the data-file sets as parallel lists and copies sections of raw event records from files
 * into a caller's buffer. The section forms take n ascending positions as n - 1 sections and
 * return how many were completed, so a caller can go on from that index once a file has grown. The
 * buffer's size is not checked here: the caller must provide room for the sections it asks for.
 */
#include "facility/EventDataMonitorBase.hh"

#include "facility/BinDataFileSectionReader.hh"

#include <cstring>

EventDataMonitorBase::EventDataMonitorBase(UInt8 ByteOfNeutronEvent) : ByteOfNeutronEvent(ByteOfNeutronEvent) {}

EventDataMonitorBase::~EventDataMonitorBase() {}

void EventDataMonitorBase::ParameterSet(std::string _WireingFile, std::string _DetectorInfoFile) {
    WireingFile = _WireingFile;
    DetectorInfoFile = _DetectorInfoFile;
}

void EventDataMonitorBase::AddDataFiles(std::string TargetT0EventFilePath, std::string TargetEventDataFilePath,
                                        UInt4 DaqID) {
    // The four lists grow together, so one index names the same set in all of them; a new set
    // starts at record 0 of its T0 index file.
    T0EventFilePaths.push_back(TargetT0EventFilePath);
    EventDataFilePaths.push_back(TargetEventDataFilePath);
    DaqIds.push_back(DaqID);
    T0ReadPositions.push_back(0);
}

void EventDataMonitorBase::AddDataFiles(std::vector<std::string> TargetT0EventFilePaths,
                                        std::vector<std::string> TargetEventDataFilePaths, std::vector<UInt4> DaqIDs) {
    for (size_t i = 0; i < TargetT0EventFilePaths.size(); ++i) {
        if (i >= TargetEventDataFilePaths.size() || i >= DaqIDs.size()) break;
        AddDataFiles(TargetT0EventFilePaths[i], TargetEventDataFilePaths[i], DaqIDs[i]);
    }
}

void EventDataMonitorBase::ClearDataFileSets() {
    T0EventFilePaths.clear();
    EventDataFilePaths.clear();
    DaqIds.clear();
    T0ReadPositions.clear();
}

Int8 EventDataMonitorBase::Read(std::string file, Int8 first, Int8 count, void* buffer) {
    BinDataFileSectionReader reader(file, ByteOfNeutronEvent);
    return reader.Read(first, count, buffer);
}

Int8 EventDataMonitorBase::Read(std::string file, std::vector<UInt8> positions, UChar* buffer) {
    if (positions.size() < 2) return 0;
    BinDataFileSectionReader reader(file, ByteOfNeutronEvent);
    std::vector<UChar> section;
    UInt8 offset = 0;
    Int8 result = 0;
    // With 8-byte records and positions {0, 3, 5}, the first section puts 24 bytes at offset 0 and
    // the second 16 bytes at offset 24, giving 2; a file of 4 records gives 1. An empty section
    // counts as read without touching the file.
    for (size_t i = 1; i < positions.size(); ++i) {
        if (positions[i] < positions[i - 1]) break;
        const UInt8 c = positions[i] - positions[i - 1];
        const size_t bytes = static_cast<size_t>(c * ByteOfNeutronEvent);
        if (section.size() < bytes) section.resize(bytes);
        // Read aside first: a section the file does not yet hold whole must
        // leave the caller's buffer untouched.
        if (c > 0 && reader.Read(static_cast<Int8>(positions[i - 1]), static_cast<Int8>(c), section.data()) !=
                         static_cast<Int8>(c))
            break;
        if (bytes > 0) std::memcpy(buffer + offset, section.data(), bytes);
        offset += bytes;
        result = static_cast<Int8>(i);
    }
    return result;
}

// Reads straight into buffer, unlike the single-file form, so bytes of an unfinished last section
// may be left there; only the returned number of sections counts.
Int8 EventDataMonitorBase::Read(std::vector<std::string> files, std::vector<UInt8> positions, UChar* buffer) {
    const size_t n = positions.size();
    if (n < 2 || ByteOfNeutronEvent == 0) return 0;
    size_t j = 0;
    UInt8 offset = 0;
    UInt8 fileBase = 0;  // records of the files left behind
    UInt8 taken = 0;     // records of section j taken from earlier files
    Int8 result = 0;
    for (const std::string& file : files) {
        BinDataFileSectionReader reader(file, ByteOfNeutronEvent);
        const UInt8 inFile = reader.PutNumOfRecords();
        for (;;) {
            if (positions[j + 1] < positions[j]) return result;
            const UInt8 c = positions[j + 1] - positions[j];
            // Take files of 4 and 6 records and positions {0, 3, 7}. The first file gives the
            // first section and one record of the second, so taken is 1; in the next file from is
            // 4, fileBase 4 and need 3, which reads its first three records.
            const UInt8 from = positions[j] + taken;
            const UInt8 need = c - taken;
            Int8 got = 0;
            // The subtraction below is unsigned and would wrap if from lay before this file.
            if (need > 0 && from >= fileBase)
                got = reader.Read(static_cast<Int8>(from - fileBase), static_cast<Int8>(need), buffer + offset);
            offset += static_cast<UInt8>(got) * ByteOfNeutronEvent;
            if (static_cast<UInt8>(got) == need) {
                taken = 0;
                result = static_cast<Int8>(++j);
                if (j + 1 >= n) return result;
                continue;
            }
            // The file ends inside section j: the rest comes from the next file.
            taken += static_cast<UInt8>(got);
            break;
        }
        fileBase += inFile;
    }
    return result;
}
