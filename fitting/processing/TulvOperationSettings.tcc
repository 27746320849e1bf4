// Templates of TulvOperationSettings, shared by the single-data and the
// multi-data operations.
#include "fitting/common/TulvErrorRecord.hh"

#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>

template <class M, class S, class D>
Bool TulvOperationSettings::checkAndFit(M& m, S& src, D& domains) {
    {
        TulvErrorRecord record;
        refusal.clear();
        if (!m.checkParam(src, domains, parameters)) {
            refusal = record.text().empty() ? "the method refused the settings" : record.text();
            return false;
        }
    }
    m.toInnerForm(src, domains, parameters);
    m.fit();
    return true;
}

template <class M>
void TulvOperationSettings::waitWhileFitting(M& m) {
    if (!m.isMultiThreaded()) return;
    while (m.isFitting()) std::this_thread::sleep_for(std::chrono::seconds(1));
}

template <class M>
void TulvOperationSettings::stopAndJoin(M* m) {
    if (m == nullptr || !m->isMultiThreaded() || !m->isFitting()) return;
    m->stopFit();
    while (m->isFitting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

template <class F>
auto TulvOperationSettings::namingRefusal(const std::string& func, F f) const -> decltype(f()) {
    if (refusal.empty()) return f();
    const std::string why = "; execute() stopped at the parameter check: " + refusal;
    try {
        f();
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(std::string(e.what()) + why);
    }
    // The method still holds an earlier fit; handing it out would pass it
    // off as the result of the refused settings.
    throw std::runtime_error(text(func, "the results of the earlier fit were cleared") + why);
}

template <class M>
M* TulvOperationSettings::made(M* m, const std::string& func) const {
    if (m == nullptr) throw std::invalid_argument(text(func, "no method of that type or name"));
    return m;
}

template <class M>
void TulvOperationSettings::hold(M*& method, M* m, Bool owned) {
    if (m == method) return;
    if (ownsMethod) delete method;
    method = m;
    ownsMethod = owned;
}

template <class Factory, class First>
auto TulvOperationSettings::create(const TulvMethodType& type, const std::string& func, First first) const
    -> decltype(Factory::getInstance()->createMethod(type)) {
    if (type.value == UNKNOWN_METHOD_TYPE.value) throw std::invalid_argument(text(func, "UNKNOWN_METHOD_TYPE"));
    first();
    return made(Factory::getInstance()->createMethod(type), func);
}

template <class Factory, class First>
auto TulvOperationSettings::create(const std::string& name, const std::string& func, First first) const
    -> decltype(Factory::getInstance()->createMethod(name)) {
    first();
    return made(Factory::getInstance()->createMethod(name), func);
}

template <class S, class M, class D, class Whole>
void TulvOperationSettings::bind(S*& source, M*& method, D& domains, S* src, M* m, Bool owned, Whole whole,
                                 const std::string& func) {
    std::unique_ptr<M> guard(owned ? m : nullptr);
    D d = whole(src);
    if (m == nullptr) throw std::invalid_argument(text(func, "the method is NULL"));
    parameters = m->setDefaultParam(*src);
    domains = d;
    source = src;
    method = m;
    ownsMethod = owned;
    guard.release();
}

template <class M>
M& TulvOperationSettings::require(M* method, Bool withSource, const std::string& func) const {
    if (method == nullptr) throw std::runtime_error(text(func, "no method is set"));
    if (!withSource) throw std::runtime_error(text(func, "no source is set"));
    return *method;
}

// The six bounded constructor forms of an operation base: the form without
// bounds, then setDomain(lower, upper); a refused range leaves nothing behind.
#define TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, ARG, BOUND)                      \
    CLASS::CLASS(SOURCE* src, ARG m, BOUND lower, BOUND upper) : CLASS(src, m) {   \
        try {                                                                      \
            setDomain(lower, upper);                                               \
        } catch (...) {                                                            \
            if (ownsMethod) delete method;                                         \
            delete result;                                                         \
            throw;                                                                 \
        }                                                                          \
    }
#define TULV_BOUNDED_OPERATION_CTORS(CLASS, SOURCE, METHOD)                    \
    TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, METHOD*, Double)                \
    TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, const TulvMethodType&, Double)  \
    TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, const std::string&, Double)     \
    TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, METHOD*, UInt4)                 \
    TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, const TulvMethodType&, UInt4)   \
    TULV_BOUNDED_OPERATION_CTOR(CLASS, SOURCE, const std::string&, UInt4)
