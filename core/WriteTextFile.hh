// Creates (or empties) a text file and appends texts to it unchanged, each
// flushed at once. Owns its stream; not copyable. When the file cannot be
// opened every Write does nothing.
#ifndef KOLTA_WRITETEXTFILE_HH
#define KOLTA_WRITETEXTFILE_HH

#include "core/KoltaTypes.hh"

#include <cstdio>
#include <string>
#include <vector>

class WriteTextFile {
public:
    explicit WriteTextFile(std::string FileName);
    ~WriteTextFile();

    WriteTextFile(const WriteTextFile&) = delete;
    WriteTextFile& operator=(const WriteTextFile&) = delete;

    // The text up to its first zero byte; no line feed is added.
    void Write(std::string st);
    void Write(std::vector<std::string> st);

private:
    std::FILE* _Stream;
};

#endif
