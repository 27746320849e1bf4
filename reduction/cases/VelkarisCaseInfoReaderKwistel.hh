// Reader of a whole case-information file for the Kwistel filter: time
// slicing through the base reader; otherwise the filters, as condition
// groups per case, the counters, the case-ambiguity mode with its
// parameters and the initial case. The reader owns every group and counter
// it made; the filter and scripts borrow them.
#ifndef VELKARIS_VELKARISCASEINFOREADERKWISTEL_HH
#define VELKARIS_VELKARISCASEINFOREADERKWISTEL_HH

#include "reduction/cases/CaseInfoReaderBase.hh"
#include "reduction/cases/VelkarisKwistelCondGroup.hh"
#include "reduction/cases/VelkarisKwistelCondition.hh"
#include "reduction/cases/VelkarisKwistelCounter.hh"
#include "reduction/cases/VelkarisKwistelDictionary.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisCaseInfoReaderKwistel : public CaseInfoReaderBase {
private:
    StringTools* _KwistelTools;
    std::string _XmlKey;
    std::string _KwistelMessageTag;
    VelkarisKwistelDictionary* _Dictionary;

public:
    // Index = case number: the condition groups of the case's filters, in
    // file order; null for a case without filters; null table: no filters.
    std::vector<std::vector<VelkarisKwistelCondGroup*>*>* _KwistelInfo;
    // In file order; null when none were read.
    std::vector<VelkarisKwistelCounter*>* _KwistelCounter;
    UInt4 _CaseAmbiguity;
    std::vector<Double> _CaseAmbiguity_params;
    UInt4 _InitialCase;

    VelkarisCaseInfoReaderKwistel();
    VelkarisCaseInfoReaderKwistel(std::string filename);
    virtual ~VelkarisCaseInfoReaderKwistel();

    void Initialize();
    // 0 on success, -1 when no document can be had or a required element is missing.
    Int4 ImportCaseInfo(std::string filename = "");
    std::vector<std::vector<VelkarisKwistelCondGroup*>*>* PutKwistelInfo() { return _KwistelInfo; }
    // Null for a case without filters, without a table or beyond it.
    std::vector<VelkarisKwistelCondGroup*>* PutKwistelInfo(UInt4 caseId) {
        if (_KwistelInfo == NULL || caseId >= _KwistelInfo->size()) return NULL;
        return (*_KwistelInfo)[caseId];
    }
    // The counters, lent; null until a file with counters has been read.
    std::vector<VelkarisKwistelCounter*>* PutKwistelCounterInfo() { return _KwistelCounter; }
    UInt4 PutNumOfCases(bool isOnlyFilter = false);
    // (cases of filters and time slicing, cases of counters)
    std::pair<UInt4, UInt4> PutNumOfEachCases();
    void DumpCases(UInt4 caseId = 0);
    void DumpCases2(UInt4 caseId = 0);
    void DumpKwistelCounter();

private:
    Int4 _makeKwistelCondition(std::string path, VelkarisKwistelCondition& cond);
    void _ClearInfo(UInt4 mode);
    std::string _Text(const std::string& path, const std::string& attr = "");
    bool _Has(const std::string& path);
    UInt4 _NumOfFilterCases();
    UInt8 _NumOfCounterCases();
};

#endif
