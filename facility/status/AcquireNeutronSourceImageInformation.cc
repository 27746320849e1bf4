/*
 * Turns an image key, and for the archive an hour, into a server path and a local file name, then
 * fetches the image and writes it below the save folder. GetImageInformation checks its arguments,
 * stores the path with SetFilePath, asks AcquireControl for leave and lets _DownloadGranted send
 * the request and save the body. The path travels through base class state, so it must be set
 * before the download step. Periods are walked hour by hour on a calendar nine hours ahead of UTC.
 * Failures of a download are only printed, since GetImageInformation returns nothing.
 */
#include "facility/status/AcquireNeutronSourceImageInformation.hh"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#ifndef YXA_PROTONSERV_DEFAULT_HOST
#define YXA_PROTONSERV_DEFAULT_HOST "https://status.neutron-source.example"
#endif

namespace {

// Added to UTC seconds before gmtime_r splits them, so the fields come out in UTC+9 whatever time
// zone the machine uses.
const long SOURCE_OFFSET_S = 9 * 3600;

bool IsFixedKey(const std::string& key) {
    static const char* const keys[] = {"BP", "CT01", "H2", "KVZ", "ST", "CT3H", "CT1D"};
    for (const char* k : keys)
        if (key == k) return true;
    return false;
}

// Opens save folder + relative name for writing without following any
// symbolic link on the way, so the file stays inside the folder.
int OpenInside(const std::string& folder, const std::string& relative) {
    // The save folder itself may be a symbolic link, since O_NOFOLLOW is applied only to the parts
    // below it. From here on dir is the one directory descriptor held, and it is closed before
    // each later return.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = relative.find('/', start);
        const std::string part = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // An empty part comes from a leading, trailing or doubled slash, so "a//b.png" gives -1
        // just as "../b.png" does.
        if (part.empty() || part == "." || part == "..") {
            ::close(dir);
            return -1;
        }
        if (slash == std::string::npos) {
            const int fd = ::openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
            ::close(dir);
            return fd;
        }
        // Subfolders are opened, not created: for "a/b.png" the folder "a" must already exist in
        // the save folder, or the result is -1.
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0) return -1;
        dir = next;
        start = slash + 1;
    }
}

bool WriteAll(int fd, const char* p, std::size_t n) {
    // write() may take fewer bytes than asked, so the rest is offered again. A result of 0 counts
    // as failure, which keeps the loop from spinning.
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

std::string AcquireNeutronSourceImageInformation::DefaultHost() { return YXA_PROTONSERV_DEFAULT_HOST; }

AcquireNeutronSourceImageInformation::AcquireNeutronSourceImageInformation()
    : AcquireNeutronSourceInformationControlBase(DefaultHost()), _SavePath("./"), _Debug(false) {
    SetSavePath("./");
}

AcquireNeutronSourceImageInformation::AcquireNeutronSourceImageInformation(Bool debug)
    : AcquireNeutronSourceInformationControlBase(DefaultHost()), _SavePath("./"), _Debug(debug) {
    SetSavePath("./");
    if (_Debug) {
        std::cout << std::endl << "ImageInformation(debug_flag)" << std::endl;
        std::cout << "host_name : (HOST_NAME)" << std::endl;
        std::cout << "DebugFlag : " << _Debug << std::endl;
    }
}

AcquireNeutronSourceImageInformation::AcquireNeutronSourceImageInformation(std::string host, Bool debug)
    : AcquireNeutronSourceInformationControlBase(host), _SavePath("./"), _Debug(debug) {
    SetSavePath("./");
    if (_Debug) {
        std::cout << std::endl << "ImageInformation(host_name,debug_flag)" << std::endl;
        std::cout << "host_name : " << host << std::endl;
        std::cout << "DebugFlag : " << _Debug << std::endl;
    }
}

AcquireNeutronSourceImageInformation::~AcquireNeutronSourceImageInformation() {}

// Sets the folder for later downloads and creates it when it cannot be opened. mkdir makes one
// level only, so the parent must exist. An empty argument keeps the present folder and returns 0;
// a failure keeps it too but returns -1.
Int4 AcquireNeutronSourceImageInformation::SetSavePath(const std::string folder) {
    if (!folder.empty()) {
        std::string f = folder;
        // One trailing slash is dropped here and put back below, so "img" and "img/" both end as
        // "img/". A lone "/" becomes empty and is refused.
        if (f.back() == '/') f.pop_back();
        DIR* d = f.empty() ? nullptr : ::opendir(f.c_str());
        if (d != nullptr) {
            ::closedir(d);
        } else if (f.empty() || ::mkdir(f.c_str(), 0775) != 0) {
            std::cout << "Making " << f << " directory failed." << std::endl;
            return -1;
        }
        _SavePath = f + "/";
    }
    if (_Debug) std::cout << "FileSavePath : " << _SavePath << std::endl;
    return 0;
}

std::string AcquireNeutronSourceImageInformation::PutImagePath(const std::string key) {
    if (IsFixedKey(key)) return "/YXA/Image/" + PutImageFilename(key);
    if (IsValidYxaKey(key)) return key;
    return std::string();
}

std::string AcquireNeutronSourceImageInformation::PutImageFilename(const std::string key) {
    // The one fixed key whose file is not named after it, so it is tested before the general rule.
    if (key == "CT1D") return "CT01LD.png";
    if (IsFixedKey(key)) return key + ".png";
    // Drops five characters, the length of "/YXA/": "/YXA/a/b.png" is saved as "a/b.png", below
    // the save folder.
    if (IsValidYxaKey(key)) return key.substr(5);
    return std::string();
}

std::string AcquireNeutronSourceImageInformation::PutImagePath(const std::string key, UInt4 year, UInt4 month,
                                                               UInt4 day, UInt4 hour) {
    const std::string name = PutImageFilename(key, year, month, day, hour);
    if (name.empty()) return name;
    // The folder numbers are unpadded while the file name pads them: "CT01" with 2024, 3, 5, 7
    // gives "/YXA/cgi/image/2024/3/5/2024-03-05T07_59CT.jpg".
    return "/YXA/cgi/image/" + std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day) + "/" +
           name;
}

std::string AcquireNeutronSourceImageInformation::PutImageFilename(const std::string key, UInt4 year, UInt4 month,
                                                                   UInt4 day, UInt4 hour) {
    // Only these two keys have hourly images. Another key gives an empty name, which the dated
    // PutImagePath hands on as an empty path.
    const char* tail = key == "CT01" ? "CT.jpg" : key == "H2" ? "H2tmp.jpg" : nullptr;
    if (tail == nullptr) return std::string();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%u-%02u-%02uT%02u_59", year, month, day, hour);
    return std::string(buf) + tail;
}

void AcquireNeutronSourceImageInformation::_Download(const std::string& key, const std::string& fileName) {
    if (AcquireControl(key)) _DownloadGranted(fileName);
}

void AcquireNeutronSourceImageInformation::_DownloadGranted(const std::string& fileName) {
    const std::string target = _SavePath + fileName;
    // HTTP/1.0 with "Connection: close" makes the server mark the end of the reply by closing,
    // which RecvReply waits for. It also rules out chunked transfer, which SplitBodyData does not
    // decode.
    std::string request = "GET " + PutFilePath() + " HTTP/1.0\r\nHost: " + PutHostName() +
                          "\r\nConnection: close\r\n\r\n";
    std::string body;
    Int4 length = 0;
    if (!_RequestSequence(request, body, length, _Debug)) return;
    // _RequestSequence also returns true for a reply that SplitBodyData rejected; a status other
    // than 200 arrives here as length -1.
    if (length <= 0) {
        std::cout << "No image data : " << target << std::endl;
        return;
    }
    // Opened only once a body has arrived, because O_TRUNC empties an existing file. A failed
    // request thus leaves an earlier image as it was.
    const int fd = OpenInside(_SavePath, fileName);
    if (fd < 0) {
        std::cout << "file open error! : " << target << std::endl;
        return;
    }
    body.push_back('\n');
    const bool written = WriteAll(fd, body.data(), body.size());
    // close() runs even after a failed write, and its result counts because some file systems
    // report write errors only then.
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        std::cout << "file open error! : " << target << std::endl;
        return;
    }
    std::cout << "save image file : " << target << std::endl;
}

void AcquireNeutronSourceImageInformation::GetImageInformation(const std::string key) {
    const std::string path = PutImagePath(key);
    // The return is needed because SetFilePath ignores an empty path, and the path of the previous
    // request would be fetched instead.
    if (path.empty()) {
        std::cout << key << " is an invalid keyword!" << std::endl;
        return;
    }
    SetFilePath(path);
    _Download(key, PutImageFilename(key));
}

time_t AcquireNeutronSourceImageInformation::_SourceHourNow() {
    const time_t now = std::time(nullptr) + SOURCE_OFFSET_S;
    // Cuts to the full hour: 20:30 UTC is shifted to 05:30 of the next day and becomes 05:00.
    return now - now % 3600;
}

void AcquireNeutronSourceImageInformation::GetImageInformation(const std::string key, const std::string start) {
    if (key != "CT01" && key != "H2") {
        std::cout << key << " is an invalid keyword!" << std::endl;
        return;
    }
    const time_t now = _SourceHourNow();
    tm t{};
    gmtime_r(&now, &t);
    const std::string end = StructTimeToStringTime(&t, "/");
    if (_Debug) std::cout << "End : " << end << std::endl;
    GetImageInformation(key, start, end);
}

void AcquireNeutronSourceImageInformation::GetImageInformation(const std::string key, const std::string start,
                                                               const std::string end) {
    if (key != "CT01" && key != "H2") {
        std::cout << key << " is an invalid keyword!" << std::endl;
        return;
    }
    const time_t now = _SourceHourNow();
    tm s{};
    if (StringTimeToStructTime(start, "/", &s) != 0) {
        std::cout << "Invalid start date and time!" << std::endl;
        return;
    }
    // Minutes and seconds are cleared so that the steps fall on full hours. timegm then reads the
    // fields as UTC, which matches the shifted seconds of _SourceHourNow and makes the two
    // comparable.
    s.tm_min = s.tm_sec = 0;
    time_t step = timegm(&s);
    if (step > now) {
        std::cout << "The start date and time is the future now." << std::endl;
        return;
    }
    tm e{};
    if (StringTimeToStructTime(end, "/", &e) != 0) {
        std::cout << "Invalid end date and time!" << std::endl;
        return;
    }
    e.tm_min = e.tm_sec = 0;
    time_t last = timegm(&e);
    if (last > now) last = now;
    // Both ends are included: 10:40 to 12:05 asks for 10:00, 11:00 and 12:00. A start after the
    // end asks for nothing.
    for (; step <= last; step += 3600) {
        tm h{};
        gmtime_r(&step, &h);
        const UInt4 year = static_cast<UInt4>(h.tm_year + 1900), month = static_cast<UInt4>(h.tm_mon + 1);
        const UInt4 day = static_cast<UInt4>(h.tm_mday), hour = static_cast<UInt4>(h.tm_hour);
        if (_Debug) {
            std::cout << "year : " << year << std::endl << "month: " << month << std::endl;
            std::cout << "day  : " << day << std::endl << "hour : " << hour << std::endl;
        }
        SetFilePath(PutImagePath(key, year, month, day, hour));
        // Leave is asked for each hour, and a refusal ends the whole period. A failed download
        // does not; the loop goes on with the next hour.
        if (!AcquireControl(key)) break;
        _DownloadGranted(PutImageFilename(key, year, month, day, hour));
    }
}
