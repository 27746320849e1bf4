/*
 * Saves headers, spectra, counts containers, arrays and matrices through Boost archives in binary,
 * text and XML form and loads them back. Values go out in sequence and have to be read in the same
 * order with matching types; the archive is finished when its writer is destroyed, which is why
 * writers sit in blocks of their own. SplitSave puts the children into numbered part files beside
 * a master, and SplitLoad gathers them again. Later tests patch the stored bytes to check that
 * damaged content ends in exceptions and not in a crash.
 */
#include "core/ReadSerializationFile.hh"
#include "core/WriteSerializationFile.hh"
#include "core/tests/TestSupport.hh"

#include <boost/filesystem.hpp>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using Strings = std::vector<std::string>;

namespace {

// Makes a directory with a random name for one test and deletes it with its content at the end of
// the scope. Objects that use files in it should be declared after it, so that they are destroyed
// first.
struct TempDir {
    boost::filesystem::path path;
    TempDir() {
        path = boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("kolta-archive-%%%%-%%%%");
        boost::filesystem::create_directories(path);
    }
    ~TempDir() { boost::filesystem::remove_all(path); }
    // Returns a temporary string, so the pointer from .c_str() on it lives just to the end of the
    // full expression. That is long enough for a constructor call, but the pointer must not be
    // kept.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
};

// Binary mode keeps the bytes as they are, which matters for the offsets computed later. A file
// that cannot be opened gives an empty string.
std::string Slurp(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces the whole file. The stream is closed on return, so a reader can be opened on the name
// straight away.
void Spit(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// One entry for each kind of header value: integer, real, string and a vector of each. The empty
// string in the middle of "names" and the empty vector are there because zero lengths are easily
// lost in a text format.
HeaderBase SixKinds() {
    HeaderBase h;
    h.Add("run", 17);
    h.Add("ei", 45.5);
    h.Add("inst", std::string("SIK"));
    h.Add("pix", std::vector<Int4>{1, -2, 3});
    h.Add("angles", std::vector<Double>{0.5, 1.5});
    h.Add("names", Strings{"a", "", "c c"});
    h.Add("empty", std::vector<Double>());
    return h;
}

// Four x values against three y values make this a histogram. The first y value equals the scale,
// and the tests below use that to tell one spectrum from another. The entry with the empty key and
// the empty vector has to survive a round trip too.
ElementContainer Spectrum(Double scale) {
    ElementContainer ec(SixKinds());
    ec.Add("x", std::vector<Double>{0.0, 1.0, 2.0, 3.0}, "ms");
    ec.Add("y", std::vector<Double>{scale, 2 * scale, 3 * scale}, "counts");
    ec.Add("e", std::vector<Double>{0.1, 0.2, 0.3}, "counts");
    ec.Add("", std::vector<Double>(), "");
    ec.SetKeys("x", "y", "e");
    return ec;
}

void ExpectSameHeader(HeaderBase a, HeaderBase b) { EXPECT_EQ(a.DumpToString(), b.DumpToString()); }

void ExpectSameSpectrum(const ElementContainer& a, const ElementContainer& b) {
    EXPECT_EQ(a.PutXKey(), b.PutXKey());
    EXPECT_EQ(a.PutYKey(), b.PutYKey());
    EXPECT_EQ(a.PutEKey(), b.PutEKey());
    // A failed ASSERT leaves this helper alone, not the calling test. It guards the loop, which
    // looks up the keys of the first container in the second.
    ASSERT_EQ(a.PutKeys(), b.PutKeys());
    for (const std::string& k : a.PutKeys()) {
        EXPECT_EQ(a.Put(k), b.Put(k)) << k;
        EXPECT_EQ(a.PutUnit(k), b.PutUnit(k)) << k;
    }
    ExpectSameHeader(a.PutHeader(), b.PutHeader());
    ExpectSameHeader(a.PutUnitHeader(), b.PutUnitHeader());
}

// Ties the writer and the reader of one archive format together, so that a typed test gets a
// matching pair from its single type parameter.
template <class W, class R>
struct Kind {
    typedef WriteSerializationFile<W> Writer;
    typedef ReadSerializationFile<R> Reader;
};
typedef Kind<boost::archive::binary_oarchive, boost::archive::binary_iarchive> Binary;
typedef Kind<boost::archive::text_oarchive, boost::archive::text_iarchive> Text;
typedef Kind<boost::archive::xml_oarchive, boost::archive::xml_iarchive> Xml;

// The fixture is built anew for each test and each format, so every run has an empty directory.
// The tests reach it as this->dir because the base class depends on the template parameter.
template <class K>
class ArchiveKinds : public ::testing::Test {
protected:
    TempDir dir;
};
typedef ::testing::Types<Binary, Text, Xml> AllKinds;
TYPED_TEST_SUITE(ArchiveKinds, AllKinds);

// Every Save overload once, then the same values back in the same order.
TYPED_TEST(ArchiveKinds, EverySaveOverloadReadsBackInOrder) {
    const std::string f = this->dir / "all";
    const ElementContainer ec = Spectrum(2.0);
    {
        typename TypeParam::Writer w(f.c_str());
        w.Save(UInt4(3));
        w.Save(Int4(-5));
        w.Save(std::string("text with blanks"));
        w.Save(Double(-2.5e-300));
        w.Save(std::vector<UInt4>{0, 4294967295u});
        // The lowest 32-bit integer is written as -2147483647 - 1, since 2147483648 is no int
        // literal that could be negated. The unsigned vector above holds the highest 32-bit value.
        w.Save(std::vector<Int4>{-2147483647 - 1, 7});
        w.Save(Strings{"", "two words", "x"});
        w.Save(std::vector<Double>{1.0 / 3.0, -0.0, 1e300});
        w.Save(std::vector<Double>());
        w.Save(std::string());
        w.Save(SixKinds());
        w.Save(ec);
        w.Save(HeaderBase());
        w.Save(ElementContainer());
    }
    typename TypeParam::Reader r(f.c_str());
    EXPECT_EQ(r.LoadUInt4(), 3u);
    EXPECT_EQ(r.LoadInt4(), -5);
    EXPECT_EQ(r.LoadStr(), "text with blanks");
    EXPECT_EQ(r.LoadDouble(), -2.5e-300);
    EXPECT_EQ(r.LoadUInt4Vector(), (std::vector<UInt4>{0, 4294967295u}));
    EXPECT_EQ(r.LoadInt4Vector(), (std::vector<Int4>{-2147483647 - 1, 7}));
    EXPECT_EQ(r.LoadStringVector(), (Strings{"", "two words", "x"}));
    std::vector<Double> d = r.LoadDoubleVector();
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0], 1.0 / 3.0);
    // Negative zero compares equal to 0.0, so the sign bit has to be tested on its own.
    EXPECT_TRUE(d[1] == 0.0 && std::signbit(d[1]));
    EXPECT_EQ(d[2], 1e300);
    // Load into an existing object replaces its content: the 9.0 is gone after an empty vector is
    // read, and the same holds for the string below.
    std::vector<Double> filled{9.0};
    r.Load(filled);
    EXPECT_TRUE(filled.empty());
    std::string s = "old";
    r.Load(s);
    EXPECT_EQ(s, "");
    ExpectSameHeader(r.LoadHeaderBase(), SixKinds());
    ExpectSameSpectrum(r.LoadElementContainer(), ec);
    EXPECT_EQ(r.LoadHeaderBase().DumpToString(), HeaderBase().DumpToString());
    ElementContainer empty = r.LoadElementContainer();
    EXPECT_EQ(empty.PutSize(), 0u);
    EXPECT_EQ(empty.PutXKey(), "None");
}

// The archive header names the archive library version of Boost 1.74.
TYPED_TEST(ArchiveKinds, WriterWithoutSaveLeavesOnlyTheArchiveHeader) {
    const std::string f = this->dir / "empty";
    { typename TypeParam::Writer w(f.c_str()); }
    const std::string bytes = Slurp(f);
    EXPECT_NE(bytes.find("serialization::archive"), std::string::npos);
    { typename TypeParam::Reader r(f.c_str()); }
    // Opening such a file works, as the line before shows; the first load fails because nothing
    // follows the archive header.
    EXPECT_THROW(typename TypeParam::Reader(f.c_str()).LoadUInt4(), boost::archive::archive_exception);
}

TEST(ArchiveLayout, HeaderOfEachKind) {
    TempDir dir;
    { WriteSerializationFile<boost::archive::text_oarchive> w((dir / "t").c_str()); }
    // 28 characters cover the length 22, the signature of 22 characters and the version 18, with
    // the blanks between them: 3 + 22 + 3.
    EXPECT_EQ(Slurp(dir / "t").substr(0, 28), "22 serialization::archive 18");
    { WriteSerializationFile<boost::archive::xml_oarchive> w((dir / "x").c_str()); }
    const std::string xml = Slurp(dir / "x");
    EXPECT_EQ(xml.find("<?xml"), 0u);
    EXPECT_NE(xml.find("signature=\"serialization::archive\" version=\"18\""), std::string::npos);
    // The closing tag is written when the writer is destroyed. Reading the file while the writer
    // is still alive would find it missing.
    EXPECT_NE(xml.find("</boost_serialization>"), std::string::npos);
    { WriteSerializationFile<boost::archive::binary_oarchive> w((dir / "b").c_str()); }
    const std::string bin = Slurp(dir / "b");
    // The binary header starts with an 8-byte length, followed by the 22 signature characters up
    // to offset 29. The version comes next in bytes 30 and 31, hence the minimum of 32 bytes
    // before bin[30] is read.
    ASSERT_GE(bin.size(), 32u);
    EXPECT_EQ(bin.substr(8, 22), "serialization::archive");
    EXPECT_EQ(bin[30], 18);
}

// The element names of the XML kind are the names of the archive format.
TEST(ArchiveLayout, XmlElementNamesAndNesting) {
    TempDir dir;
    {
        WriteSerializationFile<boost::archive::xml_oarchive> w((dir / "x").c_str());
        w.Save(UInt4(5));
        w.Save(Int4(-5));
        w.Save(5.0);
        w.Save(Spectrum(1.0));
    }
    const std::string xml = Slurp(dir / "x");
    // Several names are given without the closing bracket because the opening tag of a class
    // carries attributes after its name.
    const Strings tags{"<UInt4Val>5</UInt4Val>", "<Int4Val>-5</Int4Val>", "<DoubleVal>", "<ElementContainer",
                       "<XKey>x</XKey>", "<Header", "<Keymap", "<Int4Map", "<KeyVector", "<ValueVector",
                       "<DoubleMap", "<StringMap", "<Int4Vector", "<DoubleVector", "<StringVector",
                       "<UnitHeader", "<ElementContainerData", "<STLMapDouble"};
    // Each search starts where the last tag was found, so the tags must appear in the listed order
    // and not merely somewhere in the file.
    size_t at = 0;
    for (const std::string& t : tags) {
        size_t p = xml.find(t, at);
        ASSERT_NE(p, std::string::npos) << t;
        at = p;
    }
}

// A spectrum's shape flag is not stored: a target keeps its own, a new
// container has the default.
TYPED_TEST(ArchiveKinds, PointDataKeepsVectorsButNotTheFlag) {
    const std::string f = this->dir / "points";
    // As many x values as y values make SetKeys take this as point data, so isHist is false here,
    // in contrast to the histogram that Spectrum builds.
    ElementContainer pts;
    pts.Add("x", std::vector<Double>{1, 2});
    pts.Add("y", std::vector<Double>{3, 4});
    pts.Add("e", std::vector<Double>{5, 6});
    ASSERT_TRUE(pts.SetKeys("x", "y", "e"));
    ASSERT_FALSE(pts.isHist());
    {
        typename TypeParam::Writer w(f.c_str());
        w.Save(pts);
        w.Save(pts);
    }
    typename TypeParam::Reader r(f.c_str());
    ElementContainer target = pts;
    // A key that is not in the archive has to disappear on loading, which the comparison with pts
    // shows. So the vectors are replaced while the flag of the target stays.
    target.Add("extra", std::vector<Double>{1});
    r.Load(target);
    EXPECT_FALSE(target.isHist());
    ExpectSameSpectrum(target, pts);
    ElementContainer fresh = r.LoadElementContainer();
    EXPECT_TRUE(fresh.isHist());
    EXPECT_EQ(fresh.PutY(), (std::vector<Double>{3, 4}));
}

// Distinct containers that the allocator placed at one address, and one
// container changed between two saves, are each written as they were.
TYPED_TEST(ArchiveKinds, EverySaveWritesTheStateOfThatMoment) {
    const std::string f = this->dir / "reuse";
    {
        typename TypeParam::Writer w(f.c_str());
        for (int i = 0; i < 3; ++i) {
            // Each container is freed before the next is made, so the same address is likely to be
            // used again. Boost can track objects by address and would then write a mere reference
            // to the first one, giving the values 0, 0, 0 in place of 0, 1, 2.
            std::unique_ptr<ElementContainer> ec(new ElementContainer(Spectrum(i)));
            w.Save(*ec);
        }
        ElementContainer same = Spectrum(10.0);
        w.Save(same);
        // Doubles the y values in place, from 10 to 20 for the first one, while the address stays
        // the same.
        same.MulMySelf(2.0);
        w.Save(same);
    }
    typename TypeParam::Reader r(f.c_str());
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r.LoadElementContainer().PutY()[0], Double(i)) << i;
    EXPECT_EQ(r.LoadElementContainer().PutY()[0], 10.0);
    EXPECT_EQ(r.LoadElementContainer().PutY()[0], 20.0);
}

// Opening and reading failures reach the caller as exceptions; after a failed
// load the reader refuses to guess where it stands.
TYPED_TEST(ArchiveKinds, FailuresAreExceptions) {
    EXPECT_THROW(typename TypeParam::Reader((this->dir / "missing").c_str()), boost::archive::archive_exception);
    EXPECT_THROW(typename TypeParam::Writer((this->dir / "no/such/dir/f").c_str()), boost::archive::archive_exception);
    Spit(this->dir / "junk", "this is not an archive at all\n");
    EXPECT_THROW(typename TypeParam::Reader((this->dir / "junk").c_str()), std::exception);

    const std::string f = this->dir / "order";
    {
        typename TypeParam::Writer w(f.c_str());
        w.Save(std::string("abc"));
        w.Save(UInt4(1));
    }
    typename TypeParam::Reader r(f.c_str());
    // The saved string is read as a spectrum and fails at some point within it. The reader then no
    // longer knows its position, so the next load is refused with ArchiveContentError, although a
    // UInt4 was saved as well.
    EXPECT_THROW(r.LoadElementContainer(), std::exception);
    EXPECT_THROW(r.LoadUInt4(), ArchiveContentError);
}

TEST(ArchiveKindsMixed, AReaderOfAnotherKindFailsInItsConstructor) {
    TempDir dir;
    { WriteSerializationFile<boost::archive::text_oarchive> w((dir / "t").c_str()); }
    { WriteSerializationFile<boost::archive::binary_oarchive> w((dir / "b").c_str()); }
    { WriteSerializationFile<boost::archive::xml_oarchive> w((dir / "x").c_str()); }
    // The archives hold no values at all, so it is the archive header that gives the wrong kind
    // away, before any load is asked for.
    EXPECT_THROW(ReadSerializationFile<boost::archive::binary_iarchive>((dir / "t").c_str()), std::exception);
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>((dir / "b").c_str()), std::exception);
    EXPECT_THROW(ReadSerializationFile<boost::archive::xml_iarchive>((dir / "t").c_str()), std::exception);
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>((dir / "x").c_str()), std::exception);
}

// Damaged lengths cost no more memory than the file holds bytes.
TEST(ArchiveRobustness, LyingLengthsFailAtTheEndOfTheInput) {
    TempDir dir;
    const std::string f = dir / "b";
    {
        WriteSerializationFile<boost::archive::binary_oarchive> w(f.c_str());
        w.Save(std::string("abcdef"));
        w.Save(std::vector<Double>{1, 2, 3});
    }
    const std::string good = Slurp(f);
    // The string's length follows the 40-byte archive header.
    const size_t at = good.find("abcdef") - 8;
    struct Case {
        const char* name;
        size_t offset;
    } cases[] = {{"string length", at}, {"vector count", at + 14}, {"signature length", 0}};
    for (const Case& c : cases) {
        std::string bad = good;
        const uint64_t huge = 0x7fffffffffffull;
        // Eight bytes are exchanged for eight, so the file keeps its size and the other fields
        // their places. Whichever field is hit, reading must stop at the end of the input and not
        // reserve the claimed size first.
        bad.replace(c.offset, 8, reinterpret_cast<const char*>(&huge), 8);
        Spit(f, bad);
        // The reader is built inside the checked block because a false signature length already
        // fails in the constructor, while the other two fail in a load.
        EXPECT_THROW(
            {
                ReadSerializationFile<boost::archive::binary_iarchive> r(f.c_str());
                r.LoadStr();
                r.LoadDoubleVector();
            },
            boost::archive::archive_exception)
            << c.name;
    }

    const std::string t = dir / "t";
    // The text form of the same damage: a string length far beyond the three characters that
    // follow. The next input has the false length in front of the signature.
    Spit(t, "22 serialization::archive 18 99999999999999 abc");
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(t.c_str()).LoadStr(),
                 boost::archive::archive_exception);
    Spit(t, "99999999999999 serialization::archive 18");
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(t.c_str()), boost::archive::archive_exception);
}

// Content the archive library accepts but no saved header can have.
TEST(ArchiveRobustness, InconsistentHeaderContentIsRefused) {
    TempDir dir;
    const std::string f = dir / "t";
    HeaderBase h;
    h.Add("run", 17);
    {
        WriteSerializationFile<boost::archive::text_oarchive> w(f.c_str());
        w.Save(h);
    }
    const std::string good = Slurp(f);
    // Keymap holds "run" with code 1; Int4Map one key and one value.
    const size_t code = good.find("3 run 1") + 6;
    ASSERT_NE(good.find("3 run 1"), std::string::npos) << good;
    // The search above lands 6 characters after the start of "3 run 1", which is the digit behind
    // the key. Changing the 1 to 9 keeps the file readable as text, so the refusal has to come
    // from the check of the content.
    std::string bad = good;
    bad[code] = '9';
    Spit(f, bad);
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(f.c_str()).LoadHeaderBase(), ArchiveContentError);

    // Two keys and one value in the Int4 store.
    const size_t keys = good.find("1 0 3 run", code);
    ASSERT_NE(keys, std::string::npos) << good;
    bad = good;
    // Nine characters give way to a list of two keys, "run" and "x". The store still has a single
    // value, so keys and values no longer agree.
    bad.replace(keys, 9, "2 0 3 run 1 x");
    Spit(f, bad);
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(f.c_str()).LoadHeaderBase(), ArchiveContentError);
}

}  // namespace

namespace {

// Child i has scale * (i + 1) as its first y value and i as "pixel", and the array header holds
// the number of children. Both the order and the completeness of a loaded array can be read off
// from these.
ElementContainerArray Detector(int n, Double scale = 1.0) {
    HeaderBase h;
    h.Add("detector", n);
    ElementContainerArray a(h);
    for (int i = 0; i < n; ++i) {
        ElementContainer ec = Spectrum(scale * (i + 1));
        ec.AddToHeader("pixel", i);
        a.Add(ec);
    }
    return a;
}

// A child without y values is shown as -1. After an incomplete split load that marks the
// placeholders, since the saved scales are not negative.
std::vector<Double> FirstY(const ElementContainerArray& a) {
    std::vector<Double> out;
    for (UInt4 i = 0; i < a.PutSize(); ++i) {
        std::vector<Double> y = a.PutPointer(i)->PutY();
        out.push_back(y.empty() ? -1.0 : y[0]);
    }
    return out;
}

std::vector<Double> Expected(int n, Double scale = 1.0) {
    std::vector<Double> out;
    for (int i = 0; i < n; ++i) out.push_back(scale * (i + 1));
    return out;
}

TYPED_TEST(ArchiveKinds, ArraysAndMatricesReplaceTheTargetsChildren) {
    const std::string f = this->dir / "arrays";
    ElementContainerMatrix m;
    m.Add(Detector(2));
    m.Add(Detector(3, 10.0));
    m.AddToHeader("run", 7);
    {
        typename TypeParam::Writer w(f.c_str());
        w.Save(Detector(3));
        w.Save(Detector(1));
        w.Save(ElementContainerArray());
        w.Save(m);
        // The trailing number proves that the loads before it consumed exactly their own data and
        // stopped at the right place.
        w.Save(UInt4(99));
    }
    typename TypeParam::Reader r(f.c_str());
    // The targets start with more children than stored, with none, and with some where none are
    // stored. In each case the loaded array must match the archive, with no old child or header
    // entry left over.
    ElementContainerArray bigger = Detector(5, 100.0);
    r.Load(bigger);
    EXPECT_EQ(FirstY(bigger), Expected(3));
    EXPECT_EQ(bigger.PutHeader().PutInt4("detector"), 3);
    ExpectSameSpectrum(*bigger.PutPointer(2), *Detector(3).PutPointer(2));
    ElementContainerArray smaller;
    r.Load(smaller);
    EXPECT_EQ(FirstY(smaller), Expected(1));
    ElementContainerArray empty = Detector(2);
    r.Load(empty);
    EXPECT_EQ(empty.PutSize(), 0u);
    EXPECT_EQ(empty.PutHeader().CheckKey("detector"), 0u);
    ElementContainerMatrix back = r.LoadElementContainerMatrix();
    ASSERT_EQ(back.PutSize(), 2u);
    EXPECT_EQ(FirstY(*back.PutPointer(0)), Expected(2));
    EXPECT_EQ(FirstY(*back.PutPointer(1)), Expected(3, 10.0));
    EXPECT_EQ(back.PutHeader().PutInt4("run"), 7);
    EXPECT_EQ(r.LoadUInt4(), 99u);
}

// Split sets: the master holds the entries, parts beside it hold the header
// and contiguous groups of children.
template <class K>
class SplitSets : public ::testing::Test {
protected:
    TempDir dir;
};
TYPED_TEST_SUITE(SplitSets, AllKinds);

TYPED_TEST(SplitSets, LayoutAndRoundTrip) {
    const std::string f = this->dir / "set";
    {
        typename TypeParam::Writer w(f.c_str());
        // Ten children in three parts make groups of 4, 3 and 3, the surplus going to the first
        // ones. With the header part in front this takes four files, set.0000 to set.0003, and the
        // next set of the same writer goes on at set.0004.
        w.SplitSave(Detector(10), 3);
        w.Save(std::string("after"));
        w.SplitSave(Detector(5, 2.0));
        // Two children cannot fill seven parts, so two parts with one child each are made. Without
        // the second argument, as in the call before, all children go into one part.
        w.SplitSave(Detector(2), 7);
        ElementContainerArray empty;
        empty.AddToHeader("detector", 0);
        // A split number of 0 is accepted here because there are no children to place; only the
        // header part is written.
        w.SplitSave(empty, 0);
        w.SplitSave(ElementContainerArray(), 3);
    }
    // A set lists one name more than it has sizes, since the header part comes first and has no
    // child count.
    struct Set {
        Strings names;
        std::vector<UInt4> sizes;
    } want[] = {{{"set.0000", "set.0001", "set.0002", "set.0003"}, {4, 3, 3}},
                {{"set.0004", "set.0005"}, {5}},
                {{"set.0006", "set.0007", "set.0008"}, {1, 1}},
                {{"set.0009"}, {}},
                {{"set.0010"}, {}}};
    for (const Set& set : want)
        for (const std::string& name : set.names) EXPECT_TRUE(boost::filesystem::exists(this->dir / name)) << name;
    EXPECT_FALSE(boost::filesystem::exists(this->dir / "set.0011"));
    if (!std::is_same<TypeParam, Xml>::value) {
        // Without element names the entries read as plain values.
        typename TypeParam::Reader r(f.c_str());
        // In the master a set consists of three values: the directory, the part names and the
        // number of children in each child part. The string saved after the first set lies between
        // the entries of the first two.
        for (int k = 0; k < 5; ++k) {
            EXPECT_EQ(r.LoadStr(), this->dir.path.string()) << k;
            EXPECT_EQ(r.LoadStringVector(), want[k].names) << k;
            EXPECT_EQ(r.LoadUInt4Vector(), want[k].sizes) << k;
            if (k == 0) {
                EXPECT_EQ(r.LoadStr(), "after");
            }
        }
    }
    typename TypeParam::Reader r(f.c_str());
    // Filled with twenty children, so that the check for ten also proves that the old ones are
    // gone.
    ElementContainerArray a = Detector(20, 5.0);
    EXPECT_TRUE(r.SplitLoad(a));
    EXPECT_EQ(FirstY(a), Expected(10));
    EXPECT_EQ(a.PutHeader().PutInt4("detector"), 10);
    ExpectSameSpectrum(*a.PutPointer(9), *Detector(10).PutPointer(9));
    EXPECT_EQ(r.LoadStr(), "after");
    EXPECT_EQ(FirstY(r.SplitLoadElementContainerArray()), Expected(5, 2.0));
    EXPECT_EQ(FirstY(r.SplitLoadElementContainerArray()), Expected(2));
    ElementContainerArray none = r.SplitLoadElementContainerArray();
    EXPECT_EQ(none.PutSize(), 0u);
    EXPECT_EQ(none.PutHeader().PutInt4("detector"), 0);
    EXPECT_EQ(r.SplitLoadElementContainerArray().PutSize(), 0u);
}

// Declared early because the next test needs it; the definition follows in a later block of the
// unnamed namespace, which is the same namespace throughout one translation unit.
UInt4ContainerArray CountsArray(UInt4 n, UInt4 base);

// A split number of 0 leaves no part for the children: refused with a
// report, and neither the master nor any part file gets a byte of it.
TYPED_TEST(SplitSets, SplitNumberZeroWithChildrenIsRefused) {
    const std::string f = this->dir / "zero";
    ElementContainerMatrix m;
    m.Add(Detector(2));
    UInt4ContainerMatrix um;
    um.Add(CountsArray(1, 5));
    std::string out;
    {
        typename TypeParam::Writer w(f.c_str());
        out = kolta_test::Captured([&] {
            w.SplitSave(Detector(4), 0);
            w.SplitSave(m, 0);
            w.SplitSave(CountsArray(3, 1), 0);
            w.SplitSave(um, 0);
        });
        w.Save(std::string("next"));
        w.SplitSave(Detector(3), 1);
    }
    const char* types[] = {"ElementContainerArray", "ElementContainerMatrix", "UInt4ContainerArray",
                           "UInt4ContainerMatrix"};
    // The matrices count as 1 each, since the children of a matrix are its arrays and not the
    // containers inside them.
    const UInt4 counts[] = {4, 1, 3, 1};
    std::vector<std::string> lines = kolta_test::Lines(out);
    // Four refused calls with three lines each. The lines of call k start at 3 * k, and the loop
    // depends on the full count to stay within the vector.
    ASSERT_EQ(lines.size(), 12u) << out;
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(lines[3 * k], std::string("WriteSerializationFile::SplitSave(") + types[k] + ",unsigned int)");
        EXPECT_EQ(lines[3 * k + 1], "The split number is 0, but the container holds " + std::to_string(counts[k]) +
                                        " children; no part could hold them.");
        EXPECT_EQ(lines[3 * k + 2], "Nothing is written; give a split number of 1 or more.");
    }
    // Only the later set made parts, numbered from the start.
    EXPECT_TRUE(boost::filesystem::exists(this->dir / "zero.0000"));
    EXPECT_TRUE(boost::filesystem::exists(this->dir / "zero.0001"));
    EXPECT_FALSE(boost::filesystem::exists(this->dir / "zero.0002"));
    typename TypeParam::Reader r(f.c_str());
    // The first value in the master is the string saved after the refused calls, so those left no
    // entries behind.
    EXPECT_EQ(r.LoadStr(), "next");
    EXPECT_EQ(FirstY(r.SplitLoadElementContainerArray()), Expected(3));
}

TYPED_TEST(SplitSets, MatrixSetMovedAsAWhole) {
    ElementContainerMatrix m;
    for (int i = 0; i < 5; ++i) m.Add(Detector(i + 1, i + 1.0));
    m.AddToHeader("run", 12);
    {
        typename TypeParam::Writer w((this->dir / "m").c_str());
        w.SplitSave(m, 2);
        w.Save(Int4(-5));
    }
    // The move empties the old directory of the set, and the directory name stored in the master
    // now points to the wrong place. Loading works because the parts are looked for beside the
    // master.
    TempDir other;
    for (const char* name : {"m", "m.0000", "m.0001", "m.0002"})
        boost::filesystem::rename(this->dir / name, other / name);
    typename TypeParam::Reader r((other / "m").c_str());
    ElementContainerMatrix back = r.SplitLoadElementContainerMatrix();
    ASSERT_EQ(back.PutSize(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FirstY(*back.PutPointer(i)), Expected(i + 1, i + 1.0)) << i;
    EXPECT_EQ(back.PutHeader().PutInt4("run"), 12);
    EXPECT_EQ(r.LoadInt4(), -5);
}

TYPED_TEST(SplitSets, MissingAndDamagedPartsAreReportedAfterLoadingTheRest) {
    const std::string f = this->dir / "s";
    {
        // With the header parts the four sets take these numbers: 0000 to 0003, 0004 to 0007, 0008
        // to 0010 and 0011 to 0014. The damage below is aimed at single sets by these numbers.
        typename TypeParam::Writer w(f.c_str());
        w.SplitSave(Detector(10), 3);
        w.SplitSave(Detector(10), 3);
        w.SplitSave(Detector(4), 2);
        w.SplitSave(Detector(3), 3);
    }
    boost::filesystem::remove(this->dir / "s.0002");
    const std::string truncated = Slurp(this->dir / "s.0006");
    Spit(this->dir / "s.0006", truncated.substr(0, truncated.size() / 2));
    // The third set loses both child parts; the fourth set's first child part
    // is replaced by a part of three children.
    boost::filesystem::remove(this->dir / "s.0009");
    boost::filesystem::remove(this->dir / "s.0010");
    // The part has to go first, because copy_file refuses to overwrite an existing file.
    boost::filesystem::remove(this->dir / "s.0012");
    boost::filesystem::copy_file(this->dir / "s.0003", this->dir / "s.0012");

    typename TypeParam::Reader r(f.c_str());
    ElementContainerArray a;
    std::string out = kolta_test::Captured([&] { EXPECT_FALSE(r.SplitLoad(a)); });
    EXPECT_EQ(out, "part of serialization file for NeutronVector<T,H> " + (this->dir / "s.0002") + " not exist\n");
    std::vector<Double> want = Expected(10);
    // The missing s.0002 is the second child part of the first set. The first part holds children
    // 0 to 3, so 4, 5 and 6 are lost and stand as placeholders, which keeps the later children at
    // their old indexes.
    std::fill(want.begin() + 4, want.begin() + 7, -1.0);
    EXPECT_EQ(FirstY(a), want);

    // This form returns the array itself and has no flag for an incomplete set, so it throws where
    // SplitLoad returns false. The reader goes on with the next set afterwards, since the master
    // itself was read in full.
    out = kolta_test::Captured([&] { EXPECT_THROW(r.SplitLoadElementContainerArray(), SplitArchiveIncomplete); });
    EXPECT_EQ(out.find("part of serialization file for NeutronVector<T,H> " + (this->dir / "s.0006") + " not readable"),
              0u)
        << out;

    out = kolta_test::Captured([&] { EXPECT_FALSE(r.SplitLoad(a)); });
    EXPECT_EQ(kolta_test::Lines(out).size(), 2u) << out;
    EXPECT_EQ(a.PutSize(), 0u);  // no child part read: no placeholders

    out = kolta_test::Captured([&] { EXPECT_FALSE(r.SplitLoad(a)); });
    EXPECT_NE(out.find("another number of children"), std::string::npos) << out;
    // The replaced part should hold one child but has three, so its content is not used and one
    // placeholder takes its place. The children from the two intact parts keep the values 2 and 3.
    EXPECT_EQ(FirstY(a), (std::vector<Double>{-1, 2, 3}));
}

// Master entries written by other means: names that would reach outside the
// set's directory, or lists that disagree, refuse the set.
TEST(SplitSetMaster, EntriesOtherThanPlainNamesAreRefused) {
    TempDir dir;
    const std::string f = dir / "m";
    {
        // Makes the real parts m.0000 and m.0001, so that the plain names in the lists below do
        // exist. What is wrong in each list is the other name, or that there is none.
        WriteSerializationFile<boost::archive::binary_oarchive> w(f.c_str());
        w.SplitSave(Detector(2), 1);
    }
    const Strings bad[] = {{"../m.0000", "m.0001"}, {"m.0000", "/etc/passwd"}, {"m.0000", ".."},
                           {"m.0000", ""},          {"m.0000", "sub/m.0001"},  {}};
    for (const Strings& names : bad) {
        const std::string g = dir / "forged";
        {
            WriteSerializationFile<boost::archive::binary_oarchive> w(g.c_str());
            w.Save(std::string());
            w.Save(names);
            // One size fewer than names, as a proper set has it, so the names alone are the cause
            // of the refusal. The guard for the empty list keeps size() - 1 from wrapping round to
            // a huge count.
            w.Save(std::vector<UInt4>(names.empty() ? 0 : names.size() - 1, 2));
            w.Save(UInt4(1));
        }
        ReadSerializationFile<boost::archive::binary_iarchive> r(g.c_str());
        ElementContainerArray a = Detector(1);
        EXPECT_THROW(r.SplitLoad(a), ArchiveContentError) << (names.empty() ? "(none)" : names.back());
        // The target keeps its earlier child: the entries are checked before anything in it is
        // changed.
        EXPECT_EQ(FirstY(a), Expected(1));
        EXPECT_EQ(r.LoadUInt4(), 1u);  // the reader stays usable
    }
    const std::string g = dir / "sizes";
    {
        WriteSerializationFile<boost::archive::binary_oarchive> w(g.c_str());
        w.Save(std::string());
        w.Save(Strings{"m.0000", "m.0001"});
        // Two names leave room for one child part after the header, but two sizes are given, so
        // the lists contradict each other.
        w.Save(std::vector<UInt4>{2, 2});
    }
    ReadSerializationFile<boost::archive::binary_iarchive> r(g.c_str());
    ElementContainerArray a;
    EXPECT_THROW(r.SplitLoad(a), ArchiveContentError);
}

// A master named without a directory keeps its parts in the working directory.
TEST(SplitSetMaster, BareMasterNameUsesTheWorkingDirectory) {
    TempDir dir;
    // The working directory belongs to the whole process. It is remembered here and set back
    // before the temporary directory is removed, so that later tests do not run in a deleted
    // directory.
    const boost::filesystem::path here = boost::filesystem::current_path();
    boost::filesystem::current_path(dir.path);
    {
        WriteSerializationFile<boost::archive::text_oarchive> w("bare");
        w.SplitSave(Detector(3), 2);
    }
    {
        ReadSerializationFile<boost::archive::text_iarchive> r("bare");
        // With a bare master name the stored directory is empty, and the parts are found relative
        // to the working directory.
        EXPECT_EQ(r.LoadStr(), "");
        EXPECT_EQ(r.LoadStringVector(), (Strings{"bare.0000", "bare.0001", "bare.0002"}));
    }
    ReadSerializationFile<boost::archive::text_iarchive> r("bare");
    ElementContainerArray a;
    // The set has to be loaded before the working directory changes back, as the part names have
    // no directory of their own.
    EXPECT_TRUE(r.SplitLoad(a));
    boost::filesystem::current_path(here);
    EXPECT_EQ(FirstY(a), Expected(3));
    EXPECT_TRUE(boost::filesystem::exists(dir / "bare.0002"));
}

TEST(SplitSetMaster, AnUnwritablePartDirectoryIsAnException) {
    TempDir dir;
    EXPECT_THROW(WriteSerializationFile<boost::archive::binary_oarchive>((dir / "nodir/m").c_str()),
                 boost::archive::archive_exception);
}

}  // namespace

namespace {

// A reader may be dropped at any point: after a failed load, before the end,
// or on a truncated file, without ending the process.
TYPED_TEST(ArchiveKinds, ReadersCanBeDroppedAnywhere) {
    const std::string f = this->dir / "drop";
    {
        typename TypeParam::Writer w(f.c_str());
        w.Save(UInt4(1));
        w.Save(Spectrum(1.0));
    }
    const std::string whole = Slurp(f);
    // Three lengths are tried: the complete file, one short of its last 3 bytes, and one cut in
    // the middle. The bytes are kept in memory because each round overwrites the file.
    for (size_t cut : {whole.size(), whole.size() - 3, whole.size() / 2}) {
        Spit(f, whole.substr(0, cut));
        try {
            typename TypeParam::Reader r(f.c_str());
            EXPECT_EQ(r.LoadUInt4(), 1u);
            r.LoadDouble();  // another type than the one saved: may fail or not
        } catch (const std::exception&) {
        }
        try {
            typename TypeParam::Reader r(f.c_str());
            r.LoadUInt4();
            r.LoadElementContainer();
        } catch (const std::exception&) {
        }
    }
}

}  // namespace

namespace {

// The base number marks the container: base 7 gives the counts {7, 8}, the edges {0.5, 7.5} and
// the header entry 7. The key "none" with an empty vector and the separate store for doubles have
// to come back as well.
UInt4Container Counts(UInt4 base) {
    HeaderBase h;
    h.Add("base", Int4(base));
    UInt4Container c(&h);
    c.Add("tof", std::vector<UInt4>{base, base + 1});
    c.Add("none", std::vector<UInt4>());
    c.AddDouble("edges", std::vector<Double>{0.5, base + 0.5});
    return c;
}

UInt4ContainerArray CountsArray(UInt4 n, UInt4 base) {
    UInt4ContainerArray a;
    for (UInt4 i = 0; i < n; ++i) a.Add(Counts(base + i));
    a.AddToHeader("n", Int4(n));
    return a;
}

// A container without counts is shown as 0, which is distinct from the stored data because the
// bases used in these tests start at 1.
std::vector<UInt4> FirstCounts(const UInt4ContainerArray& a) {
    std::vector<UInt4> out;
    for (UInt4 i = 0; i < a.PutSize(); ++i) {
        std::vector<UInt4> v = a.PutPointer(i)->Put("tof");
        out.push_back(v.empty() ? 0 : v[0]);
    }
    return out;
}

TYPED_TEST(ArchiveKinds, CountsContainersWholeAndSplit) {
    const std::string f = this->dir / "counts";
    UInt4ContainerMatrix m;
    m.Add(CountsArray(2, 10));
    m.Add(CountsArray(3, 20));
    {
        typename TypeParam::Writer w(f.c_str());
        w.Save(Counts(7));
        w.Save(CountsArray(3, 1));
        w.Save(m);
        w.SplitSave(CountsArray(5, 100), 2);
        w.SplitSave(m, 2);
    }
    typename TypeParam::Reader r(f.c_str());
    UInt4Container c = Counts(99);
    // This key is not in the archive and must vanish on loading. The merged key afterwards lists
    // "tof,none"; "edges" is not part of it, because it was added through AddDouble.
    c.Add("extra", std::vector<UInt4>{1});
    r.Load(c);
    EXPECT_EQ(c.PutMergedKey(), "tof,none");
    EXPECT_EQ(c.Put("tof"), (std::vector<UInt4>{7, 8}));
    EXPECT_TRUE(c.Put("none").empty());
    EXPECT_EQ(c.PutDouble("edges"), (std::vector<Double>{0.5, 7.5}));
    EXPECT_EQ(c.PutHeader().PutInt4("base"), 7);
    EXPECT_EQ(FirstCounts(r.LoadUInt4ContainerArray()), (std::vector<UInt4>{1, 2, 3}));
    UInt4ContainerMatrix back = r.LoadUInt4ContainerMatrix();
    ASSERT_EQ(back.PutSize(), 2u);
    EXPECT_EQ(FirstCounts(*back.PutPointer(1)), (std::vector<UInt4>{20, 21, 22}));
    UInt4ContainerArray split;
    EXPECT_TRUE(r.SplitLoad(split));
    // Five children in two parts come back as one sequence, so the parts are joined in the order
    // in which they were written.
    EXPECT_EQ(FirstCounts(split), (std::vector<UInt4>{100, 101, 102, 103, 104}));
    EXPECT_EQ(split.PutHeader().PutInt4("n"), 5);
    UInt4ContainerMatrix splitm = r.SplitLoadUInt4ContainerMatrix();
    ASSERT_EQ(splitm.PutSize(), 2u);
    EXPECT_EQ(FirstCounts(*splitm.PutPointer(0)), (std::vector<UInt4>{10, 11}));
}

// Keys and vectors out of step: the container keeps what it had.
TEST(ArchiveRobustness, CountsWithKeysAndVectorsOutOfStepAreRefused) {
    TempDir dir;
    const std::string f = dir / "t";
    {
        WriteSerializationFile<boost::archive::text_oarchive> w(f.c_str());
        w.Save(Counts(3));
    }
    std::string text = Slurp(f);
    // "2 0 3 tof 4 none" is the key list; make it three keys.
    const size_t at = text.find("2 0 3 tof 4 none");
    ASSERT_NE(at, std::string::npos) << text;
    // The 16 characters hold the count 2, the item version 0 and the two keys with their lengths.
    // The new text claims three keys and adds "z" with length 1, while the archive still has just
    // two vectors.
    text.replace(at, 16, "3 0 3 tof 4 none 1 z");
    Spit(f, text);
    // Filled with base 5, which differs from the saved base 3, so that a half-finished load would
    // be seen in the counts checked below.
    UInt4Container c = Counts(5);
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(f.c_str()).Load(c), ArchiveContentError);
    EXPECT_EQ(c.PutMergedKey(), "tof,none");
    EXPECT_EQ(c.Put("tof"), (std::vector<UInt4>{5, 6}));
}

// Empty slots of a list survive a round trip as empty slots.
TEST(ArchiveRobustness, EmptyChildSlotsStayEmpty) {
    TempDir dir;
    const std::string f = dir / "b";
    ElementContainerArray a = Detector(2);
    // Clearing frees the slot but keeps its place, so the array still has two elements and the
    // second child keeps index 1. Its first y value is 2, as Detector gives (i + 1).
    a.ClearElement(0);
    ASSERT_EQ(a.PutPointer(0), nullptr);
    {
        WriteSerializationFile<boost::archive::binary_oarchive> w(f.c_str());
        w.Save(a);
    }
    ElementContainerArray back = ReadSerializationFile<boost::archive::binary_iarchive>(f.c_str()).LoadElementContainerArray();
    ASSERT_EQ(back.PutSize(), 2u);
    EXPECT_EQ(back.PutPointer(0), nullptr);
    EXPECT_EQ(back.PutPointer(1)->PutY()[0], 2.0);
}

}  // namespace

namespace {

// Replaces the first match of `from` after `start` by `to`; npos when absent.
size_t Patch(std::string& bytes, const std::string& from, const std::string& to, size_t start = 0) {
    const size_t at = bytes.find(from, start);
    if (at != std::string::npos) bytes.replace(at, from.size(), to);
    return at;
}

// The binary archive stores a class id as a 16-bit integer in the byte order of the machine.
// Copying the bytes of an int16_t gives the same form, negative ids included.
std::string BinaryClassId(int id) {
    const int16_t v = static_cast<int16_t>(id);
    return std::string(reinterpret_cast<const char*>(&v), 2);
}

template <class W>
std::string TwoEmptyChildren(const std::string& f) {
    // Two children are needed because the archive describes a class in full at its first pointer
    // and just refers to it at the second. Default containers have the x key "None", which the
    // patterns in the next test use as a landmark.
    ElementContainerArray a;
    a.Add(ElementContainer());
    a.Add(ElementContainer());
    {
        WriteSerializationFile<W> w(f.c_str());
        w.Save(a);
    }
    return Slurp(f);
}

}  // namespace

// The archive library indexes its class table with the class id of each
// pointer entry unchecked: ids past the table, negative ones, or ids of
// another class once crashed every kind of reader. The first child's class is
// new (the next id, 15, is its only valid one), the second's is already known.
TEST(ArchiveRobustness, ClassIdsOutsideTheTableOrOfAnotherClassAreRefused) {
    TempDir dir;
    const std::string f = dir / "a";
    struct Case {
        int kind;  // 0 binary, 1 text, 2 xml
        bool second;
        int id;
    };
    std::vector<Case> cases;
    for (int kind = 0; kind < 3; ++kind) {
        // Ids from 16 up lie past the table, and 0 and 14 belong to other classes. The value -1 is
        // left out because Boost uses it for a null pointer, which is valid content for a child
        // slot.
        for (int id : {16, 17, 300, 32767, -2, -32768, 0, 14}) cases.push_back({kind, false, id});
        for (int id : {16, 40, -2, 0, 1}) cases.push_back({kind, true, id});
    }
    for (const Case& c : cases) {
        std::string bytes;
        size_t at = std::string::npos;
        if (c.kind == 0) {
            bytes = TwoEmptyChildren<boost::archive::binary_oarchive>(f);
            // count 2, item version 0, class id 15; then the second child's
            // class id right before its first key
            const std::string first = std::string("\x02", 1) + std::string(11, '\0') + BinaryClassId(15);
            // In this form the id is directly followed by the 8-byte length 4 and "None". The
            // first child has further class details between its id and its key, so the pattern can
            // match only the second child.
            const std::string second = BinaryClassId(15) + std::string("\x04", 1) + std::string(7, '\0') + "None";
            if (!c.second)
                at = Patch(bytes, first, first.substr(0, 12) + BinaryClassId(c.id));
            else
                at = Patch(bytes, second, BinaryClassId(c.id) + second.substr(2));
        } else if (c.kind == 1) {
            bytes = TwoEmptyChildren<boost::archive::text_oarchive>(f);
            const std::string id = std::to_string(c.id);
            // In the text form two zeros stand between the id and "4 None" for the first child and
            // none for the second, which again tells the two apart.
            at = c.second ? Patch(bytes, " 15 4 None", " " + id + " 4 None")
                          : Patch(bytes, " 2 0 15 0 0 4 None", " 2 0 " + id + " 0 0 4 None");
        } else {
            bytes = TwoEmptyChildren<boost::archive::xml_oarchive>(f);
            const std::string id = "=\"" + std::to_string(c.id) + "\"";
            // XML uses a different attribute for a class already described, class_id_reference in
            // place of class_id, so the attribute name selects the child.
            at = c.second ? Patch(bytes, "class_id_reference=\"15\"", "class_id_reference" + id)
                          : Patch(bytes, "class_id=\"15\"", "class_id" + id);
        }
        SCOPED_TRACE("kind " + std::to_string(c.kind) + (c.second ? " second" : " first") + " child, class id " +
                     std::to_string(c.id));
        // A changed layout must stop the test here, since a file left as it was would load without
        // an exception.
        ASSERT_NE(at, std::string::npos) << bytes;
        Spit(f, bytes);
        // The kind is a run-time value but the reader's archive is a template argument, so each
        // kind needs a branch of its own.
        if (c.kind == 0) {
            EXPECT_THROW(ReadSerializationFile<boost::archive::binary_iarchive>(f.c_str()).LoadElementContainerArray(),
                         boost::archive::archive_exception);
        }
        if (c.kind == 1) {
            EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(f.c_str()).LoadElementContainerArray(),
                         boost::archive::archive_exception);
        }
        if (c.kind == 2) {
            EXPECT_THROW(ReadSerializationFile<boost::archive::xml_iarchive>(f.c_str()).LoadElementContainerArray(),
                         boost::archive::archive_exception);
        }
    }
}

// The archive library compared an end tag with the expected name by indexing
// the expected name with the found name's length.
TEST(ArchiveRobustness, XmlEndTagsOtherThanTheExpectedNameAreRefused) {
    TempDir dir;
    const std::string f = dir / "x";
    {
        WriteSerializationFile<boost::archive::xml_oarchive> w(f.c_str());
        w.Save(Spectrum(1.0));
    }
    const std::string good = Slurp(f);
    // The names are longer than XKey, shorter by one letter, a single letter, of equal length but
    // different, and different in case only. A comparison of lengths or of a common beginning
    // would let some of them pass.
    for (const char* tag : {"</XKeyWithAMuchLongerNameThanExpected>", "</XKe>", "</X>", "</YKey>", "</XKEY>"}) {
        std::string bad = good;
        ASSERT_NE(Patch(bad, "</XKey>", tag), std::string::npos);
        Spit(f, bad);
        EXPECT_THROW(ReadSerializationFile<boost::archive::xml_iarchive>(f.c_str()).LoadElementContainer(),
                     boost::archive::archive_exception)
            << tag;
    }
    // The unchanged file must still load, which shows that the refusals above came from the
    // altered tag and nothing else.
    Spit(f, good);
    ExpectSameSpectrum(ReadSerializationFile<boost::archive::xml_iarchive>(f.c_str()).LoadElementContainer(),
                       Spectrum(1.0));
}

// Inputs on which the fuzz targets found the crashes above, shortened.
TEST(ArchiveRobustness, FuzzFoundInputsAreReportedNotFatal) {
    TempDir dir;
    const std::string f = dir / "in";
    // The pieces are joined as std::string objects with explicit lengths because the input
    // contains zero bytes, at which a plain character literal would end.
    const std::string binary = std::string("\x16", 1) + std::string(7, '\0') + "serialization::archive" +
                               std::string("\x12\x00\x04\x08\x04\x08\x01", 7) + std::string(33, '\0') +
                               "\x33MapIS" + std::string(131, '\0') + std::string(24, 'd') + std::string(4, '\0');
    Spit(f, binary);
    EXPECT_THROW(ReadSerializationFile<boost::archive::binary_iarchive>(f.c_str()).LoadUInt4ContainerMatrix(),
                 std::exception);
    std::string text = "22 serialization::archive 18";
    for (int i = 0; i < 33; ++i) text += " 0";
    text += "  0";
    for (int i = 0; i < 15; ++i) text += " 0";
    text += "\n0 0 0 0 0 2 0 170  " + std::string(2, '\0') + "5 n02.00e+00\n";
    Spit(f, text);
    // Any standard exception will do for these two inputs; the point is that the load comes back
    // to the caller. A matrix is asked for, so the nested child lists are read as well.
    EXPECT_THROW(ReadSerializationFile<boost::archive::text_iarchive>(f.c_str()).LoadElementContainerMatrix(),
                 std::exception);
}
