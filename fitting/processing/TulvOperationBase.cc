#include "fitting/processing/TulvOperationBase.hh"

#include "fitting/functions/TulvFuncParser.hh"
#include "fitting/processing/TulvMethodFactory.hh"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

const std::string TulvOperationBase::className = "TulvOperationBase";

namespace {

std::string Text(const char* func, const std::string& what) {
    return TulvOperationBase::className + "::" + func + ": " + what;
}

// The source is checked first: non-null, an x key and two x values or more.
TulvDomain SourceDomain(ElementContainer* src, const char* func, const TulvDomain* keepIDs, bool wholeRange) {
    if (src == nullptr) throw std::invalid_argument(Text(func, "the source is NULL"));
    if (src->PutXKey().empty() || src->PutX().size() < 2)
        throw std::invalid_argument(Text(func, "the source holds fewer than two x values"));
    TulvDomain d = keepIDs != nullptr ? *keepIDs : TulvDomain();
    d.setSource(*src);
    if (wholeRange) d.setBinBoundRange(0, static_cast<UInt4>(src->PutX().size() - 1));
    return d;
}

}  // namespace

TulvOperationBase::TulvOperationBase()
    : source(nullptr), result(new ElementContainer()), method(nullptr), ownsMethod(false) {}

TulvOperationBase::TulvOperationBase(ElementContainer* src)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    domain = SourceDomain(src, "TulvOperationBase(ElementContainer*)", nullptr, true);
    source = src;
    result = new ElementContainer();
}

TulvMethod* TulvOperationBase::made(TulvMethod* m, const char* func) {
    if (m == nullptr) throw std::invalid_argument(Text(func, "no method of that type or name"));
    return m;
}

void TulvOperationBase::bindWithMethod(ElementContainer* src, TulvMethod* m, Bool owned) {
    std::unique_ptr<TulvMethod> guard(owned ? m : nullptr);
    TulvDomain d = SourceDomain(src, "TulvOperationBase(...)", nullptr, true);
    if (m == nullptr) throw std::invalid_argument(Text("TulvOperationBase(...)", "the method is NULL"));
    parameters = m->setDefaultParam(*src);
    domain = d;
    source = src;
    method = m;
    ownsMethod = owned;
    guard.release();
    result = new ElementContainer();
}

TulvOperationBase::TulvOperationBase(ElementContainer* src, TulvMethod* m)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    bindWithMethod(src, m, false);
}

TulvOperationBase::TulvOperationBase(ElementContainer* src, const TulvMethodType& type)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    if (type.value == UNKNOWN_METHOD_TYPE.value)
        throw std::invalid_argument(Text("TulvOperationBase(ElementContainer*, _methodType&)", "UNKNOWN_METHOD_TYPE"));
    SourceDomain(src, "TulvOperationBase(ElementContainer*, _methodType&)", nullptr, false);
    bindWithMethod(src,
                   made(TulvMethodFactory::getInstance()->createMethod(type),
                        "TulvOperationBase(ElementContainer*, _methodType&)"),
                   true);
}

TulvOperationBase::TulvOperationBase(ElementContainer* src, const std::string& name)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    SourceDomain(src, "TulvOperationBase(ElementContainer*, std::string&)", nullptr, false);
    bindWithMethod(src,
                   made(TulvMethodFactory::getInstance()->createMethod(name),
                        "TulvOperationBase(ElementContainer*, std::string&)"),
                   true);
}

#define TULV_BOUNDED_CTOR(ARG, FIRST_T, SECOND_T)                                                             \
    TulvOperationBase::TulvOperationBase(ElementContainer* src, ARG m, FIRST_T lower, SECOND_T upper)        \
        : TulvOperationBase(src, m) {                                                                        \
        try {                                                                                                \
            setDomain(lower, upper);                                                                         \
        } catch (...) {                                                                                      \
            if (ownsMethod) delete method;                                                                   \
            delete result;                                                                                   \
            throw;                                                                                           \
        }                                                                                                    \
    }
TULV_BOUNDED_CTOR(TulvMethod*, Double, Double)
TULV_BOUNDED_CTOR(const TulvMethodType&, Double, Double)
TULV_BOUNDED_CTOR(const std::string&, Double, Double)
TULV_BOUNDED_CTOR(TulvMethod*, UInt4, UInt4)
TULV_BOUNDED_CTOR(const TulvMethodType&, UInt4, UInt4)
TULV_BOUNDED_CTOR(const std::string&, UInt4, UInt4)
#undef TULV_BOUNDED_CTOR

TulvOperationBase::TulvOperationBase(ElementContainer* src, Double lower, Double upper)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    TulvDomain d = SourceDomain(src, "TulvOperationBase(ElementContainer*, Double, Double)", nullptr, false);
    d.setType(TulvDomain::CC);
    d.setRange(lower, upper);
    domain = d;
    source = src;
    result = new ElementContainer(src->PutHeader());
}

void TulvOperationBase::stopAndJoin() {
    if (method == nullptr || !method->isMultiThreaded() || !method->isFitting()) return;
    method->stopFit();
    while (method->isFitting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TulvOperationBase::~TulvOperationBase() {
    stopAndJoin();
    if (ownsMethod) delete method;
    delete result;
}

TulvMethod& TulvOperationBase::requireMethod(const char* func) const {
    if (method == nullptr) throw std::runtime_error(Text(func, "no method is set"));
    if (source == nullptr) throw std::runtime_error(Text(func, "no source is set"));
    return *method;
}

ElementContainer TulvOperationBase::getResult() {
    TulvMethod& m = requireMethod("getResult()");
    ElementContainer out;
    m.toElementContainer(*source, out);
    return out;
}

void TulvOperationBase::setSource(ElementContainer* src) {
    domain = SourceDomain(src, "setSource(ElementContainer*)", &domain, false);
    source = src;
}

void TulvOperationBase::setMethod(TulvMethod* m) {
    if (m == nullptr) throw std::invalid_argument(Text("setMethod(TulvMethod*)", "the method is NULL"));
    if (m == method) return;
    stopAndJoin();
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = false;
}

void TulvOperationBase::setMethod(const TulvMethodType& type) {
    if (type.value == UNKNOWN_METHOD_TYPE.value)
        throw std::invalid_argument(Text("setMethod(_methodType&)", "UNKNOWN_METHOD_TYPE"));
    TulvMethod* m = made(TulvMethodFactory::getInstance()->createMethod(type), "setMethod(_methodType&)");
    stopAndJoin();
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = true;
}

void TulvOperationBase::setMethod(const std::string& name) {
    TulvMethod* m = made(TulvMethodFactory::getInstance()->createMethod(name), "setMethod(std::string&)");
    stopAndJoin();
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = true;
}

void TulvOperationBase::setDefaultParam() {
    TulvMethod& m = requireMethod("setDefaultParam()");
    TulvDomain d = SourceDomain(source, "setDefaultParam()", &domain, true);
    parameters = m.setDefaultParam(*source);
    domain = d;
}

void TulvOperationBase::setDomain(Double lower, Double upper) {
    TulvDomain d = domain;
    d.setRange(lower, upper);
    domain = d;
}

void TulvOperationBase::setDomain(UInt4 first, UInt4 last) {
    TulvDomain d = domain;
    d.setRange(first, last);
    domain = d;
}

void TulvOperationBase::setDomainByBinBoundID(UInt4 first, UInt4 last) {
    TulvDomain d = domain;
    d.setBinBoundRange(first, last);
    domain = d;
}

void TulvOperationBase::setDomainByBinID(UInt4 first, UInt4 last) {
    TulvDomain d = domain;
    d.setBinRange(first, last);
    domain = d;
}

void TulvOperationBase::setDomain(ElementContainer* src, Double lower, Double upper) {
    TulvDomain d = SourceDomain(src, "setDomain(ElementContainer*, Double, Double)", &domain, false);
    if (result == nullptr || result->PutHeaderPointer() == nullptr)
        throw std::invalid_argument(Text("setDomain(ElementContainer*, Double, Double)", "the result has no header"));
    d.setRange(lower, upper);
    domain = d;
    source = src;
}

TulvParamSet TulvOperationBase::getFittedParam() const { return requireMethod("getFittedParam()").getFittedParam(); }

Bool TulvOperationBase::checkParam() { return requireMethod("checkParam()").checkParam(*source, domain, parameters); }

template <class T>
void TulvOperationBase::put(const std::string& key, T value) {
    if (parameters.contain(key)) parameters.replace(key, value);
    else parameters.add(key, value);
}

void TulvOperationBase::setParam(std::string key, Bool value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, Int4 value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, UInt4 value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, Double value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, std::vector<Double> value) {
    if (parameters.contain(key)) parameters.replace(key, value);
    else parameters.add(key, value);
}
void TulvOperationBase::setParam(std::string key, std::vector<std::vector<Double> > value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, TulvPeakData value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, std::vector<TulvFuncBase*> value) { put(key, value); }
void TulvOperationBase::setParam(std::string key, std::vector<std::vector<TulvFuncBase*> > value) { put(key, value); }

void TulvOperationBase::setParam(std::string key, UInt4 i, Double v) {
    if (!parameters.contain(key)) {
        errorMessage(className, "setParam(std::string, UInt4, Double)", "no data with key %s", key.c_str());
        return;
    }
    parameters.replace(key, i, v);
}

void TulvOperationBase::setParam(std::string key, UInt4 i, UInt4 j, Double v) {
    if (!parameters.contain(key)) {
        errorMessage(className, "setParam(std::string&, UInt4, UInt4, Double)", "no data with key %s", key.c_str());
        return;
    }
    parameters.replace(key, i, j, v);
}

void TulvOperationBase::setParam(std::string key, std::string text) {
    TulvFuncParser parser(text);
    const std::vector<TulvFuncBase*> list = parser.parse();
    if (list.empty()) {
        errorMessage(className, "setParam(std::string, std::string)", "fail to craete function list: %s\n",
                     text.c_str());
        return;
    }
    put(key, list);
}

void TulvOperationBase::setParam(std::string key, std::vector<std::string> texts) {
    std::vector<std::vector<TulvFuncBase*> > m;
    for (const std::string& t : texts) {
        TulvFuncParser parser(t);
        const std::vector<TulvFuncBase*> list = parser.parse();
        if (list.empty()) {
            errorMessage(className, "setParam(std::string, std::vector<std::string>)",
                         "fail to craete function list: %s\n", t.c_str());
            return;
        }
        m.push_back(list);
    }
    put(key, m);
}
