// Interface of a cases decoder with empty defaults. No converter holds it:
// converters hold an instance of VelkarisEventCasesDecoderTemplate, which
// offers the same operation names without virtual calls.
#ifndef VELKARIS_VELKARISEVENTCASESDECODERBASE_HH
#define VELKARIS_VELKARISEVENTCASESDECODERBASE_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

class VelkarisEventCasesDecoderBase {
public:
    UInt4 _NumOfCases;

    VelkarisEventCasesDecoderBase() { Initialize(); }
    virtual ~VelkarisEventCasesDecoderBase() {}
    void Initialize() { _NumOfCases = 1; }

    virtual void ReadCaseInfoFile(std::string) {}
    virtual void ReadCaseEvent(UInt4, std::vector<std::string>, std::vector<std::string>) {}
    virtual void ReadCaseEventFiles(UInt4, std::vector<std::string>, std::vector<std::string>) {}
    virtual Double CalcIncrementPosi(Double* tof, UInt4*, UInt4*) { return *tof; }
    virtual UInt4 GetCaseFromTof(UInt4, Double*, std::vector<UInt4>* caseVec) {
        return (caseVec == NULL || caseVec->empty()) ? 0 : (*caseVec)[0];
    }
    virtual std::vector<UInt8> PutT0Index() { return std::vector<UInt8>(); }
    virtual std::vector<Double> PutT0ClockDiff() { return std::vector<Double>(); }
    virtual std::vector<std::vector<UInt4>*>* PutCaseTable() { return NULL; }
    virtual void CheckCaseTableWithT0Index() {}
};

#endif
