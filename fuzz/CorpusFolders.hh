// The corpus folders a fuzz target is started with, for seeding: libFuzzer
// takes its folders as the arguments that are not options.
#ifndef KOLTA_FUZZ_CORPUSFOLDERS_HH
#define KOLTA_FUZZ_CORPUSFOLDERS_HH

#include <dirent.h>

#include <string>

namespace kolta_fuzz {

// seed(folder) for each folder named on the command line that holds no file
// yet, so a corpus once grown is never seeded again.
template <class SeedFolder>
void ForEachEmptyCorpus(int argc, char** argv, SeedFolder seed) {
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;
        DIR* d = opendir(argv[i]);
        if (d == nullptr) continue;
        bool empty = true;
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') empty = false;
        closedir(d);
        if (empty) seed(std::string(argv[i]));
    }
}

}  // namespace kolta_fuzz

#endif
