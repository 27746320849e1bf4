// The file side of event conversion, free of any converter type: names of a
// run's event and T0 index files, folder listing, the T0 index files the
// converters make for modules that have none, and the chunking of a module's
// event stream into blocks of whole T0 frames.
//
// T0 index files are made with an exclusive create: the index is written in
// a fresh private folder beside its final place and then linked in under its
// name without replacing anything, so a half-written file is never seen and
// a file (or link) planted under that name is never written through. An index
// that is rebuilt on purpose (a readout gate's) replaces its file by a rename
// instead. The shared /tmp, and any other folder everybody may write to, is
// never used.
#ifndef VELKARIS_VELKARISRUNFILES_HH
#define VELKARIS_VELKARISRUNFILES_HH

#include "facility/T0TreatToolsBase.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

// "%3s%06d" of the code and the run number. False (and *runName untouched)
// when the code is not three characters or the run number has more than six
// digits: a longer name would be cut and then name another run's files.
bool VelkarisMakeRunName(const std::string& instCode, UInt4 runNo, std::string* runName);

// "%02d_%03d" of the DAQ id and the module number.
std::string VelkarisModuleKey(UInt4 daqId, UInt4 modNo);

// The first file names ("<run name>_<key>_000" + ext) of the runs none of
// whose files is in the list: what a module lacks, for its messages.
std::vector<std::string> VelkarisMissingModuleFiles(const std::string& instCode, const std::vector<UInt4>& runNumbers,
                                                    const std::string& key, const std::string& ext,
                                                    const std::vector<std::string>& files);

// A 24-character name whose first occurrence of ext (".edb" or ".t0b") is at
// character 20.
bool VelkarisIsModuleFileName(const std::string& name, const std::string& ext);

struct VelkarisFolderEntry {
    std::string name;
    bool isFolder;
    bool isFile;  // a regular file (a link counts by its target)
};
// The entries of a folder in the order the file system lists them, "." and
// ".." left out; false when the folder cannot be opened.
bool VelkarisListFolder(const std::string& folder, std::vector<VelkarisFolderEntry>* entries);

bool VelkarisIsFolder(const std::string& path);
// Both name the same existing folder.
bool VelkarisIsSameFolder(const std::string& a, const std::string& b);
// A folder that every user may write to (/tmp, /var/tmp, ...): T0 index files
// are neither taken from nor written to one.
bool VelkarisIsSharedFolder(const std::string& path);

// The user's private temporary folder, VELKARIS_USR_DIR + "/ana/tmp", made
// with mode 0700 where it or "ana" is missing; empty when the user folder is
// not set or the folder cannot be made.
std::string VelkarisPrivateTempFolder();

// Writes the T0 index that tools hold (from their last readOrgEvent) as
// folder/name. 0: written; 1: a file of that name appeared meanwhile and is
// left as it is (the caller takes it); -1: not written (folder missing or not
// writable, index not made). privateFile gives the file mode 0600, otherwise
// the file gets the process's usual mode, as the event files beside it.
// A save is said with the final path.
Int4 VelkarisSaveT0IndexExclusive(T0TreatToolsBase* tools, const std::string& folder, const std::string& name,
                                  bool privateFile);

// Writes the T0 index that tools hold as path, replacing what is there in
// one step: the file is written under a hidden name in the same folder and
// renamed over path, so a reader sees the old index or the whole new one,
// and a link under the name is replaced, not written through. A replaced
// file keeps its access rights. 0: saved; -1: not saved (folder missing,
// everybody's or not writable, index not made, write or rename failed).
// Success and failure are said with path, as saveT0IndexEvent says them.
Int4 VelkarisSaveT0IndexReplacing(T0TreatToolsBase* tools, const std::string& path);

// Frames per chunk of a module's event stream: about 1500 x 10000 records a
// chunk (1500 frames when empty files are ignored), at least one frame.
UInt4 VelkarisFramesPerChunk(const std::vector<UInt8>& t0Index, bool ignoreEmptyFile);

// First frame of every chunk, closed by the last T0 entry: [0, f, 2f, ...,
// n - 1] for n T0 entries; [0] when n is 0 or 1 (no frame).
std::vector<UInt8> VelkarisChunkStarts(size_t numOfT0, UInt4 framesPerChunk);

// One piece of a chunk that lies in one event file.
struct VelkarisReadPart {
    size_t file;
    UInt8 firstRecord;  // record of that file where the piece starts
    UInt8 records;
};
// Splits `records` records starting at record `offset` of file `file` over the
// files (their sizes in records). Every file passed over gets its part, also
// an empty one. *beyondEnd is set when the files end before the chunk does;
// the last part then holds what the last file still has.
std::vector<VelkarisReadPart> VelkarisSplitChunk(const std::vector<UInt8>& fileRecords, size_t file, UInt8 offset,
                                                 UInt8 records, bool* beyondEnd);

#endif
