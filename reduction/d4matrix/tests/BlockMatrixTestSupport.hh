// Helpers of the on-disk matrix tests: a scratch folder removed with its
// block files, a small matrix of three blocks, and raw cell access.
#ifndef VELKARIS_TESTS_BLOCKMATRIXTESTSUPPORT_HH
#define VELKARIS_TESTS_BLOCKMATRIXTESTSUPPORT_HH

#include "reduction/d4matrix/VelkarisD4Matrix.hh"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace d4mat_test {

inline std::string Captured(const std::function<void()>& f) {
    ::testing::internal::CaptureStdout();
    f();
    return ::testing::internal::GetCapturedStdout();
}

struct Cell {
    float I, E, C;
};

class D4MatTest : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/kolta-d4mat-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string Path(const std::string& name) const { return dir + "/" + name; }

    // Axes: 5 bins centred on 0..1 (width .25), 5 the same, 3 centred on
    // 0..0.5, and 5 on axis 3 centred -1..1 (width .5); 75 cells a plane.
    // A limit of 0.002 MB gives two planes a block: blocks at 0, 2, 4.
    void MakeSmall(VelkarisD4Matrix& m, const std::string& name = "mat") {
        m.SetMaxSizeOfBlock(0.002);
        Captured([&] {
            m.AllocateNewMat({0, 1, 0.25}, {0, 1, 0.25}, {0, 0.5, 0.25}, {-1, 1, 0.5}, {"H", "K", "L", "E"},
                             {"rlu", "rlu", "rlu", "meV"}, dir, name);
        });
        ASSERT_TRUE(m.isStatusOK());
    }

    // The cell holding the point, read straight from its block file.
    Cell ReadCell(VelkarisD4Matrix& m, double x0, double x1, double x2, double x3, const std::string& base = "mat") {
        UInt4 b = 0;
        UInt8 off = 0;
        EXPECT_EQ(m._CalcIndex(x0, x1, x2, x3, &b, &off), 0);
        Cell c{0, 0, 0};
        std::FILE* fp = std::fopen(Path(m.name_of_blocks.empty() ? base + "_00000.bin" : m.name_of_blocks[b]).c_str(), "rb");
        EXPECT_NE(fp, nullptr);
        if (!fp) return c;
        std::fseek(fp, static_cast<long>(off), SEEK_SET);
        EXPECT_EQ(std::fread(&c, 12, 1, fp), 1u);
        std::fclose(fp);
        return c;
    }

    void WriteBin(const std::string& path, const std::vector<std::vector<float> >& recs) {
        std::FILE* fp = std::fopen(path.c_str(), "wb");
        ASSERT_NE(fp, nullptr);
        for (const auto& r : recs) ASSERT_EQ(std::fwrite(r.data(), 4, 6, fp), 6u);
        std::fclose(fp);
    }
    void WriteText(const std::string& path, const std::string& text) {
        std::ofstream o(path);
        o << text;
    }
    std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    std::string dir;
};

}  // namespace d4mat_test

#endif
