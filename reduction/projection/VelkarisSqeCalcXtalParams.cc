/*
 * Keeps the settings of a single-crystal projection (lattice, orientation, UB matrix, rotation
 * steps, view axes, slice axes, diagonal folding) and moves them between Python lists, an XML file
 * or string and the header of a data matrix. Setters check shape and then store; getters flatten
 * the stored values into plain vectors of fixed layout, padding what is absent. View and slice
 * axes live in two maps keyed by the strings "0" to "3", so most loops turn an index into such an
 * id. EncodeToXml and DecodeFromXml each replace the shared _xmlParser, and their helpers read
 * whatever tree it holds at that moment. Initialize has to create _stringTools before parsing or
 * an id lookup can work, which is why the constructor runs it.
 */
#include <Python.h>

#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

#include "core/CppToPython.hh"

#include <cctype>
#include <cstdio>
#include <iostream>

namespace {

const std::string kTag = "VelkarisSqeCalcXtalParams::";
const UInt4 kNumAxes = 4;

// The cast to unsigned char is needed because toupper and tolower are undefined for negative char
// values, which bytes of non-ASCII text can be.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The four ids are compared as exact text, so "00" or " 1" is refused, and the maps can hold no
// key that the index loops would miss.
bool IsAxisId(const std::string& id) { return id == "0" || id == "1" || id == "2" || id == "3"; }

// One number of a Python list, read as every list converter reads one.
bool PyItemToDouble(PyObject* item, Double& out) { return CppToPython::ItemToDouble(item, out); }

bool PyItemToString(PyObject* item, std::string& out) {
    // The exact type test accepts plain str objects and refuses bytes, numbers and also subclasses
    // of str, before the shared converter sees the item.
    if (Py_TYPE(item) != &PyUnicode_Type) return false;
    return CppToPython::ItemToString(item, out);
}

// "%g" of each value, joined by ", ".
std::string JoinG(const std::vector<Double>& v, size_t from, size_t n) {
    // A vector too short for the request is filled with 0, so the text has n fields in every case:
    // from 3, n 3 on a vector of three values gives "0, 0, 0". "%g" keeps six significant digits,
    // so 1234.5678 is written as 1234.57 and a save followed by a load can round values.
    std::string s;
    char buf[64];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof(buf), "%g", from + i < v.size() ? v[from + i] : 0.0);
        if (i > 0) s += ", ";
        s += buf;
    }
    return s;
}

// Same six-digit format as JoinG, for a value that stands alone in its element or follows an axis
// letter.
std::string G(Double d) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", d);
    return buf;
}

}  // namespace

// Both pointers start as NULL because Initialize deletes them before creating new ones.
VelkarisSqeCalcXtalParams::VelkarisSqeCalcXtalParams(std::string fileName)
    : _xmlParser(NULL), _stringTools(NULL), _isPriorityUB(false) {
    Initialize(fileName);
}

VelkarisSqeCalcXtalParams::~VelkarisSqeCalcXtalParams() {
    delete _xmlParser;
    delete _stringTools;
}

// Can be called again on a live object. The vectors, the UB matrix and the priority are reset
// here; with a file name, lattice constants, rotation steps and axes are not, so they keep former
// values where the file has no such section. The string tools must exist before LoadFile, whose
// number parsing uses them.
void VelkarisSqeCalcXtalParams::Initialize(std::string fileName) {
    delete _xmlParser;
    _xmlParser = NULL;
    delete _stringTools;
    _stringTools = new StringTools();
    _uVector.assign(3, 0.0);
    _vVector.assign(3, 0.0);
    _ubMatrix.assign(9, 0.0);
    _isPriorityUB = false;
    if (fileName.empty()) {
        SetExampleParams();
    } else {
        // 255 sets the low eight bits, which asks for each section whose flag lies among them. The
        // result is not passed on; a failed load shows in the ERROR line that LoadFile or
        // DecodeFromXml prints.
        LoadFile(fileName, 255);
    }
}

// Defaults for a calculator without a parameter file. The view axes form a 4x4 unit matrix, so the
// projected coordinates are the three reciprocal axes and the energy transfer. The slice shows
// axis 2 as x against axis 3 as y and integrates over axes 0 and 1. The UB matrix keeps its value,
// but the priority goes back to the U and V vectors.
void VelkarisSqeCalcXtalParams::SetExampleParams() {
    filePath = "XtalParam_sample.xml";
    name = "SampleName";
    version = "0.3";
    SetLatticeConstants(4.81, 8.47, 2.941, 90.0, 90.0, 90.0);
    _uVector = {0.0, 1.0, 0.0};
    _vVector = {0.0, 0.0, 1.0};
    _isPriorityUB = false;
    ClearRotationStep();
    _viewAxes.Clear();
    SetProjectionAxis("0", 1.0, 0.0, 0.0, 0.0, "Qa", "rlu");
    SetProjectionAxis("1", 0.0, 1.0, 0.0, 0.0, "Qb", "rlu");
    SetProjectionAxis("2", 0.0, 0.0, 1.0, 0.0, "Qc", "rlu");
    SetProjectionAxis("3", 0.0, 0.0, 0.0, 1.0, VELKARIS_KEY_HW, "meV");
    _sliceAxes.Clear();
    SetSliceAxis("0", "t", -5.0, 5.0, 0.05, -1.0);
    SetSliceAxis("1", "t", -5.0, 5.0, 0.05, -1.0);
    SetSliceAxis("2", "x", -5.0, 5.0, 0.05, -1.0);
    SetSliceAxis("3", "y", -5.0, 5.0, 0.05, -1.0);
    // Type "0" means no diagonal folding: PutDiagFolding then returns an empty vector, whatever
    // the two axis numbers are.
    SetDiagFolding("0", 0, 0);
}

// ---- setters ------------------------------------------------------------------

bool VelkarisSqeCalcXtalParams::SetLatticeConstants(Double a, Double b, Double c, Double alpha, Double beta,
                                                    Double gamma) {
    // Order is the three lengths, then the three angles; EncodeToXml relies on it when it writes
    // values 0 to 2 and 3 to 5 as separate elements. The values themselves are not tested.
    _latticeConsts = {a, b, c, alpha, beta, gamma};
    return true;
}

bool VelkarisSqeCalcXtalParams::SetLatticeConstants(const std::vector<Double>& LC) {
    if (LC.size() != 6) {
        VelkarisError(kTag + "SetLatticeConstants >> Arguments must be list with size of 6");
        return false;
    }
    _latticeConsts = LC;
    return true;
}

bool VelkarisSqeCalcXtalParams::SetLatticeConstants(PyObject* LC) {
    // The size test of the vector form is the one check made on the converted list.
    return SetLatticeConstants(CppToPython().ListToDoubleVector(LC));
}

bool VelkarisSqeCalcXtalParams::SetUVvector(Double ux, Double uy, Double uz, Double vx, Double vy, Double vz,
                                            bool isUVPriority) {
    _uVector = {ux, uy, uz};
    _vVector = {vx, vy, vz};
    // The priority is set on each call, not merely raised: false for isUVPriority hands it to the
    // UB matrix. Between this and SetUBMatrix the later call decides.
    _isPriorityUB = !isUVPriority;
    return true;
}

bool VelkarisSqeCalcXtalParams::SetUVvector(const std::vector<Double>& U, const std::vector<Double>& V,
                                            bool isUVPriority) {
    // Both sizes are tested before anything is stored, so a refused call leaves vectors and
    // priority as they were.
    if (U.size() != 3) {
        VelkarisError(kTag + "SetUVvector >> UV Argument must be list with size of 3");
        return false;
    }
    if (V.size() != 3) {
        VelkarisError(kTag + "SetUVvector >> VV Argument must be list with size of 3");
        return false;
    }
    return SetUVvector(U[0], U[1], U[2], V[0], V[1], V[2], isUVPriority);
}

bool VelkarisSqeCalcXtalParams::SetUVvector(PyObject* UV, PyObject* VV, bool isUVPriority) {
    CppToPython conv;
    // U is converted and tested before V is touched, so with two bad lists the ERROR line is about
    // U.
    std::vector<Double> u = conv.ListToDoubleVector(UV);
    if (u.size() != 3) {
        VelkarisError(kTag + "SetUVvector >> UV Argument must be list with size of 3");
        return false;
    }
    return SetUVvector(u, conv.ListToDoubleVector(VV), isUVPriority);
}

// Nine values row by row: the element of row r and column c is at 3 * r + c, the layout that
// EncodeToXml and Dump print. With isUBPriority false the matrix is stored and the U and V vectors
// are put in charge.
bool VelkarisSqeCalcXtalParams::SetUBMatrix(const std::vector<Double>& UB, bool isUBPriority) {
    if (UB.size() != 9) {
        VelkarisError(kTag + "SetUBMatrix >> Given UB Argument must be list with size of 9");
        return false;
    }
    _ubMatrix = UB;
    _isPriorityUB = isUBPriority;
    return true;
}

bool VelkarisSqeCalcXtalParams::SetUBMatrix(PyObject* UB, bool isUBPriority) {
    return SetUBMatrix(CppToPython().ListToDoubleVector(UB), isUBPriority);
}

bool VelkarisSqeCalcXtalParams::AddRotationStep(std::string axis, Double angle) {
    // The letter may come in either case and is stored in upper case. Steps are appended in call
    // order and repeats are kept, since successive turns about axes do not commute in general.
    const std::string up = Upper(axis);
    if (up == "X" || up == "Y" || up == "Z") {
        _rotationSteps.push_back(std::make_pair(up, angle));
        return true;
    }
    VelkarisError(kTag + "AddRotationStep >> Invalid format = " + up);
    return false;
}

// Parses text such as "y:30,x:-5" into the steps (Y, 30) and (X, -5). The old steps are dropped
// first, so after a refusal the list holds just the pieces before the bad one. DecodeFromXml does
// not come through here; _DecodeRotation has a more lenient reading.
bool VelkarisSqeCalcXtalParams::SetRotationSteps(std::string steps) {
    _rotationSteps.clear();
    for (const std::string& piece : _stringTools->SplitString(steps, ",", true)) {
        std::vector<std::string> parts = _stringTools->SplitString(piece, ":", true);
        if (parts.size() != 2) {
            VelkarisError(kTag + "SetRotationSteps >> Invalid format = " + piece);
            return false;
        }
        if (!AddRotationStep(parts[0], _stringTools->StringToDouble(parts[1]))) return false;
    }
    return true;
}

bool VelkarisSqeCalcXtalParams::ClearRotationStep() {
    _rotationSteps.clear();
    return true;
}

bool VelkarisSqeCalcXtalParams::SetProjectionAxis(std::string id, Double c0, Double c1, Double c2, Double c3,
                                                  std::string title, std::string unit) {
    if (!IsAxisId(id)) {
        VelkarisError(kTag + "SetProjectionAxes >> id is invalid : given id=" + id);
        return false;
    }
    // Coefficients and texts are kept as a pair, with the title at place 0 and the unit at place
    // 1; the label and unit getters depend on these places.
    ViewAxis value(std::vector<Double>{c0, c1, c2, c3}, std::vector<std::string>{title, unit});
    // Setting an id a second time replaces its axis, so the map holds at most one entry for an id.
    if (_viewAxes.Check(id)) _viewAxes.Remove(id);
    _viewAxes.Add(id, value);
    return true;
}

// Takes four lists of the form [c0, c1, c2, c3, title] with an optional unit at the end. Axes are
// stored as they are read: if the list for axis 2 is refused, axes 0 and 1 already have their new
// values. SetSliceAxes, in contrast, reads the four lists before it stores one.
bool VelkarisSqeCalcXtalParams::SetProjectionAxes(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3) {
    const std::string tag = kTag + "SetProjectionAxes >> ";
    PyObject* axes[kNumAxes] = {ax0, ax1, ax2, ax3};
    for (PyObject* ax : axes) {
        // All four arguments are tested first because the PyList_GET_SIZE and PyList_GET_ITEM
        // macros below do no type check of their own.
        if (!CppToPython::IsList(ax)) {
            VelkarisError(tag + "arguments must be python-list");
            return false;
        }
    }
    bool ret = false;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        PyObject* ax = axes[i];
        const Py_ssize_t n = PyList_GET_SIZE(ax);
        if (n != 5 && n != 6) {
            VelkarisError(tag + "Invalid size of List ax=" + _stringTools->UInt4ToString(i));
            return false;
        }
        Double c[4];
        for (Py_ssize_t k = 0; k < 4; ++k) {
            // PyList_GET_ITEM gives a borrowed reference, so nothing has to be released here or on
            // the early returns.
            if (!PyItemToDouble(PyList_GET_ITEM(ax, k), c[k])) {
                VelkarisError(tag + "Invalid List");
                return false;
            }
        }
        std::string title;
        std::string unit;
        // The size test in the second half keeps place 5 from being read in a list of five; the
        // unit then stays empty.
        if (!PyItemToString(PyList_GET_ITEM(ax, 4), title) ||
            (n == 6 && !PyItemToString(PyList_GET_ITEM(ax, 5), unit))) {
            VelkarisError(tag + "Invalid List (error at last object)");
            return false;
        }
        ret = SetProjectionAxis(_stringTools->UInt4ToString(i), c[0], c[1], c[2], c[3], title, unit);
        if (!ret) return false;
    }
    return ret;
}

bool VelkarisSqeCalcXtalParams::SetSliceAxis(std::string id, std::string type, Double min, Double max, Double width,
                                             Double folding) {
    if (!IsAxisId(id)) {
        VelkarisError(kTag + "SetPlotAxis >> id is invalid : given id=" + id);
        return false;
    }
    // The type is stored in lower case, and PutAxRange and ByRole compare it with lower-case
    // letters. Limits and width are stored as given, with no test that min lies below max.
    const std::string t = Lower(type);
    if (t != "x" && t != "y" && t != "t" && t != "z") {
        VelkarisError(kTag + "SetPlotAxis >> type is invalid : given type=" + t);
        return false;
    }
    // Places are min, max, width, folding; PutAxRange reads the first three and PutFolding the
    // last.
    SliceAxis value(t, std::vector<Double>{min, max, width, folding});
    if (_sliceAxes.Check(id)) _sliceAxes.Remove(id);
    _sliceAxes.Add(id, value);
    return true;
}

// Takes four lists that start with a role letter and go on with numbers. The first loop converts
// and checks everything into locals, then the combination of roles is tested, and the last loop
// stores. A list that is malformed therefore leaves the stored slice axes untouched.
bool VelkarisSqeCalcXtalParams::SetSliceAxes(PyObject* ax0, PyObject* ax1, PyObject* ax2, PyObject* ax3,
                                             bool anyCombination) {
    const std::string tag = kTag + "SetSliceAxes >> ";
    const std::string tag2 = kTag + "SetSliceAxes  >> ";
    PyObject* axes[kNumAxes] = {ax0, ax1, ax2, ax3};
    for (PyObject* ax : axes) {
        if (!CppToPython::IsList(ax)) {
            VelkarisError(tag + "arguments must be python-list");
            return false;
        }
    }
    std::string types[kNumAxes];
    std::vector<Double> values[kNumAxes];
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        PyObject* ax = axes[i];
        if (PyList_GET_SIZE(ax) == 0) {
            VelkarisError(tag + "Invalid List ax=" + _stringTools->UInt4ToString(i));
            return false;
        }
        std::string type;
        if (!PyItemToString(PyList_GET_ITEM(ax, 0), type)) {
            VelkarisError(tag2 + "Invalid List : first object must be unicode");
            return false;
        }
        type = Upper(type);
        if (type != "X" && type != "Y" && type != "Z" && type != "T") {
            VelkarisError(tag + "Invalid List : first object must be X,Y,Z or T");
            return false;
        }
        std::vector<Double> nums;
        // Conversion starts at place 1, behind the role letter. The result is kept and judged in
        // the branches below, where the role decides the wording of the ERROR line.
        const bool ok = _ConvPyListToDoubleVect(ax, &nums, 1);
        // -1 is the folding value stored when the list gives none; PutFolding falls back to the
        // same number.
        Double folding = -1.0;
        if (type != "T") {
            if (!ok) {
                VelkarisError(tag + "Invalid List : invalid latter objects.");
                return false;
            }
            // For X, Y and Z the numbers are min, max and width, with folding as an optional
            // fourth.
            if (nums.size() == 4) {
                folding = nums[3];
            } else if (nums.size() != 3) {
                VelkarisError(tag2 + "Invalid List : the number of later objects must be 3 or 4 at type=X, Y or Z");
                return false;
            }
            values[i] = {nums[0], nums[1], nums[2], folding};
        } else {
            if (!ok) {
                VelkarisError(tag2 + "Invalid List : invalid latter objects at type=T.");
                return false;
            }
            // For T, two numbers are min and max, a third is the folding. With four numbers the
            // third is taken as a width and ignored, so a list written in the X, Y, Z form is
            // accepted too.
            if (nums.size() == 3) {
                folding = nums[2];
            } else if (nums.size() == 4) {
                folding = nums[3];
            } else if (nums.size() != 2) {
                VelkarisError(tag2 + "Invalid List : the number of latter objects must be 2 or 3 at type=T.");
                return false;
            }
            // An integrated axis is one bin over its whole range, so the width is derived: ["T",
            // -0.1, 0.1, 0.5] is stored as -0.1, 0.1, 0.2, 0.5.
            values[i] = {nums[0], nums[1], nums[1] - nums[0], folding};
        }
        types[i] = type;
    }
    // Unless the caller lifts the rule, the roles must be one X, one Y and either two T or one Z
    // with one T. The order among the four axes is free.
    if (!anyCombination) {
        UInt4 nx = 0, ny = 0, nz = 0, nt = 0;
        for (const std::string& t : types) {
            // A comparison that holds adds 1, one that fails adds 0.
            nx += t == "X";
            ny += t == "Y";
            nz += t == "Z";
            nt += t == "T";
        }
        const bool xyt = nx == 1 && ny == 1 && nt == 2 && nz == 0;
        const bool xyzt = nx == 1 && ny == 1 && nz == 1 && nt == 1;
        if (!xyt && !xyzt) {
            VelkarisError(tag2 + "Invalid List Arguments");
            return false;
        }
    }
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        const std::vector<Double>& v = values[i];
        if (!SetSliceAxis(_stringTools->UInt4ToString(i), types[i], v[0], v[1], v[2], v[3])) {
            VelkarisError(tag2 + "Invalid List");
            return false;
        }
    }
    return true;
}

bool VelkarisSqeCalcXtalParams::SetDiagFolding(std::string type, UInt4 axis1, UInt4 axis2) {
    // The type is refused here without an ERROR line, so callers have the return value alone to go
    // by. The axis numbers are stored without a test.
    if (type != "0" && type != "1" && type != "2" && type != "3") return false;
    _diagFoldType = type;
    _diagFoldAxes = {axis1, axis2};
    return true;
}

bool VelkarisSqeCalcXtalParams::SetDiagFolding(PyObject* diagFolding) {
    if (!CppToPython::IsList(diagFolding)) {
        VelkarisError(kTag + "SetDiagFolding >> arguments must be python-list");
        return false;
    }
    const Py_ssize_t n = PyList_GET_SIZE(diagFolding);
    // An empty list counts as "no change": the stored folding stays and the call succeeds.
    if (n == 0) return true;
    std::vector<Double> v;
    // The size is tested first, so a list of the wrong length is not converted at all.
    if (n != 3 || !_ConvPyListToDoubleVect(diagFolding, &v, 0)) {
        VelkarisError(kTag + "SetDiagFolding >> Invalid DiagFolding List");
        return false;
    }
    // Truncated to unsigned integers; a negative or huge number is no axis
    // and no type, so it is refused through the string form's rule instead
    // of being wrapped.
    UInt4 u[3];
    // The range test comes before the cast because converting a double outside the range of the
    // unsigned type is undefined. 2.7 becomes 2; NaN fails both comparisons and takes the same
    // branch as a negative number.
    for (int i = 0; i < 3; ++i) u[i] = (v[i] >= 0.0 && v[i] < 4294967296.0) ? static_cast<UInt4>(v[i]) : 4294967295u;
    return SetDiagFolding(_stringTools->UInt4ToString(u[0]), u[1], u[2]);
}

// Copies the sample settings into the header of the matrix, from which the calculators' Projection
// builds its matrix. Changes made to this object afterwards do not reach the header until this is
// called again. View axes, slice axes and folding are not written.
bool VelkarisSqeCalcXtalParams::SetSampleInfoToData(ElementContainerMatrix* ecm) {
    if (ecm == NULL) {
        VelkarisError(kTag + "SetSampleInfoToData >> no data is given");
        return false;
    }
    HeaderBase* h = ecm->PutHeaderPointer();
    // The lambda is generic because both number vectors and a string go through it. Testing for
    // the key first lets the call be repeated on the same data.
    auto put = [h](const std::string& key, const auto& value) {
        if (h->CheckKey(key) == 1)
            h->OverWrite(key, value);
        else
            h->Add(key, value);
    };
    put(VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS, _latticeConsts);
    put(VELKARIS_KEY_HEAD_SAMPLE_UVECT, _uVector);
    put(VELKARIS_KEY_HEAD_SAMPLE_VVECT, _vVector);
    // The priority is written as the name of the header key to be used, the same text that the XML
    // "priority" element carries.
    put(VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX, _ubMatrix);
    put(VELKARIS_KEY_HEAD_SAMPLE_UBPRIORITY,
        _isPriorityUB ? VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX : VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS);
    // Steps go in as numbers, axis code and angle in turn, not as the "Y:30" text of the XML file.
    put(VELKARIS_KEY_HEAD_SAMPLE_ROTATESTEPS, PutRotateSteps());
    return true;
}

// Appends to out without clearing it and needs an object already known to be a list. On a bad item
// it stops, leaving the numbers before it in out. A start at or beyond the end gives true with
// nothing added.
bool VelkarisSqeCalcXtalParams::_ConvPyListToDoubleVect(PyObject* list, std::vector<Double>* out, UInt4 start) {
    const Py_ssize_t n = PyList_GET_SIZE(list);
    for (Py_ssize_t i = static_cast<Py_ssize_t>(start); i < n; ++i) {
        Double d;
        if (!PyItemToDouble(PyList_GET_ITEM(list, i), d)) return false;
        out->push_back(d);
    }
    return true;
}

// ---- getters ------------------------------------------------------------------

VelkarisSqeCalcXtalParams::ViewAxis VelkarisSqeCalcXtalParams::_ViewAxis(UInt4 i) const {
    // Returns a copy, which is why callers may resize the parts without changing the stored axis.
    return _viewAxes.Find(_stringTools->UInt4ToString(i));
}

VelkarisSqeCalcXtalParams::SliceAxis VelkarisSqeCalcXtalParams::_SliceAxis(UInt4 i) const {
    return _sliceAxes.Find(_stringTools->UInt4ToString(i));
}

// Flattens the steps to pairs of axis code and angle, with X as 0, Y as 1 and Z as 2, the codes of
// ROTATE_AXIS_X to ROTATE_AXIS_Z in the calculators. The steps (Y, 30) and (X, -5) give 1, 30, 0,
// -5.
std::vector<Double> VelkarisSqeCalcXtalParams::PutRotateSteps() const {
    std::vector<Double> ret;
    ret.reserve(_rotationSteps.size() * 2);
    for (const auto& s : _rotationSteps) {
        const std::string up = Upper(s.first);
        ret.push_back(up == "X" ? 0.0 : (up == "Y" ? 1.0 : 2.0));
        ret.push_back(s.second);
    }
    return ret;
}

// Sixteen values, four for each axis in id order. Padding with zeros keeps axis i at place 4 * i
// even when an axis has fewer coefficients.
std::vector<Double> VelkarisSqeCalcXtalParams::PutViewAxes() const {
    std::vector<Double> ret;
    ret.reserve(16);
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        std::vector<Double> v = _ViewAxis(i).first;
        v.resize(4, 0.0);
        ret.insert(ret.end(), v.begin(), v.end());
    }
    return ret;
}

std::vector<std::string> VelkarisSqeCalcXtalParams::PutViewAxesLabels() const {
    std::vector<std::string> ret;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        std::vector<std::string> s = _ViewAxis(i).second;
        // An axis without texts adds an empty string rather than being skipped, so labels stay
        // aligned with the types from PutAxType.
        ret.push_back(s.empty() ? std::string() : s[0]);
    }
    return ret;
}

std::vector<std::string> VelkarisSqeCalcXtalParams::PutViewAxesUnits() const {
    std::vector<std::string> ret;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        std::vector<std::string> s = _ViewAxis(i).second;
        ret.push_back(s.size() < 2 ? std::string() : s[1]);
    }
    return ret;
}

// With isThickRange a "t" axis is returned as a single bin. The default axis 0 is stored as -5, 5,
// 0.05 and gives -5, 5, 10; without the flag it gives the stored 0.05. Axes set through
// SetSliceAxes already hold the full width, those from the defaults or from XML hold the width as
// it was given.
std::vector<Double> VelkarisSqeCalcXtalParams::PutAxRange(UInt4 index, bool isThickRange) const {
    SliceAxis ax = _SliceAxis(index);
    std::vector<Double> v = ax.second;
    v.resize(4, 0.0);
    if (isThickRange && ax.first == "t") return {v[0], v[1], v[1] - v[0]};
    return {v[0], v[1], v[2]};
}

std::vector<std::string> VelkarisSqeCalcXtalParams::PutAxType() const {
    std::vector<std::string> ret;
    for (UInt4 i = 0; i < kNumAxes; ++i) ret.push_back(_SliceAxis(i).first);
    return ret;
}

// One folding value for each axis in id order, not in the order of the slice roles.
std::vector<Double> VelkarisSqeCalcXtalParams::PutFolding() const {
    std::vector<Double> ret;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        std::vector<Double> v = _SliceAxis(i).second;
        ret.push_back(v.size() < 4 ? -1.0 : v[3]);
    }
    return ret;
}

std::vector<UInt4> VelkarisSqeCalcXtalParams::PutDiagFolding() const {
    // Callers can take an empty result as "no folding"; otherwise there are three numbers, so type
    // "1" with axes 2 and 3 gives 1, 2, 3.
    if (_diagFoldType == "0" || _diagFoldType.empty()) return std::vector<UInt4>();
    std::vector<UInt4> ret{_stringTools->StringToUInt4(_diagFoldType)};
    for (size_t i = 0; i < 2; ++i) ret.push_back(i < _diagFoldAxes.size() ? _diagFoldAxes[i] : 0);
    return ret;
}

namespace {
// Places of the slice roles: x 0, y 1, z 2; a "t" goes to 3, pushing an
// earlier "t" to 2.
std::vector<std::string> ByRole(const std::vector<std::string>& types, const std::vector<std::string>& texts) {
    // With the default axes the types are t, t, x, y. The first t puts "Qa" at 3, the second moves
    // it to 2 and puts "Qb" at 3, x puts "Qc" at 0 and y puts the energy-transfer label at 1.
    // Roles that do not occur leave an empty string.
    std::vector<std::string> ret(4);
    bool thickSet = false;
    for (size_t i = 0; i < types.size() && i < texts.size(); ++i) {
        const std::string& t = types[i];
        if (t == "x") {
            ret[0] = texts[i];
        } else if (t == "y") {
            ret[1] = texts[i];
        } else if (t == "z") {
            ret[2] = texts[i];
        } else if (t == "t") {
            // The shift happens from the second "t" on, so in a slice with x, y, z and one t the
            // text of z at place 2 is not overwritten.
            if (thickSet) ret[2] = ret[3];
            ret[3] = texts[i];
            thickSet = true;
        }
    }
    return ret;
}
}  // namespace

std::vector<std::string> VelkarisSqeCalcXtalParams::PutAxLabels() const {
    // Types and labels are both in id order, which lets ByRole pair them by index.
    return ByRole(PutAxType(), PutViewAxesLabels());
}

std::vector<std::string> VelkarisSqeCalcXtalParams::PutAxUnits() const {
    return ByRole(PutAxType(), PutViewAxesUnits());
}

void VelkarisSqeCalcXtalParams::Dump() const {
    const std::string line50(50, '-');
    // A padded copy is printed because the constants can still be empty when a load failed. The U,
    // V and UB members need no padding: Initialize sizes them and each later assignment keeps 3, 3
    // and 9 values.
    std::vector<Double> lc = _latticeConsts;
    lc.resize(6, 0.0);
    std::cout << line50 << std::endl;
    std::cout << " VelkarisSqeCalcXtalParams::Dump()" << std::endl;
    std::cout << line50 << std::endl << std::endl;
    std::cout << " File Path = " << filePath << std::endl;
    std::cout << " Sample Name = " << name << std::endl;
    std::cout << line50 << std::endl << std::endl;
    std::cout << " Latice Constants " << std::endl << std::string(18, '-') << std::endl;
    std::cout << " a : " << lc[0] << std::endl;
    std::cout << " b : " << lc[1] << std::endl;
    std::cout << " c : " << lc[2] << std::endl;
    std::cout << " alpha : " << lc[3] << std::endl;
    std::cout << " beta  : " << lc[4] << std::endl;
    std::cout << " gamma : " << lc[5] << std::endl << std::endl;
    std::cout << " Orientation " << std::endl << std::string(13, '-') << std::endl;
    std::cout << " U vector : " << _uVector[0] << "," << _uVector[1] << "," << _uVector[2] << std::endl;
    std::cout << " V vector : " << _vVector[0] << "," << _vVector[1] << "," << _vVector[2] << std::endl;
    std::cout << " Rotation : ";
    for (const auto& s : _rotationSteps) std::cout << s.first << "=" << s.second << ",";
    std::cout << std::endl << std::string(12, '-') << std::endl;
    const std::vector<Double>& ub = _ubMatrix;
    std::cout << "UB matrix = " << ub[0] << ", " << ub[1] << ", " << ub[2] << std::endl;
    std::cout << std::string(12, ' ') << ub[3] << ", " << ub[4] << ", " << ub[5] << std::endl;
    std::cout << std::string(12, ' ') << ub[6] << ", " << ub[7] << ", " << ub[8] << std::endl;
    std::cout << std::string(12, '-') << std::endl;
    if (_isPriorityUB)
        std::cout << "UB matrix is used with high priorigy." << std::endl << std::endl;
    else
        std::cout << "U and V vectors are used with high priorigy." << std::endl << std::endl;
    std::cout << " Projection " << std::endl << std::string(12, '-') << std::endl;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        ViewAxis ax = _ViewAxis(i);
        ax.first.resize(4, 0.0);
        ax.second.resize(2);
        std::cout << "Ax" << i << " : " << ax.first[0] << "," << ax.first[1] << "," << ax.first[2] << ","
                  << ax.first[3] << " : " << ax.second[0] << "," << ax.second[1] << std::endl;
    }
    std::cout << std::endl;
    std::cout << " Slice Information" << std::endl << std::string(19, '-') << std::endl;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        SliceAxis ax = _SliceAxis(i);
        ax.second.resize(4, 0.0);
        std::cout << "Ax" << i << " :" << std::endl;
        std::cout << "      Type = " << ax.first << std::endl;
        std::cout << "     Range = " << ax.second[0] << "," << ax.second[1] << "," << ax.second[2] << std::endl;
        std::cout << "   Folding = " << ax.second[3] << std::endl;
        std::cout << "------" << std::endl << std::endl;
    }
    std::cout << " Diagonal Folding" << std::endl << std::string(18, '-') << std::endl;
    std::cout << " Type=" << _diagFoldType << ", Axes = " << (_diagFoldAxes.size() > 0 ? _diagFoldAxes[0] : 0) << ","
              << (_diagFoldAxes.size() > 1 ? _diagFoldAxes[1] : 0) << std::endl;
}

// ---- XML file -----------------------------------------------------------------

namespace {
// Writing and reading both build their paths from these constants, so a change here alters the
// files written and also which existing files can be read.
const std::string kTree = "VelkarisSqeCalc";
const std::string kRoot = "visualContParams";
const std::string kSample = "visualContParams/sampleInformation";
const std::string kOrient = "visualContParams/sampleInformation/orientation";
const std::string kProject = "visualContParams/slicingInformation/projectParams";
const std::string kPlot = "visualContParams/slicingInformation/plotParams";
}  // namespace

// Builds a new tree on each call, so nothing from an earlier load or save is carried over. Version
// and name are written whatever the flags say, because DecodeFromXml takes the version from the
// root element and warns when the name is missing.
bool VelkarisSqeCalcXtalParams::EncodeToXml(UInt4 flags) {
    delete _xmlParser;
    _xmlParser = new BoostXmlParser();
    _xmlParser->SetQuiet(!VelkarisEnvGetDebugMode());
    if (!_xmlParser->CreateNewTree(kTree)) return false;

    bool ret = _xmlParser->AddElement(kTree, kRoot, std::vector<std::string>{"version"},
                                      std::vector<std::string>{version});
    auto add = [this, &ret](const std::string& path, const std::string& text) {
        ret = _xmlParser->AddElement(kTree, path, text);
    };
    add(kSample + "/name", name);
    if (flags & TOXML_LATTICECONST) {
        add(kSample + "/latticeInfo/latticeConst", JoinG(_latticeConsts, 0, 3));
        add(kSample + "/latticeInfo/latticeAngle", JoinG(_latticeConsts, 3, 3));
    }
    if (flags & TOXML_ORIENTATION) {
        add(kOrient + "/Uvector", JoinG(_uVector, 0, 3));
        add(kOrient + "/Vvector", JoinG(_vVector, 0, 3));
        // Gives the "Y:30,X:-5" form that _DecodeRotation splits at commas and colons; without
        // steps the element is written empty.
        std::string steps;
        for (size_t i = 0; i < _rotationSteps.size(); ++i) {
            if (i > 0) steps += ",";
            steps += _rotationSteps[i].first + ":" + G(_rotationSteps[i].second);
        }
        add(kOrient + "/rotateSteps", steps);
    }
    if (flags & TOXML_UBMATRIX) {
        // The line breaks are for human readers. The commas after the first two rows are what
        // counts: _NumbersAt splits at commas alone, so without them the end of one row and the
        // start of the next would be a single piece and the count of nine would fail.
        const std::string row = "\n                 ";
        std::string text;
        for (int r = 0; r < 3; ++r) text += row + JoinG(_ubMatrix, 3 * r, 3) + (r < 2 ? "," : "");
        text += "\n        ";
        add(kSample + "/ubMatrix", text);
        // Priority goes with the UB flag. A file saved without that flag loads with the U and V
        // vectors in charge.
        add(kSample + "/priority",
            _isPriorityUB ? VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX : VELKARIS_KEY_HEAD_SAMPLE_LATTICECONSTS);
    }
    if (flags & TOXML_PROJECTION) {
        for (UInt4 i = 0; i < kNumAxes; ++i) {
            ViewAxis ax = _ViewAxis(i);
            ax.second.resize(2);
            // The id in the path tells the four axis elements apart; _DecodeProjection asks for
            // them with the same text.
            const std::string p = kProject + "/axis,id=" + _stringTools->UInt4ToString(i);
            add(p + "/vector", JoinG(ax.first, 0, 4));
            add(p + "/title", ax.second[0]);
            add(p + "/unit", ax.second[1]);
        }
    }
    if (flags & TOXML_SLICINGINFO) {
        for (UInt4 i = 0; i < kNumAxes; ++i) {
            SliceAxis ax = _SliceAxis(i);
            ax.second.resize(4, 0.0);
            const std::string p = kPlot + "/paxis,id=" + _stringTools->UInt4ToString(i);
            add(p + "/type", ax.first);
            add(p + "/range", JoinG(ax.second, 0, 3));
            add(p + "/folding", G(ax.second[3]));
        }
    }
    if (flags & TOXML_DIAGONALFOLD) {
        std::vector<UInt4> axes = _diagFoldAxes;
        // Two axis numbers are written even if fewer are stored, since the reader wants exactly
        // two for a type other than "0".
        axes.resize(2, 0);
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%d, %d", static_cast<int>(axes[0]), static_cast<int>(axes[1]));
        add(kPlot + "/diagFolding/type", _diagFoldType);
        add(kPlot + "/diagFolding/usedAxis", buf);
    }
    return ret;
}

std::string VelkarisSqeCalcXtalParams::PutXmlString(UInt4 flags) {
    // An empty string stands for failure, and the parser is not touched after a failed encoding.
    if (!EncodeToXml(flags)) return std::string();
    return _xmlParser->OutToString(std::string(), false);
}

bool VelkarisSqeCalcXtalParams::SaveFile(std::string path, UInt4 flags) {
    if (!EncodeToXml(flags)) return false;
    // The store throws when the file cannot be written: a refusal here.
    try {
        return _xmlParser->Save(path);
    } catch (const std::exception& e) {
        VelkarisError(kTag + "SaveFile >> Failed to write file=" + path);
        return false;
    }
}

bool VelkarisSqeCalcXtalParams::LoadFile(std::string fileName, UInt4 flags) {
    // The name is resolved to a path first, so DecodeFromXml gets a file that was found and does
    // not mistake an unknown name for XML text.
    const std::string found = FindParamFilePath(fileName, "");
    if (found.empty()) {
        VelkarisError(kTag + "LoadFile >> File not found (" + fileName + ")");
        return false;
    }
    return DecodeFromXml(found, flags);
}

// Accepts a path or the XML text itself. Sections that are absent or not asked for mostly keep
// their stored values. Sections are stored one after another, so a refusal in a late section
// leaves the earlier ones, and the version and name, already changed.
bool VelkarisSqeCalcXtalParams::DecodeFromXml(std::string pathOrText, UInt4 flags) {
    const std::string tag = kTag + "LoadFile >> ";
    delete _xmlParser;
    _xmlParser = new BoostXmlParser(pathOrText);
    // For XML given as text the messages carry this short label instead of the whole document.
    const std::string label = _xmlParser->isLoadXmlString() ? std::string("given strings") : pathOrText;
    _xmlParser->SetQuiet(!VelkarisEnvGetDebugMode());
    BoostXmlParser* p = _xmlParser;
    StringTools* st = _stringTools;

    // Without the root element there is nothing to read; a file that could not be parsed ends here
    // as well.
    if (!p->hasPath(kRoot)) {
        VelkarisError(tag + "Failed to load file=" + label);
        return false;
    }
    version = p->PutContent(kRoot, "version");
    if (p->hasPath(kSample + "/name")) {
        name = p->PutContent(kSample + "/name", "");
    } else {
        VelkarisWarning(tag + "Failed to get name from " + label);
        name = "NotFound";
    }

    // Works on a copy so that a bad element leaves the stored constants whole. If just one of the
    // two elements is present, the other three values stay as they were.
    std::vector<Double> lc = _latticeConsts;
    lc.resize(6, 0.0);
    const std::string lcPath = kSample + "/latticeInfo/latticeConst";
    if ((flags & TOXML_LATTICECONST) && p->hasPath(lcPath)) {
        std::vector<Double> v = _NumbersAt(lcPath);
        if (v.size() != 3) {
            VelkarisError(tag + "Failed to get Lattice Constants from " + label);
            return false;
        }
        for (int i = 0; i < 3; ++i) lc[i] = v[i];
    }
    const std::string laPath = kSample + "/latticeInfo/latticeAngle";
    if (p->hasPath(laPath)) {
        std::vector<Double> v = _NumbersAt(laPath);
        if (v.size() != 3) {
            VelkarisError(tag + "Failed to get Lattice Constants Angles from " + label);
            return false;
        }
        for (int i = 0; i < 3; ++i) lc[3 + i] = v[i];
    }
    _latticeConsts = lc;

    if (flags & TOXML_ORIENTATION) {
        // The same pattern as for the lattice: both vectors are stored together after both have
        // passed the size test.
        std::vector<Double> u = _uVector;
        std::vector<Double> w = _vVector;
        if (p->hasPath(kOrient + "/Uvector")) {
            u = _NumbersAt(kOrient + "/Uvector");
            if (u.size() != 3) {
                VelkarisError(tag + "Failed to get U-vector from " + label);
                return false;
            }
        }
        if (p->hasPath(kOrient + "/Vvector")) {
            w = _NumbersAt(kOrient + "/Vvector");
            if (w.size() != 3) {
                VelkarisError(tag + "Failed to get V-vector from " + label);
                return false;
            }
        }
        _uVector = u;
        _vVector = w;
    }
    // The priority element decides below; without one the orientation vectors
    // count.
    _isPriorityUB = false;

    const std::string ubPath = kSample + "/ubMatrix";
    if ((flags & TOXML_UBMATRIX) && p->hasPath(ubPath)) {
        std::vector<Double> v = _NumbersAt(ubPath);
        if (v.size() != 9) {
            VelkarisError(tag + "Failed to get UBmatrix from " + label);
            return false;
        }
        _ubMatrix = v;
    }
    // Any other text, an empty one included, leaves the U and V vectors in charge.
    if (p->hasPath(kSample + "/priority"))
        _isPriorityUB = _TextAt(kSample + "/priority") == VELKARIS_KEY_HEAD_SAMPLE_UBMATRIX;

    // Called without a test here because the method checks the flag itself and has a fall-back of
    // its own.
    if (!_DecodeRotation(label, flags)) return false;
    // Once one axis element exists, the four ids must all be readable, or the load is refused. The
    // order of the conditions keeps the decoder from running for a section that is not wanted or
    // not there.
    if ((flags & TOXML_PROJECTION) && p->hasPath(kProject + "/axis") && !_DecodeProjection()) return false;
    if ((flags & TOXML_SLICINGINFO) && p->hasPath(kPlot + "/paxis") && !_DecodeSlicing()) return false;

    const std::string dfPath = kPlot + "/diagFolding";
    if ((flags & TOXML_DIAGONALFOLD) && p->hasPath(dfPath)) {
        const std::string type = _TextAt(dfPath + "/type");
        std::vector<std::string> parts = st->SplitString(_TextAt(dfPath + "/usedAxis"), ",", true);
        // Type "0" uses no axes, so a missing or odd axis list is accepted there and filled up or
        // cut to two entries below.
        if (type != "0" && parts.size() != 2) {
            VelkarisError(tag + "Failed to get Diagonal Folding from path:" + dfPath);
            return false;
        }
        parts.resize(2, "0");
        if (!SetDiagFolding(type, st->StringToUInt4(parts[0]), st->StringToUInt4(parts[1]))) return false;
    }
    return true;
}

std::string VelkarisSqeCalcXtalParams::_TextAt(const std::string& path) const {
    // An absent element and an empty one both give an empty string; a caller that must tell them
    // apart has to ask hasPath first.
    return _xmlParser->hasPath(path) ? _xmlParser->PutContent(path, "") : std::string();
}

// Turns "4.81, 8.47, 2.941" into three numbers. There is no error signal, so callers have to
// compare the count with what they need.
std::vector<Double> VelkarisSqeCalcXtalParams::_NumbersAt(const std::string& path) const {
    std::vector<Double> v;
    for (const std::string& piece : _stringTools->SplitString(_TextAt(path), ",", true))
        v.push_back(_stringTools->StringToDouble(piece));
    return v;
}

// Reads the steps more leniently than SetRotationSteps: an unknown axis letter costs a warning and
// that one step, and the load goes on. An empty element leaves the stored steps as they are.
bool VelkarisSqeCalcXtalParams::_DecodeRotation(const std::string& label, UInt4 flags) {
    const std::string tag = kTag + "LoadFile >> ";
    BoostXmlParser* p = _xmlParser;
    const std::string rsPath = kOrient + "/rotateSteps";
    if ((flags & TOXML_ORIENTATION) && p->hasPath(rsPath)) {
        const std::string steps = p->PutContent(rsPath, "");
        if (steps.empty()) return true;
        // Pieces are flattened to axis, angle, axis, angle and then taken in pairs. "y:30,x:-5"
        // gives y, 30, x, -5; "y,30" is also accepted as one step; a third part, as in "y:30:7",
        // is dropped.
        std::vector<std::string> flat;
        for (const std::string& piece : _stringTools->SplitString(steps, ",", true)) {
            std::vector<std::string> parts = _stringTools->SplitString(piece, ":", true);
            // A piece of colons alone gives nothing.
            for (size_t i = 0; i < parts.size() && i < 2; ++i) flat.push_back(parts[i]);
        }
        // An odd count means some axis has no angle, and pairing would go out of step, so this
        // refuses the load before the old steps are cleared.
        if (flat.size() % 2 != 0) {
            VelkarisError(tag + "Failed to get rotation info from " + label);
            return false;
        }
        if (flat.empty()) return true;
        _rotationSteps.clear();
        for (size_t k = 0; k + 1 < flat.size(); k += 2) {
            if (!AddRotationStep(flat[k], _stringTools->StringToDouble(flat[k + 1])))
                VelkarisWarning(tag + "Failed to get rotation info from " + label);
        }
        return true;
    }
    const std::string phiPath = kOrient + "/phi";
    // Files without a step list may carry a single angle instead, which becomes a turn about Y. An
    // angle of 0 adds no step.
    const Double phi = p->hasPath(phiPath) ? _stringTools->StringToDouble(p->PutContent(phiPath, "")) : 0.0;
    if (phi != 0.0 && !AddRotationStep("Y", phi)) VelkarisWarning(tag + "Failed to get rotation info from " + label);
    return true;
}

bool VelkarisSqeCalcXtalParams::_DecodeProjection() {
    const std::string tag = kTag + "LoadFile >> ";
    StringTools* st = _stringTools;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        const std::string ax = kProject + "/axis,id=" + st->UInt4ToString(i);
        std::vector<Double> v = _NumbersAt(ax + "/vector");
        // The coefficients are also looked for under a second element name, so files with either
        // spelling can be read.
        if (v.size() != 4) v = _NumbersAt(ax + "/std::vector");
        if (v.size() != 4) {
            VelkarisError(tag + "Failed to get view info from path:" + ax + "/std::vector");
            return false;
        }
        std::string title = _TextAt(ax + "/title");
        std::string unit = _TextAt(ax + "/unit");
        // Some energy axes carry their unit in the title. A title T followed by "(meV)" gives the
        // unit "meV" and the title T. Round brackets are tried before square ones, and text behind
        // the closing bracket is dropped.
        if (unit.empty() && title.find(VELKARIS_KEY_ENERGY) != std::string::npos) {
            const char* brackets[2][2] = {{"(", ")"}, {"[", "]"}};
            for (auto& b : brackets) {
                const size_t open = title.find(b[0]);
                if (open == std::string::npos) continue;
                const size_t close = title.find(b[1], open + 1);
                // The closing bracket is searched behind the opening one, so the length passed to
                // substr cannot wrap below zero.
                if (close == std::string::npos) continue;
                unit = title.substr(open + 1, close - open - 1);
                title = title.substr(0, open);
                break;
            }
            // Reached with no usable bracket pair or an empty one such as "()"; an energy axis
            // then gets the standard energy unit, while other axes without a unit get the
            // arbitrary one below.
            if (unit.empty()) unit = VELKARIS_KEY_ENERGY_UNIT;
        }
        if (unit.empty()) unit = VELKARIS_KEY_ARB_UNIT;
        if (!SetProjectionAxis(st->UInt4ToString(i), v[0], v[1], v[2], v[3], title, unit)) return false;
    }
    return true;
}

// Reads the four slice axes from the file. SetSliceAxis checks each role letter, but the
// combination of roles is not tested as it is in SetSliceAxes.
bool VelkarisSqeCalcXtalParams::_DecodeSlicing() {
    const std::string tag = kTag + "LoadFile >> ";
    StringTools* st = _stringTools;
    for (UInt4 i = 0; i < kNumAxes; ++i) {
        const std::string ax = kPlot + "/paxis,id=" + st->UInt4ToString(i);
        const std::string type = _TextAt(ax + "/type");
        const std::vector<Double> r = _NumbersAt(ax + "/range");
        // Three numbers are required for a "t" axis too. Its width is stored as written, and
        // PutAxRange replaces it by the full range when asked for a thick one.
        if (r.size() != 3) {
            VelkarisError(tag + "Failed to get plotParams from path:" + ax + "/range");
            return false;
        }
        const Double folding = st->StringToDouble(_TextAt(ax + "/folding"));
        if (!SetSliceAxis(st->UInt4ToString(i), type, r[0], r[1], r[2], folding)) return false;
    }
    return true;
}
