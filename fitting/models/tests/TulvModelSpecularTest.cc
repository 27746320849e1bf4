/*
 * Checks the specular model against results obtained in other ways: the Fresnel formula for one
 * surface, Parratt's recursion for a non-magnetic stack, and a resolution average summed by hand.
 * Most tests write a small XML file, load it into a model and ask for reflectivities; others
 * follow the reader's messages, the write and read round trip and the filling of histograms. The
 * last two cover the single-channel function and its cache. Momentum transfer Q and the normal
 * wave number kz differ by a factor of two throughout, kz = Q / 2.
 */
#include "fitting/models/TulvModelSpecular.hh"
#include "fitting/models/TulvModelSpecularMul.hh"
#include "fitting/models/tests/ModelTestSupport.hh"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <sstream>
#include <stdexcept>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

namespace {

// One layer in the order of the XML elements. The first and last entries are the ambient medium
// and the substrate, so their width has no effect.
struct Layer {
    Double angle, sldr, sldi, sldmr, sldmi, width;
};

std::string specularXml(const std::vector<Layer>& layers, const std::string& polarization,
                        const std::string& extra = "") {
    // The stream writes six significant digits, so stack values must not need more, or the model
    // would see other numbers than the formulas in the tests. Scale 1, background 0 and deltaQ 0
    // make ReflectAt return the bare reflectivity.
    std::ostringstream o;
    o << "<?xml version=\"1.0\"?>\n<!-- a test stack -->\n<SimulationModel type=\"specular\">\n";
    o << "  <Layers TotalNumber=\"" << layers.size() << "\">\n";
    for (size_t i = 0; i < layers.size(); ++i) {
        const Layer& l = layers[i];
        o << "    <Layer id=\"" << i << "\">\n"
          << "      <angle value=\"" << l.angle << "\" fit=\"no\"/>\n"
          << "      <SLDreal value=\"" << l.sldr << "\" fit=\"no\"/>\n"
          << "      <SLDimag value=\"" << l.sldi << "\" fit=\"no\"/>\n"
          << "      <SLDMagreal value=\"" << l.sldmr << "\" fit=\"no\"/>\n"
          << "      <SLDMagimag value=\"" << l.sldmi << "\" fit=\"no\"/>\n"
          << "      <width value=\"" << l.width << "\" fit=\"no\"/>\n"
          << "    </Layer>\n";
    }
    o << "  </Layers>\n" << polarization << "\n  <ScaleFactor value=\"1\" fit=\"no\"/>\n"
      << "  <BackGround value=\"0\" fit=\"no\"/>\n  <Resolution deltaQ=\"0\"/>\n" << extra
      << "</SimulationModel>\n";
    return o.str();
}

std::string pol(const char* inc, const char* ref) {
    std::string s = "  <Polarization";
    // A null pointer leaves the attribute out, which is a different input from an empty one.
    if (inc) s += std::string(" incident=\"") + inc + "\"";
    if (ref) s += std::string(" reflected=\"") + ref + "\"";
    return s + "/>";
}

// Loads the text and holds back what the reader prints; without an out pointer the messages are
// dropped. The same file name is reused, so each call replaces the previous text.
void load(TulvModelSpecular& m, const TempDir& d, const std::string& text, std::string* out = nullptr) {
    const std::string path = d.file("model.xml", text);
    CaptureStdout();
    m.SetFuncParam(path.c_str());
    const std::string said = GetCapturedStdout();
    if (out) *out = said;
}

// Parratt's recursion for a non-magnetic stack: an independent route to R.
Double parratt(const std::vector<Layer>& L, Double kz) {
    const size_t n = L.size();
    std::vector<Complex> k(n);
    // Normal wave number inside each layer, k = sqrt(kz^2 - 4 pi rho). It turns imaginary below
    // the critical edge, hence the complex root.
    for (size_t j = 0; j < n; ++j)
        k[j] = std::sqrt(Complex(kz * kz, 0.0) - 4.0 * M_PI * Complex(L[j].sldr, L[j].sldi));
    Complex X = 0.0;
    // Works upwards from the interface above the substrate to the top one. X starts at zero
    // because nothing returns from below the substrate, and the test before the decrement keeps
    // the unsigned index from wrapping past 0.
    for (size_t j = n - 1; j-- > 0;) {
        const Complex r = (k[j] - k[j + 1]) / (k[j] + k[j + 1]);
        // The phase is the round trip through the layer beneath the interface. The substrate has
        // no lower face, so its factor is 1.
        const Complex ph = (j + 1 == n - 1) ? Complex(1.0) : std::exp(Complex(0.0, 2.0) * k[j + 1] * L[j + 1].width);
        X = (r + X * ph) / (1.0 + r * X * ph);
    }
    return std::norm(X);
}

const Double kRho = 2.07e-6;

TEST(TulvModelSpecularTest, FresnelEdgeAndPatterns) {
    TempDir d;
    const std::vector<Layer> stack = {{0, 0, 0, 0, 0, 0}, {0, kRho, 0, 0, 0, 0}};
    // Critical edge of a bare substrate: 4 * sqrt(pi * 2.07e-6) = 0.0102.
    const Double qc = 4.0 * std::sqrt(M_PI * kRho);
    // Keywords are accepted in either case, and a missing reflected attribute counts as
    // unpolarised.
    struct Case {
        const char *inc, *ref;
        Int4 pattern;
        bool spinFlip;
    } cases[] = {{"unpol", "unpol", 0, false}, {"up", "up", 1, false},     {"up", "down", 2, true},
                 {"up", "unpol", 3, false},    {"down", "down", 4, false}, {"down", "up", 5, true},
                 {"down", "unpol", 6, false},  {"UP", "DOwn", 2, true},    {"Down", nullptr, 6, false}};
    for (const Case& c : cases) {
        TulvModelSpecular m;
        load(m, d, specularXml(stack, pol(c.inc, c.ref)));
        EXPECT_EQ(m.GetPolarization(), c.pattern) << c.inc;
        // Below the edge the reflection is total. Nothing here is magnetic, so the spin-flip
        // channels stay at zero and the others all show the same reflectivity.
        EXPECT_NEAR(m.ReflectAt(0.9 * qc), c.spinFlip ? 0.0 : 1.0, 1e-12) << c.inc;
        const Double q = 2.0 * qc;
        const Complex k0 = q / 2.0, ks = std::sqrt(Complex(q * q / 4.0 - 4.0 * M_PI * kRho));
        // At twice the edge ks / k0 = sqrt(3/4) = 0.866, so the reflectivity is (0.134 / 1.866)^2
        // = 0.00515.
        const Double fresnel = std::norm((k0 - ks) / (k0 + ks));
        EXPECT_NEAR(m.ReflectAt(q), c.spinFlip ? 0.0 : fresnel, 1e-12) << c.inc;
    }
}

TEST(TulvModelSpecularTest, NonMagneticStackAgreesWithParratt) {
    TempDir d;
    // The stack mixes absorption, a negative scattering length density and an angle of 30 on a
    // layer without magnetism, where the angle must make no difference.
    const std::vector<Layer> stack = {{0, 0, 0, 0, 0, 0},
                                      {30, 6.36e-6, 1e-9, 0, 0, 120},
                                      {0, -1.9e-6, 0, 0, 0, 45},
                                      {0, 3.47e-6, 2e-10, 0, 0, 0}};
    TulvModelSpecular m;
    load(m, d, specularXml(stack, pol("up", "up")));
    for (Double q : {0.005, 0.011, 0.02, 0.035, 0.08, 0.15}) {
        Double R[4], T[4];
        m.CalcReflectionAt(q / 2.0, R, T);
        const Double ref = parratt(stack, q / 2.0);
        // R[0] and R[3] are the channels that keep the spin, R[1] and R[2] those that flip it.
        // Without magnetism the first two agree and the others vanish.
        EXPECT_NEAR(R[0], ref, 1e-9 * std::max(1.0, ref)) << q;
        EXPECT_NEAR(R[3], R[0], 1e-12) << q;
        EXPECT_NEAR(R[1], 0.0, 1e-15) << q;
        EXPECT_NEAR(R[2], 0.0, 1e-15) << q;
    }
}

TEST(TulvModelSpecularTest, MagneticLayerFlipsSpinsOnlyWhenTilted) {
    TempDir d;
    for (Double angle : {0.0, 90.0}) {
        const std::vector<Layer> stack = {
            {0, 0, 0, 0, 0, 0}, {angle, 4e-6, 0, 2e-6, 0, 200}, {0, 2.07e-6, 0, 0, 0, 0}};
        TulvModelSpecular m;
        load(m, d, specularXml(stack, pol("up", "up")));
        Double R[4], T[4];
        m.CalcReflectionAt(0.03 / 2.0, R, T);
        // Along the spin axis the two spin states do not mix, but they see different densities,
        // 4e-6 plus or minus 2e-6, so R[0] and R[3] differ. At 90 degrees both states are mixed
        // alike: the spin-keeping channels agree, the flip channels agree, and flipping really
        // occurs.
        if (angle == 0.0) {
            EXPECT_NEAR(R[1], 0.0, 1e-15);
            EXPECT_NEAR(R[2], 0.0, 1e-15);
            EXPECT_GT(std::fabs(R[0] - R[3]), 1e-6);
        } else {
            EXPECT_NEAR(R[0], R[3], 1e-12);
            EXPECT_NEAR(R[1], R[2], 1e-12);
            EXPECT_GT(R[1], 1e-8);
        }
    }
}

TEST(TulvModelSpecularTest, ResolutionDropsNegativeQAndRenormalises) {
    TempDir d;
    const std::vector<Layer> stack = {{0, 0, 0, 0, 0, 0}, {0, 1e-6, 0, 0, 0, 50}, {0, kRho, 0, 0, 0, 0}};
    TulvModelSpecular m;
    load(m, d, specularXml(stack, pol("up", "up")));
    m.SetDeltaQ(0.8);
    const Double Q = 0.01, s = Q * 0.8;
    Double sum = 0, W = 0;
    // Repeats the smearing by hand: nine points half a sigma apart with Gaussian weights. Here
    // sigma is 0.01 * 0.8 = 0.008, so k = -4 and -3 fall at -0.006 and -0.002 and are skipped.
    // Dividing by the weights actually used keeps the seven others from giving too small an
    // average.
    for (int k = -4; k <= 4; ++k) {
        const Double q = Q + k * s / 2;
        if (q < 0) continue;
        const Double w = std::exp(-(q - Q) * (q - Q) / (2 * s * s));
        Double R[4], T[4];
        m.CalcReflectionAt(q / 2, R, T);
        sum += w * R[0];
        W += w;
    }
    EXPECT_NEAR(m.ReflectAt(Q), sum / W, 1e-12);

    m.SetDeltaQ(0.0);
    m.GetParamBackGround()->SetVal(0.25);
    // A negative Q yields the background alone.
    EXPECT_EQ(m.ReflectAt(-0.01), 0.25);
    // Type 4 is not a known selection and gives an empty vector; type 3 gives the three values
    // that the channel function relies on.
    EXPECT_TRUE(m.ReflectAt(0.01, 4).empty());
    EXPECT_EQ(m.ReflectAt(0.01, 3).size(), 3u);
}

TEST(TulvModelSpecularTest, SingularSystemReturnsNormally) {
    TempDir d;
    TulvModelSpecular m;
    // Two empty layers at kz = 0 make all wave numbers zero and the equations singular. The call
    // must still return finite numbers, whatever they are.
    load(m, d, specularXml({{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}}, pol("up", "up")));
    Double R[4] = {-1, -1, -1, -1}, T[4];
    m.CalcReflectionAt(0.0, R, T);
    for (Double r : R) EXPECT_TRUE(std::isfinite(r));
    EXPECT_EQ(m.ReflectAt(0.02), 0.0);  // two empty layers reflect nothing
}

TEST(TulvModelSpecularTest, ReaderRefusalsAndMessages) {
    TempDir d;
    const std::vector<Layer> two = {{0, 0, 0, 0, 0, 0}, {0, kRho, 0, 0, 0, 0}};
    // This one model runs through all cases below, so the expected layers and pattern are what
    // earlier reads left behind, and the order of the cases matters. The first load sets two
    // layers and pattern 2.
    TulvModelSpecular m;
    std::string said;
    load(m, d, specularXml(two, pol("up", "down")), &said);
    EXPECT_EQ(said, "Set Parameters OK.\n");
    EXPECT_EQ(m.GetNumLayers(), 2u);

    struct Case {
        std::string text, message;
        UInt4 layers;
        Int4 pattern;
    } cases[] = {
        {"<SimulationModel type=\"specular\"><Layers TotalNumber=\"1\"><Layer id=\"0\"/></Layers></SimulationModel>",
         "At least, two layers ( air, substrate ) are needed.\n", 2, 2},
        {"<SimulationModel type=\"specular\"/>", "Cannot find [Layers] in XML.\n", 2, 2},
        {"<SimulationModel type=\"specular\"><Layers/></SimulationModel>", "TotalNumber of Layers is not given.\n", 2,
         2},
        {specularXml(two, pol("unpol", "up")), "unsupported polarization pattern 0 1\nSet Parameters OK.\n", 2, 2},
        {specularXml(two, pol("dz", nullptr)),
         "unknown keyword for polarization value: dz\nSet Parameters OK.\n", 2, 0},
        {"<SimulationModel type=\"specular\"><Layers TotalNumber=\"3\"><Layer id=\"0\"/><Layer id=\"2\"/></Layers>"
         "</SimulationModel>",
         "Cannot find [Layer id=1] in XML.\n", 0, 0},
    };
    // The first three files are refused before anything changes. An unsupported pair keeps the old
    // pattern, while an unknown keyword ends at pattern 0. The gap in the layer ids is found only
    // after the old layers have gone, so that read leaves none.
    for (const Case& c : cases) {
        load(m, d, c.text, &said);
        EXPECT_EQ(said, c.message) << c.text;
        EXPECT_EQ(m.GetNumLayers(), c.layers) << c.text;
        EXPECT_EQ(m.GetPolarization(), c.pattern) << c.text;
    }
    CaptureStdout();
    // After the failed read the model has no layers; it says so and returns 0.
    EXPECT_EQ(m.ReflectAt(0.02), 0.0);
    m.SetFuncParam((d.path + "/absent.xml").c_str());
    EXPECT_EQ(GetCapturedStdout(), "No layer\nfile open error " + d.path + "/absent.xml\n");
    load(m, d, "<SimulationModel type=\"smallangle\"/>", &said);
    EXPECT_EQ(said, d.path + "/model.xml is not adequate XML file.\n");
}

TEST(TulvModelSpecularTest, WrittenFileReadsBackRounded) {
    TempDir d;
    const std::string text =
        "<SimulationModel type=\"specular\"><Layers TotalNumber=\"3\">"
        "<Layer id=\"0\"><width value=\"0\" fit=\"no\"/></Layer>"
        "<Layer id=\"1\"><angle value=\"12.3456789\" fit=\"yes\" upper_limit=\"yes\" upper_value=\"90\" "
        "lower_limit=\"no\" fit_id=\"2\" fit_scale=\"0.5\"/>"
        "<SLDreal value=\"4.123456789e-06\" fit=\"yes\" lower_limit=\"yes\" lower_value=\"0\"/>"
        "<width value=\"150\" fit=\"yes\" fit_id=\"2\" fit_add=\"3\"/></Layer>"
        "<Layer id=\"2\"><SLDreal value=\"2.07e-06\" fit=\"no\" upper_limit=\"yes\" upper_value=\"1\"/></Layer>"
        "</Layers><Polarization incident=\"down\" reflected=\"up\"/><ScaleFactor value=\"0.9\" fit=\"yes\"/>"
        "<BackGround value=\"1e-06\" fit=\"no\"/><Resolution deltaQ=\"0.05\"/></SimulationModel>";
    TulvModelSpecular a;
    load(a, d, text);
    // The angle and the width of layer 1 share id 2 and count as one group, so four fitted
    // parameters give three numbers.
    EXPECT_EQ(a.getNumberOfParam(), 3u);  // scale factor, the id-2 pair, SLDreal
    const std::string out = d.path + "/written.xml";
    a.GetFuncParam(out.c_str());
    TulvModelSpecular b;
    std::string said;
    CaptureStdout();
    b.SetFuncParam(out.c_str());
    said = GetCapturedStdout();
    EXPECT_EQ(said, "Set Parameters OK.\n");
    EXPECT_EQ(b.GetPolarization(), TulvModelSpecular::DownPol2UpPol);
    EXPECT_EQ(b.GetDeltaQ(), 0.05);
    ASSERT_EQ(b.GetNumLayers(), 3u);
    // Values pass through the file with six significant digits: 12.3456789 returns as 12.3457.
    EXPECT_EQ(b.GetLayer(1)->GetAngle(), 12.3457);
    EXPECT_EQ(b.GetLayer(1)->GetParamAngle()->GetFitMul(), 0.5);
    EXPECT_EQ(b.GetLayer(1)->GetParamWidth()->GetFitAdd(), 3.0);
    EXPECT_EQ(b.GetLayer(1)->GetSLDreal(), 4.12346e-06);
    EXPECT_TRUE(b.GetLayer(1)->GetParamSLDr()->GetLimitLowerFlag());
    // An unfitted parameter's limits are not written.
    EXPECT_FALSE(b.GetLayer(2)->GetParamSLDr()->GetLimitUpperFlag());
    const std::vector<Double> va = a.GetParamVals(), vb = b.GetParamVals();
    ASSERT_EQ(va.size(), vb.size());
    // Rounding to six digits changes a number by at most 5e-6 of its size, so a relative tolerance
    // of 1e-5 is enough.
    for (size_t i = 0; i < va.size(); ++i) EXPECT_NEAR(vb[i], va[i], 1e-5 * std::fabs(va[i])) << i;
    EXPECT_EQ(b.getNumberOfParam(), 3u);
}

TEST(TulvModelSpecularTest, HistogramsGetOneValuePerBin) {
    TempDir d;
    TulvModelSpecular m;
    load(m, d, specularXml({{0, 0, 0, 0, 0, 0}, {0, kRho, 0, 0, 0, 0}}, pol("up", "up")));
    ElementContainer src;
    std::vector<Double> x;
    // Eleven edges make ten bins. The source intensities of -1 could not be mistaken for
    // reflectivities if they were passed through.
    for (int i = 0; i <= 10; ++i) x.push_back(0.01 + 0.01 * i);
    src.Add("q", x, "1/A");
    src.Add("r", std::vector<Double>(10, -1.0), "");
    src.Add("e", std::vector<Double>(10, 0.5), "");
    src.SetKeys("q", "r", "e");
    ElementContainer o1, o2, o3;
    m.CalcReflection(src, o1, o2, o3);
    const std::vector<Double> y1 = o1.PutY(), y3 = o3.PutY();
    ASSERT_EQ(y1.size(), 10u);
    for (size_t i = 0; i < 10; ++i) {
        // The value belongs to the middle of the bin, 0.015 for the first. The outputs follow the
        // order of the type 3 vector, and the errors are taken over from the source.
        const std::vector<Double> v = m.ReflectAt((x[i] + x[i + 1]) / 2, 3);
        EXPECT_EQ(y1[i], v[0]);
        EXPECT_EQ(y3[i], v[2]);
    }
    EXPECT_EQ(o1.PutE(), src.PutE());

    ElementContainer one;
    // A source with a single abscissa has no bin to take the middle of, and no keys are set on it;
    // the output still carries that one entry.
    one.Add("q", std::vector<Double>{0.1}, "");
    ElementContainer out;
    m.CalcReflection(one, out);
    EXPECT_EQ(out.PutSize("q"), 1u);
}

TEST(TulvModelSpecularMulTest, ChannelsAndCache) {
    TempDir d;
    // The 45 degree tilt makes the spin-flip reflectivity non-zero, so a channel that left it out
    // would be noticed.
    const std::string text = specularXml({{0, 0, 0, 0, 0, 0}, {45, 4e-6, 0, 1.5e-6, 0, 150}, {0, kRho, 0, 0, 0, 0}},
                                         pol("up", "up"),
                                         "");
    TulvModelSpecular m;
    load(m, d, text);
    m.GetParamBackGround()->SetVal(1e-3);
    m.GetParamScaleFactor()->SetVal(2.0);
    // An empty vector equals the empty saved one, so none of the calls with it clears the cache.
    const std::vector<Double> p;  // no fitted parameter
    TulvModelSpecularMul uu(&m, TulvModelSpecularMul::UpPol2UpPol), un(&m, TulvModelSpecularMul::UpPol2UnPol),
        nn(&m, TulvModelSpecularMul::UnPol2UnPol), dd(&m, TulvModelSpecularMul::DownPol2DownPol);
    EXPECT_EQ(uu.getName(), "TulvModelSpecularMultidata");
    EXPECT_EQ(uu.getSymbol(), "specular_m");
    const Double q = 0.02;
    const std::vector<Double> v = m.ReflectAt(q, 3);  // R++, R--, R+- scaled, background added
    EXPECT_EQ(uu.eval(q, p), v[0]);
    EXPECT_EQ(dd.eval(q, p), v[1]);
    // Every value in v already contains the background, so the sum of two channels carries it
    // twice: 2e-3 here.
    EXPECT_DOUBLE_EQ(un.eval(q, p), v[0] + v[2]);
    EXPECT_DOUBLE_EQ(nn.eval(q, p), (v[0] + v[1] + 2 * v[2]) / 2);
    EXPECT_EQ(uu.GetCacheSize(), 1u);
    // A repeated abscissa comes from the cache: changing the model behind
    // the function's back does not show.
    m.GetParamBackGround()->SetVal(5.0);
    EXPECT_EQ(uu.eval(q, p), v[0]);
    EXPECT_EQ(uu.GetCacheSize(), 1u);
    // A new abscissa with the same parameters adds a row and keeps the old one.
    uu.eval(0.03, p);
    EXPECT_EQ(uu.GetCacheSize(), 2u);

    CaptureStdout();
    EXPECT_EQ(uu.der1st(q, p), 0.0);
    EXPECT_TRUE(uu.gradient(q, p).empty());
    EXPECT_EQ(GetCapturedStdout(), "NOT SUPPORT ANALYTICAL GRADIENT\nNOT SUPPORT ANALYTICAL GRADIENT\n");

    // The value 7 still fits the range of the enum, whose largest member needs three bits, so the
    // cast is well defined and the constructor has to refuse it.
    EXPECT_THROW(TulvModelSpecularMul(&m, TulvModelSpecularMul::mode(7)), std::invalid_argument);
    TulvModelSpecular empty;
    // Without layers the model returns no values; eval gives 0 and keeps no row, so the cache
    // cannot answer later with a number from an unloaded model.
    TulvModelSpecularMul none(&empty, TulvModelSpecularMul::UpPol2UpPol);
    CaptureStdout();
    EXPECT_EQ(none.eval(q, p), 0.0);
    GetCapturedStdout();
    EXPECT_EQ(none.GetCacheSize(), 0u);
}

TEST(TulvModelSpecularMulTest, ChangedParametersEmptyTheCache) {
    TempDir d;
    const std::string text =
        "<SimulationModel type=\"specular\"><Layers TotalNumber=\"2\"><Layer id=\"0\"/>"
        "<Layer id=\"1\"><SLDreal value=\"2e-06\" fit=\"yes\"/></Layer></Layers></SimulationModel>";
    TulvModelSpecular m;
    load(m, d, text);
    // The number of parameters is read from the model in the constructor, so the file must be
    // loaded first.
    TulvModelSpecularMul f(&m, TulvModelSpecularMul::UnPol2UnPol);
    EXPECT_EQ(f.getNumberOfParam(), 1u);
    const Double a = f.eval(0.03, {20.0});
    f.eval(0.04, {20.0});
    EXPECT_EQ(f.GetCacheSize(), 2u);
    // The changed number clears both rows of the old vector before the new one is stored, which
    // leaves one.
    const Double b = f.eval(0.03, {40.0});
    EXPECT_EQ(f.GetCacheSize(), 1u);
    EXPECT_NE(a, b);
    // The fit value 40 becomes 4e-6 in the model, a scale of 1e-7, and the shared model keeps the
    // vector of the last evaluation.
    EXPECT_EQ(m.GetLayer(1)->GetSLDreal(), 4e-6);
    // One group needs one number; a shorter vector is refused with an exception.
    EXPECT_THROW(m.eval(0.03, {}), std::out_of_range);
}

}  // namespace
