/*
 * Gives the tag and attribute names of a wiring file their values and implements the records that
 * hold one wiring set-up in memory. Boards, modules and detectors form a tree of raw pointers:
 * copying a board or module copies each child through its own copy constructor, and destroying a
 * board frees the whole subtree through ClearList. A null child stands for a deleted record, so
 * copies keep it and listings skip it, and positions do not shift. The bin pattern owns its vector
 * in the same way. The frame boundary owns nothing and has one checking setter.
 */
#include "reduction/wiring/WiringInfoDataBase.hh"

#include <cctype>

// The leading slash belongs to the value; code that needs the bare element name has to drop the
// first character, giving wiringInfo, as the editor's root lookups do.
const std::string WiringInfoTagDefineBase::WINFO = "/wiringInfo";
const std::string WiringInfoTagDefineBase::WINFO_AT_INST = "inst";
const std::string WiringInfoTagDefineBase::WINFO_AT_VER = "version";
const std::string WiringInfoTagDefineBase::WINFO_AT_DATE = "update";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO = "pixelInfo";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ = "daq";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_AT_ID = "daqId";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD = "module";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_AT_NO = "moduleNo";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_AT_TYPE = "detType";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_AT_NUMBER_DET = "n";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_AT_TRIGINDEX = "trigIndex";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET = "detector";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AT_INDEX = "i";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AT_ID = "detId";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AT_AXIS = "numAxis";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AT_HEAD = "headPixelId";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AT_NUM = "numPixel";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AXIS = "axis";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_SIZE = "size";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_LABEL = "label";
const std::string WiringInfoTagDefineBase::WINFO_PIXELINFO_DAQ_MOD_DET_AXIS_AT_START = "start";
const std::string WiringInfoTagDefineBase::WINFO_TOFBININFO = "tofBinInfo";
const std::string WiringInfoTagDefineBase::WINFO_TOFBININFO_TOFBIN = "tofBin";
const std::string WiringInfoTagDefineBase::WINFO_TOFBININFO_TOFBIN_AT_PAT = "patternId";
const std::string WiringInfoTagDefineBase::WINFO_TOFBININFO_TOFBIN_AT_OFFSET = "offsetBin";
const std::string WiringInfoTagDefineBase::WINFO_TOFBININFO_TOFBIN_AT_MASKID = "maskPtnId";
const std::string WiringInfoTagDefineBase::WINFO_TOFBINPATLIST = "tofBinPatternList";
const std::string WiringInfoTagDefineBase::WINFO_TOFBINPATLIST_PAT = "tofBinPattern";
const std::string WiringInfoTagDefineBase::WINFO_TOFBINPATLIST_PAT_AT_ID = "patternId";
const std::string WiringInfoTagDefineBase::WINFO_TOFBINPATLIST_PAT_AT_TYPE = "type";
const std::string WiringInfoTagDefineBase::WINFO_TOFMASKPATLIST = "tofMaskPatternList";
const std::string WiringInfoTagDefineBase::WINFO_TOFMASKPATLIST_PAT = "tofMaskPattern";
const std::string WiringInfoTagDefineBase::WINFO_TOFMASKPATLIST_PAT_AT_ID = "maskPtnId";
const std::string WiringInfoTagDefineBase::WINFO_TOFDOUBLEFRAME = "tofDoubleFrameBoundary";
const std::string WiringInfoTagDefineBase::WINFO_FRAMEINFO = "frameInfo";
const std::string WiringInfoTagDefineBase::WINFO_FRAMEINFO_AT_FRAMENO = "frameNo";
const std::string WiringInfoTagDefineBase::WINFO_FRAMEINFO_AT_BOUNDARY = "boundary";
const std::string WiringInfoTagDefineBase::WINFO_FRAMEINFO_AT_TYPE = "type";
const std::string WiringInfoTagDefineBase::WINFO_TOFTIMEDEPNDBACKGROUND = "tofTimeDependBackGround";
const std::string WiringInfoTagDefineBase::WINFO_TOFTIMEDEPNDBACKGROUND_REGION = "region";

// These values are lower case because SetParams lowers the caller's text before comparing; a
// capital letter here would keep the type from matching.
const std::string VelkarisFrameBoundaryInfo::BOUNDARYTYPE_TOF = "tof";
const std::string VelkarisFrameBoundaryInfo::BOUNDARYTYPE_ENERGY = "energy";
const std::string VelkarisFrameBoundaryInfo::BOUNDARYTYPE_LAMBDA = "lambda";
const std::string VelkarisFrameBoundaryInfo::BOUNDARYTYPE_EI = "ei";

// ---- detector -------------------------------------------------------------------

VelkarisDetInfo::VelkarisDetInfo()
    : detType(""), isAlive(true), detId(-1), headPixelId(-1), numPixel(-1), numAxis(0) {}

VelkarisDetInfo::VelkarisDetInfo(const VelkarisDetInfo& other)
    : detType(other.detType),
      isAlive(other.isAlive),
      detId(other.detId),
      headPixelId(other.headPixelId),
      numPixel(other.numPixel),
      numAxis(other.numAxis),
      multiAxes(other.multiAxes) {}

// ---- module ---------------------------------------------------------------------

VelkarisModInfo::VelkarisModInfo() : isAlive(true), type("") {}

VelkarisModInfo::VelkarisModInfo(const VelkarisModInfo& other)
    : isAlive(other.isAlive), type(other.type), attributes(other.attributes) {
    DetList.reserve(other.DetList.size());
    // A null stays null, so a list {a, null, c} is copied with c still at position 2. Other tables
    // refer to a detector by that position.
    for (VelkarisDetInfo* d : other.DetList) DetList.push_back(d == nullptr ? nullptr : new VelkarisDetInfo(*d));
}

VelkarisModInfo::~VelkarisModInfo() { ClearList(); }

void VelkarisModInfo::ClearList() {
    // delete on a null slot does nothing, so deleted records need no test. Clearing the list
    // afterwards leaves no dangling pointers for a second call, such as the one from the
    // destructor.
    for (VelkarisDetInfo* d : DetList) delete d;
    DetList.clear();
}

std::vector<UInt4> VelkarisModInfo::PutAliveList() {
    std::vector<UInt4> ret;
    for (size_t i = 0; i < DetList.size(); ++i) {
        // The result holds positions, not detector ids: slots {alive, null, dead, alive} give {0,
        // 3}.
        if (DetList[i] != nullptr && DetList[i]->isAlive) ret.push_back(static_cast<UInt4>(i));
    }
    return ret;
}

// ---- DAQ board --------------------------------------------------------------------

VelkarisDaqInfo::VelkarisDaqInfo() : isAlive(true) {}

VelkarisDaqInfo::VelkarisDaqInfo(const VelkarisDaqInfo& other) : isAlive(other.isAlive) {
    ModList.reserve(other.ModList.size());
    for (VelkarisModInfo* m : other.ModList) ModList.push_back(m == nullptr ? nullptr : new VelkarisModInfo(*m));
}

VelkarisDaqInfo::~VelkarisDaqInfo() { ClearList(); }

// Deleting a module also deletes its detectors through the module's destructor. Tables kept
// elsewhere that refer to them by position are not told, so their owner must drop those entries
// itself.
void VelkarisDaqInfo::ClearList() {
    for (VelkarisModInfo* m : ModList) delete m;
    ModList.clear();
}

std::vector<UInt4> VelkarisDaqInfo::PutAliveList() {
    std::vector<UInt4> ret;
    for (size_t i = 0; i < ModList.size(); ++i) {
        if (ModList[i] != nullptr && ModList[i]->isAlive) ret.push_back(static_cast<UInt4>(i));
    }
    return ret;
}

// ---- bin pattern --------------------------------------------------------------------

VelkarisTofBinPattern::VelkarisTofBinPattern() : patternId(0), type(0), PatternVect(new std::vector<Double>()) {}

// Copies the vector's contents and not the pointer, because each record's destructor deletes its
// own PatternVect. A null vector stays null.
VelkarisTofBinPattern::VelkarisTofBinPattern(const VelkarisTofBinPattern& other)
    : patternId(other.patternId),
      type(other.type),
      PatternVect(other.PatternVect == nullptr ? nullptr : new std::vector<Double>(*other.PatternVect)) {}

VelkarisTofBinPattern::~VelkarisTofBinPattern() { delete PatternVect; }

// ---- frame boundary -------------------------------------------------------------------

bool VelkarisFrameBoundaryInfo::SetParams(UInt4 fn, Double bv, std::string bt) {
    static const std::string tag = "VelkarisFrameBoundaryInfo::SetParams >> invalid param ";
    // Frame number 0 is a reset: value and type are ignored and the fields go back to 0, 0.0 and
    // tof. It stands before the checks, so it succeeds whatever the other arguments are.
    if (fn == 0) {
        frameNo = 0;
        boundaryValue = 0.0;
        boundaryType = BOUNDARYTYPE_TOF;
        return true;
    }
    if (fn > 3) {
        VelkarisError(tag + "(frameNo is invalid.) ");
        return false;
    }
    // Strictly below zero: minus zero passes.
    if (bv < 0.0) {
        VelkarisError(tag + "(boundary Value is minus) ");
        return false;
    }
    // Frame 1 is the one frame that may carry a type other than tof, so the type is checked only
    // here. (1, 40.0, "Lambda") is stored as lambda, (1, 40.0, "wave") is refused, and an empty
    // type is stored empty, not turned into tof.
    if (fn == 1) {
        for (char& c : bt) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!(bt.empty() || bt == BOUNDARYTYPE_TOF || bt == BOUNDARYTYPE_LAMBDA || bt == BOUNDARYTYPE_ENERGY ||
              bt == BOUNDARYTYPE_EI)) {
            VelkarisError(tag + "(boundary type must be tof, lambda, energy and ei) ");
            return false;
        }
        frameNo = 1;
        boundaryValue = bv;
        boundaryType = bt;
        return true;
    }
    // Reached for frames 2 and 3. The type argument is neither checked nor kept: (2, 20000.0,
    // "ei") ends as tof.
    frameNo = fn;
    boundaryValue = bv;
    boundaryType = BOUNDARYTYPE_TOF;
    return true;
}
