// A container array seen as a two-dimensional intensity map, and its cuts.
// A rectangular map has one column per container (positions from a header
// key, "XRANGE", "Xaxis" or the index) and the container's bins as rows. A
// powder map (energy spectra of a powder with "Ei" > 0) has scattering-angle
// columns whose cells are quadrilaterals in the |Q|-energy plane. Mask
// rectangles blank cells of the map; clip regions say where to cut.
//
// The source array is borrowed (the caller keeps it alive while the slicer
// may rebuild its map); the map is the slicer's own copy of the values, so
// masks and cuts never touch the source. Cuts are new containers owned by
// whoever receives them. One slicer serves one thread at a time.
#ifndef YXA_SLICING_YXAARRAYSLICER_HH
#define YXA_SLICING_YXAARRAYSLICER_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/KoltaTypes.hh"
#include "core/OperatorBase.hh"

#include <string>
#include <utility>
#include <vector>

class YxaArraySlicer : public OperatorBase<ElementContainerArray, ElementContainerArray> {
public:
    YxaArraySlicer();
    // Works on the first array of the matrix.
    YxaArraySlicer(ElementContainerMatrix* ecm, std::string keyX = "", std::string keyY = "");
    YxaArraySlicer(ElementContainerArray* eca, std::string keyX = "", std::string keyY = "");
    ~YxaArraySlicer();

    Bool SetAxes(std::string keyX = "", std::string keyY = "", Bool rebuild = true);
    Bool IsInvalid() const { return _isInvalid; }
    void SetMask(Double x0, Double y0, Double x1, Double y1);
    void ClearMask();

    // ---- clip regions, integration, one-call cuts
    void SetClipRegion(Double x0, Double y0, Double x1, Double y1, Bool strict = true);
    void ClearClipRegion() { _clipRegions.clear(); }
    // mode 0: along Y (powder: along energy); 2: diagonal with width w1 and
    // bin w2; other: along X (powder: along |Q| with bin w1, else w2).
    Bool ExecInteg(ElementContainerArray* out, Bool average, Int4 mode, Double w1 = 0.0, Double w2 = 0.0);
    ElementContainerArray ExecInteg(Bool average, Int4 mode, Double w1 = 0.0, Double w2 = 0.0);

    Bool CutAlongX(ElementContainer* ec, Double y0, Double y1, Bool average = true);
    Bool CutAlongY(ElementContainer* ec, Double x0, Double x1, Bool average = true);
    Bool CutDiagonal(ElementContainer* ec, Double x0, Double y0, Double x1, Double y1, Double width, Double bin,
                     Bool average = true);
    ElementContainer CutAlongX(Double y0, Double y1, Bool average = true);
    ElementContainer CutAlongY(Double x0, Double x1, Bool average = true);
    ElementContainer CutDiagonal(Double x0, Double y0, Double x1, Double y1, Double width, Double bin,
                                 Bool average = true);
    ElementContainerArray CutAlongX(Bool average = true);
    ElementContainerArray CutAlongY(Bool average = true);
    Bool CutAlongX(ElementContainerArray* out, Bool average = true);
    Bool CutAlongY(ElementContainerArray* out, Bool average = true);
    ElementContainerArray CutDiagonal(Double width, Double bin, Bool average = true);
    Bool CutDiagonal(ElementContainerArray* out, Double width, Double bin, Bool average = true);

    void SetHeaderToEC(ElementContainer& ec, Double from, Double to, Bool average, Bool flag = false);

    // ---- |Q| bins of powder cuts
    // qmin = qmax = -1 on a powder map: the whole |Q| span of the map.
    void SetQbin(Double width, Double qmin = 0.0, Double qmax = 0.0);

    // Read-only views of the map, for scripts that plot it.
    std::vector<Double> PutXbin() const { return _isoBin; }
    std::vector<std::vector<Double> > PutYbins() const { return _yBins; }
    std::vector<std::vector<Double> > PutIntensity() const { return _intensity; }
    std::vector<std::vector<Double> > PutError() const { return _error; }
    std::vector<Double> PutPolarAngles() const { return _polarAngles; }
    Double PutEi() const { return _Ei; }
    Bool IsPowder() const { return _isPowder; }
    UInt4 PutNumOfClipRegions() const { return static_cast<UInt4>(_clipRegions.size()); }

private:
    Bool _isInvalid;
    Double _Ei;
    Int4 _numMask;
    std::string _runNumber;
    std::vector<std::string> _keys;
    std::vector<std::string> _units;
    std::string _xUnit;
    std::vector<std::pair<std::string, UInt4> > _axisKeys;
    std::vector<std::vector<Double> > _clipRegions;
    std::vector<std::vector<Double> > _yBins;
    std::vector<std::vector<Double> > _intensity;
    std::vector<std::vector<Double> > _error;
    std::vector<Double> _isoBin;
    std::vector<Double> _polarAngles;
    std::string _MessageTag;
    Double _qBin;
    std::pair<Double, Double> _qRange;
    Bool _isPowder;
    // Powder map: _yBins again with the energy edge outermost, so that the
    // cuts walk along the angle edges of one energy edge in memory order;
    // and whether |Q| grows with the angle edge at every energy edge, which
    // lets the cuts find their first column by bisection.
    std::vector<Double> _qByEnergy;
    Bool _qIncreasing;

    void _initialize();
    void _initData(Double Ei);
    void _MakeRectMap();
    void _MakePowderMap(Double Ei);
    Double _EtoK2(Double E) const;
    ElementContainerArray* _Source() const;

    void _makeHeader(Double from, Double to, Bool average, ElementContainer& ec);
    // The X vector under xKey with xUnit, then the values and errors under
    // the map's own keys and units.
    void _PutCut(ElementContainer& ec, const std::string& xKey, const std::vector<Double>& x,
                 const std::string& xUnit, const std::vector<Double>& y, const std::vector<Double>& e);
    void _MakeRectXbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec);
    void _MakeRectYbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec);
    void _MakeRectDiagCutData(std::vector<Double> region, Double bin, Double width, Bool average,
                              ElementContainer& ec);
    void _MakeEbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec);
    void _MakeQbinCutData(std::vector<Double> region, Bool average, ElementContainer& ec, Double width);
    void _Rebin(UInt4 row, const std::vector<Double>& edges, std::vector<Double>& values,
                std::vector<Double>& errors);
    void _AddAngle(HeaderBase* header, Int4 first, Int4 last);
    // |Q| of angle edge k at energy edge c.
    Double _Q(size_t k, size_t c) const { return _qByEnergy[c * _yBins.size() + k]; }
    // The first column m from which max(|Q|(m + 1, c), |Q|(m + 1, c2)) >= x.
    size_t _FirstColumnReaching(size_t c, size_t c2, Double x) const;
    // The whole map along X (rectangular: X edges; powder: |Q| span) and Y.
    std::pair<Double, Double> _XSpan() const;
    std::pair<Double, Double> _YSpan() const;
    Bool _OneCut(ElementContainer* ec, const std::vector<Double>& region, Bool strict, Int4 mode, Double w1,
                 Double w2, Bool average);
};

#endif
