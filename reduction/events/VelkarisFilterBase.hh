// Interface of the case filters: a filter turns the trigger information of a
// run into a case table (one case list per trigger frame, with the frame's
// pulse id) that the cases decoder aligns with the neutron T0 index.
//
// The base holds the table and the ambiguity settings and implements what
// every filter shares (clearing, dumping, resolving frames with several
// cases); its virtual operations are empty defaults. The filter owns the table
// and its lists. A subclass destructor calls Clear() and the base destructor
// clears what is left.
//
// Case-list forms: [c] (the whole frame is case c); pairs [c0, t0, c1, t1, ...]
// (case from start threshold t in 25-ns ticks); [0, 0] (no case).
#ifndef VELKARIS_VELKARISFILTERBASE_HH
#define VELKARIS_VELKARISFILTERBASE_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

class VelkarisFilterBase {
protected:
    // 0 keep, 1 drop, 2 majority, 3 carry over; other values keep.
    UInt4 _AmbiguityMode;
    // [start, end] in microseconds, read by mode 3.
    std::vector<Double> _AmbiguityTofRange;

public:
    bool isFilterReady;
    UInt4 numOfCases;
    std::vector<std::vector<UInt4>*>* filterCaseTable;
    std::vector<UInt8> filterPulseIdList;

    VelkarisFilterBase();
    virtual ~VelkarisFilterBase();

    // Slots in this order; the base answers with neutral values.
    virtual std::vector<UInt4> PutListOfCases();
    // 0 when the filter tables were made, -1 on failure.
    virtual Int4 ReadCaseEvent(UInt4 index, std::vector<std::string> evt_files, std::vector<std::string> t0b_files);
    virtual void MakeFilterTables();
    // 0: the event belongs to no case.
    virtual UInt4 GetCaseFromTof(UInt4 pixelId, Double* tof, std::vector<UInt4>* caseVec);
    virtual bool isTimeSlicing();
    virtual void MakeTimeSlicingCases(std::vector<UInt8> _pulseId, std::vector<Double> _clocks);
    virtual void SetTimeSlicing(std::vector<Double> tmp);
    virtual Int4 ReadCaseInfoFile(std::string caseInfoFile);
    virtual Int4 ReadCaseEventFiles(UInt4 index, std::vector<std::string> evt_files,
                                    std::vector<std::vector<UInt8> > t0b_index_list);

    // Back to the defaults; a table still held is freed.
    void InitializeBase();
    UInt4 PutNumOfCases() { return numOfCases; }
    // Deletes the table and its lists and empties the pulse-id list.
    void Clear();
    void DumpCaseTable();
    // Rewrites, in place, the lists of frames that carry more than one case,
    // as the ambiguity mode says.
    void CheckAmbiguousFrame();

    UInt4 PutAmbiguityMode() const { return _AmbiguityMode; }
    void SetAmbiguityMode(UInt4 mode) { _AmbiguityMode = mode; }
    std::vector<Double> PutAmbiguityTofRange() const { return _AmbiguityTofRange; }
    void SetAmbiguityTofRange(std::vector<Double> range) { _AmbiguityTofRange = range; }

private:
    VelkarisFilterBase(const VelkarisFilterBase&);
    VelkarisFilterBase& operator=(const VelkarisFilterBase&);
};

#endif
