/*
 * Checks the crystal and view parameters that the projection classes work with: their defaults,
 * the setters fed from Python lists or text, the transfer into a data header, and the XML form. A
 * refused list setter is expected to log a message and keep the old values, while the text form of
 * the rotation steps keeps what it read before the error. The XML tests write with PutXmlString or
 * SaveFile and read with DecodeFromXml, which accepts either XML text or a file path and a set of
 * flags naming the sections.
 */
#include "reduction/projection/VelkarisSqeCalcXtalParams.hh"

#include "reduction/projection/tests/ProjectionTestData.hh"

#include <gtest/gtest.h>

#include <fstream>

using namespace projection_test;

TEST(VelkarisSqeCalcXtalParams, ExampleParameters) {
    VelkarisSqeCalcXtalParams p;
    EXPECT_EQ(p.filePath, "XtalParam_sample.xml");
    EXPECT_EQ(p.name, "SampleName");
    EXPECT_EQ(p.version, "0.3");
    EXPECT_EQ(p.PutLatticeConsts(), (Vec{4.81, 8.47, 2.941, 90, 90, 90}));
    EXPECT_EQ(p.PutUVector(), (Vec{0, 1, 0}));
    EXPECT_EQ(p.PutVVector(), (Vec{0, 0, 1}));
    EXPECT_EQ(p.PutViewAxes(), (Vec{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(p.PutAxType(), (Strs{"t", "t", "x", "y"}));
    EXPECT_EQ(p.PutAxLabels(), (Strs{"Qc", "hw", "Qa", "Qb"}));
    EXPECT_EQ(p.PutAxUnits(), (Strs{"rlu", "meV", "rlu", "rlu"}));
    EXPECT_EQ(p.PutFolding(), (Vec{-1, -1, -1, -1}));
    EXPECT_TRUE(p.PutDiagFolding().empty());
    EXPECT_TRUE(p.PutRotateSteps().empty());
    // The default UB is all zero and can't be inverted, which fits the priority being on the
    // lattice constants until a UB matrix is set.
    EXPECT_EQ(p.PutUBMatrix(), Vec(9, 0.0));
    EXPECT_FALSE(p.PutPriorigy());
    EXPECT_EQ(p.PutAxRange(0, false), (Vec{-5, 5, 0.05}));
    // With true, a t axis reports its whole range as one bin, 5 - (-5) = 10. With false, the
    // stored width 0.05 is returned.
    EXPECT_EQ(p.PutAxRange(0, true), (Vec{-5, 5, 10}));
    EXPECT_EQ(p.PutAxRange(2, true), (Vec{-5, 5, 0.05})) << "an x axis keeps its width";
}

TEST(VelkarisSqeCalcXtalParams, RotationSteps) {
    VelkarisSqeCalcXtalParams p;
    // The axis letter may be lower case and is turned into upper case, as the W in the message
    // below shows. X, Y and Z are stored as 0, 1 and 2, followed by the angle.
    EXPECT_TRUE(p.AddRotationStep("y", 10));
    EXPECT_EQ(p.PutRotateSteps(), (Vec{1, 10}));
    Strs log = LogOf([&] { EXPECT_FALSE(p.AddRotationStep("w", 1)); });
    EXPECT_EQ(log, (Strs{"ERROR : VelkarisSqeCalcXtalParams::AddRotationStep >> Invalid format = W"}));
    EXPECT_FALSE(p.AddRotationStep("XY", 1));

    struct Case {
        const char* text;
        bool ok;
        Vec steps;
    };
    // Expected steps are flat pairs, so "X:10, Y:20" becomes 0, 10, 1, 20. A failing text keeps
    // the pairs before the error and drops the rest: in the last case Z:3 is lost because W stops
    // the reading.
    const Case cases[] = {
        {"X:10, Y:20", true, {0, 10, 1, 20}},
        {"z:-5", true, {2, -5}},
        {"X:10,Y", false, {0, 10}},
        {"", true, {}},
        {"X:1,W:2,Z:3", false, {0, 1}},
    };
    for (const Case& c : cases) {
        // Adds a leftover step on purpose. None of the expected lists contains it, so each call
        // must clear the old steps first, even for an empty text or one that fails.
        p.AddRotationStep("Z", 99);
        bool ok = false;
        LogOf([&] { ok = p.SetRotationSteps(c.text); });
        EXPECT_EQ(ok, c.ok) << c.text;
        EXPECT_EQ(p.PutRotateSteps(), c.steps) << c.text;
    }
}

TEST(VelkarisSqeCalcXtalParams, ListSetters) {
    VelkarisSqeCalcXtalParams p;
    {
        Py ok("[1, 2.5, 3, 90, 90, 120]");
        EXPECT_TRUE(p.SetLatticeConstants(ok));
        EXPECT_EQ(p.PutLatticeConsts(), (Vec{1, 2.5, 3, 90, 90, 120}));
    }
    // Too few numbers, a bool among the numbers, and a tuple of the right length: the type of the
    // container and of its items counts as well as the size.
    const char* badLattice[] = {"[1, 2, 3]", "[1, 2, 3, 90, 90, True]", "(1, 2, 3, 4, 5, 6)"};
    for (const char* b : badLattice) {
        Py bad(b);
        Strs log = LogOf([&] { EXPECT_FALSE(p.SetLatticeConstants(bad)) << b; });
        EXPECT_EQ(log.back(), "ERROR : VelkarisSqeCalcXtalParams::SetLatticeConstants >> Arguments must be list with size of 6")
            << b;
        // The list is checked in full before it is stored, so the third case can't leave a mixture
        // of old and new numbers.
        EXPECT_EQ(p.PutLatticeConsts(), (Vec{1, 2.5, 3, 90, 90, 120})) << b;
    }

    Py ub("[1, 0, 0, 0, 1, 0, 0, 0, 1]");
    // The second argument gives the UB matrix priority over lattice, U and V. In SetUVvector the
    // corresponding true gives it back to the lattice, so PutPriorigy is false after that.
    EXPECT_TRUE(p.SetUBMatrix(ub, true));
    EXPECT_TRUE(p.PutPriorigy());
    EXPECT_EQ(p.PutUBMatrix(), (Vec{1, 0, 0, 0, 1, 0, 0, 0, 1}));
    Py u("[1, 0, 0]"), v("[0, 1, 0]"), shortV("[0, 1]");
    Strs log = LogOf([&] { EXPECT_FALSE(p.SetUVvector(u, shortV, true)); });
    EXPECT_EQ(log, (Strs{"ERROR : VelkarisSqeCalcXtalParams::SetUVvector >> VV Argument must be list with size of 3"}));
    EXPECT_TRUE(p.PutPriorigy()) << "a refused call changes nothing";
    EXPECT_TRUE(p.SetUVvector(u, v, true));
    EXPECT_FALSE(p.PutPriorigy());
    EXPECT_EQ(p.PutUVector(), (Vec{1, 0, 0}));

    Py ax0("[1, 0, 0, 0, 'H']"), ax1("[0, 1, 0, 0, 'K', 'rlu']"), ax2("[0, 0, 1, 0, 'L', 'rlu']"),
        ax3("[0, 0, 0, 1, 'E', 'meV']"), badBool("[0, 0, 0, True, 'E']"), badUnit("[0, 0, 0, 1, 'E', 3]");
    EXPECT_TRUE(p.SetProjectionAxes(ax0, ax1, ax2, ax3));
    EXPECT_EQ(p.PutViewAxesLabels(), (Strs{"H", "K", "L", "E"}));
    // The unit is an optional sixth item and becomes an empty string when left out, as for H.
    EXPECT_EQ(p.PutViewAxesUnits(), (Strs{"", "rlu", "rlu", "meV"}));
    log = LogOf([&] { EXPECT_FALSE(p.SetProjectionAxes(ax0, ax1, ax2, badBool)); });
    EXPECT_EQ(log.back(), "ERROR : VelkarisSqeCalcXtalParams::SetProjectionAxes >> Invalid List");
    // A last item that is no str has its own message, which tells it apart from a bad component in
    // the first four places.
    log = LogOf([&] { EXPECT_FALSE(p.SetProjectionAxes(ax0, ax1, ax2, badUnit)); });
    EXPECT_EQ(log.back(), "ERROR : VelkarisSqeCalcXtalParams::SetProjectionAxes >> Invalid List (error at last object)");

    Py diag("[1.9, 2, 3]"), empty("[]"), two("[1, 2]");
    EXPECT_TRUE(p.SetDiagFolding(diag));
    // Values are cut to whole numbers and not rounded, so 1.9 becomes 1.
    EXPECT_EQ(p.PutDiagFolding(), (std::vector<UInt4>{1, 2, 3}));
    EXPECT_TRUE(p.SetDiagFolding(empty));
    EXPECT_EQ(p.PutDiagFolding(), (std::vector<UInt4>{1, 2, 3})) << "an empty list changes nothing";
    log = LogOf([&] { EXPECT_FALSE(p.SetDiagFolding(two)); });
    EXPECT_EQ(log, (Strs{"ERROR : VelkarisSqeCalcXtalParams::SetDiagFolding >> Invalid DiagFolding List"}));
    log = LogOf([&] { EXPECT_FALSE(p.SetDiagFolding("4", 0, 1)); });
    EXPECT_TRUE(log.empty()) << "type 4 is refused without a message";
}

TEST(VelkarisSqeCalcXtalParams, SliceAxes) {
    struct Case {
        const char* what;
        const char* ax[4];
        bool any;
        bool ok;
        std::string message;
    };
    // Without the last flag, X and Y have to be named and may not occur twice; Z is optional. X, Y
    // and Z take minimum, maximum and width, while T takes minimum and maximum and may add a
    // folding value. Letters may be lower case.
    const Case cases[] = {
        {"x y t t", {"['X', -1, 1, 0.1]", "['y', 0, 10, 0.5]", "['T', -0.1, 0.1]", "['T', 0, 1, 2]"}, false, true, ""},
        {"x y z t", {"['X', -1, 1, 0.1]", "['Y', 0, 10, 0.5]", "['Z', 0, 1, 0.1]", "['T', 0, 1, 2]"}, false, true, ""},
        {"two x", {"['X', -1, 1, 0.1]", "['X', 0, 10, 0.5]", "['T', 0, 1]", "['T', 0, 1]"}, false, false,
         "SetSliceAxes  >> Invalid List Arguments"},
        {"two x, any", {"['X', -1, 1, 0.1]", "['X', 0, 10, 0.5]", "['T', 0, 1]", "['T', 0, 1]"}, true, true, ""},
        {"x of two numbers", {"['X', 1, 2]", "['Y', 0, 10, 0.5]", "['T', 0, 1]", "['T', 0, 1]"}, false, false,
         "the number of later objects must be 3 or 4 at type=X, Y or Z"},
        {"t of one number", {"['X', 1, 2, 1]", "['Y', 0, 10, 0.5]", "['T', 1]", "['T', 0, 1]"}, false, false,
         "the number of latter objects must be 2 or 3 at type=T."},
        {"first not a str", {"[1, 1, 2, 1]", "['Y', 0, 10, 0.5]", "['T', 0, 1]", "['T', 0, 1]"}, false, false,
         "first object must be unicode"},
        {"type Q", {"['Q', 1, 2, 1]", "['Y', 0, 10, 0.5]", "['T', 0, 1]", "['T', 0, 1]"}, false, false,
         "first object must be X,Y,Z or T"},
        {"empty list", {"[]", "['Y', 0, 10, 0.5]", "['T', 0, 1]", "['T', 0, 1]"}, false, false, "Invalid List ax=0"},
    };
    for (const Case& c : cases) {
        VelkarisSqeCalcXtalParams p;
        Py a0(c.ax[0]), a1(c.ax[1]), a2(c.ax[2]), a3(c.ax[3]);
        bool ok = false;
        Strs log = LogOf([&] { ok = p.SetSliceAxes(a0, a1, a2, a3, c.any); });
        EXPECT_EQ(ok, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_TRUE(Contains(log, c.message)) << c.what;
            // The defaults are still there after a refusal, also when the fault lies in a later
            // list than the first, so no axis is stored before all four have passed.
            EXPECT_EQ(p.PutAxType(), (Strs{"t", "t", "x", "y"})) << c.what << ": nothing changes";
        }
    }
    VelkarisSqeCalcXtalParams p;
    Py a0("['X', -1, 1, 0.1]"), a1("['Y', 0, 10, 0.5]"), a2("['T', -0.1, 0.1]"), a3("['T', 0, 1, 2]");
    ASSERT_TRUE(p.SetSliceAxes(a0, a1, a2, a3));
    EXPECT_EQ(p.PutAxType(), (Strs{"x", "y", "t", "t"}));
    // A T list has no width, so the stored one is the full range: 1 - 0 = 1.
    EXPECT_EQ(p.PutAxRange(3, false), (Vec{0, 1, 1}));
    // The third number of the last T list is its folding, here 2. Axes without one hold -1.
    EXPECT_EQ(p.PutFolding(), (Vec{-1, -1, -1, 2}));
}

TEST(VelkarisSqeCalcXtalParams, SampleInfoToData) {
    VelkarisSqeCalcXtalParams p;
    ElementContainerMatrix m;
    // An older value under the same key has to be replaced; a plain Add would not show whether
    // that happens.
    m.PutHeaderPointer()->Add("SampleUvec", Vec{9, 9, 9});
    Py ub("[2, 0, 0, 0, 2, 0, 0, 0, 2]");
    p.SetUBMatrix(ub, true);
    p.AddRotationStep("Z", 30);
    // These are the header keys that Projection of the calculators reads, so names and number
    // order must stay in step with them.
    EXPECT_TRUE(p.SetSampleInfoToData(&m));
    HeaderBase* h = m.PutHeaderPointer();
    EXPECT_EQ(h->PutDoubleVector("SampleUvec"), (Vec{0, 1, 0}));
    EXPECT_EQ(h->PutDoubleVector("SampleLatticeConsts"), (Vec{4.81, 8.47, 2.941, 90, 90, 90}));
    // The priority is stored as the name of the key to use, not as a flag.
    EXPECT_EQ(h->PutString("SampleUBMpriority"), "SampleUBMatrix");
    EXPECT_EQ(h->PutDoubleVector("SampleUBMatrix"), (Vec{2, 0, 0, 0, 2, 0, 0, 0, 2}));
    EXPECT_EQ(h->PutDoubleVector("SampleRotateSteps"), (Vec{2, 30}));
}

// Gives the XML tests a scratch directory through the base class, whose dir and Path they use to
// name files.
class XtalParamsFile : public velkaris_test::TempDirTest {};

TEST_F(XtalParamsFile, EncodeDecodeRoundTrip) {
    VelkarisSqeCalcXtalParams p;
    const std::string xml = p.PutXmlString();
    // Pieces of the written text that readers depend on. Empty steps become an empty element, not
    // a missing one, and that difference matters for the decoding below.
    const char* expected[] = {
        "<latticeConst>4.81, 8.47, 2.941</latticeConst>", "<latticeAngle>90, 90, 90</latticeAngle>",
        "<Uvector>0, 1, 0</Uvector>",                     "<Vvector>0, 0, 1</Vvector>",
        "<rotateSteps/>",                                 "<priority>SampleLatticeConsts</priority>",
        "<axis id=\"3\"><vector>0, 0, 0, 1</vector><title>hw</title><unit>meV</unit></axis>",
        "<paxis id=\"0\"><type>t</type><range>-5, 5, 0.05</range><folding>-1</folding></paxis>",
        "<usedAxis>0, 0</usedAxis>",                      "<visualContParams version=\"0.3\">",
        "<ubMatrix>\n                 0, 0, 0,\n                 0, 0, 0,\n                 0, 0, 0\n        </ubMatrix>",
    };
    for (const char* e : expected) EXPECT_NE(xml.find(e), std::string::npos) << e << "\n" << xml;

    VelkarisSqeCalcXtalParams q;
    // q is moved away from the defaults first. Otherwise a decoder that ignored a section would
    // still seem to pass, since both objects start out equal.
    Py lc("[3, 4, 5, 80, 95, 105]");
    q.SetLatticeConstants(lc);
    q.SetRotationSteps("X:10,Y:-5");
    q.SetSliceAxis("0", "x", -1, 1, 0.1, 0.5);
    q.name = "other";
    ASSERT_TRUE(q.DecodeFromXml(xml, VelkarisSqeCalcXtalParams::TOXML_ALL));
    EXPECT_EQ(q.name, "SampleName");
    EXPECT_EQ(q.PutLatticeConsts(), p.PutLatticeConsts());
    EXPECT_EQ(q.PutRotateSteps(), (Vec{0, 10, 1, -5})) << "an empty rotateSteps keeps the steps";
    EXPECT_EQ(q.PutAxType(), p.PutAxType());
    EXPECT_EQ(q.PutFolding(), p.PutFolding());
    EXPECT_EQ(q.PutViewAxes(), p.PutViewAxes());
    EXPECT_EQ(q.PutAxLabels(), p.PutAxLabels());

    // A long list of steps is written whole.
    std::string steps;
    // Two hundred steps give 400 numbers, and index 399 is the angle of the last one, 199. A fixed
    // buffer for the list, or a cut in the text, would show up here.
    for (int i = 0; i < 200; ++i) steps += std::string(i ? "," : "") + "Y:" + std::to_string(i);
    ASSERT_TRUE(q.SetRotationSteps(steps));
    const std::string path = Path("xtal.xml");
    ASSERT_TRUE(q.SaveFile(path));
    VelkarisSqeCalcXtalParams r;
    // The argument is now a path, whereas the call above passed the XML itself.
    ASSERT_TRUE(r.DecodeFromXml(path, VelkarisSqeCalcXtalParams::TOXML_ALL));
    EXPECT_EQ(r.PutRotateSteps().size(), 400u);
    EXPECT_EQ(r.PutRotateSteps()[399], 199.0);
    EXPECT_FALSE(q.SaveFile(dir + "/no/such/folder/x.xml")) << "a file that cannot be written";
}

TEST_F(XtalParamsFile, SectionFlags) {
    VelkarisSqeCalcXtalParams p;
    // With flag 1 just the sample name and the lattice are written; orientation and slicing each
    // need their own bit.
    const std::string xml = p.PutXmlString(1);
    EXPECT_NE(xml.find("<latticeInfo>"), std::string::npos);
    EXPECT_NE(xml.find("<name>SampleName</name>"), std::string::npos);
    EXPECT_EQ(xml.find("orientation"), std::string::npos);
    EXPECT_EQ(xml.find("slicingInformation"), std::string::npos);

    // Flags 0 still read version, name, angles, priority and phi.
    const std::string text =
        "<?xml version=\"1.0\"?><visualContParams version=\"9\"><sampleInformation><name>S</name>"
        "<latticeInfo><latticeConst>1, 2, 3</latticeConst><latticeAngle>80, 90, 100</latticeAngle></latticeInfo>"
        "<orientation><Uvector>1, 1, 1</Uvector><phi>30</phi></orientation>"
        "<priority>SampleUBMatrix</priority></sampleInformation></visualContParams>";
    VelkarisSqeCalcXtalParams q;
    // Starts with no steps so that the pair (1, 30) can have come from the phi element alone.
    q.ClearRotationStep();
    ASSERT_TRUE(q.DecodeFromXml(text, 0));
    EXPECT_EQ(q.version, "9");
    EXPECT_EQ(q.name, "S");
    // The lengths keep their defaults because their bit is not set, yet the angles are read. A
    // caller who passes 0 therefore gets a mix of old lengths and new angles.
    EXPECT_EQ(q.PutLatticeConsts(), (Vec{4.81, 8.47, 2.941, 80, 90, 100}));
    EXPECT_EQ(q.PutUVector(), (Vec{0, 1, 0})) << "orientation not read without its bit";
    EXPECT_TRUE(q.PutPriorigy());
    EXPECT_EQ(q.PutRotateSteps(), (Vec{1, 30})) << "phi is a rotation about Y";
}

TEST_F(XtalParamsFile, DecodeCases) {
    const std::string head =
        "<?xml version=\"1.0\"?><visualContParams version=\"1\"><sampleInformation><name>S</name>";
    struct Case {
        const char* what;
        std::string body;
        bool ok;
        const char* message;
        Vec steps;
    };
    // The steps are held as text, cut at commas and colons and then read in pairs. "X:10,Y" leaves
    // three pieces and fails, while "X,Y" leaves two and gives axis 0 with angle 0. An unknown
    // axis is skipped with a warning and reading goes on, unlike in SetRotationSteps, which stops
    // there.
    const Case cases[] = {
        {"two steps", "<orientation><rotateSteps>X:10,Y:-5</rotateSteps></orientation></sampleInformation>", true, "",
         {0, 10, 1, -5}},
        {"odd list", "<orientation><rotateSteps>X:10,Y</rotateSteps></orientation></sampleInformation>", false,
         "LoadFile >> Failed to get rotation info from given strings", {2, 1}},
        {"axis names only", "<orientation><rotateSteps>X,Y</rotateSteps></orientation></sampleInformation>", true, "",
         {0, 0}},
        {"unknown axis skipped", "<orientation><rotateSteps>W:10,Z:3</rotateSteps></orientation></sampleInformation>",
         true, "Warning : VelkarisSqeCalcXtalParams::LoadFile >> Failed to get rotation info", {2, 3}},
        {"short U", "<orientation><Uvector>1, 0</Uvector></orientation></sampleInformation>", false,
         "Failed to get U-vector from given strings", {2, 1}},
        {"no name", "</sampleInformation>", true, "Failed to get name from given strings", {2, 1}},
    };
    for (const Case& c : cases) {
        VelkarisSqeCalcXtalParams p;
        // The step (2, 1) shows whether the old steps survive: they do when decoding fails or no
        // steps are given, and are replaced when new ones are read.
        p.AddRotationStep("Z", 1);
        const std::string text = head + c.body + "</visualContParams>";
        // The shared head already contains a name, so the case without one needs a document of its
        // own. Its body text serves just as the mark that selects it.
        const std::string fixed = c.body == "</sampleInformation>"
                                      ? "<?xml version=\"1.0\"?><visualContParams><sampleInformation/></visualContParams>"
                                      : text;
        bool ok = false;
        Strs log = LogOf([&] { ok = p.DecodeFromXml(fixed, VelkarisSqeCalcXtalParams::TOXML_ALL); });
        EXPECT_EQ(ok, c.ok) << c.what;
        // Cases without an expected message skip this check, since searching for an empty string
        // would prove nothing.
        if (*c.message) {
            EXPECT_TRUE(Contains(log, c.message)) << c.what;
        }
        EXPECT_EQ(p.PutRotateSteps(), c.steps) << c.what;
    }
    VelkarisSqeCalcXtalParams p;
    // The text is well formed but has the wrong root element, which counts as a failed load. For
    // text input the message says "given strings" where a path would stand.
    Strs log = LogOf([&] { EXPECT_FALSE(p.DecodeFromXml("<?xml version=\"1.0\"?><other/>", 255)); });
    EXPECT_TRUE(Contains(log, "VelkarisSqeCalcXtalParams::LoadFile >> Failed to load file=given strings"));
}

TEST_F(XtalParamsFile, AxisTitlesAndMissingAxis) {
    const std::string path = Path("axes.xml");
    // The last paxis is left out on purpose, and the four titles try different ways of giving a
    // unit. No unit elements are present, so the units have to be worked out from the titles.
    std::ofstream(path) << "<?xml version=\"1.0\"?><visualContParams><sampleInformation><name>S</name>"
                           "</sampleInformation><slicingInformation><projectParams>"
                           "<axis id=\"0\"><vector>1, 0, 0, 0</vector><title>Energy (meV)</title></axis>"
                           "<axis id=\"1\"><vector>0, 1, 0, 0</vector><title>Energy</title></axis>"
                           "<axis id=\"2\"><std::vector>0, 0, 1, 0</std::vector><title>Qa</title></axis>"
                           "<axis id=\"3\"><vector>0, 0, 0, 1</vector><title>E [ueV]</title></axis>"
                           "</projectParams><plotParams>"
                           "<paxis id=\"0\"><type>x</type><range>0, 1, 0.1</range></paxis>"
                           "<paxis id=\"1\"><type>y</type><range>0, 1, 0.1</range></paxis>"
                           "<paxis id=\"2\"><type>t</type><range>0, 1, 0.1</range><folding>2</folding></paxis>"
                           "</plotParams></slicingInformation></visualContParams>";
    VelkarisSqeCalcXtalParams p;
    Strs log = LogOf([&] { EXPECT_FALSE(p.DecodeFromXml(path, 255)); });
    EXPECT_TRUE(Contains(log, "Failed to get plotParams from path:"
                              "visualContParams/slicingInformation/plotParams/paxis,id=3/range"));
    // A unit in round brackets is split off, leaving "Energy " with its blank. Square brackets are
    // not recognised, so "E [ueV]" stays whole.
    EXPECT_EQ(p.PutViewAxesLabels(), (Strs{"Energy ", "Energy", "Qa", "E [ueV]"}));
    // A title of just "Energy" implies meV, and titles without a recognised unit get "arb. unit".
    EXPECT_EQ(p.PutViewAxesUnits(), (Strs{"meV", "meV", "arb. unit", "arb. unit"}));
    EXPECT_EQ(p.PutAxType(), (Strs{"x", "y", "t", "y"})) << "axes 0 to 2 are set before the failure, 3 stays";
    // Values read before the failure are kept and not rolled back, so after a false result the
    // object may hold a mix of old and new axes.
    EXPECT_EQ(p.PutFolding()[2], 2.0);

    log = LogOf([&] { EXPECT_FALSE(p.LoadFile("no_such_xtal_file.xml")); });
    EXPECT_TRUE(Contains(log, "VelkarisSqeCalcXtalParams::LoadFile >> File not found (no_such_xtal_file.xml)"));
}
