// The stand-in of the backscattering package library: the inline members
// of its headers are real, the equipment manager reads its parameter file,
// and every other operation reports that it is not available.
#include "KWOMatrixOperations.hh"
#include "TulvCorrectionAbsorptionKWO.hh"
#include "TulvDetectorManagerKWO.hh"
#include "TulvEquipmentManagerKWO.hh"
#include "TulvMultiScatteringKWO.hh"
#include "TulvNeutronManagerKWO.hh"
#include "TulvNeutronMonitorKWO.hh"
#include "VelkarisEventDataConverterKWO.hh"
#include "VelkarisSetMaskKWO.hh"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <set>
#include <sstream>

namespace kwo_standin {

// Gives the package's classes linkable bodies that fail in a visible but harmless way. A call to
// an operation without an implementation ends in NotAvailable, which prints the class and
// operation name once per process, and then returns a value that cannot pass for a result: -1,
// NaN, an empty container or Python's None. The KWO_NA macros generate most of these bodies. The
// equipment manager is the exception: its path constructor loads the file and ReadParameterText
// fills its fields, using Trim and NumberOf.
void NotAvailable(const char* className, const char* operation) {
    static std::mutex lock;
    static std::set<std::string> said;
    const std::string name = std::string(className) + "::" + operation;
    // The lock covers both the set and the printing, so two threads that make the same first call
    // produce one message, and different messages do not mix.
    std::lock_guard<std::mutex> guard(lock);
    // insert reports false in second when the name is already there. Overloads share one name, so
    // a call to one of them also silences the others.
    if (!said.insert(name).second) return;
    std::cout << "libKWO stand-in: " << name << " is not available" << std::endl;
}

namespace {

// Strips blanks, tabs and carriage returns from both ends, so files with Windows line ends read
// the same; the newline has already been removed by getline.
std::string Trim(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    // Text of nothing but blanks has no first character to start from, and substr with npos would
    // throw.
    if (a == std::string::npos) return std::string();
    const size_t b = s.find_last_not_of(" \t\r");
    // Both positions are inclusive, hence the + 1: for "  L1 " a is 2 and b is 3, which gives two
    // characters.
    return s.substr(a, b - a + 1);
}

// Accepts the text only if all of it, apart from outer blanks, is one number. Empty text leaves *v
// untouched, but other rejected text may already have changed it, so callers must use *v only
// after a true result.
bool NumberOf(const std::string& text, Double* v) {
    const std::string t = Trim(text);
    if (t.empty()) return false;
    char* end = NULL;
    // strtod sets errno on a range error but does not clear it on success, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    *v = std::strtod(t.c_str(), &end);
    // end must have reached the terminator: "1.5 mm" stops at the blank and is refused, and so is
    // a number too large for a double, which sets errno.
    return errno == 0 && end != NULL && *end == '\0';
}

// Returns a new reference to None that the caller owns. The count is raised under the GIL, which
// PyGILState_Ensure takes whether or not this thread already holds it; the interpreter must be
// running.
PyObject* None() {
    PyGILState_STATE g = PyGILState_Ensure();
    Py_INCREF(Py_None);
    PyGILState_Release(g);
    return Py_None;
}

}  // namespace
}  // namespace kwo_standin

using kwo_standin::NaN;
using kwo_standin::NotAvailable;

// ---- equipment manager -------------------------------------------------------------

TulvEquipmentManagerKWO::TulvEquipmentManagerKWO()
    : _L1(NaN()), _UpperRadius(NaN()), _LowerRadius(NaN()), _UppLtcSpc(NaN()), _LowLtcSpc(NaN()),
      _MaxThetaUpperMirror(NaN()), _MinThetaUpperMirror(NaN()), _MaxThetaLowerMirror(NaN()),
      _MinThetaLowerMirror(NaN()), _Phi625(NaN()), _W120(NaN()), _W92(NaN()), _UpperDetectorWindowLower(NaN()),
      _UpperDetectorWindowUpper(NaN()), _LowerDetectorWindowLower(NaN()), _LowerDetectorWindowUpper(NaN()) {}

// Delegates to the default constructor first, so the scalar fields are NaN before the file is
// touched. If the file cannot be opened they stay NaN and the object is still constructed; the
// printed message is the only sign.
TulvEquipmentManagerKWO::TulvEquipmentManagerKWO(std::string path) : TulvEquipmentManagerKWO() {
    std::ifstream in(path.c_str());
    if (!in) {
        std::cout << "TulvEquipmentManagerKWO >> cannot open " << path << std::endl;
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // The result is not used: a file with a bad line still yields an object holding the values of
    // its good lines. An empty file counts as read and leaves the fields at NaN.
    ReadParameterText(text.str());
}

// The destructor has nothing to release by hand.
TulvEquipmentManagerKWO::~TulvEquipmentManagerKWO() {}

// Applies "key = value" lines to the fields and returns false if any line was not understood. It
// does not stop or undo at a bad line: the lines before and after it still take effect. A scalar
// key given twice keeps its last good value, while UpperDetectorPhi rows add up, also over
// repeated calls on the same object.
bool TulvEquipmentManagerKWO::ReadParameterText(const std::string& text) {
    // Ties a key in the file to the member it fills. The pointers refer to this object, so the
    // table is built anew on each call. A new scalar parameter needs an entry here and a NaN start
    // in the default constructor.
    struct Key {
        const char* name;
        Double* field;
    } keys[] = {{"L1", &_L1},
                {"UpperRadius", &_UpperRadius},
                {"LowerRadius", &_LowerRadius},
                {"UppLtcSpc", &_UppLtcSpc},
                {"LowLtcSpc", &_LowLtcSpc},
                {"MaxThetaUpperMirror", &_MaxThetaUpperMirror},
                {"MinThetaUpperMirror", &_MinThetaUpperMirror},
                {"MaxThetaLowerMirror", &_MaxThetaLowerMirror},
                {"MinThetaLowerMirror", &_MinThetaLowerMirror},
                {"Phi625", &_Phi625},
                {"W120", &_W120},
                {"W92", &_W92},
                {"UpperDetectorWindowLower", &_UpperDetectorWindowLower},
                {"UpperDetectorWindowUpper", &_UpperDetectorWindowUpper},
                {"LowerDetectorWindowLower", &_LowerDetectorWindowLower},
                {"LowerDetectorWindowUpper", &_LowerDetectorWindowUpper}};
    std::istringstream in(text);
    std::string line;
    size_t number = 0;
    bool ok = true;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in the message matches
        // what an editor shows.
        ++number;
        const size_t hash = line.find('#');
        // A comment may follow a value: "L1 = 3 # m" is cut and trimmed to "L1 = 3", then split
        // into the key "L1" and the value " 3".
        if (hash != std::string::npos) line.erase(hash);
        line = kwo_standin::Trim(line);
        // This comes after the comment is cut, so a line holding only a comment is skipped and not
        // reported as an unknown key.
        if (line.empty()) continue;
        // The split is at the first equals sign. With "L1=1=2" the value is "1=2", which NumberOf
        // refuses.
        const size_t eq = line.find('=');
        // Stays false for a line without an equals sign, for an unknown key and for a value that
        // does not parse; all three end in the same message.
        bool known = false;
        if (eq != std::string::npos) {
            const std::string key = kwo_standin::Trim(line.substr(0, eq));
            const std::string value = line.substr(eq + 1);
            // This key holds a comma-separated list and may occur on several lines, each adding
            // one row, so it is handled apart from the scalar table.
            if (key == "UpperDetectorPhi") {
                std::vector<Double> row;
                std::istringstream items(value);
                std::string item;
                known = true;
                while (known && std::getline(items, item, ',')) {
                    Double v = 0.0;
                    // The first bad item ends the loop: in "10, x, 30" the 30 is never looked at,
                    // and an empty item as in "1,,2" is refused too.
                    known = kwo_standin::NumberOf(item, &v);
                    row.push_back(v);
                }
                // A row is stored whole or not at all, so no shortened row can shift the meaning
                // of later positions.
                if (known) _UpperDetectorPhi.push_back(row);
            } else {
                for (const Key& k : keys) {
                    Double v = 0.0;
                    // The name is compared first, so the value is parsed only for the matching
                    // key, and the field is written only after the parse succeeds. A bad value
                    // thus leaves the earlier one, or NaN, in place.
                    if (key == k.name && kwo_standin::NumberOf(value, &v)) {
                        *k.field = v;
                        known = true;
                    }
                }
            }
        }
        // ok doubles as the "already reported" flag: only the first bad line is printed, though
        // later ones are still read.
        if (!known && ok) {
            std::cout << "TulvEquipmentManagerKWO >> line " << number << " is not a known key with its values"
                      << std::endl;
            ok = false;
        }
    }
    return ok;
}

void TulvEquipmentManagerKWO::GenerateNeutron(UInt4, UInt4, Double, Double, Double, Double, Double, Double) {
    NotAvailable("TulvEquipmentManagerKWO", "GenerateNeutron");
}
// The coordinate is not written, so the caller must look at the -1 before using it.
Int4 TulvEquipmentManagerKWO::GetCenterPosUpperMirror(coordinate*) {
    NotAvailable("TulvEquipmentManagerKWO", "GetCenterPosUpperMirror");
    return -1;
}
Int4 TulvEquipmentManagerKWO::GetCenterPosLowerMirror(coordinate*) {
    NotAvailable("TulvEquipmentManagerKWO", "GetCenterPosLowerMirror");
    return -1;
}
// The caller receives None as a reference it owns, not a null pointer, so Python sees an ordinary
// return and no exception.
PyObject* TulvEquipmentManagerKWO::GetThetaEnergy() {
    NotAvailable("TulvEquipmentManagerKWO", "GetThetaEnergy");
    return kwo_standin::None();
}
// The value is dropped; GetIntegThresholdValue gives NaN whatever was set before.
void TulvEquipmentManagerKWO::SetIntegThresholdValue(Double) {
    NotAvailable("TulvEquipmentManagerKWO", "SetIntegThresholdValue");
}
void TulvEquipmentManagerKWO::SetIntegThresholdRatio(Double) {
    NotAvailable("TulvEquipmentManagerKWO", "SetIntegThresholdRatio");
}
Double TulvEquipmentManagerKWO::GetIntegThresholdValue() {
    NotAvailable("TulvEquipmentManagerKWO", "GetIntegThresholdValue");
    return NaN();
}
// NaN compares false with every number, so a test such as "x > ratio" does not succeed by
// accident.
Double TulvEquipmentManagerKWO::GetIntegThresholdRatio() {
    NotAvailable("TulvEquipmentManagerKWO", "GetIntegThresholdRatio");
    return NaN();
}

// ---- neutron manager ---------------------------------------------------------------

#define KWO_NA_INT(CLASS, NAME, ARGS) \
    Int4 CLASS::NAME ARGS {           \
        NotAvailable(#CLASS, #NAME);  \
        return -1;                    \
    }
// ARGS is a whole parameter list in its own parentheses, which lets its commas pass as one macro
// argument. The parameters stay unnamed because the body uses none of them. Each use must match a
// declaration in the class exactly, or it will not compile.
#define KWO_NA_DOUBLE(CLASS, NAME, ARGS) \
    Double CLASS::NAME ARGS {            \
        NotAvailable(#CLASS, #NAME);     \
        return NaN();                    \
    }
// With no return value, the printed message is the only sign of failure; arguments passed by
// reference or pointer are left as the caller had them.
#define KWO_NA_VOID(CLASS, NAME, ARGS) \
    void CLASS::NAME ARGS { NotAvailable(#CLASS, #NAME); }

TulvNeutronManagerKWO::TulvNeutronManagerKWO() : _Equipment(NULL) {}
// The pointer is stored as given, and the destructor does not delete it, so the equipment manager
// remains the caller's to free.
TulvNeutronManagerKWO::TulvNeutronManagerKWO(TulvEquipmentManagerKWO* equipment) : _Equipment(equipment) {}
TulvNeutronManagerKWO::~TulvNeutronManagerKWO() {}
// These all return -1 and store nothing. GetNeutronInfo leaves the record as it was, including the
// plain fields that neutronInfo's constructor does not set, so they must not be read after a -1.
KWO_NA_INT(TulvNeutronManagerKWO, CalcIncEnergies, (Double, Double, Double))
KWO_NA_INT(TulvNeutronManagerKWO, CalcTof, (Double, Double, Double))
KWO_NA_INT(TulvNeutronManagerKWO, SetNeutronData, (Int4))
KWO_NA_INT(TulvNeutronManagerKWO, GetNeutronInfo, (neutronInfo*))
KWO_NA_INT(TulvNeutronManagerKWO, PutDetPos, (Double, Double, Double))
KWO_NA_INT(TulvNeutronManagerKWO, PutScaPos, (Double, Double, Double))
KWO_NA_DOUBLE(TulvNeutronManagerKWO, ReturnEfficiencyDetector, (Double, Double))

// ---- detector manager --------------------------------------------------------------

TulvDetectorManagerKWO::TulvDetectorManagerKWO()
    : TulvScatAbsoBodyManagerYXA(), _IntegThresholdValue(NaN()), _IntegThresholdRatio(NaN()) {}
// The string is accepted but not used: no file is opened, and the object starts in the same state
// as from the default constructor.
TulvDetectorManagerKWO::TulvDetectorManagerKWO(std::string)
    : TulvScatAbsoBodyManagerYXA(), _IntegThresholdValue(NaN()), _IntegThresholdRatio(NaN()) {}
TulvDetectorManagerKWO::~TulvDetectorManagerKWO() {}
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetSigmaDA, (Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetSigmaWA, (Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetSigmaWS, (Double))
void TulvDetectorManagerKWO::GetSigmas(Double, Double* DA, Double* WA, Double* WS) {
    NotAvailable("TulvDetectorManagerKWO", "GetSigmas");
    // Each output is optional and is checked by itself. Those given are overwritten with NaN, so
    // an old value in the caller's variable cannot be taken for a cross section.
    if (DA != NULL) *DA = NaN();
    if (WA != NULL) *WA = NaN();
    if (WS != NULL) *WS = NaN();
}
// A NaN carries through later sums and products, so an intensity corrected with one of these turns
// out as NaN and not as a plausible number.
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetEfficiency, (Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetEfficiencyTable, (Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, CalcEfficiencyDetector, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, CalcCoefEfficiencyDetector, (UInt4, Double, Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetCorrectEff2, (Double, Double, Double, Double, Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetCorrectEff4, (Double, Double, Double, Double, Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetCorrectThetaEff2,
              (Double, Double, Double, Double, Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvDetectorManagerKWO, GetCorrectThetaEff4,
              (Double, Double, Double, Double, Double, Double, Double, Double))
KWO_NA_VOID(TulvDetectorManagerKWO, MakeTable, (Double, Double, UInt4, Double, ElementContainer&))
KWO_NA_VOID(TulvDetectorManagerKWO, MakeTableTheta, (Double, Double, UInt4, Double, ElementContainer&))
std::vector<Double> TulvDetectorManagerKWO::GetCorrectIntensity(std::vector<Double>, std::vector<Double>, Double) {
    NotAvailable("TulvDetectorManagerKWO", "GetCorrectIntensity");
    // The result is empty whatever the length of the inputs, so a caller must check its size
    // before indexing it in step with them.
    return std::vector<Double>();
}
// The two Python objects are neither read nor have their reference counts changed.
PyObject* TulvDetectorManagerKWO::GetCorrectIntensityFromPython(PyObject*, PyObject*, Double) {
    NotAvailable("TulvDetectorManagerKWO", "GetCorrectIntensityFromPython");
    return kwo_standin::None();
}

// ---- multiple scattering -----------------------------------------------------------

TulvMultiScatteringKWO::TulvMultiScatteringKWO()
    : TulvScatAbsoBodyManagerYXA(), _IntegThresholdValue(NaN()), _IntegThresholdRatio(NaN()) {}
// As in the detector manager, the string is ignored and both thresholds start as NaN.
TulvMultiScatteringKWO::TulvMultiScatteringKWO(std::string)
    : TulvScatAbsoBodyManagerYXA(), _IntegThresholdValue(NaN()), _IntegThresholdRatio(NaN()) {}
TulvMultiScatteringKWO::~TulvMultiScatteringKWO() {}
// The two GetDeltaForSlab overloads, like the GetEffectMultiScatSlab pair further down, report
// under one name, so only the first call to either is printed.
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetDeltaForSlab, (Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetDeltaForSlab, (Double, Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetDeltaForCylinder, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetDeltaForColumn, (Double, Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetLargeDeltaForSlab, (Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetLargeDeltaForCylinder, (Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetLargeDeltaForColumn, (Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetEffectMultiScatSlab, (Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetEffectMultiScatSlab, (Double, Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetEffectMultiScatCylinder, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetEffectMultiScatColumn, (Double, Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetFracSingle, (Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetFracDouble, (Double, Double))
KWO_NA_DOUBLE(TulvMultiScatteringKWO, GetFracOverTriple, (Double, Double))

// ---- absorption --------------------------------------------------------------------

TulvCorrectionAbsorptionKWO::TulvCorrectionAbsorptionKWO() : TulvScatAbsoBodyManagerYXA() {}
TulvCorrectionAbsorptionKWO::TulvCorrectionAbsorptionKWO(std::string) : TulvScatAbsoBodyManagerYXA() {}
// Both strings are ignored, so all three constructors leave the same state.
TulvCorrectionAbsorptionKWO::TulvCorrectionAbsorptionKWO(std::string, std::string) : TulvScatAbsoBodyManagerYXA() {}
TulvCorrectionAbsorptionKWO::~TulvCorrectionAbsorptionKWO() {}
// GetModifiedIntensity and GetThetaPhi, at the end of this group, return nothing and leave their
// character buffers and Python object untouched; the others return NaN.
KWO_NA_DOUBLE(TulvCorrectionAbsorptionKWO, GetASS, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvCorrectionAbsorptionKWO, GetACSS, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvCorrectionAbsorptionKWO, GetACSC, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvCorrectionAbsorptionKWO, GetACC, (Double, Double, Double, Double))
KWO_NA_DOUBLE(TulvCorrectionAbsorptionKWO, GetCorrectIntensity, (Double, Double, Double, Double, Double))
KWO_NA_VOID(TulvCorrectionAbsorptionKWO, GetModifiedIntensity, (Double, char*, char*))
KWO_NA_VOID(TulvCorrectionAbsorptionKWO, GetThetaPhi, (PyObject*))

// ---- monitor -----------------------------------------------------------------------

TulvNeutronMonitorKWO::TulvNeutronMonitorKWO() : TulvScatAbsoBodyManagerYXA() {}
// The string is not used here either.
TulvNeutronMonitorKWO::TulvNeutronMonitorKWO(std::string) : TulvScatAbsoBodyManagerYXA() {}
TulvNeutronMonitorKWO::~TulvNeutronMonitorKWO() {}
// The setters keep nothing, so the order of calls on a monitor has no effect. The container
// arguments, also those meant for output, come back unchanged.
KWO_NA_VOID(TulvNeutronMonitorKWO, SetLengthFromSource, (Double))
KWO_NA_VOID(TulvNeutronMonitorKWO, SetIntensityAtSource, ())
KWO_NA_VOID(TulvNeutronMonitorKWO, SetIntensityAtSource, (ElementContainer&))
KWO_NA_VOID(TulvNeutronMonitorKWO, GetIntensityAtSample, ())
KWO_NA_VOID(TulvNeutronMonitorKWO, GetIntensityAtSample, (ElementContainer))
KWO_NA_VOID(TulvNeutronMonitorKWO, GetIntensityAtSample, (ElementContainer&, ElementContainer&))
KWO_NA_VOID(TulvNeutronMonitorKWO, GetIntensityAtSample, (ElementContainer&, ElementContainerArray&))
KWO_NA_VOID(TulvNeutronMonitorKWO, GetProfileUseMonAtSample, (ElementContainer&, ElementContainer&))
KWO_NA_DOUBLE(TulvNeutronMonitorKWO, GetMonitorEfficiency, (Double))
KWO_NA_DOUBLE(TulvNeutronMonitorKWO, GetWallEfficiency, (Double))
KWO_NA_VOID(TulvNeutronMonitorKWO, TranslateFromTToE, ())
KWO_NA_VOID(TulvNeutronMonitorKWO, TranslateFromTToE, (ElementContainer&))
ElementContainerArray TulvNeutronMonitorKWO::getCorrection() {
    NotAvailable("TulvNeutronMonitorKWO", "getCorrection");
    return ElementContainerArray();
}
// Neither the containers nor the string are filled: a caller finds in them what it put there.
KWO_NA_VOID(TulvNeutronMonitorKWO, toContainer, (ElementContainer&))
KWO_NA_VOID(TulvNeutronMonitorKWO, toContainer, (ElementContainerArray&))
KWO_NA_VOID(TulvNeutronMonitorKWO, outputResult, (std::string&))

// ---- matrix operations -------------------------------------------------------------

TulvILambdaCorrectionKWO::TulvILambdaCorrectionKWO() {}
// The target is registered through the base class even though the operations below do not use it,
// so base-class access to the target works as usual.
TulvILambdaCorrectionKWO::TulvILambdaCorrectionKWO(ElementContainerMatrix* ecm) { SetTarget(ecm); }
// This overload takes matrix and container by value, so a call with named objects copies both
// before the message is printed.
KWO_NA_VOID(TulvILambdaCorrectionKWO, ILCorrection, (ElementContainerMatrix, ElementContainer, Bool, std::string, Bool))
KWO_NA_VOID(TulvILambdaCorrectionKWO, ILCorrection,
            (ElementContainerMatrix*, ElementContainerMatrix*, ElementContainer, Bool, std::string, Bool))
KWO_NA_VOID(TulvILambdaCorrectionKWO, DummyECCreate, (ElementContainerMatrix*))

VelkarisKWOILambdaCorrectionUseMonAtSample::VelkarisKWOILambdaCorrectionUseMonAtSample() {}
VelkarisKWOILambdaCorrectionUseMonAtSample::VelkarisKWOILambdaCorrectionUseMonAtSample(ElementContainerMatrix* ecm) {
    SetTarget(ecm);
}
// No correction is applied: spectra passed in keep their uncorrected values, and the call itself
// gives no error.
KWO_NA_VOID(VelkarisKWOILambdaCorrectionUseMonAtSample, ILCorrection,
            (ElementContainerMatrix*, ElementContainerMatrix*, ElementContainer&, std::string, Bool, Double))
KWO_NA_VOID(VelkarisKWOILambdaCorrectionUseMonAtSample, PutILambda,
            (ElementContainer&, ElementContainer&, std::string, Bool, Double))

TulvSolidAngleCorrectionKWO::TulvSolidAngleCorrectionKWO() {}
TulvSolidAngleCorrectionKWO::TulvSolidAngleCorrectionKWO(ElementContainerMatrix* ecm) { SetTarget(ecm); }
// The matrix passed by value is copied even though nothing is computed, which can cost time for
// large data.
KWO_NA_VOID(TulvSolidAngleCorrectionKWO, SACorrection,
            (ElementContainerMatrix, Bool, Bool, Bool, std::string, std::string, std::string, char*))
KWO_NA_VOID(TulvSolidAngleCorrectionKWO, SACorrection,
            (ElementContainerMatrix*, ElementContainerMatrix*, ElementContainerMatrix, Bool, Bool, Bool, std::string,
             std::string, std::string, char*))

TulvQECalculation::TulvQECalculation() {}
TulvQECalculation::TulvQECalculation(ElementContainerMatrix* ecm) { SetTarget(ecm); }
// Neither overload produces a map: the array passed by pointer is left as it was.
KWO_NA_VOID(TulvQECalculation, CalcQE, (Double, Double, Double))
KWO_NA_VOID(TulvQECalculation, CalcQE, (ElementContainerArray*, Double, Double, Double))

TulvSliceQE::TulvSliceQE() {}
ElementContainer TulvSliceQE::Slice(ElementContainerArray*, Double, Double) {
    NotAvailable("TulvSliceQE", "Slice");
    // An empty container, not a slice of zeros, so there are no bins to read from it.
    return ElementContainer();
}

VelkarisSetMaskKWO::VelkarisSetMaskKWO() {}
// The pointers given to these constructors are not kept, unlike in the matrix classes above, where
// SetTarget receives them.
VelkarisSetMaskKWO::VelkarisSetMaskKWO(ElementContainer*) {}
VelkarisSetMaskKWO::VelkarisSetMaskKWO(ElementContainerArray*) {}
VelkarisSetMaskKWO::VelkarisSetMaskKWO(ElementContainerMatrix*) {}
// No mask is applied: a caller that goes on after Execute works with unmasked data.
KWO_NA_VOID(VelkarisSetMaskKWO, Execute, (ElementContainer*))
KWO_NA_VOID(VelkarisSetMaskKWO, Execute, (ElementContainerArray*))
KWO_NA_VOID(VelkarisSetMaskKWO, Execute, (ElementContainerMatrix*))

// ---- event data ----------------------------------------------------------------------

VelkarisNodrikEventDecoderKWO::VelkarisNodrikEventDecoderKWO() : VelkarisNodrikEventDecoderBase() {}
VelkarisNodrikEventDecoderKWO::~VelkarisNodrikEventDecoderKWO() {}
// The empty vector means there are no bin edges, so code that takes the first or last element must
// check for that.
std::vector<Double> VelkarisNodrikEventDecoderKWO::PutHistBinHW(UInt4) {
    NotAvailable("VelkarisNodrikEventDecoderKWO", "PutHistBinHW");
    return std::vector<Double>();
}
KWO_NA_INT(VelkarisNodrikEventDecoderKWO, SetChopperParametersFromFiles, (std::string))

VelkarisFilterKwistelKWO::VelkarisFilterKwistelKWO() : VelkarisFilterKwistel() {}
// Adds nothing to the base constructor; like VelkarisFilterKwistelKWO, it starts out as a plain
// VelkarisFilterKwistel.
VelkarisFilterHSChopperKWO::VelkarisFilterHSChopperKWO() : VelkarisFilterKwistel() {}

// Defines the members that both converter classes declare, so the two sets stay alike.
// DumpCaseTable is spelled out because no macro returns a vector. If a signature changes in only
// one class, that member has to leave this macro and be defined for each class separately.
#define KWO_NA_CONVERTER(CLASS)                                                                                    \
    KWO_NA_VOID(CLASS, LoadParamFiles, (std::string, std::string, std::string))                                     \
    KWO_NA_INT(CLASS, LoadEventDataFiles, (UInt4, std::string, std::string))                                        \
    KWO_NA_INT(CLASS, LoadEventDataFiles, (std::vector<UInt4>, std::string, std::string))                           \
    KWO_NA_VOID(CLASS, LoadKwistelEventFile, (UInt4, std::string, std::string))                                     \
    KWO_NA_VOID(CLASS, ReadKwistelEventFile, (std::string, UInt4))                                                  \
    KWO_NA_VOID(CLASS, LoadKwistelChopFile, (UInt4, std::string, std::string))                                      \
    KWO_NA_VOID(CLASS, LoadChopCondFile, (std::string, std::string, std::string))                                   \
    KWO_NA_VOID(CLASS, MakeCaseTable, (UInt4, std::string, std::string, std::string))                               \
    std::vector<UInt4> CLASS::DumpCaseTable(UInt4, UInt4, Bool, Bool) {                                            \
        NotAvailable(#CLASS, "DumpCaseTable");                                                                     \
        return std::vector<UInt4>();                                                                               \
    }                                                                                                              \
    KWO_NA_VOID(CLASS, SetElementContainerMatrix, (ElementContainerMatrix*, UInt4))                                 \
    KWO_NA_VOID(CLASS, SetElementContainerMatrix, (ElementContainerMatrix*, UInt4, std::string, std::string, UInt4)) \
    KWO_NA_VOID(CLASS, SetElementContainerMatrixForPseudOnLineMon, (ElementContainerMatrix*, UInt4, UInt4))         \
    KWO_NA_VOID(CLASS, SetElementContainerKWO, (UInt4, ElementContainer*, UInt4))                                   \
    KWO_NA_VOID(CLASS, SetLambdaParam, (Double, Double))                                                            \
    KWO_NA_VOID(CLASS, SetTOFOffset, (Double))                                                                      \
    KWO_NA_VOID(CLASS, SetTOFOffsetFile, (std::string))                                                             \
    KWO_NA_VOID(CLASS, SetTOFResolver, (Double))                                                                    \
    KWO_NA_VOID(CLASS, SetTOFResolver, (Double, Double))                                                            \
    KWO_NA_VOID(CLASS, SetTimeParamAtSource, (Double, Double))                                                      \
    KWO_NA_VOID(CLASS, SetRangeOfSingleTimeSlicing, (Double, Double))                                               \
    KWO_NA_VOID(CLASS, SetRangeOfSingleTimeSlicing, (std::string, std::string))                                     \
    KWO_NA_INT(CLASS, SetDataPathTest, (std::string, std::string, UInt4))

VelkarisEventDataConverterKWO::VelkarisEventDataConverterKWO() {}
VelkarisEventDataConverterKWO::~VelkarisEventDataConverterKWO() {}
// The loaders that return Int4 give -1, but the void ones do not signal failure, and the
// SetElementContainer calls leave their containers unfilled. The three Put functions that follow
// exist in this class alone and return NaN.
KWO_NA_CONVERTER(VelkarisEventDataConverterKWO)
KWO_NA_DOUBLE(VelkarisEventDataConverterKWO, PutEf, (UInt4))
KWO_NA_DOUBLE(VelkarisEventDataConverterKWO, PutPolarAngle, (UInt4))
KWO_NA_DOUBLE(VelkarisEventDataConverterKWO, PutAzimuthAngle, (UInt4))

VelkarisEventDataConverterKWOWithHSC::VelkarisEventDataConverterKWOWithHSC() {}
VelkarisEventDataConverterKWOWithHSC::~VelkarisEventDataConverterKWOWithHSC() {}
// The class name is part of the message, so an operation already reported for the other converter
// is reported once more for this one.
KWO_NA_CONVERTER(VelkarisEventDataConverterKWOWithHSC)
KWO_NA_VOID(VelkarisEventDataConverterKWOWithHSC, SetFilterHSChopperMode, (UInt4))
