/*
 * Checks the binary and text forms of a single record. A record is written raw (version 1) or
 * zlib-packed (version 2), then loaded into a fresh record and compared, or its bytes are damaged
 * and the load must return false. Both versions share a layout up to 16 + L, where L is the header
 * length with its NUL: version, L, header text, pixel count p and point count n. After that come
 * 3n + 6p floats, either plain or as an 8-byte packed length and the packed bytes. The remaining
 * tests cover failing writes, the text dump, copying and the size limit on packing.
 */
#include "reduction/d4matrix/tests/D4MatTestData.hh"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdio>
#include <memory>

using namespace d4mat_test;

namespace {

// Written and LoadFrom open a stream per call, so a record always starts at offset 0 of its file
// and the offsets in the tests need no base.
class D4MatOneFile : public TempDirTest {
protected:
    // Writes the record with the chosen version into a file of its own.
    std::string Written(D4MatOne& r, bool packed, const std::string& name) {
        const std::string path = Path(name);
        std::ofstream out(path.c_str(), std::ios::binary);
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot be
        // used in a function that returns a string.
        EXPECT_TRUE(packed ? r.Savez(out) : r.Save(out));
        // The stream must be closed before the path is handed back, or a caller reading the bytes
        // could miss what is still buffered.
        out.close();
        return path;
    }
    bool LoadFrom(const std::string& path, D4MatOne& r) {
        std::ifstream in(path.c_str(), std::ios::binary);
        return r.Load(in);
    }
};

TEST_F(D4MatOneFile, BothVersionsReadBackTheSameValues) {
    for (bool withEFs : {false, true}) {
        std::unique_ptr<D4MatOne> r(MakeRecord(3, 4, 1.0f, withEFs));
        r->Vx->assign(12, 7.0f);
        const std::string v1 = Written(*r, false, withEFs ? "v1e" : "v1");
        const std::string v2 = Written(*r, true, withEFs ? "v2e" : "v2");
        // An empty EFs is written as p zeros and the record keeps them.
        EXPECT_EQ(r->EFs->size(), 3u);
        // With p = 3 and n = 12 the payload is 4 * (36 + 18) = 216 bytes. The 1 is the NUL after
        // the header text. The 12 values in Vx add nothing, as view coordinates are not stored.
        EXPECT_EQ(ReadBytes(v1).size(), 16 + r->_HH->DumpToString().size() + 1 + 4 * (3 * 12 + 6 * 3));
        EXPECT_EQ(GetLE<UInt4>(ReadBytes(v2), 0), 2u);
        for (const std::string& path : {v1, v2}) {
            D4MatOne back;
            // Preset to a length and value that differ from those in r, so that a load which
            // cleared or overwrote Vx would be noticed.
            back.Vx->assign(5, 9.0f);
            ASSERT_TRUE(LoadFrom(path, back)) << path;
            ExpectSameData(*r, back, path);
            EXPECT_EQ(*back.Vx, FVec(5, 9.0f)) << "view coordinates are not part of the file";
            EXPECT_EQ(back._HH->PutString("RUNNUMBER"), "123");
        }
    }
}

TEST_F(D4MatOneFile, AnEmptyRecordWritesItsHeadFieldsOnly) {
    D4MatOne r;
    const std::string v1 = Written(r, false, "v1");
    const std::string v2 = Written(r, true, "v2");
    EXPECT_EQ(ReadBytes(v1).size(), 16u + r._HH->DumpToString().size() + 1);
    const std::string b2 = ReadBytes(v2);
    const size_t zAt = 16 + r._HH->DumpToString().size() + 1;
    ASSERT_GE(b2.size(), zAt + 8);
    // The packed length counts just the bytes after its own 8-byte field, and in a file of one
    // record these run to the end.
    EXPECT_EQ(GetLE<UInt8>(b2, zAt), b2.size() - zAt - 8);
    for (const std::string& path : {v1, v2}) {
        D4MatOne back;
        ASSERT_TRUE(LoadFrom(path, back));
        EXPECT_TRUE(back.Energy->empty() && back.EFs->empty() && back.L2->empty()) << path;
    }
}

// The counts p = 2 and n = 6 decide the layout, not the vector sizes. Intensity with 9 values is
// cut to 6, Error with 4 gets two zeros, and the empty L2 becomes two zeros. Writing the vectors
// as they are would shift the fields behind them.
TEST_F(D4MatOneFile, WritersWriteExactlyNAndPValuesWhateverTheVectorsHold) {
    std::unique_ptr<D4MatOne> r(MakeRecord(2, 3));
    r->Intensity->resize(9, 1.0f);  // longer: cut
    r->Error->resize(4);            // shorter: zeros
    r->L2->clear();                 // missing: zeros
    for (bool packed : {false, true}) {
        const std::string path = Written(*r, packed, packed ? "z" : "r");
        D4MatOne back;
        ASSERT_TRUE(LoadFrom(path, back));
        EXPECT_EQ(back.Intensity->size(), 6u);
        EXPECT_EQ(FVec(back.Intensity->begin(), back.Intensity->end()),
                  FVec(r->Intensity->begin(), r->Intensity->begin() + 6));
        EXPECT_EQ((*back.Error)[3], (*r->Error)[3]);
        EXPECT_EQ((*back.Error)[4], 0.0f);
        EXPECT_EQ(*back.L2, FVec(2, 0.0f));
    }
}

TEST_F(D4MatOneFile, OnlyTheHeaderTextBeforeItsNulIsRead) {
    std::unique_ptr<D4MatOne> r(MakeRecord(1, 1));
    std::string bytes = ReadBytes(Written(*r, false, "r"));
    const UInt4 L = GetLE<UInt4>(bytes, 4);
    // Lengthen the header field by garbage after its NUL.
    bytes.insert(8 + L, std::string("\x01RUNNUMBER\x02junk", 15));
    PutLE<UInt4>(bytes, 4, L + 15);
    const std::string path = Path("g");
    WriteBytes(path, bytes);
    D4MatOne back;
    ASSERT_TRUE(LoadFrom(path, back));
    EXPECT_EQ(back._HH->PutString("RUNNUMBER"), "123");
    ExpectSameData(*r, back, "garbage after the header's NUL");
}

// A stored count or length must be checked against the bytes really present before it is used to
// size a buffer. The base record has p = 2 and n = 6, a payload of 30 floats or 120 bytes, and
// each case breaks one thing in it.
TEST_F(D4MatOneFile, StoredNumbersThatTheBytesCannotHoldAreRefused) {
    std::unique_ptr<D4MatOne> r(MakeRecord(2, 3));
    const std::string raw = ReadBytes(Written(*r, false, "raw"));
    const std::string packed = ReadBytes(Written(*r, true, "packed"));
    const size_t L = GetLE<UInt4>(raw, 4);
    const size_t pAt = 8 + L, nAt = 12 + L, zAt = 16 + L;
    // A stream whose inflated length is one float short of the record's.
    std::string shortStream = packed.substr(0, zAt);
    {
        // This gives 29 floats, or 116 bytes, where the counts call for 120. The packed length
        // below is set to the true length of the stream, so the inflated size is what is wrong.
        std::vector<Float> payload(3 * 6 + 6 * 2 - 1, 1.0f);
        uLongf len = compressBound(payload.size() * 4);
        std::string z(len, '\0');
        compress(reinterpret_cast<Bytef*>(&z[0]), &len, reinterpret_cast<const Bytef*>(payload.data()),
                 payload.size() * 4);
        z.resize(len);
        shortStream.append(8, '\0');
        PutLE<UInt8>(shortStream, zAt, len);
        shortStream += z;
    }
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The type of v sets how many bytes are overwritten, so the casts in the table matter: UInt4
    // for the counts and the header length, UInt8 for the packed length.
    auto with = [](std::string s, size_t at, auto v) {
        PutLE(s, at, v);
        return s;
    };
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"cut inside the version", raw.substr(0, 2)},
        {"header length past the end", with(raw, 4, UInt4(0xFFFFFF00u))},
        {"cut inside the header", raw.substr(0, 8 + L / 2)},
        {"cut before the point count", raw.substr(0, nAt)},
        {"version 1 cut inside the payload", raw.substr(0, raw.size() - 4)},
        {"version 1 point count past the end", with(raw, nAt, UInt4(1000))},
        {"version 1 pixel count past the end", with(raw, pAt, UInt4(0xFFFFFFFFu))},
        {"version 2 packed length past the end", with(packed, zAt, UInt8(1) << 40)},
        {"version 2 cut inside the packed bytes", packed.substr(0, packed.size() - 3)},
        {"version 2 claims more than deflate can give", with(packed, nAt, UInt4(300000000))},
        {"version 2 inflates to a shorter payload", shortStream},
        {"version 2 garbage stream", with(packed, zAt + 8, UInt8(0x4141414141414141ull))},
    };
    for (const Case& c : cases) {
        const std::string path = Path("case");
        WriteBytes(path, c.bytes);
        D4MatOne back;
        EXPECT_FALSE(LoadFrom(path, back)) << c.what;
        std::remove(path.c_str());
    }
}

TEST_F(D4MatOneFile, AnUnknownVersionIsReported) {
    std::unique_ptr<D4MatOne> r(MakeRecord(1, 2));
    std::string bytes = ReadBytes(Written(*r, false, "r"));
    PutLE<UInt4>(bytes, 0, 3);
    const std::string path = Path("v3");
    WriteBytes(path, bytes);
    D4MatOne back;
    bool ok = true;
    EXPECT_TRUE(Contains(LogOf([&] { ok = LoadFrom(path, back); }), "Failed to load binary data (version invalid)"));
    EXPECT_FALSE(ok);
}

TEST_F(D4MatOneFile, WriteFailuresGiveFalse) {
    // 16384 points and 64 pixels make 49536 floats, about 198 kB raw, so that writing is likely to
    // pass the stream's buffer and reach the device before the close.
    std::unique_ptr<D4MatOne> r(MakeRecord(64, 256));
    EXPECT_FALSE(r->Save(dir + "/no/such/folder/file"));
    for (bool packed : {false, true}) {
        std::ofstream full("/dev/full", std::ios::binary);
        ASSERT_TRUE(full.is_open());
        bool ok = packed ? r->Savez(full) : r->Save(full);
        full.close();
        // The caller owns this stream, so a failure may surface in the save or only when close
        // flushes the rest; either one counts. The overload taking a path closes its own file and
        // must report the failure itself, as checked below.
        EXPECT_FALSE(ok && !full.fail()) << (packed ? "Savez" : "Save");
    }
    EXPECT_FALSE(r->Save(std::string("/dev/full")));
    const std::string good = Path("ok");
    EXPECT_TRUE(r->Save(good));
}

// The columns are Vx, Vy, Vz, Energy, Intensity and Error, one line per point. The final
// comparison covers the whole file, so it also proves that the refused dumps before it left no
// lines.
TEST_F(D4MatOneFile, ATextDumpNeedsEveryColumnAsLongAsIntensity) {
    std::unique_ptr<D4MatOne> r(MakeRecord(1, 2));
    const std::string path = Path("dump.txt");
    bool ok = true;
    EXPECT_TRUE(Contains(LogOf([&] { ok = r->DumpSqeAsText(path); }), "ERROR : Projection calculation does not done."));
    EXPECT_FALSE(ok);
    EXPECT_EQ(ReadBytes(path), "");
    r->Vx->assign({1.0f, 2.0f});
    r->Vy->assign({3.0f});  // short: refused rather than read past its end
    r->Vz->assign({5.0f, 6.0f});
    EXPECT_FALSE(r->DumpSqeAsText(path));
    r->Vy->assign({3.0f, 4.0f});
    ASSERT_TRUE(r->DumpSqeAsText(path));
    ASSERT_TRUE(r->DumpSqeAsText(path));
    const std::string line1 = "1, 3, 5, 0, 100, 0\n";
    const std::string line2 = "2, 4, 6, 0.5, 101, 0.25\n";
    EXPECT_EQ(ReadBytes(path), line1 + line2 + line1 + line2) << "the second dump appends";
    EXPECT_FALSE(r->DumpSqeAsText(dir + "/no/such/dir/x"));
}

TEST(D4MatOne, CopyIsDeepAndHasNoPackedBuffer) {
    std::unique_ptr<D4MatOne> r(MakeRecord(2, 2, 0.0f, true));
    r->Vw->assign(4, 1.5f);
    D4MatOne c(*r);
    ExpectSameData(*r, c, "copy");
    // Compared separately because ExpectSameData leaves out the view coordinates.
    EXPECT_EQ(*c.Vw, *r->Vw);
    (*r->Energy)[0] = 99.0f;
    EXPECT_NE((*c.Energy)[0], 99.0f);
    EXPECT_EQ(c._HH->PutString(D4MatOne::D4MAT2LABEL), "lab");
    EXPECT_FALSE(c._uncompress1(4)) << "a copy holds no packed buffer";
}

// The record's vectors are empty, so the refusal has to come from the counts alone: 6 * 268435455
// = 1610612730 floats against a limit of 1073741824.
TEST(D4MatOne, PackingRefusesRecordsOf2To30FloatsOrMore) {
    D4MatOne r;
    r.NumOfPixels = 0x0FFFFFFFu;  // 6p floats alone pass 2^30
    bool ok = true;
    EXPECT_TRUE(Contains(LogOf([&] { ok = r._compress1(0); }), "ERROR on compress"));
    EXPECT_FALSE(ok);
}

TEST(D4MatOne, ConstantsHaveTheirValues) {
    // This text is used as a header key by MakeRecord, and the header is written into the file, so
    // changing it changes the key found in saved records.
    EXPECT_EQ(D4MatOne::D4MAT2LABEL, "D4mat2Label");
    EXPECT_EQ(D4MatOne::D4MAT2NUMOFPIXELS, "D4mat2NumOfPixels");
    EXPECT_EQ(D4MatOne::D4MAT2ANGLE, "D4mat2Ang");
}

}  // namespace
