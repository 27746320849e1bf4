// Runs a fuzz target without libFuzzer: first over the seeds the target
// writes at start-up, then over every file of the folder given (the inputs
// that once made it fail). Any crash, sanitizer report or hang fails the test
// that runs it.
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace {

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> files;
    DIR* d = opendir(folder.c_str());
    if (d == nullptr) return files;
    while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') files.push_back(folder + "/" + e->d_name);
    closedir(d);
    std::sort(files.begin(), files.end());
    return files;
}

void RunOne(const std::string& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<uint8_t> data(bytes.begin(), bytes.end());
    std::fprintf(stderr, "replay %s (%zu bytes)\n", path.c_str(), data.size());
    LLVMFuzzerTestOneInput(data.empty() ? nullptr : data.data(), data.size());
}

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/fuzz-replay-seeds-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return 2;
    const std::string seeds = tmpl;
    std::vector<char*> args = {argv[0], tmpl, nullptr};
    int n = 2;
    char** a = args.data();
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&n, &a);
    size_t count = 0;
    for (const std::string& f : FilesIn(seeds)) {
        RunOne(f);
        ++count;
        std::remove(f.c_str());
    }
    rmdir(seeds.c_str());
    for (int i = 1; i < argc; ++i) {
        for (const std::string& f : FilesIn(argv[i])) {
            RunOne(f);
            ++count;
        }
    }
    std::fprintf(stderr, "%zu inputs replayed\n", count);
    return 0;
}
