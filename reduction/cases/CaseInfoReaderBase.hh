// Reader of case-information files (XML, root "caseInfo"): loads the document
// and reads its time-slicing section into a table of windows in seconds from
// the first T0 of the measurement, indexed by case number. The Kwistel
// reader derives from it for the filter and counter sections. The reader
// owns the document, its tools, the table and every window.
#ifndef VELKARIS_CASEINFOREADERBASE_HH
#define VELKARIS_CASEINFOREADERBASE_HH

#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <utility>
#include <vector>

class CaseInfoReaderBase {
protected:
    bool _Status;
    std::string _MessageTag;
    BoostXmlParser* _parser;
    StringTools* stools;

public:
    // Index = case number; a null entry is a case without a window, a null
    // table means no time slicing.
    std::vector<std::pair<Double, Double>*>* _TimeSlicing;

    CaseInfoReaderBase();
    CaseInfoReaderBase(std::string filename);
    virtual ~CaseInfoReaderBase();
    CaseInfoReaderBase(const CaseInfoReaderBase&) = delete;
    CaseInfoReaderBase& operator=(const CaseInfoReaderBase&) = delete;

    // Loads a file (or XML text beginning "<?xml"); true when its root is "caseInfo".
    virtual bool ReadFile(std::string filename);
    // Reads the time-slicing section of the loaded document (filename is
    // read only when nothing is loaded yet); true when one is taken.
    bool ImportCaseInfo(std::string filename = "");
    // Pair k - 1 of tmp (lower, upper) becomes the window of case k; both
    // negative remove it.
    void SetTimeSlicing(std::vector<Double> tmp);
    void Clear();
    void Initialize();

    bool PutStatus() const { return _Status; }

protected:
    void _DeleteTimeSlicing();
};

#endif
