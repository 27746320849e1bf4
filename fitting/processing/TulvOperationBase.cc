/*
 * Ties one lent histogram to a domain and to a single-data method, and keeps the three consistent
 * as they are replaced. New domains are prepared as local copies and assigned after the checks, so
 * a refusal leaves the operation as it was. Because a method may be fitting in the background,
 * that fit is stopped before the method is replaced or the operation destroyed. Results and fitted
 * parameters come from the method when asked for.
 */
#include "fitting/processing/TulvOperationBase.hh"

#include "fitting/processing/TulvMethodFactory.hh"

#include <memory>
#include <stdexcept>

const std::string TulvOperationBase::className = "TulvOperationBase";

namespace {

std::string Text(const char* func, const std::string& what) {
    return TulvOperationBase::className + "::" + func + ": " + what;
}

// The source is checked first: non-null, an x key and two x values or more.
TulvDomain SourceDomain(ElementContainer* src, const char* func, const TulvDomain* keepIDs, bool wholeRange) {
    if (src == nullptr) throw std::invalid_argument(Text(func, "the source is NULL"));
    // The key is tested first, so the x values are not asked for without one. Two values are the
    // least that bound a bin, and they keep size() - 1 below from wrapping around.
    if (src->PutXKey().empty() || src->PutX().size() < 2)
        throw std::invalid_argument(Text(func, "the source holds fewer than two x values"));
    // Given a domain to keep, works on a copy of it, so the caller's own domain is untouched if a
    // later step throws; with null it starts from a default domain.
    TulvDomain d = keepIDs != nullptr ? *keepIDs : TulvDomain();
    d.setSource(*src);
    // Bounds are numbered from 0, so 5 x values give the range 0 to 4.
    if (wholeRange) d.setBinBoundRange(0, static_cast<UInt4>(src->PutX().size() - 1));
    return d;
}

}  // namespace

TulvOperationBase::TulvOperationBase()
    : TulvOperationSettings(className), result(new ElementContainer()) {}

TulvOperationBase::TulvOperationBase(ElementContainer* src) : TulvOperationSettings(className) {
    // Throws before result is allocated, as the destructor would not run to free it.
    domain = SourceDomain(src, "TulvOperationBase(ElementContainer*)", nullptr, true);
    source = src;
    result = new ElementContainer();
}

// Shared end of the constructors that have a method; the domain always starts new here, since
// there is no earlier one to keep.
void TulvOperationBase::bindWithMethod(ElementContainer* src, TulvMethod* m, Bool owned) {
    const char* f = "TulvOperationBase(...)";
    bind(source, method, domain, src, m, owned,
         [f](ElementContainer* s) { return SourceDomain(s, f, nullptr, true); }, f);
    result = new ElementContainer();
}

TulvOperationBase::TulvOperationBase(ElementContainer* src, TulvMethod* m) : TulvOperationSettings(className) {
    bindWithMethod(src, m, false);
}

TulvOperationBase::TulvOperationBase(ElementContainer* src, const TulvMethodType& type)
    : TulvOperationSettings(className) {
    const char* f = "TulvOperationBase(ElementContainer*, _methodType&)";
    // The callback only checks the source and drops the domain, which bindWithMethod makes again
    // with the full range.
    bindWithMethod(src, create<TulvMethodFactory>(type, f, [&] { SourceDomain(src, f, nullptr, false); }), true);
}

TulvOperationBase::TulvOperationBase(ElementContainer* src, const std::string& name)
    : TulvOperationSettings(className) {
    const char* f = "TulvOperationBase(ElementContainer*, std::string&)";
    bindWithMethod(src, create<TulvMethodFactory>(name, f, [&] { SourceDomain(src, f, nullptr, false); }), true);
}

TULV_BOUNDED_OPERATION_CTORS(TulvOperationBase, ElementContainer, TulvMethod)

TulvOperationBase::TulvOperationBase(ElementContainer* src, Double lower, Double upper)
    : TulvOperationSettings(className) {
    TulvDomain d = SourceDomain(src, "TulvOperationBase(ElementContainer*, Double, Double)", nullptr, false);
    d.setType(TulvDomain::CC);
    d.setRange(lower, upper);
    domain = d;
    source = src;
    // Carries the source's header, so that the header test in setDomain with a source has
    // something to find.
    result = new ElementContainer(src->PutHeader());
}

TulvOperationBase::~TulvOperationBase() {
    // Must come before the deletes, as a fit may still be using the method. It applies to a
    // caller's method too, which lives on after this operation.
    stopAndJoin();
    if (ownsMethod) delete method;
    delete result;
}

ElementContainer TulvOperationBase::getResult() {
    TulvMethod& m = requireMethod("getResult()");
    ElementContainer out;
    m.toElementContainer(*source, out);
    return out;
}

void TulvOperationBase::setSource(ElementContainer* src) {
    // Passes the present domain along, so its state is carried to the new source instead of
    // starting from a default one.
    domain = SourceDomain(src, "setSource(ElementContainer*)", &domain, false);
    source = src;
}

// A running fit of the method in hand is stopped before another takes over.
void TulvOperationBase::setMethod(TulvMethod* m) {
    if (m == nullptr) throw std::invalid_argument(Text("setMethod(TulvMethod*)", "the method is NULL"));
    // Setting the same method again does not interrupt its fit.
    if (m != method) stopAndJoin();
    hold(method, m, false);
}

void TulvOperationBase::setMethod(const TulvMethodType& type) {
    // Made before the running fit is stopped: a refused type raises here, and the present method
    // goes on fitting.
    TulvMethod* m = create<TulvMethodFactory>(type, "setMethod(_methodType&)", [] {});
    stopAndJoin();
    hold(method, m, true);
}

void TulvOperationBase::setMethod(const std::string& name) {
    TulvMethod* m = create<TulvMethodFactory>(name, "setMethod(std::string&)", [] {});
    stopAndJoin();
    hold(method, m, true);
}

void TulvOperationBase::setDefaultParam() {
    TulvMethod& m = requireMethod("setDefaultParam()");
    // Returns the domain to the full range but starts from a copy of the present one. The member
    // is assigned last, after the method has given its defaults.
    TulvDomain d = SourceDomain(source, "setDefaultParam()", &domain, true);
    parameters = m.setDefaultParam(*source);
    domain = d;
}

void TulvOperationBase::setDomain(Double lower, Double upper) {
    // Works on a copy, so a range refused with an exception leaves the present domain intact; the
    // index forms below do the same.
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
    // Tested before any member is assigned, so a refusal here leaves both the old source and the
    // old domain.
    if (result == nullptr || result->PutHeaderPointer() == nullptr)
        throw std::invalid_argument(Text("setDomain(ElementContainer*, Double, Double)", "the result has no header"));
    d.setRange(lower, upper);
    domain = d;
    source = src;
}

TulvParamSet TulvOperationBase::getFittedParam() const { return requireMethod("getFittedParam()").getFittedParam(); }

// Hands over the members themselves, not copies; TulvMovingAverage, for one, takes the domain and
// settings by non-const reference.
Bool TulvOperationBase::checkParam() { return requireMethod("checkParam()").checkParam(*source, domain, parameters); }
