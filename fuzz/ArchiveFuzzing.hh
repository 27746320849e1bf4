// Shared body of the archive fuzz targets: the first input byte picks what is
// loaded (each container type, a sequence of values, or a split set), the
// rest is the archive file. Every failure must be an exception; crashes,
// hangs and large allocations are findings.
#ifndef KOLTA_FUZZ_ARCHIVEFUZZING_HH
#define KOLTA_FUZZ_ARCHIVEFUZZING_HH

#include "core/ReadSerializationFile.hh"
#include "core/WriteSerializationFile.hh"
#include "fuzz/CorpusFolders.hh"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace kolta_fuzz {

// Writes seed archives and loads fuzz input back through the same nine kinds of content. Seed
// calls WriteSeed for each selector, which puts the selector byte in front of an archive made by
// W; Run takes that byte off again, writes the rest to a file and hands both to Load, which reads
// with R. The selector numbers in WriteSeed and Load must therefore stay in step. The folder name
// held here is shared by WorkDir, which sets it, and RemoveWorkDir, which clears up at exit.
inline std::string& WorkDirName() {
    static std::string dir;
    return dir;
}

inline void RemoveWorkDir() {
    // rmdir removes only an empty folder, so the input file has to go first; a further file kept
    // there would need its own removal here.
    std::remove((WorkDirName() + "/input").c_str());
    rmdir(WorkDirName().c_str());
}

// Made once, removed at exit.
inline std::string WorkDir() {
    std::string& dir = WorkDirName();
    if (dir.empty()) {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 ? "/dev/shm" : "/tmp";
        dir = base + "/kolta-fuzz-archive-" + std::to_string(getpid());
        mkdir(dir.c_str(), 0700);
        // Registered after WorkDirName has built its static string, so at exit the handler runs
        // before that string is destroyed.
        std::atexit(RemoveWorkDir);
    }
    return dir;
}

inline ElementContainer SeedSpectrum() {
    ElementContainer ec;
    // Three x values to two y values: the edges of two bins.
    ec.Add("x", std::vector<Double>{0, 1, 2});
    ec.Add("y", std::vector<Double>{1, 2});
    ec.Add("e", std::vector<Double>{1, 1});
    ec.SetKeys("x", "y", "e");
    ec.AddToHeader("run", 5);
    ec.AddToHeader("names", std::vector<std::string>{"a", "b"});
    return ec;
}

inline UInt4Container SeedCounts() {
    UInt4Container c;
    c.Add("tof", std::vector<UInt4>{1, 2});
    c.AddDouble("edges", std::vector<Double>{0.5});
    return c;
}

// One seed per selector, written by the writer of the same kind.
template <class W>
void WriteSeed(const std::string& path, unsigned selector) {
    std::string tmp = path + ".tmp";
    {
        // The block ends the writer before the file is read back, so whatever its destructor still
        // writes is included.
        W w(tmp.c_str());
        ElementContainerArray a;
        a.Add(SeedSpectrum());
        a.Add(SeedSpectrum());
        ElementContainerMatrix m;
        m.Add(a);
        UInt4ContainerArray ua;
        ua.Add(SeedCounts());
        UInt4ContainerMatrix um;
        um.Add(ua);
        switch (selector) {
            case 0: w.Save(UInt4(3)); w.Save(std::string("s")); w.Save(std::vector<Double>{1.5}); break;
            case 1: w.Save(a.PutHeader()); break;
            case 2: w.Save(SeedSpectrum()); break;
            case 3: w.Save(a); break;
            case 4: w.Save(m); break;
            case 5: w.Save(SeedCounts()); break;
            case 6: w.Save(ua); break;
            case 7: w.Save(um); break;
            default: w.SplitSave(a, 2); break;
        }
    }
    std::ifstream in(tmp, std::ios::binary);
    std::ostringstream body;
    body << in.rdbuf();
    std::ofstream out(path, std::ios::binary);
    out << static_cast<char>(selector) << body.str();
    std::remove(tmp.c_str());
}

// Seeds go into every empty corpus directory named on the command line.
template <class W>
void Seed(int argc, char** argv) {
    kolta_fuzz::ForEachEmptyCorpus(argc, argv, [](const std::string& folder) {
        // Nine selectors, 0 to 8, match the modulo in Load; 8 reaches the default branch in both
        // switches.
        for (unsigned s = 0; s < 9; ++s) WriteSeed<W>(folder + "/seed-" + std::to_string(s), s);
    });
}

template <class R>
void Load(const std::string& file, unsigned selector) {
    R r(file.c_str());
    // Any byte names a kind: 200 % 9 is 2, an ElementContainer.
    switch (selector % 9) {
        case 0:
            // The seed holds only the first three values, so with it the later loads ask for more
            // than was saved.
            r.LoadUInt4();
            r.LoadStr();
            r.LoadDoubleVector();
            r.LoadInt4Vector();
            r.LoadStringVector();
            r.LoadUInt4Vector();
            break;
        case 1: r.LoadHeaderBase().DumpToString(); break;
        case 2: { ElementContainer ec = r.LoadElementContainer(); ElementContainer copy(ec); copy.PutY(); break; }
        case 3: { ElementContainerArray a = r.LoadElementContainerArray(); ElementContainerArray copy(a); break; }
        case 4: { ElementContainerMatrix m = r.LoadElementContainerMatrix(); ElementContainerMatrix copy(m); break; }
        case 5: { UInt4Container c = r.LoadUInt4Container(); UInt4Container copy(c); copy.PutMergedKey(); break; }
        case 6: { UInt4ContainerArray a = r.LoadUInt4ContainerArray(); UInt4ContainerArray copy(a); break; }
        case 7: { UInt4ContainerMatrix m = r.LoadUInt4ContainerMatrix(); UInt4ContainerMatrix copy(m); break; }
        default: { ElementContainerArray a; r.SplitLoad(a); ElementContainerArray copy(a); break; }
    }
}

template <class R>
int Run(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // One path for the whole process, rewritten by each input: opening with "wb" cuts off what a
    // longer one left.
    static const std::string file = WorkDir() + "/input";
    {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        if (f == nullptr) return 0;
        std::fwrite(data + 1, 1, size - 1, f);
        std::fclose(f);
    }
    std::streambuf* quiet = std::cout.rdbuf(nullptr);  // split-load reports
    // Only std::exception counts as a proper refusal of a bad archive; anything else thrown leaves
    // Run and stops the target.
    try {
        Load<R>(file, data[0]);
    } catch (const std::exception&) {
    }
    std::cout.rdbuf(quiet);
    std::cout.clear();
    return 0;
}

}  // namespace kolta_fuzz

#endif
