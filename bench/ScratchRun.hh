// The main of a benchmark over an event file of its own: the file is made in
// a fresh folder under /tmp, the benchmarks run, and the file, what the runs
// left beside it and the folder are removed.
#ifndef KOLTA_BENCH_SCRATCHRUN_HH
#define KOLTA_BENCH_SCRATCHRUN_HH

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace kolta_bench {

// dir and file are set before make() writes the file; leftovers: names of
// files the runs make in dir.
inline int RunOnScratchFile(int argc, char** argv, const std::string& prefix, const std::string& fileName,
                            const std::vector<std::string>& leftovers, std::string& dir, std::string& file,
                            const std::function<bool()>& make) {
    std::string tmpl = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(&tmpl[0]) == NULL) return 1;
    dir = tmpl;
    file = dir + "/" + fileName;
    int rc = 0;
    if (!make()) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        rc = 1;
    } else {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    for (const std::string& name : leftovers) std::remove((dir + "/" + name).c_str());
    std::remove(file.c_str());
    rmdir(dir.c_str());
    return rc;
}

}  // namespace kolta_bench

#endif
