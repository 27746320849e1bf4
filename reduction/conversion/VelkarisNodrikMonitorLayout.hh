// What the Nodrik converter's run-in-progress output remembers of the matrix
// it filled last, so that the next output into that same matrix rewrites
// only the counts, errors and the keys that follow them (a matrix of 10^4
// pixels costs tens of milliseconds to build anew, its values a few).
//
// The matrix, its arrays and containers are the caller's: their addresses
// are compared with the current ones, never followed. A matrix is refreshed
// in place only when it still holds exactly the arrays and containers of
// that fill, each with its x axis unchanged, and when nothing the layout is
// made of (detectors, pixels, their geometry, binnings, labels, banks,
// masks, run number) has changed since; otherwise it is built anew.
#ifndef VELKARIS_VELKARISNODRIKMONITORLAYOUT_HH
#define VELKARIS_VELKARISNODRIKMONITORLAYOUT_HH

#include "core/ElementContainerMatrix.hh"
#include "core/HeaderBase.hh"

#include <string>
#include <utility>
#include <vector>

class VelkarisEventDataConverterNodrik;

// Everything a fill reads besides the counts, flattened for comparison.
struct VelkarisNodrikLayoutKey {
    std::vector<Double> numbers;
    std::vector<std::string> texts;
    bool operator==(const VelkarisNodrikLayoutKey& o) const;
    bool operator!=(const VelkarisNodrikLayoutKey& o) const { return !(*this == o); }
};

class VelkarisNodrikMonitorLayout {
public:
    VelkarisNodrikMonitorLayout() : _matrix(NULL) {}
    // The whole run-in-progress output: refresh in place where allowed, else
    // a full fill (remembered when it succeeds).
    static Int4 Output(VelkarisEventDataConverterNodrik* c, ElementContainerMatrix* ecm, UInt4 caseId);
    void Forget();

private:
    static VelkarisNodrikLayoutKey _KeyOf(VelkarisEventDataConverterNodrik* c);
    // The matrix still holds the arrays and containers of the last fill.
    bool _Holds(const ElementContainerMatrix* ecm) const;
    void _Remember(VelkarisEventDataConverterNodrik* c, ElementContainerMatrix* ecm, const HeaderBase& given,
                   const VelkarisNodrikLayoutKey& key);
    // False leaves the matrix to a full fill (some values may be rewritten).
    bool _Refresh(VelkarisEventDataConverterNodrik* c, ElementContainerMatrix* ecm, UInt4 caseId);

    const ElementContainerMatrix* _matrix;
    std::vector<const void*> _arrays;
    std::vector<UInt4> _arraySizes;
    std::vector<const void*> _containers;
    std::vector<UInt4> _pixels;
    // The matrix header as the caller handed the matrix in.
    HeaderBase _given;
    // Bank keys the fill added to the matrix header, in its order.
    struct Added {
        std::string key;
        bool text;
        std::vector<Int4> ints;
        std::vector<std::string> texts;
    };
    std::vector<Added> _added;
    VelkarisNodrikLayoutKey _key;
};

#endif
