// The readout decoders (MWPC, RPMT, WLSF32) and their template on a small
// hand-made instrument:
//   DAQ 0 module 0: detector 0, X 0-7 x Y 80-87 (pixels 0-63),
//                   detector 1, X 8-9 x Y 80-81 (pixels 64-67, TOF mask)
//   DAQ 0 module 2: detector 2, X 0-3 x Y 508-511 (pixels 68-83, TOF +12.5)
//   DAQ 2 module 0: a readout gate (no pixels)
// DAQ 1 and module 1 of DAQ 0 are absent.
#include "reduction/conversion/VelkarisEventDataConverterTemplate.hh"
#include "reduction/events/T0TreatToolsReadout.hh"
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"
#include "reduction/events/tests/EventsTestSupport.hh"

#include <omp.h>

#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>

using namespace velkaris_test;
using namespace velkaris_events_test;

namespace {

typedef VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> Template;

using record_builders::B;
using record_builders::MwpcNeutron;
using record_builders::ReadoutT0;
using record_builders::RpmtNeutron;
using record_builders::WlsfNeutron;
using record_builders::WlsfT0;

const std::vector<record_builders::AreaDet> kDets = record_builders::AreaDets();

std::string Wiring(const std::vector<record_builders::AreaDet>& dets = kDets, const std::string& extra = "") {
    return record_builders::AreaWiring("RDT", dets, extra);
}

// Flat detectors facing the sample at 4 m, pixels of 100 mm.
std::string Detector(bool withDet2 = true) { return record_builders::AreaDetector("RDT", withDet2); }

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

class ReadoutDecoderTest : public DecoderTest {
protected:
    void Load(Template& d, const std::string& wiring = Wiring(), const std::string& detector = Detector(),
              Int4 expect = 0) {
        LoadFrom(d, wiring, detector, expect);
    }
};

TEST_F(ReadoutDecoderTest, ConstructionOfTheThreeFormats) {
    VelkarisReadoutMWPCEventDecoder m;
    VelkarisReadoutRPMTEventDecoder r;
    VelkarisReadoutWLSF32EventDecoder w;
    struct Case {
        Template* d;
        std::string tag;
        UInt4 size;
        UChar t0, clock, neutron;
    } cases[] = {{&m, m._MessageTagMWPC, 8, 0xB7, 0x00, 0xB5},
                 {&r, r._MessageTagRPMT, 8, 0xB7, 0x00, 0xB5},
                 {&w, w._MessageTagWLSF32, 4, 0, 0, 0}};
    EXPECT_EQ(cases[0].tag, "VelkarisReadoutMWPCEventDecoder >> ");
    EXPECT_EQ(cases[1].tag, "VelkarisReadoutRPMTEventDecoder >> ");
    EXPECT_EQ(cases[2].tag, "VelkarisReadoutWLSF32EventDecoder >> ");
    for (const Case& c : cases) {
        EXPECT_EQ(c.d->_MessageTagTemplate, "VelkarisReadoutEventDecoderTemplate >> ") << c.tag;
        EXPECT_EQ(c.d->_EventSize, c.size) << c.tag;
        EXPECT_EQ(c.d->_HeaderT0Event, c.t0) << c.tag;
        EXPECT_EQ(c.d->_HeaderClockEvent, c.clock) << c.tag;
        EXPECT_EQ(c.d->_HeaderNeutronEvent, c.neutron) << c.tag;
        // Editors come with the files; a thread setting of 1 still gives slot 1.
        EXPECT_EQ(c.d->_wirInfo, nullptr) << c.tag;
        EXPECT_EQ(c.d->_detInfo, nullptr) << c.tag;
        EXPECT_EQ(c.d->_wirDict, nullptr) << c.tag;
        EXPECT_TRUE(c.d->_isRequiredPosiInfo) << c.tag;
        EXPECT_FALSE(c.d->_isSetFrameBoundary) << c.tag;
        EXPECT_GE(c.d->PutNumOfThreadSlots(), 2u) << c.tag;
        EXPECT_EQ(c.d->_instCode, "XXX") << c.tag;
    }
    EXPECT_EQ(w.PutAnaModeReadout32(), -1);
}

TEST_F(ReadoutDecoderTest, RecordFieldsOfTheThreeFormats) {
    VelkarisReadoutMWPCEventDecoder m;
    VelkarisReadoutRPMTEventDecoder r;
    VelkarisReadoutWLSF32EventDecoder w;
    Load(m);
    Load(r);
    Load(w);
    struct Case {
        const char* name;
        Template* d;
        UInt4 daq, mod;
        std::string t0, record;
        Out expect;
    } cases[] = {
        // TOF 10000, Y 0x53, X 7: detector 0, pixel 7 * 8 + 3.
        {"MWPC example record", &m, 0, 0, ReadoutT0(1), Bytes({0xB5, 0x10, 0x27, 0x00, 0x3F, 0xA5, 0x07, 0x00}),
         {1, 59, 10000.0}},
        {"MWPC largest TOF count", &m, 0, 0, ReadoutT0(1), MwpcNeutron(0xFFFFFF, 0, 80), {1, 0, 16777215.0}},
        {"MWPC second detector of the module", &m, 0, 0, ReadoutT0(1), MwpcNeutron(5, 9, 81), {1, 64 + 1 * 2 + 1, 5.0}},
        // X 3 from bit 7 of byte 4 and byte 5; Y 511 from bytes 6 and 7; TOF
        // offset of detector 2 added.
        {"RPMT example record", &r, 0, 2, ReadoutT0(1), Bytes({0xB5, 0xE8, 0x03, 0x00, 0x80, 0x01, 0xF8, 0x0F}),
         {1, 68 + 3 * 4 + 3, 1012.5}},
        {"RPMT first pixel", &r, 0, 2, ReadoutT0(1), RpmtNeutron(70000, 0, 508), {1, 68, 70012.5}},
        {"RPMT detector 0", &r, 0, 0, ReadoutT0(1), RpmtNeutron(1, 6, 87), {1, 6 * 8 + 7, 1.0}},
        // Upper TOF bits 0xA from the T0: 0xA125.
        {"WLSF32 example record", &w, 0, 0, WlsfT0(1, 0xA), Bytes({0x50, 0x12, 1, 82}), {1, 1 * 8 + 2, 41253.0}},
        {"WLSF32 mode 3 counts in all modes", &w, 0, 0, WlsfT0(1, 0), WlsfNeutron(0xFFF, 7, 80, 3), {1, 56, 4095.0}},
        {"WLSF32 detector 1", &w, 0, 0, WlsfT0(1, 1), WlsfNeutron(0, 8, 80, 0), {1, 64, 4096.0}},
    };
    for (const Case& c : cases) {
        c.d->ClearPrevT0Event(1);
        EXPECT_EQ(Decode(*c.d, c.daq, c.mod, c.t0).ret, 2u) << c.name;
        const Out o = Decode(*c.d, c.daq, c.mod, c.record);
        EXPECT_EQ(o.ret, c.expect.ret) << c.name;
        EXPECT_EQ(o.pixel, c.expect.pixel) << c.name;
        EXPECT_EQ(o.tof, c.expect.tof) << c.name;
        // The same through the script form, which uses slot 1 and module 0.
        if (c.mod == 0) {
            EXPECT_EQ(c.d->decodeEventDataPy(c.daq, c.record),
                      std::vector<Double>({static_cast<Double>(c.expect.pixel), c.expect.tof}))
                << c.name;
        }
    }
}

TEST_F(ReadoutDecoderTest, PixelsOutsideTheDetectorsAndAbsentTables) {
    VelkarisReadoutMWPCEventDecoder m;
    Load(m);
    Decode(m, 0, 0, ReadoutT0(1));
    Decode(m, 0, 2, ReadoutT0(1));
    struct Case {
        const char* name;
        UInt4 daq, mod, x, y;
        UInt4 ret, pixel;
        const char* line;
    } cases[] = {
        {"last X and Y of detector 0", 0, 0, 7, 87, 1, 63, ""},
        {"Y at first + number", 0, 0, 0, 88, 0, kNone, ""},
        {"Y below the first", 0, 0, 0, 79, 0, kNone, ""},
        // X 8 is outside detector 0 but inside detector 1.
        {"X at first + number of detector 0", 0, 0, 8, 80, 1, 64, ""},
        {"X at first + number of detector 1", 0, 0, 10, 80, 0, kNone, ""},
        {"absent DAQ board", 1, 0, 0, 80, 0, kNone, ""},
        {"absent module", 0, 1, 0, 80, 0, kNone, "[solveni 160208] pixel_info=NULL "},
        {"readout gate", 2, 0, 0, 80, 0, kNone, "[solveni 160208] pixel_info=NULL "},
    };
    for (const Case& c : cases) {
        Out o;
        const std::string out = Captured([&] { o = Decode(m, c.daq, c.mod, MwpcNeutron(100, c.x, c.y)); });
        EXPECT_EQ(o.ret, c.ret) << c.name;
        EXPECT_EQ(o.pixel, c.pixel) << c.name;
        EXPECT_EQ(out, std::string(c.line) + (*c.line ? "\n" : "")) << c.name;
    }
    // Tables that do not reach the record's board or module are malformed.
    EXPECT_THROW(Decode(m, 3, 0, MwpcNeutron(100, 0, 80)), std::out_of_range);
    EXPECT_THROW(Decode(m, 0, 3, MwpcNeutron(100, 0, 80)), std::out_of_range);

    // The RPMT and WLSF32 decoders drop a record of an absent module silently.
    VelkarisReadoutRPMTEventDecoder r;
    VelkarisReadoutWLSF32EventDecoder w;
    Load(r);
    Load(w);
    Decode(r, 0, 1, ReadoutT0(1));
    Decode(w, 0, 1, WlsfT0(1, 0));
    const std::string out = Captured([&] {
        EXPECT_EQ(Decode(r, 0, 1, RpmtNeutron(100, 0, 80)).ret, 0u);
        EXPECT_EQ(Decode(w, 0, 1, WlsfNeutron(100, 0, 80, 0)).ret, 0u);
    });
    EXPECT_EQ(out, "");
}

TEST_F(ReadoutDecoderTest, PixelIdsBeyondTheWiringAreDropped) {
    // A wiring whose largest pixel id falls short of what a detector's axes
    // span (an inconsistent file): no pixel id past it may come out.
    VelkarisReadoutMWPCEventDecoder m;
    Load(m);
    m._wirInfo->MaxPixelId = 65;
    Decode(m, 0, 0, ReadoutT0(1));
    EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 8, 81)).ret, 1u);  // pixel 65
    const Out o = Decode(m, 0, 0, MwpcNeutron(5, 9, 80));        // pixel 66
    EXPECT_EQ(o.ret, 0u);
    EXPECT_EQ(o.pixel, kNone);
}

// A counting pass (PrepareDecoding) finds pixels in flat tables made from
// the wiring; they must give what the walk through the wiring gives, on
// tables made awkward by hand: detectors that overlap (the first entry
// wins), one with fewer pixels than its axes span, one starting below X 0,
// a largest pixel id that cuts a detector, a pixel TOF offset and the
// double-frame correction; records of absent boards and modules too.
TEST_F(ReadoutDecoderTest, CountingPassTablesDecodeAsTheWiring) {
    VelkarisReadoutMWPCEventDecoder m;
    VelkarisReadoutRPMTEventDecoder r;
    Load(m);
    Load(r, Wiring(kDets, "<frameInfo frameNo=\"2\" boundary=\"10000\" type=\"tof\"/>"));
    ASSERT_TRUE(r._isSetFrameBoundary);
    for (Template* d : std::vector<Template*>{&m, &r}) {
        std::vector<std::vector<std::vector<std::vector<Int4>*>*>*>& store = *d->_wirInfo->PixelInfoStore;
        std::vector<Int4>& det0 = *(*(*store[0])[0])[0];
        std::vector<Int4>& det1 = *(*(*store[0])[0])[1];
        std::vector<Int4>& det2 = *(*(*store[0])[2])[0];
        ASSERT_EQ(det0[1], 0);
        ASSERT_EQ(det1[1], 1);
        ASSERT_EQ(det2[1], 2);
        det0[3] = 60;   // pixels 60-63 of its axes are beyond its count
        det1[4] = 6;    // X 6-7 overlap detector 0
        det2[4] = -2;   // X -2 to 1
        d->_wirInfo->MaxPixelId = 80;
    }
    struct Rec {
        UInt4 daq, mod, x, y;
    };
    // Boards and modules present and absent (board 2 has module 0 only).
    const std::vector<std::pair<UInt4, UInt4> > modules = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 2}, {2, 0}};
    std::vector<Rec> recs;
    for (const auto& dm : modules)
        for (UInt4 x = 0; x < 12; ++x) {
            for (UInt4 y = 78; y < 90; ++y) recs.push_back({dm.first, dm.second, x, y});
            for (UInt4 y = 506; y < 512; ++y) recs.push_back({dm.first, dm.second, x, y});
        }
    // TOFs before, at and after the boundary, with offsets that move them.
    const std::vector<Double> offsets = {5, 40000, 80000};
    auto decodeAll = [&](Template& d, bool mwpc) {
        // Each pass starts with the per-record lines' limit afresh.
        Captured([&] { d.ReportLeftOutWarnings(); });
        std::vector<std::string> got;
        for (const Rec& c : recs)
            for (UInt4 tof : {0u, 9990u, 10000u, 10005u, 60000u}) {
                const std::string rec = mwpc ? MwpcNeutron(tof, c.x, c.y) : RpmtNeutron(tof, c.x, c.y);
                Out o = {0, kNone, -1.0};
                const std::string out = Captured([&] { o = Decode(d, c.daq, c.mod, rec, 1, offsets); });
                std::ostringstream line;
                line << c.daq << "/" << c.mod << " (" << c.x << "," << c.y << ") " << tof << ": " << o.ret << " "
                     << o.pixel << " " << o.tof << " " << out;
                got.push_back(line.str());
            }
        // Tables that do not reach the record's board or module are malformed either way.
        EXPECT_THROW(Decode(d, 3, 0, MwpcNeutron(100, 0, 80)), std::out_of_range);
        EXPECT_THROW(Decode(d, 0, 3, MwpcNeutron(100, 0, 80)), std::out_of_range);
        return got;
    };
    for (Template* d : std::vector<Template*>{&m, &r}) {
        const bool mwpc = d == &m;
        Captured([&] { Decode(*d, 0, 0, ReadoutT0(1)); });
        const std::vector<std::string> plain = decodeAll(*d, mwpc);
        d->PrepareDecoding();
        d->PrepareDecoding();  // nested
        d->FinishDecoding();
        const std::vector<std::string> fast = decodeAll(*d, mwpc);
        d->FinishDecoding();
        const std::vector<std::string> after = decodeAll(*d, mwpc);
        ASSERT_EQ(plain.size(), fast.size());
        size_t counted = 0;
        for (size_t i = 0; i < plain.size(); ++i) {
            EXPECT_EQ(fast[i], plain[i]);
            EXPECT_EQ(after[i], plain[i]);
            if (plain[i].find(": 1 ") != std::string::npos) ++counted;
        }
        // Each TOF of detector 0's 60 pixels, and with the RPMT's nine-bit Y
        // also of detector 2's pixels 76-80 (X 0-1 of its X -2 to 1).
        EXPECT_EQ(counted, 5 * (mwpc ? 60u : 65u)) << (mwpc ? "MWPC" : "RPMT");
    }
}

TEST_F(ReadoutDecoderTest, T0RecordsAndThreadSlots) {
    VelkarisReadoutMWPCEventDecoder m;
    VelkarisReadoutRPMTEventDecoder r;
    VelkarisReadoutWLSF32EventDecoder w;
    Load(m);
    Load(r);
    Load(w);
    const std::string noT0 = "[solveni160208] _prevT0Event[_EventSize*ThNum+0]!=0x00\n";
    // A neutron before any T0: MWPC says so, RPMT is silent, WLSF32 decodes
    // it with upper TOF bits 0.
    std::string out = Captured([&] { EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 0, 80)).ret, 0u); });
    EXPECT_EQ(out, noT0);
    out = Captured([&] { EXPECT_EQ(Decode(r, 0, 0, RpmtNeutron(5, 0, 80)).ret, 0u); });
    EXPECT_EQ(out, "");
    Out o = Decode(w, 0, 0, WlsfNeutron(0x123, 0, 80, 0));
    EXPECT_EQ(o.ret, 1u);
    EXPECT_EQ(o.tof, 0x123);

    // A T0 in slot 0 serves slot 0 only; clearing the slot forgets it.
    EXPECT_EQ(Decode(m, 0, 0, ReadoutT0(7), 0).ret, 2u);
    EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 0, 80), 0).ret, 1u);
    out = Captured([&] { EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 0, 80), 1).ret, 0u); });
    EXPECT_EQ(out, noT0);
    m.ClearPrevT0Event(0);
    Captured([&] { EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 0, 80), 0).ret, 0u); });

    // WLSF32: each slot has its own upper TOF bits; 0x03 is a T0 here.
    Decode(w, 0, 0, WlsfT0(1, 0x1), 0);
    Decode(w, 0, 0, WlsfT0(1, 0x2), 1);
    EXPECT_EQ(Decode(w, 0, 0, WlsfNeutron(0, 0, 80, 0), 0).tof, 0x1000);
    EXPECT_EQ(Decode(w, 0, 0, WlsfNeutron(0, 0, 80, 0), 1).tof, 0x2000);
    EXPECT_EQ(Decode(w, 0, 0, Bytes({0x03, 0, 0, 0xF0}), 0).ret, 2u);
    EXPECT_EQ(Decode(w, 0, 0, WlsfNeutron(0, 0, 80, 0), 0).tof, 0xF000);

    // The clock record (0x00) of the 8-byte formats.
    EXPECT_EQ(Decode(m, 0, 0, Bytes({0, 1, 2, 3, 4, 5, 6, 7})).ret, 3u);
    EXPECT_EQ(Decode(r, 0, 0, Bytes({0, 0, 0, 0, 0, 0, 0, 0})).ret, 3u);
    // 0xB9 is the clock only for the T0 tools.
    out = Captured([&] { EXPECT_EQ(Decode(r, 0, 0, Bytes({0xB9, 0, 0, 0, 0, 0, 0, 0})).ret, 0u); });
    EXPECT_EQ(out, "[solveni 160208] this is unknown event\n");

    // A thread number beyond the slots finds none: nothing is written and the
    // record is dropped; growing the slots makes it usable.
    const UInt4 beyond = m.PutNumOfThreadSlots();
    EXPECT_EQ(Decode(m, 0, 0, ReadoutT0(1), beyond).ret, 0u);
    EXPECT_EQ(Decode(w, 0, 0, WlsfT0(1, 1), beyond).ret, 0u);
    EXPECT_EQ(Decode(w, 0, 0, WlsfNeutron(0, 0, 80, 0), beyond).ret, 0u);
    m.SetNumOfThreadSlots(beyond + 3);
    EXPECT_EQ(m.PutNumOfThreadSlots(), beyond + 3);
    EXPECT_EQ(Decode(m, 0, 0, ReadoutT0(1), beyond + 2).ret, 2u);
    EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 0, 80), beyond + 2).ret, 1u);
    // Growing keeps what the slots hold.
    Decode(m, 0, 0, ReadoutT0(1), 0);
    m.SetNumOfThreadSlots(beyond + 10);
    EXPECT_EQ(Decode(m, 0, 0, MwpcNeutron(5, 0, 80), 0).ret, 1u);
}

TEST_F(ReadoutDecoderTest, WlsfAnalysisModeAndVeto) {
    VelkarisReadoutWLSF32EventDecoder w;
    Load(w);
    Decode(w, 0, 0, WlsfT0(1, 0));
    struct Case {
        Int4 set;
        bool accepted;
        Int4 mode;
    } settings[] = {{2, true, 2}, {4, false, 2}, {-5, true, -1}, {0, true, 0}, {3, true, 3}};
    for (const Case& c : settings) {
        EXPECT_EQ(w.SetAnaModeReadout32(c.set), c.accepted) << c.set;
        EXPECT_EQ(w.PutAnaModeReadout32(), c.mode) << c.set;
        for (UInt4 mode = 0; mode < 4; ++mode) {
            const bool counted = c.mode == -1 || static_cast<Int4>(mode) == c.mode;
            EXPECT_EQ(Decode(w, 0, 0, WlsfNeutron(10, 0, 80, mode)).ret, counted ? 1u : 0u)
                << "setting " << c.set << ", record mode " << mode;
        }
    }
    EXPECT_TRUE(w.SetAnaModeReadout32());
    EXPECT_EQ(w.PutAnaModeReadout32(), -1);
    // Bit 0 without bit 1: a veto, whatever else the record holds.
    Out o;
    const std::string out = Captured([&] { o = Decode(w, 0, 0, Bytes({0x01, 0x12, 0, 80})); });
    EXPECT_EQ(o.ret, 0u);
    EXPECT_EQ(o.pixel, kNone);
    EXPECT_EQ(out, "VelkarisReadoutWLSF32EventDecoder >> DecodeEventData >>> VETO signal \n");
}

TEST_F(ReadoutDecoderTest, PerRecordLinesStopAfterAHundredAndAreCounted) {
    VelkarisReadoutMWPCEventDecoder m;
    Load(m);
    const std::string unknown = "[solveni 160208] this is unknown event";
    const std::string noModule = "[solveni 160208] pixel_info=NULL ";
    std::string out = Captured([&] {
        for (int i = 0; i < 250; ++i) Decode(m, 0, 0, Bytes({0x42, 0, 0, 0, 0, 0, 0, 0}));
        Decode(m, 0, 1, ReadoutT0(1));
        for (int i = 0; i < 30; ++i) Decode(m, 0, 1, MwpcNeutron(1, 0, 80));
    });
    EXPECT_EQ(Count(out, unknown + "\n"), 100u);
    EXPECT_EQ(Count(out, noModule + "\n"), 30u);
    EXPECT_EQ(m.PutNumOfRecordLines(Template::LINE_UNKNOWN_EVENT), 250u);
    // At the end of the module: one line for the kind with lines left out.
    out = Captured([&] { m.ReportLeftOutWarnings(); });
    EXPECT_EQ(out, "VelkarisReadoutMWPCEventDecoder >> DecodeEventData >> 150 more lines \"" + unknown +
                       "\" left out\n");
    // The next module starts again.
    EXPECT_EQ(m.PutNumOfRecordLines(Template::LINE_UNKNOWN_EVENT), 0u);
    out = Captured([&] {
        Decode(m, 0, 0, Bytes({0x42, 0, 0, 0, 0, 0, 0, 0}));
        m.ReportLeftOutWarnings();
    });
    EXPECT_EQ(out, unknown + "\n");

    // Workers share the limit: exactly a hundred veto lines from four threads.
    VelkarisReadoutWLSF32EventDecoder w;
    Load(w);
    w.SetNumOfThreadSlots(4);
    out = Captured([&] {
        const std::string veto = Bytes({0x01, 0, 0, 0});
#pragma omp parallel for num_threads(4) schedule(static)
        for (int i = 0; i < 1000; ++i) {
            UInt4 pixel = 0;
            Double tof = 0.0;
            std::vector<Double> offsets(3, 0.0);
            w.DecodeEventData(0, 0, reinterpret_cast<const UChar*>(veto.data()), &pixel, &tof, &offsets,
                              static_cast<UInt4>(omp_get_thread_num()));
        }
        w.ReportLeftOutWarnings();
    });
    const std::string vetoLine = "VelkarisReadoutWLSF32EventDecoder >> DecodeEventData >>> VETO signal \n";
    EXPECT_EQ(Count(out, vetoLine), 100u);
    EXPECT_EQ(Lines(out).size(), 101u);
    EXPECT_NE(out.find("DecodeEventData >> 900 more lines \"DecodeEventData >>> VETO signal \" left out"),
              std::string::npos)
        << out;
}

TEST_F(ReadoutDecoderTest, TofOffsetAndDoubleFrameCorrection) {
    struct Case {
        const char* name;
        const char* frame;
        UInt4 tof;
        std::vector<Double> offsets;
        Double result;
    } cases[] = {
        {"K 2, before the boundary", "frameNo=\"2\" boundary=\"10000\"", 5000, {5, 40000, 80000}, 45000},
        {"K 2, in the next frame", "frameNo=\"2\" boundary=\"10000\"", 20000, {5, 40000, 80000}, 20005},
        {"K 2, beyond", "frameNo=\"2\" boundary=\"10000\"", 60000, {5, 40000, 80000}, 60000},
        // Unlike the Nodrik decoder, a negative offset keeps the event.
        {"negative offset leaves the TOF", "frameNo=\"2\" boundary=\"10000\"", 5000, {5, -1, 80000}, 5000},
        {"K 3, before the boundary", "frameNo=\"3\" boundary=\"50000\"", 5000, {5, 40000, 80000}, 85000},
        {"no frame information", "frameNo=\"0\" boundary=\"0\"", 5000, {5, 40000, 80000}, 5000},
    };
    for (const Case& c : cases) {
        VelkarisReadoutRPMTEventDecoder d;
        Load(d, Wiring(kDets, std::string("<frameInfo ") + c.frame + " type=\"tof\"/>"));
        EXPECT_EQ(d._isSetFrameBoundary, std::string(c.frame).find("\"0\"") == std::string::npos) << c.name;
        Decode(d, 0, 0, ReadoutT0(1));
        Decode(d, 0, 2, ReadoutT0(1));
        Out o = Decode(d, 0, 0, RpmtNeutron(c.tof, 0, 80), 1, c.offsets);
        EXPECT_EQ(o.ret, 1u) << c.name;
        EXPECT_DOUBLE_EQ(o.tof, c.result) << c.name;
        // The pixel's TOF offset comes before the frame decision.
        o = Decode(d, 0, 2, RpmtNeutron(c.tof, 0, 508), 1, c.offsets);
        EXPECT_EQ(o.ret, 1u) << c.name;
        EXPECT_DOUBLE_EQ(o.tof, c.result + 12.5) << c.name;
    }
    VelkarisReadoutRPMTEventDecoder d;
    Load(d, Wiring(kDets, "<frameInfo frameNo=\"2\" boundary=\"10000\" type=\"tof\"/>"));
    Decode(d, 0, 0, ReadoutT0(1));
    EXPECT_THROW(Decode(d, 0, 0, RpmtNeutron(5000, 0, 80), 1, std::vector<Double>{0}), std::out_of_range);
}

TEST_F(ReadoutDecoderTest, GeometryFollowsThePixelNumbering) {
    VelkarisReadoutRPMTEventDecoder d;
    Load(d);
    ASSERT_EQ(d._pixelPositionVect.size(), 84u);
    ASSERT_EQ(d._pixelSolidAngleVect.size(), 84u);
    // Detector 0: corner (-400, -400), pixels of 100 mm; pixel id px * 8 + py.
    DetectorInfoEditorReadout2d& det = *d._detInfo;
    std::vector<std::vector<Double>*> ref;
    ASSERT_TRUE(det.CalcReadout2dPixelPosition(0, 8, 8, &ref));
    const std::vector<Double> refAngles = det.CalcReadout2dPixelSolidAngle(0, 8, 8, &ref);
    for (UInt4 px = 0; px < 8; ++px) {
        for (UInt4 py = 0; py < 8; ++py) {
            const UInt4 pixel = px * 8 + py;
            const std::vector<Double> expect = {-400 + (px + 0.5) * 100, -400 + (py + 0.5) * 100, 4000};
            EXPECT_EQ(d.PutPixelPosition(pixel), expect) << "pixel " << pixel;
            EXPECT_EQ(d._pixelSolidAngleVect[pixel], refAngles[8 * py + px]) << "pixel " << pixel;
        }
    }
    for (std::vector<Double>* v : ref) delete v;
    // Detector 1 lies off the beam: its pixels (950 or 1050, -50 or 50) see
    // different solid angles, so a mix-up of x and y would show.
    ref.clear();
    ASSERT_TRUE(det.CalcReadout2dPixelPosition(1, 2, 2, &ref));
    const std::vector<Double> refAngles1 = det.CalcReadout2dPixelSolidAngle(1, 2, 2, &ref);
    for (std::vector<Double>* v : ref) delete v;
    for (UInt4 k = 0; k < 4; ++k) {
        const UInt4 pixel = 64 + (k % 2) * 2 + k / 2;
        EXPECT_EQ(d._pixelSolidAngleVect[pixel], refAngles1[k]) << "pixel " << pixel;
        EXPECT_EQ(d.PutPixelPosition(pixel),
                  std::vector<Double>({950.0 + 100 * (k % 2), -50.0 + 100 * (k / 2), 4000})) << "pixel " << pixel;
    }
    EXPECT_NE(d._pixelSolidAngleVect[65], d._pixelSolidAngleVect[66]);
    // Detector 2 (2 x 2 of 4 x 4 around (0, 1000)): pixel 68 + px * 4 + py.
    EXPECT_EQ(d.PutPixelPosition(68 + 1 * 4 + 2), std::vector<Double>({-50, 1050, 4000}));
    // The dictionary got the same positions.
    ASSERT_EQ(d._wirDict->PutPixelPositions().size(), 84u);
    EXPECT_EQ(*d._wirDict->PutPixelPositions()[9], *d._pixelPositionVect[9]);
    EXPECT_TRUE(d.PutPixelPosition(84).empty());

    // A detector the detector information lacks keeps no position.
    VelkarisReadoutRPMTEventDecoder partial;
    Load(partial, Wiring(), Detector(false));
    EXPECT_TRUE(partial.PutPixelPosition(68).empty());
    EXPECT_EQ(partial._pixelSolidAngleVect[68], 0.0);
    EXPECT_FALSE(partial.PutPixelPosition(67).empty());

    // Without positions required, the dictionary gets MaxPixelId + 1 absent ones.
    VelkarisReadoutRPMTEventDecoder bare;
    bare._isRequiredPosiInfo = false;
    Load(bare);
    EXPECT_TRUE(bare._pixelPositionVect.empty());
    ASSERT_EQ(bare._wirDict->PutPixelPositions().size(), 84u);
    EXPECT_EQ(bare._wirDict->PutPixelPositions()[0], nullptr);

    // Geometry of the template alone: nothing to compute; no wiring: an error.
    VelkarisReadoutMWPCEventDecoder fresh;
    const std::string out = Captured([&] { fresh.CalcPixelPosition(); });
    EXPECT_EQ(AfterStamps(out),
              std::vector<std::string>{"ERROR : VelkarisReadoutMWPCEventDecoder >>  not ready wiring info."});
}

TEST_F(ReadoutDecoderTest, PixelTablesBinsAndMasks) {
    VelkarisReadoutMWPCEventDecoder d;
    Load(d);
    EXPECT_NE(setUpOutput.find("Message : VelkarisReadoutEventDecoderTemplate >> SetParametersFromFilesBase finished "
                               "successfully. "),
              std::string::npos)
        << setUpOutput;
    EXPECT_EQ(d._instCode, "RDT");
    EXPECT_EQ(d.PutNumOfInnerPixels(), 84u);
    EXPECT_EQ(d.PutMaxOfPixelId(), 83u);
    EXPECT_EQ(d.PutNumOfPixelForDet(1), 4u);
    EXPECT_EQ(d.PutNumOfPixelForDet(2), 16u);
    std::vector<UInt4> all;
    for (UInt4 p = 0; p < 84; ++p) all.push_back(p);
    EXPECT_EQ(d.PutPixelIdList(true), all);
    EXPECT_EQ(d.PutPixelIdList(false), all);
    for (UInt4 p : {0u, 63u, 64u, 67u, 68u, 83u}) {
        EXPECT_EQ(d.ConvertPixelIdToInnerId(p), p) << p;
        EXPECT_EQ(d.ConvertPixelIdToDetId(p), p < 64 ? 0u : (p < 68 ? 1u : 2u)) << p;
    }
    EXPECT_EQ(d.ConvertPixelIdToDetId(500), 0xFFFFFFFFu);
    EXPECT_EQ(d.ConvertPixelIdToInnerId(500), 0xFFFFFFFFu);

    // Bins from the pixel's pattern; the axis of the last pixel asked.
    EXPECT_EQ(d.PutHistBin(0), std::vector<Double>({0, 10000, 20000, 30000, 40000}));
    EXPECT_EQ(d.PutHistBin(70), std::vector<Double>({1000, 2000, 3000, 4000, 5000}));
    EXPECT_EQ(d.PutXaxis().size(), 5u);
    EXPECT_EQ(d.PutTofBinType(70), 2);
    EXPECT_EQ(d.PutXLabel(2), d._wirDict->PutXLabel(2));
    EXPECT_EQ(d.isReverseAxis(2), d._wirDict->isReverseXaxis(2));
    EXPECT_TRUE(d.isValidConvType(2));
    EXPECT_EQ(d.PutL1(), 18000.0);
    EXPECT_EQ(d.PutTypicalL2(), 4000.0);
    EXPECT_EQ(d.PutTypicalDS(), 0.01);
    // Detector 0: an 800 mm axis over 64 pixels, then parameter 8 twice.
    EXPECT_EQ(d.PutTypicalPixelSize(0), std::vector<Double>({12.5, 800, 800}));
    EXPECT_EQ(d.PutTimeDependBackGroundInfo(0), nullptr);

    // Masks: the bins of detector 1 touching 100-200 get negative errors.
    std::vector<Double> bins = {0, 100, 150, 250, 300};
    std::vector<Double> errors = {1, 0, 2, 3};
    d.SetMaskOnError(65, bins, errors);
    EXPECT_EQ(errors, std::vector<Double>({-1, -1e-30, -2, 3}));
    errors = {1, 0, 2, 3};
    d.SetMaskOnError(5, bins, errors);
    EXPECT_EQ(errors, std::vector<Double>({1, 0, 2, 3}));

    // Pixels without a TOF-bin entry, and an entry whose pattern is absent.
    std::string out = Captured([&] { EXPECT_EQ(d.PutTofBinType(500), -1); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : VelkarisReadoutEventDecoderTemplate >> PutTofBinType > "
                                                         "TofBInInfoList is NULL pixid=500"});
    (*d._wirInfo->TofBinInfoList[3])[0] = 7;
    out = Captured([&] { EXPECT_EQ(d.PutTofBinType(3), -1); });
    EXPECT_EQ(AfterStamps(out), std::vector<std::string>{"ERROR : VelkarisReadoutEventDecoderTemplate >> PutTofBinType > "
                                                         "TofBInInfo is NULL tof_pat_id=7"});
    out = Captured([&] { EXPECT_TRUE(d.PutHistBin(500).empty()); });
    EXPECT_NE(out.find("PutHistBin : TofBinInfo[pixelId]=NULL : pixel_id=500"), std::string::npos) << out;
}

TEST_F(ReadoutDecoderTest, FailedSetUpAndMembersBeforeIt) {
    VelkarisReadoutWLSF32EventDecoder d;
    // Before any set-up the members that need the dictionary say so.
    struct Call {
        const char* line;
        std::function<void()> f;
    } calls[] = {
        {"PutXaxis > have not executed SetParametersFromFiles() yet.", [&] { EXPECT_TRUE(d.PutXaxis().empty()); }},
        {"PutLambda > have not executed SetParametersFromFiles() yet.", [&] { EXPECT_TRUE(d.PutLambda(0).empty()); }},
        {"PutXLabel > have not executed SetParametersFromFiles() yet.",
         [&] { EXPECT_EQ(d.PutXLabel(2), std::make_pair(std::string("None"), std::string("None"))); }},
        {"PutELabel > have not executed SetParametersFromFiles() yet.",
         [&] { EXPECT_EQ(d.PutELabel(2), std::make_pair(std::string("None"), std::string("None"))); }},
        {"isValidConvType > have not executed SetParametersFromFiles() yet.",
         [&] { EXPECT_FALSE(d.isValidConvType(2)); }},
        {"SetTofOriginShift > have not executed SetParametersFromFiles() yet.",
         [&] { EXPECT_FALSE(d.SetTofOriginShift(1)); }},
        {" have not executed SetParametersFromFiles() yet.",
         [&] { EXPECT_FALSE(d.SetTofOriginShift(1, std::vector<Double>{1, 2})); }},
    };
    for (const Call& c : calls) {
        EXPECT_EQ(AfterStamps(Captured(c.f)),
                  std::vector<std::string>{std::string("ERROR : VelkarisReadoutEventDecoderTemplate >> ") + c.line});
    }
    EXPECT_EQ(d.PutMaxOfPixelId(), 0u);
    EXPECT_EQ(d.PutNumOfInnerPixels(), 0u);
    EXPECT_EQ(d.PutTofBinType(0), -1);
    EXPECT_TRUE(d.PutTypicalPixelSize().empty());
    Decode(d, 0, 0, WlsfT0(1, 0));
    EXPECT_EQ(Decode(d, 0, 0, WlsfNeutron(1, 0, 80, 0)).ret, 0u);

    Load(d);
    ASSERT_FALSE(d._pixelPositionVect.empty());
    Load(d, Path("missing.xml"), Detector(), -1);
    EXPECT_NE(setUpOutput.find("ERROR : VelkarisReadoutEventDecoderTemplate >> SetParametersFromFilesBase fails. "),
              std::string::npos)
        << setUpOutput;
    EXPECT_EQ(d._wirInfo, nullptr);
    EXPECT_EQ(d._detInfo, nullptr);
    EXPECT_EQ(d._wirDict, nullptr);
    EXPECT_TRUE(d._pixelPositionVect.empty());
    Load(d, Wiring(), Path("missing.xml"), -1);
    EXPECT_EQ(d._wirInfo, nullptr);

    // A wavelength boundary needs every pixel's position; detector 2 has none.
    Load(d, Wiring(kDets, "<frameInfo frameNo=\"1\" boundary=\"1.0\" type=\"lambda\"/>"), Detector(false), -1);
    EXPECT_NE(setUpOutput.find("ERROR : VelkarisReadoutEventDecoderTemplate >> SetParameterFromFilesBase >> "
                               "SetFrameBounadryInfoList failed"),
              std::string::npos)
        << setUpOutput;
    EXPECT_EQ(d._wirDict, nullptr);
    EXPECT_FALSE(d._isSetFrameBoundary);
    // A later good set-up works again.
    Load(d);
    EXPECT_EQ(d.PutMaxOfPixelId(), 83u);
}

// An MWPC file made by hand, indexed by the readout T0 tools and decoded
// frame by frame as a converter does (a block starts at a T0 and the slot is
// cleared first), with two threads sharing the frames.
TEST_F(ReadoutDecoderTest, HandMadeFileDecodedFrameByFrame) {
    std::string file;
    std::map<UInt4, UInt4> expected;
    const UInt4 frames = 40;
    for (UInt4 f = 0; f < frames; ++f) {
        file += ReadoutT0(100 + f);
        // A clock the T0 tools read and the decoder does not know.
        file += Bytes({0xB9, B(f), 0, 0, 0, 0, 0, 0});
        for (UInt4 k = 0; k <= f % 5; ++k) {
            const UInt4 x = (f + k) % 8, y = 80 + (3 * k + f) % 8;
            file += MwpcNeutron(1000 * (k + 1), x, y);
            ++expected[x * 8 + y - 80];
        }
        file += Bytes({0x42, 0, 0, 0, 0, 0, 0, 0});
    }
    const std::string path = Path("RDT000001_00_000_000.edb");
    WriteBytes(path, file);

    T0TreatToolsReadout tools;
    Captured([&] { ASSERT_EQ(tools.readOrgEvent(std::vector<std::string>{path}), 0); });
    // Every T0 and, closing the last frame, the end of the file.
    const std::vector<UInt8> t0 = tools.PutT0Index();
    ASSERT_EQ(t0.size(), frames + 1);
    EXPECT_EQ(t0.back(), file.size() / 8);
    EXPECT_EQ(tools.PutPulseId().front(), 100u);

    VelkarisReadoutMWPCEventDecoder d;
    Load(d);
    d.SetNumOfThreadSlots(2);
    std::vector<std::map<UInt4, UInt4> > counted(2);
    const UChar* data = reinterpret_cast<const UChar*>(file.data());
    const std::string out = Captured([&] {
#pragma omp parallel num_threads(2)
        {
            const UInt4 th = static_cast<UInt4>(omp_get_thread_num());
            std::vector<Double> offsets(3, 0.0);
#pragma omp for schedule(static)
            for (Int4 f = 0; f < static_cast<Int4>(frames); ++f) {
                d.ClearPrevT0Event(th);
                for (UInt8 r = t0[f]; r < t0[f + 1]; ++r) {
                    UInt4 pixel = 0;
                    Double tof = 0.0;
                    if (d.DecodeEventData(0, 0, data + 8 * r, &pixel, &tof, &offsets, th) == 1) ++counted[th][pixel];
                }
            }
        }
        d.ReportLeftOutWarnings();
    });
    std::map<UInt4, UInt4> total = counted[0];
    for (const auto& kv : counted[1]) total[kv.first] += kv.second;
    EXPECT_EQ(total, expected);
    EXPECT_EQ(Count(out, "[solveni 160208] this is unknown event\n"), 2 * frames);
    EXPECT_EQ(out.find("left out"), std::string::npos) << out;
}

// The MWPC decoder inside the converter template: a module's file counted
// into the histograms, and the lines about its bad records limited, with the
// count of those left out at the end of the module.
TEST_F(ReadoutDecoderTest, ConverterReportsLeftOutLinesAtTheEndOfTheModule) {
    typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsReadout, VelkarisFilterBase> Cases;
    typedef VelkarisEventDataConverterTemplate<VelkarisReadoutMWPCEventDecoder, Cases> Converter;
    std::string file;
    std::map<UInt4, Double> expected;
    for (UInt4 f = 0; f < 30; ++f) {
        file += ReadoutT0(f + 1);
        for (UInt4 k = 0; k < 6; ++k) file += Bytes({0x42, 0, 0, 0, 0, 0, 0, 0});
        for (UInt4 k = 0; k < 3; ++k) {
            const UInt4 x = (f + k) % 8, y = 80 + (f * k) % 8;
            file += MwpcNeutron(5000 + 10000 * k, x, y);
            expected[x * 8 + y - 80] += 1.0;
        }
    }
    const std::string events = Path("RDT000001_00_000_000.edb");
    const std::string index = Path("RDT000001_00_000_000.t0b");
    const std::string wiring = Path("wiring.xml");
    const std::string detector = Path("detector.xml");
    WriteBytes(events, file);
    WriteBytes(wiring, Wiring());
    WriteBytes(detector, Detector());
    T0TreatToolsReadout tools;
    Captured([&] {
        ASSERT_EQ(tools.readOrgEvent(std::vector<std::string>{events}), 0);
        ASSERT_EQ(tools.saveT0IndexEvent(index), 0);
    });

    Converter c;
    Captured([&] {
        ASSERT_TRUE(c.SetEventParams(wiring, detector));
        c.SetHistAllocation(3);
    });
    EXPECT_GE(c._EventDecoder->PutNumOfThreadSlots(), 3u);
    c._DataFiles.Add("00_000", std::vector<std::string>(1, events));
    c._T0DataFiles.Add("00_000", std::vector<std::string>(1, index));
    const std::string out = Captured([&] { c.ReadEventData(0, 0); });
    EXPECT_TRUE(c._Status) << out;
    std::map<UInt4, Double> counted;
    for (UInt4 p = 0; p < 84; ++p) {
        Double sum = 0.0;
        for (Double v : (*c._gslHist)[p]->PutHistogram()) sum += v;
        if (sum != 0.0) counted[p] = sum;
    }
    EXPECT_EQ(counted, expected);
    EXPECT_EQ(Count(out, "[solveni 160208] this is unknown event\n"), 100u);
    const std::vector<std::string> lines = Lines(out);
    ASSERT_FALSE(lines.empty());
    size_t report = lines.size();
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find("left out") != std::string::npos) report = i;
    ASSERT_LT(report, lines.size()) << out;
    EXPECT_EQ(lines[report], "VelkarisReadoutMWPCEventDecoder >> DecodeEventData >> 80 more lines \"[solveni 160208] "
                             "this is unknown event\" left out");
    // Every count line comes after the last record line of the module.
    for (size_t i = report + 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].find("[solveni"), std::string::npos) << lines[i];
    // A second module starts with a fresh limit.
    EXPECT_EQ(c._EventDecoder->PutNumOfRecordLines(Template::LINE_UNKNOWN_EVENT), 0u);
}

}  // namespace
