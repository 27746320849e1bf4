// Records back to container matrices, corrected intensities into a record,
// and the virtual matrix of planned rotation angles.
#include "reduction/d4matrix/VelkarisD4Matrix2.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <cmath>
#include <iostream>

namespace {

const Double kPiDeg = 3.141592653589793;

// Turns distance and the two angles, in radians, into x, y, z with z along the polar axis. A
// distance of 2 with a polar angle of 0 gives (0, 0, 2).
std::vector<Double> PixelPosition(const D4MatOne* r, UInt4 i) {
    const Float L = (*r->L2)[i];
    const Float sP = std::sin((*r->PolarAngles)[i]), cP = std::cos((*r->PolarAngles)[i]);
    const Float sA = std::sin((*r->AzimAngles)[i]), cA = std::cos((*r->AzimAngles)[i]);
    return {static_cast<Double>(L * sP * cA), static_cast<Double>(L * sP * sA), static_cast<Double>(L * cP)};
}

// Radians to degrees: about 1.5708 becomes 90.
Double Deg(Float rad) { return static_cast<Double>(rad) / kPiDeg * 180.0; }

// Every per-pixel vector the exports read holds p values.
bool PixelVectorsHold(const D4MatOne* r, size_t p, bool widths, bool efs) {
    // Polar angle, azimuth and distance are needed in both geometries, while widths and EFs are
    // asked for only by the branch that reads them.
    if (r->PolarAngles->size() < p || r->AzimAngles->size() < p || r->L2->size() < p) return false;
    if (widths && (r->PolarAnglesW->size() < p || r->AzimAnglesW->size() < p)) return false;
    if (efs && r->EFs->size() < p) return false;
    return true;
}

}  // namespace

// Writes one record as a single array with one spectrum per pixel. The index counts from 0. The
// checks all come before ecm is touched, so a refused export leaves it unchanged.
bool VelkarisD4Matrix2::ExportDataAsEcm(ElementContainerMatrix* ecm, UInt4 index) {
    if (ecm == nullptr) return false;
    if (index >= _D4mat->PutSize() || (*_D4mat->data)[index] == nullptr) {
        VelkarisError(_MessageTag + "ExportDataAsEcm : Too large the given index.");
        return false;
    }
    D4MatOne* r = (*_D4mat->data)[index];
    const size_t p = r->L2->size();
    const size_t n = r->Energy->size();
    // The number of pixels comes from the length of L2, and the energies are shared out evenly
    // among them: 12 energies and 3 pixels give 4 points each. Pixel i then starts at i * b.
    const size_t b = p == 0 ? 0 : n / p;
    // The geometry is read off the record itself: angle widths for each polar angle mean direct
    // geometry, otherwise EFs must be there.
    const bool direct = r->PolarAnglesW->size() == r->PolarAngles->size();
    // Two points per pixel is the minimum because the bin width is taken from the first two
    // energies. A record without pixels passes and gives an empty array.
    if (p > 0 && (b < 2 || r->Intensity->size() < n || r->Error->size() < n ||
                  !PixelVectorsHold(r, p, direct, !direct))) {
        VelkarisError(_MessageTag + "ExportDataAsEcm : every pixel needs two points or more and its angles.");
        return false;
    }
    ecm->PutHeaderPointer()->InputString(r->_HH->DumpToString());
    ecm->Allocate(1);
    ElementContainerArray* eca = new ElementContainerArray();
    eca->Allocate(static_cast<UInt4>(p));
    for (size_t i = 0; i < p; ++i) {
        const size_t k = i * b;
        ElementContainer* ec = new ElementContainer();
        ec->AddToHeader("PixelPosition", PixelPosition(r, static_cast<UInt4>(i)));
        if (direct) {
            ec->AddToHeader("PixelPolarAngle", std::vector<Double>{Deg((*r->PolarAngles)[i]), Deg((*r->PolarAnglesW)[i])});
            ec->AddToHeader("PixelAzimAngle", std::vector<Double>{Deg((*r->AzimAngles)[i]), Deg((*r->AzimAnglesW)[i])});
        } else {
            ec->AddToHeader("Ef", static_cast<Double>((*r->EFs)[i]));
            ec->AddToHeader("PolarAngle", static_cast<Double>((*r->PolarAngles)[i]));
            ec->AddToHeader("AzimAngle", static_cast<Double>((*r->AzimAngles)[i]));
        }
        const Float* e = r->Energy->data() + k;
        // The stored energies are bin centres, and half of the first step is applied to all of
        // them, so the edges are right only for evenly spaced points. Centres 1, 3, 5 give h = 1
        // and edges 0, 2, 4, 6.
        const Double h = static_cast<Double>(e[1] - e[0]) * 0.5;
        std::vector<Double> x(b + 1), y(b), er(b);
        x[0] = static_cast<Double>(e[0]) - h;
        for (size_t j = 0; j < b; ++j) {
            x[j + 1] = static_cast<Double>(e[j]) + h;
            y[j] = (*r->Intensity)[k + j];
            er[j] = (*r->Error)[k + j];
        }
        ec->Add("EnergyTransfer", x, "meV");
        ec->Add("Intensity", y, "arb. unit");
        ec->Add("Error", er, "arb. unit");
        ec->SetKeys("EnergyTransfer", "Intensity", "Error");
        eca->Set(static_cast<UInt4>(i), ec);
    }
    ecm->Set(0, eca);
    return true;
}

// Unlike ExportDataAsEcm, this takes the pixel count from the record's header and the geometry
// from isDirectGeometry. It also needs record 0, whose header serves for each export.
bool VelkarisD4Matrix2::ExportEcmFromStepByStep(ElementContainerMatrix* ecm, UInt4 index) {
    if (ecm == nullptr || index >= _D4mat->PutSize()) return false;
    D4MatOne* r = (*_D4mat->data)[index];
    D4MatOne* first = (*_D4mat->data)[0];
    if (r == nullptr || first == nullptr) return false;
    // An absent or non-positive pixel count leaves p at 0, and the export then succeeds with an
    // empty array.
    Int4 pi = 0;
    if (r->_HH->CheckKey(D4MatOne::D4MAT2NUMOFPIXELS) == 1) pi = r->_HH->PutInt4(D4MatOne::D4MAT2NUMOFPIXELS);
    const size_t p = pi > 0 ? static_cast<size_t>(pi) : 0;
    const size_t n = r->Energy->size();
    const size_t b = p == 0 ? 0 : n / p;
    const bool direct = isDirectGeometry;
    if (p > 0 && (b < 2 || r->Intensity->size() < n || r->Error->size() < n ||
                  !PixelVectorsHold(r, p, direct, !direct))) {
        VelkarisError(_MessageTag + "ExportEcmFromStepByStep : every pixel needs two points or more and its angles.");
        return false;
    }
    ecm->InputHeader(*first->_HH);
    ecm->Allocate(1);
    ElementContainerArray* eca = new ElementContainerArray();
    eca->Allocate(static_cast<UInt4>(p));
    // One set of edges, built from the first pixel's energies, serves all spectra, so the pixels
    // must share their energy points.
    std::vector<Float> x;
    if (p > 0) {
        const Float* e = r->Energy->data();
        x.resize(b + 1);
        // Inner edges lie halfway between neighbouring centres, and the outer ones half a step
        // beyond the ends, so uneven spacing is allowed. Centres 1, 2, 4 give edges 0.5, 1.5, 3,
        // 5.
        x[0] = static_cast<Float>(static_cast<Double>(e[0]) + static_cast<Double>(e[1] - e[0]) * (-0.5));
        for (size_t j = 1; j < b; ++j) x[j] = (e[j - 1] + e[j]) * 0.5f;
        x[b] = static_cast<Float>(static_cast<Double>(e[b - 1]) + static_cast<Double>(e[b - 1] - e[b - 2]) * 0.5);
    }
    for (size_t i = 0; i < p; ++i) {
        const size_t k = i * b;
        ElementContainer* ec = new ElementContainer();
        std::vector<Double> y(b), er(b);
        for (size_t j = 0; j < b; ++j) {
            y[j] = (*r->Intensity)[k + j];
            er[j] = (*r->Error)[k + j];
        }
        ec->Add("Energy", x, "meV");
        ec->Add("Intensity", y, "counts");
        ec->Add("Error", er, "counts");
        ec->SetKeys("Energy", "Intensity", "Error");
        ec->AddToHeader("MASKED", Int4(0));
        ec->AddToHeader("NormByBinWidth", Int4(1));
        // Outside direct geometry no widths are read, and the second entry of both angle pairs
        // stays at 1.0.
        Double wP = 1.0, wA = 1.0;
        if (direct) {
            wP = Deg((*r->PolarAnglesW)[i]);
            wA = Deg((*r->AzimAnglesW)[i]);
        } else {
            ec->AddToHeader("PolarAngle", Deg((*r->PolarAngles)[i]));
            ec->AddToHeader("AzimAngle", Deg((*r->AzimAngles)[i]));
            ec->AddToHeader("Ef", static_cast<Double>((*r->EFs)[i]));
        }
        ec->AddToHeader("PixelPosition", PixelPosition(r, static_cast<UInt4>(i)));
        ec->AddToHeader("PixelPolarAngle", std::vector<Double>{Deg((*r->PolarAngles)[i]), wP});
        ec->AddToHeader("PixelAzimAngle", std::vector<Double>{Deg((*r->AzimAngles)[i]), wA});
        eca->Set(static_cast<UInt4>(i), ec);
    }
    ecm->Set(0, eca);
    // The header copied from record 0 carries that record's angle, so the angle of the exported
    // record has to be written over it. A record without one gets 0.
    const Double ang = r->_HH->CheckKey(D4MatOne::D4MAT2ANGLE) == 1 ? r->_HH->PutDouble(D4MatOne::D4MAT2ANGLE) : 0.0;
    _Put(ecm->PutHeaderPointer(), D4MatOne::D4MAT2ANGLE, ang);
    return true;
}

// Overwrites Intensity and Error in storage order and leaves the coordinates alone. Values are
// matched by position only, so ecm must list its spectra in the order of the record. Masked
// spectra are not skipped and take up their places too.
bool VelkarisD4Matrix2::ReplaceIntensityWithEcm(ElementContainerMatrix* ecm, UInt4 index) {
    if (ecm == nullptr) return false;
    if (index >= _D4mat->PutSize() || (*_D4mat->data)[index] == nullptr) {
        VelkarisError(_MessageTag + "ImportIntensityFromEcm : Too large the given index.");
        return false;
    }
    D4MatOne* r = (*_D4mat->data)[index];
    // Checked whole before the first value changes.
    size_t total = 0;
    for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
        ElementContainerArray* eca = ecm->PutPointer(a);
        if (eca == nullptr) continue;
        for (UInt4 s = 0; s < eca->PutSize(); ++s) {
            ElementContainer* ec = eca->PutPointer(s);
            if (ec == nullptr) continue;
            if (ec->CheckKey("Intensity") != 1 || ec->CheckKey("Error") != 1 ||
                ec->PutSize("Error") < ec->PutSize("Intensity")) {
                VelkarisError(_MessageTag + "ReplaceIntensityWithEcm : every spectrum needs Intensity and Error.");
                return false;
            }
            total += ec->PutSize("Intensity");
        }
    }
    // Fewer values than the record holds are accepted, and the rest of the record then keeps its
    // old numbers.
    if (total > r->Intensity->size() || total > r->Error->size()) {
        VelkarisError(_MessageTag + "ReplaceIntensityWithEcm : more values than the record holds.");
        return false;
    }
    size_t k = 0;
    // This pass must skip the same null entries as the counting pass, or the checked total would
    // no longer cover what is written.
    for (UInt4 a = 0; a < ecm->PutSize(); ++a) {
        ElementContainerArray* eca = ecm->PutPointer(a);
        if (eca == nullptr) continue;
        for (UInt4 s = 0; s < eca->PutSize(); ++s) {
            ElementContainer* ec = eca->PutPointer(s);
            if (ec == nullptr) continue;
            const std::vector<Double> y = ec->Put("Intensity");
            const std::vector<Double> e = ec->Put("Error");
            for (size_t j = 0; j < y.size(); ++j) {
                (*r->Intensity)[k + j] = static_cast<Float>(y[j]);
                (*r->Error)[k + j] = static_cast<Float>(e[j]);
            }
            // k is where the next spectrum starts: after one of 4 values and one of 3 it stands at
            // 7.
            k += y.size();
        }
    }
    return true;
}

// Replaces all records with one per planned angle. Spare labels are ignored, while too few are
// refused before anything changes.
bool VelkarisD4Matrix2::MakeVirtualD4Mat2(ElementContainerMatrix* ecm, std::vector<Double> angles,
                                          std::vector<std::string> labels) {
    if (ecm == nullptr || angles.empty() || labels.size() < angles.size()) {
        VelkarisError(_MessageTag + "MakeVirtualD4Mat2 : needs an angle and a label for each angle.");
        return false;
    }
    // The first record is built before anything is discarded.
    std::string why;
    // This record is only a trial: if ecm cannot be turned into one, the function returns with the
    // present records still in place. It is deleted, and the import below builds the one that is
    // kept.
    D4MatOne* rec = _MakeRecord(ecm, angles[0], labels[0], why);
    if (rec == nullptr) {
        VelkarisError(_MessageTag + "MakeVirtualD4Mat2 : " + why);
        return false;
    }
    delete rec;
    ResetD4mat();
    ImportEcmStepByStep(ecm, angles[0], labels[0], true);
    // The import's own result is not looked at, so the presence of the first record is what shows
    // that it worked.
    if (_D4mat->PutSize() == 0 || (*_D4mat->data)[0] == nullptr) return false;
    D4MatOne* first = (*_D4mat->data)[0];
    for (size_t i = 1; i < angles.size(); ++i) {
        std::cout << i << "/" << angles.size() - 1 << std::endl;
        // The further records start as copies of the first, and only label and angle are set anew,
        // so the container is converted once for all the angles that follow.
        D4MatOne* copy = new D4MatOne(*first);
        _Put(copy->_HH, D4MatOne::D4MAT2LABEL, labels[i]);
        _Put(copy->_HH, D4MatOne::D4MAT2ANGLE, angles[i]);
        _D4mat->data->push_back(copy);
    }
    return true;
}
