// The plain records in which a wiring-information editor holds a wiring file:
// DAQ boards, modules, detectors and their axes, time-of-flight bin
// assignments, bin and mask patterns, the background region and the
// double-frame boundary, and the tag names of the file.
//
// Ownership: a board owns its modules, a module its detectors and a bin
// pattern its parameter vector; a null slot in ModList or DetList is a deleted
// record and keeps the positions of the others. The three owning records copy
// deeply by construction only (no assignment).
#ifndef VELKARIS_WIRINGINFODATABASE_HH
#define VELKARIS_WIRINGINFODATABASE_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <utility>
#include <vector>

// Tag and attribute names of the wiring-information file.
class WiringInfoTagDefineBase {
public:
    WiringInfoTagDefineBase() {}
    ~WiringInfoTagDefineBase() {}

    static const std::string WINFO;
    static const std::string WINFO_AT_INST;
    static const std::string WINFO_AT_VER;
    static const std::string WINFO_AT_DATE;
    static const std::string WINFO_PIXELINFO;
    static const std::string WINFO_PIXELINFO_DAQ;
    static const std::string WINFO_PIXELINFO_DAQ_AT_ID;
    static const std::string WINFO_PIXELINFO_DAQ_MOD;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_AT_NO;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_AT_TYPE;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_AT_NUMBER_DET;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_AT_TRIGINDEX;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AT_INDEX;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AT_ID;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AT_AXIS;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AT_HEAD;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AT_NUM;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AXIS;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_SIZE;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_LABEL;
    static const std::string WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_START;
    static const std::string WINFO_TOFBININFO;
    static const std::string WINFO_TOFBININFO_TOFBIN;
    static const std::string WINFO_TOFBININFO_TOFBIN_AT_PAT;
    static const std::string WINFO_TOFBININFO_TOFBIN_AT_OFFSET;
    static const std::string WINFO_TOFBININFO_TOFBIN_AT_MASKID;
    static const std::string WINFO_TOFBINPATLIST;
    static const std::string WINFO_TOFBINPATLIST_PAT;
    static const std::string WINFO_TOFBINPATLIST_PAT_AT_ID;
    static const std::string WINFO_TOFBINPATLIST_PAT_AT_TYPE;
    static const std::string WINFO_TOFMASKPATLIST;
    static const std::string WINFO_TOFMASKPATLIST_PAT;
    static const std::string WINFO_TOFMASKPATLIST_PAT_AT_ID;
    static const std::string WINFO_TOFDOUBLEFRAME;
    static const std::string WINFO_FRAMEINFO;
    static const std::string WINFO_FRAMEINFO_AT_FRAMENO;
    static const std::string WINFO_FRAMEINFO_AT_BOUNDARY;
    static const std::string WINFO_FRAMEINFO_AT_TYPE;
    static const std::string WINFO_TOFTIMEDEPNDBACKGROUND;
    static const std::string WINFO_TOFTIMEDEPNDBACKGROUND_REGION;
};

// One axis of a detector with several axes.
class VelkarisDetAxisInfo {
public:
    VelkarisDetAxisInfo() : size(0), label(""), start(0) {}
    UInt4 size;
    std::string label;
    UInt4 start;
};

// One detector of a module.
class VelkarisDetInfo {
public:
    VelkarisDetInfo();
    VelkarisDetInfo(const VelkarisDetInfo& other);
    VelkarisDetInfo& operator=(const VelkarisDetInfo& other) = default;
    ~VelkarisDetInfo() {}

    std::string detType;
    bool isAlive;
    Int4 detId;
    Int4 headPixelId;
    Int4 numPixel;
    Int4 numAxis;
    std::vector<VelkarisDetAxisInfo> multiAxes;
};

// One module of a DAQ board.
class VelkarisModInfo {
public:
    VelkarisModInfo();
    VelkarisModInfo(const VelkarisModInfo& other);
    VelkarisModInfo& operator=(const VelkarisModInfo&) = delete;
    ~VelkarisModInfo();

    void ClearList();
    // Positions of the present, alive detectors, ascending.
    std::vector<UInt4> PutAliveList();

    bool isAlive;
    std::string type;
    std::vector<VelkarisDetInfo*> DetList;
    std::vector<std::pair<std::string, std::string> > attributes;
};

// One DAQ board.
class VelkarisDaqInfo {
public:
    VelkarisDaqInfo();
    VelkarisDaqInfo(const VelkarisDaqInfo& other);
    VelkarisDaqInfo& operator=(const VelkarisDaqInfo&) = delete;
    ~VelkarisDaqInfo();

    void ClearList();
    // Positions of the present, alive modules, ascending.
    std::vector<UInt4> PutAliveList();

    bool isAlive;
    std::vector<VelkarisModInfo*> ModList;
};

// One assignment of a bin pattern to a list of pixels.
class VelkarisTofBinInfo {
public:
    VelkarisTofBinInfo() : patternId(0), offset(0.0), maskPtnId(-1), conts("") {}
    UInt4 patternId;
    Double offset;
    Int4 maskPtnId;
    std::string conts;
};

// One time-of-flight bin pattern: a conversion type and its parameters.
class VelkarisTofBinPattern {
public:
    VelkarisTofBinPattern();
    VelkarisTofBinPattern(const VelkarisTofBinPattern& other);
    VelkarisTofBinPattern& operator=(const VelkarisTofBinPattern&) = delete;
    ~VelkarisTofBinPattern();

    UInt4 patternId;
    Int4 type;
    std::vector<Double>* PatternVect;
};

// One time-of-flight mask pattern: (start, end) ranges.
class VelkarisTofMaskPattern {
public:
    VelkarisTofMaskPattern() : patternId(0) {}
    UInt4 patternId;
    std::vector<std::pair<Double, Double> > PatternVect;
};

// The time region of the time-dependent background.
class VelkarisTimeDependBackGround {
public:
    VelkarisTimeDependBackGround() : TofRegion(0.0, 0.0) {}
    std::pair<Double, Double> TofRegion;
};

// The double-frame boundary.
class VelkarisFrameBoundaryInfo {
public:
    VelkarisFrameBoundaryInfo() : frameNo(0), boundaryValue(0.0), boundaryType("tof") {}

    // Checks frame number, value and type in that order; refused values
    // leave all three fields as they were.
    bool SetParams(UInt4 fn, Double bv = 0.0, std::string bt = "");

    UInt4 frameNo;
    Double boundaryValue;
    std::string boundaryType;

    static const std::string BOUNDARYTYPE_TOF;
    static const std::string BOUNDARYTYPE_LAMBDA;
    static const std::string BOUNDARYTYPE_ENERGY;
    static const std::string BOUNDARYTYPE_EI;
};

#endif
