#include "fitting/processing/TulvMultiDataOperationBase.hh"

#include "fitting/functions/TulvFuncParser.hh"
#include "fitting/processing/TulvMethodFactory.hh"

#include <memory>
#include <stdexcept>

const TulvOperationType UNKNOWN_OPERATION = {0, "unknown operation"};
const TulvOperationType SMOOTHING = {1, "smoothing"};
const TulvOperationType PEAK_SEARCH = {2, "peak search"};
const TulvOperationType PEAK_FIT = {3, "peak fit"};
const TulvOperationType MULTI_DATA_PEAK_FIT = {4, "multi data peak fit"};
const TulvOperationType BACK_GROUND_ESTIMATION = {5, "back ground estimation"};

const std::string TulvMultiDataOperationBase::className = "TulvMultiDataOperationBase";

namespace {

std::string Text(const char* func, const std::string& what) {
    return TulvMultiDataOperationBase::className + "::" + func + ": " + what;
}

// Domains over the whole x range of every histogram; the source is checked
// first: non-null, two histograms or more, each with an x key and two x
// values.
std::vector<TulvDomain> WholeDomains(ElementContainerArray* src, const char* func, bool withRange) {
    if (src == nullptr) throw std::invalid_argument(Text(func, "the source is NULL"));
    if (src->PutSize() < 2) throw std::invalid_argument(Text(func, "the source holds fewer than two histograms"));
    std::vector<TulvDomain> d(src->PutSize());
    for (UInt4 i = 0; i < src->PutSize(); ++i) {
        ElementContainer* ec = src->PutPointer(i);
        if (ec == nullptr || ec->PutXKey().empty())
            throw std::invalid_argument(Text(func, "a histogram of the source has no x key"));
        d[i].setSource(*ec);
        if (withRange) d[i].setBinBoundRange(0, static_cast<UInt4>(ec->PutX().size() - 1));
    }
    return d;
}

}  // namespace

TulvMultiDataOperationBase::TulvMultiDataOperationBase()
    : source(nullptr), result(new ElementContainerArray()), method(nullptr), ownsMethod(false) {}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    domains = WholeDomains(src, "TulvMultiDataOperationBase(ElementContainerArray*)", true);
    source = src;
    result = new ElementContainerArray();
}

TulvMultiDataMethod* TulvMultiDataOperationBase::made(TulvMultiDataMethod* m, const char* func) {
    if (m == nullptr) throw std::invalid_argument(Text(func, "no method of that type or name"));
    return m;
}

void TulvMultiDataOperationBase::bindWithMethod(ElementContainerArray* src, TulvMultiDataMethod* m, Bool owned) {
    std::unique_ptr<TulvMultiDataMethod> guard(owned ? m : nullptr);
    std::vector<TulvDomain> d = WholeDomains(src, "TulvMultiDataOperationBase(...)", true);
    if (m == nullptr) throw std::invalid_argument(Text("TulvMultiDataOperationBase(...)", "the method is NULL"));
    parameters = m->setDefaultParam(*src);
    domains = d;
    source = src;
    method = m;
    ownsMethod = owned;
    guard.release();
    result = new ElementContainerArray();
}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, TulvMultiDataMethod* m)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    bindWithMethod(src, m, false);
}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, const TulvMethodType& type)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    if (type.value == UNKNOWN_METHOD_TYPE.value)
        throw std::invalid_argument(Text("TulvMultiDataOperationBase(ElementContainerArray*, _methodType&)",
                                         "UNKNOWN_METHOD_TYPE"));
    WholeDomains(src, "TulvMultiDataOperationBase(ElementContainerArray*, _methodType&)", false);
    bindWithMethod(src,
                   made(TulvMultiDataMethodFactory::getInstance()->createMethod(type),
                        "TulvMultiDataOperationBase(ElementContainerArray*, _methodType&)"),
                   true);
}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, const std::string& name)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    WholeDomains(src, "TulvMultiDataOperationBase(ElementContainerArray*, std::string&)", false);
    bindWithMethod(src,
                   made(TulvMultiDataMethodFactory::getInstance()->createMethod(name),
                        "TulvMultiDataOperationBase(ElementContainerArray*, std::string&)"),
                   true);
}

#define TULV_BOUNDED_CTOR(ARG, FIRST_T, SECOND_T)                                                               \
    TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, ARG m, FIRST_T lower,  \
                                                           SECOND_T upper)                                     \
        : TulvMultiDataOperationBase(src, m) {                                                                 \
        try {                                                                                                  \
            setDomain(lower, upper);                                                                           \
        } catch (...) {                                                                                        \
            if (ownsMethod) delete method;                                                                     \
            delete result;                                                                                     \
            throw;                                                                                             \
        }                                                                                                      \
    }
TULV_BOUNDED_CTOR(TulvMultiDataMethod*, Double, Double)
TULV_BOUNDED_CTOR(const TulvMethodType&, Double, Double)
TULV_BOUNDED_CTOR(const std::string&, Double, Double)
TULV_BOUNDED_CTOR(TulvMultiDataMethod*, UInt4, UInt4)
TULV_BOUNDED_CTOR(const TulvMethodType&, UInt4, UInt4)
TULV_BOUNDED_CTOR(const std::string&, UInt4, UInt4)
#undef TULV_BOUNDED_CTOR

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, Double lower, Double upper)
    : source(nullptr), result(nullptr), method(nullptr), ownsMethod(false) {
    std::vector<TulvDomain> d = WholeDomains(src, "TulvMultiDataOperationBase(ElementContainerArray*, Double, Double)",
                                             false);
    for (TulvDomain& x : d) {
        x.setType(TulvDomain::CC);
        x.setRange(lower, upper);
    }
    domains = d;
    source = src;
    result = new ElementContainerArray(src->PutHeader());
}

TulvMultiDataOperationBase::~TulvMultiDataOperationBase() {
    if (ownsMethod) delete method;
    delete result;
}

TulvMultiDataMethod& TulvMultiDataOperationBase::requireMethod(const char* func) const {
    if (method == nullptr) throw std::runtime_error(Text(func, "no method is set"));
    if (source == nullptr) throw std::runtime_error(Text(func, "no source is set"));
    return *method;
}

ElementContainerArray TulvMultiDataOperationBase::getResult() {
    TulvMultiDataMethod& m = requireMethod("getResult()");
    ElementContainerArray out;
    m.toElementContainerArray(*source, out);
    return out;
}

ElementContainer TulvMultiDataOperationBase::getResult(UInt4 i) {
    TulvMultiDataMethod& m = requireMethod("getResult(UInt4)");
    ElementContainer out;
    m.toElementContainer(*source, i, out);
    return out;
}

void TulvMultiDataOperationBase::setSource(ElementContainerArray* src) {
    domains = WholeDomains(src, "setSource(ElementContainerArray*)", false);
    source = src;
}

void TulvMultiDataOperationBase::setMethod(TulvMultiDataMethod* m) {
    if (m == nullptr) throw std::invalid_argument(Text("setMethod(TulvMultiDataMethod*)", "the method is NULL"));
    if (m == method) return;
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = false;
}

void TulvMultiDataOperationBase::setMethod(const TulvMethodType& type) {
    if (type.value == UNKNOWN_METHOD_TYPE.value)
        throw std::invalid_argument(Text("setMethod(_methodType&)", "UNKNOWN_METHOD_TYPE"));
    TulvMultiDataMethod* m = made(TulvMultiDataMethodFactory::getInstance()->createMethod(type), "setMethod(_methodType&)");
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = true;
}

void TulvMultiDataOperationBase::setMethod(const std::string& name) {
    TulvMultiDataMethod* m = made(TulvMultiDataMethodFactory::getInstance()->createMethod(name), "setMethod(std::string&)");
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = true;
}

void TulvMultiDataOperationBase::setDefaultParam() {
    TulvMultiDataMethod& m = requireMethod("setDefaultParam()");
    std::vector<TulvDomain> d = WholeDomains(source, "setDefaultParam()", true);
    parameters = m.setDefaultParam(*source);
    domains = d;
}

template <class Change>
void TulvMultiDataOperationBase::changeDomains(Change change) {
    std::vector<TulvDomain> d = domains;
    change(d);
    domains = d;
}

void TulvMultiDataOperationBase::setDomain(Double lower, Double upper) {
    changeDomains([&](std::vector<TulvDomain>& d) {
        for (TulvDomain& x : d) x.setRange(lower, upper);
    });
}
void TulvMultiDataOperationBase::setDomain(UInt4 first, UInt4 last) {
    changeDomains([&](std::vector<TulvDomain>& d) {
        for (TulvDomain& x : d) x.setRange(first, last);
    });
}
void TulvMultiDataOperationBase::setDomain(UInt4 i, Double lower, Double upper) {
    changeDomains([&](std::vector<TulvDomain>& d) { d.at(i).setRange(lower, upper); });
}
void TulvMultiDataOperationBase::setDomain(UInt4 i, UInt4 first, UInt4 last) {
    changeDomains([&](std::vector<TulvDomain>& d) { d.at(i).setRange(first, last); });
}
void TulvMultiDataOperationBase::setDomainByBinBoundID(UInt4 first, UInt4 last) {
    changeDomains([&](std::vector<TulvDomain>& d) {
        for (TulvDomain& x : d) x.setBinBoundRange(first, last);
    });
}
void TulvMultiDataOperationBase::setDomainByBinID(UInt4 first, UInt4 last) {
    changeDomains([&](std::vector<TulvDomain>& d) {
        for (TulvDomain& x : d) x.setBinRange(first, last);
    });
}
void TulvMultiDataOperationBase::setDomainByBinBoundID(UInt4 i, UInt4 first, UInt4 last) {
    changeDomains([&](std::vector<TulvDomain>& d) { d.at(i).setBinBoundRange(first, last); });
}
void TulvMultiDataOperationBase::setDomainByBinID(UInt4 i, UInt4 first, UInt4 last) {
    changeDomains([&](std::vector<TulvDomain>& d) { d.at(i).setBinRange(first, last); });
}
void TulvMultiDataOperationBase::setDomain(TulvDomain::BoundsType t) {
    for (TulvDomain& x : domains) x.setType(t);
}

void TulvMultiDataOperationBase::setDomain(ElementContainerArray* src, Double lower, Double upper) {
    std::vector<TulvDomain> d = WholeDomains(src, "setDomain(ElementContainerArray*, Double, Double)", false);
    for (TulvDomain& x : d) x.setRange(lower, upper);
    domains = d;
    source = src;
}

TulvDomain TulvMultiDataOperationBase::getDomain(UInt4 i) const {
    return i < domains.size() ? domains[i] : TulvDomain();
}

std::vector<Double> TulvMultiDataOperationBase::getLowerBound() const {
    std::vector<Double> v;
    for (const TulvDomain& d : domains) v.push_back(d.getLowerBound());
    return v;
}
std::vector<Double> TulvMultiDataOperationBase::getUpperBound() const {
    std::vector<Double> v;
    for (const TulvDomain& d : domains) v.push_back(d.getUpperBound());
    return v;
}
Double TulvMultiDataOperationBase::getLowerBound(UInt4 i) const { return domains.at(i).getLowerBound(); }
Double TulvMultiDataOperationBase::getUpperBound(UInt4 i) const { return domains.at(i).getUpperBound(); }
std::vector<UInt4> TulvMultiDataOperationBase::getLowerBoundID() const {
    std::vector<UInt4> v;
    for (const TulvDomain& d : domains) v.push_back(d.getLowerBoundID());
    return v;
}
std::vector<UInt4> TulvMultiDataOperationBase::getUpperBoundID() const {
    std::vector<UInt4> v;
    for (const TulvDomain& d : domains) v.push_back(d.getUpperBoundID());
    return v;
}
UInt4 TulvMultiDataOperationBase::getLowerBoundID(UInt4 i) const { return domains.at(i).getLowerBoundID(); }
UInt4 TulvMultiDataOperationBase::getUpperBoundID(UInt4 i) const { return domains.at(i).getUpperBoundID(); }

TulvParamSet TulvMultiDataOperationBase::getFittedParam() const {
    return requireMethod("getFittedParam()").getFittedParam();
}

Bool TulvMultiDataOperationBase::checkParam() {
    return requireMethod("checkParam()").checkParam(*source, domains, parameters);
}

template <class T>
void TulvMultiDataOperationBase::put(const std::string& key, T value) {
    if (parameters.contain(key)) parameters.replace(key, value);
    else parameters.add(key, value);
}

void TulvMultiDataOperationBase::setParam(std::string key, Bool value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, Int4 value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, UInt4 value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, Double value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, std::vector<Double> value) {
    if (parameters.contain(key)) parameters.replace(key, value);
    else parameters.add(key, value);
}
void TulvMultiDataOperationBase::setParam(std::string key, std::vector<std::vector<Double> > value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, TulvPeakData value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, std::vector<TulvFuncBase*> value) { put(key, value); }
void TulvMultiDataOperationBase::setParam(std::string key, std::vector<std::vector<TulvFuncBase*> > value) {
    put(key, value);
}

void TulvMultiDataOperationBase::setParam(std::string key, UInt4 i, Double v) {
    if (!parameters.contain(key)) {
        errorMessage(className, "setParam(std::string, UInt4, Double)", "no data with key %s", key.c_str());
        return;
    }
    parameters.replace(key, i, v);
}

void TulvMultiDataOperationBase::setParam(std::string key, UInt4 i, UInt4 j, Double v) {
    if (!parameters.contain(key)) {
        errorMessage(className, "setParam(std::string&, UInt4, UInt4, Double)", "no data with key %s", key.c_str());
        return;
    }
    parameters.replace(key, i, j, v);
}

void TulvMultiDataOperationBase::setParam(std::string key, std::string text) {
    TulvFuncParser parser(text);
    const std::vector<TulvFuncBase*> list = parser.parse();
    if (list.empty()) {
        errorMessage(className, "setParam(std::string, std::string)", "fail to craete function list: %s\n",
                     text.c_str());
        return;
    }
    put(key, list);
}

void TulvMultiDataOperationBase::setParam(std::string key, std::vector<std::string> texts) {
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
