// Turns 8-byte raw event records (neutron events, T0 and time stamps) into
// one time-of-flight histogram per detector pixel. The mapping from the
// electronics to PSD ids and pixel ids, and the time focusing, come from a
// subclass written for an instrument.
//
// The object owns the pixel histograms and the boundary arrays it made; a
// histogram replaced by a later SetTofBin stays alive with the object, so
// pointers lent by PutGslHistogram and PutGslHistogramVec (the online plots
// hold them) never dangle. Neutron events count only after the first T0
// record the object has seen.
#ifndef YXA_EVENTDATATOHISTOGRAMBASE_HH
#define YXA_EVENTDATATOHISTOGRAMBASE_HH

#include "core/ElementContainerMatrix.hh"
#include "core/GslHistogram.hh"
#include "core/KoltaTypes.hh"

#include <vector>

class EventDataToHistogramBase {
protected:
    UInt4 NumOfPixel;
    UInt4 NumOfPsd;
    UInt4 _IsT0Seen;
    std::vector<Double> _A;
    std::vector<Double> _B;
    std::vector<Double> _C;
    std::vector<GslHistogram*> _Hist;
    std::vector<Double*> _TofBins;

public:
    UInt4 _CrateId;
    UInt4 _ModuleId;
    UInt4 _psd_num;
    UInt4 _ph_l;
    UInt4 _ph_r;
    UInt4 _tof;
    UInt8 _PulseId;
    UInt4 _k;
    UInt4 _t1;
    UInt4 _t2;
    UInt4 _t3;
    UInt4 _t4;
    UInt4 _t5;
    Double _t6;

private:
    std::vector<GslHistogram*> _Retired;
    // Contents of the newest owned boundary array; see InstallOwnedBins.
    std::vector<Double> _LastBins;

public:
    EventDataToHistogramBase();
    EventDataToHistogramBase(UInt4 NumOfPsd, UInt4 NumOfPixel);
    virtual ~EventDataToHistogramBase();

    // DAQ channel, module of the last T0 and PSD number of the event to a PSD id.
    virtual UInt4 PutPsdId(UInt4 DaqChannel, UInt4 module, UInt4 psd) = 0;
    // PSD id and position along it to a pixel id.
    virtual UInt4 PutPixelId(UInt4 PsdId, UInt4 PixelPosition) = 0;
    // Time focusing t' = t x C1 + C0 per pixel; none unless overridden.
    virtual Double TimeFocParamC0(UInt4 _pixelid) { return 0.0; }
    virtual Double TimeFocParamC1(UInt4 _pixelid) { return 1.0; }

    void Allocate(UInt4 _NumOfPsd, UInt4 _NumOfPixel);
    void SetPsdParam(UInt4 PsdId, Double A, Double B, Double C);
    // A x pr / (B x pr + pl) - C, cut toward zero; 0 for negative or not a number.
    UInt4 PutPixelPosition(UInt4 PsdId, UInt4 pl, UInt4 pr);

    // Time bins in microseconds. The pointer form keeps the caller's array
    // (which must outlive the histogram); the others own a copy.
    void SetTofBin(UInt4 PixelId, Double* tof, UInt4 Size);
    void SetTofBin(UInt4 PixelId, std::vector<Double> tof);
    void SetTofBin_DeltaT_Const(UInt4 PixelId, Double Ini, Double Fin, Double DeltaT);
    void SetTofBin_DeltaToverT_Const(UInt4 PixelId, Double Ini, Double Fin, Double DeltaToverT);

    // Decodes size records of 8 bytes and fills the pixel histograms.
    void Increment(UInt4 DaqChannel, UChar* data, UInt4 size);
    void Reset();

    void Decode_EventData(const UChar* d) {
        _tof = (UInt4(d[1]) << 16) | (UInt4(d[2]) << 8) | d[3];
        _psd_num = d[4] & 0x7;
        _k = d[6] >> 4;
        _ph_l = (UInt4(d[5]) << 4) | (d[6] >> 4);
        _ph_r = (UInt4(d[6] & 0xF) << 8) | d[7];
    }
    void Decode_T0Data(const UChar* d) {
        _CrateId = d[1];
        _ModuleId = d[2];
        _PulseId = (UInt8(d[3]) << 32) | (UInt8(d[4]) << 24) | (UInt8(d[5]) << 16) | (UInt8(d[6]) << 8) | d[7];
    }
    void Decode_TimeStampData(const UChar* d) {
        _t1 = d[1];
        _t2 = d[2];
        _t3 = d[3];
        _t4 = d[4];
        _t5 = d[5];
        _t6 = d[6] + d[7] / 256.0;
    }
    Double ClockToMicrosec(UInt4 clock) { return clock * 0.025; }

    // Lent; null for a pixel without time bins.
    GslHistogram* PutGslHistogram(UInt4 PixelId);
    // The pixel table itself, indexed by pixel id; lent.
    std::vector<GslHistogram*>* PutGslHistogramVec() { return &_Hist; }
    std::vector<Double> PutHist(UInt4 PixelId);
    std::vector<Double> PutBin(UInt4 PixelId);
    Double PutSum(UInt4 PixelId);
    // One array per PSD of NumObElements[j] spectra ("Counts", "Tof",
    // "Errors"); empty when the entries do not add up to NumOfPixel.
    ElementContainerMatrix PutElementContainerMatrix(std::vector<UInt4> NumObElements);
    ElementContainerMatrix* PutElementContainerMatrixP(std::vector<UInt4> NumObElements);

    EventDataToHistogramBase(const EventDataToHistogramBase&) = delete;
    EventDataToHistogramBase& operator=(const EventDataToHistogramBase&) = delete;

private:
    void ZeroDecoded();
    void InstallOwnedBins(UInt4 PixelId, const std::vector<Double>& bins);
    bool SumsToPixels(const std::vector<UInt4>& NumObElements);
    void FillMatrix(ElementContainerMatrix& m, const std::vector<UInt4>& NumObElements, bool onHeap);
};

#endif
