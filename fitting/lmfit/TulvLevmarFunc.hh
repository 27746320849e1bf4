#ifndef OPTRELL_TULVLEVMARFUNC_HH
#define OPTRELL_TULVLEVMARFUNC_HH

// The model and Jacobian callbacks handed to the minimiser; their data
// pointer is a TulvAdditionalData. They run in the fit thread and let no
// exception out: a failure (or a broken precondition, reported on standard
// error) gives NaN values, which end the minimisation with reason 7.

#include "core/KoltaTypes.hh"

extern "C" {
void evalFunc(Double* p, Double* y, Int4 m, Int4 n, void* additionalData);
void evalJaccobian(Double* p, Double* jac, Int4 m, Int4 n, void* additionalData);
}

#endif
