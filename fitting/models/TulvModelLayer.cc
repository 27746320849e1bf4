/*
 * Computes how a neutron wave passes through one layer, as a 4x4 matrix coupling the two spin
 * states. GetWavenumber derives a wavenumber for each spin state from the scattering length
 * densities, and GetMatrix combines these with the width and angle. Values are read from the
 * parameters on each call, so changes take effect at once.
 */
#include "fitting/models/TulvModelLayer.hh"

#include <cmath>
#include <stdexcept>

static const Double kFourPi = 12.566370614359172;

TulvModelLayer::TulvModelLayer(TulvModel* m) : model(m) {
    if (m == nullptr) throw std::invalid_argument("TulvModelLayer::TulvModelLayer(TulvModel*): no model");
    TulvModelParamSet* s = model->GetParamSet();
    width = s->NewParam("layer_width");
    sldReal = s->NewParam("real_part_of_SLD");
    // Without a multiplier or offset, a density of 2e-6 appears to a fit as 20, closer in size to
    // other parameters.
    sldReal->SetScale(1e-7);
    sldImag = s->NewParam("imaginary_part_of_SLD");
    sldImag->SetScale(1e-7);
    sldMagReal = s->NewParam("real_part_of_magnetic_SLD");
    sldMagReal->SetScale(1e-7);
    sldMagImag = s->NewParam("imaginary_part_of_magnetic_SLD");
    sldMagImag->SetScale(1e-7);
    angle = s->NewParam("");
}

TulvModelLayer::~TulvModelLayer() {
    TulvModelParamSet* s = model->GetParamSet();
    s->DeleteParam(width);
    s->DeleteParam(sldReal);
    s->DeleteParam(sldImag);
    s->DeleteParam(sldMagReal);
    s->DeleteParam(sldMagImag);
    s->DeleteParam(angle);
}

void TulvModelLayer::GetWavenumber(Double kz, Complex& kplus, Complex& kminus) const {
    const Complex rho = GetSLD();
    const Complex rhom = GetSLD_mag();
    const Complex k2(kz * kz, 0.0);
    // Below the critical edge the root is imaginary. For kz = 0.01, a density of 2e-6 and no
    // magnetic part, k is about 0.00865.
    kplus = std::sqrt(k2 - kFourPi * (rho + rhom));
    kminus = std::sqrt(k2 - kFourPi * (rho - rhom));
}

void TulvModelLayer::GetMatrix(Double kz, Complex M[4][4]) const {
    Complex kp, km;
    GetWavenumber(kz, kp, km);
    const Double d = width->GetVal();
    const Double th = angle->GetVal() * M_PI / 180.0;
    const Double c = std::cos(th);
    // A and B are the squared cosine and sine of half the angle and add up to 1. At angle 0, B and
    // s2 vanish and the matrix splits into two independent 2x2 blocks.
    const Double A = (1.0 + c) / 2.0, B = (1.0 - c) / 2.0, s2 = std::sin(th) / 2.0;
    const Complex Cp = std::cos(kp * d), Sp = std::sin(kp * d);
    const Complex Cm = std::cos(km * d), Sm = std::sin(km * d);
    // sin(kd)/k tends to d as k tends to 0 (a layer exactly at its edge).
    const Complex SpK = (kp == Complex(0.0)) ? Complex(d) : Sp / kp;
    const Complex SmK = (km == Complex(0.0)) ? Complex(d) : Sm / km;
    // Rows and columns hold the value and derivative of one spin state, then those of the other.
    // The terms are even in k, so the sign of the root does not matter, and a zero width gives the
    // identity.
    M[0][0] = A * Cp + B * Cm;
    M[0][1] = A * SpK + B * SmK;
    M[0][2] = -s2 * (Cp - Cm);
    M[0][3] = -s2 * (SpK - SmK);
    M[1][0] = -A * kp * Sp - B * km * Sm;
    M[1][1] = M[0][0];
    M[1][2] = s2 * (kp * Sp - km * Sm);
    M[1][3] = M[0][2];
    M[2][0] = M[0][2];
    M[2][1] = M[0][3];
    M[2][2] = B * Cp + A * Cm;
    M[2][3] = B * SpK + A * SmK;
    M[3][0] = M[1][2];
    M[3][1] = M[0][2];
    M[3][2] = -B * kp * Sp - A * km * Sm;
    M[3][3] = M[2][2];
}

void TulvModelLayer::GetMatrix(Double kz, gsl_matrix_complex* out) const {
    // A null or too small matrix is left unwritten; in a larger one only the top left 4x4 part is
    // set.
    if (out == nullptr || out->size1 < 4 || out->size2 < 4) return;
    Complex M[4][4];
    GetMatrix(kz, M);
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < 4; ++j) gsl_matrix_complex_set(out, i, j, Complex2gsl(M[i][j]));
}

gsl_complex TulvModelLayer::Complex2gsl(Complex c) {
    gsl_complex g;
    GSL_SET_COMPLEX(&g, c.real(), c.imag());
    return g;
}
