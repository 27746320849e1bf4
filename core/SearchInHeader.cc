/*
 * Finds spectra or whole arrays whose header value under a key lies in a range or fits a text, and
 * remembers where they are rather than what they hold. The public Search and SearchArray overloads
 * only pack their arguments into a Match; _SearchAll and _SearchArrays walk the target and fill
 * _ResultIndex. The PutResult methods read that list later and look the positions up in the
 * current target, so a target must be set first and a search run before results are fetched.
 * _isSearchArray records which kind of search filled the list, because a one-number entry may mean
 * a spectrum or an array.
 */
#include "core/SearchInHeader.hh"

#include "core/StringTools.hh"

#include <omp.h>

#include <iostream>

// Both range bounds are inclusive, so a single value is searched as lower equal to upper, and a
// lower bound above the upper one matches nothing. A text that is not strict matches anywhere in
// the value: "10" finds "210" as well as "10".
Bool SearchInHeader::Match::operator()(HeaderBase* header) const {
    if (header == NULL || header->CheckKey(key) == 0) return false;
    switch (kind) {
    case kInt4Range: {
        const Int4 v = header->PutInt4(key);
        return i_lower <= v && v <= i_upper;
    }
    case kDoubleRange: {
        // A NaN fails both comparisons and so never matches.
        const Double v = header->PutDouble(key);
        return d_lower <= v && v <= d_upper;
    }
    case kString: {
        const std::string v = header->PutString(key);
        return strict ? v == text : v.find(text) != std::string::npos;
    }
    }
    return false;
}

SearchInHeader::SearchInHeader(Bool flag) { Initialize(flag); }

SearchInHeader::SearchInHeader(ElementContainerMatrix* target) {
    Initialize(false);
    SetTarget(target);
}

SearchInHeader::SearchInHeader(ElementContainerArray* target) {
    Initialize(false);
    SetTarget(target);
}

SearchInHeader::~SearchInHeader() {}

void SearchInHeader::Initialize(Bool flag) {
    _isDebugMode = flag;
    _MessageTag = "SearchInHeader >> ";
    _ResultIndex.clear();
    _isSearchArray = false;
    _TargetMatrix = NULL;
    _TargetArray = NULL;
}

// At most one of the two target pointers is set at a time, and the other methods choose their path
// by which one it is. The results are cleared because their positions belong to the previous
// target.
void SearchInHeader::SetTarget(ElementContainerMatrix* target) {
    _TargetMatrix = target;
    _TargetArray = NULL;
    _ResultIndex.clear();
}

void SearchInHeader::SetTarget(ElementContainerArray* target) {
    _TargetArray = target;
    _TargetMatrix = NULL;
    _ResultIndex.clear();
}

// Runs on several threads at once during a matrix search, so it must keep its hits in a local list
// and leave the members alone.
std::vector<UInt4> SearchInHeader::_Search(ElementContainerArray* target, const Match& match) const {
    std::vector<UInt4> hits;
    if (target == NULL) return hits;
    const UInt4 n = target->PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        // An empty slot has no header to match.
        ElementContainer* ec = target->PutPointer(i);
        if (ec != NULL && match(ec->PutHeaderPointer())) hits.push_back(i);
    }
    return hits;
}

// The old results are cleared before the target is looked at, so a call without a target also
// leaves an empty list. A false return therefore means either no match or no target.
Bool SearchInHeader::_SearchAll(const Match& match) {
    _ResultIndex.clear();
    _isSearchArray = false;
    if (_TargetArray != NULL) {
        const std::vector<UInt4> hits = _Search(_TargetArray, match);
        for (size_t k = 0; k < hits.size(); ++k) _ResultIndex.push_back(std::vector<UInt4>(1, hits[k]));
    } else if (_TargetMatrix != NULL) {
        ElementContainerMatrix* matrix = _TargetMatrix;
        const Int4 n = static_cast<Int4>(matrix->PutSize());
        // This setting outlasts the search: it also applies to later parallel regions the calling
        // thread starts without a thread count of their own.
        omp_set_num_threads(2);
        // One entry list per thread; static blocks in thread order keep the
        // merged entries ascending without a lock.
        std::vector<std::vector<std::vector<UInt4> > > perThread;
#pragma omp parallel
        {
#pragma omp single
            // The list is sized inside the region, where the real team size is known. The barrier
            // that ends the single block holds every thread until the resize is done; without it a
            // thread could take a reference to a slot that does not exist yet or is about to move.
            perThread.resize(omp_get_num_threads());
            std::vector<std::vector<UInt4> >& mine = perThread[omp_get_thread_num()];
#pragma omp for schedule(static)
            // With four arrays and two threads, thread 0 takes arrays 0 and 1 and thread 1 takes 2
            // and 3, so joining the lists by thread number keeps array order.
            for (Int4 i = 0; i < n; ++i) {
                ElementContainerArray* eca = matrix->PutPointer(static_cast<UInt4>(i));
                const std::vector<UInt4> hits = _Search(eca, match);
                for (size_t k = 0; k < hits.size(); ++k) {
                    std::vector<UInt4> entry(2);
                    entry[0] = static_cast<UInt4>(i);
                    entry[1] = hits[k];
                    mine.push_back(entry);
                }
            }
        }
        for (size_t t = 0; t < perThread.size(); ++t)
            _ResultIndex.insert(_ResultIndex.end(), perThread[t].begin(), perThread[t].end());
    } else {
        std::cout << "No Target Data" << std::endl;
        return false;
    }
    return !_ResultIndex.empty();
}

Bool SearchInHeader::Search(std::string key, Int4 val) { return _SearchAll(Match(key, val, val)); }

Bool SearchInHeader::Search(std::string key, Int4 val_lower, Int4 val_upper) {
    return _SearchAll(Match(key, val_lower, val_upper));
}

// To look for one exact Double, pass it as both bounds, since the two-argument numeric form takes
// an Int4.
Bool SearchInHeader::Search(std::string key, Double val_lower, Double val_upper) {
    return _SearchAll(Match(key, val_lower, val_upper));
}

Bool SearchInHeader::Search(std::string key, std::string val, Bool isStrict) {
    return _SearchAll(Match(key, val, isStrict));
}

// Without a matrix it returns before touching any state, so the results and the kind of the
// previous search stay as they were.
Bool SearchInHeader::_SearchArrays(const Match& match) {
    if (_TargetMatrix == NULL) return false;
    _isSearchArray = true;
    _ResultIndex.clear();
    const UInt4 n = _TargetMatrix->PutSize();
    for (UInt4 i = 0; i < n; ++i) {
        ElementContainerArray* eca = _TargetMatrix->PutPointer(i);
        if (eca != NULL && match(eca->PutHeaderPointer())) _ResultIndex.push_back(std::vector<UInt4>(1, i));
    }
    return !_ResultIndex.empty();
}

Bool SearchInHeader::SearchArray(std::string key, Int4 val) { return _SearchArrays(Match(key, val, val)); }

Bool SearchInHeader::SearchArray(std::string key, Int4 val_lower, Int4 val_upper) {
    return _SearchArrays(Match(key, val_lower, val_upper));
}

Bool SearchInHeader::SearchArray(std::string key, Double val_lower, Double val_upper) {
    return _SearchArrays(Match(key, val_lower, val_upper));
}

Bool SearchInHeader::SearchArray(std::string key, std::string str_val, Bool isStrict) {
    return _SearchArrays(Match(key, str_val, isStrict));
}

// Gives one column of the result list. For the entries (0, 3) and (2, 1), index 0 yields 0 and 2,
// the arrays, and index 1 yields 3 and 1, the spectra.
std::vector<UInt4> SearchInHeader::PutResultIndex(UInt4 index) {
    std::vector<UInt4> out;
    if (index >= 2) {
        std::cout << _MessageTag << "argument is invalid (index= " << index << ")" << std::endl;
        return out;
    }
    if (_ResultIndex.empty()) {
        std::cout << _MessageTag << "Result is empty. " << std::endl;
        return out;
    }
    // Entries from one search all have the same length, so testing the first is enough to keep the
    // loop below within bounds.
    if (index == 1 && _ResultIndex[0].size() < 2) {
        std::cout << _MessageTag << "argument is invalid (index= " << index << ")" << std::endl;
        return out;
    }
    out.reserve(_ResultIndex.size());
    for (size_t k = 0; k < _ResultIndex.size(); ++k) out.push_back(_ResultIndex[k][index]);
    return out;
}

ElementContainerArray SearchInHeader::PutResultAsArray() {
    ElementContainerArray result;
    if (_ResultIndex.empty()) {
        std::cout << _MessageTag << "Result is empty. " << std::endl;
        return result;
    }
    // After SearchArray an entry holds an array position, which must not be used to look up a
    // spectrum.
    if (_isSearchArray) {
        std::cout << _MessageTag << "Latest search was for Array. " << std::endl;
        return result;
    }
    // A position the target no longer holds gets the list's out-of-range
    // line and is left out.
    for (size_t k = 0; k < _ResultIndex.size(); ++k) {
        const std::vector<UInt4>& entry = _ResultIndex[k];
        ElementContainer* ec = NULL;
        if (_TargetMatrix != NULL && entry.size() == 2) {
            ElementContainerArray* eca = _TargetMatrix->PutPointer(entry[0]);
            if (eca != NULL) ec = eca->PutPointer(entry[1]);
        } else if (_TargetArray != NULL && entry.size() == 1) {
            ec = _TargetArray->PutPointer(entry[0]);
        }
        if (ec != NULL) result.Add(*ec);
    }
    return result;
}

ElementContainerMatrix SearchInHeader::PutResultSearchArray() {
    ElementContainerMatrix result;
    if (_ResultIndex.empty()) {
        std::cout << _MessageTag << "Result is empty. " << std::endl;
        return result;
    }
    if (!_isSearchArray) {
        std::cout << _MessageTag << "Latest search was not for Array. " << std::endl;
        return result;
    }
    if (_TargetMatrix == NULL) return result;
    for (size_t k = 0; k < _ResultIndex.size(); ++k) {
        // Each entry has a single number here, the position of the array in the matrix, as the
        // check on _isSearchArray has ensured.
        ElementContainerArray* eca = _TargetMatrix->PutPointer(_ResultIndex[k][0]);
        if (eca != NULL) result.Add(*eca);
    }
    return result;
}

// Prints one line for each entry below a rule of 30 dashes, such as "( 0 , 3 )" for a spectrum in
// a matrix and "( 4 )" for a one-number entry.
void SearchInHeader::ShowResults() {
    std::string text;
    if (_ResultIndex.empty()) {
        text = "Empty\n";
    } else {
        StringTools st;
        text = std::string(30, '-') + "\n";
        for (size_t k = 0; k < _ResultIndex.size(); ++k) {
            text += "( ";
            for (size_t j = 0; j < _ResultIndex[k].size(); ++j) {
                if (j > 0) text += " , ";
                text += st.UInt4ToString(_ResultIndex[k][j]);
            }
            text += " )\n";
        }
    }
    std::cout << text << std::endl;
}

// Because both limits start at zero, the range always includes it: values from 3 to 7 give [0, 7],
// and values from -4 to -1 give [-4, 0]. A target without usable values gives [0, 0], while no
// target gives an empty vector, so callers check the size before reading the limits.
std::vector<Double> SearchInHeader::FindLimitElementDoubleVector(std::string key, UInt4 index) {
    std::vector<Double> limits;
    if (_TargetMatrix == NULL && _TargetArray == NULL) {
        std::cout << _MessageTag << "Target is empty!!" << std::endl;
        return limits;
    }
    Double lower = 0.0;
    Double upper = 0.0;
    // A spectrum whose vector has no element at index (or holds the key with
    // another type, which reads as an empty vector) is passed over.
    auto visit = [&](ElementContainerArray* eca) {
        if (eca == NULL) return;
        for (UInt4 i = 0; i < eca->PutSize(); ++i) {
            ElementContainer* ec = eca->PutPointer(i);
            if (ec == NULL) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            if (h->CheckKey(key) == 0) continue;
            const std::vector<Double> v = h->PutDoubleVector(key);
            if (index >= v.size()) continue;
            // A NaN fails both comparisons and leaves the limits unchanged.
            if (v[index] > upper) upper = v[index];
            if (v[index] < lower) lower = v[index];
        }
    };
    if (_TargetMatrix != NULL) {
        for (UInt4 a = 0; a < _TargetMatrix->PutSize(); ++a) visit(_TargetMatrix->PutPointer(a));
    } else {
        visit(_TargetArray);
    }
    limits.push_back(lower);
    limits.push_back(upper);
    return limits;
}
