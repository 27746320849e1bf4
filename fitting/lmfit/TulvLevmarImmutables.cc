/*
 * Joins the control settings and the argument arrays into one checked and converted unit. In both
 * steps control goes first, because args receives it as an input. toInnerForm does not call
 * checkParam, so the caller has to run the check and heed its result. output then prints the
 * converted values and needs a completed conversion.
 */
#include "fitting/lmfit/TulvLevmarImmutables.hh"

#include <stdexcept>

const std::string TulvLevmarImmutables::className = "TulvLevmarImmutables";

// If the control settings fail, args is not checked at all, since its check relies on them.
Bool TulvLevmarImmutables::checkParam(ElementContainer& src, TulvDomain& domain, TulvParamSet& set) {
    return control.checkParam(set) && args.checkParam(src, domain, set, control);
}

Bool TulvLevmarImmutables::checkParam(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                      TulvParamSet& set) {
    return control.checkParam(set) && args.checkParam(src, domains, set, control);
}

// control must be filled before args reads it. The returned pointer comes straight from args.
TulvAdditionalData* TulvLevmarImmutables::toInnerForm(ElementContainer& src, TulvDomain& domain, TulvParamSet& set) {
    control.toInnerForm(set);
    return args.toInnerForm(src, domain, set, control);
}

TulvAdditionalData* TulvLevmarImmutables::toInnerForm(ElementContainerArray& src, std::vector<TulvDomain>& domains,
                                                      TulvParamSet& set) {
    // Tested before anything is converted, so a refusal leaves control and args as they were. Two
    // domains for three histograms throw; surplus domains pass.
    if (domains.size() < src.PutSize())
        throw std::out_of_range(className + "::toInnerForm: fewer domains than histograms");
    control.toInnerForm(set);
    return args.toInnerForm(src, domains, set, control);
}

void TulvLevmarImmutables::output() const {
    if (!ready()) throw std::runtime_error(className + "::output(): toInnerForm must come first");
    message("%s\n", "Initital stat for Fitting by Levenberg-Marquardt");
    message("%4s%s\n", " ", "Control Parametes");
    control.output();
    const Int4 c = control.constrain;
    if (c != TulvLevmarConsts::NO_CONSTRAIN) {
        message("%4s%s\n", " ", "Constrain");
        // Independent tests rather than a switch, because one type can combine several kinds of
        // constraint. Each part is printed under the name of its single type: 1 for the box, 2 for
        // equations, 3 for inequalities.
        if (TulvLevmarConsts::hasBox(c)) {
            message("%4s%4s%s\n", " ", " ", TulvLevmarConsts::CONSTRAIN_STR[1].c_str());
            args.outputConstrainBox(control.constrain);
            message("\n");
        }
        if (TulvLevmarConsts::hasEquations(c)) {
            message("%4s%4s%s\n", " ", " ", TulvLevmarConsts::CONSTRAIN_STR[2].c_str());
            args.outputConstrainExpressions(static_cast<Int4>(args.nEq), static_cast<Int4>(args.nParam), args.eqCoeff,
                                            args.eqConst);
            message("\n");
        }
        if (TulvLevmarConsts::hasInequalities(c)) {
            message("%4s%4s%s\n", " ", " ", TulvLevmarConsts::CONSTRAIN_STR[3].c_str());
            args.outputConstrainExpressions(static_cast<Int4>(args.nIneq), static_cast<Int4>(args.nParam),
                                            args.ineqCoeff, args.ineqConst);
        }
    }
    message("%4s%s\n", " ", "Fitting Functions and Initial Values of their Parametes");
    args.outputInitialFittingParam();
    message("%4s%s\n", " ", "Other Options");
    args.outputOptions(control);
    message("%4s%s\n", " ", "Source Data");
    args.outputAdditionalData();
}
