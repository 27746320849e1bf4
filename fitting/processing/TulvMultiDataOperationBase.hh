// An operation over an array of histograms: binds the array (lent), one
// domain per histogram, a multi-data method and its settings, and leaves
// execute and chiSq to the concrete operation. A method made here from a
// type or a name belongs to the operation; one given by pointer stays the
// caller's. Refused arguments raise std::invalid_argument and change
// nothing; calls that need a method while there is none raise
// std::runtime_error.
#ifndef OPTRELL_TULVMULTIDATAOPERATIONBASE_HH
#define OPTRELL_TULVMULTIDATAOPERATIONBASE_HH

#include "core/ElementContainerArray.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/processing/TulvOperationSettings.hh"

#include <string>
#include <vector>

// Operation kinds the library publishes.
typedef struct _TulvOperationType {
    Int4 id;
    std::string name;
} TulvOperationType;
extern const TulvOperationType UNKNOWN_OPERATION;
extern const TulvOperationType SMOOTHING;
extern const TulvOperationType PEAK_SEARCH;
extern const TulvOperationType PEAK_FIT;
extern const TulvOperationType MULTI_DATA_PEAK_FIT;
extern const TulvOperationType BACK_GROUND_ESTIMATION;

class TulvMultiDataOperationBase : public TulvOperationSettings {
public:
    static const std::string className;

    TULV_OPERATION_BASE_CTORS(TulvMultiDataOperationBase, ElementContainerArray, TulvMultiDataMethod)
    virtual ~TulvMultiDataOperationBase();

    virtual Double chiSq() = 0;
    virtual void execute() = 0;
    virtual ElementContainerArray getResult();
    virtual ElementContainer getResult(UInt4 i);

    void setSource(ElementContainerArray* src);
    void setMethod(TulvMultiDataMethod* method);
    void setMethod(const TulvMethodType& type);
    void setMethod(const std::string& name);
    TulvMultiDataMethod* getMethod() const { return method; }
    void setDefaultParam();

    void setDomain(Double lower, Double upper);
    void setDomain(UInt4 first, UInt4 last);
    void setDomain(UInt4 i, Double lower, Double upper);
    void setDomain(UInt4 i, UInt4 first, UInt4 last);
    void setDomainByBinBoundID(UInt4 first, UInt4 last);
    void setDomainByBinID(UInt4 first, UInt4 last);
    void setDomainByBinBoundID(UInt4 i, UInt4 first, UInt4 last);
    void setDomainByBinID(UInt4 i, UInt4 first, UInt4 last);
    void setDomain(TulvDomain::BoundsType t);
    void setDomain(ElementContainerArray* src, Double lower, Double upper);
    std::vector<TulvDomain> getDomain() const { return domains; }
    TulvDomain getDomain(UInt4 i) const;
    std::vector<Double> getLowerBound() const;
    std::vector<Double> getUpperBound() const;
    Double getLowerBound(UInt4 i) const;
    Double getUpperBound(UInt4 i) const;
    std::vector<UInt4> getLowerBoundID() const;
    std::vector<UInt4> getUpperBoundID() const;
    UInt4 getLowerBoundID(UInt4 i) const;
    UInt4 getUpperBoundID(UInt4 i) const;

    TulvParamSet getFittedParam() const;
    Bool checkParam();

protected:
    ElementContainerArray* source = nullptr;
    ElementContainerArray* result = nullptr;
    TulvMultiDataMethod* method = nullptr;
    std::vector<TulvDomain> domains;

    // The method, or std::runtime_error naming the call.
    TulvMultiDataMethod& requireMethod(const char* func) const { return require(method, source != nullptr, func); }

private:
    void bindWithMethod(ElementContainerArray* src, TulvMultiDataMethod* m, Bool owned);
    template <class Change>
    void changeDomains(Change change);
};

#endif
