// Base of the online event-data monitors: the size of one raw event record,
// the two parameter file paths and the data-file sets that a monitor watches
// (per DAQ module a T0 index file, a raw event file, the DAQ id and the
// record in the T0 index file from which the next batch is read). The Read
// forms take whole T0 frames out of raw event files that may still be
// growing. What a monitor does with the events is its subclass's.
//
// Subclasses read and update the set lists directly; the object owns them.
#ifndef YXA_EVENTDATAMONITORBASE_HH
#define YXA_EVENTDATAMONITORBASE_HH

#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class EventDataMonitorBase {
protected:
    UInt8 ByteOfNeutronEvent;
    std::string WireingFile;
    std::string DetectorInfoFile;
    std::vector<std::string> T0EventFilePaths;
    std::vector<std::string> EventDataFilePaths;
    std::vector<UInt4> DaqIds;
    // Record of the set's T0 index file where the next batch starts; advanced
    // by subclasses only.
    std::vector<UInt8> T0ReadPositions;

public:
    explicit EventDataMonitorBase(UInt8 ByteOfNeutronEvent);

    // count records from record first of file into buffer (count x record
    // size bytes); returns the records read.
    virtual Int8 Read(std::string file, Int8 first, Int8 count, void* buffer);
    // The sections [p[i-1], p[i]) of file, back to back into buffer; returns
    // the number of whole sections read, stopping at the first that the file
    // does not hold whole (none of it is written then).
    virtual Int8 Read(std::string file, std::vector<UInt8> positions, UChar* buffer);
    // The same over files that continue one another, positions counted
    // across all of them; a section cut by the end of a file goes on in the next.
    virtual Int8 Read(std::vector<std::string> files, std::vector<UInt8> positions, UChar* buffer);
    virtual ~EventDataMonitorBase();

    virtual void ParameterSet(std::string _WireingFile, std::string _DetectorInfoFile);
    // Takes the next batch of data-file set index.
    virtual void Increment(UInt4 index) = 0;
    virtual void Output(std::string OutputFileName) = 0;
    virtual void Clear() = 0;
    // Empties the data-file sets; the parameter paths stay.
    virtual void ClearDataFileSets();

    void AddDataFiles(std::string TargetT0EventFilePath, std::string TargetEventDataFilePath, UInt4 DaqID);
    // One set per entry of the first list; entries missing from the other
    // two lists stop the adding there.
    void AddDataFiles(std::vector<std::string> TargetT0EventFilePaths, std::vector<std::string> TargetEventDataFilePaths,
                      std::vector<UInt4> DaqIDs);
};

#endif
