/*
 * Keeps a list of heap-allocated parameters and, derived from it, the fit groups that map a flat
 * vector of numbers onto the fitted ones. Adding or deleting a parameter raises the changed flag,
 * and each query or assignment first rebuilds the groups if that flag is up. Values, limits and
 * assignments walk the groups in the same order, so element i of each vector belongs to group i.
 */
#include "fitting/models/TulvModelParamSet.hh"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

TulvModelParamSet::~TulvModelParamSet() {
    for (TulvModelParam* p : params) delete p;
}

// The set keeps ownership, so callers must not delete the returned pointer.
TulvModelParam* TulvModelParamSet::NewParam(std::string name) {
    TulvModelParam* p = new TulvModelParam(name);
    params.push_back(p);
    changed = true;
    return p;
}

TulvModelParam* TulvModelParamSet::NewParam() { return NewParam(std::string()); }

void TulvModelParamSet::DeleteParam(TulvModelParam* p) {
    if (p == nullptr) return;
    // Another set's parameter, or one of no set, is not this set's to free.
    if (std::find(params.begin(), params.end(), p) == params.end()) {
        std::printf("Error: the parameter to delete is not in this set\n");
        std::fflush(stdout);
        return;
    }
    changed = true;
    params.remove(p);
    // The groups borrow from the list; drop them so no stale pointer is read.
    groups.clear();
    delete p;
}

void TulvModelParamSet::DeleteAll() {
    changed = true;
    for (TulvModelParam* p : params) delete p;
    params.clear();
    groups.clear();
}

// Groups appear in the order their first fitted member was added. With fitted parameters a, b, c,
// d and ids 0, 3, 0, 3 the result is {a}, {b, d}, {c}.
void TulvModelParamSet::PrepareFit() {
    if (!changed) return;
    groups.clear();
    for (TulvModelParam* p : params) {
        if (!p->GetFitFlag()) continue;
        const Int4 id = p->GetFitID();
        bool placed = false;
        if (id != 0) {
            for (std::vector<TulvModelParam*>& g : groups) {
                // The first member's id speaks for the group, since only equal ids are joined.
                if (g.front()->GetFitID() == id) {
                    g.push_back(p);
                    placed = true;
                    break;
                }
            }
        }
        if (!placed) groups.push_back(std::vector<TulvModelParam*>(1, p));
    }
    changed = false;
}

UInt4 TulvModelParamSet::GetNumParam() {
    prepareIfChanged();
    return static_cast<UInt4>(groups.size());
}

UInt4 TulvModelParamSet::GetNumFitParam() { return GetNumParam(); }

std::vector<Double> TulvModelParamSet::GetParamValues() {
    prepareIfChanged();
    std::vector<Double> v;
    v.reserve(groups.size());
    // The first member represents the group; the values of the others linked to it are not
    // consulted.
    for (const auto& g : groups) v.push_back(g.front()->GetFitVal());
    return v;
}

std::vector<Double> TulvModelParamSet::GetUpperValues() {
    prepareIfChanged();
    std::vector<Double> v;
    v.reserve(groups.size());
    for (const auto& g : groups) v.push_back(g.front()->GetUpperFitVal());
    return v;
}

std::vector<Double> TulvModelParamSet::GetLowerValues() {
    prepareIfChanged();
    std::vector<Double> v;
    v.reserve(groups.size());
    for (const auto& g : groups) v.push_back(g.front()->GetLowerFitVal());
    return v;
}

void TulvModelParamSet::SetParamValues(std::vector<Double> values) {
    prepareIfChanged();
    // Surplus numbers are accepted and ignored, as the assignment runs over the groups.
    if (values.size() < groups.size())
        throw std::out_of_range("TulvModelParamSet::SetParamValues(std::vector<Double>):fewer values than fit groups");
    SetParamValues(values.data());
}

void TulvModelParamSet::SetParamValues(const Double* values) {
    prepareIfChanged();
    if (values == nullptr) return;
    for (size_t i = 0; i < groups.size(); ++i)
        for (TulvModelParam* p : groups[i]) p->SetFitVal(values[i]);
}
