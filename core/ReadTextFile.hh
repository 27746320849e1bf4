// Holds the lines of one text file: each line without its line feed, empty
// lines and zero bytes left out, a last line without a line feed kept like
// the others. The object owns its line store and splitter; a new file
// replaces the lines held.
#ifndef KOLTA_READTEXTFILE_HH
#define KOLTA_READTEXTFILE_HH

#include "core/KoltaTypes.hh"
#include "core/SplitString.hh"

#include <string>
#include <vector>

class ReadTextFile {
public:
    ReadTextFile();
    ~ReadTextFile();

    ReadTextFile(const ReadTextFile&) = delete;
    ReadTextFile& operator=(const ReadTextFile&) = delete;

    // Counts, then reads the file into a fresh line store. A file that cannot
    // be opened is reported by each pass and leaves no lines.
    void SetFileName(std::string TargetFileName);
    // Number of line feeds in the file; 0 when it cannot be opened.
    UInt4 CheckFile(std::string TargetFileName);
    // Appends the file's lines to the line store.
    void Read(std::string TargetFileName);

    UInt4 PutSize() const;
    void Dump() const;
    // Line IndexNumber; past the end, a report and "zero".
    std::string Put(UInt4 IndexNumber);
    // That line cut at every occurrence of Delimiter, empty pieces dropped.
    std::vector<std::string> Put(UInt4 IndexNumber, std::string Delimiter);

private:
    void _Drop();

    std::vector<std::string>* _LineStore;
    UInt4 _NumOfLineFeeds;
    SplitString* _Splitter;
};

#endif
