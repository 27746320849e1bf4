/*
 * Divides the intensities of one bank by the detector efficiency at each bin's wavelength and each
 * pixel's angle to the tube. The efficiency comes from an approximation table, loaded by
 * LoadDataFile, or from the model objects in _MNG, set up by the Initialize overloads; at least
 * one of them has to be ready before Execute. Execute asks the table first and turns to the model
 * where the table gives nothing above 0. Bins left without a usable efficiency keep their
 * intensity and get a masked error.
 */
#include "smallangle/corrections/SASDetectorEfficiencyCorrection.hh"

#include "smallangle/corrections/SasMask.hh"
#include "reduction/binning/VelkarisUnitConverter.hh"
#include "reduction/detector/VelkarisAnaEnvironReader.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <omp.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace {

const Double kPi = 3.141592653589793;

// Building a std::string from NULL is undefined, so an unset variable becomes an empty string; the
// callers treat unset and empty alike.
std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v == NULL ? std::string() : std::string(v);
}

// |90 - angle to the tube axis| with an axis; else the angle out of the x-z
// plane. False for a position at the origin or not finite.
bool PixelTheta(const std::vector<Double>& p, const std::vector<Double>& t, bool withAxis, Double& theta) {
    if (p.size() < 3) return false;
    const Double L = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (!(L > 0.0) || !std::isfinite(L)) return false;
    if (withAxis) {
        const Double tl = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        if (!(tl > 0.0) || !std::isfinite(tl)) return false;
        // Rounding can push the cosine slightly past 1 for a pixel in line with the axis, and acos
        // would then return NaN.
        const Double c = std::max(-1.0, std::min(1.0, (p[0] * t[0] + p[1] * t[1] + p[2] * t[2]) / (L * tl)));
        // The outer fabs makes the direction of the axis irrelevant: angles of 45 and 135 degrees
        // both give 45, and a pixel square to the tube gives 0.
        theta = std::fabs(90.0 - std::fabs(std::acos(c) * 180.0 / kPi));
    } else {
        // The ratio cannot be negative, so only the upper end is clamped. For a tube along y this
        // agrees with the branch above: a pixel at (0, 1, 1) gives 45 either way.
        const Double c = std::min(1.0, std::sqrt(p[0] * p[0] + p[2] * p[2]) / L);
        theta = std::fabs(std::acos(c) * 180.0 / kPi);
    }
    return std::isfinite(theta);
}

std::string Number(Double v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

}  // namespace

SASDetectorEfficiencyCorrection::SASDetectorEfficiencyCorrection()
    : _SASMessageTag("SASDetectorEfficiencyCorrection::"), _SASNumOfMulTh(VelkarisGetNumOfMulTh()) {}

SASDetectorEfficiencyCorrection::SASDetectorEfficiencyCorrection(std::string detInfo, std::string xsecFile)
    : _SASMessageTag("SASDetectorEfficiencyCorrection::"), _SASNumOfMulTh(VelkarisGetNumOfMulTh()) {
    Initialize(detInfo, xsecFile);
}

SASDetectorEfficiencyCorrection::SASDetectorEfficiencyCorrection(UInt4 runNo, std::string xsecFile, UInt4 mode)
    : _SASMessageTag("SASDetectorEfficiencyCorrection::"), _SASNumOfMulTh(VelkarisGetNumOfMulTh()) {
    Initialize(runNo, xsecFile, mode);
}

// A single string names the approximation table, not the detector information, so no model is set
// up here.
SASDetectorEfficiencyCorrection::SASDetectorEfficiencyCorrection(std::string approxFile)
    : _SASMessageTag("SASDetectorEfficiencyCorrection::"), _SASNumOfMulTh(VelkarisGetNumOfMulTh()) {
    LoadDataFile(approxFile, "");
}

SASDetectorEfficiencyCorrection::~SASDetectorEfficiencyCorrection() {}

bool SASDetectorEfficiencyCorrection::Initialize(std::string detInfo, std::string xsecFile) {
    const std::string base = Env("VELKARIS_BASE_DIR");
    std::string user = Env("VELKARIS_USR_DIR");
    // HOME stands in when the user folder is not set; the base folder is used only together with
    // one of these.
    if (user.empty()) user = Env("HOME");
    std::vector<std::string> paths;
    if (user.empty()) {
        VelkarisWarning(_SASMessageTag + "Initialize > can not get Velkaris environment variables ");
    } else {
        // Whole paths: a long folder is never cut into another one.
        paths.push_back(user + "/" + VELKARISUSERPRIVXMLFILEPATH);
        if (!base.empty()) paths.push_back(base + "/" + VELKARISUSERPRIVXMLFILEPATH);
    }
    // Clearing first keeps paths of an earlier initialisation out of the new list.
    _XmlPathList.clear();
    SetXmlPath(paths);
    if (YxaDetectorEfficiencyCorrection::Initialize(detInfo, "", xsecFile)) return true;
    // A failed initialisation leaves managers that were never set up (or
    // none at all in later slots); Execute must not reach them.
    ClearMNG();
    return false;
}

bool SASDetectorEfficiencyCorrection::Initialize(UInt4 runNo, std::string xsecFile, UInt4 mode) {
    const std::string head = _SASMessageTag + "Initialize with RunNo : " + std::to_string(runNo) + " >> ";
    std::vector<std::string> files;
    {
        // The inner block ends the reader's life before the parameter file is loaded.
        VelkarisAnaEnvironReader reader(runNo, true);
        if (!reader._Status) {
            VelkarisError(head + "Failed to find environ_ana.xml ");
            return false;
        }
        files = reader.PutParamFiles(runNo, mode, true);
    }
    // The detector file is the second entry, so a list of one, or an empty second name, counts as
    // not found.
    if (files.size() < 2 || files[1].empty()) {
        VelkarisError(head + "Filed to find param files from runNo=" + std::to_string(runNo) +
                      " and mode No=" + std::to_string(mode));
        return false;
    }
    VelkarisMessage(head + "Found file = " + files[1]);
    return Initialize(files[1], xsecFile);
}

// An empty path means the file was not found; the present table is then not touched.
bool SASDetectorEfficiencyCorrection::LoadDataFile(std::string fileName, std::string folder) {
    const std::string path = FindParamFilePath(fileName, folder);
    if (path.empty()) return false;
    return LoadApproximateData(path);
}

// Single lookup in the table alone, without the model that Execute falls back on. The angle is
// converted to grid steps first: with origin 0 and step 0.5, theta 30 becomes 60. An out-of-range
// argument is reported on standard output, and the value from _ApproxVal is returned all the same.
Double SASDetectorEfficiencyCorrection::GetEfficiencyApproximateVal(Double lambda, Double theta) {
    if (_EffiApproxBox == NULL) {
        std::cout << "GetEfficiencyApproximateVal : EffiApproxBox is empty" << std::endl;
        return 0.0;
    }
    Int4 code = 0;
    const Double v = _ApproxVal(lambda, (theta - _EffiApproxThetaOrigin) / _EffiApproxThetaStep, code);
    if (code == -1) std::cout << "GetEfficiencyApproximateVal : Out of range on given lambda = " << Number(lambda) << std::endl;
    if (code == -2) std::cout << "GetEfficiencyApproximateVal : Out of range on given Theta = " << Number(theta) << std::endl;
    return v;
}

void SASDetectorEfficiencyCorrection::Execute(ElementContainerMatrix* ecm, UInt4 bankId) {
    if (ecm == NULL) return;
    const bool withTable = _EffiApproxBox != NULL;
    const bool withModel = _MNG != NULL && !_MNG->empty();
    int team = _SASNumOfMulTh == 0 ? 1 : static_cast<int>(_SASNumOfMulTh);
    // Each thread uses the model object at its own thread number, so more threads than objects
    // would index past _MNG.
    if (withModel && team > static_cast<int>(_MNG->size())) team = static_cast<int>(_MNG->size());
    VelkarisUnitConverter uc;
    const Double kE = uc.VtoLambda();
    for (UInt4 i = 0; i < ecm->PutSize(); ++i) {
        ElementContainerArray* arr = ecm->PutPointer(i);
        if (arr == NULL) continue;
        HeaderBase* ah = arr->PutHeaderPointer();
        // Arrays of other banks, or without a BANKID, are left alone.
        if (ah->CheckKey("BANKID") != 1 || ah->PutInt4("BANKID") != static_cast<Int4>(bankId)) continue;
        std::vector<Double> t(3, 0.0);
        bool withAxis = false;
        if (ah->CheckKey("DETPOSINFO") == 1) {
            const std::vector<Double> info = ah->PutDoubleVector("DETPOSINFO");
            // The tube axis is read from elements 3 to 5, so shorter vectors are ignored and the
            // angle is then taken from the x-z plane.
            if (info.size() >= 6) {
                t.assign(info.begin() + 3, info.begin() + 6);
                withAxis = true;
            }
        }
        for (UInt4 j = 0; j < arr->PutSize(); ++j) {
            ElementContainer* ec = arr->PutPointer(j);
            if (ec == NULL) continue;
            HeaderBase* ph = ec->PutHeaderPointer();
            if (ph->CheckKey("PixelPosition") != 1) continue;
            Double theta = 0.0;
            // A pixel without a usable angle is passed over whole: its values stay and its bins
            // are not masked.
            if (!PixelTheta(ph->PutDoubleVector("PixelPosition"), t, withAxis, theta)) continue;
            const std::vector<Double>* X = ec->PutP(ec->PutXKey());
            std::vector<Double>* Y = ec->PutP(ec->PutYKey());
            std::vector<Double>* E = ec->PutP(ec->PutEKey());
            // The loop reads X at each index of Y, so X may be longer, as with bin edges, but not
            // shorter. With edges the efficiency is that of the bin's first edge.
            if (X == NULL || Y == NULL || X->size() < Y->size()) continue;
            const Int4 n = static_cast<Int4>(Y->size());
            // The angle is the same for all bins of a pixel, so its grid position is worked out
            // once, outside the loop.
            const Double v = withTable ? (theta - _EffiApproxThetaOrigin) / _EffiApproxThetaStep : 0.0;
#pragma omp parallel for schedule(static) num_threads(team) if (team > 1)
            for (Int4 b = 0; b < n; ++b) {
                // The X values are used as wavelengths, so the matrix has to be in lambda before
                // Execute is called.
                const Double lambda = (*X)[b];
                Double eff = 0.0;
                if (withTable) {
                    Int4 code = 0;
                    eff = _ApproxVal(lambda, v, code);
                }
                // Written as a negation so that a NaN from the table also leads to the model.
                if (!(eff > 0.0) && withModel) {
                    const Double vel = kE / lambda;
                    // The objects are not shared between threads; the limit on team above keeps
                    // this index valid.
                    eff = (*_MNG)[static_cast<size_t>(omp_get_thread_num())]->GetEfficiency(uc.VtoE(vel), theta);
                }
                // The quotient is formed before the test: an efficiency of 0 gives infinity or NaN
                // here, and the checks on eff and q then keep it out of Y.
                const Double q = (*Y)[b] / eff;
                if (eff > 0.0 && std::isfinite(eff) && std::isfinite(q)) {
                    (*Y)[b] = q;
                } else if (E != NULL && static_cast<size_t>(b) < E->size()) {
                    (*E)[b] = SasMaskedError((*E)[b]);
                }
            }
        }
    }
}
