// Arbitrary bytes as a time-dependent background list read by the Nodrik
// converter of the decoder tests' instrument (first byte even: ".txt", odd:
// ".xml"); the rates read then correct every pixel's histogram and are
// written out again.
#include "fuzz/ReductionFuzzing.hh"
#include "reduction/conversion/VelkarisEventDataConverterInstances.hh"

// Feeds a file to the converter's background-list reader and uses what came out. Start-up seeds
// one list of each format; each input is then stored under the suffix its first byte picks, read
// by a newly made converter and, if accepted, applied to pixel histograms and saved in the same
// format. The converter gets its wiring and detector before the list is read.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    reduction_fuzz::QuietEnvironment();
    // The seeds also hold odd entries: a line without a comma, an id of 4000000000, and pixel 3
    // given twice, as 0.5 and then 0.75.
    reduction_fuzz::Seed(
        *argc, *argv,
        reduction_fuzz::Seeds{
            {"seed-txt", std::string(1, '\0') +
                             "# RunNo = 1234,\n# normFactor =5,unit=kickers\n# TOF range =6000-8000\n# pixelId, x\n"
                             "0, 0.5\n3, 0.25\n7, 1e-3\n15, 2\nno comma here\n\n6, 0.25"},
            {"seed-xml", std::string(1, '\1') +
                             "<?xml version=\"1.0\"?>\n<timeDependBackGroundList><normFactor unit=\"kickers\">10"
                             "</normFactor><backGoundIntensity pixelId=\"3\">0.5</backGoundIntensity>"
                             "<backGoundIntensity pixelId=\"15\">0.25</backGoundIntensity>"
                             "<backGoundIntensity pixelId=\"4000000000\">1</backGoundIntensity>"
                             "<backGoundIntensity pixelId=\"3\">0.75</backGoundIntensity>"
                             "</timeDependBackGroundList>\n"},
        });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string dir = reduction_fuzz::WorkDir();
    const bool xml = (data[0] & 1) != 0;
    const std::string path = dir + (xml ? "/list.xml" : "/list.txt");
    reduction_fuzz::WriteFile(path, data + 1, size - 1);
    VelkarisEventDataConvNodrik conv;
    // The instrument texts are fixed, so a refusal here is not the input's doing and stops the
    // target.
    if (!conv.SetEventParams(reduction_fuzz::NodrikWiring(), reduction_fuzz::NodrikDetector())) std::abort();
    conv.SetHistAllocation(2);
    if (!conv.ReadTimeDependBackGroundListFromFile(path)) return 0;
    conv.PutTimeDependBackGroundRates();
    // Six edges bound the five counts in hist, which include a zero and a negative one.
    std::vector<Double> tof = {0, 1000, 2000, 3000, 4000, 5000};
    for (UInt4 pixel = 0; pixel < 17; ++pixel) {
        for (bool intensity : {true, false}) {
            std::vector<Double> hist = {5, 0, 7, -2, 1}, ret;
            conv.TimeDependBackGroundCorrectionByList(intensity, &tof, &hist, pixel, 0, &ret, 1 + pixel % 2);
            // A copy of the edges, so changes made through bins do not carry over to the next
            // pixel.
            std::vector<Double> bins = tof, values = hist;
            conv.CorrectTimeDependBackGround(intensity, pixel, 1, &bins, &values);
        }
    }
    conv.SaveTimeDependBackGroundListToFile(dir + (xml ? "/out.xml" : "/out.txt"));
    return 0;
}
