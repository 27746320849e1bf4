// The run-number side of the one-call histogram front ends: keeps every
// choice a script makes for the conversion of a run (run numbers,
// analysis-environment file, detector type and range, time range, case
// information, TOF origin shift, L1, sample position, time-dependent
// background file) and turns them, when asked, into the description texts
// a converter loads. It converts nothing itself: the Nodrik and RPMT front
// ends derive from it and drive a converter with what it prepared, then
// mask the filled matrix through _SetMask.
//
// WiringEditor and DetectorEditor are run-number facades (wiring and
// detector information); the front end owns one of each, made by
// Initialize, and its StringTools. Everything runs in the caller's thread.
#ifndef VELKARIS_VELKARISGETHISTOGRAMTEMPLATE_HH
#define VELKARIS_VELKARISGETHISTOGRAMTEMPLATE_HH

#include "core/ElementContainerMatrix.hh"
#include "core/StringTools.hh"
#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

template <class WiringEditor, class DetectorEditor>
class VelkarisGetHistogramTemplate {
public:
    WiringEditor* _WiringInfoEditor;
    DetectorEditor* _DetectorInfoEditor;
    StringTools* _StringTools;
    std::string _MessageTag;
    UInt4 _RunNo;
    std::vector<UInt4> _RunNoList;
    std::string _EnvFile;
    std::string _DetType;
    bool _isPulseHeight;
    Double _StartTime;
    Double _EndTime;
    std::string _StartDate;
    std::string _EndDate;
    std::vector<Double> _TimeSliceList;
    std::string _InstXmlPath;
    std::string _UserDir;
    // 0xFFFFFFFF: unset; 0: the table pattern.
    UInt4 _TofShiftPtnId;
    std::vector<Double> _TofShiftParams;
    std::vector<Double> _TofShiftLambdas;
    // Negative: keep the detector information's L1.
    Double _L1;
    // Empty: keep the detector information's sample position.
    std::vector<Double> _SamplePosition;
    std::string _CaseInfoFile;
    bool _isReadTimeDependBackGround;
    std::string _TimeDependBackGroundFile;
    bool _InitStatus;

    VelkarisGetHistogramTemplate();
    virtual ~VelkarisGetHistogramTemplate();

    // Fresh editors and every choice back to its start; false status when
    // the instrument folder or the user folder is not known.
    void Initialize();
    bool GetStatus() { return _InitStatus; }

    // Run numbers above 999999 are refused (they cannot name a run folder).
    bool SetRunNo(UInt4 runNo, UInt4 mode_no = 0, std::string env_file = "");
    // Runs as a list text ("1234,1236-1238"); the first chooses the files.
    bool SetRunNo(std::string runNos, std::string mode_no = "0", std::string env_file = "");
    // Wiring and detector files given directly ("-" or empty: the run's own).
    bool SetRunNo(UInt4 runNo, std::string wfile, std::string dfile, std::string mode_no);
    bool SetRunNo(std::string runNos, std::string wfile, std::string dfile, std::string mode_no);

    // [0] wiring and [1] detector information (XML text, or a private
    // temporary file in debug mode), then the run's further files (mask) as
    // full paths. Empty, or shorter than two, when no conversion can be made.
    virtual std::vector<std::string> MakeTempInfoFiles();
    std::string MakeTempDetectorInfo();
    // Items: All, first-last or a bank name, each with an optional
    // ":pixels"; a bank becomes its detectors, other items stay.
    bool SetDetRange(std::string params = "All");

    // ---- handed to the wiring facade ----
    bool SetConversionParameter(std::string params, UInt4 _ptnId = 0);
    bool SetFrameInfo(std::string params = "None");
    // On success the detector type and the pulse-height flag follow the facade.
    bool SetDetParam(std::string params = "psd");
    bool SetMaskInfo(std::string params = "NoFile", UInt4 _ptnId = 0);
    bool SetTimeDependBackGroundInfo(std::string params = "None");
    UInt4 PutNumOfPixelForDet(UInt4 _detId = 0);
    std::string MakeTempWiringInfo(std::string priv_path = "");
    // ---- from the detector facade (0 before a run is set) ----
    Double PutL1();
    Double PutTypicalL2();
    Double PutTypicalDS();

    // ---- kept for the conversion ----
    void SetSaveFileOfTimeDependBackGround(std::string path);
    bool SetFileOfTimeDependBackGround(std::string path);
    // "All"; "start,end" in seconds; "date,time,date,time"; or a file of
    // "start,end" lines. Any call clears the range first.
    bool SetTimeRange(std::string params = "All");
    bool SetCaseInfo(std::string params = "None");
    bool SetTofShiftInfo(UInt4 ptnId, std::string xparams = "", std::string lambdas = "");
    bool SetTofShiftInfo(std::string params);
    bool SetL1(Double l1);
    bool SetSamplePosition(Double px, Double py, Double pz);

    // Masks the matrix with the run's mask file; true when there is none.
    bool _SetMask(ElementContainerMatrix* ecm);

protected:
    // Copies the run number and list from the wiring facade.
    void _TakeRunFromWiring();
    // false (with an error) when a run number is above 999999 or the text
    // names none.
    bool _CheckRuns(const std::vector<UInt4>& runs, const std::string& what);
    // false (with an error under head) when a run number is above 999999.
    bool _RunsHaveSixDigits(const std::vector<UInt4>& runs, const std::string& head) const;

private:
    VelkarisGetHistogramTemplate(const VelkarisGetHistogramTemplate&);
    VelkarisGetHistogramTemplate& operator=(const VelkarisGetHistogramTemplate&);
};

#include "reduction/frontend/VelkarisGetHistogramTemplate.tcc"

#endif
