/*
 * Decides whether and when a status request may go, and converts between date-time text and tm
 * fields. AcquireControl sorts the key into image or text, checks the image limit, sleeps out the
 * rest of the 15 s pace and then counts the request. It works on _LastAccess and _AccessCount, so
 * a caller asks it before sending and sends nothing when it returns false. The date-time methods
 * use neither field.
 */
#include "facility/status/AcquireNeutronSourceInformationControlBase.hh"

#include "core/StringTools.hh"

#include <unistd.h>

#include <cstdio>
#include <iostream>

namespace {

const long PACE_SECONDS = 15;
const UInt4 IMAGE_LIMIT = 150;

}  // namespace

AcquireNeutronSourceInformationControlBase::AcquireNeutronSourceInformationControlBase() : _AccessCount(0) {
    // A last access set 15 s into the past lets the first request go without a wait.
    gettimeofday(&_LastAccess, nullptr);
    _LastAccess.tv_sec -= PACE_SECONDS;
}

AcquireNeutronSourceInformationControlBase::AcquireNeutronSourceInformationControlBase(std::string host)
    : AcquireNeutronSourceInformationBase(host), _AccessCount(0) {
    gettimeofday(&_LastAccess, nullptr);
    _LastAccess.tv_sec -= PACE_SECONDS;
}

AcquireNeutronSourceInformationControlBase::~AcquireNeutronSourceInformationControlBase() {}

// Cuts the key at each '/' after the prefix and tests part by part. "/YXA/a/b" passes; "/YXA/",
// "/YXA/a//b" and "/YXA/a/" fail on an empty part.
Bool AcquireNeutronSourceInformationControlBase::IsValidYxaKey(const std::string& key) {
    if (key.compare(0, 5, "/YXA/") != 0) return false;
    std::size_t start = 5;
    for (;;) {
        const std::size_t slash = key.find('/', start);
        const std::string part = key.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        for (unsigned char c : part)
            if (c == ' ' || c == '\\' || c < 0x20 || c == 0x7f) return false;
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

Bool AcquireNeutronSourceInformationControlBase::IsImageKey(const std::string& key) {
    static const char* const keys[] = {"BP", "CT01", "H2", "KVZ", "ST", "CT3H", "CT1D"};
    for (const char* k : keys)
        if (key == k) return true;
    return IsValidYxaKey(key);
}

Bool AcquireNeutronSourceInformationControlBase::IsTextKey(const std::string& key) {
    static const char* const keys[] = {"H2in", "H2cm", "H2dm", "H2pm", "CT8", "CT9", "CT8NEUTRON", "BS"};
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

Bool AcquireNeutronSourceInformationControlBase::AcquireControl(const std::string key) {
    const bool image = IsImageKey(key);
    // Text requests raise the same counter, so they use up part of the image allowance, but they
    // are not stopped by it.
    if (image && _AccessCount > IMAGE_LIMIT) {
        std::cout << "upper limit of the access number of times. " << std::endl;
        return false;
    }
    if (!image && !IsTextKey(key)) {
        std::cout << key << " is an invalid keyword!" << std::endl;
        return false;
    }
    timeval now;
    gettimeofday(&now, nullptr);
    long elapsed = static_cast<long>(now.tv_sec - _LastAccess.tv_sec);
    // Rounds the elapsed time down to full seconds so the wait is not cut short: last access at
    // 100.8, now 110.3 gives 10, lowered to 9, and the 6 s sleep ends at 116.3.
    if (now.tv_usec < _LastAccess.tv_usec) --elapsed;
    const long wait = PACE_SECONDS - elapsed;
    if (wait > 0) {
        std::cout << ">>>>>>>>>>>>>>>>>>>> wait " << wait << " sec. <<<<<<<<<<<<<<<<<<<<" << std::endl;
        sleep(static_cast<unsigned int>(wait));
    }
    ++_AccessCount;
    // Taken after the sleep, so the next pace runs from the grant and not from the moment the
    // caller asked.
    gettimeofday(&_LastAccess, nullptr);
    return true;
}

// "2018/12/09 08:05:30" gives 2018, 12, 9 and 8. A missing '/' or blank returns the largest UInt4,
// with the parts read before it already written.
UInt4 AcquireNeutronSourceInformationControlBase::StringDateToUInt4(const std::string date, UInt4& year, UInt4& month,
                                                                    UInt4& day, UInt4& hour) {
    StringTools st;
    const UInt4 fail = static_cast<UInt4>(-1);
    std::size_t a = date.find('/');
    if (a == std::string::npos) return fail;
    year = st.StringToUInt4(date.substr(0, a));
    std::string rest = date.substr(a + 1);
    a = rest.find('/');
    if (a == std::string::npos) return fail;
    month = st.StringToUInt4(rest.substr(0, a));
    rest = rest.substr(a + 1);
    a = rest.find(' ');
    if (a == std::string::npos) return fail;
    day = st.StringToUInt4(rest.substr(0, a));
    rest = rest.substr(a + 1);
    a = rest.find(':');
    hour = st.StringToUInt4(a == std::string::npos ? rest : rest.substr(0, a));
    return 0;
}

// Fills the six calendar fields in tm's own counting: 2018/12 becomes tm_year 118, tm_mon 11.
// Other members keep their content and a failure can leave earlier fields changed, so the caller
// prepares out first.
UInt4 AcquireNeutronSourceInformationControlBase::StringTimeToStructTime(const std::string time,
                                                                         const std::string separator, tm* out) {
    const UInt4 fail = static_cast<UInt4>(-1);
    if (out == nullptr || separator.empty()) return fail;
    StringTools st;
    std::string rest = time;
    // Each field ends at its delimiter; the next starts one character after it.
    auto field = [&](const std::string& delim, UInt4& value) {
        const std::size_t a = rest.find(delim);
        if (a == std::string::npos) return false;
        value = st.StringToUInt4(rest.substr(0, a));
        rest = rest.substr(a + 1);
        return true;
    };
    UInt4 v = 0;
    if (!field(separator, v)) return fail;
    out->tm_year = static_cast<int>(v) - 1900;
    if (!field(separator, v)) return fail;
    out->tm_mon = static_cast<int>(v) - 1;
    if (!field(" ", v)) return fail;
    out->tm_mday = static_cast<int>(v);
    if (!field(":", v)) return fail;
    out->tm_hour = static_cast<int>(v);
    if (!field(":", v)) return fail;
    out->tm_min = static_cast<int>(v);
    const std::size_t blank = rest.find(' ');
    out->tm_sec = static_cast<int>(st.StringToUInt4(blank == std::string::npos ? rest : rest.substr(0, blank)));
    return 0;
}

// With a four-digit year and a one-character separator the text has 19 characters: the date in the
// first 10, the time from position 11.
std::string AcquireNeutronSourceInformationControlBase::StructTimeToStringTime(tm* time, const std::string separator) {
    if (time == nullptr) return std::string();
    char buf[96];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", time->tm_hour, time->tm_min, time->tm_sec);
    char date[64];
    std::snprintf(date, sizeof date, "%02d", time->tm_mon + 1);
    char day[32];
    std::snprintf(day, sizeof day, "%02d", time->tm_mday);
    return std::to_string(static_cast<long>(time->tm_year) + 1900) + separator + date + separator + day + " " + buf;
}
