// Keeps one text file open to read its lines and to rewrite it whole from a
// list of lines. Each Read or Write reopens the file by name, so both start
// from the beginning. The stream is opened for appending at construction,
// which creates a missing file empty. Owns its stream; not copyable.
//
// The lock flag 1 hands the descriptor to OnFlock, which places no lock:
// two objects on one file are not kept apart.
#ifndef KOLTA_READWRITETEXTFILE_HH
#define KOLTA_READWRITETEXTFILE_HH

#include "core/KoltaTypes.hh"

#include <cstdio>
#include <string>
#include <vector>

// Lock hook: gives back the descriptor it is given and does nothing else.
int OnFlock(int fd);

class ReadWriteTextFile {
public:
    explicit ReadWriteTextFile(std::string _FileName, UInt4 _LockFlag = 0);
    ~ReadWriteTextFile();

    ReadWriteTextFile(const ReadWriteTextFile&) = delete;
    ReadWriteTextFile& operator=(const ReadWriteTextFile&) = delete;

    void ReSetTarget(std::string _FileName, UInt4 _LockFlag = 0);
    // Replaces the lines held by the file's lines: line feeds and zero bytes
    // removed, empty lines skipped, a last line without line feed kept.
    void Read();
    std::vector<std::string> Put() const { return _Lines; }
    // Replaces the file's text by the lines, each ended by a line feed. The
    // text reaches the file when the stream is next reopened or closed.
    void Write(std::vector<std::string> StrVec);

private:
    bool _Reopen(const char* mode);

    std::string _FileName;
    std::FILE* _Stream;
    std::vector<std::string> _Lines;
    UInt4 _LockFlag;
};

#endif
