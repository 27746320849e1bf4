// Repairs the readout RPMT event files of one module of one run whose
// stream of 4-byte words lost or gained words: the files are read as one
// stream of words, records (two words, the first beginning with the header
// 0xB5 neutron or 0xB7 T0) are realigned on their header bytes, broken ones
// dropped, and the sound records written file by file into another folder
// under a new run number. All reports are lines on standard output.
#ifndef SANSRED_CORRECTEVENTRPMT_HH
#define SANSRED_CORRECTEVENTRPMT_HH

#include "core/KoltaHeader.hh"

#include <string>
#include <vector>

class CorrectEventRPMT {
public:
    CorrectEventRPMT() {}
    ~CorrectEventRPMT() {}

    // The module's files in dataDir: names of 24 characters holding
    // code (3 characters, blank-padded), run, DAQ id and module as
    // "%3s%06d_%02d_%03d", and ext; sorted. False (target kept) when the
    // folder cannot be opened; false (target cleared) when no file matches.
    Bool SetTarget(std::string dataDir, UInt4 runNo, UInt4 daqId, UInt4 modNo, std::string code = "SAS",
                   std::string ext = "edb");
    // Writes the corrected files into outDir under run number runNo. False
    // without a target, when a file cannot be opened or made, or when an
    // output would be one of the inputs.
    Bool Execute(std::string outDir, UInt4 runNo, std::string code = "SAS", std::string ext = "edb");

    // A byte that begins a record.
    static bool IsHeader(UChar b) { return (b | 2) == 0xB7; }
    // The name the corrected copy of a target file takes.
    static std::string OutputName(const std::string& target, UInt4 runNo, const std::string& code,
                                  const std::string& ext);
    static std::string Pattern(const std::string& code, UInt4 runNo, UInt4 daqId, UInt4 modNo);

    std::string PutDataDir() const { return _DataDir; }
    std::vector<std::string> PutTargetFiles() const { return _TargetFiles; }

private:
    std::string _DataDir;
    std::vector<std::string> _TargetFiles;
};

#endif
