// Temporary description files: made exclusively in the folder given, named
// from the pattern, never written under a cut name.
#include "reduction/environment/VelkarisPrivateTempFile.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/tests/VelkarisTestSupport.hh"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

using namespace velkaris_test;
namespace fs = std::filesystem;

namespace {

class PrivateTempFileTest : public TempDirTest {
protected:
    // Printing has to be on because the refusal is recognised by its error text. The out folder is
    // made for the files, so the count at the end sees nothing else.
    void SetUp() override {
        TempDirTest::SetUp();
        env.Set(VELKARIS_DEFINE_LOG_QUIET, NULL);
        VelkarisCheckLogQuiet();
        fs::create_directories(Path("out"));
    }
    EnvGuard env;
};

TEST_F(PrivateTempFileTest, NamesComeFromThePatternAndAreNeverCut) {
    std::string path;
    std::string out = Captured([&] { path = VelkarisWritePrivateTempFile("t_%s_%s.xml", Path("out"), "<a/>", "T::", "x"); });
    EXPECT_EQ(out, "");
    // The first %s becomes the process number. What replaces the second is not fixed, so only the
    // start of the path is compared.
    const std::string prefix = Path("out") + "/t_" + std::to_string(getpid()) + "_";
    ASSERT_EQ(path.compare(0, prefix.size(), prefix), 0) << path;
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "<a/>");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A name past the 99 characters of the name buffer is refused, not cut.
    const std::string pattern = std::string(90, 'n') + "_%s_%s.xml";
    out = Captured([&] { path = VelkarisWritePrivateTempFile(pattern, Path("out"), "<a/>", "T::", "x"); });
    EXPECT_EQ(path, "");
    EXPECT_NE(out.find("ERROR : T:: Fails to save temporal x file as " + Path("out") +
                       "/ : the file name is longer than 99 characters"),
              std::string::npos)
        << out;
    // One file, the one from the first call, shows that the refused call created nothing.
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(Path("out"))) files += e.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

}  // namespace
