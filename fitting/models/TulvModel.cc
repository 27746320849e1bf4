/*
 * Creates and destroys the parameter set that sub-objects share, and compares names without regard
 * to case.
 */
#include "fitting/models/TulvModel.hh"

#include <cctype>

TulvModel::TulvModel() : paramSet(new TulvModelParamSet()) {}

TulvModel::~TulvModel() {
    paramSet->DeleteAll();
    delete paramSet;
}

// A null string sorts after any other, and two nulls compare equal.
Int4 TulvModel::StrCmpI(const char* a, const char* b) {
    if (a == nullptr) return b != nullptr ? 1 : 0;
    if (b == nullptr) return -1;
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a));
        const int cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb) return ca > cb ? 1 : -1;
        if (ca == 0) return 0;
    }
}
