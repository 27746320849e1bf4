#include "facility/status/AcquireNeutronSourceImageInformation.hh"
#include "facility/status/tests/StatusStandIn.hh"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>

using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;
using yxa_status_test::StandIn;

namespace {

struct TempDir {
    std::string path;
    TempDir() {
        char tmpl[] = "/tmp/yxa-status-img-XXXXXX";
        path = mkdtemp(tmpl);
    }
    // Removal is recursive because tests create subfolders. rm deletes a symbolic link itself and
    // does not follow it.
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
};

// Binary mode keeps every byte. A missing file reads as an empty string, so compare against
// non-empty content.
std::string ReadFile(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string Image(const std::string& body) {
    return "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST(StatusImage, NamesAndPaths) {
    CaptureStdout();
    AcquireNeutronSourceImageInformation c("127.0.0.1");
    GetCapturedStdout();
    // Short keys map to fixed names, which may differ from the key, as CT1D does. A path key is
    // used as it is, and its file name is the part after "/YXA/". A refused key gives empty texts.
    struct Case {
        std::string key, path, file;
    } cases[] = {{"BP", "/YXA/Image/BP.png", "BP.png"},
                 {"CT1D", "/YXA/Image/CT01LD.png", "CT01LD.png"},
                 {"/YXA/sub/a.gif", "/YXA/sub/a.gif", "sub/a.gif"},
                 {"/YXA/../a.gif", "", ""},
                 {"XX", "", ""}};
    for (const Case& k : cases) {
        EXPECT_EQ(c.PutImagePath(k.key), k.path) << k.key;
        EXPECT_EQ(c.PutImageFilename(k.key), k.file) << k.key;
    }
    // The folders carry month, day and year without padding, while the file name pads to two
    // digits and always ends the hour at 59. BP has no archive form and gives an empty path.
    EXPECT_EQ(c.PutImagePath("CT01", 2014, 5, 21, 7), "/YXA/cgi/image/2014/5/21/2014-05-21T07_59CT.jpg");
    EXPECT_EQ(c.PutImageFilename("H2", 2014, 12, 1, 23), "2014-12-01T23_59H2tmp.jpg");
    EXPECT_EQ(c.PutImagePath("BP", 2014, 5, 21, 7), "");
    EXPECT_EQ(AcquireNeutronSourceImageInformation::DefaultHost().compare(0, 8, "https://"), 0);
}

TEST(StatusImage, SavePath) {
    TempDir dir;
    AcquireNeutronSourceImageInformation c("127.0.0.1", true);
    CaptureStdout();
    // With or without the final slash the stored path ends in exactly one, and a folder that
    // already exists is accepted. Only the last level is created, so a/b/c fails while its parents
    // are missing.
    EXPECT_EQ(c.SetSavePath(dir.path + "/new/"), 0);
    EXPECT_EQ(c.SetSavePath(dir.path + "/new"), 0);
    EXPECT_EQ(c.SetSavePath("/"), -1);
    EXPECT_EQ(c.SetSavePath(dir.path + "/a/b/c"), -1);
    EXPECT_EQ(GetCapturedStdout(), "FileSavePath : " + dir.path + "/new/\nFileSavePath : " + dir.path +
                                       "/new/\nMaking  directory failed.\nMaking " + dir.path +
                                       "/a/b/c directory failed.\n");
    struct stat st;
    EXPECT_EQ(stat((dir.path + "/new").c_str(), &st), 0);
}

TEST(StatusImage, CurrentImageSavedWithLineFeed) {
    TempDir dir;
    // Six bytes including a zero, to show that neither the receiving nor the saving stops at a
    // zero byte.
    const std::string body("\x89PNG\0\x01", 6);
    StandIn server(Image(body));
    const std::string host = "127.0.0.1:" + std::to_string(server.port());
    CaptureStdout();
    AcquireNeutronSourceImageInformation c(host);
    c.SetSavePath(dir.path);
    c.GetImageInformation("CT1D");
    EXPECT_EQ(GetCapturedStdout(), "HostName : " + host + "\nHTTP return code : 200\ncontent_length   : 6\n" +
                                       "save image file : " + dir.path + "/CT01LD.png\n");
    EXPECT_EQ(server.Request(), "GET /YXA/Image/CT01LD.png HTTP/1.0\r\nHost: " + host +
                                    "\r\nConnection: close\r\n\r\n");
    // The saved file is one byte longer than the image, since a line feed follows the body.
    EXPECT_EQ(ReadFile(dir.path + "/CT01LD.png"), body + "\n");
}

TEST(StatusImage, FailuresWriteNoFile) {
    TempDir dir;
    ::mkdir((dir.path + "/real").c_str(), 0700);
    ::mkdir((dir.path + "/save").c_str(), 0700);
    ::symlink((dir.path + "/real").c_str(), (dir.path + "/save/link").c_str());
    // Missing folders are not created for a path key, and a link leading out of the save folder is
    // refused even though its target exists and is writable.
    struct Case {
        const char* name;
        std::string reply, key, line;
    } cases[] = {
        {"404", "HTTP/1.0 404 Not Found\r\n\r\n", "BP", "No image data : " + dir.path + "/save/BP.png"},
        {"folder missing", Image("x"), "/YXA/nope/a.png", "file open error! : " + dir.path + "/save/nope/a.png"},
        {"folder is a link out", Image("x"), "/YXA/link/a.png", "file open error! : " + dir.path + "/save/link/a.png"},
    };
    for (const Case& k : cases) {
        StandIn server(k.reply);
        CaptureStdout();
        AcquireNeutronSourceImageInformation c("127.0.0.1:" + std::to_string(server.port()));
        c.SetSavePath(dir.path + "/save");
        c.GetImageInformation(k.key);
        const std::string out = GetCapturedStdout();
        EXPECT_NE(out.find(k.line + "\n"), std::string::npos) << k.name << ": " << out;
    }
    struct stat st;
    // stat is asked about the link's target, which proves that nothing was written through it.
    EXPECT_NE(stat((dir.path + "/real/a.png").c_str(), &st), 0);
    EXPECT_NE(stat((dir.path + "/save/BP.png").c_str(), &st), 0);
    CaptureStdout();
    // These calls are turned down on their key or dates. The output is compared whole, so it also
    // shows that the last call, whose end lies before its start, prints nothing.
    AcquireNeutronSourceImageInformation c("127.0.0.1:1");
    c.GetImageInformation("/YXA/a/../b");
    c.GetImageInformation("BP", "2014/05/21 00:00:00");
    c.GetImageInformation("CT01", "2014/05/21", "2014/05/22 00:00:00");
    c.GetImageInformation("CT01", "2999/05/21 00:00:00", "2999/05/22 00:00:00");
    c.GetImageInformation("CT01", "2014/05/21 05:00:00", "2014/05/21 04:00:00");  // end before start: nothing
    EXPECT_EQ(GetCapturedStdout(), "HostName : 127.0.0.1:1\n/YXA/a/../b is an invalid keyword!\n"
                                   "BP is an invalid keyword!\nInvalid start date and time!\n"
                                   "The start date and time is the future now.\n");
}

TEST(StatusImage, ArchiveStopsAtTheSourcesCurrentHour) {
    TempDir dir;
    StandIn server(Image("jpg"));
    // The source's clock is UTC+9 whatever the machine's zone.
    const time_t now = std::time(nullptr) + 9 * 3600;
    tm h{};
    gmtime_r(&now, &h);
    char start[64], name[64], path[128];
    std::snprintf(start, sizeof start, "%d/%02d/%02d %02d:10:00", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday, h.tm_hour);
    std::snprintf(name, sizeof name, "%d-%02d-%02dT%02d_59H2tmp.jpg", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday,
                  h.tm_hour);
    std::snprintf(path, sizeof path, "/YXA/cgi/image/%d/%d/%d/%s", h.tm_year + 1900, h.tm_mon + 1, h.tm_mday, name);
    CaptureStdout();
    AcquireNeutronSourceImageInformation c("127.0.0.1:" + std::to_string(server.port()));
    c.SetSavePath(dir.path);
    // The end lies centuries ahead, so the call returns in reasonable time only because it stops
    // at the present hour.
    c.GetImageInformation("H2", start, "2999/01/01 00:00:00");
    const std::string out = GetCapturedStdout();
    if (std::time(nullptr) + 9 * 3600 - now < 60 || h.tm_min < 59) {
        EXPECT_NE(out.find("save image file : " + dir.path + "/" + name), std::string::npos) << out;
        // The 5 extra characters are "GET " before the path and the blank after it, which makes
        // sure the path ends there.
        EXPECT_EQ(server.Request().substr(0, 5 + std::string(path).size()), std::string("GET ") + path + " ");
        EXPECT_EQ(ReadFile(dir.path + "/" + name), "jpg\n");
    }
}
