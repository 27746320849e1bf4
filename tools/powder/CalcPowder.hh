// Powder averaging by |Q| of the pixel spectra of a matrix on an
// energy-transfer axis: ToPowder groups whole pixels by the polar angle at
// which the |Q| edges are reached on the elastic line ("Powder" layout),
// ToPowderRect groups every energy point by the angles at its own energy
// transfer, giving constant-|Q| cuts ("Rect" layout). Contributions are
// weighted by "Scaling" when a pixel has it; "MASKED" pixels and
// "DetailedMask" points are left out.
//
// The object keeps a pointer to the source matrix, which it does not own and
// which must outlive it; every averaging writes "PolarAngle" into the source's
// pixels. Results are new matrices owned by the caller. A source or request
// that cannot be averaged gives a matrix holding only the copied header, with
// one message. Single-threaded.
#ifndef WEXATOOLS_CALCPOWDER_HH
#define WEXATOOLS_CALCPOWDER_HH

#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"

#include <vector>

class CalcPowder {
public:
    static const Double EPS;

    explicit CalcPowder(ElementContainerMatrix* source);

    ElementContainerMatrix* ToPowder(Double start, Double end, Double width);
    ElementContainerMatrix* ToPowderAutoBin(Double width);
    ElementContainerMatrix* ToPowderRect(Double start, Double end, Double width);

    void SetPolarAngle();
    void ToPowderBase(ElementContainerMatrix& result, Double start, Double end, Double width);
    void ToPowderRectBase(ElementContainerMatrix& result, Double start, Double end, Double width);
    UInt4 FindIndex(Double value, UInt4 n, std::vector<Double>& edges, UInt4 start);

    // The |Q| limits of the last SetPolarAngle.
    Double PutLowestInelasticQ() const { return _lowInelQ; }
    Double PutHighestInelasticQ() const { return _highInelQ; }
    Double PutLowestElasticQ() const { return _lowElQ; }
    Double PutHighestElasticQ() const { return _highElQ; }

private:
    bool _SourceUsable(const char* who, bool needHistogram);
    bool _BinCount(const char* who, Double start, Double end, Double width, UInt4& count);

    ElementContainerMatrix* _source;
    Double _lowInelQ;
    Double _highInelQ;
    Double _lowElQ;
    Double _highElQ;
};

#endif
