// The XML cross-section database, the detector structure and the
// cross-section table of YxaScatAbsoBodyManager.
#include "facility/efficiency/YxaScatAbsoBodyManager.hh"
#include "facility/efficiency/tests/EfficiencyTestSupport.hh"
#include "facility/YxaPhysicalConstants.hh"

#include <cmath>

using kolta_test::Captured;
using namespace yxa_eff_test;

namespace {

// Feeds small and real XML files to YxaScatAbsoBodyManager and checks the numbers it derives from
// them. A manager first gets a cross-section database, by default the one under KOLTA_PATH, then a
// detector file through SetXmlInfoFile, and last a detector name through SetDetName, which fills
// wallInfo and detectorInfo. Cross sections are looked up by atom or isotope name and scaled to a
// neutron velocity, energy or wavelength. Failures are reported by a return value, a printed
// message and often the Status flag, so the tests capture the output and compare these together.
const char* kXsDb =
    "<?xml version=\"1.0\"?>\n"
    "<NistXsecData>\n"
    "  <No AtomName=\"Aa\" MolWeight=\"10\"><Velocity>1000</Velocity>\n"
    "    <Cohxs>1</Cohxs><Incxs>2</Incxs><Scattxs>3</Scattxs><Absxs>4</Absxs>\n"
    "    <Isotope Name=\"7Aa\" MolWeight=\"7\"><Cohxs>--</Cohxs><Incxs>0.5</Incxs>"
    "<Scattxs>0.5</Scattxs><Absxs>100</Absxs></Isotope>\n"
    "  </No>\n"
    "  <No AtomName=\"Bb\" MolWeight=\"40\"><Velocity>2000</Velocity>\n"
    "    <Cohxs>5</Cohxs><Incxs>0</Incxs><Scattxs>5</Scattxs><Absxs>1</Absxs>\n"
    "  </No>\n"
    "  <No AtomName=\"Cc\" MolWeight=\"12\"><Cohxs>5</Cohxs></No>\n"
    "</NistXsecData>\n";

// Both fragments go into the document verbatim, so they must be well-formed XML. The single
// detector is named T, the name later passed to SetDetName.
std::string Detector(const std::string& wall, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<detectorInfo><detectorStructure>\n"
           "<detector name=\"T\"><wall>" + wall + "</wall><body>" + body + "</body></detector>\n"
           "</detectorStructure></detectorInfo>\n";
}

const char* kCylinder = "<form><type>cylinder</type><out_radius>13</out_radius><in_radius>1</in_radius></form>";

class CrossSectionXmlTest : public EfficiencyTest {
protected:
    // Construction already loads the default database and prints a message, which Captured keeps
    // out of the test log. KOLTA_PATH must be set before this runs; SetUp does that.
    std::unique_ptr<YxaScatAbsoBodyManager> Manager() {
        std::unique_ptr<YxaScatAbsoBodyManager> m;
        Captured([&] { m.reset(new YxaScatAbsoBodyManager()); });
        return m;
    }
};

TEST_F(CrossSectionXmlTest, DefaultDatabaseComesFromKoltaPath) {
    std::unique_ptr<YxaScatAbsoBodyManager> m;
    const std::string out = Captured([&] { m.reset(new YxaScatAbsoBodyManager()); });
    EXPECT_TRUE(m->Status);
    EXPECT_NE(out.find("YxaScatAbsoBodyManager::_SetDefaultNisData >> succeeded to set NIST atomic data.(" +
                       NistXml() + ")"),
              std::string::npos)
        << out;
    EXPECT_EQ(m->_XML_NAME_NISTDATA, "NistXsectData.xml");
    EXPECT_FALSE(m->isDebug);
    EXPECT_EQ(m->GetIntegThresholdValue(), 1e-5);
    EXPECT_EQ(m->GetIntegThresholdRatio(), 1e-4);
    EXPECT_NEAR(m->GetAtomicWeight("Fe"), 55.845, 1e-9);
    EXPECT_NEAR(m->GetAtomicWeight("3He"), 3.016029, 1e-9);
    // Isotope and element are looked up apart.
    EXPECT_NEAR(m->GetAtomSigmaWithEnergy("B", "a", 25.3), 767e-28, 2e-30);
    // Results are in square metres, with 1 barn = 1e-28. An energy of 25.3 meV is about 2200.05
    // m/s rather than exactly 2200, so 1/v scaling lowers 3835 barn by nearly 0.09 barn, just
    // inside the 0.1 barn tolerance.
    EXPECT_NEAR(m->GetAtomSigmaWithEnergy("10B", "a", 25.3), 3835e-28, 1e-29);

    kolta.reset(new yxa_test::EnvVar("KOLTA_PATH", NULL));
    std::unique_ptr<YxaScatAbsoBodyManager> none;
    Captured([&] { none.reset(new YxaScatAbsoBodyManager()); });
    // A constructor has no return value, so a database that could not be loaded shows in Status.
    // The object stays usable and its getters answer 0 with a message.
    EXPECT_FALSE(none->Status);
    std::string said = Captured([&] { EXPECT_EQ(none->GetAtomicWeight("Fe"), 0.0); });
    EXPECT_NE(said.find("GetAtomicWeight >> SetNistXsecData was not executed correctly."), std::string::npos);
}

TEST_F(CrossSectionXmlTest, TableRowsFromTheDatabase) {
    auto m = Manager();
    WriteText(Path("xs.xml"), kXsDb);
    ASSERT_TRUE(m->SetNistXmlFile(Path("xs.xml")));
    EXPECT_TRUE(m->AddSigmaToXtable("7Aa"));
    // The table is a plain list of rows: adding a name twice gives two rows, not one replaced row.
    EXPECT_TRUE(m->AddSigmaToXtable("7Aa"));
    ASSERT_EQ(m->_Xtable_name, (std::vector<std::string>{"7Aa", "7Aa"}));
    // "--" is present and reads 0; the isotope takes its element's velocity.
    EXPECT_EQ(m->_Xtable_cohCS[0], 0.0);
    EXPECT_EQ(m->_Xtable_velocity[0], 1000.0);
    // Table rows hold the database figures in barns. The conversion to square metres shows in the
    // values returned by the GetAtomSigma methods.
    EXPECT_EQ(m->_Xtable_absCS[0], 100.0);
    // The isotope's own weight of 7 wins over the 10 of the element around it.
    EXPECT_EQ(m->GetAtomicWeight("7Aa"), 7.0);

    // Without Velocity a row is refused.
    std::string out = Captured([&] { EXPECT_FALSE(m->AddSigmaToXtable("Cc")); });
    EXPECT_NE(out.find("AddSigmaToXtable >> not get enough params aboutCc"), std::string::npos) << out;
    // An unknown isotope is refused even though its element Aa exists; there is no fall back to
    // the element.
    out = Captured([&] { EXPECT_FALSE(m->AddSigmaToXtable("9Aa")); });
    EXPECT_NE(out.find("AddSigmaToXtable >> not found AtomName :9Aa"), std::string::npos) << out;

    // The velocity rule reads the first row of a name, adding it when new.
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("Aa", 'a', 500.0), 8e-28);
    // Aa absorbs 4 barn at 1000 m/s, so at 500 m/s it is 4 * 1000 / 500 = 8 barn. The lookup
    // appended Aa as the third row, and the refused Cc and 9Aa left no row behind.
    EXPECT_EQ(m->_Xtable_name.size(), 3u);
    // Kind t is scattering plus absorption. At Bb's own velocity of 2000 m/s nothing is rescaled,
    // giving 5 + 1 = 6 barn.
    EXPECT_DOUBLE_EQ(m->GetAtomSigmaFromVelocityRule("Bb", 't', 2000.0), 6e-28);
    EXPECT_TRUE(m->Status);
    Captured([&] { EXPECT_EQ(m->GetAtomSigmaWithEnergy("Fe", "a", 25.0), 0.0); });  // not in this database
    EXPECT_FALSE(m->Status);
    // An unknown kind gives 0, clears the status and the process goes on.
    m->Status = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(m->GetAtomSigmaWithEnergy("Aa", "x", 25.0), 0.0);
    // GetCapturedStderr ends the capture as well as returning the text, so it is called once for
    // each CaptureStderr.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("error exit"), std::string::npos);
    EXPECT_FALSE(m->Status);

    out = Captured([&] { m->DumpXtable(); });
    EXPECT_NE(out.find("7Aa : v=1000, coh=0, inc=0.5, sca=0.5, abs=100\n"), std::string::npos) << out;
}

TEST_F(CrossSectionXmlTest, EnergyAndWavelengthGiveTheSameVelocity) {
    auto m = Manager();
    const Double E = 81.804;  // 1 Angstrom
    // Both calls must arrive at one velocity. At 1 Angstrom the value is roughly 5333 / 1.798 =
    // 2966 barn, and the tolerance of 1e-30 is 0.01 barn.
    EXPECT_NEAR(m->GetAtomSigmaWithEnergy("3He", "a", E), m->GetAtomSigmaWithLambda("3He", "a", 1.0), 1e-30);
    // 1/v: 2200 m/s is 25.3 meV, 1.798 Angstrom.
    EXPECT_NEAR(m->GetAtomSigmaWithLambda("3He", "abs", 1.798) / 1e-28, 5333.0, 3.0);
}

TEST_F(CrossSectionXmlTest, SetNistXmlFileFallsBackToTheDefault) {
    auto m = Manager();
    // A missing file is not a failure as long as the default database can be loaded in its place.
    std::string out = Captured([&] { EXPECT_TRUE(m->SetNistXmlFile(Path("none.xml"))); });
    EXPECT_NE(out.find("SetNistXmlFile >> Not found NIST data =" + Path("none.xml")), std::string::npos);
    EXPECT_NE(out.find("SetNistXmlFile >> Use Default NIST data"), std::string::npos);
    // The same manager succeeded a moment ago, so the default location is looked up on each call
    // and not remembered from construction.
    kolta->Set(NULL);
    out = Captured([&] { EXPECT_FALSE(m->SetNistXmlFile(Path("none.xml"))); });
    EXPECT_FALSE(m->Status);
}

TEST_F(CrossSectionXmlTest, TubeStructureGivesRecordsAndDensities) {
    auto m = Manager();
    ASSERT_TRUE(m->SetXmlInfoFile(TubesXml()));
    ASSERT_TRUE(m->SetDetName("AlTube"));
    const ScatAbsoInfo& w = m->wallInfo;
    EXPECT_EQ(w.atomname, (std::vector<std::string>{"Al"}));
    // Lengths in the records are in metres: the 13.0 of out_radius in the XML is stored as 0.013.
    EXPECT_DOUBLE_EQ(w.rl, 0.013);
    EXPECT_DOUBLE_EQ(w.rs, 0.0125);
    EXPECT_DOUBLE_EQ(w.height, 0.6);
    EXPECT_DOUBLE_EQ(w.ratioT, 0.5);
    EXPECT_EQ(w.form, cylinder);
    // 2700 kg per cubic metre times 1000 g per kg, over 26.98 g per mole, times Avogadro's number
    // gives about 6.03e28 atoms per cubic metre.
    EXPECT_NEAR(w.totalDensity, 2700.0 * 1000.0 / 26.981538 * 6.022140857e23, 1e18);
    const ScatAbsoInfo& b = m->detectorInfo;
    ASSERT_EQ(b.atomname.size(), 3u);
    // Ideal gas: no weight per volume.
    EXPECT_NEAR(b.totalDensity, 6.0 * 101325.0 / 1.38064852e-23 / 293.0, 1e18);
    // totalDensity counts the atoms of all three gases together, so the ratios that divide it up
    // must add to 1.
    Double sum = 0;
    for (Double r : b.atomDensityRatio) sum += r;
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NE(m->PutDetectorStructureInfo().find("\n        <out_radius>13.0</out_radius>"), std::string::npos)
        << m->PutDetectorStructureInfo();

    // A second detector replaces the first.
    ASSERT_TRUE(m->SetDetName("PSD3He10atm"));
    // Four wall atoms and not five: the Al of the previous detector must be gone. The records are
    // refilled, not appended to.
    EXPECT_EQ(m->wallInfo.atomname.size(), 4u);
    EXPECT_EQ(m->detectorInfo.atomname, (std::vector<std::string>{"3He"}));
    EXPECT_NEAR(m->detectorInfo.totalDensity, 10.0 * 101325.0 / 1.38064852e-23 / 300.0, 1e18);
    // A rounded figure worked out apart from the formula above, to catch a slip in the constants
    // or units.
    EXPECT_NEAR(m->detectorInfo.totalDensity, 2.45e26, 0.01e26);

    // An empty name reads the first detector.
    ASSERT_TRUE(m->SetDetName(""));
    // AlTube has three gas atoms, so a count of one shows that it was not the detector read.
    EXPECT_EQ(m->detectorInfo.atomname.size(), 1u);
}

TEST_F(CrossSectionXmlTest, WeightFractionsGiveNumberRatios) {
    auto m = Manager();
    WriteText(Path("xs.xml"), kXsDb);
    WriteText(Path("det.xml"),
              Detector(std::string("<element name=\"Aa\" wt-ratio=\"0.5\"/><element name=\"Bb\" wt-ratio=\"0.5\"/>") +
                           kCylinder + "<weight_per_volume>2700</weight_per_volume>",
                       std::string("<element name=\"Aa\" wt-ratio=\"1\"/>") + kCylinder +
                           "<pressure>10</pressure><temperature>300</temperature>"));
    ASSERT_TRUE(m->SetXmlInfoFile(Path("det.xml"), Path("xs.xml")));
    ASSERT_TRUE(m->SetDetName("T"));
    // Weight fractions are divided by atomic weight and normalised: 0.5 / 10 = 0.05 and 0.5 / 40 =
    // 0.0125, which is 0.8 and 0.2 of their sum 0.0625.
    EXPECT_DOUBLE_EQ(m->wallInfo.atomDensityRatio[0], 0.8);
    EXPECT_DOUBLE_EQ(m->wallInfo.atomDensityRatio[1], 0.2);
    // The mean weight per atom is 1 / 0.0625 = 16, the same as 0.8 * 10 + 0.2 * 40. The number
    // density below depends on it.
    EXPECT_DOUBLE_EQ(m->wallInfo.effectiveAtomicWeight, 16.0);
    EXPECT_NEAR(m->wallInfo.totalDensity, 2700.0 * 1000.0 / 16.0 * 6.022140857e23, 1e17);
}

TEST_F(CrossSectionXmlTest, StructureFailures) {
    auto m = Manager();
    WriteText(Path("xs.xml"), kXsDb);
    // The body is the same in all cases, so they differ by their wall alone. The message leaves
    // out the class name, which the loop puts in front.
    struct Case {
        const char* name;
        std::string wall, body;
        std::string message;
    } cases[] = {
        {"atom not in database", std::string("<element name=\"Zz\" wt-ratio=\"1\"/>") + kCylinder, kCylinder,
         "SetInfoData >> Not found Atom Info about Zz"},
        {"no form", "<element name=\"Aa\" wt-ratio=\"1\"/>", kCylinder, "SetInfoData >> Not found wall form info in xml"},
        {"bad shape", "<element name=\"Aa\" wt-ratio=\"1\"/><form><type>sphere</type></form>", kCylinder,
         "SetInfoData >> Wrong Body type in xml"},
    };
    for (const Case& c : cases) {
        WriteText(Path("det.xml"), Detector(c.wall, c.body));
        // Loading accepts all three files, since the structure is examined only when a detector is
        // chosen. One manager serves all cases, so loading must also work after a failed
        // SetDetName.
        ASSERT_TRUE(m->SetXmlInfoFile(Path("det.xml"), Path("xs.xml"))) << c.name;
        std::string out = Captured([&] { EXPECT_FALSE(m->SetDetName("T")) << c.name; });
        EXPECT_NE(out.find("YxaScatAbsoBodyManager::" + c.message), std::string::npos) << c.name << ": " << out;
        EXPECT_FALSE(m->Status) << c.name;
    }
    // det.xml still holds the last case, with T alone. An unknown name is an error, unlike an
    // empty one, which picks the first detector.
    std::string out = Captured([&] { EXPECT_FALSE(m->SetDetName("Q")); });
    EXPECT_NE(out.find("SetInfoData >> Not found det_name=Q in detectorStructure/detector info xml"),
              std::string::npos);

    out = Captured([&] { EXPECT_FALSE(m->SetXmlInfoFile("")); });
    EXPECT_NE(out.find("SetXmlInfoFile >> not found detectorInfo=\n"), std::string::npos) << out;
    auto fresh = Manager();
    out = Captured([&] { EXPECT_FALSE(fresh->SetDetName("T")); });
    EXPECT_NE(out.find("SetDetName >> Not set DetectorInfo file"), std::string::npos);
    std::unique_ptr<YxaScatAbsoBodyManager> ctor;
    // The second path is empty, so the message ends right after "or ".
    out = Captured([&] { ctor.reset(new YxaScatAbsoBodyManager(Path("none.xml"), "")); });
    EXPECT_FALSE(ctor->Status);
    EXPECT_NE(out.find("Not found xml path = " + Path("none.xml") + " or "), std::string::npos);
}

}  // namespace
