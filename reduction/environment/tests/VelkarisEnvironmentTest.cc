/*
 * Checks how settings are read from environment variables: the thread count, the y/n switches, the
 * folders and codes, and a few constants. Each test sets variables through the fixture's guard,
 * calls a getter and compares both the result and the logged lines, since a getter reports a bad
 * or missing setting only through the logger. The fixture therefore has to start with a logger
 * that prints.
 */
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <omp.h>

using namespace velkaris_test;

namespace {

class EnvironmentTest : public ::testing::Test {
protected:
    // The variable is unset before VelkarisCheckLogQuiet runs, because that call makes the logger
    // take up the setting. A logger left quiet would print nothing, and every expected message
    // below would be missing.
    void SetUp() override {
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
        VelkarisLoggerOff();
    }
    EnvGuard env;
};

// Message texts of a call, without their stamps.
std::vector<std::string> Logged(const std::function<void()>& f) {
    std::vector<std::string> out;
    // Stamps hold the time of the call, so they are dropped to leave texts that can be compared
    // exactly.
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

}  // namespace

TEST_F(EnvironmentTest, ThreadCountIsOneOrTwo) {
    const UInt4 procs = static_cast<UInt4>(omp_get_num_procs());
    struct Case { const char* value; UInt4 wanted; };
    // Unset, empty, "0" and "abc" all give 2, and larger numbers such as "64" are held to 2. "-1"
    // gives 1, and a leading blank does not hide the number.
    const Case cases[] = {{NULL, 2}, {"", 2}, {"1", 1}, {"4", 2}, {"0", 2}, {"-1", 1}, {"abc", 2}, {" 1", 1}, {"64", 2}};
    for (const Case& c : cases) {
        env.Set(VELKARIS_DEFINE_MULTH, c.value);
        // The processor count is a second limit: on a machine with one processor, min(2, 1) makes
        // 1 the expected result for every row.
        UInt4 expected = std::min(c.wanted, procs);
        EXPECT_EQ(VelkarisGetNumOfMulTh(), expected) << (c.value ? c.value : "(unset)");
        EXPECT_EQ(VelkarisEnvGetNumOfMulTh(), expected) << (c.value ? c.value : "(unset)");
    }
}

TEST_F(EnvironmentTest, YesNoSwitches) {
    struct Case { const char* value; Bool result; bool warns; };
    // Unset is silently false, but an empty string is a set value and draws the warning. Just the
    // single letters count, so "yes" is false with a warning.
    const Case cases[] = {{NULL, false, false}, {"Y", true, false}, {"y", true, false}, {"n", false, false},
                          {"N", false, false}, {"yes", false, true}, {"", false, true}, {"1", false, true}};
    struct Switch { const char* var; Bool (*get)(); const char* warning; };
    const Switch switches[] = {
        {VELKARIS_DEFINE_DEBUGMODE, VelkarisEnvGetDebugMode,
         "Warning : VelkarisEnvGetDebugMode : VELKARIS_DEBUGMODE must be y,Y,n and N"},
        {VELKARIS_DEFINE_IGNORE_EMPTYFILE, VelkarisEnvGetIgnoreEmptyFile,
         "Warning : VelkarisEnvGetIgnoreEmptyFile : VELKARIS_IGNORE_EMPTYFILE must be y,Y,n and N"},
    };
    for (const Switch& s : switches)
        for (const Case& c : cases) {
            env.Set(s.var, c.value);
            // Starting from true shows that a false result was really returned by the getter.
            Bool got = true;
            std::vector<std::string> lines = Logged([&] { got = s.get(); });
            std::string name = std::string(s.var) + "=" + (c.value ? c.value : "(unset)");
            EXPECT_EQ(got, c.result) << name;
            EXPECT_EQ(lines, c.warns ? std::vector<std::string>{s.warning} : std::vector<std::string>{}) << name;
        }

    // The logger keeps the loud state from SetUp, as VelkarisCheckLogQuiet is not called again
    // here, so the warning can be captured. The unusable value is read as not quiet.
    env.Set(VELKARIS_DEFINE_LOG_QUIET, "maybe");
    Bool quiet = true;
    EXPECT_EQ(Logged([&] { quiet = VelkarisEnvGetIsQuiet(); }),
              std::vector<std::string>{"Warning : VelkarisEnvGetIsQuiet : VELKARIS_LOG_QUIET must be y,Y,n and N"});
    EXPECT_FALSE(quiet);
}

TEST_F(EnvironmentTest, FoldersAndCodes) {
    env.Set(VELKARIS_DEFINE_DATA_DIR, NULL);
    env.Set(VELKARIS_DEFINE_BASE_DIR, "/opt/base/");
    env.Set(VELKARIS_DEFINE_INST_CODE, NULL);
    env.Set("VELKARIS_SYS_NAME", NULL);
    env.Set(VELKARIS_DEFINE_WORK_DIR, NULL);

    std::string r = "x";
    // Both settings are looked up even though the first one is missing, so two errors are
    // expected, the data folder's before the code's.
    EXPECT_EQ(Logged([&] { r = VelkarisEnvGetInstDataDir(); }),
              (std::vector<std::string>{"ERROR : VelkarisEnvGetDataDir : Not set VELKARIS_DATA_DIR ",
                                        "ERROR : VelkarisEnvGetInstCode : Not set VELKARIS_INST_CODE "}));
    EXPECT_EQ(r, "");

    // VELKARIS_SYS_NAME stands in for an unset VELKARIS_INST_CODE, at the price of a warning.
    env.Set("VELKARIS_SYS_NAME", "OLD");
    EXPECT_EQ(Logged([&] { r = VelkarisEnvGetInstDir(); }),
              (std::vector<std::string>{
                  "Warning : VelkarisEnvGetInstCode : Please use VELKARIS_INST_CODE insteed of VELKARIS_SYS_NAME"}));
    EXPECT_EQ(r, "/opt/base//OLD");  // no separator is removed

    // An empty value is a set value: no message, and the composed folder is empty.
    env.Set(VELKARIS_DEFINE_INST_CODE, "");
    // VELKARIS_SYS_NAME still holds "OLD" here, so this also shows that an empty code does not
    // fall back to it.
    EXPECT_TRUE(Logged([&] { r = VelkarisEnvGetInstDir(); }).empty());
    EXPECT_EQ(r, "");

    env.Set(VELKARIS_DEFINE_INST_CODE, "ABC");
    env.Set(VELKARIS_DEFINE_DATA_DIR, "/data");
    EXPECT_EQ(VelkarisEnvGetInstDataDir(), "/data/ABC");
    // An unset work folder gives an empty string without a message, unlike an unset data folder.
    EXPECT_TRUE(Logged([&] { r = VelkarisEnvGetWorkDir(); }).empty());
    EXPECT_EQ(r, "");
}

// The order is VELKARIS_USR_DIR, then HOME with a warning, then an error and an empty string.
TEST_F(EnvironmentTest, UserFolderFallsBackToHome) {
    env.Set(VELKARIS_DEFINE_USR_DIR, NULL);
    env.Set("HOME", "/home/someone");
    std::string r;
    EXPECT_EQ(Logged([&] { r = VelkarisEnvGetUserDir(); }),
              std::vector<std::string>{"Warning : VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR, use HOME "});
    EXPECT_EQ(r, "/home/someone");
    env.Set("HOME", NULL);
    EXPECT_EQ(Logged([&] { r = VelkarisEnvGetUserDir(); }),
              std::vector<std::string>{"ERROR : VelkarisEnvGetUserDir : Not set VELKARIS_USR_DIR "});
    EXPECT_EQ(r, "");
    env.Set(VELKARIS_DEFINE_USR_DIR, "/u");
    EXPECT_EQ(VelkarisEnvGetUserDir(), "/u");
}

TEST(VelkarisConstants, KeysAndMaskValues) {
    EXPECT_EQ(VELKARIS_KEY_HW, "hw");
    EXPECT_EQ(VELKARIS_KEY_HW_KWO, "HW");
    EXPECT_EQ(VELKARIS_KEY_HEAD_XRANGE, YXA_KEY_HEAD_XRANGE);
    EXPECT_EQ(VELKARIS_KEY_HEAD_PIXELPOLARANGLES, "PixelPolarAngle");
    EXPECT_EQ(VELKARISMASKVALUE64, YXA_MASKVALUE);
    // 1e30 has no exact float form, so the float mask widened to Double differs from the Double
    // 1e30. A 32-bit mask must be compared with the 32-bit constant.
    EXPECT_EQ(static_cast<Double>(VELKARISMASKVALUE32), static_cast<Double>(1e30f));
    EXPECT_NE(static_cast<Double>(VELKARISMASKVALUE32), 1e30);
    // This is 2^32 - 1, the largest value of a 32-bit unsigned integer.
    EXPECT_EQ(VELKARISMASKVALUEUINT4, 4294967295u);
    EXPECT_EQ(std::string(VELKARIS_DEFINE_IGNORE_EMPTYFILE), "VELKARIS_IGNORE_EMPTYFILE");
    EXPECT_EQ(YXA_KEY_HEAD_UNIT_PRE.size(), 6u);
}
