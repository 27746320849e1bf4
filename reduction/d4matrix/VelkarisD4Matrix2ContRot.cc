// Continuous-rotation imports: every case of a run measured while the
// sample turned becomes the record of its angle, the cases reduced side by
// side by one team, each case's container matrix living only while its
// record is made.
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"

#include "core/CppToPython.hh"
#include "reduction/conversion/VelkarisEventDataConverterNodrik.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/monitor/VelkarisEventDataMonitorNodrik.hh"
#include "reduction/projection/VelkarisSqeCalc2.hh"
#include "reduction/steps/VelkarisDetectorEfficiencyCorrection.hh"
#include "reduction/steps/VelkarisReductionInEla.hh"
#include "reduction/steps/VelkarisSetMask.hh"

#include <exception>
#include <memory>
#include <set>

namespace {

// Only a header that carries MASKED with a non-zero value shuts its data out; a null header or an
// absent key counts as unmasked.
bool Unmasked(HeaderBase* hh) {
    return hh == nullptr || hh->CheckKey("MASKED") != 1 || hh->PutInt4("MASKED") == 0;
}

// Keeps the converter's case team open while the import's team runs, and
// closes it however the import leaves.
class CaseTeam {
public:
    // The constructor only stores the pointer. The caller opens the team itself, because the two
    // imports open it with different calls, while the closing call is the same for both.
    explicit CaseTeam(VelkarisEventDataConverterNodrik* c) : _c(c) {}
    ~CaseTeam() { _c->EndCaseTeam(); }
    CaseTeam(const CaseTeam&) = delete;
    CaseTeam& operator=(const CaseTeam&) = delete;

private:
    VelkarisEventDataConverterNodrik* _c;
};

const char* const kNoEfficiency = "ImportEcmsContRot >> Detector Efficiency correction is not done.";

}  // namespace

// Corrects one case in place. The bits of reductCase pick the steps: 8 for dHWCorrect, 4 for
// NormBySolidAngle, 2 for KiKfCorrect and 1 for NormByKickers. With 9, for example, dHWCorrect
// runs and then NormByKickers; with 0 the efficiency step and CalcPhi still run.
void VelkarisD4Matrix2::_ReduceCase(ElementContainerMatrix* ecm, const std::string& detEffi, UInt4 reductCase,
                                    Double normFactor) const {
    {
        // An efficiency file that does not load costs only a warning, and the case goes on without
        // that correction. The inner block ends the life of effi before the reduction object is
        // made.
        VelkarisDetectorEfficiencyCorrection effi;
        if (effi.LoadDataFile(detEffi, ""))
            effi.Execute(ecm);
        else
            VelkarisWarning(_MessageTag + kNoEfficiency);
    }
    // A fixed order, whatever the order of the bits.
    VelkarisReductionInEla red(ecm);
    red.CalcPhi(0.0, 0.0, 0.0);
    if (reductCase & 8) red.dHWCorrect();
    if (reductCase & 4) red.NormBySolidAngle(0.0, 0.0);
    if (reductCase & 2) red.KiKfCorrect();
    if (reductCase & 1) red.NormByKickers(normFactor);
}

// Returns -1 only for a null converter or for lists of different length. A case that fails later
// is logged and gets no record, and the result is still 0, so callers must not read 0 as proof
// that every case was stored.
Int4 VelkarisD4Matrix2::ImportEcmsContRot(VelkarisEventDataConverterNodrik* EDC, std::vector<UInt4> CaseId,
                                          std::vector<Double> Phi, std::vector<Double> Kickers, std::string maskfile,
                                          Double dOmega, Double normFactor, std::string detEffi, UInt4 reductCase) {
    (void)dOmega;
    const std::string tag = _MessageTag + "ImportEcmsContRot >> ";
    if (EDC == nullptr) {
        VelkarisError(tag + "no event-data converter is given");
        return -1;
    }
    if (CaseId.size() != Phi.size()) {
        VelkarisError(tag + "CaseId and Phi must have the same length");
        return -1;
    }
    const UInt4 n = VelkarisGetNumOfMulTh();
    _NumOfMulTh = n;
    // The records are laid out before the threads start, one for each angle, so the team does not
    // begin on an unsized matrix.
    AllocateD4MatPseudoOnLine(static_cast<UInt4>(Phi.size()));

    EDC->BeginCaseTeam();
    // Declared after the team is open and before the loop, so EndCaseTeam runs once the loop has
    // joined, or when an exception leaves the function.
    CaseTeam team(EDC);
    // The count is signed to match the signed loop index. OpenMP needs a positive thread count,
    // hence the fall-back to 1 when n is not positive.
    const Int8 cases = static_cast<Int8>(CaseId.size());
#pragma omp parallel for schedule(static) num_threads(n > 0 ? n : 1)
    for (Int8 i = 0; i < cases; ++i) {
        const UInt4 c = CaseId[static_cast<size_t>(i)];
        const Double ang = Phi[static_cast<size_t>(i)];
        // Each pass owns its container, so no two threads share one, and it is freed at the end of
        // the pass even when a step throws.
        std::unique_ptr<ElementContainerMatrix> ecm(new ElementContainerMatrix());
        // An exception must not leave an OpenMP loop body, or the program ends. The catch
        // therefore has to stay inside the loop, and one failed case does not stop the others.
        try {
            EDC->SetElementContainerMatrix(ecm.get(), c);
            // Kickers is indexed by case id, not by loop position, and its entry 0 is not read.
            // Case 3 takes Kickers[3], so the list needs at least four entries for it; if it is
            // shorter, nothing is written here.
            if (c != 0 && c < Kickers.size()) _Put(ecm->PutHeaderPointer(), VELKARIS_KEY_HEAD_KICKERCOUNT, Kickers[c]);
            if (!maskfile.empty()) {
                VelkarisSetMask mask(ecm.get(), maskfile);
                mask.Execute();
            }
            _ReduceCase(ecm.get(), detEffi, reductCase, normFactor);
            // The label is the position in the list counted from 1, not the case id: with ids 7
            // and 9 the labels are "1" and "2".
            const std::string label = _st->UInt4ToString(static_cast<UInt4>(i + 1));
            std::string why;
            D4MatOne* rec = _MakeRecord(ecm.get(), ang, label, why);
            if (rec == nullptr)
                VelkarisError(tag + "case " + _st->UInt4ToString(c) + ": " + why);
            else
                _StoreRecord(rec, ang, label, false);
        } catch (const std::exception& e) {
            VelkarisError(tag + "case " + _st->UInt4ToString(c) + ": " + e.what());
        }
    }
    return 0;
}

bool VelkarisD4Matrix2::ImportEcmsContRot(VelkarisEventDataConverterNodrik* EDC, PyObject* CaseId, PyObject* Phi,
                                          PyObject* Kickers, std::string maskfile, Double dOmega, Double normFactor,
                                          std::string detEffi, UInt4 reductCase) {
    if (!CppToPython::IsList(CaseId) || !CppToPython::IsList(Phi) || !CppToPython::IsList(Kickers)) {
        VelkarisError(_MessageTag + "ImportEcms >> arguments must be python-list");
        return false;
    }
    // The lists become plain vectors while the interpreter lock is still held, so this must stay
    // ahead of the unlocking below.
    CppToPython conv;
    const std::vector<UInt4> ids = conv.ListToUInt4Vector(CaseId);
    const std::vector<Double> angles = conv.ListToDoubleVector(Phi);
    const std::vector<Double> kickers = conv.ListToDoubleVector(Kickers);
    // The cases are reduced without the interpreter lock: nothing below
    // touches a Python object.
    CppToPythonUnlocked unlocked;
    const Int4 r = ImportEcmsContRot(EDC, ids, angles, kickers, maskfile, dOmega, normFactor, detEffi, reductCase);
    return r == 0;
}

// Works like ImportEcmsContRot but takes the data through the monitor and puts each case in the
// slot of its id. The angle still goes by position: the first id in CaseId gets Phi[0], whatever
// that id is.
Int4 VelkarisD4Matrix2::ImportEcmsContRotPseudoOnLine(VelkarisEventDataMonitorNodrik* EDC, std::vector<UInt4> CaseId,
                                                      std::vector<Double> Phi, std::string maskfile, Double dOmega,
                                                      Double normFactor, std::string detEffi, bool isRefresh,
                                                      UInt4 reductCase) {
    (void)dOmega;
    const std::string tag = _MessageTag + "ImportEcmsContRot >> ";
    // ImportEcmContRot needs this key for each case, so its absence ends the import before any
    // record is dropped or any case is read.
    if (_HH->CheckKey("ProjectionAxes") != 1) {
        VelkarisError(tag + "ProjectionAxes is not set.");
        return -1;
    }
    VelkarisEventDataConverterNodrik* conv = EDC == nullptr ? nullptr : EDC->PutVelkarisEventDataConverterNodrik();
    if (conv == nullptr) {
        VelkarisError(tag + "no event-data monitor with its converter is given");
        return -1;
    }
    // Phi may be longer than CaseId. On a refresh its length sets the number of slots, so ten
    // angles with ids 1, 2 and 3 give ten slots.
    if (CaseId.size() > Phi.size()) {
        VelkarisError(tag + "every case needs its angle in Phi");
        return -1;
    }
    // Each case writes the slot of its id: ids must name distinct slots.
    const size_t slots = isRefresh ? Phi.size() : _D4mat->PutSize();
    // Distinct ids let the threads replace records without a lock, since no two of them touch the
    // same pointer. Id 0 is refused because the slot index is the id minus one.
    std::set<UInt4> seen;
    for (UInt4 c : CaseId) {
        if (c == 0 || c > slots || !seen.insert(c).second) {
            VelkarisError(tag + "case id " + _st->UInt4ToString(c) + " names no record slot or is repeated");
            return -1;
        }
    }
    const UInt4 n = VelkarisGetNumOfMulTh();
    _NumOfMulTh = n;
    // Without a refresh the present records stay, and only those named in CaseId can be replaced.
    if (isRefresh) AllocateD4MatPseudoOnLine(static_cast<UInt4>(Phi.size()));

    conv->BeginPseudOnLineCaseTeam(999999);
    CaseTeam team(conv);
    const Int8 cases = static_cast<Int8>(CaseId.size());
#pragma omp parallel for schedule(static) num_threads(n > 0 ? n : 1)
    for (Int8 i = 0; i < cases; ++i) {
        const UInt4 c = CaseId[static_cast<size_t>(i)];
        std::unique_ptr<ElementContainerMatrix> ecm(new ElementContainerMatrix());
        try {
            conv->SetElementContainerMatrixForPseudOnLineMon(ecm.get(), c, 999999);
            EDC->SetMeasTimeSliced(ecm->PutHeaderPointer());
            EDC->SetKickers(ecm->PutHeaderPointer(), c);
            {
                // The mask step runs here even when maskfile is empty, whereas ImportEcmsContRot
                // skips it then.
                VelkarisSetMask mask(ecm.get(), maskfile);
                mask.Execute();
            }
            _ReduceCase(ecm.get(), detEffi, reductCase, normFactor);
            ImportEcmContRot(ecm.get(), c, Phi[static_cast<size_t>(i)], 15);
        } catch (const std::exception& e) {
            VelkarisError(tag + "case " + _st->UInt4ToString(c) + ": " + e.what());
        }
    }
    return 0;
}

// Projects one case and puts the result in slot caseId - 1. Of reductCase only bit 8 is read here.
// A return of false leaves the slot as it was.
bool VelkarisD4Matrix2::ImportEcmContRot(ElementContainerMatrix* ecm, UInt4 caseId, Double ang, UInt4 reductCase) {
    const std::string tag = _MessageTag + "ImportEcmContRot >> ";
    if (ecm == nullptr) return false;
    if (caseId == 0 || caseId > _D4mat->PutSize()) {
        VelkarisError(tag + "no slot for case " + std::to_string(caseId));
        return false;
    }
    if (_HH->CheckKey("ProjectionAxes") != 1) {
        VelkarisError(tag + "ProjectionAxes is not set.");
        return false;
    }
    SetCrystalParametersFromInnerHead(ecm, ang);
    if (reductCase & 8) {
        VelkarisReductionInEla red(ecm);
        red.dHWCorrect();
    }
    VelkarisSqeCalc2 calc;
    calc.SetTarget(ecm);
    calc.Projection(_HH->PutDoubleVector("ProjectionAxes"));
    std::vector<Float> v[4], in, er;
    const char* keys[4] = {"Vx", "Vy", "Vz", "Vw"};
    for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
        ElementContainerArray* eca = ecm->PutPointer(a);
        if (eca == nullptr || !Unmasked(eca->PutHeaderPointer())) continue;
        for (UInt4 s = 0; s < eca->PutSize(); ++s) {
            ElementContainer* ec = eca->PutPointer(s);
            if (ec == nullptr || !Unmasked(ec->PutHeaderPointer())) continue;
            if (ec->CheckKey("Intensity") != 1 || ec->CheckKey("Error") != 1) continue;
            const std::vector<Double> y = ec->Put("Intensity"), e = ec->Put("Error");
            std::vector<Double> c[4];
            // All lengths are checked before the first push, so the six output vectors stay
            // equally long and one index means the same point in each of them.
            bool ok = e.size() >= y.size();
            for (int r = 0; r < 4 && ok; ++r) {
                ok = ec->CheckKey(keys[r]) == 1;
                if (ok) c[r] = ec->Put(keys[r]);
                ok = ok && c[r].size() >= y.size();
            }
            if (!ok) continue;  // a pixel the projection left out
            for (size_t j = 0; j < y.size(); ++j) {
                for (int r = 0; r < 4; ++r) v[r].push_back(static_cast<Float>(c[r][j]));
                in.push_back(static_cast<Float>(y[j]));
                er.push_back(static_cast<Float>(e[j]));
            }
        }
    }
    D4MatOne* rec = new D4MatOne();
    *rec->_HH = *ecm->PutHeaderPointer();
    _Put(rec->_HH, D4MatOne::D4MAT2LABEL, std::to_string(caseId));
    // Swapping hands the buffers to the record without copying the points.
    rec->Vx->swap(v[0]);
    rec->Vy->swap(v[1]);
    rec->Vz->swap(v[2]);
    rec->Vw->swap(v[3]);
    rec->Intensity->swap(in);
    rec->Error->swap(er);
    // Energy is filled with zeros just to match the length of Intensity.
    rec->Energy->assign(rec->Intensity->size(), 0.0f);
    // The old record goes only now that the new one is complete, so an exception in an earlier
    // step leaves the slot with its former record.
    delete (*_D4mat->data)[caseId - 1];
    (*_D4mat->data)[caseId - 1] = rec;
    return true;
}
