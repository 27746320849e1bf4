#ifndef OPTRELL_TULVLEVMARIMMUTABLES_HH
#define OPTRELL_TULVLEVMARIMMUTABLES_HH

// What stays fixed during one fit: the control settings and the argument
// arrays. Built and converted in the caller's thread, then only read by the
// fit and report threads.

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "fitting/common/TulvMessage.hh"
#include "fitting/framework/TulvDomain.hh"
#include "fitting/framework/TulvParamSet.hh"
#include "fitting/lmfit/TulvLevmarArgs.hh"
#include "fitting/lmfit/TulvLevmarControl.hh"

#include <string>
#include <vector>

class TulvLevmarImmutables : public TulvMessage {
public:
    static const std::string className;

    TulvLevmarControl control;
    TulvLevmarArgs args;

    TulvLevmarImmutables() {}
    TulvLevmarImmutables(ElementContainer&, TulvDomain&, TulvParamSet&) {}
    TulvLevmarImmutables(ElementContainerArray&, std::vector<TulvDomain>&, TulvParamSet&) {}
    TulvLevmarImmutables(const TulvLevmarImmutables&) = delete;
    TulvLevmarImmutables& operator=(const TulvLevmarImmutables&) = delete;

    Bool checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& set);
    Bool checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set);
    TulvAdditionalData* toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& set);
    TulvAdditionalData* toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains, TulvParamSet& set);
    // Whether a toInnerForm has completed: a failed one leaves none.
    Bool ready() const { return args.ready(); }
    // Before toInnerForm: std::runtime_error.
    void output() const;
};

#endif
