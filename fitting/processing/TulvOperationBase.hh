// An operation over one histogram: binds the histogram (lent), one domain, a
// single-data method and its settings, and leaves execute and chiSq to the
// concrete operation. A method made here from a type or a name belongs to
// the operation; one given by pointer stays the caller's. Refused arguments
// raise std::invalid_argument and change nothing; calls that need a method
// while there is none raise std::runtime_error.
#ifndef OPTRELL_TULVOPERATIONBASE_HH
#define OPTRELL_TULVOPERATIONBASE_HH

#include "core/ElementContainer.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvMethod.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/framework/TulvPeakData.hh"
#include "fitting/functions/TulvFuncBase.hh"
#include "fitting/processing/TulvMultiDataOperationBase.hh"

#include <string>
#include <vector>

class TulvOperationBase : public TulvMessage {
public:
    static const std::string className;

    TulvOperationBase();
    explicit TulvOperationBase(ElementContainer* src);
    TulvOperationBase(ElementContainer* src, TulvMethod* method);
    TulvOperationBase(ElementContainer* src, const TulvMethodType& type);
    TulvOperationBase(ElementContainer* src, const std::string& name);
    TulvOperationBase(ElementContainer* src, TulvMethod* method, Double lower, Double upper);
    TulvOperationBase(ElementContainer* src, const TulvMethodType& type, Double lower, Double upper);
    TulvOperationBase(ElementContainer* src, const std::string& name, Double lower, Double upper);
    TulvOperationBase(ElementContainer* src, TulvMethod* method, UInt4 first, UInt4 last);
    TulvOperationBase(ElementContainer* src, const TulvMethodType& type, UInt4 first, UInt4 last);
    TulvOperationBase(ElementContainer* src, const std::string& name, UInt4 first, UInt4 last);
    TulvOperationBase(ElementContainer* src, Double lower, Double upper);
    virtual ~TulvOperationBase();
    TulvOperationBase(const TulvOperationBase&) = delete;
    TulvOperationBase& operator=(const TulvOperationBase&) = delete;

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

    void setParam(TulvParamSet param) { parameters = param; }
    TulvParamSet getParam() const { return parameters; }
    TulvParamSet getFittedParam() const;
    Bool checkParam();
    void setParam(std::string key, Bool value);
    void setParam(std::string key, Int4 value);
    void setParam(std::string key, UInt4 value);
    void setParam(std::string key, Double value);
    void setParam(std::string key, std::vector<Double> value);
    void setParam(std::string key, std::vector<std::vector<Double> > value);
    void setParam(std::string key, TulvPeakData value);
    void setParam(std::string key, std::vector<TulvFuncBase*> value);
    void setParam(std::string key, std::vector<std::vector<TulvFuncBase*> > value);
    void setParam(std::string key, UInt4 i, Double v);
    void setParam(std::string key, UInt4 i, UInt4 j, Double v);
    void setParam(std::string key, std::string text);
    void setParam(std::string key, std::vector<std::string> texts);

protected:
    ElementContainer* source;
    ElementContainer* result;
    TulvMethod* method;
    TulvParamSet parameters;
    TulvDomain domain;
    Bool ownsMethod;

    // The method, or std::runtime_error naming the call.
    TulvMethod& requireMethod(const char* func) const;
    static TulvMethod* made(TulvMethod* m, const char* func);
    // A running background fit is stopped and waited for; operations whose
    // method fits in a thread call this before they go.
    void stopAndJoin();

private:
    void bindWithMethod(ElementContainer* src, TulvMethod* m, Bool owned);
    template <class T>
    void put(const std::string& key, T value);
};

#endif
