// The detector-efficiency correction and its approximate efficiency file.
#include "facility/efficiency/YxaDetectorEfficiencyCorrection.hh"
#include "facility/efficiency/tests/EfficiencyTestSupport.hh"

#include <cmath>
#include <cstring>

using kolta_test::Captured;
using namespace yxa_eff_test;

namespace {

// Reaches the members derived classes rely on.
class Peek : public YxaDetectorEfficiencyCorrection {
public:
    using YxaDetectorEfficiencyCorrection::YxaDetectorEfficiencyCorrection;
    const std::vector<std::string>& Paths() const { return _XmlPathList; }
    // A missing list and an empty one both count as 0, so tests can ask this in any state.
    size_t Managers() const { return _MNG == NULL ? 0 : _MNG->size(); }
    bool HasTable() const { return _EffiApproxBox != NULL; }
    // Row i is the energy and column j the angle; row 0 is the highest energy. Call it only when
    // HasTable is true, as the pointer is not checked here.
    Double Cell(UInt4 i, UInt4 j) const { return (*_EffiApproxBox)[i][j]; }
    UInt4 Rows() const { return _EffiApproxBoxRowNum; }
    UInt4 Cols() const { return _EffiApproxBoxColNum; }
    std::string Name() const { return _DetName; }
    // Reads the first manager, so the object must have been initialised with a detector.
    std::string Structure() const { return (*_MNG)[0]->PutDetectorStructureInfo(); }
};

// Pads text with zero bytes to the fixed 64-byte field of the file header. Longer text is cut at
// 64 bytes and then has no terminating zero.
std::string Block(const std::string& text) {
    std::string b(64, '\0');
    std::memcpy(&b[0], text.data(), std::min<size_t>(text.size(), 64));
    return b;
}

// An approximate efficiency file written by hand from its layout.
std::string ApproxFile(const std::string& eText, const std::string& tText, const std::vector<std::vector<Double>>& rows,
                       const std::string& structure = "<detector/>", int lengthOverride = -1) {
    // The structure section is the text, one newline and nine zero bytes, hence 10 more than the
    // text. The header stores this full length.
    const size_t L = structure.size() + 10;
    // Four blocks of 64 bytes make a 256-byte header: detector name, energy range, angle range and
    // structure length. A lengthOverride of zero or more puts a false length in the header while
    // the section itself keeps its real size.
    std::string out = Block("Tube\n") + Block(eText) + Block(tText) +
                      Block(std::to_string(lengthOverride >= 0 ? static_cast<size_t>(lengthOverride) : L) + "\n");
    std::string s(L, '\0');
    std::memcpy(&s[0], structure.data(), structure.size());
    s[structure.size()] = '\n';
    out += s;
    // The table follows as raw 8-byte doubles, row after row, with no separators. Passing fewer
    // rows than the header announces gives a truncated file.
    for (const auto& r : rows) out.append(reinterpret_cast<const char*>(r.data()), r.size() * 8);
    return out;
}

// Efficiency 0.5 + theta / 100 on every row: a corrected 1 tells the angle.
std::vector<std::vector<Double>> AngleRows(UInt4 nrows) {
    // 90 divisions have 91 grid points, one for each whole degree from 0 to 90. The values are
    // linear in the angle, so interpolation between columns adds no error of its own.
    std::vector<std::vector<Double>> rows(nrows, std::vector<Double>(91));
    for (auto& r : rows)
        for (int j = 0; j <= 90; ++j) r[j] = 0.5 + j / 100.0;
    return rows;
}

// A histogram pixel, or point data when asked.
ElementContainer Pixel(const std::vector<Double>& pos, const std::vector<Double>& x, Double y = 1.0, Double e = 0.1,
                       bool points = false) {
    ElementContainer ec;
    // A histogram has one more bin edge than values, while point data has one value for each x.
    const size_t n = points ? x.size() : x.size() - 1;
    ec.Add("Energy", x, "meV");
    ec.Add("Intensity", std::vector<Double>(n, y), "counts");
    ec.Add("Error", std::vector<Double>(n, e), "counts");
    ec.SetKeys("Energy", "Intensity", "Error");
    // An empty pos leaves the PixelPosition header out altogether, which is how a pixel without a
    // position is made.
    if (!pos.empty()) ec.PutHeaderPointer()->Add("PixelPosition", pos);
    return ec;
}

ElementContainerMatrix Matrix(Double Ei, const std::vector<ElementContainerArray>& arrays) {
    ElementContainerMatrix m;
    // The x axis is the energy transfer, so the final energy of a bin is Ei minus its x value. Ei
    // is read from this header of the whole matrix.
    m.PutHeaderPointer()->Add("Ei", Ei);
    for (const auto& a : arrays) m.Add(a);
    return m;
}

class CorrectionTest : public EfficiencyTest {
protected:
    // The 5-100 meV, 0-90 degree angle table.
    std::string AngleTable() {
        // Each range reads minimum, maximum, number of divisions, and 190 energy divisions need
        // 191 rows. The file lives in the scratch folder, so it has to be written again in each
        // test.
        WriteText(Path("angle.dat"), ApproxFile("5,100,190\n", "0,90,90\n", AngleRows(191)));
        return Path("angle.dat");
    }
    // Gives an object with the physical model but no table; tests that need both load a table
    // afterwards.
    std::unique_ptr<Peek> Model() {
        std::unique_ptr<Peek> c;
        Captured([&] { c.reset(new Peek(TubesXml(), "PSD3He10atm")); });
        return c;
    }
};

TEST_F(CorrectionTest, SearchFolders) {
    Peek c;
    c.SetXmlPath("A");
    // The list form appends to the folders already there, giving A, B, C. The single-string form
    // below replaces the whole list, so E is dropped and D alone remains.
    c.SetXmlPath(std::vector<std::string>{"B", "C"});
    EXPECT_EQ(c.Paths(), (std::vector<std::string>{"A", "B", "C"}));
    c.AddXmlPath("E");
    c.SetXmlPath("D");
    EXPECT_EQ(c.Paths(), (std::vector<std::string>{"D"}));
    EXPECT_EQ(c.Managers(), 0u);
    EXPECT_FALSE(c.HasTable());
    // With no manager the answer is 0, not an access through a null pointer.
    EXPECT_EQ(c.GetEfficiency(25.0, 0.0), 0.0);
}

TEST_F(CorrectionTest, InitializeFindsFilesInTheSearchFolders) {
    // One manager is made per thread, so this setting fixes the counts of 3 below. It stays in
    // force until the end of the test.
    yxa_test::EnvVar threads("YXA_MULTH", "3");
    std::filesystem::create_directories(Path("xml"));
    std::filesystem::copy_file(TubesXml(), Path("xml/tubes.xml"));
    Peek c;
    // The first folder does not exist, so the search has to go on to the second to find tubes.xml.
    c.SetXmlPath(std::vector<std::string>{Path("none"), Path("xml")});
    bool ok = false;
    Captured([&] { ok = c.Initialize("tubes.xml", "AlTube"); });
    ASSERT_TRUE(ok);
    EXPECT_EQ(c.Managers(), 3u);
    EXPECT_EQ(c.Name(), "AlTube");
    EXPECT_GT(c.GetEfficiency(25.0, 0.0), 0.5);

    Captured([&] { ok = c.Initialize("tubes.xml", "NoSuchTube"); });
    EXPECT_FALSE(ok);
    // A failed Initialize keeps the name of the last detector that worked, although its managers
    // are gone.
    EXPECT_EQ(c.Name(), "AlTube");
    // Nothing half-made stays: no manager in any slot.
    EXPECT_EQ(c.Managers(), 0u);
    EXPECT_EQ(c.GetEfficiency(25.0, 0.0), 0.0);
    Captured([&] { ok = c.Initialize(Path("missing.xml"), "AlTube"); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(c.Managers(), 0u);

    // Name and detector only: one empty search folder.
    std::unique_ptr<Peek> d;
    Captured([&] { d.reset(new Peek(TubesXml(), "AlTube")); });
    EXPECT_EQ(d->Paths(), (std::vector<std::string>{""}));
    EXPECT_EQ(d->Managers(), 3u);
    EXPECT_GT(d->GetEfficiency(25.0, 0.0), 0.5);
}

TEST_F(CorrectionTest, WavelengthConversions) {
    Peek c;
    EXPECT_NEAR(c.EToLambda(81.8), 1.0, 1e-3);
    // The wavelength is the square root of 81.8 / E: 81.8 / 25.3 = 3.233, whose root is 1.798
    // Angstrom.
    EXPECT_NEAR(c.EToLambda(25.3), 1.798, 1e-3);
    for (Double E : {0.1, 5.0, 81.8, 1000.0}) EXPECT_NEAR(c.LambdaToE(c.EToLambda(E)), E, E * 1e-12);
}

TEST_F(CorrectionTest, PixelAngles) {
    // The single bin is centred on 0, so the final energy is 50 meV, well inside the table, and
    // the angle alone decides the result.
    const std::vector<Double> x{-1.0, 1.0};  // Ef = Ei
    struct Case {
        const char* name;
        std::vector<Double> pos;
        // The last three of the six values are the direction of the tube. Its length and sign do
        // not matter: (0, 2, 0) and (0, -1, 0) both give 30 degrees here.
        std::vector<Double> axis;  // empty: no "DETPOSINFO"
        // The angle is measured from the plane at right angles to the tube, which is vertical by
        // default. The pixel (0, 1, root 3) is 2 long with 1 along the tube, and the arcsine of 1
        // / 2 is 30 degrees.
        Double theta;
    } cases[] = {
        {"horizontal", {1000.0, 0.0, 2000.0}, {}, 0.0},
        {"horizontal, vertical axis", {1000.0, 0.0, 2000.0}, {0, 0, 0, 0, 1, 0}, 0.0},
        {"30 degrees up", {0.0, 1.0, std::sqrt(3.0)}, {}, 30.0},
        {"30 degrees up, vertical axis", {0.0, 1.0, std::sqrt(3.0)}, {0, 0, 0, 0, 2, 0}, 30.0},
        {"30 degrees down, axis down", {0.0, -1.0, std::sqrt(3.0)}, {0, 0, 0, 0, -1, 0}, 30.0},
        {"along x, axis along z", {2.0, 0.0, 2.0}, {0, 0, 0, 0, 0, 1}, 45.0},
    };
    const std::string table = AngleTable();
    for (const Case& c : cases) {
        ElementContainerArray arr;
        // The direction belongs to the array header, so it applies to all pixels of that array.
        if (!c.axis.empty()) arr.PutHeaderPointer()->Add("DETPOSINFO", c.axis);
        arr.Add(Pixel(c.pos, x));
        ElementContainerMatrix m = Matrix(50.0, {arr});
        Peek corr(table);
        corr.Execute(&m);
        const Double y = m(0)->PutPointer(0)->PutY()[0];
        // Execute divides by the efficiency, so the inverse of a corrected 1 is the table value.
        // For 30 degrees that is 0.8, and y is 1.25.
        EXPECT_NEAR(1.0 / y, 0.5 + c.theta / 100.0, 1e-9) << c.name;
        // The correction leaves the error as it was, even where the intensity is scaled.
        EXPECT_EQ(m(0)->PutPointer(0)->PutE()[0], 0.1) << c.name;
    }
}

TEST_F(CorrectionTest, ExecuteMasksWhatItCannotCorrect) {
    const std::string table = AngleTable();
    // Bin centres are 0, 10 and 20.
    const std::vector<Double> x{-5.0, 5.0, 15.0, 25.0};  // Ef 50, 40, 30 at Ei = 50
    ElementContainerArray good, shortAxis;
    good.Add(Pixel({0.0, 0.0, 1.0}, x));
    good.Add(Pixel({}, x, 2.0, 0.0));              // no position
    good.Add(Pixel({0.0, 0.0, 0.0}, x));           // at the sample
    // For point data the x values are used as they stand, with no averaging of edges. The third
    // point asks for a negative final energy, which no efficiency can answer.
    good.Add(Pixel({0.0, 0.0, 1.0}, {10.0, 20.0, 60.0}, 3.0, 0.3, true));  // point data: Ef 40, 30, -10
    // Five values are one short of a full direction, so every bin of the pixel in this array is
    // expected to be masked.
    shortAxis.PutHeaderPointer()->Add("DETPOSINFO", std::vector<Double>{0, 0, 0, 0, 1});
    shortAxis.Add(Pixel({0.0, 0.0, 1.0}, x));
    ElementContainerMatrix m = Matrix(50.0, {good, shortAxis});
    Peek corr(table);
    Captured([&] { corr.Execute(&m); });
    auto Y = [&](int a, int p) { return m(a)->PutPointer(p)->PutY(); };
    auto E = [&](int a, int p) { return m(a)->PutPointer(p)->PutE(); };
    // The pixel lies at 0 degrees, where the efficiency is 0.5, so 1 becomes 2.
    for (Double y : Y(0, 0)) EXPECT_DOUBLE_EQ(y, 2.0);
    for (Double e : E(0, 0)) EXPECT_EQ(e, 0.1);
    for (int p : {1, 2}) {
        for (size_t b = 0; b < 3; ++b) {
            EXPECT_EQ(Y(0, p)[b], p == 1 ? 2.0 : 1.0) << p;
            // Masking leaves the intensity alone and turns the error negative. An error of 0
            // cannot carry a sign, so it becomes -1e-32 and the mask stays visible.
            EXPECT_EQ(E(0, p)[b], p == 1 ? -1e-32 : -0.1) << p;
        }
    }
    EXPECT_DOUBLE_EQ(Y(0, 3)[0], 6.0);
    EXPECT_DOUBLE_EQ(Y(0, 3)[1], 6.0);
    // Masking works bin by bin: the first two points of this pixel are corrected to 3 / 0.5 = 6
    // and only the third is masked.
    EXPECT_EQ(Y(0, 3)[2], 3.0);
    EXPECT_EQ(E(0, 3)[2], -0.3);
    for (size_t b = 0; b < 3; ++b) EXPECT_EQ(E(1, 0)[b], -0.1);
}

TEST_F(CorrectionTest, TableOutOfRangeFallsBackToTheModel) {
    auto model = Model();
    Captured([&] { ASSERT_TRUE(model->MakeApproximateData(Path("t.dat"), 20.0, 100.0, 40, 0.0, 90.0, 45)); });
    std::unique_ptr<Peek> c = Model();
    // This object now has both a table and a model, the combination under test.
    ASSERT_TRUE(c->LoadApproximateData(Path("t.dat")));
    ElementContainerArray arr;
    // Bin centres are 10, 30 and 65, all inside the 20 to 100 meV of the table.
    arr.Add(Pixel({0.0, 0.5, 2.0}, {0.0, 20.0, 40.0, 90.0}, 1.0, 0.2));  // Ef 90, 70, 35
    arr.Add(Pixel({0.0, 0.5, 2.0}, {85.0, 95.0}, 1.0, 0.2));            // Ef 10: below the table
    ElementContainerMatrix m = Matrix(100.0, {arr});
    // The copy is taken before Execute changes m. It supplies the original errors and later the
    // input for the table-only object.
    ElementContainerMatrix copy(m);
    const std::string out = Captured([&] { c->Execute(&m); });
    EXPECT_NE(out.find("GetEfficiencyApproximateVal : Out of range on given Ef = 10"), std::string::npos) << out;
    // Without DETPOSINFO the tube is vertical, so the angle is the elevation, about 14 degrees.
    const Double theta = std::atan(0.5 / 2.0) * 180.0 / M_PI;
    const std::vector<Double> y = m(0)->PutPointer(0)->PutY();
    EXPECT_NEAR(y[0], 1.0 / c->GetEfficiency(90.0, theta), 1e-3);
    EXPECT_NEAR(y[2], 1.0 / c->GetEfficiency(35.0, theta), 1e-3);
    // This bin is compared to full double precision because it comes straight from the model,
    // while the bins above carry a small interpolation error.
    EXPECT_DOUBLE_EQ(m(0)->PutPointer(1)->PutY()[0], 1.0 / c->GetEfficiency(10.0, theta));
    // No error was negated, so the fallback counted the bin at 10 meV as corrected and did not
    // mask it.
    EXPECT_EQ(m(0)->PutPointer(0)->PutE(), copy(0)->PutPointer(0)->PutE());

    // A table-only object finishes and masks that bin.
    Peek tableOnly(Path("t.dat"));
    Captured([&] { tableOnly.Execute(&copy); });
    EXPECT_EQ(copy(0)->PutPointer(1)->PutY()[0], 1.0);
    EXPECT_EQ(copy(0)->PutPointer(1)->PutE()[0], -0.2);
    // The object with a model gave the same value for this bin, so the table takes precedence
    // wherever it covers the energy.
    EXPECT_NEAR(copy(0)->PutPointer(0)->PutY()[0], y[0], 1e-12);
}

TEST_F(CorrectionTest, ModelResultsDoNotDependOnTheTeamSize) {
    ElementContainerArray arr;
    // Seven pixels do not divide evenly between two threads, so the shares differ in size.
    for (int p = 0; p < 7; ++p) arr.Add(Pixel({0.1 * p, 0.3 * p, 2.0}, {-10.0, 0.0, 10.0, 20.0, 30.0}));
    // m2 is copied from m1 before either is corrected, so both runs start from the same data.
    ElementContainerMatrix m1 = Matrix(60.0, {arr}), m2 = m1;
    {
        // The variable must be set before Model builds the object, because the number of managers
        // is fixed during initialisation. The block ends its effect before the second run.
        yxa_test::EnvVar one("YXA_MULTH", "1");
        auto c = Model();
        c->Execute(&m1);
    }
    {
        yxa_test::EnvVar two("YXA_MULTH", "2");
        auto c = Model();
        c->Execute(&m2);
    }
    for (int p = 0; p < 7; ++p) {
        // The values must be equal to the last bit, which holds only if a pixel's result does not
        // depend on the manager or thread that computed it.
        EXPECT_EQ(m1(0)->PutPointer(p)->PutY(), m2(0)->PutPointer(p)->PutY()) << p;
        // An efficiency below 1 can only raise an intensity that started at 1.
        for (Double y : m1(0)->PutPointer(p)->PutY()) EXPECT_GT(y, 1.0);
    }
}

TEST_F(CorrectionTest, ReplaceWritesTheEfficiency) {
    ElementContainerArray arr;
    arr.PutHeaderPointer()->Add("DETPOSINFO", std::vector<Double>{0, 0, 0, 1, 0, 0});  // never used here
    arr.Add(Pixel({0.0, 1.0, std::sqrt(3.0)}, {-5.0, 5.0, 15.0}));
    arr.Add(Pixel({0.0, 1.0, std::sqrt(3.0)}, {95.0, 105.0}));  // Ef 0: outside the table
    // bare keeps the unmodified data, both for the error check and as input for the object without
    // table or model.
    ElementContainerMatrix m = Matrix(100.0, {arr}), bare = m;
    Peek c(AngleTable());
    Captured([&] { c.ReplaceWithEfficiency(&m); });
    // The histogram flag is cleared on the matrix and on its arrays, so code that reads either
    // header sees the same state.
    EXPECT_EQ(m.PutHeaderPointer()->PutInt4("isHistogram"), 0);
    EXPECT_EQ(m(0)->PutHeaderPointer()->PutInt4("isHistogram"), 0);
    // 30 degrees gives 0.5 + 0.3 = 0.8. A tube along x, as the header says, would have put this
    // pixel at 0 degrees and given 0.5.
    for (Double y : m(0)->PutPointer(0)->PutY()) EXPECT_NEAR(y, 0.8, 1e-9);
    // The out-of-range code of the lookup is written as the value itself. Nothing is masked here,
    // and the errors stay as they were.
    EXPECT_EQ(m(0)->PutPointer(1)->PutY()[0], -1.0);
    EXPECT_EQ(m(0)->PutPointer(0)->PutE(), bare(0)->PutPointer(0)->PutE());
    // Neither table nor model.
    Peek none;
    none.ReplaceWithEfficiency(&bare);
    EXPECT_EQ(bare(0)->PutPointer(0)->PutY(), (std::vector<Double>{0.0, 0.0}));
}

TEST_F(CorrectionTest, MadeFileLayoutAndLoadedGrid) {
    auto c = Model();
    ASSERT_TRUE(c->MakeApproximateData(Path("e.dat"), 5.0, 100.0, 190, 0.0, 90.0, 90));
    std::ifstream in(Path("e.dat"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Building a string from a char pointer stops at the first zero byte, so each header field is
    // read without its padding.
    EXPECT_EQ(std::string(bytes.c_str() + 0), "PSD3He10atm\n");
    EXPECT_EQ(std::string(bytes.c_str() + 64), "5,100,190\n");
    EXPECT_EQ(std::string(bytes.c_str() + 128), "0,90,90\n");
    const size_t L = std::stoul(std::string(bytes.c_str() + 192));
    const std::string structure(bytes.c_str() + 256);
    EXPECT_EQ(structure, c->Structure() + "\n");
    // The string read above includes the newline, so 1 is taken off before adding the 10 extra
    // bytes.
    EXPECT_EQ(L, structure.size() - 1 + 10);
    EXPECT_NE(structure.find("<element name=\"3He\" wt-ratio=\"1.0\"/>"), std::string::npos);
    // Header, structure and 191 * 91 doubles account for the whole file, so nothing may follow the
    // table.
    ASSERT_EQ(bytes.size(), 256 + L + 8 * 191 * 91);
    Double first = 0;
    std::memcpy(&first, bytes.data() + 256 + L, 8);
    // The table starts at the highest energy and the smallest angle, then runs through the angles
    // before moving to the next energy.
    EXPECT_DOUBLE_EQ(first, c->GetEfficiency(100.0, 0.0));

    ASSERT_TRUE(c->LoadApproximateData(Path("e.dat")));
    EXPECT_EQ(c->Rows(), 191u);
    EXPECT_EQ(c->Cols(), 91u);
    EXPECT_DOUBLE_EQ(c->GetEfficiencyApproximateVal(100.0, 0.0), c->Cell(0, 0));
    // The last cell is the lowest energy at the largest angle; both limits of the requested range
    // count as inside.
    EXPECT_DOUBLE_EQ(c->GetEfficiencyApproximateVal(5.0, 90.0), c->Cell(190, 90));
    for (Double E : {7.3, 22.0, 61.5}) {
        for (Double th : {3.3, 44.4}) EXPECT_NEAR(c->GetEfficiencyApproximateVal(E, th), c->GetEfficiency(E, th), 2e-3);
    }
    const std::vector<Double> r = c->PutApproximateDataRange();
    ASSERT_EQ(r.size(), 6u);
    // Rows are equally spaced in wavelength, not in energy: from about 0.904 to 4.045 Angstrom in
    // 190 steps.
    const Double lam0 = c->EToLambda(100.0), dl = (c->EToLambda(5.0) - lam0) / 190;
    // The reported range ends one step beyond the last row, at 191 steps, or about 4.96 meV
    // instead of 5. The angle limit behaves alike, giving 91 for a table that ends at 90 degrees.
    EXPECT_NEAR(r[0], c->LambdaToE(lam0 + 191 * dl), 1e-9);
    EXPECT_NEAR(r[1], 100.0, 1e-9);
    // Items 2 and 5 are numbers of grid points, one more than the divisions asked for.
    EXPECT_EQ(r[2], 191.0);
    EXPECT_EQ(r[3], 0.0);
    EXPECT_EQ(r[4], 91.0);
    EXPECT_EQ(r[5], 91.0);
}

TEST_F(CorrectionTest, MakeRefusals) {
    auto c = Model();
    struct Case {
        const char* name;
        Double emin, emax;
        UInt4 enm;
        Double tmin, tmax;
        UInt4 tnm;
        const char* message;
    } cases[] = {
        {"equal energies", 5, 5, 10, 0, 90, 9, "MakeApproximateData : Ef_min>=Ef_max "},
        {"reversed angles", 5, 50, 10, 90, 0, 9, "MakeApproximateData : theta_min>=theta_max "},
        {"no energy divisions", 5, 50, 0, 0, 90, 9, "MakeApproximateData : wrong number of divisions (0,9)"},
        {"too many cells", 5, 50, 100000, 0, 90, 1000, "MakeApproximateData : wrong number of divisions"},
    };
    for (const Case& k : cases) {
        bool ok = true;
        const std::string out = Captured(
            [&] { ok = c->MakeApproximateData(Path("r.dat"), k.emin, k.emax, k.enm, k.tmin, k.tmax, k.tnm); });
        EXPECT_FALSE(ok) << k.name;
        EXPECT_NE(out.find(std::string("YxaDetectorEfficiencyCorrection::") + k.message), std::string::npos) << k.name;
        // Bad arguments must be caught before the output file is opened, so a refusal leaves no
        // empty file behind.
        EXPECT_FALSE(std::filesystem::exists(Path("r.dat"))) << k.name;
    }
    // The arguments are valid here; the failure comes from a folder that does not exist.
    Captured([&] { EXPECT_FALSE(c->MakeApproximateData(Path("no/dir/r.dat"), 5, 50, 10, 0, 90, 9)); });
    Peek empty;
    // There is no model to compute the table from.
    EXPECT_FALSE(empty.MakeApproximateData(Path("r.dat"), 5, 50, 10, 0, 90, 9));
}

TEST_F(CorrectionTest, LoadEdgeCases) {
    const std::string held = AngleTable();
    struct Case {
        const char* name;
        std::string bytes;
        // Tells both whether loading succeeds and whether a table is present afterwards. The file
        // lacking its last row still counts as loaded.
        bool ok;
        const char* message;
    } cases[] = {
        {"short energy block", ApproxFile("5,100\n", "0,90,90\n", AngleRows(191)), false,
         "ERROR : failed to get load_Ef range >> p.size() = 2"},
        {"short angle block", ApproxFile("5,100,190\n", "0\n", AngleRows(191)), false,
         "ERROR : failed to get load_Th range >> p.size() = 1"},
        {"no divisions", ApproxFile("5,100,0\n", "0,90,90\n", AngleRows(1)), false, "wrong number of divisions"},
        {"huge counts", ApproxFile("5,100,4000000000\n", "0,90,4000000000\n", {}), false, "wrong number of divisions"},
        {"length past the end", ApproxFile("5,100,190\n", "0,90,90\n", {}, "<d/>", 1 << 30), false,
         "runs past the end of the file"},
        {"missing last row", ApproxFile("5,100,190\n", "0,90,90\n", AngleRows(190)), true,
         "LoadApproximateData : false to read Effi Box"},
        {"header only", Block("x\n").substr(0, 10), false, "LoadApproximateData : retSize wrong"},
    };
    for (const Case& k : cases) {
        WriteText(Path("l.dat"), k.bytes);
        // Each case starts with an object that already holds a good table, to show that a failed
        // load discards it and does not go on answering with old values.
        Peek c(held);
        ASSERT_TRUE(c.HasTable());
        // Starts as the opposite of the expected result, so the check fails if the lambda never
        // assigns it.
        bool ok = !k.ok;
        const std::string out = Captured([&] { ok = c.LoadApproximateData(Path("l.dat")); });
        EXPECT_EQ(ok, k.ok) << k.name;
        EXPECT_EQ(c.HasTable(), k.ok) << k.name;
        EXPECT_NE(out.find(k.message), std::string::npos) << k.name << ": " << out;
        if (k.ok) {
            // Cells that the file could not fill hold -100, a value no efficiency can take.
            for (UInt4 j = 0; j < 91; ++j) EXPECT_EQ(c.Cell(190, j), -100.0);
            // The row before the missing one is intact up to its last column: 0.5 + 90 / 100 =
            // 1.4.
            EXPECT_DOUBLE_EQ(c.Cell(189, 90), 1.4);
            // Interpolation never blends an unfilled cell in.
            EXPECT_EQ(c.GetEfficiencyApproximateVal(5.01, 10.0), -100.0);
            // The energy lies halfway in wavelength between rows 0 and 1, and the angle halfway
            // between columns 10 and 11. The rows are alike, so the result is the mean of 0.60 and
            // 0.61.
            EXPECT_DOUBLE_EQ(c.GetEfficiencyApproximateVal(c.LambdaToE(c.EToLambda(100.0) + 0.5 * (c.EToLambda(5.0) - c.EToLambda(100.0)) / 190), 10.5), 0.605);
        }
    }
}

TEST_F(CorrectionTest, LookupMessagesAndRounding) {
    Peek none;
    std::string out = Captured([&] { EXPECT_EQ(none.GetEfficiencyApproximateVal(20.0, 1.0), 0.0); });
    EXPECT_EQ(out, "GetEfficiencyApproximateVal : EffiApproxBox is empty\n");
    out = Captured([&] { EXPECT_TRUE(none.PutApproximateDataRange().empty()); });
    EXPECT_EQ(out, "PutApproximateDataRange : EffiApproxBox is empty\n");
    // Given a path, the method tries to load that file first, so the output holds both the
    // loader's message and its own.
    out = Captured([&] { EXPECT_TRUE(none.PutApproximateDataRange(Path("gone.dat")).empty()); });
    EXPECT_NE(out.find("LoadApproximateData : file not found (" + Path("gone.dat") + ")"), std::string::npos);
    EXPECT_NE(out.find("PutApproximateDataRange : given path is invalid. " + Path("gone.dat")), std::string::npos);
    std::unique_ptr<Peek> fromMissing;
    // A missing table file does not stop construction; the message is the sign that loading
    // failed.
    out = Captured([&] { fromMissing.reset(new Peek(Path("gone.dat"))); });
    EXPECT_NE(out.find("YxaDetectorEfficiencyCorrection:: Fails to load approximate data :" + Path("gone.dat")),
              std::string::npos);

    Peek c(AngleTable());
    out = Captured([&] { EXPECT_EQ(c.GetEfficiencyApproximateVal(200.0, 10.0), -1.0); });
    EXPECT_EQ(out, "GetEfficiencyApproximateVal : Out of range on given Ef = 200\n");
    // The energy is tested first: with 200 meV and 95 degrees the answer is the energy code -1,
    // not the angle code -2.
    out = Captured([&] { EXPECT_EQ(c.GetEfficiencyApproximateVal(200.0, 95.0), -1.0); });
    out = Captured([&] { EXPECT_EQ(c.GetEfficiencyApproximateVal(20.0, 95.5), -2.0); });
    EXPECT_EQ(out, "GetEfficiencyApproximateVal : Out of range on given Theta = 95.5\n");

    // Limits are stored as printed with six significant digits.
    auto model = Model();
    ASSERT_TRUE(model->MakeApproximateData(Path("g.dat"), 1.23456789, 100.0, 10, 0.0, 90.0, 9));
    std::ifstream in(Path("g.dat"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A reader of the file therefore gets 1.23457 as the lower limit, not the exact value passed
    // in.
    EXPECT_EQ(std::string(bytes.c_str() + 64), "1.23457,100,10\n");

    // A 70-character detector name keeps 63 characters and loses its newline.
    const std::string longName(70, 'n');
    std::ifstream tubes(TubesXml());
    std::string xml((std::istreambuf_iterator<char>(tubes)), std::istreambuf_iterator<char>());
    // Replaces the first AlTube only, by its 6 characters, so the rest of the description stays as
    // in the shipped file.
    xml.replace(xml.find("AlTube"), 6, longName);
    WriteText(Path("long.xml"), xml);
    std::unique_ptr<Peek> named;
    Captured([&] { named.reset(new Peek(Path("long.xml"), longName)); });
    ASSERT_TRUE(named->MakeApproximateData(Path("n.dat"), 5.0, 50.0, 4, 0.0, 90.0, 3));
    std::ifstream nin(Path("n.dat"), std::ios::binary);
    std::string nbytes((std::istreambuf_iterator<char>(nin)), std::istreambuf_iterator<char>());
    // 63 characters and the terminating zero fill the 64-byte name block exactly, so reading it as
    // a C string cannot run into the energy block.
    EXPECT_EQ(std::string(nbytes.c_str()), longName.substr(0, 63));
}

}  // namespace
