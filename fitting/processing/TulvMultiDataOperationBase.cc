/*
 * Ties a lent array of histograms to one domain per histogram and to a method that works on the
 * array as a whole. The constructors check the source and, when there is a method, pass both to
 * the shared bind step; the setters can later replace the source, the method or the domains. Index
 * i means the same histogram in the source and in domains, so a new source comes with new domains.
 * Results and fitted parameters are fetched from the method on request.
 */
#include "fitting/processing/TulvMultiDataOperationBase.hh"

#include "fitting/processing/TulvMethodFactory.hh"

#include <memory>
#include <stdexcept>

// The extern declarations in the header give these const objects external linkage; without them
// each would be local to this source file.
const TulvOperationType UNKNOWN_OPERATION = {0, "unknown operation"};
const TulvOperationType SMOOTHING = {1, "smoothing"};
const TulvOperationType PEAK_SEARCH = {2, "peak search"};
const TulvOperationType PEAK_FIT = {3, "peak fit"};
const TulvOperationType MULTI_DATA_PEAK_FIT = {4, "multi data peak fit"};
const TulvOperationType BACK_GROUND_ESTIMATION = {5, "back ground estimation"};

const std::string TulvMultiDataOperationBase::className = "TulvMultiDataOperationBase";

namespace {

// The helpers here are not members and cannot call the protected text(), so this builds the same
// form of message from the static class name.
std::string Text(const char* func, const std::string& what) {
    return TulvMultiDataOperationBase::className + "::" + func + ": " + what;
}

// Domains over the whole x range of every histogram; the source is checked
// first: non-null, two histograms or more, each with an x key and two x
// values.
std::vector<TulvDomain> WholeDomains(ElementContainerArray* src, const char* func, bool withRange) {
    if (src == nullptr) throw std::invalid_argument(Text(func, "the source is NULL"));
    if (src->PutSize() < 2) throw std::invalid_argument(Text(func, "the source holds fewer than two histograms"));
    // One domain per histogram, in the array's order; the calls that take an index i rely on this
    // match.
    std::vector<TulvDomain> d(src->PutSize());
    for (UInt4 i = 0; i < src->PutSize(); ++i) {
        ElementContainer* ec = src->PutPointer(i);
        // The null test has to come first, since the key is read through the pointer. One refused
        // histogram refuses the whole array.
        if (ec == nullptr || ec->PutXKey().empty())
            throw std::invalid_argument(Text(func, "a histogram of the source has no x key"));
        d[i].setSource(*ec);
        // Bin bounds are numbered from 0: a histogram with 5 x values gets the range 0 to 4.
        if (withRange) d[i].setBinBoundRange(0, static_cast<UInt4>(ec->PutX().size() - 1));
    }
    return d;
}

}  // namespace

// With no source yet, domains is empty: the range setters for the whole array loop over nothing,
// and those that take an index raise std::out_of_range.
TulvMultiDataOperationBase::TulvMultiDataOperationBase()
    : TulvOperationSettings(className), result(new ElementContainerArray()) {}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src) : TulvOperationSettings(className) {
    // Checked before result is allocated: when a constructor throws, its destructor does not run,
    // and a result made earlier would leak.
    domains = WholeDomains(src, "TulvMultiDataOperationBase(ElementContainerArray*)", true);
    source = src;
    result = new ElementContainerArray();
}

// Shared end of the constructors that have a method. The domain builder goes to bind as a
// callback, so that bind decides when the source is checked. result is made last because bind may
// throw.
void TulvMultiDataOperationBase::bindWithMethod(ElementContainerArray* src, TulvMultiDataMethod* m, Bool owned) {
    const char* f = "TulvMultiDataOperationBase(...)";
    bind(source, method, domains, src, m, owned, [f](ElementContainerArray* s) { return WholeDomains(s, f, true); }, f);
    result = new ElementContainerArray();
}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, TulvMultiDataMethod* m)
    : TulvOperationSettings(className) {
    bindWithMethod(src, m, false);
}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, const TulvMethodType& type)
    : TulvOperationSettings(className) {
    const char* f = "TulvMultiDataOperationBase(ElementContainerArray*, _methodType&)";
    // The callback is there for the checks alone and drops the domains; bindWithMethod builds them
    // again over the full range. Ownership is true because the method is made here.
    bindWithMethod(src, create<TulvMultiDataMethodFactory>(type, f, [&] { WholeDomains(src, f, false); }), true);
}

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, const std::string& name)
    : TulvOperationSettings(className) {
    const char* f = "TulvMultiDataOperationBase(ElementContainerArray*, std::string&)";
    bindWithMethod(src, create<TulvMultiDataMethodFactory>(name, f, [&] { WholeDomains(src, f, false); }), true);
}

TULV_BOUNDED_OPERATION_CTORS(TulvMultiDataOperationBase, ElementContainerArray, TulvMultiDataMethod)

TulvMultiDataOperationBase::TulvMultiDataOperationBase(ElementContainerArray* src, Double lower, Double upper)
    : TulvOperationSettings(className) {
    std::vector<TulvDomain> d = WholeDomains(src, "TulvMultiDataOperationBase(ElementContainerArray*, Double, Double)",
                                             false);
    // The type and the range are set on local domains, so the members are assigned only after
    // every histogram has accepted them.
    for (TulvDomain& x : d) {
        x.setType(TulvDomain::CC);
        x.setRange(lower, upper);
    }
    domains = d;
    source = src;
    // Starts from the source's header, unlike the constructor that takes a source alone, which
    // makes a default array.
    result = new ElementContainerArray(src->PutHeader());
}

TulvMultiDataOperationBase::~TulvMultiDataOperationBase() {
    // A method given by pointer is left to its caller, as is the source. A result or method that
    // is still null needs no test, since deleting null does nothing.
    if (ownsMethod) delete method;
    delete result;
}

ElementContainerArray TulvMultiDataOperationBase::getResult() {
    // Checked before source is dereferenced; requireMethod also tells the shared check whether a
    // source is set.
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
    // Begins with new domains instead of the present ones, so ranges and bounds types set earlier
    // are dropped and have to be set again after this call.
    domains = WholeDomains(src, "setSource(ElementContainerArray*)", false);
    source = src;
}

// The method in hand goes without waiting for a fit of its own (a method
// that fits in threads stops them when deleted).
void TulvMultiDataOperationBase::setMethod(TulvMultiDataMethod* m) {
    if (m == nullptr) throw std::invalid_argument(Text("setMethod(TulvMultiDataMethod*)", "the method is NULL"));
    hold(method, m, false);
}

void TulvMultiDataOperationBase::setMethod(const TulvMethodType& type) {
    // create raises before hold is reached, so a refused type leaves the present method in place.
    hold(method, create<TulvMultiDataMethodFactory>(type, "setMethod(_methodType&)", [] {}), true);
}

void TulvMultiDataOperationBase::setMethod(const std::string& name) {
    hold(method, create<TulvMultiDataMethodFactory>(name, "setMethod(std::string&)", [] {}), true);
}

void TulvMultiDataOperationBase::setDefaultParam() {
    TulvMultiDataMethod& m = requireMethod("setDefaultParam()");
    // The domains go back to the full range, which undoes any narrower setDomain. They are
    // assigned after the method has supplied its defaults, so an exception from either step leaves
    // the old domains.
    std::vector<TulvDomain> d = WholeDomains(source, "setDefaultParam()", true);
    parameters = m.setDefaultParam(*source);
    domains = d;
}

// Applies the change to a copy and assigns it back only when the change returns. If the third of
// five domains throws, the first two also keep their old ranges.
template <class Change>
void TulvMultiDataOperationBase::changeDomains(Change change) {
    std::vector<TulvDomain> d = domains;
    change(d);
    domains = d;
}

// The argument types pick the overload: Double values are bounds in x, UInt4 values are indices.
// The same range goes to every histogram.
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
    // at() raises std::out_of_range for an i past the last histogram, before any domain is
    // changed.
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
    // Source and range change together: both are assigned only after the new array has passed its
    // check and each of its domains has taken the range.
    std::vector<TulvDomain> d = WholeDomains(src, "setDomain(ElementContainerArray*, Double, Double)", false);
    for (TulvDomain& x : d) x.setRange(lower, upper);
    domains = d;
    source = src;
}

TulvDomain TulvMultiDataOperationBase::getDomain(UInt4 i) const {
    // An index past the end gives a default domain, whereas the bound getters that take an index
    // raise std::out_of_range.
    return i < domains.size() ? domains[i] : TulvDomain();
}

std::vector<Double> TulvMultiDataOperationBase::getLowerBound() const {
    // Entry i belongs to histogram i; the vector is empty while there is no source.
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
    // Tests the present domains and settings without starting a fit.
    return requireMethod("checkParam()").checkParam(*source, domains, parameters);
}
