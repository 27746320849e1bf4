// Shared pieces of the reduction-library fuzz targets: a quiet, private
// environment (no log output, parameter folders inside a scratch folder of
// the process), file helpers, seeding of empty corpus folders, the small
// instrument the event targets decode with (the fixtures of the library's
// own tests), and the decoders' set-up and record loop.
#ifndef KOLTA_FUZZ_REDUCTIONFUZZING_HH
#define KOLTA_FUZZ_REDUCTIONFUZZING_HH

#include "fuzz/CorpusFolders.hh"
#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"
#include "reduction/events/tests/RecordBuilders.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace reduction_fuzz {

typedef std::vector<std::pair<std::string, std::string> > Seeds;  // (file name, bytes)

inline std::string& WorkDirName() {
    static std::string dir;
    return dir;
}

inline void RemoveWorkDir() {
    std::error_code ec;
    std::filesystem::remove_all(WorkDirName(), ec);
}

// A scratch folder of this process, made once and removed at exit.
inline const std::string& WorkDir() {
    std::string& dir = WorkDirName();
    if (dir.empty()) {
        struct stat st;
        const std::string base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        dir = base + "/velkaris-fuzz-" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
        std::atexit(RemoveWorkDir);
    }
    return dir;
}

inline void WriteFile(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

inline void WriteFile(const std::string& path, const std::string& bytes) { WriteFile(path, bytes.data(), bytes.size()); }

// Log output off, two worker threads, and every folder a reader may search
// inside the scratch folder, so no input reaches files outside it.
inline void QuietEnvironment() {
    const std::string& dir = WorkDir();
    setenv(VELKARIS_DEFINE_LOG_QUIET, "Y", 1);
    setenv(VELKARIS_DEFINE_INST_CODE, "FUZ", 1);
    setenv(VELKARIS_DEFINE_MULTH, "2", 1);
    setenv(VELKARIS_DEFINE_BASE_DIR, dir.c_str(), 1);
    setenv(VELKARIS_DEFINE_USR_DIR, dir.c_str(), 1);
    setenv(VELKARIS_DEFINE_DATA_DIR, dir.c_str(), 1);
    setenv(VELKARIS_DEFINE_WORK_DIR, dir.c_str(), 1);
    unsetenv(VELKARIS_DEFINE_DEBUGMODE);
    unsetenv(VELKARIS_DEFINE_IGNORE_EMPTYFILE);
    setenv("YXA_LOG_QUIET", "y", 1);
    // Teams of two that sleep when idle: spinning workers of many small
    // regions cost more than the input's work on a shared machine. Clang's
    // run time reads these at its first region; GCC's at load, so the replay
    // tests set them in their environment.
    setenv("OMP_NUM_THREADS", "2", 0);
    setenv("OMP_WAIT_POLICY", "PASSIVE", 0);
    VelkarisCheckLogQuiet();
    // Messages that are printed whatever the setting.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
}

// The seeds go into every empty corpus folder named on the command line.
inline void Seed(int argc, char** argv, const Seeds& seeds) {
    kolta_fuzz::ForEachEmptyCorpus(argc, argv, [&](const std::string& folder) {
        for (const auto& s : seeds) WriteFile(folder + "/" + s.first, s.second);
    });
}

inline std::string Text(const uint8_t* data, size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// XML text for a reader that takes a path or the text itself: a source
// without the declaration would be taken as a path.
inline std::string XmlSource(const std::string& text) {
    if (text.compare(0, 5, "<?xml") == 0) return text;
    return "<?xml version=\"1.0\"?>" + text;
}

using record_builders::kXmlHead;
using record_builders::NodrikClock;
using record_builders::NodrikNeutron;
using record_builders::NodrikRun;
using record_builders::NodrikT0;

// The small Nodrik instrument of the decoder tests, as instrument "FUZ".
inline std::string NodrikWiring(bool withFrame = false) {
    return record_builders::NodrikWiring("FUZ", withFrame ? record_builders::kFrameBoundary : record_builders::kNoFrameBoundary,
                                         "2000,3000");
}

// Tubes 0-2 stand along y at 2.5 m; tube 3 has no position.
inline std::string NodrikDetector() { return record_builders::NodrikDetector("FUZ"); }

// The decoder of setting i out of made, made by make() and set up from the
// texts wiring() and detector() at its first use. Freed at exit: the reader
// tables live in mapped blocks, which the leak checker does not search for
// pointers.
template <class T, size_t N, class Make, class Wiring, class Detector>
T* DecoderOnce(std::unique_ptr<T> (&made)[N], size_t i, Make make, Wiring wiring, Detector detector) {
    std::unique_ptr<T>& p = made[i];
    if (!p) {
        p.reset(make());
        if (p->SetParametersFromFiles(wiring(), detector()) != 0) std::abort();
    }
    return p.get();
}

// Each whole record of size recordSize after the input's first byte, decoded
// as coming from (daqId, moduleNo); neutron(i, record, pixel, tof) for each
// neutron. A board or module beyond the tables drops the record, as the
// converter drops the frame.
template <class Decoder, class Neutron>
void DecodeRecords(Decoder* d, UInt4 daqId, UInt4 moduleNo, const uint8_t* data, size_t size, size_t recordSize,
                   Neutron neutron) {
    const UChar* rec = data + 1;
    const size_t n = (size - 1) / recordSize;
    std::vector<Double> offsets = {0.0, 40000.0, 80000.0};
    d->ClearPrevT0Event(1);
    for (size_t i = 0; i < n; ++i, rec += recordSize) {
        UInt4 pixel = 0;
        Double tof = 0.0;
        UInt4 type = 0;
        try {
            type = d->DecodeEventData(daqId, moduleNo, rec, &pixel, &tof, &offsets, 1);
        } catch (const std::out_of_range&) {
            continue;
        }
        if (!d->IsNeutronEvent(type)) continue;
        neutron(i, rec, pixel, tof);
    }
}

// What a converter asks of a counted pixel's tables: its bins, the mask on
// its errors and its position.
template <class Decoder>
void AskPixelTables(Decoder* d, UInt4 pixel) {
    std::vector<Double> bins = d->PutHistBin(pixel);
    std::vector<Double> errors(bins.empty() ? 0 : bins.size() - 1, 1.0);
    d->SetMaskOnError(pixel, bins, errors);
    d->PutPixelPosition(pixel);
}

// The first record once more through the form Python calls, then the end of
// a module: the lines about single records start counting afresh.
template <class Decoder>
void EndModule(Decoder* d, UInt4 daqId, const uint8_t* data, size_t size, size_t recordSize) {
    try {
        if (size > recordSize) d->decodeEventDataPy(daqId, std::string(reinterpret_cast<const char*>(data + 1), recordSize));
    } catch (const std::out_of_range&) {
    }
    d->ClearPrevT0Event(1);
    d->ReportLeftOutWarnings();
}

}  // namespace reduction_fuzz

#endif
