/*
 * Computes the polarised reflectivity of a layer stack with 4x4 transfer matrices and loads or
 * saves the model as XML. eval writes the fit values into the shared parameter set, then ReflectAt
 * calls smeared, which averages CalcReflectionAt over the Q resolution, and applies scale and
 * background. R holds four intensities, up-up, up-down, down-up and down-down, and the later steps
 * rely on that order. The fill path does the same per bin without setting parameters. Layer 0 is
 * the medium the beam comes from and the last layer the substrate, so a result needs at least two
 * layers.
 */
#include "fitting/models/TulvModelSpecular.hh"

#include "fitting/models/OptrellMxml.hh"

#include <gsl/gsl_complex_math.h>
#include <gsl/gsl_linalg.h>
#include <gsl/gsl_permutation.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

struct XmlDoc {
    mxml_node_t* node;
    explicit XmlDoc(mxml_node_t* n) : node(n) {}
    ~XmlDoc() {
        if (node) mxmlDelete(node);
    }
};

// Spin code of a polarisation word by its first two letters: -1 down, 0
// unpolarised, 1 up; recognised is false for any other text.
Int4 spinCode(const char* text, bool& recognised) {
    recognised = true;
    if (text == nullptr) return 0;
    const char a = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    // The second letter is read only when the first is not the terminator, so an empty string is
    // not read past its end.
    const char b = a ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[1]))) : 0;
    if (a == 'd' && b == 'o') return -1;
    if (a == 'u' && b == 'n') return 0;
    if (a == 'u' && b == 'p') return 1;
    recognised = false;
    std::printf("unknown keyword for polarization value: %s\n", text);
    std::fflush(stdout);
    return 0;
}

// C must not be A or B: its entries are written while rows and columns of both are still being
// read.
void mul4(const Complex A[4][4], const Complex B[4][4], Complex C[4][4]) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) C[i][j] = A[i][0] * B[0][j] + A[i][1] * B[1][j] + A[i][2] * B[2][j] + A[i][3] * B[3][j];
}

// Both tables are indexed by the polarization code and must keep the same order: code 5 is written
// as incident down, reflected up.
const char* const kIncident[7] = {"unpol", "up", "up", "up", "down", "down", "down"};
const char* const kReflected[7] = {"unpol", "up", "down", "unpol", "down", "up", "unpol"};

}  // namespace

TulvModelSpecular::TulvModelSpecular()
    : TulvModel(), TulvFuncBase("TulvModelSpecular", "specular", 0), deltaQ(0.0), polarization(0), logOutput(0) {
    scaleFactor = paramSet->NewParam("scale_factor");
    scaleFactor->SetVal(1.0);
    scaleFactor->SetScale(0.01);
    background = paramSet->NewParam("background");
    background->SetVal(0.0);
    background->SetScale(1e-5);
}

TulvModelSpecular::~TulvModelSpecular() { deleteLayers(); }

void TulvModelSpecular::deleteLayers() {
    for (TulvModelLayer* l : layers) delete l;
    layers.clear();
}

// Every call overwrites the fitted parameters in the set, and a p shorter than the number of fit
// groups throws. The logarithm is natural, so 1e-6 becomes about -13.8; r at or below 0 is
// returned as it is.
Double TulvModelSpecular::eval(const Double x, const std::vector<Double>& p) {
    paramSet->SetParamValues(std::vector<Double>(p));
    const Double r = ReflectAt(x);
    if (logOutput != 0 && r > 0.0) return std::log(r);
    return r;
}

Double TulvModelSpecular::der1st(const Double, const std::vector<Double>&) {
    say("TulvModelSpecular::der1st is not implemented");
    return std::numeric_limits<Double>::max();
}

Double TulvModelSpecular::der2nd(const Double, const std::vector<Double>&) {
    say("TulvModelSpecular::der2nd is not implemented");
    return std::numeric_limits<Double>::max();
}

std::vector<Double> TulvModelSpecular::gradient(const Double, const std::vector<Double>&) {
    say("TulvModelSpecular::gradient is not implemented");
    return std::vector<Double>();
}

// The pointer form ignores null and cannot check the length; the vector form throws when it is too
// short.
void TulvModelSpecular::SetFitParam(const Double* values) { paramSet->SetParamValues(values); }
void TulvModelSpecular::SetFitParam(std::vector<Double> values) { paramSet->SetParamValues(values); }
std::vector<Double> TulvModelSpecular::GetParamVals() { return paramSet->GetParamValues(); }
std::vector<Double> TulvModelSpecular::GetUpperVals() { return paramSet->GetUpperValues(); }
std::vector<Double> TulvModelSpecular::GetLowerVals() { return paramSet->GetLowerValues(); }

// R and T each receive four squared amplitudes, indexed 2 * incident spin + outgoing spin. With
// fewer than two layers they are left untouched, so smeared clears its R buffer before each call.
void TulvModelSpecular::CalcReflectionAt(Double kz, Double* R, Double* T) {
    const size_t n = layers.size();
    if (n < 2) {
        say("Error: number of layer < 2");
        return;
    }
    // The 4x4 products are written out: GSL's general product costs more
    // than the arithmetic on matrices this small.
    Complex P[4][4] = {}, M[4][4], Tm[4][4];
    for (int i = 0; i < 4; ++i) P[i][i] = 1.0;
    Double c = 0.0;
    // Layer 0 has no matrix here; it enters only through its wavenumbers. The last layer is
    // propagated too, so its width counts in c.
    for (size_t i = 1; i < n; ++i) {
        layers[i]->GetMatrix(kz, M);
        // Multiplying from the left lets layer 1 act first: three layers give P = M2 M1. The
        // product goes through Tm because mul4 cannot work in place.
        mul4(M, P, Tm);
        c += layers[i]->GetWidth();
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b) P[a][b] = Tm[a][b];
    }
    Complex k0p, k0m, ksp, ksm;
    layers[0]->GetWavenumber(kz, k0p, k0m);
    layers[n - 1]->GetWavenumber(kz, ksp, ksm);
    const Complex I(0.0, 1.0);
    const Complex Ep = std::exp(I * ksp * c), Em = std::exp(I * ksm * c);

    // The zeros matter: each transmitted column is assigned in just two rows, and the other two
    // must stay 0.
    double sdata[32] = {0.0};
    gsl_matrix_complex_view S = gsl_matrix_complex_view_array(sdata, 4, 4);
    for (size_t j = 0; j < 4; ++j) {
        gsl_matrix_complex_set(&S.matrix, j, 0, Complex2gsl(I * k0p * P[j][1] - P[j][0]));
        gsl_matrix_complex_set(&S.matrix, j, 2, Complex2gsl(I * k0m * P[j][3] - P[j][2]));
    }
    gsl_matrix_complex_set(&S.matrix, 0, 1, Complex2gsl(Ep));
    gsl_matrix_complex_set(&S.matrix, 1, 1, Complex2gsl(I * ksp * Ep));
    gsl_matrix_complex_set(&S.matrix, 2, 3, Complex2gsl(Em));
    gsl_matrix_complex_set(&S.matrix, 3, 3, Complex2gsl(I * ksm * Em));

    size_t pdata[4];
    gsl_permutation perm = {4, pdata};
    int signum = 0;
    // Overwrites S with its factors, which both spin solves below reuse.
    gsl_linalg_complex_LU_decomp(&S.matrix, &perm, &signum);
    // A singular system (E+- underflowing beneath a thick substrate, kz = 0
    // over an empty substrate) gives zeros: GSL's solver would report it
    // through the process-wide error handler.
    bool singular = false;
    for (size_t j = 0; j < 4; ++j) {
        const gsl_complex d = gsl_matrix_complex_get(&S.matrix, j, j);
        // A pivot that is exactly zero, infinite or NaN marks the system singular. NaN compares
        // unequal to 0 and slips through the first test, hence the isfinite checks.
        if (!(GSL_REAL(d) != 0.0 || GSL_IMAG(d) != 0.0) || !std::isfinite(GSL_REAL(d)) || !std::isfinite(GSL_IMAG(d)))
            singular = true;
    }
    if (singular) {
        for (int i = 0; i < 4; ++i) R[i] = T[i] = 0.0;
        return;
    }
    double bdata[8], xdata[8];
    gsl_vector_complex_view b = gsl_vector_complex_view_array(bdata, 4);
    gsl_vector_complex_view x = gsl_vector_complex_view_array(xdata, 4);
    for (int spin = 0; spin < 2; ++spin) {
        const Complex k0 = spin == 0 ? k0p : k0m;
        const int c0 = spin == 0 ? 0 : 2;
        for (size_t j = 0; j < 4; ++j)
            gsl_vector_complex_set(&b.vector, j, Complex2gsl(P[j][c0] + I * k0 * P[j][c0 + 1]));
        gsl_linalg_complex_LU_solve(&S.matrix, &perm, &b.vector, &x.vector);
        // For spin 1, o is 2: R[2] is the flipped and R[3] the unflipped intensity, because x
        // keeps the first spin's amplitudes in 0 and 1.
        const int o = spin * 2;
        R[o + 0] = gsl_complex_abs2(gsl_vector_complex_get(&x.vector, 0));
        R[o + 1] = gsl_complex_abs2(gsl_vector_complex_get(&x.vector, 2));
        T[o + 0] = gsl_complex_abs2(gsl_vector_complex_get(&x.vector, 1));
        T[o + 1] = gsl_complex_abs2(gsl_vector_complex_get(&x.vector, 3));
    }
}

// Fails only for an empty stack. A single layer still returns true, with R all zero, since
// CalcReflectionAt then writes nothing.
bool TulvModelSpecular::smeared(Double Q, Double R[4]) {
    for (int i = 0; i < 4; ++i) R[i] = 0.0;
    if (layers.empty()) {
        say("No layer");
        return false;
    }
    Double sum[4] = {0.0, 0.0, 0.0, 0.0}, W = 0.0, r[4], t[4];
    // deltaQ is a relative width: Q = 0.1 with deltaQ = 0.05 gives sigma = 0.005.
    const Double sigma = Q * deltaQ;
    if (sigma > 0.0) {
        // Nine points half a sigma apart cover two sigma each way, 0.09 to 0.11 in that case.
        for (int k = -4; k <= 4; ++k) {
            const Double q = Q + k * sigma / 2.0;
            // Points at negative q are dropped; dividing by the sum of the weights actually used
            // keeps the average normalised.
            if (q < 0.0) continue;
            const Double w = (0.3989422804014327 / sigma) * std::exp(-(q - Q) * (q - Q) / (2.0 * sigma * sigma));
            for (int i = 0; i < 4; ++i) r[i] = 0.0;
            CalcReflectionAt(q / 2.0, r, t);
            for (int i = 0; i < 4; ++i) sum[i] += w * r[i];
            W += w;
        }
    } else if (Q >= 0.0) {
        for (int i = 0; i < 4; ++i) r[i] = 0.0;
        CalcReflectionAt(Q / 2.0, r, t);
        for (int i = 0; i < 4; ++i) sum[i] += r[i];
        W = 1.0;
    }
    // W stays 0 when no point was evaluated, for instance with negative Q and deltaQ 0; the test
    // then avoids 0/0.
    for (int i = 0; i < 4; ++i) R[i] = W > 0.0 ? sum[i] / W : sum[i];
    return true;
}

Double TulvModelSpecular::ReflectAt(Double Q) {
    Double R[4];
    if (!smeared(Q, R)) return 0.0;
    Double v = 0.0;
    switch (polarization) {
    // Summed over outgoing spins and averaged over the two incident ones: R = 0.5, 0.1, 0.1, 0.3
    // gives 0.5.
    case UnPol2UnPol: v = (R[0] + R[1] + R[2] + R[3]) / 2.0; break;
    case UpPol2UpPol: v = R[0]; break;
    case UpPol2DownPol: v = R[1]; break;
    case UpPol2UnPol: v = R[0] + R[1]; break;
    case DownPol2DownPol: v = R[3]; break;
    case DownPol2UpPol: v = R[2]; break;
    case DownPol2UnPol: v = R[2] + R[3]; break;
    default: v = 0.0; break;
    }
    return v * scaleFactor->GetVal() + background->GetVal();
}

// type is the number of curves wanted, independent of polarization: 1 gives the unpolarised
// intensity, 2 the totals for up and down incidence, 3 up-up, down-down and up-down in that order.
// Other types and an empty stack give an empty vector.
std::vector<Double> TulvModelSpecular::ReflectAt(Double Q, Int4 type) {
    if (type < 1 || type > 3) {
        if (layers.empty()) say("No layer");
        return std::vector<Double>();
    }
    Double R[4];
    if (!smeared(Q, R)) return std::vector<Double>();
    const Double s = scaleFactor->GetVal(), g = background->GetVal();
    if (type == 1) return {(R[0] + R[1] + R[2] + R[3]) / 2.0 * s + g};
    if (type == 2) return {(R[0] + R[1]) * s + g, (R[2] + R[3]) * s + g};
    return {R[0] * s + g, R[3] * s + g, R[1] * s + g};
}

// Each output starts as a copy of src, then its Y values are replaced. x is taken as bin edges, so
// n edges give n - 1 values, each computed at the midpoint: edges 0.01 and 0.02 give Q = 0.015.
// The number of outputs picks the ReflectAt type.
void TulvModelSpecular::fill(ElementContainer& src, std::vector<ElementContainer*> outs) {
    for (ElementContainer* o : outs) *o = src;
    const std::vector<Double> x = src.PutX();
    if (x.size() < 2) return;
    const Int4 m = static_cast<Int4>(outs.size());
    for (size_t i = 0; i + 1 < x.size(); ++i) {
        const std::vector<Double> v = ReflectAt((x[i] + x[i + 1]) / 2.0, m);
        for (size_t k = 0; k < outs.size() && k < v.size(); ++k)
            outs[k]->SetValue(outs[k]->PutYKey(), static_cast<UInt4>(i), v[k]);
    }
}

void TulvModelSpecular::CalcReflection(ElementContainer& src, ElementContainer& out1) { fill(src, {&out1}); }

void TulvModelSpecular::CalcReflection(ElementContainer& src, ElementContainer& out1, ElementContainer& out2) {
    fill(src, {&out1, &out2});
}

void TulvModelSpecular::CalcReflection(ElementContainer& src, ElementContainer& out1, ElementContainer& out2,
                                       ElementContainer& out3) {
    fill(src, {&out1, &out2, &out3});
}

// Does nothing unless logOutput is set; y at or below 0 has no logarithm and becomes 0.
void TulvModelSpecular::toLogScale(ElementContainer& ec) {
    if (logOutput == 0) return;
    const std::string yk = ec.PutYKey(), ek = ec.PutEKey();
    const std::vector<Double> y = ec.PutY(), e = ec.PutE();
    for (size_t i = 0; i < y.size(); ++i) ec.SetValue(yk, static_cast<UInt4>(i), y[i] > 0.0 ? std::log(y[i]) : 0.0);
    for (size_t i = 0; i < e.size(); ++i) ec.SetValue(ek, static_cast<UInt4>(i), e[i] > 0.0 ? std::log(e[i]) : 0.0);
}

void TulvModelSpecular::DebugPrintMatrix(gsl_matrix_complex* M) {
    if (M == nullptr) return;
    for (size_t i = 0; i < 4 && i < M->size1; ++i)
        for (size_t j = 0; j < 4 && j < M->size2; ++j) {
            const gsl_complex z = gsl_matrix_complex_get(M, i, j);
            std::printf("matrix[%zu][%zu] = ( %g , %g )\n", i, j, GSL_REAL(z), GSL_IMAG(z));
        }
    std::fflush(stdout);
}

Complex TulvModelSpecular::gsl2Complex(gsl_complex g) { return Complex(GSL_REAL(g), GSL_IMAG(g)); }
gsl_complex TulvModelSpecular::Complex2gsl(Complex c) { return TulvModelLayer::Complex2gsl(c); }

// Every check up to the layer count returns before anything is changed, so a file rejected there
// leaves the old model in place. After that the stack is replaced.
void TulvModelSpecular::SetFuncParam(const char* path) {
    if (path == nullptr) return;
    FILE* fp = std::fopen(path, "r");
    if (fp == nullptr) {
        std::printf("file open error %s\n", path);
        std::fflush(stdout);
        return;
    }
    XmlDoc doc(OptrellMxml::LoadFile(nullptr, nullptr, fp));
    std::fclose(fp);
    mxml_node_t* top = doc.node;
    mxml_node_t* model = OptrellMxml::FindInDocument(top, "SimulationModel", "type", "specular");
    if (model == nullptr) {
        std::printf("%s is not adequate XML file.\n", path);
        std::fflush(stdout);
        return;
    }
    mxml_node_t* ls = OptrellMxml::FindElement(model, model, "Layers");
    if (ls == nullptr) {
        say("Cannot find [Layers] in XML.");
        return;
    }
    const char* total = mxmlElementGetAttr(ls, "TotalNumber");
    if (total == nullptr) {
        say("TotalNumber of Layers is not given.");
        return;
    }
    const int n = std::atoi(total);
    if (n <= 1) {
        say("At least, two layers ( air, substrate ) are needed.");
        return;
    }
    deleteLayers();
    for (int i = 0; i < n; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "%d", i);
        mxml_node_t* le = OptrellMxml::FindElement(ls, ls, "Layer", "id", id);
        if (le == nullptr) {
            std::printf("Cannot find [Layer id=%d] in XML.\n", i);
            std::fflush(stdout);
            // A partial stack would be evaluated as if it were the sample.
            deleteLayers();
            set("TulvModelSpecular", "specular", paramSet->GetNumFitParam());
            return;
        }
        // The stack can be large: grow it as layers are found, not from the count.
        TulvModelLayer* layer = new TulvModelLayer(this);
        layers.push_back(layer);
        // Pairs each child element with the parameter it fills; an absent child leaves the new
        // layer's parameter as constructed.
        struct { const char* name; TulvModelParam* p; } children[] = {
            {"angle", layer->GetParamAngle()},    {"SLDreal", layer->GetParamSLDr()},
            {"SLDimag", layer->GetParamSLDi()},   {"SLDMagreal", layer->GetParamSLDMr()},
            {"SLDMagimag", layer->GetParamSLDMi()}, {"width", layer->GetParamWidth()}};
        for (auto& c : children)
            if (mxml_node_t* e = OptrellMxml::FindElement(le, le, c.name)) c.p->SetXML(e);
    }
    mxml_node_t* pol = OptrellMxml::FindElement(model, model, "Polarization");
    if (pol == nullptr) {
        polarization = 0;
    } else {
        bool ok = true;
        const Int4 inc = spinCode(mxmlElementGetAttr(pol, "incident"), ok);
        const char* refText = mxmlElementGetAttr(pol, "reflected");
        const Int4 ref = spinCode(refText, ok);
        if (refText != nullptr && ok && ref == 1) {
            // An unpolarised beam analysed for one reflected spin has no code: it is reported and
            // polarization keeps its earlier value.
            if (inc == -1) polarization = DownPol2UpPol;
            else if (inc == 1) polarization = UpPol2UpPol;
            else { std::printf("unsupported polarization pattern %d %d\n", 0, 1); std::fflush(stdout); }
        } else if (refText != nullptr && ok && ref == -1) {
            if (inc == -1) polarization = DownPol2DownPol;
            else if (inc == 1) polarization = UpPol2DownPol;
            else { std::printf("unsupported polarization pattern %d %d\n", 0, -1); std::fflush(stdout); }
        } else {
            // Reached when the reflected word is absent, unpolarised or unknown, so only the
            // incident spin decides.
            polarization = inc == -1 ? DownPol2UnPol : (inc == 1 ? UpPol2UnPol : UnPol2UnPol);
        }
    }
    // Absent elements from here on keep their current values, unlike Polarization, which falls
    // back to 0.
    if (mxml_node_t* e = OptrellMxml::FindElement(model, model, "ScaleFactor")) scaleFactor->SetXML(e);
    if (mxml_node_t* e = OptrellMxml::FindElement(model, model, "BackGround")) background->SetXML(e);
    if (mxml_node_t* e = OptrellMxml::FindElement(model, model, "Resolution"))
        if (const char* d = mxmlElementGetAttr(e, "deltaQ")) deltaQ = std::atof(d);
    set("TulvModelSpecular", "specular", paramSet->GetNumFitParam());
    say("Set Parameters OK.");
}

// Builds the tree in the layout SetFuncParam reads and opens the file only when it is complete;
// XmlDoc frees the tree either way.
void TulvModelSpecular::GetFuncParam(const char* path) {
    if (path == nullptr) return;
    XmlDoc doc(mxmlNewXML("1.0"));
    mxml_node_t* model = mxmlNewElement(doc.node, "SimulationModel");
    mxmlElementSetAttr(model, "type", "specular");
    mxml_node_t* ls = mxmlNewElement(model, "Layers");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(layers.size()));
    mxmlElementSetAttr(ls, "TotalNumber", buf);
    for (size_t i = 0; i < layers.size(); ++i) {
        mxml_node_t* le = mxmlNewElement(ls, "Layer");
        std::snprintf(buf, sizeof buf, "%d", static_cast<int>(i));
        mxmlElementSetAttr(le, "id", buf);
        layers[i]->GetParamAngle()->GetXML(mxmlNewElement(le, "angle"));
        layers[i]->GetParamSLDr()->GetXML(mxmlNewElement(le, "SLDreal"));
        layers[i]->GetParamSLDi()->GetXML(mxmlNewElement(le, "SLDimag"));
        layers[i]->GetParamSLDMr()->GetXML(mxmlNewElement(le, "SLDMagreal"));
        layers[i]->GetParamSLDMi()->GetXML(mxmlNewElement(le, "SLDMagimag"));
        layers[i]->GetParamWidth()->GetXML(mxmlNewElement(le, "width"));
    }
    mxml_node_t* pol = mxmlNewElement(model, "Polarization");
    // An out-of-range code is written as unpol, which keeps the table index within 0 to 6.
    const int pat = (polarization >= 0 && polarization <= 6) ? polarization : 0;
    mxmlElementSetAttr(pol, "incident", kIncident[pat]);
    mxmlElementSetAttr(pol, "reflected", kReflected[pat]);
    scaleFactor->GetXML(mxmlNewElement(model, "ScaleFactor"));
    background->GetXML(mxmlNewElement(model, "BackGround"));
    mxml_node_t* res = mxmlNewElement(model, "Resolution");
    // %g keeps six significant digits, so 0.01234567 is stored as 0.0123457.
    std::snprintf(buf, sizeof buf, "%g", deltaQ);
    mxmlElementSetAttr(res, "deltaQ", buf);
    FILE* fp = std::fopen(path, "w");
    if (fp == nullptr) {
        std::printf("file open error %s\n", path);
        std::fflush(stdout);
        return;
    }
    OptrellMxml::SaveFile(doc.node, nullptr, fp);
    std::fclose(fp);
}
