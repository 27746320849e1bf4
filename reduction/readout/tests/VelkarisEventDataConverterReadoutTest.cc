// The readout converter template: the unified frame table, the block reading
// of a module's event files, and the loading of runs with a readout gate.
#include "reduction/readout/VelkarisEventDataConverterMWPC.hh"
#include "reduction/readout/VelkarisEventDataConverterRPMT.hh"
#include "reduction/readout/VelkarisEventDataConverterWLSF32.hh"
#include "reduction/readout/tests/ReadoutTestSupport.hh"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace velkaris_readout_test;

namespace {

// T0 tools whose lists a test sets directly.
class FakeT0Tools : public T0TreatToolsReadout {
public:
    void Set(const std::vector<UInt8>& t0, const std::vector<UInt8>& pid, const std::vector<Double>& diffSec) {
        _T0Index = t0;
        _T0PulseId = pid;
        _T0ClockDiff = diffSec;
    }
};
typedef VelkarisEventCasesDecoderTemplate<FakeT0Tools, VelkarisFilterKwistel> FakeCases;

class TableConverter : public VelkarisEventDataConverterReadoutTemplate<VelkarisReadoutMWPCEventDecoder, FakeCases> {
public:
    Int4 _SetElementContainerMatrix(ElementContainerMatrix*, UInt4) override { return 0; }
    FakeT0Tools* Tools() { return _CaseDecoder->PutT0TreatTools(); }
};

typedef std::vector<UInt8> U8;
typedef std::vector<Double> Dv;

std::vector<std::string> Said(const std::function<void()>& f) {
    std::vector<std::string> out;
    for (const std::string& l : Lines(Captured(f))) out.push_back(AfterStamp(l));
    return out;
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

const std::string kTag = "VelkarisEventDataConverterReadoutTemplate::";

TEST(ReadoutPulseIdTables, MergeOfGateAndModulePulseIds) {
    const Dv D = {1.5, 2.5, 3.5, 4.5};
    struct Case {
        const char* what;
        U8 gate, pid, t0;
        U8 expT0, expPid, expGate;
        Dv expClock;
    } cases[] = {
        {"gate pulse the module lacks", {10, 11, 12}, {10, 12}, {100, 200},
         {100, 100, 200}, {10, 11, 12}, {10, 11, 12}, {1.5, 2.5, 3.5}},
        {"module pulse the gate lacks", {10, 12}, {10, 11, 12}, {100, 200, 300},
         {100, 200, 300}, {10, 11, 12}, {10, 11, 12}, {1.5, 1.54, 2.5}},
        {"gate pulses after the last module pulse", {10, 11, 12, 13}, {10, 11}, {100, 200},
         {100, 200, 200, 200}, {10, 11, 12, 13}, {10, 11, 12, 13}, {1.5, 2.5, 3.5, 4.5}},
        {"pulses before the first common one and after the last gate pulse", {3, 4, 5, 6}, {5, 6, 7}, {10, 20, 30},
         {10, 20}, {5, 6}, {5, 6}, {3.5, 4.5}},
        {"gate before the module", {5, 6}, {7, 8}, {10, 20}, {}, {}, {}, {}},
        {"module before the gate", {7, 8}, {5, 6}, {10, 20}, {}, {}, {}, {}},
        {"no module pulse", {10}, {}, {}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        TableConverter conv;
        conv.Tools()->Set(c.t0, c.pid, Dv(c.t0.size(), 0.04));
        conv._ReadoutGate_PulseId = c.gate;
        conv._ReadoutGate_Clocks_diff = Dv(D.begin(), D.begin() + static_cast<long>(c.gate.size()));
        std::vector<std::string> said = Said([&] { conv.CheckPulseIdTables(); });
        EXPECT_TRUE(said.empty()) << c.what;
        EXPECT_EQ(conv._Readout_T0Table, c.expT0) << c.what;
        EXPECT_EQ(conv._Readout_PulseIdTable, c.expPid) << c.what;
        EXPECT_EQ(conv._ReadoutGate_PulseId, c.expGate) << c.what;
        ASSERT_EQ(conv._ReadoutGate_Clocks_diff.size(), c.expClock.size()) << c.what;
        for (size_t i = 0; i < c.expClock.size(); ++i)
            EXPECT_NEAR(conv._ReadoutGate_Clocks_diff[i], c.expClock[i], 1e-12) << c.what << " frame " << i;
    }
}

TEST(ReadoutPulseIdTables, WithoutGateTheModuleIsTheReferenceOfTheNextModule) {
    TableConverter conv;
    conv.Tools()->Set({0, 5, 9}, {1, 2, 3}, {0.04, 0.04, 0.04});
    conv.Tools()->setNumOfClocksBeforeFirstT0(2);
    std::vector<std::string> said = Said([&] { conv.CheckPulseIdTables(); });
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0], "Warning : " + kTag +
                           "CheckPulseIdTables >> [solveni 160208] T0Clock_Diff.size(),PulseIdTable.size(),"
                           "T0Table.size(),PulseIdTable.size()=5,3,3,3");
    EXPECT_EQ(conv._Readout_T0Table, (U8{0, 5, 9}));
    EXPECT_EQ(conv._ReadoutGate_PulseId, (U8{1, 2, 3}));
    EXPECT_EQ(conv._ReadoutGate_Clocks_diff, (Dv{-1.0, -1.0, 40000.0, 40000.0, 40000.0}));

    // The next module merges against what the first one left.
    conv.Tools()->Set({7, 8, 9}, {2, 3, 4}, {0.04, 0.04, 0.04});
    said = Said([&] { conv.CheckPulseIdTables(); });
    EXPECT_TRUE(said.empty());
    EXPECT_EQ(conv._Readout_T0Table, (U8{7, 8}));
    EXPECT_EQ(conv._Readout_PulseIdTable, (U8{2, 3}));
    // Gate entry i takes clock entry i, leading entries or not.
    EXPECT_EQ(conv._ReadoutGate_Clocks_diff, (Dv{-1.0, 40000.0}));
}

// ---- reading a module's event files ----

// Counts every block handed to the counting, then counts it.
template <class Base>
class Recording : public Base {
public:
    struct Block {
        size_t t0, clocks, cases;
        UInt8 records;
    };
    std::vector<Block> blocks;
    void PreIncrement(UInt4 daqId, UInt4 moduleNo, const UChar* data, std::vector<UInt8> T0Table,
                      std::vector<Double> ClockTable, std::vector<std::vector<UInt4>*>* CaseTable) override {
        blocks.push_back({T0Table.size(), ClockTable.size(), CaseTable->size(), T0Table.back()});
        Base::PreIncrement(daqId, moduleNo, data, T0Table, ClockTable, CaseTable);
    }
};

class ReadoutRunTest : public RunTreeTest {
protected:
    void SetUp() override {
        RunTreeTest::SetUp();
        env.Set("VELKARIS_MULTH", "2");
        wiring = root + "/wiring.xml";
        detector = root + "/detector.xml";
        WriteFile(wiring, Wiring());
        WriteFile(detector, Detector());
    }
    template <class Conv>
    void Prepare(Conv& conv) {
        Captured([&] {
            ASSERT_TRUE(conv.LoadParamFiles(wiring, detector));
            conv.SetHistAllocation(2);
        });
        ASSERT_EQ(conv._NumOfInnerPixels, 16u);
    }
    // A T0 index file of the given raw files, made by the family's tools.
    std::string MakeIndex(Family f, const std::vector<std::string>& files, const std::string& name) {
        std::unique_ptr<T0TreatToolsBase> tools(f == WLSF ? static_cast<T0TreatToolsBase*>(new T0TreatToolsReadoutWLSF32())
                                                          : new T0TreatToolsReadout());
        const std::string path = root + "/" + name;
        Captured([&] {
            EXPECT_EQ(tools->readOrgEvent(files), 0u);
            EXPECT_EQ(tools->saveT0IndexEvent(path), 0u);
        });
        return path;
    }
    // Splits the stream's records at the given record counts into files.
    std::vector<std::string> WriteSplit(const ModuleStream& s, const std::vector<UInt8>& cuts,
                                        const std::string& stem = "XUR001234_00_000_") {
        std::vector<std::string> files;
        UInt8 from = 0;
        std::vector<UInt8> ends = cuts;
        ends.push_back(s.Records());
        for (size_t i = 0; i < ends.size(); ++i) {
            char seq[24];
            std::snprintf(seq, sizeof(seq), "%03zu", i);
            const std::string path = root + "/" + stem + seq + ".edb";
            WriteFile(path, s.bytes.substr(from * s.RecordSize(), (ends[i] - from) * s.RecordSize()));
            files.push_back(path);
            from = ends[i];
        }
        return files;
    }
    template <class Conv>
    void ExpectCounts(Conv& conv, const ModuleStream& s, UInt4 firstPixel, UInt4 lastPixel, const char* what) {
        for (UInt4 p = firstPixel; p <= lastPixel; ++p)
            EXPECT_EQ(conv.PutHist(p, 1), s.CountsOf(p)) << what << ", pixel " << p;
    }
    std::string wiring, detector;
};

// Neutrons of detector 0 (X 0-3, Y 0-2): a fixed pattern over pixels and bins.
void Frames(ModuleStream& s, UInt8 firstPid, UInt4 frames, UInt4 perFrame) {
    for (UInt4 f = 0; f < frames; ++f) {
        s.T0(firstPid + f, f % 3);
        for (UInt4 k = 0; k < perFrame; ++k) {
            const UInt4 x = (f + k) % 4, y = (f * 7 + k) % 3;
            const UInt4 tof = (s.family == WLSF) ? ((f % 3) << 12) + (k * 997 + f * 13) % 4096
                                                 : (k * 9973 + f * 131) % 45000;
            s.N(tof, x, y, static_cast<Int4>(x * 3 + y));
        }
    }
}

TEST_F(ReadoutRunTest, ReadsBlocksAcrossFilesWithExactCounts) {
    // 3200 frames: blocks of 1500, 1500 and 200. 150 records before the
    // first T0 fill the first file and start the second; the third file is
    // small, so that a block spans the second, third and fourth files.
    ModuleStream s(MWPC);
    for (int i = 0; i < 150; ++i) s.bytes += ReadoutClock(0, 0).replace(0, 1, 1, '\0');
    Frames(s, 1, 3200, 3);
    const std::vector<std::string> files = WriteSplit(s, {100, 6000, 6060});
    Recording<VelkarisEventDataConverterMWPC> conv;
    Prepare(conv);
    conv._DataFiles.Add("00_000", files);
    conv._T0DataFiles.Add("00_000", {MakeIndex(MWPC, files, "XUR001234_00_000_000.t0b")});
    std::vector<std::string> said = Said([&] { conv.ReadEventData(0, 0); });
    ASSERT_TRUE(conv._Status);
    EXPECT_EQ(conv._Readout_T0Table.size(), 3201u);  // the index closes with the record count
    EXPECT_EQ(conv._Readout_T0Table[0], 150u);
    for (const std::string& f : files) EXPECT_TRUE(Has(said, kTag + "ReadEventData > EDB=" + f)) << f;
    EXPECT_TRUE(Has(said, kTag + "ReadEventData > T0B="));
    EXPECT_FALSE(Has(said, "Read left part"));
    EXPECT_FALSE(Has(said, "over size"));
    // Two leading clock entries; the last block re-made at its size.
    ASSERT_EQ(conv.blocks.size(), 3u);
    const size_t t0Sizes[] = {1501, 1501, 201}, clockSizes[] = {1503, 1503, 203};
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(conv.blocks[k].t0, t0Sizes[k]) << "block " << k;
        EXPECT_EQ(conv.blocks[k].clocks, clockSizes[k]) << "block " << k;
        EXPECT_EQ(conv.blocks[k].cases, 0u) << "block " << k;
    }
    ExpectCounts(conv, s, 0, 11, "four files");
}

TEST_F(ReadoutRunTest, EventFilesShorterThanTheIndexCountOnlyTheirRecords) {
    // The WLSF32 case matters: a zero record would decode as a neutron of
    // pixel (0, 0), so the zero bytes after a short read must not be counted.
    for (Family f : {MWPC, WLSF}) {
        const char* what = f == MWPC ? "MWPC" : "WLSF32";
        ModuleStream kept(f);
        Frames(kept, 1, 12, 4);
        ModuleStream full = kept;
        kept.T0(13, 0);
        kept.N(100, 3, 2, 11);
        full = kept;
        full.N(200, 3, 2, 11);
        Frames(full, 14, 6, 4);
        const std::string all = root + "/full_" + what + ".edb";
        WriteFile(all, full.bytes);
        const std::string index = MakeIndex(f, {all}, std::string("XUR001234_00_000_000_") + what + ".t0b");
        // Two files: the second, the last, ends within the last frames.
        const std::vector<std::string> files = WriteSplit(kept, {20}, std::string("XUR001234_") + what + "_");
        std::unique_ptr<VelkarisEventDataConverterMWPC> mwpc;
        std::unique_ptr<VelkarisEventDataConverterWLSF32> wlsf;
        std::vector<std::string> said;
        if (f == MWPC) {
            mwpc.reset(new VelkarisEventDataConverterMWPC());
            Prepare(*mwpc);
            mwpc->_DataFiles.Add("00_000", files);
            mwpc->_T0DataFiles.Add("00_000", {index});
            said = Said([&] { mwpc->ReadEventData(0, 0); });
            EXPECT_TRUE(mwpc->_Status) << what;
            ExpectCounts(*mwpc, kept, 0, 11, what);
        } else {
            wlsf.reset(new VelkarisEventDataConverterWLSF32());
            Prepare(*wlsf);
            wlsf->_DataFiles.Add("00_000", files);
            wlsf->_T0DataFiles.Add("00_000", {index});
            said = Said([&] { wlsf->ReadEventData(0, 0); });
            EXPECT_TRUE(wlsf->_Status) << what;
            ExpectCounts(*wlsf, kept, 0, 11, what);
        }
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> next_posi is over size : something wrong.")) << what;
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> k=0, _Readout_T0Table.size()=")) << what;
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> ReadingPointer[k]=0, ReadingPointer[k+1]=")) << what;
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> (Read left part) read_events[i]!=ii:")) << what;
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> WARNING : start_ind=0i=1, file=" + files[1])) << what;
    }
}

// The next block is read while one is counted: a file that ends within
// the third block is found on the reader's side, said, and counted up to
// its last record; the block memory, kept from the longer blocks before,
// holds nothing of theirs beyond it. A second read by the same converter
// reuses that memory.
TEST_F(ReadoutRunTest, FileEndingInALaterBlockIsSaidAndCountedToItsEnd) {
    ModuleStream kept(MWPC);
    Frames(kept, 1, 3040, 3);
    kept.T0(3041, 0);
    kept.N(100, 3, 2, 11);
    ModuleStream full = kept;
    full.N(200, 3, 2, 11);
    Frames(full, 3042, 20, 3);
    const std::string all = root + "/full.edb";
    WriteFile(all, full.bytes);
    const std::string index = MakeIndex(MWPC, {all}, "XUR001234_00_000_000.t0b");
    const std::vector<std::string> files = WriteSplit(kept, {5000});
    Recording<VelkarisEventDataConverterMWPC> conv;
    Prepare(conv);
    conv._DataFiles.Add("00_000", files);
    conv._T0DataFiles.Add("00_000", {index});
    std::vector<std::string> said;
    for (int pass = 0; pass < 2; ++pass) {
        conv.blocks.clear();
        said = Said([&] { conv.ReadEventData(0, 0); });
        ASSERT_TRUE(conv._Status) << pass;
        ASSERT_EQ(conv.blocks.size(), 3u) << pass;
        // The last block's frames are cut at the records read.
        EXPECT_EQ(conv.blocks[2].records, kept.Records() - conv._Readout_T0Table[3000]) << pass;
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> k=2, _Readout_T0Table.size()=")) << pass;
        EXPECT_TRUE(Has(said, kTag + "ReadEventData >> (Read left part) read_events[i]!=ii:")) << pass;
    }
    // Both passes counted the same records.
    for (UInt4 p = 0; p <= 11; ++p) {
        std::vector<Double> twice = kept.CountsOf(p);
        for (Double& v : twice) v *= 2.0;
        EXPECT_EQ(conv.PutHist(p, 1), twice) << "pixel " << p;
    }
}

TEST_F(ReadoutRunTest, ReadingFailuresLeaveTheStatusFalse) {
    ModuleStream s(MWPC);
    Frames(s, 1, 4, 2);
    const std::vector<std::string> files = WriteSplit(s, {});
    const std::string index = MakeIndex(MWPC, files, "XUR001234_00_000_000.t0b");
    struct Case {
        const char* what;
        std::function<void(VelkarisEventDataConverterMWPC&)> setUp;
        std::string error;
    } cases[] = {
        {"no module at all", [](VelkarisEventDataConverterMWPC&) {}, "ReadEventData >> dataFilelist is empty"},
        {"other module only",
         [&](VelkarisEventDataConverterMWPC& c) {
             c._DataFiles.Add("00_001", files);
             c._T0DataFiles.Add("00_001", {index});
         },
         "ReadEventData >> dataFileList has no such module:00_000"},
        {"no index files",
         [&](VelkarisEventDataConverterMWPC& c) { c._DataFiles.Add("00_000", files); },
         "ReadEventData >> t0dataFileList has no such module:00_000"},
        {"unreadable index",
         [&](VelkarisEventDataConverterMWPC& c) {
             c._DataFiles.Add("00_000", files);
             c._T0DataFiles.Add("00_000", {root + "/missing.t0b"});
         },
         "ReadEventData >> fails to read T0Index"},
        {"no common pulse id",
         [&](VelkarisEventDataConverterMWPC& c) {
             c._DataFiles.Add("00_000", files);
             c._T0DataFiles.Add("00_000", {index});
             c._ReadoutGate_PulseId = {100, 101};
             c._ReadoutGate_Clocks_diff = {0.0, 0.0};
         },
         "ReadEventData >> T0EventData may be empty."},
        {"event file gone",
         [&](VelkarisEventDataConverterMWPC& c) {
             c._DataFiles.Add("00_000", {root + "/gone.edb"});
             c._T0DataFiles.Add("00_000", {index});
         },
         "ReadEventData >> fails to open event data file :"},
        {"first frame beyond the files",
         [&](VelkarisEventDataConverterMWPC& c) {
             const std::string empty = root + "/empty.edb";
             WriteFile(empty, "");
             c._DataFiles.Add("00_000", {empty});
             c._T0DataFiles.Add("00_000", {index});
             c._ReadoutGate_PulseId = {2, 3, 4};
             c._ReadoutGate_Clocks_diff = {0.0, 0.0, 0.0};
         },
         "ReadEventData >>  Cannot read enough event data from files"},
    };
    for (const Case& c : cases) {
        VelkarisEventDataConverterMWPC conv;
        Prepare(conv);
        c.setUp(conv);
        std::vector<std::string> said = Said([&] { conv.ReadEventData(0, 0); });
        EXPECT_FALSE(conv._Status) << c.what;
        EXPECT_TRUE(Has(said, kTag + c.error)) << c.what;
        ExpectCounts(conv, ModuleStream(), 0, 15, c.what);
    }
}

// A unified table of one entry is no frame (the module's pulses meet the
// gate's only at its closing entry): nothing is read or counted, and the
// module counts as read. Both record sizes.
TEST_F(ReadoutRunTest, AUnifiedTableOfOneEntryReadsNoBlock) {
    for (Family f : {MWPC, WLSF}) {
        const char* what = f == MWPC ? "MWPC" : "WLSF32";
        ModuleStream s(f);
        Frames(s, 7, 1, 3);  // one T0, pulse 7; the index closes with pulse 8
        const std::vector<std::string> files = WriteSplit(s, {}, std::string("XUR001234_") + what + "_");
        const std::string index = MakeIndex(f, files, std::string("XUR001234_00_000_000_") + what + ".t0b");
        std::unique_ptr<Recording<VelkarisEventDataConverterMWPC> > mwpc;
        std::unique_ptr<Recording<VelkarisEventDataConverterWLSF32> > wlsf;
        auto check = [&](auto& conv) {
            Prepare(conv);
            conv._DataFiles.Add("00_000", files);
            conv._T0DataFiles.Add("00_000", {index});
            conv._ReadoutGate_PulseId = {8};
            conv._ReadoutGate_Clocks_diff = {0.0};
            std::vector<std::string> said = Said([&] { conv.ReadEventData(0, 0); });
            EXPECT_TRUE(conv._Status) << what;
            EXPECT_EQ(conv._Readout_T0Table.size(), 1u) << what;
            EXPECT_EQ(conv._Readout_PulseIdTable, U8{8}) << what;
            EXPECT_TRUE(conv.blocks.empty()) << what;
            EXPECT_FALSE(Has(said, "Cannot read enough event data")) << what;
            ExpectCounts(conv, ModuleStream(f), 0, 15, what);
        };
        if (f == MWPC) {
            mwpc.reset(new Recording<VelkarisEventDataConverterMWPC>());
            check(*mwpc);
        } else {
            wlsf.reset(new Recording<VelkarisEventDataConverterWLSF32>());
            check(*wlsf);
        }
    }
}

// ---- loading runs with a readout gate ----

class ReadoutLoadTest : public ReadoutRunTest {
protected:
    // Gate pulses 100 .. 119 with clocks; module 0 pulses 103 .. 125 without
    // 110; the gate lacks 112; module 1 (detector 1) pulses 101 .. 119.
    // Every index closes with one pulse id more than its last T0, so the
    // gate's 120 meets module 0's pulse 120: frames 103 .. 119 count, and
    // module 1, merged against them, counts the same frames.
    void WriteRun(UInt4 run, ModuleStream* det0, ModuleStream* det1, bool withGate = true, UInt8 shift = 0) {
        char stem[16];
        std::snprintf(stem, sizeof(stem), "XUR%06u", run);
        if (withGate) {
            ModuleStream gate(MWPC);
            for (UInt8 p = 100; p <= 119; ++p)
                if (p != 112) gate.T0(p + shift);
            PutRunFile(std::string(stem) + "_02_000_000.edb", gate.bytes);
        }
        for (UInt8 p = 103; p <= 125; ++p) {
            if (p == 110) continue;
            det0->T0(p + shift);
            for (UInt4 k = 0; k < 3; ++k) {
                const UInt4 x = (p + k) % 4, y = (p + 2 * k) % 3;
                det0->N((p * 977 + k * 7919) % 40000, x, y, static_cast<Int4>(x * 3 + y), p <= 119);
            }
        }
        for (UInt8 p = 101; p <= 119; ++p) {
            det1->T0(p + shift);
            det1->N((p * 311) % 40000, 10 + p % 2, 20 + (p / 2) % 2,
                    static_cast<Int4>(12 + (p % 2) * 2 + (p / 2) % 2), p >= 103 && p <= 119);
        }
        PutRunFile(std::string(stem) + "_00_000_000.edb", det0->bytes);
        PutRunFile(std::string(stem) + "_00_001_000.edb", det1->bytes);
    }
};

TEST_F(ReadoutLoadTest, RunWithOffsetGateAndModulePulseIdsGivesExactCounts) {
    ModuleStream det0(MWPC), det1(MWPC);
    WriteRun(1234, &det0, &det1);
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    Int4 r = 1;
    std::vector<std::string> said = Said([&] { r = conv.LoadEventDataFiles(1234, data, ""); });
    ASSERT_EQ(r, 0) << Captured([] {});
    EXPECT_TRUE(conv._Status);
    EXPECT_FALSE(Has(said, "fails to read"));
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >> Load event data file for daq,mod=0,0"));
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >> Load event data file for daq,mod=0,1"));
    ExpectCounts(conv, det0, 0, 11, "detector 0");
    ExpectCounts(conv, det1, 12, 15, "detector 1");
    // The gate's own clocks, one per T0 (and the closing entry).
    EXPECT_EQ(conv._ReadoutGate_Clocks.size(), 20u);
    // After module 1: the frames 103 .. 119 and the closing 120.
    std::vector<UInt8> ids;
    for (UInt8 p = 103; p <= 120; ++p) ids.push_back(p);
    EXPECT_EQ(conv._ReadoutGate_PulseId, ids);
    EXPECT_EQ(conv._Readout_PulseIdTable, ids);
    // The gate's index files were made beside its event files.
    EXPECT_TRUE(std::filesystem::exists(RunFolder("XUR001234") + "/XUR001234_02_000_000.t0b"));
}

// A gate with two index files has its index rebuilt from its event files;
// the rebuilt one replaces the first name, and where no name takes it the
// loading goes on with it and says so.
TEST_F(ReadoutLoadTest, GateWithSeveralIndexFilesReplacesTheFirstWithTheRebuiltIndex) {
    ModuleStream stale(MWPC);
    for (UInt8 p = 500; p < 506; ++p) stale.T0(p);
    WriteFile(root + "/stale.edb", stale.bytes);
    const std::string staleBytes = ReadFile(MakeIndex(MWPC, {root + "/stale.edb"}, "stale.t0b"));
    struct Case {
        const char* what;
        UInt4 run;
        UInt4 folderMode;
        bool writable;
    } cases[] = {{"writable run folder", 1234, 0755, true},
                 {"run folder everybody may write to", 1235, 0777, false},
                 {"read-only run folder", 1236, 0555, false}};
    for (const Case& c : cases) {
        if (c.folderMode == 0555 && geteuid() == 0) continue;  // root writes anyway
        ModuleStream det0(MWPC), det1(MWPC);
        WriteRun(c.run, &det0, &det1);
        char stem[16];
        std::snprintf(stem, sizeof(stem), "XUR%06u", c.run);
        const std::string folder = RunFolder(stem);
        const std::string t0a = folder + "/" + stem + "_02_000_000.t0b", t0b = folder + "/" + stem + "_02_000_001.t0b";
        WriteFile(t0a, staleBytes);
        WriteFile(t0b, staleBytes);
        const std::string fresh = MakeIndex(MWPC, {folder + "/" + stem + "_02_000_000.edb"}, "fresh.t0b");
        chmod(folder.c_str(), c.folderMode);
        VelkarisEventDataConverterMWPC conv;
        Prepare(conv);
        Int4 r = 1;
        std::vector<std::string> said = Said([&] { r = conv.LoadEventDataFiles(c.run, data, ""); });
        chmod(folder.c_str(), 0755);
        ASSERT_EQ(r, 0) << c.what;
        EXPECT_TRUE(Has(said, kTag + "LoadEventDataFiles > rg_t0b_files=" + t0a)) << c.what;
        EXPECT_TRUE(Has(said, kTag + "LoadEventDataFiles > rg_t0b_files=" + t0b)) << c.what;
        // The rebuilt index counts either way.
        ExpectCounts(conv, det0, 0, 11, c.what);
        ExpectCounts(conv, det1, 12, 15, c.what);
        EXPECT_EQ(ReadFile(t0b), staleBytes) << c.what;
        const std::string head = "T0TreatToolsBase::saveT0IndexEvent >> ";
        if (c.writable) {
            EXPECT_EQ(ReadFile(t0a), ReadFile(fresh)) << c.what;
            EXPECT_TRUE(Has(said, head + "T0Index are saved " + t0a)) << c.what;
            EXPECT_FALSE(Has(said, "saved under none")) << c.what;
        } else {
            EXPECT_EQ(ReadFile(t0a), staleBytes) << c.what;
            EXPECT_TRUE(Has(said, head + "Can't open " + t0a + ".")) << c.what;
            EXPECT_TRUE(Has(said, head + "Can't open " + t0b + ".")) << c.what;
            EXPECT_TRUE(Has(said, kTag + "LoadEventDataFiles > the rebuilt ReadoutGate T0 index is saved under none "
                                         "of its names; the stale ones stay"))
                << c.what;
        }
        // Only final names are said, and nothing else is left in the folder.
        for (const std::string& l : said)
            if (l.find("T0Index are saved") != std::string::npos) {
                EXPECT_EQ(l.find("/."), std::string::npos) << c.what << ": " << l;
            }
        for (auto& e : std::filesystem::directory_iterator(folder))
            EXPECT_NE(e.path().filename().string()[0], '.') << c.what << ": " << e.path();
    }
}

TEST_F(ReadoutLoadTest, GateTablesOfSeveralRunsAndRunsWithoutGateFiles) {
    // Runs with gate files only: the detector search finds nothing, so the
    // tables are left as the gate loading made them.
    ModuleStream g1(MWPC), g2(MWPC);
    for (UInt8 p = 10; p < 13; ++p) g1.T0(p);
    for (UInt8 p = 50; p < 54; ++p) g2.T0(p);
    PutRunFile("XUR000001_02_000_000.edb", g1.bytes);
    PutRunFile("XUR000002_02_000_000.edb", g2.bytes);
    PutRunFile("XUR000003_07_000_000.edb", g2.bytes);  // a run without gate files
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    Int4 r = 0;
    std::vector<std::string> said = Said([&] { r = conv.LoadEventDataFiles({1, 3, 2}, data, ""); });
    EXPECT_EQ(r, -1);
    EXPECT_TRUE(Has(said, kTag + "LoadEventDataFiles >>> Not Found Data Folder."));
    EXPECT_TRUE(Has(said, "no readout-gate files of run 3"));
    // Each run's index closes with one pulse id more than its last T0.
    EXPECT_EQ(conv._ReadoutGate_PulseId, (U8{10, 11, 12, 13, 50, 51, 52, 53, 54}));
    EXPECT_EQ(conv._ReadoutGate_Clocks_diff.size(), 9u);
    EXPECT_EQ(conv._ReadoutGate_Clocks.size(), 5u);  // the last run's only
}

TEST_F(ReadoutLoadTest, EarlyResultsAndMaskingOfAModuleThatCannotBeRead) {
    VelkarisEventDataConverterMWPC bare;
    Int4 r = 1;
    Captured([&] { r = bare.LoadEventDataFiles(std::vector<UInt4>(), data, ""); });
    EXPECT_EQ(r, 0);
    bare._ReadoutGate_PulseId = {7};
    Captured([&] { r = bare.LoadEventDataFiles({0, 5}, data, ""); });
    EXPECT_EQ(r, 0);
    EXPECT_EQ(bare._RunNumbers, std::vector<UInt4>{0});
    EXPECT_EQ(bare._ReadoutGate_PulseId, U8{7});
    // Without parameter files nothing is searched.
    std::vector<std::string> said = Said([&] { r = bare.LoadEventDataFiles(1234, data, ""); });
    EXPECT_EQ(r, -2);
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >>> There is no information about pixels from WiringInfo.xml"));

    // Module 0's event file ends before its first frame: its detector is
    // masked, and module 1, read last, still counts.
    ModuleStream det0(MWPC), det1(MWPC);
    WriteRun(1234, &det0, &det1);
    const std::string edb0 = RunFolder("XUR001234") + "/XUR001234_00_000_000.edb";
    WriteFile(edb0, std::string(80, '\0') + det0.bytes);
    MakeIndex(MWPC, {edb0}, "XUR001234_00_000_000.t0b");
    std::filesystem::rename(root + "/XUR001234_00_000_000.t0b", RunFolder("XUR001234") + "/XUR001234_00_000_000.t0b");
    WriteFile(edb0, std::string(40, '\0'));
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    said = Said([&] { r = conv.LoadEventDataFiles(1234, data, ""); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >>> fails to read Event data (daq=0, mod=0"));
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >>> masked on detId=0"));
    EXPECT_FALSE(Has(said, "fails to read some event data files"));
    ASSERT_GE(conv._MaskedDetIds.size(), 1u);
    EXPECT_TRUE(conv._MaskedDetIds[0]);
    ExpectCounts(conv, det1, 12, 15, "detector 1");
}

// A module file that is gone is named; its detector is masked and the load
// goes on, as with any module that cannot be read. With two runs, the run
// that lacks the module's file is named while the other run's file is read.
TEST_F(ReadoutLoadTest, AMissingModuleFileIsNamed) {
    ModuleStream det0(MWPC), det1(MWPC);
    WriteRun(1234, &det0, &det1);
    std::filesystem::remove(RunFolder("XUR001234") + "/XUR001234_00_001_000.edb");
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    Int4 r = 1;
    std::vector<std::string> said = Said([&] { r = conv.LoadEventDataFiles(1234, data, ""); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >> File not found. (XUR001234_00_001_000.edb)")) << Captured([] {});
    EXPECT_FALSE(Has(said, "XUR001234_00_000_000.edb)"));
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >>> masked on detId=1"));
    ASSERT_GE(conv._MaskedDetIds.size(), 2u);
    EXPECT_FALSE(conv._MaskedDetIds[0]);
    EXPECT_TRUE(conv._MaskedDetIds[1]);
    ExpectCounts(conv, det0, 0, 11, "detector 0");

    ModuleStream det0b(MWPC), det1b(MWPC);
    WriteRun(1235, &det0b, &det1b);
    std::filesystem::remove(RunFolder("XUR001235") + "/XUR001235_00_001_000.edb");
    WriteRun(1234, &det0, &det1);
    VelkarisEventDataConverterMWPC two;
    Prepare(two);
    said = Said([&] { r = two.LoadEventDataFiles({1234, 1235}, data, ""); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Has(said, kTag + "ReadEventData >> File not found. (XUR001235_00_001_000.edb)"));
    EXPECT_FALSE(Has(said, "XUR001234_00_001_000.edb)"));
    EXPECT_FALSE(Has(said, "XUR001235_00_000_000.edb)"));
}

TEST_F(ReadoutLoadTest, GateIndexThatCannotBeRebuiltReadsNoModule) {
    ModuleStream det0(MWPC), det1(MWPC);
    WriteRun(1234, &det0, &det1);
    // The gate's event file holds no T0 record, and it has no index file.
    ModuleStream gate(MWPC);
    gate.N(500, 1, 1, 4, false);
    PutRunFile("XUR001234_02_000_000.edb", gate.bytes);
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    Int4 r = 0;
    std::vector<std::string> said = Said([&] { r = conv.LoadEventDataFiles(1234, data, ""); });
    EXPECT_EQ(r, -5);
    EXPECT_TRUE(Has(said, kTag + "LoadEventDataFiles : can not read ReadoutGate files=")) << Captured([] {});
    EXPECT_FALSE(Has(said, "Load event data file for daq,mod"));
    EXPECT_TRUE(conv._ReadoutGate_PulseId.empty());
    EXPECT_FALSE(std::filesystem::exists(RunFolder("XUR001234") + "/XUR001234_02_000_000.t0b"));
    ExpectCounts(conv, ModuleStream(MWPC), 0, 15, "no module read");
}

TEST_F(ReadoutLoadTest, WithoutGateModuleEveryModuleIsReadAgainstTheFirst) {
    WriteFile(wiring, Wiring(DefaultDets(), {}));
    ModuleStream det0(MWPC), det1(MWPC);
    WriteRun(1234, &det0, &det1, false);
    // Module 0 is the reference and counts all its frames; module 1 counts
    // its frames from 103 to 119.
    ModuleStream expect0(MWPC);
    for (UInt8 p = 103; p <= 125; ++p) {
        if (p == 110) continue;
        expect0.T0(p);
        for (UInt4 k = 0; k < 3; ++k) {
            const UInt4 x = (p + k) % 4, y = (p + 2 * k) % 3;
            expect0.N((p * 977 + k * 7919) % 40000, x, y, static_cast<Int4>(x * 3 + y));
        }
    }
    VelkarisEventDataConverterMWPC conv;
    Prepare(conv);
    Int4 r = 1;
    std::vector<std::string> said = Said([&] { r = conv.LoadEventDataFiles(1234, data, ""); });
    EXPECT_EQ(r, 0);
    EXPECT_TRUE(Has(said, kTag + "LoadEventDataFile > no Readoutgate module"));
    EXPECT_TRUE(conv._ReadoutGate_Clocks.empty());
    ExpectCounts(conv, expect0, 0, 11, "detector 0");
    ExpectCounts(conv, det1, 12, 15, "detector 1");
}

}  // namespace
