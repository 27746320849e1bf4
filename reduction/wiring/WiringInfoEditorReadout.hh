// The wiring-information editor of detectors read out through readout
// electronics (MWPC, RPMT, WLSF32 and the one-dimensional readout). Such a
// wiring file holds, besides the detector modules, readout-gate modules: they
// carry no neutron pixels, and their T0 index gives the pulse ids against
// which the converters read the detector modules. On reading, the editor
// lists them in ReadoutGateStore and marks them so that the reader tables
// skip them. The file has no section of its own: a gate is a "module" of the
// pixel section whose "detType" contains "READOUTGATE".
//
// Ownership: the editor owns its gate records (and everything the base owns).
#ifndef VELKARIS_WIRINGINFOEDITORREADOUT_HH
#define VELKARIS_WIRINGINFOEDITORREADOUT_HH

#include "reduction/wiring/WiringInfoEditorBase.hh"

#include <string>
#include <vector>

// One readout-gate module: its DAQ board and module number.
class VelkarisReadoutGateInfo {
public:
    VelkarisReadoutGateInfo() : DaqId(-1), ModNo(-1) {}
    VelkarisReadoutGateInfo(const VelkarisReadoutGateInfo& other) : DaqId(other.DaqId), ModNo(other.ModNo) {}
    VelkarisReadoutGateInfo& operator=(const VelkarisReadoutGateInfo& other) = default;

    Int4 DaqId;
    Int4 ModNo;
};

class WiringInfoEditorReadout : public WiringInfoEditorBase {
public:
    WiringInfoEditorReadout();
    // A file path or the XML text itself; a successful read always builds
    // the reader tables (workAsReader is kept for the common signature).
    WiringInfoEditorReadout(std::string _wFile, bool workAsReader = true);
    ~WiringInfoEditorReadout();

    static const std::string TYPEOFREADOUTGATE;
    static const Int4 DUMP_READOUTGATEINFO;

    // The base reading, then the gates of what was read.
    bool Read(std::string arg);
    // Appends the gate modules of the loaded document to ReadoutGateStore
    // (an earlier read's gates stay until Clear(0) or Clear(9)).
    void ImportReadoutGateInfo();
    bool SetInfoAsReader();
    void Clear(UInt4 index = 0);
    bool _makeOutputXmlReadout();
    // False when the output cannot be built or the file cannot be written.
    bool Write(std::string filepath);
    std::string OutXml(bool withIndent = false);
    void Dump(Int4 index = -1);

    std::vector<VelkarisReadoutGateInfo*> ReadoutGateStore;

protected:
    std::string _MessageTagReadout;

private:
    void _ClearGates();
};

#endif
