/*
 * Selects the event files of one module by name and copies their words, regrouped into two-word
 * records, into one new file per input. SetTarget has to succeed first, because Execute works from
 * the folder and the sorted name list it stores. Execute opens every input, compares the outputs
 * with them and opens the outputs before it reads a word, so a refusal comes before any data is
 * moved.
 */
#include "smallangle/rpmt/CorrectEventRPMT.hh"

#include "smallangle/rpmt/RpmtFileTools.hh"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>

namespace {

// Blanks go on the left, so "AB" becomes " AB"; a longer code is not cut.
std::string Padded(const std::string& code) { return code.size() >= 3 ? code : std::string(3 - code.size(), ' ') + code; }

// The width is a minimum: 42 at width 6 gives 000042, but a seven-digit number keeps all its
// digits and lengthens the name.
std::string Digits(UInt4 v, int width) {
    char buf[32];
    std::snprintf(buf, sizeof(buf), "%0*u", width, v);
    return buf;
}

}  // namespace

// Code SAS, run 1234, DAQ 1 and module 5 give SAS001234_01_005.
std::string CorrectEventRPMT::Pattern(const std::string& code, UInt4 runNo, UInt4 daqId, UInt4 modNo) {
    return Padded(code) + Digits(runNo, 6) + "_" + Digits(daqId, 2) + "_" + Digits(modNo, 3);
}

std::string CorrectEventRPMT::OutputName(const std::string& target, UInt4 runNo, const std::string& code,
                                         const std::string& ext) {
    return Padded(code) + Digits(runNo, 6) + (target.size() > 9 ? target.substr(9, 11) : std::string()) + "." + ext;
}

Bool CorrectEventRPMT::SetTarget(std::string dataDir, UInt4 runNo, UInt4 daqId, UInt4 modNo, std::string code,
                                 std::string ext) {
    DIR* d = opendir(dataDir.c_str());
    if (d == NULL) {
        std::cout << "SetTarget : not found dataDir= " << dataDir << std::endl;
        return false;
    }
    _TargetFiles.clear();
    const std::string pattern = Pattern(code, runNo, daqId, modNo);
    while (struct dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        std::cout << "file=" << name << std::endl;
        if (name.size() == 24 && name.find(pattern) != std::string::npos && name.find(ext) != std::string::npos)
            _TargetFiles.push_back(name);
    }
    closedir(d);
    if (_TargetFiles.empty()) {
        std::cout << "SetTarget : File not found" << std::endl;
        _DataDir.clear();
        return false;
    }
    // readdir promises no order, and the files are later read as one stream in this order, so a
    // record cut at the end of one file finds its second word in the next.
    std::sort(_TargetFiles.begin(), _TargetFiles.end());
    _DataDir = dataDir;
    return true;
}

Bool CorrectEventRPMT::Execute(std::string outDir, UInt4 runNo, std::string code, std::string ext) {
    if (_DataDir.empty() || _TargetFiles.empty()) return false;
    std::vector<std::string> inPaths, outPaths;
    for (const std::string& t : _TargetFiles) {
        inPaths.push_back(_DataDir + "/" + t);
        outPaths.push_back(outDir + "/" + OutputName(t, runNo, code, ext));
    }
    std::vector<FILE*> in;
    bool failed = false;
    for (const std::string& p : inPaths) {
        FILE* f = std::fopen(p.c_str(), "rb");
        if (f == NULL) {
            std::cout << "Execute : can not open file=" << p << std::endl;
            failed = true;
            break;
        }
        in.push_back(f);
    }
    // Making an output truncates it: one that is an input would be lost.
    for (size_t o = 0; o < outPaths.size() && !failed; ++o) {
        for (const std::string& p : inPaths) {
            if (!sansred_rpmt::SameFile(p, outPaths[o])) continue;
            std::cout << "Execute : output file is an input file=" << outPaths[o] << std::endl;
            failed = true;
            break;
        }
    }
    std::vector<std::unique_ptr<sansred_rpmt::BufferedOut> > out;
    for (size_t o = 0; o < outPaths.size() && !failed; ++o) {
        out.emplace_back(new sansred_rpmt::BufferedOut());
        if (!out.back()->Open(outPaths[o])) {
            std::cout << "Execute : can not open file=" << outPaths[o] << std::endl;
            failed = true;
        }
    }
    // Execute owns the input handles and closes them here and after the loop; the outputs are
    // released with their vector.
    if (failed) {
        for (FILE* f : in) std::fclose(f);
        return false;
    }
    for (size_t i = 0; i < inPaths.size(); ++i) std::cout << inPaths[i] << " -->> " << outPaths[i] << std::endl;
    std::cout << inPaths[0] << " -->> " << outPaths[0] << std::endl;

    sansred_rpmt::UnitStream words(in, inPaths, 4, [&](const std::string& p) {
        for (size_t i = 0; i < inPaths.size(); ++i)
            if (inPaths[i] == p) std::cout << p << " -->> " << outPaths[i] << std::endl;
    });
    UInt8 t0Count = 0;
    UChar w1[4], w2[4];
    for (;;) {
        const UChar* p = words.Next();
        if (p == NULL) break;
        std::copy(p, p + 4, w1);
        // IsHeader sets bit 1 before comparing, so exactly 0xB5 and 0xB7 pass. Any other first
        // byte means the stream is out of step, and words are skipped up to the next header.
        if (!IsHeader(w1[0])) {
            std::cout << "BUG FOUND" << std::endl;
            while ((p = words.Next()) != NULL && !IsHeader(p[0])) {
            }
            if (p == NULL) break;
            std::copy(p, p + 4, w1);
        }
        bool changed = false;
        p = words.Next(&changed);
        // A first word left without a second at the end of the stream is not written.
        if (p == NULL) break;
        std::copy(p, p + 4, w2);
        // A second word read right after a file change is taken as it is.
        if (!changed && IsHeader(w2[0])) {
            std::cout << "BUG FOUND" << std::endl;
            std::copy(w2, w2 + 4, w1);
            p = words.Next();
            if (p == NULL) break;
            std::copy(p, p + 4, w2);
        }
        // The file index is taken after the second word is read, so both words of a record go to
        // the same output.
        sansred_rpmt::BufferedOut& o = *out[words.Current()];
        o.Write(w1, 4);
        o.Write(w2, 4);
        if (w1[0] == 0xB7) ++t0Count;
    }
    for (FILE* f : in) std::fclose(f);
    // The loop ends on NULL after a read error as well as at the plain end, so only ReadError
    // tells them apart.
    bool ok = !words.ReadError();
    for (size_t o = 0; o < out.size(); ++o) {
        // Every output is closed even after one fails, and a failed close makes the result false.
        if (out[o]->Close()) continue;
        std::cout << "Execute : can not write file=" << outPaths[o] << std::endl;
        ok = false;
    }
    std::cout << "b7 count=" << t0Count << std::endl;
    return ok;
}
