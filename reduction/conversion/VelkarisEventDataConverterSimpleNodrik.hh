// Converts raw Nodrik event files of a bench test into time-of-flight
// histograms without wiring- or detector-information files: the script
// states the number of modules, the pixels per tube, the PSD parameters, the
// pulse-height window and, optionally, the tube positions, and the converter
// fills the tables of its decoder's editors by hand.
//
// Fixed layout: all modules on DAQ board 0; module m holds 8 tubes in slots
// 0-7; the tube in slot s has detector id 8m + s and pixels
// (8m + s) x pixels ... (8m + s + 1) x pixels - 1.
//
// Calling order: SetNumOfMod, SetNumOfPixel; SetPsdParam, SetPsdPH,
// SetPsdInfo; optionally SetPsdPosition for every tube and SetL1;
// SetHistParams (fixes the bins, allocates the histograms); ReadEventData
// once per event file; SetElementContainerMatrix.
//
// Files of one module add up: the module's files are read as one event
// stream with one T0 index, so a frame that runs over into the next file is
// counted whole, and each event of each file is counted exactly once however
// many files follow. An index made for several files is private to this
// converter (user's temporary folder, removed with the converter).
//
// Ownership: the decoder is the template's (lent here, and taken afresh from
// the template at every call, since Initialize() replaces it); the caller's
// matrix stays the caller's.
#ifndef VELKARIS_VELKARISEVENTDATACONVERTERSIMPLENODRIK_HH
#define VELKARIS_VELKARISEVENTDATACONVERTERSIMPLENODRIK_HH

#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"

#include <string>
#include <vector>

// The base spelled out, so the binding sees the script class behind it.
class VelkarisEventDataConverterSimpleNodrik
    : public VelkarisEventDataConverterTemplate<VelkarisNodrikEventDecoderBase,
                                                VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik,
                                                                                  VelkarisFilterKwistel> > {
public:
    typedef VelkarisEventDataConvNodrik Base;

    VelkarisEventDataConverterSimpleNodrik();
    ~VelkarisEventDataConverterSimpleNodrik();

    // The template's, then the simple mode and the layout on its new decoder.
    void Initialize();
    // Lays out the modules anew with n pixels per tube; PSD parameters,
    // position bins and bin assignments set before are dropped.
    void SetNumOfPixel(UInt4 n);
    // Takes effect with the next SetNumOfPixel. More modules than the
    // wiring editor has detector ids for (1250000) are refused (error).
    void SetNumOfMod(UInt4 n);
    // Source-to-sample distance, in the units of the tube positions.
    void SetL1(Double L1);
    bool SetPsdParam(UInt4 detId, Double A, Double B, Double C);
    // A, B, C of every tube of the modules.
    void SetPsdParam(Double A, Double B, Double C);
    void SetPsdPH(Double LLD, Double HLD = 4096.0);
    void SetPsdInfo(Double deltaX, Double offsetX);
    // One-axis tube parameters (centre, direction, ..., width).
    bool SetPsdPosition(UInt4 detId, std::vector<Double> params);
    // A conversion-parameter text ("tof,0,40000,100"); without positions for
    // every tube only the TOF type is possible.
    bool SetHistParams(std::string params);
    // The template's ReadEventData(daqId, modNo) stays callable.
    using VelkarisEventDataConverterTemplate<
        VelkarisNodrikEventDecoderBase,
        VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistel> >::ReadEventData;
    // Counts one ".edb" file of a module; false when the file, its T0 index
    // or the reading fails.
    bool ReadEventData(UInt4 moduleNo, std::string eventFile);
    // One array per tube, one container per pixel, the counts of case 1.
    bool SetElementContainerMatrix(ElementContainerMatrix* ecm);
    // Fixed self-test: 100 pixels, A, B, C = 100, 1, 0, window 0-4094,
    // "tof,0,40000,100", one file, the matrix.
    void Test(ElementContainerMatrix* ecm, UInt4 moduleNo, std::string eventFile);

    UInt4 PutNumOfMod() const { return _NumOfModules; }
    UInt4 PutNumOfPixel() const { return _NumOfPixel; }
    bool PutPositionsFlag() const { return _isSetPositions; }

    // Fields in this order; decoder lent from the template.
    VelkarisNodrikEventDecoderBase* _decoder;
    UInt4 _NumOfModules;
    Double _A, _B, _C;
    Double _LLD, _HLD;
    UInt4 _NumOfPixel;
    Double _DeltaX, _OffsetX;
    Double _L1;
    std::string _MessageTag;
    StringTools* stools;
    bool _isSetPositions;

private:
    // The template's decoder in simple mode with the layout's tables: a
    // decoder new from Initialize() is set up, one whose tables a failed
    // SetEventParams dropped is replaced (Initialize()) first.
    VelkarisNodrikEventDecoderBase* _Decoder();
    // SetNumOfPixel on the current decoder.
    void _LayOut(UInt4 n);
    // Raises the number of modules to what the PSD parameters cover.
    void _FollowPsdParams();
    // The T0 index file of a module's files: found beside the one file or in
    // the user's temporary folder, else made. Empty (after the error) when it
    // cannot be had.
    std::string _T0IndexOf(const std::vector<std::string>& files, const std::string& eventFile);
    // Counts of every pixel of a module set to zero, bins kept.
    void _ResetModule(UInt4 moduleNo);

    // Index files made for several files of a module, by module key; removed
    // when replaced and with the converter.
    Map<std::string> _MadeT0Files;

    VelkarisEventDataConverterSimpleNodrik(const VelkarisEventDataConverterSimpleNodrik&);
    VelkarisEventDataConverterSimpleNodrik& operator=(const VelkarisEventDataConverterSimpleNodrik&);
};

#endif
