// Text client of the facility status server: POST requests to its CGI
// programs for the hydrogen temperatures, proton counts and beam events of
// the source. This class builds the requests; the reply parsing and the
// queries build on it.
#ifndef YXA_ACQUIRENEUTRONSOURCETEXTINFORMATION_HH
#define YXA_ACQUIRENEUTRONSOURCETEXTINFORMATION_HH

#include "facility/status/AcquireNeutronSourceInformationControlBase.hh"

#include <sstream>
#include <string>
#include <utility>
#include <vector>

class AcquireNeutronSourceTextInformation : public AcquireNeutronSourceInformationControlBase {
public:
    AcquireNeutronSourceTextInformation();
    AcquireNeutronSourceTextInformation(std::string host_name, Bool debug_flag = false);
    explicit AcquireNeutronSourceTextInformation(Bool debug_flag);
#ifndef SWIG
    // A host written as a literal would otherwise choose the Bool form.
    AcquireNeutronSourceTextInformation(const char* host_name, Bool debug_flag = false)
        : AcquireNeutronSourceTextInformation(std::string(host_name), debug_flag) {}
#endif
    virtual ~AcquireNeutronSourceTextInformation();

    std::string PutCgiPath(const std::string Key);
    std::string PutStepKey(const std::string Key, const Int4 StepTime);
    // -1 for an unknown key, a step key the key does not accept, or start
    // and end texts with other than digits, "/", " " and ":" (they go out
    // unencoded), or a host or path holding control characters.
    Int4 SetRequestMessage(const std::string Key, const std::string Start, const std::string End,
                           const std::string StepKey);
    std::string PutRequestMessage() const { return _RequestMessage; }

    // Reply bodies: the text after the header row of a value reply, or after
    // the beam-status marker; 0 (info_data unchanged) when not found.
    UInt4 SplitValueData(const std::string& body_data, std::string& info_data);
    UInt4 SplitBeamOffData(const std::string& body_data, std::string& info_data);
    // Linear in the text; an empty pattern changes nothing.
    void ReplaceStr(std::string& str, const std::string& from, const std::string& to);
    // Value rows of a reply into time bins: mean per bin for the H2 keys,
    // sum for the CT keys. Any broken row gives the error row.
    std::vector<Double> PutValueData(const std::string Key, const std::string Start, const std::string StepKey,
                                     const Int4 bin_step, const std::string data);
    std::vector<std::string> PutDateBinInformation() { return _Dates; }
    std::vector<std::string> PutTimeBinInformation() { return _Times; }
    std::vector<std::string> PutTextFirstInformation();
    std::vector<std::string> PutTextSecondInformation();
    std::vector<UInt4> PutShotsCounts() { return _ShotCounts; }
    std::vector<Double> ConvertProtonToCurrent(std::vector<Double> proton, const Int4 bin);
    std::vector<Double> ConvertCurrentToBeampower(std::vector<Double> Current);

    static const Int4 TIME_10 = 10;
    // Queries of the status server. Times are the source's clock (UTC+9),
    // written year/month/day hour:minute:second.
    std::vector<Double> PutValueInformation(const std::string Key, const std::string Start, const std::string End,
                                            const Int4 StepTime = 0);
    Double PutValueInformation(const std::string Key);
    Double PutValueInformation(const std::string Key, const std::string Start);
    void GetTextInformation(const std::string Key, const std::string Start, const std::string End,
                            const Int4 StepTime = TIME_10);
    void GetTextInformation(const std::string Key);
    void GetTextInformation(const std::string Key, const std::string Start);

protected:
#ifndef SWIG
    std::ostringstream _RequestLine;
    std::ostringstream _HostLine;
    std::ostringstream _LengthLine;
    std::ostringstream _Form;
#endif
    std::string _RequestMessage;
    Bool _Debug;
    std::string _InfoDate;
    std::vector<std::string> _Dates;
    std::vector<std::string> _Times;
    std::vector<Double> _Values;
    std::vector<std::pair<std::string, std::string> > _BeamEvents;
    std::vector<UInt4> _ShotCounts;

#ifndef SWIG
    void _DebugLines(const char* name, const std::string& host);
    void _QueryLines(const std::string& key, const std::string& start, const std::string& end, Int4 step);
    void _SetRows(const std::string& date, const std::string& time, Double value);
    void _SetErrorRow();
    void _SetSingleRow(Double value);
    void _PrintRows(const char* sizeLine);
    void _NoBeamEvent() { _BeamEvents.assign(1, std::make_pair(std::string(" "), std::string(" "))); }
    void _SplitBeamLines(const std::string& info, std::size_t n);
    void _YearWindow(const std::string& Start, std::string& startText, std::string& endText);
#endif
};

#endif
