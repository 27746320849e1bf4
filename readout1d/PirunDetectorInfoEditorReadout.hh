// Detector-information editor of the one-dimensional readout detector: the
// instrument and time-focusing sections every detector-information file has,
// plus the per-pixel efficiency list that only this detector's files carry
// (element "efficiency" of the root, one "param" per entry with the
// attributes "i" and "pixId" and the factor as text).
//
// Read takes only the instrument and time-focusing sections; the list is
// read by SetInfoAsReader. Banks are never read from the file: a script gives
// them through the base's SetBankInfo. Write leaves the list out.
//
// Ownership: as the base; efficiencyParam is a plain public vector.
#ifndef PIRUN_PIRUNDETECTORINFOEDITORREADOUT_HH
#define PIRUN_PIRUNDETECTORINFOEDITORREADOUT_HH

#include "reduction/detector/DetectorInfoEditorBase.hh"

#include <string>
#include <vector>

class PirunDetectorInfoEditorReadout : public DetectorInfoEditorBase {
public:
    PirunDetectorInfoEditorReadout();
    // isReader: the time-focusing table and the efficiency list are built
    // too; _Status tells whether everything asked for succeeded.
    PirunDetectorInfoEditorReadout(std::string path, bool isReader);
    ~PirunDetectorInfoEditorReadout();

    void Initialize();
    bool Read(std::string path);
    bool SetInfoAsReader();
    // False when the file has no "param" entries.
    bool ImportEfficiency();
    // False when the output cannot be built or the file cannot be written.
    bool Write(std::string path);
    bool _makeOutputXmlReadout();
    void Clear(UInt4 kind = 0) { DetectorInfoEditorBase::Clear(kind); }
    void ClearReader(UInt4 kind = 0) { DetectorInfoEditorBase::ClearReader(kind); }

    // Index: pixel id; value: the factor of that pixel's spectrum (1.0 where
    // the file gives none).
    std::vector<Double> efficiencyParam;

    // Largest pixel id the efficiency list takes; larger ones are reported
    // and skipped (the list is indexed by pixel id).
    static const UInt4 MAX_EFFICIENCY_PIXEL_ID = 10000000;

private:
    PirunDetectorInfoEditorReadout(const PirunDetectorInfoEditorReadout&);
    PirunDetectorInfoEditorReadout& operator=(const PirunDetectorInfoEditorReadout&);
};

#endif
