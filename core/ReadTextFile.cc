/*
 * Loads a text file into memory in two separate passes: one counts line feeds chunk by chunk, the
 * other takes the whole text, strips zero bytes and has SplitString cut it into lines. SetFileName
 * runs both and empties the store in between; Dump and the Put methods then serve lines by index.
 * While no file has been read the store is a null pointer, which PutSize reports as 0 lines.
 */
#include "core/ReadTextFile.hh"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace {

void ReportCannotOpen(const std::string& name) { std::cout << "Cannot open " << name << " !" << std::endl; }

}  // namespace

ReadTextFile::ReadTextFile() : _LineStore(NULL), _NumOfLineFeeds(0), _Splitter(NULL) {}

ReadTextFile::~ReadTextFile() { _Drop(); }

void ReadTextFile::_Drop() {
    delete _LineStore;
    delete _Splitter;
    _LineStore = NULL;
    _Splitter = NULL;
}

UInt4 ReadTextFile::CheckFile(std::string TargetFileName) {
    std::ifstream in(TargetFileName.c_str(), std::ios::binary);
    if (!in) {
        ReportCannotOpen(TargetFileName);
        return 0;
    }
    UInt8 count = 0;
    char buf[65536];
    // The last, short read fails yet still delivers bytes, so gcount keeps the loop going: 70000
    // bytes arrive as 65536 and 4464, and the next read gets 0 and ends it.
    while (in.read(buf, sizeof(buf)) || in.gcount() > 0) {
        count += static_cast<UInt8>(std::count(buf, buf + in.gcount(), '\n'));
    }
    return static_cast<UInt4>(count);
}

void ReadTextFile::Read(std::string TargetFileName) {
    std::ifstream in(TargetFileName.c_str(), std::ios::binary);
    if (!in) {
        ReportCannotOpen(TargetFileName);
        return;
    }
    std::ostringstream whole;
    whole << in.rdbuf();
    std::string text = whole.str();
    // Zero bytes must go before the split, so that a line made only of them becomes empty and is
    // dropped.
    text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
    // A file without any line feed still holds its text as one line.
    if (_LineStore == NULL) _LineStore = new std::vector<std::string>();
    if (_Splitter == NULL) _Splitter = new SplitString();
    std::vector<std::string> lines = _Splitter->PutStringArray(text, "\n");
    _LineStore->insert(_LineStore->end(), std::make_move_iterator(lines.begin()),
                       std::make_move_iterator(lines.end()));
}

void ReadTextFile::SetFileName(std::string TargetFileName) {
    _NumOfLineFeeds = CheckFile(TargetFileName);
    // Read appends, so the old lines have to go first; if the file cannot be opened, the store
    // stays null.
    _Drop();
    Read(TargetFileName);
}

UInt4 ReadTextFile::PutSize() const { return _LineStore == NULL ? 0 : static_cast<UInt4>(_LineStore->size()); }

void ReadTextFile::Dump() const {
    for (UInt4 i = 0; i < PutSize(); ++i) std::cout << i << "\t" << (*_LineStore)[i] << std::endl;
}

// The text "zero" can also be a real line, so a caller tells the two apart by checking PutSize
// first.
std::string ReadTextFile::Put(UInt4 IndexNumber) {
    if (IndexNumber < PutSize()) return (*_LineStore)[IndexNumber];
    std::cout << "\"IndexNumber\" should be smaller than " << "the number of lines of the target file." << std::endl;
    return "zero";
}

std::vector<std::string> ReadTextFile::Put(UInt4 IndexNumber, std::string Delimiter) {
    SplitString sp;
    return sp.PutStringArray(Put(IndexNumber), Delimiter);
}
