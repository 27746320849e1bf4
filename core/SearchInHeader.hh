// Picks spectra out of a detector array, or spectra and arrays out of an
// instrument matrix, by the values their headers hold under one key.
//
// The target is lent: it stays the caller's, is never copied or freed here,
// and must outlive every call that uses it and not change during one. The
// hits are kept as index entries: (spectrum) for an array target, (array,
// spectrum) for a matrix target, (array) after SearchArray. Only Search over
// a matrix runs in parallel, on a team of two threads.
#ifndef KOLTA_SEARCHINHEADER_HH
#define KOLTA_SEARCHINHEADER_HH

#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class SearchInHeader {
public:
    SearchInHeader(Bool flag = false);
    SearchInHeader(ElementContainerMatrix* target);
    SearchInHeader(ElementContainerArray* target);
    ~SearchInHeader();

    void Initialize(Bool flag);
    void SetTarget(ElementContainerMatrix* target);
    void SetTarget(ElementContainerArray* target);

    // Over the spectra of the target; true when anything matched.
    Bool Search(std::string key, Int4 val);
    Bool Search(std::string key, Int4 val_lower, Int4 val_upper);
    Bool Search(std::string key, Double val_lower, Double val_upper);
    Bool Search(std::string key, std::string val, Bool isStrict = false);

    // Over the arrays of a matrix target; false at once without one.
    Bool SearchArray(std::string key, Int4 val);
    Bool SearchArray(std::string key, Int4 val_lower, Int4 val_upper);
    Bool SearchArray(std::string key, Double val_lower, Double val_upper);
    Bool SearchArray(std::string key, std::string str_val, Bool isStrict = false);

    std::vector<std::vector<UInt4> > PutResults() const { return _ResultIndex; }
    std::vector<UInt4> PutResultIndex(UInt4 index = 0);
    ElementContainerArray PutResultAsArray();
    ElementContainerMatrix PutResultSearchArray();
    void ShowResults();
    void ChangeDebugFlag(Bool flag) { _isDebugMode = flag; }

    // [lower, upper] of element index of a Double-vector key; both limits
    // start at 0.0.
    std::vector<Double> FindLimitElementDoubleVector(std::string key, UInt4 index);

private:
    // One header test, shared by the spectrum and array searches.
    struct Match {
        enum Kind { kInt4Range, kDoubleRange, kString };
        Match(const std::string& k, Int4 lower, Int4 upper)
            : kind(kInt4Range), key(k), i_lower(lower), i_upper(upper), d_lower(0), d_upper(0), strict(false) {}
        Match(const std::string& k, Double lower, Double upper)
            : kind(kDoubleRange), key(k), i_lower(0), i_upper(0), d_lower(lower), d_upper(upper), strict(false) {}
        Match(const std::string& k, const std::string& t, Bool isStrict)
            : kind(kString), key(k), i_lower(0), i_upper(0), d_lower(0), d_upper(0), text(t), strict(isStrict) {}
        // Reads the header only when it holds the key, with any type.
        Bool operator()(HeaderBase* header) const;

        Kind kind;
        std::string key;
        Int4 i_lower;
        Int4 i_upper;
        Double d_lower;
        Double d_upper;
        std::string text;
        Bool strict;
    };

    // Ascending positions of the matching spectra of one array.
    std::vector<UInt4> _Search(ElementContainerArray* target, const Match& match) const;
    Bool _SearchAll(const Match& match);
    Bool _SearchArrays(const Match& match);

    std::string _MessageTag;
    std::vector<std::vector<UInt4> > _ResultIndex;
    Bool _isSearchArray;
    Bool _isDebugMode;
    ElementContainerMatrix* _TargetMatrix;
    ElementContainerArray* _TargetArray;
};

#endif
