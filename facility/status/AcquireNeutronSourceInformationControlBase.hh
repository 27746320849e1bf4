// Spacing and limits of the requests of one status-client object (each
// object paces itself: 15 s of wall clock between its granted requests, at
// most 151 image requests), and the date-time texts of the source's clock.
#ifndef YXA_ACQUIRENEUTRONSOURCEINFORMATIONCONTROLBASE_HH
#define YXA_ACQUIRENEUTRONSOURCEINFORMATIONCONTROLBASE_HH

#include "facility/status/AcquireNeutronSourceInformationBase.hh"

#include <sys/time.h>

#include <ctime>
#include <string>

class AcquireNeutronSourceInformationControlBase : public AcquireNeutronSourceInformationBase {
public:
    AcquireNeutronSourceInformationControlBase();
    explicit AcquireNeutronSourceInformationControlBase(std::string host);
    virtual ~AcquireNeutronSourceInformationControlBase();

    // True when the request of this key may go now (after any wait).
    Bool AcquireControl(const std::string key);
    UInt4 StringDateToUInt4(const std::string date, UInt4& year, UInt4& month, UInt4& day, UInt4& hour);
    UInt4 StringTimeToStructTime(const std::string time, const std::string separator, tm* out);
    std::string StructTimeToStringTime(tm* time, const std::string separator);

    // "/YXA/" keys name a file below the server's folder: parts that are
    // empty, "." or "..", blanks, control characters and backslashes are
    // refused.
    static Bool IsValidYxaKey(const std::string& key);
    static Bool IsImageKey(const std::string& key);
    static Bool IsTextKey(const std::string& key);

protected:
#ifndef SWIG
    timeval _LastAccess;
#endif
    UInt4 _AccessCount;
};

#endif
