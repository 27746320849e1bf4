/*
 * Computes an error for each entry of one spectrum's count vector and adds the result to that same
 * spectrum, with the fallback error fixed when the object is made.
 */
#include "core/ElementContainerAppendError.hh"

#include <cmath>
#include <vector>

ElementContainerAppendError::ElementContainerAppendError(Double ErrorValue) : _ErrorValue(ErrorValue) {}

ElementContainerAppendError::~ElementContainerAppendError() { Clear(); }

void ElementContainerAppendError::Append(ElementContainer* target, std::string CountsKey, std::string ErrorKey) {
    SetTarget(target);
    _CountsKey = CountsKey;
    _ErrorKey = ErrorKey;
    if (target == NULL || target->CheckKey(CountsKey) == 0) return;
    const std::vector<Double>* counts = target->PutP(CountsKey);
    std::vector<Double> errors(counts->size());
    // Counts 4, 0 and 9 with an _ErrorValue of 1 give errors 2, 1 and 3.
    for (size_t i = 0; i < counts->size(); ++i) {
        const Double c = (*counts)[i];
        // A NaN count fails both tests and gets a NaN error.
        errors[i] = c > 0.0 ? std::sqrt(c) : (c <= 0.0 ? _ErrorValue : c);
    }
    target->Add(ErrorKey, errors, "None");
}
