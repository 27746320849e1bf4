// The wiring-information editor of position-sensitive tubes read out by
// Nodrik modules: besides the common wiring information it holds per
// detector the PSD parameters (pulse heights to a position along the tube,
// and the accepted pulse-height window) and the position-bin sets (position
// to pixel), reads and writes them as the "psdParam" and "psdBinInfo"
// sections, and builds from them two reader tables indexed by detector id.
//
// Ownership: the editor owns every PSD record, every position-bin set and
// both reader tables; the tables are copies taken by SetInfoAsReader.
#ifndef VELKARIS_WIRINGINFOEDITORNODRIK_HH
#define VELKARIS_WIRINGINFOEDITORNODRIK_HH

#include "reduction/wiring/WiringInfoEditorBase.hh"

#include <string>
#include <utility>
#include <vector>

// PSD parameters of one detector. Outside this record the five values are
// always ordered A, B, C, LLD, HLD.
class VelkarisPsdParam {
public:
    VelkarisPsdParam() : detId(0), valA(0.0), valB(0.0), valC(0.0), upperPH(0.0), lowerPH(0.0) {}
    UInt4 detId;
    Double valA;
    Double valB;
    Double valC;
    Double upperPH;
    Double lowerPH;
};

// One position-bin set: how positions along a tube become pixels for the
// detectors of conts (inclusive id ranges; empty means all detectors).
class VelkarisPsdBinInfo {
public:
    VelkarisPsdBinInfo() : numPixel(0), deltaX(0.0), offsetX(0.0) {}

    // Adds the ranges of a contents text ("1-3,5", "All").
    bool SetConts(std::string conts);
    std::string PutContsAsString();
    // A new pixel count covering the same length.
    bool SetNewNumOfPixel(UInt4 numPixel);

    UInt4 numPixel;
    Double deltaX;
    Double offsetX;
    std::vector<std::pair<UInt4, UInt4> > conts;
};

// Tag names of the two sections, beside the common ones.
class WiringInfoDefineNodrik : public WiringInfoTagDefineBase {
public:
    WiringInfoDefineNodrik() {}
    ~WiringInfoDefineNodrik() {}

    static const std::string WINFO_PSDPARAM;
    static const std::string WINFO_PSDPARAM_PARAM;
    static const std::string WINFO_PSDPARAM_PARAM_AT_ID;
    static const std::string WINFO_PSDBININFO;
    static const std::string WINFO_PSDBININFO_AT_SETID;
    static const std::string WINFO_PSDBININFO_BIN;
    static const std::string WINFO_PSDBININFO_BIN_AT_NUM;
    static const std::string WINFO_PSDBININFO_BIN_AT_DELTA;
    static const std::string WINFO_PSDBININFO_BIN_AT_OFFSET;
};

class WiringInfoEditorNodrik : public WiringInfoEditorBase {
public:
    WiringInfoEditorNodrik();
    // A file path or the XML text itself; a successful read always builds
    // the reader tables (workAsReader is kept for the common signature).
    WiringInfoEditorNodrik(std::string _wFile, bool workAsReader = true);
    ~WiringInfoEditorNodrik();

    static const std::string PSD_A;
    static const std::string PSD_B;
    static const std::string PSD_C;
    static const std::string PSD_LLD;
    static const std::string PSD_HLD;
    static const Int4 DUMP_PSDPARAMS;
    static const Int4 DUMP_PSDBININFO;

    bool Read(std::string arg);
    void ImportPsdParams();
    void ImportPsdInfo();
    bool SetInfoAsReader();
    void Clear(UInt4 index = 0);
    void ClearReader(UInt4 index = 0);
    bool _makeOutputXmlNodrik();
    bool Write(std::string filepath);
    std::string OutXml(bool withIndent = false);
    void Dump(Int4 index = -1);

    // ---- editing of PSD parameters and position bins -----------------------------
    std::vector<Double> PutPsdParams(UInt4 detId);
    bool SetPsdParams(UInt4 detId, Double A, Double B, Double C, Double LLD, Double HLD);
    bool SetPsdParams(UInt4 detId, std::string tag, Double value);
    bool SetAllPsdParams(std::string tag, Double value);
    bool DeletePsdParams(UInt4 first = 0, UInt4 last = 0);
    void MakePsdInfo(UInt4 numPixel, Double deltaX, Double offsetX);
    bool SetPsdInfo(UInt4 numPixel, Double deltaX, Double offsetX, std::string conts);
    bool SetPsdInfo(Double deltaX, Double offsetX, UInt4 first = 0, UInt4 last = 0);
    bool SetNumPixelOfPsdBin(UInt4 numPixel, Int4 first = -1, Int4 last = -1);
    bool DeletePsdInfo(UInt4 position = 999999999);
    bool SetDetParam(std::string params = "psd");
    virtual bool SetDetectorRange(std::vector<UInt4> list_of_num_pixels,
                                  std::vector<std::pair<Int4, Int4> > list_of_det_range, std::string det_type);

    WiringInfoDefineNodrik TAG;
    bool _withPH;
    std::vector<VelkarisPsdParam*> PsdParams;
    std::vector<VelkarisPsdBinInfo*> PsdBinInfo;
    std::vector<std::vector<Double>*> PsdBinInfoList;
    std::vector<std::vector<Double>*>* PsdParamsList;

protected:
    std::string _MessageTagNodrik;

private:
    bool _ImportPsdParams();
    bool _ImportPsdInfo();
    VelkarisPsdParam* _PsdRecord(UInt4 detId);
    // The field of a tag, or null for a tag that is none of the five.
    static Double* _PsdField(VelkarisPsdParam* rec, const std::string& tag);
    // Pixel count of a detector id, or -1 when the id has no detector.
    Int4 _NumPixelOf(UInt4 detId);
};

#endif
