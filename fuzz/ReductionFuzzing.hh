// Shared pieces of the reduction-library fuzz targets: a quiet, private
// environment (no log output, parameter folders inside a scratch folder of
// the process), file helpers, seeding of empty corpus folders, and the small
// instrument the event targets decode with (the fixtures of the library's
// own tests).
#ifndef KOLTA_FUZZ_REDUCTIONFUZZING_HH
#define KOLTA_FUZZ_REDUCTIONFUZZING_HH

#include "reduction/environment/VelkarisHeader.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        DIR* d = opendir(argv[i]);
        if (d == nullptr) continue;
        bool empty = true;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') empty = false;
        closedir(d);
        if (!empty) continue;
        for (const auto& s : seeds) WriteFile(std::string(argv[i]) + "/" + s.first, s.second);
    }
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

const char* const kXmlHead = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";

// The small instrument of the decoder tests:
//   DAQ 0 module 0: slot 0 tube 0 (pixels 0-3), slot 1 tube 1 (4-7)
//   DAQ 0 module 2: slot 0 tube 2 (8-11), no position bins
//   DAQ 2 module 0: slot 0 tube 3 (12-15), no position in the detector file
inline std::string NodrikWiring(bool withFrame = false) {
    return std::string(kXmlHead) +
           "<wiringInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
           "<pixelInfo>"
           "<daq daqId=\"0\">"
           "<module moduleNo=\"0\" detType=\"PSD\" n=\"2\">"
           "<detector i=\"0\" detId=\"0\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"0\"/>"
           "<detector i=\"1\" detId=\"1\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"4\"/></module>"
           "<module moduleNo=\"2\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"2\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"8\"/></module>"
           "</daq>"
           "<daq daqId=\"2\"><module moduleNo=\"0\" detType=\"PSD\" n=\"1\">"
           "<detector i=\"0\" detId=\"3\" numAxis=\"1\" numPixel=\"4\" headPixelId=\"12\"/></module></daq>"
           "</pixelInfo>"
           "<tofBinInfo><tofBin patternId=\"0\" offsetBin=\"0\">All</tofBin>"
           "<tofBin patternId=\"1\" offsetBin=\"12.5\" maskPtnId=\"0\">4-7</tofBin>"
           "<tofBin patternId=\"5\" offsetBin=\"0\">12-15</tofBin></tofBinInfo>"
           "<tofBinPatternList><tofBinPattern patternId=\"0\" type=\"2\">1000,5000,1000</tofBinPattern>"
           "<tofBinPattern patternId=\"1\" type=\"2\">0,40000,10000</tofBinPattern></tofBinPatternList>"
           "<tofMaskPatternList n=\"1\"><tofMaskPattern maskPtnId=\"0\" i=\"0\">100:200,300:400</tofMaskPattern>"
           "</tofMaskPatternList>" +
           std::string(withFrame ? "<frameInfo frameNo=\"2\" boundary=\"3000\" type=\"tof\"/>"
                                 : "<frameInfo frameNo=\"0\" boundary=\"0\" type=\"tof\"/>") +
           "<tofTimeDependBackGround><region>2000,3000</region></tofTimeDependBackGround>"
           "<psdParam>"
           "<parameter detId=\"0\">1000,1,0,100,3000</parameter>"
           "<parameter detId=\"1\">3,1,0,100,3000</parameter>"
           "<parameter detId=\"2\">1000,1,100,100,3000</parameter>"
           "<parameter detId=\"3\">1000,1,0,0,3000</parameter>"
           "</psdParam>"
           "<psdBinInfo psdBinSetId=\"0\">"
           "<positionBin i=\"0\" numPixel=\"4\" deltaX=\"250\" offsetX=\"0\">0</positionBin>"
           "<positionBin i=\"1\" numPixel=\"4\" deltaX=\"0\" offsetX=\"0\">1</positionBin>"
           "<positionBin i=\"2\" numPixel=\"4\" deltaX=\"250\" offsetX=\"100\">3</positionBin>"
           "</psdBinInfo></wiringInfo>";
}

// Tubes 0-2 stand along y at 2.5 m; tube 3 has no position.
inline std::string NodrikDetector() {
    return std::string(kXmlHead) +
           "<detectorInfo inst=\"FUZ\" version=\"1.5\" update=\"20250101000000\">"
           "<instrumentInfo><L1>18000</L1><samplePosition>0,0,0</samplePosition>"
           "<TypicalL2>2500</TypicalL2><TypicalDS>0.001</TypicalDS></instrumentInfo>"
           "<positionInfo n=\"3\">"
           "<position detId=\"0\" i=\"0\" numAxis=\"1\">0,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"1\" i=\"1\" numAxis=\"1\">1000,0,2500,0,1000,0,500,25.4</position>"
           "<position detId=\"2\" i=\"2\" numAxis=\"1\">-1000,0,2500,0,1000,0,500,25.4</position>"
           "</positionInfo><bankInfo n=\"1\"><bank bankId=\"0\" i=\"0\" name=\"all\">0-3</bank></bankInfo>"
           "</detectorInfo>";
}

// One Nodrik record, most significant byte first.
inline std::string NodrikNeutron(uint32_t ticks, uint32_t slot, uint32_t L, uint32_t R) {
    const unsigned char r[8] = {0x5A,
                                static_cast<unsigned char>(ticks >> 16),
                                static_cast<unsigned char>(ticks >> 8),
                                static_cast<unsigned char>(ticks),
                                static_cast<unsigned char>(slot),
                                static_cast<unsigned char>(L >> 4),
                                static_cast<unsigned char>(((L & 0xF) << 4) | (R >> 8)),
                                static_cast<unsigned char>(R)};
    return std::string(reinterpret_cast<const char*>(r), 8);
}

inline std::string NodrikT0(uint32_t module, uint64_t pid) {
    const unsigned char r[8] = {0x5B, 0, static_cast<unsigned char>(module), static_cast<unsigned char>(pid >> 32),
                                static_cast<unsigned char>(pid >> 24), static_cast<unsigned char>(pid >> 16),
                                static_cast<unsigned char>(pid >> 8), static_cast<unsigned char>(pid)};
    return std::string(reinterpret_cast<const char*>(r), 8);
}

// A clock record: 30 bits of seconds, 15 bits of 1/32768 s, 11 bits of ticks.
inline std::string NodrikClock(uint32_t seconds, uint32_t frac) {
    const unsigned char r[8] = {0x5C,
                                static_cast<unsigned char>(seconds >> 22),
                                static_cast<unsigned char>(seconds >> 14),
                                static_cast<unsigned char>(seconds >> 6),
                                static_cast<unsigned char>((seconds << 2) | ((frac >> 13) & 3)),
                                static_cast<unsigned char>(frac >> 5),
                                static_cast<unsigned char>(frac << 3),
                                0};
    return std::string(reinterpret_cast<const char*>(r), 8);
}

// frames frames of module 0 of DAQ 0: T0, clock, then neutrons on both
// tubes (a few outside the pulse-height window).
inline std::string NodrikRun(uint32_t frames, uint32_t perFrame) {
    std::string s;
    for (uint32_t f = 0; f < frames; ++f) {
        s += NodrikT0(0, 100 + f);
        s += NodrikClock(536457600u + f / 25, (f % 25) * 1310);
        for (uint32_t i = 0; i < perFrame; ++i) {
            const uint32_t L = 200 + 97 * ((f + i) % 9), R = 300 + 61 * ((f * 3 + i) % 11);
            s += NodrikNeutron(4000 + 1600 * ((i * 7 + f) % 25), i % 3, L, i % 5 == 4 ? 3900 : R);
        }
    }
    return s;
}

}  // namespace reduction_fuzz

#endif
