// Small header and vector helpers shared by the reduction steps.
#ifndef VELKARIS_VELKARISSTEPSTOOLS_HH
#define VELKARIS_VELKARISSTEPSTOOLS_HH

#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"

#include <string>
#include <vector>

namespace velkaris_steps {

// Adds the key, or replaces it (and its type) when the header holds it.
template <typename T>
inline void PutKey(HeaderBase* h, const std::string& key, const T& value) {
    if (h->CheckKey(key)) h->OverWrite(key, value);
    else h->Add(key, value);
}

// Whether the header holds key with this value read as Int4 (as the header
// converts other types); an absent key never matches and is not entered.
inline bool HoldsInt4(HeaderBase* h, const std::string& key, Int4 value) {
    return h->CheckKey(key) && h->PutInt4(key) == value;
}

// The stored vector under key, lent; null (without a report) when absent.
inline std::vector<Double>* Vec(ElementContainer* ec, const std::string& key) {
    return (ec != NULL && ec->CheckKey(key)) ? ec->PutP(key) : NULL;
}

}  // namespace velkaris_steps

#endif
