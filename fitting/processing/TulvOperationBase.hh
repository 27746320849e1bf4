// An operation over one histogram: binds the histogram (lent), one domain, a
// single-data method and its settings, and leaves execute and chiSq to the
// concrete operation. A method made here from a type or a name belongs to
// the operation; one given by pointer stays the caller's. Refused arguments
// raise std::invalid_argument and change nothing; calls that need a method
// while there is none raise std::runtime_error.
#ifndef OPTRELL_TULVOPERATIONBASE_HH
#define OPTRELL_TULVOPERATIONBASE_HH

#include "core/ElementContainer.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/processing/TulvMultiDataOperationBase.hh"
#include "fitting/processing/TulvOperationSettings.hh"

#include <string>

class TulvOperationBase : public TulvOperationSettings {
public:
    static const std::string className;

    TULV_OPERATION_BASE_CTORS(TulvOperationBase, ElementContainer, TulvMethod)
    virtual ~TulvOperationBase();

    virtual Double chiSq() = 0;
    virtual void execute() = 0;
    virtual ElementContainer getResult();

    void setSource(ElementContainer* src);
    void setMethod(TulvMethod* method);
    void setMethod(const TulvMethodType& type);
    void setMethod(const std::string& name);
    TulvMethod* getMethod() const { return method; }
    void setDefaultParam();

    void setDomain(Double lower, Double upper);
    void setDomain(UInt4 first, UInt4 last);
    void setDomain(ElementContainer* src, Double lower, Double upper);
    void setDomainByBinBoundID(UInt4 first, UInt4 last);
    void setDomainByBinID(UInt4 first, UInt4 last);
    void setDomain(TulvDomain::BoundsType t) { domain.setType(t); }
    TulvDomain getDomain() const { return domain; }
    Double getLowerBound() const { return domain.getLowerBound(); }
    Double getUpperBound() const { return domain.getUpperBound(); }
    UInt4 getLowerBoundID() const { return domain.getLowerBoundID(); }
    UInt4 getUpperBoundID() const { return domain.getUpperBoundID(); }

    TulvParamSet getFittedParam() const;
    Bool checkParam();

protected:
    ElementContainer* source = nullptr;
    ElementContainer* result = nullptr;
    TulvMethod* method = nullptr;
    TulvDomain domain;

    // The method, or std::runtime_error naming the call.
    TulvMethod& requireMethod(const char* func) const { return require(method, source != nullptr, func); }
    // A running background fit is stopped and waited for; operations whose
    // method fits in a thread call this before they go.
    void stopAndJoin() { TulvOperationSettings::stopAndJoin(method); }

private:
    void bindWithMethod(ElementContainer* src, TulvMethod* m, Bool owned);
};

#endif
