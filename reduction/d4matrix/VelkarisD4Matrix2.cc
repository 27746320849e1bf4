/*
 * Keeps the settings of a slicing job and a group of intensity records built from container
 * matrices, and moves both to and from a file. Settings live in three places: the header _HH, the
 * XML parameter block _TP and the crystal parameters _XP. The setters write one or more of them,
 * and MakeXmlStringFromHeader merges them into the XML text stored with the group _D4mat. An
 * import first builds a complete record from the unmasked pixels and then either appends it or
 * puts it into a numbered slot, which AllocateD4MatPseudoOnLine must have made beforehand. Loading
 * runs the other way: it resets the object, reads the group, decodes its XML text and refills the
 * header from it.
 */
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"

#include "core/CppToPython.hh"
#include "facility/BoostXmlParser.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <omp.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <iostream>

// The class constants of the record, group and parameter block, built here in
// one place so their order is fixed: header keys, signature, XML names.
const std::string D4MatOne::D4MAT2LABEL = "D4mat2Label";
const std::string D4MatOne::D4MAT2NUMOFPIXELS = "D4mat2NumOfPixels";
const std::string D4MatOne::D4MAT2ANGLE = "D4mat2Ang";
// This definition has no value because a const integer member takes it in the class; the line only
// gives the constant storage, so that it can be bound to a reference or have its address taken.
const UInt8 D4MatOne::MAXPAYLOADFLOATS;
const std::string D4MatGroup::D4MAT2BINARYSIGNATURE = "D4MATBINARYSOLVENI";
const UInt4 D4MatGroup::D4MAT2BINARYSIGNATURESIZE;
const UInt4 D4MatGroup::D4MAT2BINARYVERSION;
const UInt4 D4MatGroup::D4MAT2BINARYDATESIZE;
const std::string TreatD4Matrix2XmlParams::KEY_ROOT = "/visualContParams";
const std::string TreatD4Matrix2XmlParams::KEY_D4MAT2 = "d4mat2slicer";
const std::string TreatD4Matrix2XmlParams::KEY_PARAMS = "/visualContParams/d4mat2slicer/params";
const std::string TreatD4Matrix2XmlParams::KEY_MODE = "mode";
const std::string TreatD4Matrix2XmlParams::KEY_RUNNO = "runNo";
const std::string TreatD4Matrix2XmlParams::KEY_EI = "ei";
const std::string TreatD4Matrix2XmlParams::KEY_EBIN = "energyBin";
const std::string TreatD4Matrix2XmlParams::KEY_EMIN = "energyMin";
const std::string TreatD4Matrix2XmlParams::KEY_EMAX = "energyMax";
const std::string TreatD4Matrix2XmlParams::KEY_MASK = "maskFile";
const std::string TreatD4Matrix2XmlParams::KEY_NORMFACT = "normFactor";
const std::string TreatD4Matrix2XmlParams::KEY_TIMEBACK = "timeIndepBack";
const std::string TreatD4Matrix2XmlParams::KEY_DETEFFI = "detectorEffiInfo";
const std::string TreatD4Matrix2XmlParams::KEY_ANGS = "angleStart";
const std::string TreatD4Matrix2XmlParams::KEY_ANGMIN = "angleMin";
const std::string TreatD4Matrix2XmlParams::KEY_ANGMAX = "angleMax";
const std::string TreatD4Matrix2XmlParams::KEY_ANGT = "angleStep";
const std::string TreatD4Matrix2XmlParams::KEY_TSLS = "timeSlice";
const std::string TreatD4Matrix2XmlParams::KEY_DEVICEENCODE = "deviceEncode";
const std::string TreatD4Matrix2XmlParams::KEY_ANGPERENCODE = "anglePerEncode";
const std::string TreatD4Matrix2XmlParams::KEY_DIO = "kwistelDio";
const std::string TreatD4Matrix2XmlParams::KEY_DRC = "dataReductions";
const std::string TreatD4Matrix2XmlParams::KEY_DRC_F = "file";
const std::string TreatD4Matrix2XmlParams::KEY_SBS_GONIO = "SBSgonioAtZero";
const std::string TreatD4Matrix2XmlParams::KEY_RUNLIST = "runList";
const std::string TreatD4Matrix2XmlParams::KEY_RUNLIST_NUM = "num";
const std::string TreatD4Matrix2XmlParams::KEY_RUNLIST_RUN = "run";

namespace {

const std::string kLattice = "SampleLatticeConsts";
// Second choice for the lattice constants: it is looked up only when SampleLatticeConsts is
// absent, and nothing here writes under it.
const std::string kSimpleLattice = "SimpleLatticeConsts";
const std::string kUvec = "SampleUvec";
const std::string kVvec = "SampleVvec";
const std::string kRotate = "SampleRotateSteps";
// Sixteen values, four components for each of the four axes in turn.
const std::string kProjAxes = "ProjectionAxes";
// Nine values whose position is their meaning: the two time slice values, ei, energy bin, energy
// minimum, energy maximum, then angle minimum, maximum and step. MakeXmlStringFromHeader and
// LoadData both rely on this order, so a change must be made in both.
const std::string kDataRed = "DATAREDPARAM";
const std::string kMode = "D4MAT2MODE";
const std::string kRunNo = "RUNNUMBER";
const std::string kMaskInfo = "D4MAT2MASKINFO";
const std::string kNormFact = "D4MAT2NORMFACT";
const std::string kTimeIndep = "D4MAT2TIMEINDEPBK";
const std::string kDetEffi = "D4MAT2DETEFFI";
const std::string kScript = "D4MAT2DRSCRIPT";
const Double kPi = 3.141592653589793;

// printf-style text of any length.
std::string Format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    // A va_list can be walked only once and the measuring call below uses up ap, so the copy for
    // the real print has to be taken first.
    va_list ap2;
    va_copy(ap2, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    std::string out;
    // Zero means an empty text and a negative count a formatting error; both give back an empty
    // string.
    if (n > 0) {
        // vsnprintf also writes a closing zero, so the buffer is one longer than the text and is
        // cut back afterwards. For "%08.3f" and 12.5 the count is 8, the buffer 9 and the result
        // "0012.500".
        out.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&out[0], out.size(), fmt, ap2);
        out.resize(static_cast<size_t>(n));
    }
    va_end(ap2);
    return out;
}

// A header without the mask key counts as unmasked, and so does one whose value is anything but 1.
bool IsMasked(HeaderBase* hh) {
    return hh->CheckKey(VELKARIS_KEY_HEAD_MASKED) == 1 && hh->PutInt4(VELKARIS_KEY_HEAD_MASKED) == 1;
}

// What the builder reads of one taken pixel.
struct PixelSource {
    // These three point into the caller's element container and own nothing, so the matrix must
    // stay unchanged until the points have been copied.
    const std::vector<Double>* x;
    const std::vector<Double>* y;
    const std::vector<Double>* e;
    // In direct geometry the angles and widths are in radians and ef is 0. Otherwise the angles
    // stand as the header gives them, the widths are 0 and ef is filled.
    Float l2, polar, azim, polarW, azimW, ef;
    // Index of the pixel's first point in the record's flat arrays, equal to the number of points
    // of all pixels taken before it.
    UInt8 offset;
};

// The bins of one pixel: centre, intensity and error, stored as float.
inline void CopyPixelPoints(const PixelSource& s, Float* energy, Float* intensity, Float* error) {
    const std::vector<Double>& x = *s.x;
    const std::vector<Double>& y = *s.y;
    const std::vector<Double>& e = *s.e;
    const size_t nb = y.size();
    // x holds bin edges and is read up to x[nb], so it must be one longer than y; _MakeRecord
    // checks this beforehand. Edges 1.0, 2.0 and 4.0 give the centres 1.5 and 3.0.
    for (size_t k = 0; k < nb; ++k) {
        energy[k] = static_cast<Float>((x[k] + x[k + 1]) * 0.5);
        intensity[k] = static_cast<Float>(y[k]);
        error[k] = static_cast<Float>(e[k]);
    }
}

}  // namespace

VelkarisD4Matrix2::VelkarisD4Matrix2() { _Initialize(); }

VelkarisD4Matrix2::~VelkarisD4Matrix2() {
    _Clear();
    AxLimit.clear();
    _vbinFileComponents.clear();
}

// Fills the raw pointers without freeing what they held, so it may run only on a fresh object;
// later renewals go through ResetD4mat, which frees first.
void VelkarisD4Matrix2::_Initialize() {
    _MessageTag = "VelkarisD4Matrix2::";
    _MaskValue = VELKARISMASKVALUE64;
    _D4mat = new D4MatGroup();
    _HH = new HeaderBase();
    _NumOfMulTh = VelkarisGetNumOfMulTh();
    _st = new StringTools();
    isDirectGeometry = true;
    _XP = new VelkarisSqeCalcXtalParams("");
    _useAve = true;
    _TP = new TreatD4Matrix2XmlParams();
    _vbinFileComponents.clear();
    AxLimit.clear();
    isMemSaveMode = true;
}

// Each pointer is set to null after its delete, which makes a second call harmless. The other
// methods use these pointers without a test, so new objects have to be made before the instance is
// used again.
void VelkarisD4Matrix2::_Clear() {
    delete _D4mat;
    _D4mat = nullptr;
    delete _HH;
    _HH = nullptr;
    delete _st;
    _st = nullptr;
    delete _XP;
    _XP = nullptr;
    delete _TP;
    _TP = nullptr;
}

// Replaces the five owned helpers and with them the records, header entries, crystal settings and
// XML parameters. Plain members such as isDirectGeometry and _useAve keep their values.
void VelkarisD4Matrix2::ResetD4mat() {
    _Clear();
    _D4mat = new D4MatGroup();
    _HH = new HeaderBase();
    _st = new StringTools();
    _XP = new VelkarisSqeCalcXtalParams("");
    _TP = new TreatD4Matrix2XmlParams();
}

// ---- crystal parameters ----------------------------------------------------------

Int4 VelkarisD4Matrix2::SetCrystalParametersToHeader(HeaderBase* head, std::vector<Double> LatticeConsts,
                                                     std::vector<Double> Uvec, std::vector<Double> Vvec,
                                                     std::vector<Double> Rvec) {
    // A null header is passed over without a report, and the result is 0 either way. The lengths
    // of the vectors are not checked here; the Python form of SetD4MatSampleInfo does that before
    // it gets this far.
    if (head == nullptr) return 0;
    _Put(head, kLattice, LatticeConsts);
    _Put(head, kUvec, Uvec);
    _Put(head, kVvec, Vvec);
    _Put(head, kRotate, Rvec);
    return 0;
}

// Copies the crystal settings from _HH into the header of ecm, one key at a time. When a key is
// missing the copy stops there, so after a false result the target may already hold the entries
// that come before it.
bool VelkarisD4Matrix2::SetCrystalParametersFromInnerHead(ElementContainerMatrix* ecm, Double phi) {
    if (ecm == nullptr) return false;
    HeaderBase* target = ecm->PutHeaderPointer();
    const std::string tag = _MessageTag + "SetCrystalParametersFromInnerHead >> InnerHeader has no ";
    if (_HH->CheckKey(kLattice) == 1) {
        _Put(target, kLattice, _HH->PutDoubleVector(kLattice));
    } else if (_HH->CheckKey(kSimpleLattice) == 1) {
        // The simple constants are stored under the main lattice key, so a reader of the target
        // needs to look for one key only.
        _Put(target, kLattice, _HH->PutDoubleVector(kSimpleLattice));
    } else {
        VelkarisError(tag + "SampleLattciConsts.");
        return false;
    }
    if (_HH->CheckKey(kUvec) != 1) {
        VelkarisError(tag + "SampleUvect.");
        return false;
    }
    _Put(target, kUvec, _HH->PutDoubleVector(kUvec));
    if (_HH->CheckKey(kVvec) != 1) {
        VelkarisError(tag + "SampleVvect.");
        return false;
    }
    _Put(target, kVvec, _HH->PutDoubleVector(kVvec));
    if (_HH->CheckKey(kRotate) != 1) {
        VelkarisError(tag + "SampleRotateSteps.");
        return false;
    }
    std::vector<Double> steps = _HH->PutDoubleVector(kRotate);
    // The extra angle is appended as one more pair, axis code 1 (the Y axis in
    // MakeXmlStringFromHeader) and the angle. Steps {2, 30} with phi 45 become {2, 30, 1, 45}.
    // Only the local copy grows, so repeated calls do not pile up rotations in _HH.
    if (phi != 0.0) {
        steps.push_back(1.0);
        steps.push_back(phi);
    }
    _Put(target, kRotate, steps);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatSampleInfo(std::vector<Double> LatticeConsts, std::vector<Double> Uvec,
                                           std::vector<Double> Vvec, std::vector<Double> Rvec) {
    SetCrystalParametersToHeader(_HH, LatticeConsts, Uvec, Vvec, Rvec);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatSampleInfo(PyObject* LatticeConsts, PyObject* Uvec, PyObject* Vvec, PyObject* Rvec) {
    const std::string tag = _MessageTag + "SetD4MatSampleInfo >> ";
    if (!CppToPython::IsList(LatticeConsts) || !CppToPython::IsList(Uvec) || !CppToPython::IsList(Vvec) ||
        !CppToPython::IsList(Rvec)) {
        VelkarisError(tag + "arguments must be python-list");
        return false;
    }
    CppToPython conv;
    const std::vector<Double> lc = conv.ListToDoubleVector(LatticeConsts);
    const std::vector<Double> uv = conv.ListToDoubleVector(Uvec);
    const std::vector<Double> vv = conv.ListToDoubleVector(Vvec);
    const std::vector<Double> rv = conv.ListToDoubleVector(Rvec);
    // The lattice takes six values and U and V three each. Rvec is left out of the size checks
    // because it holds any number of axis and angle pairs, none included.
    if (lc.size() != 6) {
        VelkarisError(tag + "Arguments LatticeConstants must be list with size of 6");
        return false;
    }
    if (uv.size() != 3) {
        VelkarisError(tag + "Arguments Uvec must be list with size of 3");
        return false;
    }
    if (vv.size() != 3) {
        VelkarisError(tag + "Arguments Vvec must be list with size of 3");
        return false;
    }
    return SetD4MatSampleInfo(lc, uv, vv, rv);
}

// ---- mode, run number, data reduction ----------------------------------------------

bool VelkarisD4Matrix2::SetD4MatMode(UInt4 mode) {
    // Only 0 and 1 are accepted. With 1 the import that takes a norm appends records by label;
    // with 0 it fills numbered slots. The mode goes into both the header and _TP, since
    // MakeXmlStringFromHeader copies the header's value over the one in _TP.
    if (mode > 1) return false;
    _Put(_HH, kMode, static_cast<Int4>(mode));
    _TP->mode = mode;
    return true;
}

bool VelkarisD4Matrix2::SetD4MatRunNo(Int4 runNo) {
    _Put(_HH, kRunNo, runNo);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatDataReductionInfo(std::vector<Double> dataRedParam) {
    // The nine values are later read by position, so a vector of another length is refused before
    // the header is touched.
    if (dataRedParam.size() != 9) {
        VelkarisError(_MessageTag + " SetD4MatDataReductionInfo >> data reductio parameter is invalid.");
        return false;
    }
    _Put(_HH, kDataRed, dataRedParam);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatDataReductionInfo(PyObject* dataRedParam) {
    CppToPython conv;
    return SetD4MatDataReductionInfo(conv.ListToDoubleVector(dataRedParam));
}

bool VelkarisD4Matrix2::SetD4MatDataReductionOptions(std::string maskInfo, Double normFactor,
                                                     std::string timeIndepBack, std::string detEffi,
                                                     std::string script) {
    // Header entries are written for non-empty texts only, while _TP takes the mask, background
    // and efficiency texts as given, so an empty argument blanks them there.
    if (!maskInfo.empty()) _Put(_HH, kMaskInfo, maskInfo);
    _TP->maskFile = maskInfo;
    _Put(_HH, kNormFact, normFactor);
    _TP->normFactor = normFactor;
    if (!timeIndepBack.empty()) _Put(_HH, kTimeIndep, timeIndepBack);
    _TP->timeIndepBack = timeIndepBack;
    if (!detEffi.empty()) _Put(_HH, kDetEffi, detEffi);
    _TP->detEffi = detEffi;
    // An empty script changes nothing, so a file entry set by an earlier call stays in the
    // reduction list.
    if (!script.empty()) {
        _Put(_HH, kScript, script);
        _TP->dataReductions[TreatD4Matrix2XmlParams::KEY_DRC_F] = script;
    }
    return true;
}

bool VelkarisD4Matrix2::SetD4MatDataReductionContinuosAddRunNo(UInt4 runNo, Double startAngle) {
    _TP->AddRunNo(runNo, startAngle);
    return true;
}

void VelkarisD4Matrix2::SetD4MatDataReductionContinuosClearRunNo() { _TP->ClearRunNo(); }

bool VelkarisD4Matrix2::SetD4MatDataReductionContinuosSetDeviceEncode(std::string device) {
    // A negative result marks a device the dictionary does not know. The test comes before both
    // assignments, so a refused name leaves the former device and its angle in force.
    if (_TP->deviceEncodeDic._Check(device) < 0) {
        VelkarisError(_MessageTag + "SetD4MatDataReductionContinuousSetDeviceEncode >> given device name " + device +
                      " is invalid.");
        return false;
    }
    _TP->deviceEncode = device;
    _TP->anglePerEncode = _TP->deviceEncodeDic.Find(device);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatDataReductionContinuosSetAnglePerEncode(Double ape) {
    // An angle given by hand belongs to no listed device, so the name is emptied and the two
    // fields cannot contradict each other.
    _TP->deviceEncode = "";
    _TP->anglePerEncode = ape;
    return true;
}

bool VelkarisD4Matrix2::SetD4MatDataReductionContinuosSetKwisTELDIO(UInt4 dio) {
    _TP->dio = dio;
    return true;
}

bool VelkarisD4Matrix2::SetD4MatDataReductionStepByStepGonioAtZero(Double gaz) {
    // The offset is added to an angle when its run is entered in RunList, so it has to be set
    // before the imports; entries already made keep the offset they were built with.
    _TP->SBS_gonioAtZero = gaz;
    return true;
}

// ---- projection and slicing parameters --------------------------------------------

bool VelkarisD4Matrix2::SetD4MatProjectionAxesInfo(std::vector<Double> PA) {
    if (PA.size() != 16) {
        VelkarisError(_MessageTag + "SetD4MatProjectionAxesInfo >> Projection Axes is invalid.");
        return false;
    }
    // This form writes the header only. The form with titles and units also hands the axes to _XP.
    _Put(_HH, kProjAxes, PA);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatProjectionAxesInfo(std::vector<Double> PA, std::vector<std::string> titles,
                                                   std::vector<std::string> units) {
    if (PA.size() != 16) {
        VelkarisError(_MessageTag + "SetD4MatProjectionAxesInfo >> Projection Axes is invalid.");
        return false;
    }
    // Checked before anything is stored, since the loop below reads four titles and four units.
    if (titles.size() != 4 || units.size() != 4) {
        VelkarisError(_MessageTag + "SetD4MatProjectionAxesInfo >> Projection Axes titles are invalid.");
        return false;
    }
    _Put(_HH, kProjAxes, PA);
    // Axis i takes the four values from PA[4 * i] on, so axis 2 gets PA[8] to PA[11], and its
    // number written as text serves as its identifier.
    for (UInt4 i = 0; i < 4; ++i)
        _XP->SetProjectionAxis(_st->UInt4ToString(i), PA[4 * i], PA[4 * i + 1], PA[4 * i + 2], PA[4 * i + 3],
                               titles[i], units[i]);
    return true;
}

bool VelkarisD4Matrix2::SetD4MatProjectionAxesInfo(PyObject* PA) {
    CppToPython conv;
    return SetD4MatProjectionAxesInfo(conv.ListToDoubleVector(PA));
}

bool VelkarisD4Matrix2::SetD4MatProjectionAxesInfo(PyObject* PA, PyObject* titles, PyObject* units) {
    CppToPython conv;
    return SetD4MatProjectionAxesInfo(conv.ListToDoubleVector(PA), conv.ListToStringVector(titles),
                                      conv.ListToStringVector(units));
}

bool VelkarisD4Matrix2::SetD4MatSliceAxis(std::string _id, std::string _type, Double _min, Double _max,
                                          Double _width, Double _folding) {
    // The slice axis is held in _XP alone, without a header entry, so ResetD4mat and therefore
    // LoadData discard it.
    return _XP->SetSliceAxis(_id, _type, _min, _max, _width, _folding);
}

// ---- combined setter -----------------------------------------------------------

Int4 VelkarisD4Matrix2::SetD4MatParameters(Int4 runNo, std::vector<Double> dataRedParam,
                                           std::vector<Double> LatticeConsts, std::vector<Double> Uvec,
                                           std::vector<Double> Vvec, std::vector<Double> Rvec) {
    SetD4MatRunNo(runNo);
    if (!SetD4MatDataReductionInfo(dataRedParam)) {
        VelkarisError(_MessageTag + " SetD4MatParameters >> data reductio parameter is invalid.");
        return -1;
    }
    SetCrystalParametersToHeader(_HH, LatticeConsts, Uvec, Vvec, Rvec);
    return -2;
}

bool VelkarisD4Matrix2::SetD4MatParameters(Int4 runNo, PyObject* dataRedParam, PyObject* LatticeConsts,
                                           PyObject* Uvec, PyObject* Vvec, PyObject* Rvec) {
    if (!SetD4MatSampleInfo(LatticeConsts, Uvec, Vvec, Rvec)) return false;
    if (!SetD4MatDataReductionInfo(dataRedParam)) return false;
    // The run number must be entered before the next statement copies the whole header into the
    // group, because PutD4MatRunNo and the lattice and U, V getters read the group's header and
    // not _HH.
    SetD4MatRunNo(runNo);
    *(_D4mat->_HH) = *_HH;
    // The text is made only when the group has none, so one that is already there stays as it is;
    // SaveData builds it anew in any case.
    if (_D4mat->_XtalParam.empty()) _D4mat->_XtalParam = MakeXmlStringFromHeader(_HH);
    return true;
}

// ---- parameter XML ------------------------------------------------------------

std::string VelkarisD4Matrix2::MakeXmlStringFromHeader(HeaderBase* hh) {
    // Works through the shared _XP and _TP, so a call changes their state as well as returning
    // text. A null header or a refused crystal value gives an empty string; keys missing from hh
    // leave the matching part of _XP as it was.
    if (hh == nullptr) return std::string();
    const std::string lkey =
        hh->CheckKey(kLattice) == 1 ? kLattice : (hh->CheckKey(kSimpleLattice) == 1 ? kSimpleLattice : "");
    if (!lkey.empty()) {
        std::vector<Double> lc = hh->PutDoubleVector(lkey);
        // The length test stands first so that the six subscripts are evaluated only when those
        // elements exist.
        if (lc.size() < 6 || !_XP->SetLatticeConstants(lc[0], lc[1], lc[2], lc[3], lc[4], lc[5])) {
            VelkarisError("D4Matrix2::MakeXmlStringFromHeader >> Failed to set LatticeConstants");
            return std::string();
        }
    }
    if (hh->CheckKey(kUvec) == 1 && hh->CheckKey(kVvec) == 1) {
        std::vector<Double> u = hh->PutDoubleVector(kUvec);
        std::vector<Double> v = hh->PutDoubleVector(kVvec);
        if (u.size() < 3 || v.size() < 3 || !_XP->SetUVvector(u[0], u[1], u[2], v[0], v[1], v[2], true)) {
            VelkarisError("D4Matrix2::MakeXmlStringFromHeader >> Failed to set U-vec and V-vec");
            return std::string();
        }
    }
    if (hh->CheckKey(kRotate) == 1) {
        const std::vector<Double> steps = hh->PutDoubleVector(kRotate);
        // The old steps are removed first; without that each call would add the same rotations
        // once more.
        if (_XP->ClearRotationStep() && !steps.empty()) {
            // Pairs only: an odd trailing value has no angle.
            for (size_t i = 0; i + 1 < steps.size(); i += 2) {
                // The axis code is a double compared exactly: 0 is X, 1 is Y and every other value
                // Z. Steps {1, 30, 2, 5} give a turn of 30 about Y followed by one of 5 about Z.
                const std::string axis = steps[i] == 0.0 ? "X" : (steps[i] == 1.0 ? "Y" : "Z");
                if (!_XP->AddRotationStep(axis, steps[i + 1])) {
                    VelkarisError("D4Matrix2::MakeXmlStringFromHeader >> Failed to set Rotation Step");
                    return std::string();
                }
            }
        }
    }
    const std::string crystal = _XP->PutXmlString(VelkarisSqeCalcXtalParams::TOXML_ALL);
    // The reduction values are taken from _HH and not from hh; the calls in this class all pass
    // _HH, so the two agree.
    const std::vector<Double> dr = PutD4MatDataRedParams(false);
    for (Double d : dr) std::cout << d << std::endl;
    // Without the nine values the result is the crystal part alone, with a warning. A save made
    // before SetD4MatDataReductionInfo therefore stores no reduction parameters.
    if (dr.size() != 9) {
        VelkarisWarning("D4Matrix2:: DATA reduction params is invalid.");
        return crystal;
    }
    // The crystal text goes in first and the fields are set afterwards, so they end up with the
    // header's values whatever the import does to them.
    _TP->ImportXmlString(crystal, false);
    // The mode is optional: without a header entry _TP keeps the one it has.
    if (hh->CheckKey(kMode) == 1) _TP->mode = static_cast<UInt4>(hh->PutInt4(kMode));
    _TP->timeSlice0 = dr[0];
    _TP->timeSlice1 = dr[1];
    _TP->ei = dr[2];
    _TP->energyBin = dr[3];
    _TP->energyMin = dr[4];
    _TP->energyMax = dr[5];
    _TP->angleMin = dr[6];
    _TP->angleMax = dr[7];
    _TP->angleStep = dr[8];
    return _TP->PutXmlString();
}

// ---- getters --------------------------------------------------------------------

std::vector<Double> VelkarisD4Matrix2::PutD4MatDataRedParams(bool fromData) {
    // True reads the header stored with the records, false the one the setters write to.
    HeaderBase* hh = fromData ? _D4mat->_HH : _HH;
    if (hh->CheckKey(kDataRed) != 1) return std::vector<Double>();
    return hh->PutDoubleVector(kDataRed);
}

Int4 VelkarisD4Matrix2::PutD4MatRunNo() {
    // Minus one stands for a group header that holds no run number.
    if (_D4mat->_HH->CheckKey(kRunNo) != 1) return -1;
    return _D4mat->_HH->PutInt4(kRunNo);
}

std::vector<Double> VelkarisD4Matrix2::PutD4MatLatticeConsts() {
    if (_D4mat->_HH->CheckKey(kLattice) != 1) return std::vector<Double>();
    return _D4mat->_HH->PutDoubleVector(kLattice);
}

std::vector<Double> VelkarisD4Matrix2::PutD4MatUVvects() {
    HeaderBase* hh = _D4mat->_HH;
    if (hh->CheckKey(kUvec) != 1 || hh->CheckKey(kVvec) != 1) return std::vector<Double>();
    std::vector<Double> u = hh->PutDoubleVector(kUvec);
    std::vector<Double> v = hh->PutDoubleVector(kVvec);
    // Padding with zeros makes the six subscripts below valid even for a shorter stored vector.
    // The result is U followed by V.
    u.resize(3, 0.0);
    v.resize(3, 0.0);
    return std::vector<Double>{u[0], u[1], u[2], v[0], v[1], v[2]};
}

// ---- saving and loading ---------------------------------------------------------

bool VelkarisD4Matrix2::SaveData(std::string filepath, bool withComp) {
    // The text is rebuilt at every save, so settings changed since the last one are written too.
    _D4mat->_XtalParam = MakeXmlStringFromHeader(_HH);
    return _D4mat->Save(filepath, withComp);
}

bool VelkarisD4Matrix2::SaveXtalParam(std::string filepath) {
    _D4mat->_XtalParam = MakeXmlStringFromHeader(_HH);
    BoostXmlParser store;
    store.SetQuiet(!VelkarisEnvGetDebugMode());
    // The text is parsed before anything is written, so one that does not parse ends the call
    // without opening the target path.
    if (!store.LoadFromString(_D4mat->_XtalParam)) return false;
    try {
        // A failed write may surface as an exception; callers get false in that case too.
        return store.Save(filepath);
    } catch (const std::exception&) {
        return false;
    }
}

bool VelkarisD4Matrix2::DumpAllDataPoints(std::string filepath) { return _D4mat->DumpSqeAsText(filepath); }

bool VelkarisD4Matrix2::LoadData(std::string filepath) {
    // The reset comes before the file is tried, so a failed load does not bring back the former
    // records and settings.
    ResetD4mat();
    const std::string failed = _MessageTag + "LoadData >> Failed file open : " + filepath;
    if (!_D4mat->Load(filepath)) {
        VelkarisError(failed);
        return false;
    }
    // The stored field is a document, never a path to open.
    std::string text = _D4mat->_XtalParam;
    {
        // A trial parse, made before the text reaches the crystal decoder. It is quiet because
        // this method reports the failure itself, with the file name.
        BoostXmlParser probe;
        probe.SetQuiet(true);
        if (text.empty() || !probe.LoadFromString(text)) {
            VelkarisError(failed);
            return false;
        }
    }
    // A text without an XML declaration gets one in front; one that already begins with "<?xml"
    // passes unchanged.
    if (text.compare(0, 5, "<?xml") != 0) text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" + text;
    if (!_XP->DecodeFromXml(text, VelkarisSqeCalcXtalParams::TOXML_ALL)) {
        VelkarisError(failed);
        return false;
    }
    SetCrystalParametersToHeader(_HH, _XP->PutLatticeConsts(), _XP->PutUVector(), _XP->PutVVector(),
                                 _XP->PutRotateSteps());
    // The header needs the axes as sixteen values; any other count from the decoded text ends the
    // load here, before the reduction parameters are read.
    if (!SetD4MatProjectionAxesInfo(_XP->PutViewAxes())) {
        VelkarisError(_MessageTag + "LoadData >> Failes load viewAxes of XtalParam infor from file :" + filepath);
        return false;
    }
    if (!_TP->ImportXmlString(text, true)) {
        VelkarisError(failed);
        return false;
    }
    // The mode and the nine reduction values go back into the header because
    // MakeXmlStringFromHeader reads them from there. Without this a save after a load would lose
    // them.
    _Put(_HH, kMode, static_cast<Int4>(_TP->mode));
    _Put(_HH, kDataRed,
         std::vector<Double>{_TP->timeSlice0, _TP->timeSlice1, _TP->ei, _TP->energyBin, _TP->energyMin,
                             _TP->energyMax, _TP->angleMin, _TP->angleMax, _TP->angleStep});
    VelkarisMessage("LoadData succeeded.", true);
    return true;
}

// ---- record import --------------------------------------------------------------

D4MatOne* VelkarisD4Matrix2::_MakeRecord(ElementContainerMatrix* ecm, Double ang, const std::string& label,
                                         std::string& why) const {
    // Builds a record in two passes: the first checks and measures every pixel, the second copies
    // the points. On success the caller owns the result; on failure it gets null, with the reason
    // in why. Nothing is allocated for the record until all checks have passed, so a refusal has
    // nothing to free.
    if (ecm == nullptr) {
        why = "no container matrix is given";
        return nullptr;
    }
    // The geometry decides which vector of each pixel serves as the bin axis, and further down
    // which angle keys are required and which arrays are filled.
    const std::string& binKey = isDirectGeometry ? VELKARIS_KEY_ENERGY : VELKARIS_KEY_HW_KWO;
    // First pass: the pixels taken, their geometry and their point offsets.
    std::vector<PixelSource> px;
    UInt8 total = 0;
    for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
        ElementContainerArray* eca = ecm->PutPointer(a);
        // Null or masked arrays and pixels are skipped without a message, whereas an unmasked
        // pixel with faulty data refuses the whole record.
        if (eca == nullptr || IsMasked(eca->PutHeaderPointer())) continue;
        for (UInt4 i = 0; i < eca->PutSize(); ++i) {
            ElementContainer* ec = eca->PutPointer(i);
            if (ec == nullptr) continue;
            HeaderBase* h = ec->PutHeaderPointer();
            if (IsMasked(h)) continue;
            const std::string where = " (array " + std::to_string(a) + ", pixel " + std::to_string(i) + ")";
            PixelSource s;
            s.x = ec->PutP(binKey);
            s.y = ec->PutP(ec->PutYKey());
            s.e = ec->PutP(ec->PutEKey());
            if (s.x == nullptr || s.y == nullptr || s.e == nullptr) {
                why = "a pixel lacks its bin axis, intensity or error vector" + where;
                return nullptr;
            }
            // CopyPixelPoints reads one edge more than there are intensities, so 100 intensities
            // need exactly 101 edges. Surplus errors are allowed and ignored.
            if (s.x->size() != s.y->size() + 1 || s.e->size() < s.y->size()) {
                why = "a pixel's bin axis is not one longer than its intensities, or its errors are fewer" + where;
                return nullptr;
            }
            if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOSITION) != 1 ||
                h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION).size() != 3) {
                why = "a pixel has no PixelPosition of three values" + where;
                return nullptr;
            }
            const std::vector<Double> pos = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOSITION);
            // The distance of the pixel from the origin of its position: (3, 0, 4) gives 5.
            s.l2 = static_cast<Float>(std::sqrt(pos[0] * pos[0] + pos[1] * pos[1] + pos[2] * pos[2]));
            if (isDirectGeometry) {
                if (h->CheckKey(VELKARIS_KEY_HEAD_PIXELPOLARANGLES) != 1 ||
                    h->CheckKey(VELKARIS_KEY_HEAD_PIXELAZIMANGLES) != 1) {
                    why = "a pixel has no PixelPolarAngle or PixelAzimAngle" + where;
                    return nullptr;
                }
                // Each vector holds the angle first and its width second, both converted from
                // degrees to radians: 90 becomes about 1.5708.
                const std::vector<Double> pa = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELPOLARANGLES);
                const std::vector<Double> aa = h->PutDoubleVector(VELKARIS_KEY_HEAD_PIXELAZIMANGLES);
                if (pa.size() < 2 || aa.size() < 2) {
                    why = "a pixel's PixelPolarAngle or PixelAzimAngle lacks its angle and width" + where;
                    return nullptr;
                }
                s.polar = static_cast<Float>(pa[0] * kPi / 180.0);
                s.azim = static_cast<Float>(aa[0] * kPi / 180.0);
                s.polarW = static_cast<Float>(pa[1] * kPi / 180.0);
                s.azimW = static_cast<Float>(aa[1] * kPi / 180.0);
                s.ef = 0.0f;
            } else {
                // Here the angles are single values that are stored without conversion, and no
                // widths are asked for.
                if (h->CheckKey(VELKARIS_KEY_HEAD_EF) != 1 || h->CheckKey(VELKARIS_KEY_HEAD_POLARANGLE) != 1 ||
                    h->CheckKey(VELKARIS_KEY_HEAD_AZIMANGLE) != 1) {
                    why = "a pixel has no Ef, PolarAngle or AzimAngle" + where;
                    return nullptr;
                }
                s.ef = static_cast<Float>(h->PutDouble(VELKARIS_KEY_HEAD_EF));
                s.polar = static_cast<Float>(h->PutDouble(VELKARIS_KEY_HEAD_POLARANGLE));
                s.azim = static_cast<Float>(h->PutDouble(VELKARIS_KEY_HEAD_AZIMANGLE));
                s.polarW = s.azimW = 0.0f;
            }
            // The offset is taken before the total grows. Pixels of 100 and 50 bins get the
            // offsets 0 and 100 and leave a total of 150. A pixel without bins adds no points but
            // still takes a slot in the per-pixel arrays.
            s.offset = total;
            total += s.y->size();
            px.push_back(s);
        }
    }
    const UInt8 p = px.size();
    // Point and pixel counts have to fit an unsigned 32-bit number, as the pixel count is narrowed
    // to UInt4 below.
    if (total > 0xFFFFFFFFu || p > 0xFFFFFFFFu) {
        why = "the record would hold more than 2^32 points";
        return nullptr;
    }

    // The record starts with a copy of the matrix's whole header, which is how the run number gets
    // into it; RemoveEcm by run number looks for it there.
    D4MatOne* rec = new D4MatOne();
    *(rec->_HH) = *(ecm->PutHeaderPointer());
    rec->NumOfPixels = static_cast<UInt4>(p);
    D4MatOne::_SizeLarge(*rec->Energy, total);
    D4MatOne::_SizeLarge(*rec->Intensity, total);
    D4MatOne::_SizeLarge(*rec->Error, total);
    rec->L2->resize(p);
    rec->PolarAngles->resize(p);
    rec->AzimAngles->resize(p);
    // Only the arrays of the current geometry are sized: widths in direct geometry, EFs otherwise.
    // The copy loop must branch on the same flag, or it would write into arrays of length zero.
    if (isDirectGeometry) {
        rec->PolarAnglesW->resize(p);
        rec->AzimAnglesW->resize(p);
    } else {
        rec->EFs->resize(p);
    }
    // The raw pointers are taken after the arrays have their final size, since a later resize
    // could move the storage.
    Float* energy = rec->Energy->data();
    Float* intensity = rec->Intensity->data();
    Float* error = rec->Error->data();
    const bool direct = isDirectGeometry;
    // Second pass: each pixel writes only its own points and its own slot,
    // so the pixels are shared out among the team.
    const Int8 np = static_cast<Int8>(p);
#pragma omp parallel for schedule(static) num_threads(_NumOfMulTh > 0 ? _NumOfMulTh : 1)
    for (Int8 i = 0; i < np; ++i) {
        const PixelSource& s = px[static_cast<size_t>(i)];
        CopyPixelPoints(s, energy + s.offset, intensity + s.offset, error + s.offset);
        (*rec->L2)[i] = s.l2;
        (*rec->PolarAngles)[i] = s.polar;
        (*rec->AzimAngles)[i] = s.azim;
        if (direct) {
            (*rec->PolarAnglesW)[i] = s.polarW;
            (*rec->AzimAnglesW)[i] = s.azimW;
        } else {
            (*rec->EFs)[i] = s.ef;
        }
    }
    // Written after the header copy, so these three entries replace any of the same name that came
    // with the matrix.
    _Put(rec->_HH, D4MatOne::D4MAT2NUMOFPIXELS, static_cast<Int4>(p));
    _Put(rec->_HH, D4MatOne::D4MAT2LABEL, label);
    _Put(rec->_HH, D4MatOne::D4MAT2ANGLE, ang);
    return rec;
}

// Takes over rec in every case: it ends up in the group or, when the label names no slot, is
// deleted here.
Int4 VelkarisD4Matrix2::_StoreRecord(D4MatOne* rec, Double ang, const std::string& label, bool isStepByStep) {
    std::vector<D4MatOne*>& slots = *(_D4mat->data);
    if (isStepByStep) {
        // A label occurs once in this mode: a record that already bears it is removed first. The
        // new one goes to the end, so replacing a record also changes the order.
        const std::vector<std::string> labels = PutLabelsOfImportedEcm();
        for (const std::string& l : labels) {
            if (l == label) {
                RemoveEcm(label);
                break;
            }
        }
        slots.push_back(rec);
        return 0;
    }
    // Here the label is a slot number counted from 1, so "3" means slots[2]. Zero and numbers
    // beyond the allocated slots are refused.
    const UInt4 slot = _st->StringToUInt4(label);
    if (slot == 0 || slot > slots.size()) {
        delete rec;
        return -1;
    }
    // Once the slot is found, the slot number in the record's header gives way to the angle as
    // text, so 12.5 is labelled "0012.500".
    _Put(rec->_HH, D4MatOne::D4MAT2LABEL, Format("%08.3f", ang));
    // The slot may still be null from AllocateD4MatPseudoOnLine; delete accepts that, so first
    // filling and refilling need no separate cases.
    delete slots[slot - 1];
    slots[slot - 1] = rec;
    return 0;
}

Int4 VelkarisD4Matrix2::ImportEcmStepByStep(ElementContainerMatrix* ecm, Double ang, std::string label,
                                            bool isStepByStep) {
    // The thread count is read again for each import, so a change made since construction takes
    // effect in the copy loop.
    _NumOfMulTh = VelkarisGetNumOfMulTh();
    std::string why;
    D4MatOne* rec = _MakeRecord(ecm, ang, label, why);
    if (rec == nullptr) {
        VelkarisError(_MessageTag + "ImportEcmStepByStep >> " + why);
        return -1;
    }
    // On refusal _StoreRecord has already deleted rec, so it must not be used or freed here.
    if (_StoreRecord(rec, ang, label, isStepByStep) != 0) {
        VelkarisError(_MessageTag + "ImportEcmStepByStep >> the label " + label + " names no record slot");
        return -1;
    }
    return 0;
}

Int4 VelkarisD4Matrix2::ImportEcmStepByStep(ElementContainerMatrix* ecm, Double ang, Double norm, Double normFactor) {
    if (ecm == nullptr) {
        VelkarisError(_MessageTag + "ImportEcmStepByStep >> no container matrix is given");
        return -1;
    }
    // The angle with three decimals, padded with zeros to eight characters, serves as the label,
    // so in step-by-step mode a second import at the same angle replaces the first.
    const std::string label = Format("%08.3f", ang);
    const bool sbs = _TP->mode == 1;
    // The slot is checked before anything is entered, so a refusal stores nothing.
    if (!sbs) {
        const UInt4 slot = _st->StringToUInt4(label);
        if (slot == 0 || slot > _D4mat->PutSize()) {
            VelkarisError(_MessageTag + "ImportEcmStepByStep >> the label " + label + " names no record slot");
            return -1;
        }
    }
    _NumOfMulTh = VelkarisGetNumOfMulTh();
    std::string why;
    D4MatOne* rec = _MakeRecord(ecm, ang, label, why);
    if (rec == nullptr) {
        VelkarisError(_MessageTag + "ImportEcmStepByStep >> " + why);
        return -1;
    }
    const std::string runNos = ecm->PutHeaderPointer()->PutString(kRunNo);
    // The run is listed only after its record has been built, so a matrix that _MakeRecord refuses
    // leaves no entry in RunList.
    SetD4MatDataReductionStepByStepAddRunAngles(runNos, ang, norm, normFactor);
    std::cout << "#[solveni 230224] ImportEcmStepByStep _TP->mode = " << _TP->mode << std::endl;
    return _StoreRecord(rec, ang, label, sbs);
}

void VelkarisD4Matrix2::SetD4MatDataReductionStepByStepAddRunAngles(std::string runNos, Double ang, Double norm,
                                                                    Double normFactor) {
    if (VelkarisEnvGetDebugMode()) {
        std::cout << "#[solveni 230224] SetD4MatDataReductionStepByStepAddRunAngles norm  = " << norm << std::endl;
        std::cout << "#[solveni 230224] SetD4MatDataReductionStepByStepAddRunAngles normF = " << normFactor
                  << std::endl;
    }
    const Double oriented = ang + _TP->SBS_gonioAtZero;
    // A negative norm together with a positive factor is turned into a positive product: norm -2
    // and factor 3 give 6. In all other cases the norm is kept and the factor has no effect.
    const Double normValue = (normFactor > 0.0 && norm < 0.0) ? -(normFactor * norm) : norm;
    // Five fields joined by colons: shifted angle, run numbers, angle as given, norm and a fixed
    // 3. Angle 10 with offset 5, run "123" and norm 1 gives "0015.000:123:  10.000:1:3".
    const std::string value = Format("%08.3f:%s:%8.3f:%g:%d", oriented, runNos.c_str(), ang, normValue, 3);
    const std::string key = Format("%08.3f", oriented);
    // The key is the shifted angle rounded to three decimals, so a later call for the same angle
    // overwrites the earlier entry.
    _TP->RunList[key] = value;
}

std::vector<std::string> VelkarisD4Matrix2::PutLabelsOfImportedEcm() {
    std::vector<std::string> labels;
    for (D4MatOne* r : *(_D4mat->data)) {
        // Empty slots are left out, so a position in this list need not match the slot number.
        if (r == nullptr) continue;
        // One record without a label makes the whole result empty; the labels gathered up to then
        // are dropped.
        if (r->_HH->CheckKey(D4MatOne::D4MAT2LABEL) != 1) return std::vector<std::string>();
        labels.push_back(r->_HH->PutString(D4MatOne::D4MAT2LABEL));
    }
    return labels;
}

Int4 VelkarisD4Matrix2::RemoveEcm(UInt4 runNo) {
    std::vector<D4MatOne*>& slots = *(_D4mat->data);
    std::vector<D4MatOne*> kept;
    for (D4MatOne* r : slots) {
        // The stored run number is compared as a number, not as text. Every record of that run is
        // deleted, and empty slots are kept.
        if (r != nullptr && _st->StringToUInt4(r->_HH->PutString(kRunNo)) == runNo) {
            delete r;
            continue;
        }
        kept.push_back(r);
    }
    // The kept entries close up, so a record behind a removed one moves to a lower slot number:
    // removing the first of {A, null, B} leaves {null, B}, with B now in slot 2.
    slots.swap(kept);
    return 0;
}

Int4 VelkarisD4Matrix2::RemoveEcm(std::string label) {
    std::vector<D4MatOne*>& slots = *(_D4mat->data);
    std::vector<D4MatOne*> kept;
    for (D4MatOne* r : slots) {
        // The label must match character for character, so "12.5" does not find a record labelled
        // "0012.500". Records without a label stay.
        if (r != nullptr && r->_HH->CheckKey(D4MatOne::D4MAT2LABEL) == 1 &&
            r->_HH->PutString(D4MatOne::D4MAT2LABEL) == label) {
            delete r;
            continue;
        }
        kept.push_back(r);
    }
    slots.swap(kept);
    return 0;
}

// Replaces the group and its records but keeps the settings in _HH, _XP and _TP, from which the
// new group gets its header and XML text. ResetD4mat, in contrast, discards the settings as well.
void VelkarisD4Matrix2::ClearAll() {
    delete _D4mat;
    _D4mat = new D4MatGroup(_HH);
    _D4mat->_XtalParam = MakeXmlStringFromHeader(_HH);
}

void VelkarisD4Matrix2::AllocateD4MatPseudoOnLine(UInt4 num_of_cases) {
    ClearAll();
    // A null entry marks a slot still to be filled. With 10 cases the slot import accepts the
    // numbers 1 to 10.
    _D4mat->data->assign(num_of_cases, nullptr);
}
