// Downloads status images of the facility status server into a local folder:
// the current image of a fixed key or of any file below "/YXA/", and the
// hourly archive images of "CT01" and "H2" over a period of the source's
// clock (UTC+9). Each download is one paced GET request.
#ifndef YXA_ACQUIRENEUTRONSOURCEIMAGEINFORMATION_HH
#define YXA_ACQUIRENEUTRONSOURCEIMAGEINFORMATION_HH

#include "facility/status/AcquireNeutronSourceInformationControlBase.hh"

#include <ctime>
#include <string>

class AcquireNeutronSourceImageInformation : public AcquireNeutronSourceInformationControlBase {
public:
    AcquireNeutronSourceImageInformation();
    explicit AcquireNeutronSourceImageInformation(Bool debug);
    AcquireNeutronSourceImageInformation(std::string host, Bool debug = false);
#ifndef SWIG
    // A host written as a literal would otherwise choose the Bool form.
    AcquireNeutronSourceImageInformation(const char* host, Bool debug = false)
        : AcquireNeutronSourceImageInformation(std::string(host), debug) {}
#endif
    virtual ~AcquireNeutronSourceImageInformation();

    Int4 SetSavePath(const std::string folder);
    void GetImageInformation(const std::string key);
    void GetImageInformation(const std::string key, const std::string start);
    void GetImageInformation(const std::string key, const std::string start, const std::string end);
    std::string PutImagePath(const std::string key);
    std::string PutImageFilename(const std::string key);
    std::string PutImagePath(const std::string key, UInt4 year, UInt4 month, UInt4 day, UInt4 hour);
    std::string PutImageFilename(const std::string key, UInt4 year, UInt4 month, UInt4 day, UInt4 hour);

    // The built-in host of the facility status server (a build setting).
    static std::string DefaultHost();

protected:
    std::string _SavePath;
    Bool _Debug;

#ifndef SWIG
    void _Download(const std::string& key, const std::string& fileName);
    void _DownloadGranted(const std::string& fileName);
    // The current hour of the source's clock, as seconds of a UTC+9 calendar.
    static time_t _SourceHourNow();
#endif
};

#endif
