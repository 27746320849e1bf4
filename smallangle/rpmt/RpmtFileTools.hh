// File pieces shared by the RPMT converter and the event-file repair: the
// identity of a file (so an output never truncates an input), a reader of
// several files as one stream of fixed-size units read in blocks, and a
// buffered output file.
#ifndef SANSRED_RPMTFILETOOLS_HH
#define SANSRED_RPMTFILETOOLS_HH

#include "core/KoltaHeader.hh"

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace sansred_rpmt {

// True when both paths name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// Files read one after another in units of `unit` bytes; bytes of an
// unfinished unit at the end of a file are passed over, and so is an empty
// file. onNext(path) is called whenever a later file becomes current.
class UnitStream {
public:
    UnitStream(const std::vector<FILE*>& files, const std::vector<std::string>& paths, size_t unit,
               std::function<void(const std::string&)> onNext);
    // The next unit, lent until the next call; null at the end of the last
    // file. *changed tells that a new file became current for it.
    const UChar* Next(bool* changed = NULL);
    // Index of the file the last unit came from.
    size_t Current() const { return _file; }
    bool ReadError() const { return _error; }

private:
    bool _Fill();
    std::vector<FILE*> _files;
    std::vector<std::string> _paths;
    size_t _unit;
    std::function<void(const std::string&)> _onNext;
    std::vector<UChar> _buf;
    size_t _pos, _len, _file;
    bool _error, _changed;
};

// An output file written through a buffer of its own.
class BufferedOut {
public:
    BufferedOut() : _f(NULL), _ok(true) {}
    ~BufferedOut() { Close(); }
    bool Open(const std::string& path);
    void Write(const UChar* p, size_t n) {
        _buf.insert(_buf.end(), p, p + n);
        if (_buf.size() >= (size_t(1) << 20)) Flush();
    }
    void Flush();
    // False when any write or the close failed.
    bool Close();

private:
    FILE* _f;
    bool _ok;
    std::vector<UChar> _buf;
    BufferedOut(const BufferedOut&);
    BufferedOut& operator=(const BufferedOut&);
};

}  // namespace sansred_rpmt

#endif
