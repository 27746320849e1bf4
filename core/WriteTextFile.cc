/*
 * Puts texts into one C stream, held from construction to destruction.
 */
#include "core/WriteTextFile.hh"

#include <iostream>

WriteTextFile::WriteTextFile(std::string FileName) : _Stream(std::fopen(FileName.c_str(), "w")) {
    if (_Stream == NULL) {
        std::cout << FileName << " cannot open for writing." << std::endl;
        std::cout << "WriteTextFile::WriteTextFile(std::string)." << std::endl;
    }
}

WriteTextFile::~WriteTextFile() {
    if (_Stream != NULL) std::fclose(_Stream);
}

void WriteTextFile::Write(std::string st) {
    if (_Stream == NULL) return;
    std::fputs(st.c_str(), _Stream);
    // Without this, text still buffered would be lost in a crash.
    std::fflush(_Stream);
}

void WriteTextFile::Write(std::vector<std::string> st) {
    // Nothing separates the elements: {"a", "b"} gives "ab".
    for (const std::string& s : st) Write(s);
}
