/*
 * Divides each bin of a matrix by a detector efficiency, or writes that efficiency in its place,
 * and builds and reads the table files that stand in for the slow tube model. A source must be set
 * up first: the three-argument Initialize fills _MNG, LoadApproximateData fills _EffiApproxBox.
 * _CorrectMatrix then works in two phases, a serial one that gathers a job per pixel and a
 * parallel one over the bins, where the table is asked first and the model second.
 * MakeApproximateData samples the model onto a grid, and its byte layout and wavelength spacing
 * must stay in step with LoadApproximateData.
 */
#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"

#include "facility/YxaHeader.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <omp.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>
#include <sstream>

namespace {

const Double kPi = 3.141592653589793;
// Preset of table cells that no file data reached. It has to be negative, because _ApproxVal
// recognises a missing cell by its sign.
const Double kUnfilled = -100.0;
// A zero error cannot carry the minus sign that marks a masked bin, so this tiny negative number
// takes its place.
const Double kMaskedZeroError = -1.0e-32;
// A table larger than this is no efficiency grid but a damaged count.
const UInt8 kMaxCells = 10000000ULL;
// Size of each of the four text blocks that open a table file. Writer and reader both rely on it:
// the structure text starts at byte 4 * 64 = 256, so a new value makes existing files unreadable.
const size_t kBlock = 64;

// A directory satisfies stat as well as a file does. The empty path is refused first because
// Initialize may offer an empty cross-section name as its first candidate.
bool Exists(const std::string& path) {
    if (path.empty()) return false;
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// One whole line per message, so lines from the workers never interleave.
void SayLine(const std::string& text) {
    std::string line = text + "\n";
    std::cout << line << std::flush;
}

// Default stream formatting keeps six significant digits, so 12.3456789 appears as 12.3457 in the
// messages.
std::string NumberText(Double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Angle in degrees between the flight path to the pixel and the plane across
// the tube axis (the horizontal plane without an axis); false when the
// position or the axis gives none.
bool PixelTheta(const std::vector<Double>& p, const std::vector<Double>* axis, Double& theta) {
    if (p.size() < 3) return false;
    const Double x = p[0], y = p[1], z = p[2];
    const Double L = std::sqrt(x * x + y * y + z * z);
    // Written as a negation so that a NaN length fails too. A zero length would divide by zero
    // below.
    if (!(L > 0.0) || !std::isfinite(L)) return false;
    if (axis == NULL) {
        // The part of the path in the x-z plane over its full length is the cosine of the
        // elevation: (0, 1, 1) gives 1 / 1.414 and thus 45 degrees. The cap at 1 keeps a rounding
        // excess from turning acos into NaN.
        const Double c = std::min(1.0, std::sqrt(x * x + z * z) / L);
        theta = std::acos(c) * 180.0 / kPi;
    } else {
        const std::vector<Double>& a = *axis;
        // Elements 3 to 5 hold the axis direction, of whatever length. The caller must have
        // checked that there are at least six elements.
        const Double na = std::sqrt(a[3] * a[3] + a[4] * a[4] + a[5] * a[5]);
        if (!(na > 0.0) || !std::isfinite(na)) return false;
        const Double c = std::max(-1.0, std::min(1.0, (x * a[3] + y * a[4] + z * a[5]) / L / na));
        const Double alpha = std::fabs(std::acos(c) * 180.0 / kPi);
        // Folds the angle to the axis into the distance from 90 degrees, so the sense of the axis
        // does not matter: alpha 60 and alpha 120 both give 30.
        theta = alpha > 90.0 ? alpha - 90.0 : 90.0 - alpha;
    }
    return std::isfinite(theta);
}

// Table files hold little-endian doubles whatever the host, hence the reversal on big-endian
// machines. Going through memcpy lets out point at an unaligned place in a row buffer.
void PutLE64(char* out, Double v) {
    unsigned char b[8];
    std::memcpy(b, &v, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    std::reverse(b, b + 8);
#endif
    std::memcpy(out, b, 8);
}

Double GetLE64(const char* in) {
    unsigned char b[8];
    std::memcpy(b, in, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    std::reverse(b, b + 8);
#endif
    Double v;
    std::memcpy(&v, b, 8);
    return v;
}

// The text of a header block: up to its first NUL.
std::string BlockText(const char* block, size_t got) {
    // The scan is bounded by got because a full or cut block may hold no NUL. A newline before the
    // NUL stays in the text.
    size_t n = 0;
    while (n < got && block[n] != '\0') ++n;
    return std::string(block, n);
}

// Work order for one pixel. The pointers are borrowed from the caller's matrix, so its containers
// must not be resized or freed while jobs exist. y is never NULL, x and e may be, and theta is not
// finite when usable is false.
struct PixelJob {
    std::vector<Double>* x;
    std::vector<Double>* y;
    std::vector<Double>* e;
    Double theta;
    bool usable;
};

}  // namespace

// The pointers start as NULL because Initialize frees whatever they hold before it sets them.
YxaDetectorEfficiencyCorrection::YxaDetectorEfficiencyCorrection() : _st(NULL), _MNG(NULL), _EffiApproxBox(NULL) {
    Initialize();
}

YxaDetectorEfficiencyCorrection::YxaDetectorEfficiencyCorrection(std::string detInfo, std::string detName,
                                                                 std::string xsecFile, std::string searchDir)
    : _st(NULL), _MNG(NULL), _EffiApproxBox(NULL) {
    // The order matters: the plain Initialize empties the path list, so it must come before
    // SetXmlPath, and the last call reads that list. Its result is dropped here; after a failure
    // _MNG is NULL and GetEfficiency returns 0.
    Initialize();
    SetXmlPath(searchDir);
    Initialize(detInfo, detName, xsecFile);
}

YxaDetectorEfficiencyCorrection::YxaDetectorEfficiencyCorrection(std::string approxDataFile)
    : _st(NULL), _MNG(NULL), _EffiApproxBox(NULL) {
    Initialize();
    if (!LoadApproximateData(approxDataFile)) {
        SayLine(_MessageTag + " Fails to load approximate data :" + approxDataFile);
    }
}

YxaDetectorEfficiencyCorrection::~YxaDetectorEfficiencyCorrection() {
    ClearMNG();
    _ClearApproxBox();
    delete _st;
}

// Returns the object to its blank state: managers, table, search paths and detector name all go,
// so paths must be added again before the next three-argument call.
bool YxaDetectorEfficiencyCorrection::Initialize() {
    ClearMNG();
    _ClearApproxBox();
    // The number of managers built later follows this value, and _CorrectMatrix starts from it
    // when it sizes its team.
    _NumOfMulTh = YxaGetNumOfMulTh();
    _XmlPathList.clear();
    _MessageTag = "YxaDetectorEfficiencyCorrection::";
    _DetName.clear();
    delete _st;
    _st = new StringTools();
    _EffiApproxLambdaOrigin = 0.0;
    _EffiApproxLambdaStep = 0.0;
    _EffiApproxThetaOrigin = 0.0;
    _EffiApproxThetaStep = 0.0;
    return true;
}

bool YxaDetectorEfficiencyCorrection::Initialize(std::string detInfo, std::string detName, std::string xsecFile) {
    // The name as given is tried first, then each search path in list order; the first that exists
    // wins. If none does, the name stays unchanged and the manager's own load decides.
    std::vector<std::string> detCandidates(1, detInfo);
    std::vector<std::string> xsCandidates(1, xsecFile);
    for (size_t i = 0; i < _XmlPathList.size(); ++i) {
        // The standard file name is filled in only when there is a search path. Without one an
        // empty name is passed on, which makes the manager use its default data.
        if (xsecFile.empty()) xsecFile = "NistXsectData.xml";
        detCandidates.push_back(_XmlPathList[i] + "/" + detInfo);
        xsCandidates.push_back(_XmlPathList[i] + "/" + xsecFile);
    }
    for (size_t i = 0; i < detCandidates.size(); ++i) {
        if (Exists(detCandidates[i])) {
            detInfo = detCandidates[i];
            break;
        }
    }
    if (!xsecFile.empty()) {
        for (size_t i = 0; i < xsCandidates.size(); ++i) {
            if (Exists(xsCandidates[i])) {
                xsecFile = xsCandidates[i];
                break;
            }
        }
    }
    // The old managers go before the new ones are tried, so a failed call leaves the object
    // without a model instead of with the previous detector.
    ClearMNG();
    // Every slot gets a manager that took both files and the detector, or
    // the object keeps none: a correction run by a team reaches each slot,
    // and a half-made list would correct some pixels with a manager that
    // never read its detector and leave others without one.
    std::vector<YxaScatAbsoBodyManager*>* made =
        new std::vector<YxaScatAbsoBodyManager*>(_NumOfMulTh, static_cast<YxaScatAbsoBodyManager*>(NULL));
    for (UInt4 i = 0; i < _NumOfMulTh; ++i) {
        YxaScatAbsoBodyManager* mng = new YxaScatAbsoBodyManager();
        (*made)[i] = mng;
        if (!mng->SetXmlInfoFile(detInfo, xsecFile) || !mng->SetDetName(detName)) {
            // Slot i is included because its manager was stored just before the failing calls.
            for (size_t k = 0; k <= i; ++k) delete (*made)[k];
            delete made;
            return false;
        }
    }
    _MNG = made;
    // Set only on success; MakeApproximateData writes this name into the first block of its file.
    _DetName = detName;
    return true;
}

void YxaDetectorEfficiencyCorrection::SetXmlPath(std::string path) {
    _XmlPathList.clear();
    _XmlPathList.push_back(path);
}

// Appends, whereas the single-path overload empties the list first. Paths already present keep
// their precedence.
void YxaDetectorEfficiencyCorrection::SetXmlPath(std::vector<std::string> paths) {
    _XmlPathList.insert(_XmlPathList.end(), paths.begin(), paths.end());
}

void YxaDetectorEfficiencyCorrection::AddXmlPath(std::string path) { _XmlPathList.push_back(path); }

// Setting _MNG to NULL at the end makes repeated calls harmless and tells the other methods that
// there is no model.
void YxaDetectorEfficiencyCorrection::ClearMNG() {
    if (_MNG == NULL) return;
    for (size_t i = 0; i < _MNG->size(); ++i) delete (*_MNG)[i];
    delete _MNG;
    _MNG = NULL;
}

// The counts are zeroed together with the table so that they always describe the box that is held.
void YxaDetectorEfficiencyCorrection::_ClearApproxBox() {
    delete _EffiApproxBox;
    _EffiApproxBox = NULL;
    _EffiApproxBoxRowNum = 0;
    _EffiApproxBoxColNum = 0;
}

// Takes Ef in meV and theta in degrees. It uses the manager of slot 0, which worker 0 also uses
// during a correction, so the two must not run at the same time.
Double YxaDetectorEfficiencyCorrection::GetEfficiency(Double Ef, Double theta) {
    if (_MNG == NULL || _MNG->empty() || (*_MNG)[0] == NULL) return 0.0;
    return (*_MNG)[0]->GetEfficiency(Ef, theta);
}

// Wavelength falls with the square root of energy: four times the energy gives half the
// wavelength. _CorrectMatrix repeats the constant part of this formula, so a change here has to be
// made there too.
Double YxaDetectorEfficiencyCorrection::EToLambda(Double E) const {
    return (2.0 * YXA_HBAR * YXA_PI / YXA_Mn) * 1.0e4 * std::sqrt(YXA_Mn / 2.0 * YXA_J2MEV * 1.0e12) / std::sqrt(E);
}

// Inverse of EToLambda with the same constants: wavelength to speed, then speed to kinetic energy.
// MakeApproximateData needs it to turn evenly spaced wavelengths back into energies.
Double YxaDetectorEfficiencyCorrection::LambdaToE(Double lambda) const {
    const Double v = 2.0 * YXA_HBAR * YXA_PI / YXA_Mn * 1.0e4 / lambda;
    return v * v * (YXA_Mn / 2.0 * YXA_J2MEV * 1.0e12);
}

Double YxaDetectorEfficiencyCorrection::_ApproxVal(Double lambda, Double v, Int4& code) const {
    // Position in rows, with a fraction. With origin 1.0 and step 0.5, lambda 1.75 gives u = 1.5,
    // halfway between rows 1 and 2.
    const Double u = (lambda - _EffiApproxLambdaOrigin) / _EffiApproxLambdaStep;
    // The negated form also rejects NaN, which an unusable Ef produces. The last row itself is
    // still in range.
    if (!(u >= 0.0 && u <= static_cast<Double>(_EffiApproxBoxRowNum - 1))) {
        code = -1;
        return -1.0;
    }
    if (!(v >= 0.0 && v <= static_cast<Double>(_EffiApproxBoxColNum - 1))) {
        code = -2;
        return -2.0;
    }
    const UInt4 i = static_cast<UInt4>(u);
    const UInt4 j = static_cast<UInt4>(v);
    const Double fu = u - i, fv = v - j;
    const Double* r0 = (*_EffiApproxBox)[i].data() + j;
    // Weight-0 terms are left out, so the last row or column reads nothing
    // beyond the table; an unfilled cell must not be blended into a
    // plausible-looking value.
    Double sum = 0.0;
    // The four weights add up to 1: fu = 0.25 and fv = 0.5 give 0.375, 0.375, 0.125 and 0.125.
    Double w = (1.0 - fu) * (1.0 - fv);
    if (w != 0.0) {
        // The comma expression sets code first and then returns kUnfilled.
        if (r0[0] < 0.0) return code = -100, kUnfilled;
        sum += w * r0[0];
    }
    w = (1.0 - fu) * fv;
    if (w != 0.0) {
        if (r0[1] < 0.0) return code = -100, kUnfilled;
        sum += w * r0[1];
    }
    if (fu != 0.0) {
        const Double* r1 = (*_EffiApproxBox)[i + 1].data() + j;
        w = fu * (1.0 - fv);
        if (w != 0.0) {
            if (r1[0] < 0.0) return code = -100, kUnfilled;
            sum += w * r1[0];
        }
        w = fu * fv;
        if (w != 0.0) {
            if (r1[1] < 0.0) return code = -100, kUnfilled;
            sum += w * r1[1];
        }
    }
    code = 0;
    return sum;
}

// Ef and theta serve the messages alone; the lookup uses lambda and v. Code -100 passes without a
// message. The three failure values are negative, so a caller can test for a result above zero.
Double YxaDetectorEfficiencyCorrection::_ApproxValReported(Double Ef, Double lambda, Double theta, Double v) const {
    Int4 code = 0;
    const Double value = _ApproxVal(lambda, v, code);
    if (code == -1) SayLine("GetEfficiencyApproximateVal : Out of range on given Ef = " + NumberText(Ef));
    if (code == -2) SayLine("GetEfficiencyApproximateVal : Out of range on given Theta = " + NumberText(theta));
    return value;
}

Double YxaDetectorEfficiencyCorrection::GetEfficiencyApproximateVal(Double Ef, Double theta) {
    if (_EffiApproxBox == NULL) {
        SayLine("GetEfficiencyApproximateVal : EffiApproxBox is empty");
        return 0.0;
    }
    // The angle is turned into a column position here, since _ApproxVal takes columns rather than
    // degrees.
    return _ApproxValReported(Ef, EToLambda(Ef), theta, (theta - _EffiApproxThetaOrigin) / _EffiApproxThetaStep);
}

void YxaDetectorEfficiencyCorrection::Execute(ElementContainerMatrix* ecm) { _CorrectMatrix(ecm, false); }

void YxaDetectorEfficiencyCorrection::ReplaceWithEfficiency(ElementContainerMatrix* ecm) { _CorrectMatrix(ecm, true); }

void YxaDetectorEfficiencyCorrection::_CorrectMatrix(ElementContainerMatrix* ecm, bool replace) {
    if (ecm == NULL) return;
    HeaderBase* mh = ecm->PutHeaderPointer();
    // Final energies below are Ei minus the energy transfer of the bin. A matrix without a header
    // counts as Ei = 0.
    const Double Ei = mh == NULL ? 0.0 : mh->PutDouble("Ei");
    if (replace && mh != NULL) mh->Add("isHistogram", static_cast<Int4>(0));

    // Header reads and their reports stay in the calling thread; the workers
    // touch only the vectors of their own pixels.
    std::vector<PixelJob> jobs;
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* arr = ecm->PutPointer(i);
        if (arr == NULL) continue;
        HeaderBase* ah = arr->PutHeaderPointer();
        std::vector<Double> axis;
        bool withAxis = false, axisUsable = true;
        // The tube axis is looked up only when dividing; in replace mode the angle is taken to the
        // horizontal plane.
        if (replace) {
            if (ah != NULL) ah->Add("isHistogram", static_cast<Int4>(0));
        } else if (ah != NULL && ah->CheckKey("DETPOSINFO") == 1) {
            axis = ah->PutDoubleVector("DETPOSINFO");
            withAxis = true;
            // An axis entry that is too short makes the pixels of this array unusable, so they are
            // masked instead of falling back to the horizontal plane.
            axisUsable = axis.size() >= 6;
        }
        for (UInt4 j = 0; j < arr->PutSize(); ++j) {
            ElementContainer* ec = arr->PutPointer(j);
            if (ec == NULL) continue;
            PixelJob job;
            job.y = ec->PutP(ec->PutYKey());
            if (job.y == NULL) continue;
            job.x = ec->PutP(ec->PutXKey());
            job.e = ec->PutP(ec->PutEKey());
            HeaderBase* ph = ec->PutHeaderPointer();
            std::vector<Double> pos;
            if (ph != NULL) pos = ph->PutDoubleVector("PixelPosition");
            // NaN stands for no angle. It fails the range test of the table and comes out of the
            // tube model as NaN again.
            job.theta = std::numeric_limits<Double>::quiet_NaN();
            job.usable = axisUsable && PixelTheta(pos, withAxis ? &axis : NULL, job.theta);
            jobs.push_back(job);
        }
    }

    const bool withTable = _EffiApproxBox != NULL;
    const bool withModel = _MNG != NULL && !_MNG->empty();
    UInt4 team = _NumOfMulTh == 0 ? 1 : _NumOfMulTh;
    // The thread number indexes _MNG below, so the team must not outnumber the managers.
    if (withModel && team > _MNG->size()) team = static_cast<UInt4>(_MNG->size());
    const Int8 numJobs = static_cast<Int8>(jobs.size());
    // lambda = kLambda / sqrt(Ef) is EToLambda's own arithmetic with its
    // constant part taken out of the bin loop.
    const Double kLambda =
        (2.0 * YXA_HBAR * YXA_PI / YXA_Mn) * 1.0e4 * std::sqrt(YXA_Mn / 2.0 * YXA_J2MEV * 1.0e12);

#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
    for (Int8 k = 0; k < numJobs; ++k) {
        const PixelJob& job = jobs[static_cast<size_t>(k)];
        // A manager changes its own state during a lookup, so each thread keeps to its slot. When
        // the loop runs serially the thread number is 0.
        YxaScatAbsoBodyManager* mng = withModel ? (*_MNG)[static_cast<size_t>(omp_get_thread_num())] : NULL;
        std::vector<Double>& Y = *job.y;
        const size_t n = Y.size();
        const std::vector<Double>* X = job.x;
        // One more x than y means bin edges, equal counts mean points. With neither, Ef stays NaN
        // and no efficiency is found.
        const bool hist = X != NULL && X->size() == n + 1;
        const bool point = X != NULL && X->size() == n;
        const Double v = withTable ? (job.theta - _EffiApproxThetaOrigin) / _EffiApproxThetaStep : 0.0;
        for (size_t b = 0; b < n; ++b) {
            Double Ef = std::numeric_limits<Double>::quiet_NaN();
            if (hist) {
                // The bin centre is the energy transfer: Ei = 50 with edges 10 and 12 gives Ef =
                // 39.
                Ef = Ei - ((*X)[b] + (*X)[b + 1]) / 2.0;
            } else if (point) {
                Ef = Ei - (*X)[b];
            }
            if (replace) {
                if (withTable) {
                    Y[b] = _ApproxValReported(Ef, kLambda / std::sqrt(Ef), job.theta, v);
                } else if (mng != NULL) {
                    // This v is the efficiency and hides the column position of the same name. A
                    // NaN from an integral that did not settle is stored as 0.
                    const Double v = mng->GetEfficiency(Ef, job.theta);
                    Y[b] = std::isfinite(v) ? v : 0.0;
                } else {
                    Y[b] = 0.0;
                }
                continue;
            }
            Double eff = 0.0;
            // NaN and energy transfers of Ei or more fail this test, so such bins go on to the
            // masking step.
            if (job.usable && Ef > 0.0) {
                if (withTable) eff = _ApproxValReported(Ef, kLambda / std::sqrt(Ef), job.theta, v);
                // The model steps in where the table gave no positive value, for example outside
                // its range, provided managers were set up.
                if (!(eff > 0.0) && mng != NULL) eff = mng->GetEfficiency(Ef, job.theta);
            }
            if (eff > 0.0 && std::isfinite(eff)) {
                const Double q = Y[b] / eff;
                // Guards against an infinite intensity or a quotient that overflows; Y is written
                // only once the result is known to be finite.
                if (std::isfinite(q)) {
                    Y[b] = q;
                    continue;
                }
            }
            if (job.e != NULL && b < job.e->size()) {
                Double& err = (*job.e)[b];
                // fabs keeps a bin masked when it is processed twice: 0.3 becomes -0.3 and stays
                // so, and 0 becomes -1e-32.
                err = err == 0.0 ? kMaskedZeroError : -std::fabs(err);
            }
        }
    }
}

// ---- approximate efficiency file ----------------------------------------------

bool YxaDetectorEfficiencyCorrection::MakeApproximateData(std::string path, Double Ef_min, Double Ef_max,
                                                          UInt4 Ef_num, Double th_min, Double th_max, UInt4 th_num) {
    // Needs a model whose detector was set, since both the values and the structure text come from
    // the manager of slot 0.
    if (_MNG == NULL || _MNG->empty() || (*_MNG)[0] == NULL) return false;
    YxaScatAbsoBodyManager* mng = (*_MNG)[0];
    const std::string structure = mng->PutDetectorStructureInfo();
    if (structure.empty()) return false;
    if (!(Ef_min < Ef_max)) {
        SayLine(_MessageTag + "MakeApproximateData : Ef_min>=Ef_max ");
        return false;
    }
    if (!(th_min < th_max)) {
        SayLine(_MessageTag + "MakeApproximateData : theta_min>=theta_max ");
        return false;
    }
    // Divisions plus one gives grid lines, so 100 divisions make 101 rows. Widening before the
    // addition keeps the largest count from wrapping to zero.
    const UInt8 rows = static_cast<UInt8>(Ef_num) + 1, cols = static_cast<UInt8>(th_num) + 1;
    if (Ef_num == 0 || th_num == 0 || rows * cols > kMaxCells) {
        SayLine(_MessageTag + "MakeApproximateData : wrong number of divisions (" + _st->UInt4ToString(Ef_num) +
                "," + _st->UInt4ToString(th_num) + ")");
        return false;
    }

    char name[kBlock], eblock[kBlock], tblock[kBlock], lblock[kBlock];
    std::memset(name, 0, kBlock);
    // A name longer than 63 characters is cut to fit, not refused; the loader reads past this
    // block without using it.
    if (std::snprintf(name, kBlock, "%s\n", _DetName.c_str()) < 0) {
        SayLine(_MessageTag + "MakeApproximateData : buf size of Detector Name (" + _DetName + ") is over ");
        return false;
    }
    std::memset(eblock, 0, kBlock);
    int r = std::snprintf(eblock, kBlock, "%g,%g,%d\n", Ef_min, Ef_max, static_cast<int>(Ef_num));
    if (r < 0 || r >= static_cast<int>(kBlock)) {
        SayLine(_MessageTag + "MakeApproximateData : buf size of Ef range is over ");
        return false;
    }
    std::memset(tblock, 0, kBlock);
    r = std::snprintf(tblock, kBlock, "%g,%g,%d\n", th_min, th_max, static_cast<int>(th_num));
    if (r < 0 || r >= static_cast<int>(kBlock)) {
        SayLine(_MessageTag + "MakeApproximateData : buf size of Theta range is over ");
        return false;
    }
    // Room for the text, its newline, a NUL and padding. L itself goes into the fourth block and
    // exactly L bytes follow, so a 200-character structure puts the table at byte 256 + 210 = 466.
    const size_t L = structure.size() + 10;
    std::memset(lblock, 0, kBlock);
    r = std::snprintf(lblock, kBlock, "%d\n", static_cast<int>(L));
    if (r < 0 || r >= static_cast<int>(kBlock)) {
        SayLine(_MessageTag + "MakeApproximateData : buf size of detectorStructureInfo size is over ");
        return false;
    }
    std::vector<char> text(L, '\0');
    r = std::snprintf(text.data(), L, "%s\n", structure.c_str());
    if (r < 0 || static_cast<size_t>(r) >= L) {
        SayLine(_MessageTag + "MakeApproximateData : buf size of detectorStructureInfo is over ");
        return false;
    }

    // Opening truncates, so it waits until the arguments and header blocks have passed their
    // checks; a refused call leaves an existing file untouched.
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    if (!out.is_open()) {
        SayLine(_MessageTag + "MakeApproximateData : cannot create " + path);
        return false;
    }
    // Row 0 is the shortest wavelength, that of Ef_max. With Ef_min 25, Ef_max 100 and four
    // divisions, the last wavelength is twice the first and the step is a quarter of the first.
    const Double lamHigh = EToLambda(Ef_max);
    const Double dlam = (EToLambda(Ef_min) - lamHigh) / Ef_num;
    const Double dth = (th_max - th_min) / th_num;
    bool ok = out.write(name, kBlock) && out.write(eblock, kBlock) && out.write(tblock, kBlock) &&
              out.write(lblock, kBlock) && out.write(text.data(), static_cast<std::streamsize>(L));
    std::vector<char> row(static_cast<size_t>(cols) * 8);
    for (UInt8 i = 0; ok && i < rows; ++i) {
        const Double Ef = LambdaToE(lamHigh + i * dlam);
        for (UInt8 j = 0; j < cols; ++j) PutLE64(&row[j * 8], mng->GetEfficiency(Ef, th_min + j * dth));
        ok = static_cast<bool>(out.write(row.data(), static_cast<std::streamsize>(row.size())));
    }
    if (ok) {
        // Buffered bytes may reach the disk only on close, so a write error can first show here.
        out.close();
        ok = !out.fail();
    }
    if (!ok) {
        SayLine(_MessageTag + "MakeApproximateData : fails to write  ");
        return false;
    }
    return true;
}

// The old table is dropped at once, so a failed load leaves none. The new box is attached only
// after the reading is done.
bool YxaDetectorEfficiencyCorrection::LoadApproximateData(std::string path) {
    _ClearApproxBox();
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in.is_open()) {
        SayLine(_MessageTag + "LoadApproximateData : file not found (" + path + ")");
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff fileSize = in.tellg();
    in.seekg(0, std::ios::beg);
    if (fileSize < 0) {
        SayLine(_MessageTag + "LoadApproximateData : file not found (" + path + ")");
        return false;
    }

    char block[kBlock];
    std::memset(block, 0, kBlock);
    in.read(block, kBlock);
    if (static_cast<size_t>(in.gcount()) < kBlock) SayLine(_MessageTag + "LoadApproximateData : retSize wrong");

    Double ranges[2][2] = {{0.0, 0.0}, {0.0, 0.0}};
    UInt4 nums[2] = {0, 0};
    const char* names[2] = {"ERROR : failed to get load_Ef range >> p.size() = ",
                            "ERROR : failed to get load_Th range >> p.size() = "};
    for (int k = 0; k < 2; ++k) {
        std::memset(block, 0, kBlock);
        in.read(block, kBlock);
        std::vector<std::string> p = _st->SplitString(BlockText(block, static_cast<size_t>(in.gcount())), ",", true);
        if (p.size() != 3) {
            SayLine(names[k] + _st->UInt4ToString(static_cast<UInt4>(p.size())));
            return false;
        }
        ranges[k][0] = _st->StringToDouble(p[0]);
        ranges[k][1] = _st->StringToDouble(p[1]);
        nums[k] = _st->StringToUInt4(p[2]);
    }
    // A zero count would divide by zero in the steps below, and the limit stops a damaged count
    // from causing a huge allocation.
    const UInt8 rows = static_cast<UInt8>(nums[0]) + 1, cols = static_cast<UInt8>(nums[1]) + 1;
    if (nums[0] == 0 || nums[1] == 0 || rows * cols > kMaxCells) {
        SayLine(_MessageTag + "LoadApproximateData : wrong number of divisions (" + _st->UInt4ToString(nums[0]) + "," +
                _st->UInt4ToString(nums[1]) + ")");
        return false;
    }
    std::memset(block, 0, kBlock);
    in.read(block, kBlock);
    const UInt4 L = _st->StringToUInt4(BlockText(block, static_cast<size_t>(in.gcount())));
    // L comes from the file, so it is checked against the real size before it is used as a seek
    // distance.
    if (static_cast<std::streamoff>(4 * kBlock) + static_cast<std::streamoff>(L) > fileSize) {
        SayLine(_MessageTag + "LoadApproximateData : the detector structure runs past the end of the file");
        return false;
    }
    in.clear();
    in.seekg(static_cast<std::streamoff>(4 * kBlock) + static_cast<std::streamoff>(L), std::ios::beg);

    // Cells start as kUnfilled, so those a short file does not reach are recognised by _ApproxVal
    // and not taken for zero efficiency.
    std::vector<std::vector<Double>>* box =
        new std::vector<std::vector<Double>>(static_cast<size_t>(rows), std::vector<Double>(cols, kUnfilled));
    std::vector<char> buf(static_cast<size_t>(cols) * 8);
    for (size_t i = 0; i < rows; ++i) {
        in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // Counts whole doubles only. With 11 columns a row has 88 bytes; if 60 arrive, 7 cells are
        // filled and 4 stay unfilled. The load still succeeds.
        const size_t got = static_cast<size_t>(in.gcount()) / 8;
        for (size_t j = 0; j < got; ++j) (*box)[i][j] = GetLE64(&buf[j * 8]);
        if (got < cols) SayLine(_MessageTag + "LoadApproximateData : false to read Effi Box");
    }
    _EffiApproxBox = box;
    _EffiApproxBoxRowNum = static_cast<UInt4>(rows);
    _EffiApproxBoxColNum = static_cast<UInt4>(cols);
    // Origin and step are rebuilt from the header with the writer's formula: ranges[0][1] is
    // Ef_max, the shortest wavelength.
    _EffiApproxLambdaOrigin = EToLambda(ranges[0][1]);
    _EffiApproxLambdaStep = (EToLambda(ranges[0][0]) - _EffiApproxLambdaOrigin) / nums[0];
    _EffiApproxThetaOrigin = ranges[1][0];
    _EffiApproxThetaStep = (ranges[1][1] - ranges[1][0]) / nums[1];
    return true;
}

std::vector<Double> YxaDetectorEfficiencyCorrection::PutApproximateDataRange(std::string path) {
    std::vector<Double> out;
    // A table already held is used and path is then ignored. Otherwise a given path is loaded and
    // stays loaded afterwards; failure returns an empty vector.
    if (_EffiApproxBox == NULL) {
        if (path.empty()) {
            SayLine("PutApproximateDataRange : EffiApproxBox is empty");
            return out;
        }
        if (!LoadApproximateData(path)) {
            SayLine("PutApproximateDataRange : given path is invalid. " + path);
            return out;
        }
    }
    const Double R = _EffiApproxBoxRowNum, C = _EffiApproxBoxColNum;
    out.push_back(LambdaToE(_EffiApproxLambdaOrigin + R * _EffiApproxLambdaStep));
    out.push_back(LambdaToE(_EffiApproxLambdaOrigin));
    out.push_back(R);
    out.push_back(_EffiApproxThetaOrigin);
    out.push_back(_EffiApproxThetaOrigin + C * _EffiApproxThetaStep);
    out.push_back(C);
    return out;
}
