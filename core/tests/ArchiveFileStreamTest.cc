#include "core/ArchiveFileStream.hh"
#include "core/ReadSerializationFile.hh"
#include "core/WriteSerializationFile.hh"
#include "core/tests/TestSupport.hh"

#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/version.hpp>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kolta_test::TempDirTest;

std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A detector whose spectra straddle the stream's block size: small items,
// vectors of a few kilobytes and one vector larger than a whole block.
ElementContainerArray MixedDetector() {
    ElementContainerArray a;
    a.AddToHeader("detector", 4);
    const size_t sizes[] = {3, 1001, 33000, 7};
    for (size_t k = 0; k < 4; ++k) {
        const size_t n = sizes[k];
        std::vector<Double> x(n + 1), y(n), e(n);
        for (size_t i = 0; i <= n; ++i) x[i] = 0.5 * i;
        for (size_t i = 0; i < n; ++i) {
            y[i] = k * 1000.0 + i;
            e[i] = 0.25 * i;
        }
        ElementContainer ec;
        ec.Add("x", x, "ms");
        ec.Add("y", y, "counts");
        ec.Add("e", e, "counts");
        ec.SetKeys("x", "y", "e");
        ec.AddToHeader("pixel", static_cast<Int4>(k));
        if (k >= 2) {
            // Classes first met in the middle of the archive.
            ec.AddToHeader("angle", 0.5 * k);
            ec.AddToHeader("bank", std::string("north"));
            ec.AddToHeader("tubes", std::vector<Int4>{1, 2, static_cast<Int4>(k)});
            ec.AddToHeader("weights", std::vector<Double>{0.25});
            ec.AddToHeader("labels", std::vector<std::string>{"a", "", "c"});
        }
        a.Add(ec);
    }
    return a;
}

// What the archive library itself writes for the same calls on a plain
// string stream: the writer's block stream must not change a byte of it.
template <class Out>
std::string LibraryBytes(const ElementContainerArray& a) {
    std::ostringstream s;
    {
        const UInt4 head = 7;
        const std::string tail = "tail";
        Out ar(s, 0);
        ar << boost::serialization::make_nvp("UInt4Val", head);
        ar << boost::serialization::make_nvp("ElementContainerArray", a);
        ar << boost::serialization::make_nvp("StringVal", tail);
    }
    return s.str();
}

template <class Out>
std::string WriterBytes(const std::string& path, const ElementContainerArray& a) {
    {
        WriteSerializationFile<Out> w(path.c_str());
        w.Save(UInt4(7));
        w.Save(a);
        w.Save(std::string("tail"));
    }
    return Slurp(path);
}

class ArchiveFileStream : public TempDirTest {};

TEST_F(ArchiveFileStream, WritersProduceTheLibrarysOwnBytes) {
    const ElementContainerArray a = MixedDetector();
    EXPECT_EQ(WriterBytes<boost::archive::binary_oarchive>(Path("b"), a),
              LibraryBytes<boost::archive::binary_oarchive>(a));
    EXPECT_EQ(WriterBytes<boost::archive::text_oarchive>(Path("t"), a), LibraryBytes<boost::archive::text_oarchive>(a));
    EXPECT_EQ(WriterBytes<boost::archive::xml_oarchive>(Path("x"), a), LibraryBytes<boost::archive::xml_oarchive>(a));

    // And the readers take them back, vectors larger than a block included.
    ReadSerializationFile<boost::archive::binary_iarchive> r(Path("b").c_str());
    EXPECT_EQ(r.LoadUInt4(), 7u);
    ElementContainerArray back = r.LoadElementContainerArray();
    ASSERT_EQ(back.PutSize(), 4u);
    for (UInt4 k = 0; k < 4; ++k) {
        EXPECT_EQ(back.PutPointer(k)->PutY(), a.PutPointer(k)->PutY()) << k;
        EXPECT_EQ(back.PutPointer(k)->PutX(), a.PutPointer(k)->PutX()) << k;
    }
    EXPECT_EQ(r.LoadStr(), "tail");
}

// A class of a version other than 0: its file reads the library's way
// from there on, and reads the same.
struct Versioned {
    Int4 a = 0;
    unsigned int seen = 99;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int version) {
        ar& boost::serialization::make_nvp("a", a);
        seen = version;
    }
};

}  // namespace
BOOST_CLASS_VERSION(Versioned, 3)
namespace {

TEST_F(ArchiveFileStream, ReadersFollowTheLibraryForFilesOfOtherVersions) {
    const ElementContainerArray a = MixedDetector();
    const ElementContainer& s1 = *a.PutPointer(1);
    const ElementContainer& s2 = *a.PutPointer(2);
    const std::string path = Path("versioned");
    {
        std::ofstream out(path, std::ios::binary);
        boost::archive::binary_oarchive ar(out, 0);
        const Versioned v{5, 0};
        ar << boost::serialization::make_nvp("s", s1);
        ar << boost::serialization::make_nvp("v", v);
        ar << boost::serialization::make_nvp("s", s2);
        ar << boost::serialization::make_nvp("s", s1);
    }
    std::ifstream in(path, std::ios::binary);
    KoltaArchive::CheckedBinaryIArchive ar(in, 0);
    KoltaArchive::LoadScope scope;
    ElementContainer b1, b2, b3;
    Versioned v;
    ar >> boost::serialization::make_nvp("s", b1);
    ar >> boost::serialization::make_nvp("v", v);
    ar >> boost::serialization::make_nvp("s", b2);
    ar >> boost::serialization::make_nvp("s", b3);
    EXPECT_EQ(v.a, 5);
    EXPECT_EQ(v.seen, 3u);
    for (const auto& pair : {std::make_pair(&b1, &s1), std::make_pair(&b2, &s2), std::make_pair(&b3, &s1)}) {
        EXPECT_EQ(pair.first->PutKeys(), pair.second->PutKeys());
        EXPECT_EQ(pair.first->PutY(), pair.second->PutY());
        EXPECT_EQ(pair.first->PutHeader().DumpToString(), pair.second->PutHeader().DumpToString());
    }
}

TEST_F(ArchiveFileStream, BlockBufferKeepsEveryByteInOrder) {
    // Single characters, writes that fill a block exactly, and writes larger
    // than a block arriving on a partly filled block; copied, or lent and
    // written out where they lie, in order with the copied bytes.
    for (int mode = 0; mode < 3; ++mode) {
        const std::string path = Path("raw" + std::to_string(mode));
        std::string expected;
        std::vector<std::string> pieces;
        {
            KoltaArchive::BlockOFStream out(path);
            // Mode 2 lends more pieces than one system call takes.
            const std::vector<size_t> lengths =
                mode < 2 ? std::vector<size_t>{1, 17, KoltaArchive::FILE_BLOCK_BYTES - 18, KoltaArchive::FILE_BLOCK_BYTES,
                                               5, 3 * KoltaArchive::FILE_BLOCK_BYTES + 11, 0, 8000,
                                               KoltaArchive::LEND_MIN_BYTES, KoltaArchive::LEND_MIN_BYTES - 1}
                         : std::vector<size_t>{3000, 5};
            const int rounds = mode == 2 ? 1200 : 1;
            pieces.reserve(lengths.size() * rounds);  // lent bytes stay put until the lending ends
            char next = 'a';
            if (mode > 0) out.lend(true);
            for (int round = 0; round < rounds; ++round) {
                for (size_t n : lengths) {
                    std::string piece(n, next);
                    for (size_t i = 0; i < n; i += 97) piece[i] = static_cast<char>('A' + i % 26);
                    next = next == 'z' ? 'a' : static_cast<char>(next + 1);
                    pieces.push_back(piece);
                    out.write(pieces.back().data(), static_cast<std::streamsize>(n));
                    out.put('|');
                    expected += piece + "|";
                }
            }
            if (mode == 1) out.lend(false);
            out.close();
            EXPECT_TRUE(out.good()) << mode;
        }
        EXPECT_TRUE(Slurp(path) == expected) << mode;

        KoltaArchive::BlockIFStream in(path);
        std::string back(expected.size(), '\0');
        in.read(&back[0], static_cast<std::streamsize>(back.size()));
        EXPECT_TRUE(back == expected) << mode;
        EXPECT_EQ(in.get(), std::char_traits<char>::eof()) << mode;
    }
}

// Whether the process heap is advised to take 2 MiB pages (its VmFlags).
bool HeapAdvisedHuge() {
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    bool inHeap = false;
    while (std::getline(maps, line)) {
        if (line.find(" [heap]") != std::string::npos) {
            inHeap = true;
        } else if (inHeap && line.compare(0, 8, "VmFlags:") == 0) {
            if (line.find(" hg") != std::string::npos) return true;
            inHeap = false;
        }
    }
    return false;
}

TEST_F(ArchiveFileStream, LargeArchivesReadBackWhole) {
    // Many spectra of a few kilobytes, read ahead on a thread of their own,
    // and one vector that outgrows the first reservation and is grown as the
    // data arrive.
    const std::string path = Path("large");
    ElementContainerArray a;
    const size_t spectra = 1400;
    for (size_t k = 0; k < spectra; ++k) {
        std::vector<Double> x(1001), y(1000, 1.0 + k);
        for (size_t i = 0; i <= 1000; ++i) x[i] = 40.0 * i;
        ElementContainer ec;
        ec.Add("x", x, "ms");
        ec.Add("y", y, "counts");
        ec.Add("e", y, "counts");
        ec.SetKeys("x", "y", "e");
        a.Add(ec);
    }
    std::vector<Double> big(3 * (size_t(1) << 20) / sizeof(Double) + 5);
    for (size_t i = 0; i < big.size(); ++i) big[i] = 0.5 * i;
    ElementContainer wide;
    wide.Add("y", big, "counts");
    a.Add(wide);
    {
        WriteSerializationFile<boost::archive::binary_oarchive> w(path.c_str());
        w.Save(a);
        w.Save(big);
        w.Save(UInt4(7));
    }
    ASSERT_GE(Slurp(path).size(), size_t(32) << 20);

    ReadSerializationFile<boost::archive::binary_iarchive> r(path.c_str());
    const ElementContainerArray back = r.LoadElementContainerArray();
    ASSERT_EQ(back.PutSize(), spectra + 1);
    EXPECT_TRUE(back.PutPointer(spectra)->Put("y") == big);
    for (size_t k = 0; k < spectra; k += 233) {
        EXPECT_EQ(back.PutPointer(k)->PutY(), a.PutPointer(k)->PutY()) << k;
        EXPECT_EQ(back.PutPointer(k)->PutX(), a.PutPointer(k)->PutX()) << k;
    }
    EXPECT_TRUE(r.LoadDoubleVector() == big);
    EXPECT_EQ(r.LoadUInt4(), 7u);
    // A load leaves the process's heap as the allocator made it.
    EXPECT_FALSE(HeapAdvisedHuge());
}

TEST_F(ArchiveFileStream, ItemsAcrossBlockRefillsReadAsFromAPlainStream) {
    // Counts, numbers, names and table entries taken from the file buffer in
    // place must read exactly as through a plain stream, also when an item
    // is split between two fills of the buffer (a leading string shifts the
    // block boundaries by one byte per file) and for a name longer than a
    // whole block, which is grown with the data.
    ElementContainerArray a;
    a.AddToHeader("note", std::string(300 * 1024, 'n'));
    for (size_t k = 0; k < 900; ++k) {
        const size_t n = 1 + k % 5;
        std::vector<Double> x(n + 1), y(n), e(n);
        for (size_t i = 0; i <= n; ++i) x[i] = 0.5 * i + k;
        for (size_t i = 0; i < n; ++i) y[i] = e[i] = k + 0.25 * i;
        ElementContainer ec;
        const std::string suffix(k % 23, static_cast<char>('a' + k % 26));
        ec.Add("x" + suffix, x, "ms");
        ec.Add("y", y, "counts" + suffix);
        ec.Add("e", e, "counts");
        ec.SetKeys("x" + suffix, "y", "e");
        ec.AddToHeader("pixel", static_cast<Int4>(k));
        ec.AddToHeader("angle" + suffix, 0.125 * k);
        if (k % 3 == 0) ec.AddToHeader("bank", suffix);
        if (k % 7 == 0) ec.AddToHeader("tubes", std::vector<Int4>(k % 4, static_cast<Int4>(k)));
        if (k % 11 == 0) ec.AddToHeader("labels", std::vector<std::string>{suffix, "", "c"});
        if (k == 450) ec.AddToHeader("long", std::string(260 * 1024, 'l'));
        a.Add(ec);
    }
    for (size_t shift = 0; shift < 9; ++shift) {
        const std::string path = Path("shift" + std::to_string(shift));
        {
            WriteSerializationFile<boost::archive::binary_oarchive> w(path.c_str());
            w.Save(std::string(shift, 's'));
            w.Save(a);
            w.Save(UInt4(7));
        }
        ReadSerializationFile<boost::archive::binary_iarchive> r(path.c_str());
        EXPECT_EQ(r.LoadStr(), std::string(shift, 's'));
        ElementContainerArray fast = r.LoadElementContainerArray();
        EXPECT_EQ(r.LoadUInt4(), 7u);

        std::ifstream in(path, std::ios::binary);
        KoltaArchive::CheckedBinaryIArchive ar(in, 0);
        ASSERT_EQ(ar.Block(), nullptr);
        KoltaArchive::LoadScope scope;
        std::string lead;
        ElementContainerArray plain;
        UInt4 last = 0;
        ar >> boost::serialization::make_nvp("StringVal", lead);
        ar >> boost::serialization::make_nvp("ElementContainerArray", plain);
        ar >> boost::serialization::make_nvp("UInt4Val", last);
        EXPECT_EQ(last, 7u);

        ASSERT_EQ(fast.PutSize(), a.PutSize()) << shift;
        ASSERT_EQ(plain.PutSize(), a.PutSize()) << shift;
        EXPECT_EQ(fast.PutHeader().DumpToString(), a.PutHeader().DumpToString()) << shift;
        EXPECT_EQ(plain.PutHeader().DumpToString(), a.PutHeader().DumpToString()) << shift;
        for (size_t k = 0; k < a.PutSize(); ++k) {
            const ElementContainer& want = *a.PutPointer(k);
            for (const ElementContainer* got : {fast.PutPointer(k), plain.PutPointer(k)}) {
                ASSERT_EQ(got->PutKeys(), want.PutKeys()) << shift << " " << k;
                EXPECT_EQ(got->PutHeader().DumpToString(), want.PutHeader().DumpToString()) << shift << " " << k;
                EXPECT_EQ(got->PutUnitHeader().DumpToString(), want.PutUnitHeader().DumpToString())
                    << shift << " " << k;
                EXPECT_EQ(got->PutXKey(), want.PutXKey());
                for (const std::string& key : want.PutKeys())
                    EXPECT_TRUE(got->Put(key) == want.Put(key)) << shift << " " << k << " " << key;
            }
        }
    }
}

TEST_F(ArchiveFileStream, VectorsCopiedFromTheBufferAtAnyOffsetReadAsFromAPlainStream) {
    // Vectors of numbers are copied from the file buffer into their own
    // reserved storage, whatever the alignment of their bytes in the buffer
    // and also when they end in a later fill of it; the same file read
    // through a plain stream takes the library's item path. Targets that
    // already hold data, with more or less room than needed, are replaced.
    const size_t lengths[] = {0, 1, 3, 1000, 1001, 40000};
    std::vector<std::vector<Double> > doubles;
    std::vector<std::vector<UInt4> > counts;
    std::vector<std::vector<Int4> > signedCounts;
    for (size_t n : lengths) {
        std::vector<Double> d(n);
        std::vector<UInt4> u(n);
        std::vector<Int4> i(n);
        for (size_t k = 0; k < n; ++k) {
            d[k] = 0.1 * k - 7.0 * n;
            u[k] = static_cast<UInt4>(3 * k + n);
            i[k] = -static_cast<Int4>(k) + 11;
        }
        doubles.push_back(d);
        counts.push_back(u);
        signedCounts.push_back(i);
    }
    ElementContainer spectrum;
    spectrum.Add("y", doubles[4], "counts");
    spectrum.Add("x", doubles[3], "ms");
    spectrum.AddToHeader("tubes", signedCounts[5]);
    spectrum.AddToHeader("weights", doubles[2]);
    for (size_t shift = 0; shift < 9; ++shift) {
        const std::string path = Path("vectors" + std::to_string(shift));
        {
            WriteSerializationFile<boost::archive::binary_oarchive> w(path.c_str());
            w.Save(std::string(shift, 's'));
            for (size_t k = 0; k < doubles.size(); ++k) {
                w.Save(doubles[k]);
                w.Save(counts[k]);
                w.Save(signedCounts[k]);
                w.Save(spectrum);
            }
        }
        ReadSerializationFile<boost::archive::binary_iarchive> r(path.c_str());
        std::ifstream in(path, std::ios::binary);
        KoltaArchive::CheckedBinaryIArchive plain(in, 0);
        ASSERT_EQ(plain.Block(), nullptr);
        KoltaArchive::LoadScope scope;
        std::string lead;
        EXPECT_EQ(r.LoadStr(), std::string(shift, 's'));
        plain >> boost::serialization::make_nvp("StringVal", lead);
        for (size_t k = 0; k < doubles.size(); ++k) {
            // Into targets with data and room of their own.
            std::vector<Double> d(k % 2 == 0 ? 50000 : 2, 9.0);
            std::vector<UInt4> u(k % 2 == 0 ? 2 : 50000, 9u);
            std::vector<Int4> i(3, 9);
            ElementContainer ec, plainEc;
            r.Load(d);
            r.Load(u);
            r.Load(i);
            r.Load(ec);
            std::vector<Double> pd(5, 1.0);
            std::vector<UInt4> pu;
            std::vector<Int4> pi;
            plain >> boost::serialization::make_nvp("DoubleVectorVal", pd);
            plain >> boost::serialization::make_nvp("UInt4VectorVal", pu);
            plain >> boost::serialization::make_nvp("Int4VectorVal", pi);
            plain >> boost::serialization::make_nvp("ElementContainer", plainEc);
            EXPECT_TRUE(d == doubles[k]) << shift << " " << k;
            EXPECT_TRUE(pd == doubles[k]) << shift << " " << k;
            EXPECT_EQ(u, counts[k]) << shift << " " << k;
            EXPECT_EQ(pu, counts[k]) << shift << " " << k;
            EXPECT_EQ(i, signedCounts[k]) << shift << " " << k;
            EXPECT_EQ(pi, signedCounts[k]) << shift << " " << k;
            for (const ElementContainer* got : {&ec, &plainEc}) {
                EXPECT_TRUE(got->Put("y") == doubles[4]) << shift << " " << k;
                EXPECT_TRUE(got->Put("x") == doubles[3]) << shift << " " << k;
                EXPECT_EQ(got->PutHeader().DumpToString(), spectrum.PutHeader().DumpToString()) << shift << " " << k;
            }
        }
    }
}

TEST_F(ArchiveFileStream, ReadAheadGivesTheFilesBytesThroughSeeksAndPutBacks) {
    // The stream read with and without its read-ahead thread (switched on
    // and off as it goes) against the file's bytes: reads of every size,
    // single characters put back across block edges, positions asked for
    // and seeks within the current block and far from it.
    const size_t B = KoltaArchive::FILE_BLOCK_BYTES;
    const size_t sizes[] = {0, 1, B - 1, B, B + 1, 4 * B, 4 * B + 17, 9 * B + 5};
    for (size_t size : sizes) {
        std::mt19937 rng(static_cast<unsigned>(size));
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        const std::string path = Path("ahead" + std::to_string(size));
        {
            std::ofstream out(path, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        KoltaArchive::BlockIFStream in(path);
        ASSERT_TRUE(in.good());
        EXPECT_EQ(in.Remaining(), size);
        in.Buffer().ReadAhead(true);
        size_t at = 0;
        // Across each block edge: read up to it, take the first byte after
        // it, and put back over the edge.
        for (size_t edge = B; edge + 1 < size && edge <= 3 * B; edge += B) {
            std::string got(edge - 3 - at, '\0');
            in.read(&got[0], static_cast<std::streamsize>(got.size()));
            ASSERT_TRUE(got == bytes.substr(at, got.size())) << size;
            EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[edge - 3]));
            EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[edge - 2]));
            EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[edge - 1]));
            EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[edge])) << size << " " << edge;
            for (int k = 0; k < 4; ++k) EXPECT_TRUE(in.unget().good()) << size << " " << edge;
            for (size_t k = edge - 3; k <= edge; ++k) EXPECT_EQ(in.get(), static_cast<unsigned char>(bytes[k]));
            at = edge + 1;
        }
        for (int step = 0; step < 400 && at < size; ++step) {
            const unsigned op = rng() % 10;
            if (op < 4) {
                const size_t want = std::min<size_t>(size - at, rng() % (op == 0 ? 3 * B : 5000));
                std::string got(want, '\0');
                in.read(&got[0], static_cast<std::streamsize>(want));
                ASSERT_EQ(static_cast<size_t>(in.gcount()), want) << size << " " << step;
                ASSERT_TRUE(got == bytes.substr(at, want)) << size << " " << step;
                at += want;
            } else if (op < 6) {
                const int c = in.get();
                ASSERT_EQ(c, static_cast<unsigned char>(bytes[at])) << size << " " << step;
                ++at;
                const int back = at >= 2 && rng() % 2 == 0 ? 2 : 1;
                for (int k = 0; k < back; ++k) in.unget();
                ASSERT_TRUE(in.good()) << size << " " << step;
                at -= back;
                ASSERT_EQ(in.get(), static_cast<unsigned char>(bytes[at])) << size << " " << step;
                ++at;
            } else if (op < 7) {
                ASSERT_EQ(static_cast<size_t>(in.tellg()), at) << size << " " << step;
            } else if (op < 9) {
                // Near (often inside the current block) or anywhere.
                const size_t to = op == 7 ? std::min(size, at - std::min<size_t>(at, rng() % 600) + rng() % 600)
                                          : rng() % (size + 1);
                in.seekg(static_cast<std::streamoff>(to));
                ASSERT_TRUE(in.good()) << size << " " << step;
                at = to;
            } else {
                in.Buffer().ReadAhead(rng() % 2 == 0);
            }
        }
        std::string rest(size - at, '\0');
        in.read(&rest[0], static_cast<std::streamsize>(rest.size()));
        EXPECT_TRUE(rest == bytes.substr(at)) << size;
        EXPECT_EQ(in.get(), std::char_traits<char>::eof()) << size;
        in.clear();
        in.seekg(0);
        EXPECT_EQ(in.Remaining(), size);
    }
}

// An array of spectra whose vectors take every path of a large load: too
// short to hand over, just long enough, a few kilobytes, and longer than a
// whole block (read in place as the data arrive); `lead` bytes before it
// move them across the blocks.
ElementContainerArray SpectraOfEveryLength(size_t count) {
    const size_t lengths[] = {0, 1, 255, 256, 257, 1000, 1001, 3000, 33000, 2};
    ElementContainerArray a;
    a.AddToHeader("run", 7);
    for (size_t k = 0; k < count; ++k) {
        const size_t n = lengths[k % 10];
        std::vector<Double> x(n + 1), y(n), e(n);
        for (size_t i = 0; i <= n; ++i) x[i] = 0.5 * i + k;
        for (size_t i = 0; i < n; ++i) {
            y[i] = k * 1e-3 + i;
            e[i] = -0.25 * i - k;
        }
        ElementContainer ec;
        ec.Add("x", x, "ms");
        ec.Add("y", y, "counts");
        ec.Add("e", e, "counts");
        if (n > 0) ec.SetKeys("x", "y", "e");
        ec.AddToHeader("pixel", static_cast<Int4>(k));
        if (k % 4 == 0) ec.AddToHeader("weights", std::vector<Double>(300, 0.5 * k));
        a.Add(ec);
    }
    return a;
}

// By value: the arrays hand out their headers only when not const.
void ExpectSameSpectra(ElementContainerArray got, ElementContainerArray want, const std::string& what) {
    ASSERT_EQ(got.PutSize(), want.PutSize()) << what;
    EXPECT_EQ(got.PutHeader().DumpToString(), want.PutHeader().DumpToString()) << what;
    for (size_t k = 0; k < want.PutSize(); ++k) {
        const ElementContainer& w = *want.PutPointer(k);
        const ElementContainer& g = *got.PutPointer(k);
        ASSERT_EQ(g.PutKeys(), w.PutKeys()) << what << " " << k;
        EXPECT_EQ(g.PutHeader().DumpToString(), w.PutHeader().DumpToString()) << what << " " << k;
        for (const std::string& key : w.PutKeys()) EXPECT_TRUE(g.Put(key) == w.Put(key)) << what << " " << k << " " << key;
    }
}

TEST_F(ArchiveFileStream, LargeLoadsFillTheSpectraOnASecondThreadAsAPlainReadDoes) {
    ElementContainerArray a = SpectraOfEveryLength(120);
    ElementContainerMatrix m;
    m.Add(a);
    m.Add(SpectraOfEveryLength(30));
    for (size_t lead = 0; lead < 3; ++lead) {
        const std::string path = Path("every" + std::to_string(lead));
        {
            WriteSerializationFile<boost::archive::binary_oarchive> w(path.c_str());
            w.Save(std::string(lead, 'l'));
            w.Save(a);
            w.Save(m);
            w.Save(UInt4(7));
        }
        ASSERT_GT(Slurp(path).size(), 8 * KoltaArchive::FILE_BLOCK_BYTES);
        ReadSerializationFile<boost::archive::binary_iarchive> r(path.c_str());
        EXPECT_EQ(r.LoadStr(), std::string(lead, 'l'));
        ExpectSameSpectra(r.LoadElementContainerArray(), a, "array " + std::to_string(lead));
        ElementContainerMatrix back = r.LoadElementContainerMatrix();
        ASSERT_EQ(back.PutSize(), 2u);
        for (size_t i = 0; i < 2; ++i) ExpectSameSpectra(*back.PutPointer(i), *m.PutPointer(i), "matrix");
        EXPECT_EQ(r.LoadUInt4(), 7u);

        // The same load by hand, to see that vectors were handed over.
        KoltaArchive::BlockIFStream in(path);
        KoltaArchive::CheckSignatureLength(in, static_cast<const KoltaArchive::CheckedBinaryIArchive*>(nullptr));
        KoltaArchive::CheckedBinaryIArchive ar(in, 0);
        KoltaArchive::LoadScope scope;
        std::string skipped;
        ElementContainerArray again;
        ar >> boost::serialization::make_nvp("StringVal", skipped);
        {
            KoltaArchive::ReadAheadScope ahead(in, 0);
            ar >> boost::serialization::make_nvp("ElementContainerArray", again);
        }
        EXPECT_GT(in.Buffer().Deferred(), 120u);
        ExpectSameSpectra(again, a, "by hand " + std::to_string(lead));
    }

    // Split sets: their parts load on two threads, each reading ahead.
    const std::string split = Path("split");
    {
        WriteSerializationFile<boost::archive::binary_oarchive> w(split.c_str());
        w.SplitSave(m, 2);
    }
    ReadSerializationFile<boost::archive::binary_iarchive> r(split.c_str());
    ElementContainerMatrix back = r.SplitLoadElementContainerMatrix();
    ASSERT_EQ(back.PutSize(), 2u);
    for (size_t i = 0; i < 2; ++i) ExpectSameSpectra(*back.PutPointer(i), *m.PutPointer(i), "split");
}

TEST_F(ArchiveFileStream, ALargeLoadCutShortFailsWhileItsSpectraAreBeingFilled) {
    // Files cut inside a vector being handed over, inside a header and near
    // the end: the load fails as a short read, after every vector handed
    // over is done (the half-made spectra are freed on the way out).
    const ElementContainerArray a = SpectraOfEveryLength(120);
    const std::string whole = Path("whole");
    {
        WriteSerializationFile<boost::archive::binary_oarchive> w(whole.c_str());
        w.Save(a);
    }
    const std::string bytes = Slurp(whole);
    for (double part : {0.3, 0.55, 0.8, 0.999}) {
        const std::string cut = Path("cut" + std::to_string(part));
        {
            std::ofstream out(cut, std::ios::binary);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size() * part));
        }
        ReadSerializationFile<boost::archive::binary_iarchive> r(cut.c_str());
        EXPECT_THROW(r.LoadElementContainerArray(), boost::archive::archive_exception) << part;
    }
    ReadSerializationFile<boost::archive::binary_iarchive> r(whole.c_str());
    ExpectSameSpectra(r.LoadElementContainerArray(), a, "whole");
}

TEST_F(ArchiveFileStream, FailedWritesAreReported) {
    // A folder that does not exist: nothing can be written at all.
    KoltaArchive::BlockOFStream none(Path("no/such/file"));
    EXPECT_TRUE(none.fail());
    EXPECT_THROW(WriteSerializationFile<boost::archive::binary_oarchive>(Path("no/such/file").c_str()),
                 boost::archive::archive_exception);

    // A device that is always full: the block handed over fails, and the
    // archive library hears of it as a short write.
    std::ifstream probe("/dev/full");
    if (!probe) GTEST_SKIP() << "no /dev/full";
    WriteSerializationFile<boost::archive::binary_oarchive> w("/dev/full");
    EXPECT_THROW(w.Save(std::vector<Double>(4 * KoltaArchive::FILE_BLOCK_BYTES / sizeof(Double), 1.0)),
                 boost::archive::archive_exception);
    KoltaArchive::BlockOFStream full("/dev/full");
    full << "short";
    full.close();
    EXPECT_TRUE(full.fail());

    // Full blocks go out on the writer's thread: its failure still reaches
    // the writes after it and the close.
    KoltaArchive::BlockOFStream later("/dev/full");
    const std::string line(1000, 'x');
    for (size_t k = 0; k < 4 * KoltaArchive::FILE_BLOCK_BYTES / line.size() && later.good(); ++k) later << line;
    EXPECT_TRUE(later.bad());
    later.close();
    EXPECT_TRUE(later.fail());
}

}  // namespace
