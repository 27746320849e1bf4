// The conversion types of time-of-flight binning and the per-pixel bin
// computation. The table holds the fourteen types (codes 1-3, 12, 13, 20-28)
// found by code or by key; SetParams makes one type and its parameters
// current and lays out its axis; PutTofBin then gives the time-of-flight bin
// edges of one inner pixel (PutLambda the neutron wavelength at each edge)
// from the pixel's position or time-focusing values, with an optional
// wavelength-dependent origin correction and an optional background region
// placed among the bins. The per-type functions are public static members.
//
// Ownership: the dictionary owns its templates, copies of the pixel
// positions, its origin correction, the background-region list and the
// frame-boundary entries. A wiring-information editor owns one dictionary and
// decoders use it; it serves one thread at a time, since every PutTofBin
// with a type rewrites the current type and axis.
#ifndef VELKARIS_WIRINGINFOCONVERSIONDICTIONARY_HH
#define VELKARIS_WIRINGINFOCONVERSIONDICTIONARY_HH

#include "reduction/binning/VelkarisTofOriginCorrection.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/binning/WiringInfoConversionTemplate.hh"

#include <string>
#include <utility>
#include <vector>

class WiringInfoConversionDictionary {
public:
    WiringInfoConversionDictionary();
    ~WiringInfoConversionDictionary();

    void Initialize();
    void SetDict();

    // ---- conversion types -------------------------------------------------
    // By key: case-insensitive prefix of a type's key, the highest code
    // winning (an empty key finds 28). By code: none outside 0-28 or for an
    // empty slot. The templates are lent.
    WiringInfoConversionTemplate* _Search(std::string key);
    WiringInfoConversionTemplate* _Search(Int4 code);
    Bool isValidConvType(Int4 code);
    Int4 PutConvType(std::string key);
    std::string PutKeyCode(Int4 code);
    Bool CheckParams(Int4 code, std::vector<Double> params);
    std::vector<UInt4> PutNumOfParams(std::string key);
    std::vector<UInt4> PutNumOfParams(Int4 code);
    std::string PutMemo(std::string key);
    Bool isReverseXaxis(std::string key);
    Bool isReverseXaxis(Int4 code);
    // Makes the type current and lays out its axis; no parameter check. A
    // null list counts as no parameters.
    Bool SetParams(Int4 code, std::vector<Double>* params);
    Bool SetParams(std::string key, std::vector<Double>* params);
    std::vector<Double> PutParams(Int4 code);
    // A negative code means the current type.
    std::pair<std::string, std::string> PutXLabel(Int4 code = -1);
    std::pair<std::string, std::string> PutYLabel(Int4 code = -1);
    std::pair<std::string, std::string> PutELabel(Int4 code = -1);

    // ---- per-pixel state and bins -----------------------------------------
    void SetL1(Double l1);
    void SetSamplePosition(Double x, Double y, Double z);
    // Deep copies (null entries stay null); drops any origin correction.
    void SetPixelPosition(const std::vector<std::vector<Double>*>& positions);
    // One list for all pixels, or one per pixel; null empties them.
    void SetTimeFocusingParam(std::vector<std::vector<Double> >* params);
    // Per inner pixel (frame case, boundary time in microseconds). The type
    // is "tof" (default), "lambda", "energy" or "ei".
    Bool SetFrameBoundaryInfoList(UInt4 frameNo, Double value, std::string type);
    // Installs a new origin correction of type 0 (table) or 1 (function).
    Bool SetTofShift(UInt4 type);
    Bool SetTofShift(UInt4 type, std::vector<Double> params);
    // (t0, t1) in either order; a negative value or both 0 remove the region.
    void SetTimeDependBackGroundRegion(Double t0 = 0.0, Double t1 = 0.0);
    std::vector<Double> PutTofBin(UInt4 pixel);
    std::vector<Double> PutTofBin(UInt4 pixel, Int4 code, std::vector<Double>* params);
    std::vector<Double> PutLambda(UInt4 pixel);
    // The axis values of the current type; x is not read.
    std::vector<Double> PutXaxis(Double x = 0.0);

    // Lent views of the per-pixel state for decoders and tests.
    Double PutL1() const { return _L1; }
    std::vector<Double> PutSamplePosition() const { return _SamplePosition; }
    const std::vector<std::vector<Double>*>& PutPixelPositions() const { return _PixelPositions; }
    const std::vector<std::vector<Double> >& PutTimeFocusingParams() const { return _TimeFocusingParams; }
    Bool isTofOriginCorrectionSet() const { return _TofOriginCorrection != NULL; }
    Bool isTimeDependBackGroundSet() const { return _isTimeDependBackGroundSet; }

    // Per inner pixel [placement code, t0, t1]: 0 not yet placed, 1 before
    // the first edge (two leading edges added), 2 after the last (two trailing
    // edges), 3 over the first edge (its start added), 4 over the last edge
    // (its end added), 5 inside the bins. Null when no region is set.
    std::vector<std::vector<Double>*>* TimeDependBackGroundRegion;
    // Per inner pixel (frame case 2 or 3, or 0 when unusable; boundary time).
    std::vector<std::pair<UInt4, Double>*> FrameBoundaryInfoList;

    // ---- per-type functions -----------------------------------------------
    static Bool CheckParamsType001(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType002(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType003(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType020(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType021(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType022(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType023(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType024(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType025(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType026(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType027(std::vector<Double> params, VelkarisUnitConverter* uc);
    static Bool CheckParamsType028(std::vector<Double> params, VelkarisUnitConverter* uc);

    static std::vector<Double> PutXaxisConvType001(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType002(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType003(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType020(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType021(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType022(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType023(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType024(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType025(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType026(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType027(std::vector<Double> params, Double x);
    static std::vector<Double> PutXaxisConvType028(std::vector<Double> params, Double x);

#define VELKARIS_CONVTYPE_PIXEL_FUNC(name)                                                                   \
    static std::vector<Double> name(std::vector<Double>* axis, std::vector<Double>* params,                  \
                                    std::vector<Double>* pixelPosition, std::vector<Double>* pixelParams, \
                                    VelkarisUnitConverter* uc)
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType001);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType002);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType003);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType012Type013);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType020);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType021);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType022);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType023);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType024);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType025);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType026);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType027);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutTofBinConvType028);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType001);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType012Type013);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType020);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType021);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType022);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType023);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType024);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType025);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType026);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType027);
    VELKARIS_CONVTYPE_PIXEL_FUNC(PutLambdaConvType028);
#undef VELKARIS_CONVTYPE_PIXEL_FUNC

private:
    WiringInfoConversionDictionary(const WiringInfoConversionDictionary&) = delete;
    WiringInfoConversionDictionary& operator=(const WiringInfoConversionDictionary&) = delete;

    std::vector<Double> _PutTofBinOrLambda(UInt4 pixel, Bool isTof);
    std::vector<Double> _PlaceBackGroundRegion(UInt4 pixel, std::vector<Double>& edges);
    std::vector<Double> _PutHwTofBin(WiringInfoConversionTemplate* t, const std::vector<Double>* P,
                                     const std::vector<Double>* shifts);
    const std::vector<Double>& _PutHwShifts(WiringInfoConversionTemplate* t);
    void _ForgetAxisCache();
    void _ForgetSetParams();
    void _Clear();
    void _ClearBackGroundRegion();
    void _ClearFrameBoundaryInfoList();
    std::pair<std::string, std::string> _PutLabel(Int4 code, size_t which, const std::string& name,
                                                 const std::string& unit);

    VelkarisTofOriginCorrection* _TofOriginCorrection;
    std::string _KeyCode;
    std::vector<Double> _Xaxis;
    std::vector<Double> _Params;
    std::string _MessageTag;
    Double _L1;
    std::vector<Double> _SamplePosition;
    std::vector<std::vector<Double>*> _PixelPositions;
    std::vector<std::vector<Double> > _TimeFocusingParams;
    std::vector<WiringInfoConversionTemplate*> _Dict;
    Bool _isTimeDependBackGroundSet;

    // The template of _KeyCode, found again whenever the key changes.
    WiringInfoConversionTemplate* _Current;
    // Positions as set, so that the sample offset of a frame boundary is
    // taken from them and never subtracted twice.
    std::vector<std::vector<Double>*> _PixelPositionsAsSet;
    // The pixel parameters, rebuilt for every pixel in the same storage.
    std::vector<Double> _PixelParams;
    // Energy transfer: the final speed at each edge, and the origin shift of
    // each edge (the same for every pixel), kept while the axis and the
    // correction stay.
    std::vector<Double> _HwSpeeds;
    // Their reciprocals, empty where the FMA quotient is not used.
    std::vector<Double> _HwInvSpeeds;
    std::vector<Double> _HwShifts;
    Bool _isHwShiftsSet;
    // PutTofBin with a type skips SetParams while the type and parameters
    // (bit for bit) are those of the last SetParams, which laid out an axis
    // from parameters without a NaN: SetParams would keep everything then.
    Bool _isSetKept;
    Int4 _SetCode;
    // The axis is itself the bins of every pixel (types 1-3 through their
    // own functions, an allowed parameter count, an axis laid out).
    Bool _isAxisTheBins;
    // Energy transfer (type 20) with an axis laid out: _PutHwTofBin's bins.
    Bool _isHwTheBins;
    // The primary flight time of the last (L1, Ei), compared bit for bit.
    Bool _isHwPrimarySet;
    Double _HwPrimaryL1, _HwPrimaryEi, _HwPrimary;
};

#endif
