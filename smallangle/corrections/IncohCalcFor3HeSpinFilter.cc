/*
 * Separates two matrices, up and down, into coherent and incoherent parts and, on request, into
 * nsf and sf. Execute checks its inputs before it touches an output, prepares the attenuation
 * exponent and beam polarisation per wavelength bin, and solves each bin on its own with SolveBin.
 * The output pixels are built from the up pixels with new values and errors. The polarisation
 * table, _A, _PPlus and _PMinus must be set before Execute, while _Pval chooses between two sets
 * of formulas.
 */
#include "smallangle/corrections/IncohCalcFor3HeSpinFilter.hh"

#include "smallangle/corrections/P0LambdaCorrection.hh"
#include "smallangle/corrections/SasPolarizationTable.hh"
#include "reduction/environment/VelkarisEnvironment.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <cmath>
#include <iostream>

namespace {

const Double kPi = 3.141592653589793;

struct Parts {
    Double coh, ecoh, inc, einc, nsf, ensf, sf, esf;
};

// One bin of the filter equations. x: the attenuation exponent on the
// pixel's path; P: the beam polarisation.
inline Parts SolveBin(Double Iu, Double su, Double Id, Double sd, Double x, Double P, Double pp, Double pm,
                      Double pval) {
    Parts r;
    const Double Q = std::exp(x);
    const Double Cp = std::cosh(x * pp), Sp = std::sinh(x * pp);
    if (pval != 0.0) {
        const Double Cm = std::cosh(x * pm), Sm = std::sinh(x * pm);
        // By the addition theorem D = 2 P sinh(x (pp + pm)), so it vanishes for P = 0 or x = 0,
        // and Finite then rejects the bin. For P = 1 the coefficients become a1 = exp(x pm), a2 =
        // -exp(-x pp), b1 = -exp(-x pm) and b2 = exp(x pp).
        const Double D = 2.0 * P * (Sp * Cm + Cp * Sm);
        const Double a1 = Cm + P * Sm, a2 = P * Sp - Cp;
        const Double b1 = P * Sm - Cm, b2 = Cp + P * Sp;
        r.nsf = Q * (Iu * a1 + Id * a2) / D;
        r.ensf = (Q / D) * std::sqrt((su * a1) * (su * a1) + (sd * a2) * (sd * a2));
        r.sf = Q * (Iu * b1 + Id * b2) / D;
        r.esf = (Q / D) * std::sqrt((su * b1) * (su * b1) + (sd * b2) * (sd * b2));
        // pval = 1 gives w = 0, so coh is nsf and inc is sf; pval = 2/3 gives w = 0.5 and inc =
        // 1.5 sf.
        const Double w = (1.0 - pval) / pval;
        r.coh = r.nsf - w * r.sf;
        r.ecoh = std::sqrt(r.ensf * r.ensf + w * w * r.esf * r.esf);
        r.inc = r.sf / pval;
        r.einc = r.esf / pval;
    } else {
        // Gives the same coh and inc as the branch above with pm = pp and pval = 2/3, where D
        // becomes 4 P Cp Sp and w = 1/2 turns the 4 into 8. The errors can differ, because here su
        // and sd go through the combined coefficients instead of through nsf and sf.
        const Double K = Q / (8.0 * P * Cp * Sp);
        const Double a1 = 3.0 * Cp + P * Sp, a2 = P * Sp - 3.0 * Cp;
        const Double b1 = P * Sp - Cp, b2 = P * Sp + Cp;
        r.coh = K * (Iu * a1 + Id * a2);
        r.ecoh = K * std::sqrt((su * a1) * (su * a1) + (sd * a2) * (sd * a2));
        r.inc = 3.0 * K * (Iu * b1 + Id * b2);
        r.einc = 3.0 * K * std::sqrt((su * b1) * (su * b1) + (sd * b2) * (sd * b2));
        // Finite tests all eight fields, so the four unused ones need a defined value.
        r.nsf = r.ensf = r.sf = r.esf = 0.0;
    }
    return r;
}

bool Finite(const Parts& r) {
    return std::isfinite(r.coh) && std::isfinite(r.ecoh) && std::isfinite(r.inc) && std::isfinite(r.einc) &&
           std::isfinite(r.nsf) && std::isfinite(r.ensf) && std::isfinite(r.sf) && std::isfinite(r.esf);
}

}  // namespace

// Zero stands for not set: in _A, _PPlus and _PMinus it makes Execute refuse, in _Pval it selects
// the formulas without pval.
IncohCalcFor3HeSpinFilter::IncohCalcFor3HeSpinFilter()
    : _NumOfMulTh(VelkarisGetNumOfMulTh()),
      _MessageTag("IncohCalcFor3HeSpinFilter::"),
      _A(0.0),
      _PPlus(0.0),
      _PMinus(0.0),
      _Pval(0.0),
      _AngleFlag(true),
      _Up(NULL),
      _Down(NULL) {}

IncohCalcFor3HeSpinFilter::IncohCalcFor3HeSpinFilter(ElementContainerMatrix* up, ElementContainerMatrix* down,
                                                     Double A, Double pPlus, Double pMinus, bool angleFlag)
    : _NumOfMulTh(VelkarisGetNumOfMulTh()),
      _MessageTag("IncohCalcFor3HeSpinFilter::"),
      _A(A),
      _PPlus(pPlus),
      _PMinus(pMinus),
      _Pval(0.0),
      _AngleFlag(angleFlag),
      _Up(up),
      _Down(down) {}

IncohCalcFor3HeSpinFilter::~IncohCalcFor3HeSpinFilter() {}

void IncohCalcFor3HeSpinFilter::SetData(ElementContainerMatrix* up, ElementContainerMatrix* down) {
    _Up = up;
    _Down = down;
}

bool IncohCalcFor3HeSpinFilter::SetPolarizationTable(std::string fileName) {
    return SasSetPolarizationTable(_MessageTag, fileName, _PolLambda, _Pol);
}

bool IncohCalcFor3HeSpinFilter::SetMultiScatPval(Double p) {
    // The negation makes NaN fail too. On failure the earlier value stays, and since 0 is refused
    // this setter cannot return to the formulas without pval.
    if (!(p > 0.0 && p <= 1.0)) {
        VelkarisError(_MessageTag + "SetMultiScatPval >> over range Pval ( 0.0 < Pval <= 1.0 )");
        return false;
    }
    _Pval = p;
    return true;
}

bool IncohCalcFor3HeSpinFilter::Execute(ElementContainerMatrix* coh, ElementContainerMatrix* inc,
                                        ElementContainerMatrix* nsf, ElementContainerMatrix* sf) {
    std::cout << "#[solveni 200625] IncohCalcFor3HeSpinFilter::Ececute "
              << (_AngleFlag ? "_isAbsCorrby2theta = true" : "_isAbsCorrby2theta = false") << std::endl;
    if (_PolLambda.empty()) {
        VelkarisError(_MessageTag + "Execute >> Not read polarization table. Do SetPolarizationTable.");
        return false;
    }
    // _PMinus must be non-zero even when _Pval is unset and SolveBin ignores it.
    if (_A == 0.0 || _PPlus == 0.0 || _PMinus == 0.0) {
        VelkarisError(_MessageTag + "Execute >> Not set A or He pressure. Do SetAval or SetHePressure.");
        return false;
    }
    if (_Up == NULL || _Down == NULL) {
        VelkarisError(_MessageTag + "Execute >> Not set data. Do SetData.");
        return false;
    }
    ElementContainer* first = SasFirstPixel(_Up);
    if (first == NULL || first->PutP("Lamb") == NULL) {
        VelkarisError(_MessageTag + "Execute >> Given data is invalid.");
        return false;
    }
    if (!SasSameStructure(_Up, _Down) || coh == NULL || inc == NULL) {
        VelkarisError(_MessageTag + "Execute >> up and down data differ in structure, or an output is missing.");
        return false;
    }
    const std::vector<Double> lamb = *first->PutP("Lamb");
    for (UInt4 i = 0; i < _Up->PutSize(); ++i) {
        ElementContainerArray* a = _Up->PutPointer(i);
        for (UInt4 j = 0; j < a->PutSize(); ++j) {
            ElementContainer* ec = a->PutPointer(j);
            // expo has one entry per wavelength of the first pixel and is indexed by bin, so a
            // longer pixel would read past its end; a shorter one uses the first entries.
            if (ec->PutP(ec->PutYKey())->size() > lamb.size()) {
                VelkarisError(_MessageTag + "Execute >> Given data is invalid.");
                return false;
            }
        }
    }
    const std::vector<Double> P = SasPolarizationVector(_Up, _PolLambda, _Pol);
    std::vector<Double> expo(lamb.size());
    for (size_t i = 0; i < lamb.size(); ++i) expo[i] = _A * lamb[i];

    const int team = _NumOfMulTh == 0 ? 1 : static_cast<int>(_NumOfMulTh);
    const bool general = _Pval > 0.0;
    // nsf and sf are filled only as a pair and only with pval set; otherwise they stay untouched.
    const bool four = general && nsf != NULL && sf != NULL;
    ElementContainerMatrix* outs[4] = {coh, inc, four ? nsf : NULL, four ? sf : NULL};
    for (ElementContainerMatrix* o : outs) {
        if (o == NULL) continue;
        o->InputHeader(_Up->PutHeader());
        o->Allocate(_Up->PutSize());
    }
    size_t masked = 0;
    for (UInt4 i = 0; i < _Up->PutSize(); ++i) {
        ElementContainerArray* ua = _Up->PutPointer(i);
        ElementContainerArray* da = _Down->PutPointer(i);
        ElementContainerArray* na[4] = {NULL, NULL, NULL, NULL};
        for (int o = 0; o < 4; ++o) {
            if (outs[o] == NULL) continue;
            na[o] = new ElementContainerArray(ua->PutHeader());
            na[o]->Allocate(ua->PutSize());
        }
        for (UInt4 j = 0; j < ua->PutSize(); ++j) {
            ElementContainer* up = ua->PutPointer(j);
            ElementContainer* dn = da->PutPointer(j);
            const Double theta = _AngleFlag ? up->PutHeaderPointer()->PutDouble("PolarAngle") : 0.0;
            const Double cosT = _AngleFlag ? std::cos(theta / 180.0 * kPi) : 1.0;
            const std::vector<Double>& Iu = *up->PutP(up->PutYKey());
            const std::vector<Double>& Su = *up->PutP(up->PutEKey());
            const std::vector<Double>& Id = *dn->PutP(dn->PutYKey());
            const std::vector<Double>& Sd = *dn->PutP(dn->PutEKey());
            const size_t len = Iu.size();
            // The index order is that of outs: coh, inc, nsf, sf. All four are filled even when
            // two are wanted, and the missing outputs are skipped when storing.
            std::vector<Double> v[4], e[4];
            for (int o = 0; o < 4; ++o) {
                v[o].assign(len, 0.0);
                e[o].assign(len, 0.0);
            }
            // Each k writes only its own elements and masked is summed by the reduction, so the
            // threads do not write to the same element.
            const Int4 n = static_cast<Int4>(len);
#pragma omp parallel for schedule(static) num_threads(team) reduction(+ : masked)
            for (Int4 k = 0; k < n; ++k) {
                // With _A = 0.1 and a wavelength of 6, expo is 0.6; at a PolarAngle of 60 degrees
                // cosT is 0.5 and x doubles to 1.2.
                const Double x = _AngleFlag ? expo[k] / cosT : expo[k];
                const Double Pk = P[k];
                const Parts r = SolveBin(Iu[k], Su[k], Id[k], Sd[k], x, Pk, _PPlus, _PMinus, general ? _Pval : 0.0);
                // v keeps the zeros from assign, so a rejected bin reads 0 with error -1 in each
                // output and is counted once, not once per output.
                if (Pk == 0.0 || !Finite(r)) {
                    for (int o = 0; o < 4; ++o) e[o][k] = -1.0;
                    ++masked;
                    continue;
                }
                v[0][k] = r.coh;
                e[0][k] = r.ecoh;
                v[1][k] = r.inc;
                e[1][k] = r.einc;
                v[2][k] = r.nsf;
                e[2][k] = r.ensf;
                v[3][k] = r.sf;
                e[3][k] = r.esf;
            }
            for (int o = 0; o < 4; ++o)
                if (na[o] != NULL) na[o]->Set(j, SasPixelWith(up, v[o], e[o]));
        }
        for (int o = 0; o < 4; ++o)
            if (outs[o] != NULL) outs[o]->Set(i, na[o]);
    }
    if (masked > 0)
        VelkarisWarning(_MessageTag + "Execute >> " + std::to_string(masked) +
                        " bins outside the polarization table are set to 0 with error -1");
    return true;
}
