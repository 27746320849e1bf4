/*
 * Moves whole lists of lines between memory and one named file through a single C stream.
 * ReSetTarget binds the name and opens the stream; Read and Write then go through _Reopen, which
 * switches the stream to the mode they need. The lines held change only in Read and ReSetTarget,
 * so after a Write, Put still gives the earlier ones.
 */
#include "core/ReadWriteTextFile.hh"

#include <iostream>

int OnFlock(int fd) { return fd; }

ReadWriteTextFile::ReadWriteTextFile(std::string _FileName, UInt4 _LockFlag) : _Stream(NULL), _LockFlag(0) {
    ReSetTarget(_FileName, _LockFlag);
}

ReadWriteTextFile::~ReadWriteTextFile() {
    if (_Stream != NULL) std::fclose(_Stream);
}

void ReadWriteTextFile::ReSetTarget(std::string _FileName, UInt4 _LockFlag) {
    if (_Stream != NULL) std::fclose(_Stream);
    this->_FileName = _FileName;
    this->_LockFlag = _LockFlag;
    _Lines.clear();
    _Stream = std::fopen(this->_FileName.c_str(), "a");
    if (_Stream == NULL) {
        std::cout << "Failed to open " << this->_FileName << std::endl;
        return;
    }
    if (this->_LockFlag == 1) OnFlock(fileno(_Stream));
}

// Reopens the stream by name; an object whose first open failed tries a
// fresh open, so it can still read or write once the path is usable.
bool ReadWriteTextFile::_Reopen(const char* mode) {
    if (_Stream != NULL && _LockFlag == 1) OnFlock(fileno(_Stream));
    // freopen closes the old stream first, which flushes text left by Write, and does so even when
    // the new open fails, so overwriting the pointer with NULL leaks nothing.
    _Stream = _Stream != NULL ? std::freopen(_FileName.c_str(), mode, _Stream) : std::fopen(_FileName.c_str(), mode);
    if (_Stream == NULL) {
        std::cout << "Failed to open " << _FileName << std::endl;
        return false;
    }
    if (_LockFlag == 1) OnFlock(fileno(_Stream));
    return true;
}

void ReadWriteTextFile::Read() {
    if (!_Reopen("r")) return;
    _Lines.clear();
    std::string line;
    char buf[65536];
    size_t got;
    // The partial line is kept across chunks, so one that straddles the end of the buffer is
    // joined again.
    while ((got = std::fread(buf, 1, sizeof(buf), _Stream)) > 0) {
        for (size_t i = 0; i < got; ++i) {
            char c = buf[i];
            if (c == '\0') continue;
            if (c == '\n') {
                if (!line.empty()) _Lines.push_back(line);
                line.clear();
            } else {
                line += c;
            }
        }
    }
    if (!line.empty()) _Lines.push_back(line);
}

void ReadWriteTextFile::Write(std::vector<std::string> StrVec) {
    if (!_Reopen("w")) return;
    // Output of a string stops at its first zero byte, and an empty string becomes a blank line
    // that Read will skip.
    for (const std::string& s : StrVec) std::fprintf(_Stream, "%s\n", s.c_str());
}
