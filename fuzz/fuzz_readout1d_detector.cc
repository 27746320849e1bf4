// Arbitrary bytes as the detector information of the one-dimensional readout
// detector (instrument, time focusing and the efficiency list), read as a
// reader would; the list is then applied to a small matrix.
#include "core/ElementContainerMatrix.hh"
#include "fuzz/ReductionFuzzing.hh"
#include "readout1d/EfficiencyCorrectionVosker.hh"
#include "readout1d/PirunDetectorInfoEditorReadout.hh"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // The head leaves detectorInfo open, so each seed has to add its own closing tag after the
    // optional parts.
    const std::string head = std::string(reduction_fuzz::kXmlHead) +
                             "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
                             "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
                             "<TypicalL2>2000</TypicalL2><TypicalDS>0.01</TypicalDS></instrumentInfo>";
    // The seeds cover a list whose pixel ids are out of order (5, 0, 1), one with a very large id,
    // one with time focusing before the list, and a description with no list at all.
    reduction_fuzz::Seed(
        *argc, *argv,
        reduction_fuzz::Seeds{
            {"seed-list", head + "<efficiency><param i=\"0\" pixId=\"5\">0.5</param><param i=\"2\" pixId=\"0\">2"
                                 "</param><param i=\"1\" pixId=\"1\">0.75</param></efficiency></detectorInfo>"},
            {"seed-far", head + "<efficiency><param i=\"0\" pixId=\"99999999\">0.5</param><param i=\"1\" "
                                "pixId=\"1000\">1e3</param></efficiency></detectorInfo>"},
            {"seed-tfp", head + "<tfpInfo><param pixId=\"0\">1.0,2.0</param></tfpInfo><efficiency><param i=\"0\" "
                                "pixId=\"0\">0.5</param></efficiency></detectorInfo>"},
            {"seed-none", head + "</detectorInfo>"}});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = reduction_fuzz::XmlSource(reduction_fuzz::Text(data, size));
    PirunDetectorInfoEditorReadout editor(text, true);
    // A text the editor does not accept ends the run here, so the bound check and the correction
    // below only see descriptions that were read.
    if (!editor._Status) return 0;
    // The list is indexed by pixel id up to the bound.
    if (editor.efficiencyParam.size() > PirunDetectorInfoEditorReadout::MAX_EFFICIENCY_PIXEL_ID + 1) std::abort();
    ElementContainerMatrix ecm;
    ecm.Allocate(1);
    ElementContainerArray* eca = new ElementContainerArray();
    eca->Allocate(3);
    // These ids meet the seeds: 0 and 5 are in the first list and 1000 is in the second. Ids that
    // a list leaves out, or that lie beyond its end, are therefore looked up as well.
    const Int4 pixels[] = {0, 5, 1000};
    for (UInt4 i = 0; i < 3; ++i) {
        ElementContainer* ec = new ElementContainer();
        ec->PutHeaderPointer()->Add("PIXELID", pixels[i]);
        // Two x values bound a single bin, so y and e have one entry each. All three vectors must
        // be added before SetKeys names them.
        ec->Add("x", std::vector<Double>{0, 1});
        ec->Add("y", std::vector<Double>{1});
        ec->Add("e", std::vector<Double>{1});
        ec->SetKeys("x", "y", "e");
        eca->Set(i, ec);
    }
    ecm.Set(0, eca);
    EfficiencyCorrectionVosker corr;
    corr.SetTarget(&ecm);
    // Execute takes no matrix, so the target has to be set first. It is given the same text the
    // editor accepted, not the editor's list.
    corr.Execute(text);
    return 0;
}
