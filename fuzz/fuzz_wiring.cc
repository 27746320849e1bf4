// Arbitrary bytes as a wiring-information file: read by the Nodrik editor
// (every section importer), turned into the reader tables and written back.
#include "reduction/wiring/WiringInfoEditorNodrik.hh"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = setenv(VELKARIS_DEFINE_LOG_QUIET, "Y", 1) == 0 && setenv(VELKARIS_DEFINE_INST_CODE, "FZ", 1) == 0;
    (void)quiet;
    VelkarisCheckLogQuiet();
    std::string text(reinterpret_cast<const char*>(data), size);
    // Text only: a source without the declaration would be taken as a path.
    if (text.compare(0, 5, "<?xml") != 0) text = "<?xml version=\"1.0\"?>" + text;

    WiringInfoEditorNodrik ed;
    if (!ed.Read(text)) return 0;
    ed.SetInfoAsReader();
    std::string out = ed.OutXml(false);
    if (!out.empty()) {
        WiringInfoEditorNodrik again;
        again.Read(out);
    }
    return 0;
}
