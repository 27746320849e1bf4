/*
 * Asks the status server for H2 and CT readings or for beam stop and start events, and turns the
 * reply text into time bins or pairs of event texts. A query checks key and dates, picks the CGI
 * path and step word, builds the POST message, waits for AcquireControl, runs the request and cuts
 * the data out of the body. Readings end in _Dates, _Times and _Values, which are kept at equal
 * length, with the time of the last row in _InfoDate; events end in _BeamEvents. The overloads
 * with fewer arguments work out a time window and call the full ones, and those given a start
 * first search for the last day that has CT8 data. Each query overwrites the results of the one
 * before.
 */
#include "facility/status/AcquireNeutronSourceTextInformation.hh"

#include "facility/YxaHeader.hh"
#include "facility/status/AcquireNeutronSourceImageInformation.hh"
#include "core/StringTools.hh"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <iostream>

namespace {

// The source runs on UTC+9; its wall clock is kept as a UTC-based count
// shifted by nine hours so no local-time rule of this machine enters.
const time_t SOURCE_OFFSET_S = 9 * 3600;
// The highest bin index sets the length of the result vectors, so this bounds their memory when a
// row's date lies far from Start. With 1 s bins it allows about 115 days.
const Int4 MAX_BIN_INDEX = 10000000;
// Stands for "no row date yet". It is long enough for the date and time cuts of _SetSingleRow, and
// it fails StringTimeToStructTime because it has no '/', which is how the callers notice that no
// row came.
const char* const BLANK_DATE_TIME = "                   ";

// Read the result with gmtime_r and timegm; localtime would add this machine's own offset on top.
// Midnight UTC comes out as 09:00.
time_t SourceNow() { return std::time(nullptr) + SOURCE_OFFSET_S; }

// CT rows of these steps cover several shots and carry a first and last date and a first and last
// tag. Rows of "shot" and "second" have one of each, so PutValueData reads two columns fewer.
bool IsAggregatedStep(const std::string& k) {
    return k == "10second" || k == "min" || k == "hour" || k == "day" || k == "month" || k == "sum";
}

// The range is checked before the cast because converting an out-of-range double to an unsigned
// integer is undefined. Text without a number, negatives and NaN give 0, "12.7" gives 12, and too
// large a value gives the UInt4 maximum.
UInt4 CountField(const char* text) {
    const double d = std::atof(text);
    if (!(d > 0)) return 0;
    if (d >= 4294967295.0) return 4294967295u;
    return static_cast<UInt4>(d);
}

// Days since 1970-01-01 of the date of t, so that day bins run on across a
// new year (the day of the year starts again at 0).
long long CalendarDay(const tm& t) {
    // Copies the date alone, so the time of day has no influence: 2018/12/31 23:00 and 2019/01/01
    // 01:00 are one day apart.
    tm d{};
    d.tm_year = t.tm_year;
    d.tm_mon = t.tm_mon;
    d.tm_mday = t.tm_mday;
    const long long sec = static_cast<long long>(timegm(&d));
    // Rounds towards minus infinity, so dates before 1970 continue the same count: -86400 s gives
    // day -1.
    return sec >= 0 ? sec / 86400 : -((-sec + 86399) / 86400);
}

// Besides the path and form, this split decides how rows of one bin are joined: H2 readings are
// averaged, CT values are added up.
bool IsH2Key(const std::string& k) { return k == "H2in" || k == "H2cm" || k == "H2dm" || k == "H2pm"; }
bool IsCtKey(const std::string& k) { return k == "CT8" || k == "CT9" || k == "CT8NEUTRON"; }

bool InList(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* k : list)
        if (s == k) return true;
    return false;
}

// Start and End go into the form unescaped, so characters such as '&', '=' or a line break would
// change its fields. Empty text passes here; the full queries refuse it earlier, when they parse
// the dates.
bool DateTimeText(const std::string& s) {
    for (unsigned char c : s)
        if (!((c >= '0' && c <= '9') || c == '/' || c == ' ' || c == ':')) return false;
    return true;
}

// A carriage return or line feed in the host or path would end its header line early and change
// the request.
bool NoControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

// The host from the environment setting comes first, the image class's default is the fallback.
// SetHostName also takes a protocol prefix and a port out of the name.
AcquireNeutronSourceTextInformation::AcquireNeutronSourceTextInformation()
    : _Debug(false), _ShotCounts(3, 0) {
    std::string host = YxaEnvGetProtonServerHostName();
    if (host.empty()) host = AcquireNeutronSourceImageInformation::DefaultHost();
    SetHostName(host);
}

AcquireNeutronSourceTextInformation::AcquireNeutronSourceTextInformation(std::string host_name, Bool debug_flag)
    : AcquireNeutronSourceInformationControlBase(host_name), _Debug(debug_flag), _ShotCounts(3, 0) {
    _DebugLines("TextInformation(host_name)", host_name);
}

// Uses DefaultHost() directly, without the YxaEnvGetProtonServerHostName call that the constructor
// without arguments makes.
AcquireNeutronSourceTextInformation::AcquireNeutronSourceTextInformation(Bool debug_flag)
    : AcquireNeutronSourceInformationControlBase(AcquireNeutronSourceImageInformation::DefaultHost()),
      _Debug(debug_flag), _ShotCounts(3, 0) {
    _DebugLines("TextInformation()", "(HOST_NAME)");
}

AcquireNeutronSourceTextInformation::~AcquireNeutronSourceTextInformation() {}

void AcquireNeutronSourceTextInformation::_DebugLines(const char* name, const std::string& host) {
    if (!_Debug) return;
    std::cout << std::endl << name << std::endl;
    std::cout << "host_name : " << host << std::endl;
    std::cout << "DebugFlag : " << _Debug << std::endl;
}

// A configured path replaces the built-in one for whatever key is passed, even an unknown one, and
// the warning shows that it is in force. Without a setting an unknown key gives an empty path.
std::string AcquireNeutronSourceTextInformation::PutCgiPath(const std::string Key) {
    const std::string setting = YxaEnvGetProtonServerCgiPath();
    if (!setting.empty()) {
        std::cout << "WARNING : CGI path = " << setting << std::endl;
        return setting;
    }
    if (IsH2Key(Key)) return "/YXA/cgi/H2TempRead.pl";
    if (IsCtKey(Key)) return "/YXA/cgi/CTdataRead6.6cp.pl";
    if (Key == "BS") return "/YXA/cgi/CTdataRead8.2.pl";
    std::cout << Key << " is an invalid keyword!" << std::endl;
    return std::string();
}

// Turns a step into the word the server's form expects. For CT keys StepTime counts seconds, for
// BS it counts minutes, so 60 means "min" for CT8 but "60Min" for BS. H2 forms have no step field
// and get a blank as placeholder.
std::string AcquireNeutronSourceTextInformation::PutStepKey(const std::string Key, const Int4 StepTime) {
    if (IsH2Key(Key)) return " ";
    if (IsCtKey(Key)) {
        // The tests run from the largest unit down, since a multiple of a day is also one of an
        // hour and a minute. 7200 gives "hour", 90 gives "10second", 75 gives "second", and
        // anything above one day, such as 172800, gives "month".
        if (StepTime < 0) return "sum";
        if (StepTime == 0) return "shot";
        if (StepTime > 86400) return "month";
        if (StepTime % 86400 == 0) return "day";
        if (StepTime % 3600 == 0) return "hour";
        if (StepTime % 60 == 0) return "min";
        if (StepTime % 10 == 0) return "10second";
        return "second";
    }
    if (Key == "BS") {
        switch (StepTime) {
            case 1: return "1Min";
            case 5: return "5Min";
            case 10: return "10Min";
            case 15: return "15Min";
            case 30: return "30Min";
            case 60: return "60Min";
            default: return "second";
        }
    }
    std::cout << Key << " is an invalid keyword!" << std::endl;
    return std::string();
}

// Builds the whole message in _RequestMessage and returns 0. The checks come first, so on -1 the
// previous message is still there unchanged. SetFilePath must have been called before, because the
// path is read from the object.
Int4 AcquireNeutronSourceTextInformation::SetRequestMessage(const std::string Key, const std::string Start,
                                                            const std::string End, const std::string StepKey) {
    if (!DateTimeText(Start) || !DateTimeText(End) || !NoControl(PutHostName()) || !NoControl(PutFilePath()))
        return -1;
    std::string form;
    if (IsH2Key(Key)) {
        // The form names its columns as a comma list, written %2c, with the key in lower case:
        // H2in asks for date, tag and h2in.
        std::string lower = Key;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        form = "name01=date%2ctag%2c" + lower + "&date01=" + Start + "&date02=" + End;
    } else if (IsCtKey(Key)) {
        // The step word also goes in unescaped, so it has to be one that PutStepKey can produce
        // for this kind of key.
        if (!InList(StepKey, {"shot", "second", "10second", "min", "hour", "day", "month", "sum"})) return -1;
        form = "datatype=" + StepKey + "&date01=" + Start + "&date02=" + End + "&unit=tp&form=full";
    } else if (Key == "BS") {
        if (!InList(StepKey, {"second", "1Min", "5Min", "10Min", "15Min", "30Min", "60Min"})) return -1;
        form = "datatype=" + StepKey + "&date01=" + Start + "&date02=" + End;
    } else {
        return -1;
    }
    _RequestLine << "POST " << PutFilePath() << " HTTP/1.0\r\n";
    _HostLine << "Host: " << PutHostName() << "\r\n";
    // The length counts the form alone. The empty line after it ends the header, and the form
    // follows with nothing behind it.
    _LengthLine << "Content-Length: " << form.size() << "\r\n\r\n";
    _Form << form;
    _RequestMessage = _RequestLine.str() + _HostLine.str() + _LengthLine.str() + _Form.str();
    // The streams are members and would otherwise still hold this request when the next one is
    // written. str() empties the text, clear() resets the error flags.
    for (std::ostringstream* b : {&_RequestLine, &_HostLine, &_LengthLine, &_Form}) {
        b->str(std::string());
        b->clear();
    }
    return 0;
}

// Looks for the column heading, by its "<BR>date," start or else by "protons]", and returns what
// follows the "<BR>\n" that closes that heading line. The tags must already be in upper case. The
// result is the length of the data; 0 means no heading, no end of it, or nothing behind it.
UInt4 AcquireNeutronSourceTextInformation::SplitValueData(const std::string& body_data, std::string& info_data) {
    std::size_t head = body_data.find("<BR>date,");
    std::size_t headLen = 9;
    if (head == std::string::npos) {
        head = body_data.find("protons]");
        headLen = 8;
    }
    if (head == std::string::npos) return 0;
    const std::size_t end = body_data.find("<BR>\n", head + headLen);
    if (end == std::string::npos) return 0;
    info_data = body_data.substr(end + 5);
    const UInt4 n = static_cast<UInt4>(info_data.size());
    if (_Debug) {
        std::cout << "info_data in SplitValueData" << std::endl;
        std::cout << "info length " << n << std::endl << info_data << std::endl;
    }
    return n;
}

// The event list starts behind the first "<BR>\n<BR>", an empty line in the page, and the 9
// skipped characters are that mark. The caller must have turned the tags to upper case. Returns 0
// when the mark is missing or ends the text.
UInt4 AcquireNeutronSourceTextInformation::SplitBeamOffData(const std::string& body_data, std::string& info_data) {
    const std::size_t at = body_data.find("<BR>\n<BR>");
    if (at == std::string::npos) return 0;
    info_data = body_data.substr(at + 9);
    const UInt4 n = static_cast<UInt4>(info_data.size());
    if (_Debug) {
        std::cout << "info_data in SplitBeamOffData" << std::endl;
        std::cout << "info length " << n << std::endl << info_data << std::endl;
    }
    return n;
}

// Copies the pieces between the hits into a new string in one pass, so inserted text is not
// searched again and a replacement may contain the searched text.
void AcquireNeutronSourceTextInformation::ReplaceStr(std::string& str, const std::string& from, const std::string& to) {
    // An empty pattern matches at the current position without moving on, so the loop would not
    // end.
    if (from.empty()) return;
    std::string out;
    out.reserve(str.size());
    std::size_t pos = 0;
    for (;;) {
        const std::size_t at = str.find(from, pos);
        if (at == std::string::npos) break;
        out.append(str, pos, at - pos);
        out += to;
        pos = at + from.size();
    }
    out.append(str, pos, std::string::npos);
    str.swap(out);
}

// Element k belongs to element k of PutTextSecondInformation, as both walk _BeamEvents in order.
// An empty list gives one blank, so the caller gets at least one element.
std::vector<std::string> AcquireNeutronSourceTextInformation::PutTextFirstInformation() {
    std::vector<std::string> v;
    for (const auto& e : _BeamEvents) v.push_back(e.first);
    if (v.empty()) v.push_back(" ");
    return v;
}

std::vector<std::string> AcquireNeutronSourceTextInformation::PutTextSecondInformation() {
    std::vector<std::string> v;
    for (const auto& e : _BeamEvents) v.push_back(e.second);
    if (v.empty()) v.push_back(" ");
    return v;
}

// Divides each value by the bin length and scales it: 1e9 with bin 10 gives 1e8 * 1.602e-7 =
// 16.02. Empty input or a bin below 1 returns the single value -1. The argument is a copy, so the
// caller's vector stays as it was.
std::vector<Double> AcquireNeutronSourceTextInformation::ConvertProtonToCurrent(std::vector<Double> proton,
                                                                                const Int4 bin) {
    if (proton.empty() || bin < 1) return std::vector<Double>(1, -1.0);
    for (Double& p : proton) p = (bin == 1 ? p : p / bin) * 1.602e-7;
    return proton;
}

std::vector<Double> AcquireNeutronSourceTextInformation::ConvertCurrentToBeampower(std::vector<Double> Current) {
    if (Current.empty()) return std::vector<Double>(1, -1.0);
    for (Double& c : Current) c *= 3e9;
    return Current;
}

// Parses the rows, gives each a bin index counted from Start, sorts by index and joins the rows of
// a bin. Row dates are written with '-', Start with '/'. A failure in one row rejects the whole
// reply: the result becomes the single error row, whatever was read before it. _InfoDate survives
// that with the date of the last row read in full, except that failures on a date column blank it.
std::vector<Double> AcquireNeutronSourceTextInformation::PutValueData(const std::string Key, const std::string Start,
                                                                      const std::string StepKey, const Int4 bin_step,
                                                                      const std::string data) {
    _Dates.clear();
    _Times.clear();
    _Values.clear();
    _InfoDate = BLANK_DATE_TIME;
    // BS has no values to put into bins, so it ends here like an unknown key.
    const bool h2 = IsH2Key(Key);
    const bool ct = IsCtKey(Key);
    if (!h2 && !ct) {
        _SetErrorRow();
        return _Values;
    }
    tm s{};
    if (StringTimeToStructTime(Start, "/", &s) != 0) {
        std::cout << "Start date and time error!" << std::endl;
        _SetErrorRow();
        return _Values;
    }
    const time_t start = timegm(&s);
    Int4 width = bin_step;
    // H2 bins are at least 10 s wide and CT bins at least 1 s, so step 0, the single shots, still
    // has a usable divisor.
    const Int4 lower = h2 ? 10 : 1;
    if (bin_step < lower) width = lower;
    else if (bin_step > 86400) width = 2592000;

    const bool aggregated = ct && IsAggregatedStep(StepKey);
    // These rows end with a shot count behind the value. It is checked for but not kept.
    const bool shotCount = (Key == "CT8" || Key == "CT9") && StepKey != "shot" && StepKey != "sum";
    const bool neutron = Key == "CT8NEUTRON";
    const bool neutronTail = neutron && (StepKey == "shot" || StepKey == "sum");
    StringTools st;
    const std::size_t L = data.size();
    std::size_t p = 0;
    std::size_t rowEnd = 0;
    // A field runs to the next comma wherever it is, even past the row end.
    std::size_t b = 0, e = 0;
    auto field = [&]() {
        // Moves p behind the comma and leaves the field's range in b and e, which text() reads. On
        // failure none of the three changes.
        const std::size_t c = data.find(',', p);
        if (c == std::string::npos) return false;
        b = p;
        e = c;
        p = c + 1;
        return true;
    };
    auto text = [&]() { return data.substr(b, e - b); };
    auto toRowEnd = [&]() { return p < rowEnd ? data.substr(p, rowEnd - p) : std::string(); };
    auto readTime = [&](tm& t) {
        t = tm{};
        return StringTimeToStructTime(text(), "-", &t) == 0;
    };

    std::vector<std::pair<Int4, Double> > pairs;
    bool failed = false;
    while (p < L) {
        // A row counts when its closing "<BR>" is there, so a reply cut off in the middle of a row
        // is rejected.
        rowEnd = data.find("<BR>", p);
        if (rowEnd == std::string::npos) {
            std::cout << "End of line was not found in PutValueData" << std::endl;
            failed = true;
            break;
        }
        tm r{};
        if (!field()) {
            std::cout << "date and time was not found in PutValueData" << std::endl;
            _InfoDate = BLANK_DATE_TIME;
            failed = true;
            break;
        }
        if (!readTime(r)) {
            std::cout << "failed in the conversion of the date and time in PutValueData" << std::endl;
            _InfoDate = BLANK_DATE_TIME;
            failed = true;
            break;
        }
        if (aggregated) {
            if (!field()) {
                std::cout << "max(date) was not found in PutValueData" << std::endl;
                _InfoDate = BLANK_DATE_TIME;
                failed = true;
                break;
            }
            // Overwrites the first date, so an aggregated row is placed by its latest time, and
            // _InfoDate later tells when its last shot came.
            if (!readTime(r)) {
                std::cout << "failed in the conversion of the max(date) in PutValueData" << std::endl;
                _InfoDate = BLANK_DATE_TIME;
                failed = true;
                break;
            }
        }
        if (!field()) {
            std::cout << "tag number was not found in PutValueData" << std::endl;
            failed = true;
            break;
        }
        // The counts are overwritten row by row; after the loop they belong to the last row read.
        _ShotCounts[0] = st.StringToUInt4(text());
        if (_Debug) std::cout << "#[solveni 181209] std::min(tag) = " << _ShotCounts[0] << std::endl;
        if (aggregated) {
            if (!field()) {
                std::cout << "max(tag) was not found in PutValueData" << std::endl;
                failed = true;
                break;
            }
            _ShotCounts[1] = st.StringToUInt4(text());
            if (_Debug) std::cout << "#[solveni 181209] max(tag) = " << _ShotCounts[1] << std::endl;
        }
        if (!field()) {
            std::cout << "Temperature or CT8 was not found in PutValueData" << std::endl;
            failed = true;
            break;
        }
        Double value = st.StringToDouble(text());
        // CT9 rows carry the CT8 value first, so the column just read is replaced by the next one.
        if (Key == "CT9") {
            if (!field()) {
                std::cout << "CT9 was not found in PutValueData" << std::endl;
                failed = true;
                break;
            }
            value = st.StringToDouble(text());
        }
        if (shotCount) {
            // The shot count follows the value's comma inside this row.
            if (e >= rowEnd) {
                std::cout << "CT8mt was not found in PutValueData" << std::endl;
                failed = true;
                break;
            }
            st.StringToUInt4(toRowEnd());
        }
        if (neutron) {
            bool found = true;
            // Steps over two columns and stops on the third, the count kept in _ShotCounts[2].
            for (int k = 0; k < 3 && found; ++k) found = field();
            if (!found) {
                std::cout << "CT8neutron was not found " << std::endl;
                failed = true;
                break;
            }
            _ShotCounts[2] = CountField(text().c_str());
            if (_Debug) std::cout << "#[solveni 181209] Found count = " << _ShotCounts[2] << std::endl;
            if (neutronTail) {
                // For "shot" and "sum" the value is whatever is left of the row behind that count,
                // and it replaces the one read earlier.
                value = st.StringToDouble(toRowEnd());
            } else {
                if (!field() || e >= rowEnd) {
                    std::cout << "CT8neutron was not found in PutValueData" << std::endl;
                    failed = true;
                    break;
                }
                st.StringToUInt4(toRowEnd());
            }
        }
        // Goes on from the row end and not from the last comma, which drops unread columns. The
        // newlines are skipped as well, so those behind the last "<BR>" do not look like another
        // row.
        p = rowEnd + 4;
        while (p < L && data[p] == '\n') ++p;

        const time_t rowTime = timegm(&r);
        _InfoDate = StructTimeToStringTime(&r, "/");
        // Months and days are counted by the calendar, shorter steps by elapsed seconds. With a
        // month step, Start in 2018/12 and a row in 2019/02 give (119*12+1) - (118*12+11) = 2.
        // With a day step, Start at 12:00 and a row at 01:00 next day give 1, though 13 hours
        // passed. With 10 s bins a row 27 s after Start gives 2. A negative step puts the rows
        // into bin 0.
        long long index = 0;
        if (bin_step < 0) index = 0;
        else if (bin_step > 86400)
            index = (static_cast<long long>(r.tm_year) * 12 + r.tm_mon) - (static_cast<long long>(s.tm_year) * 12 + s.tm_mon);
        else if (bin_step == 86400)
            index = CalendarDay(r) - CalendarDay(s);
        else
            index = static_cast<long long>(rowTime - start) / width;
        // Checked as a 64-bit number before the cast to Int4, because the index is later used to
        // address _Values.
        if (index < 0 || index > MAX_BIN_INDEX) {
            std::cout << "index value error! " << index << std::endl;
            failed = true;
            break;
        }
        pairs.emplace_back(static_cast<Int4>(index), value);
    }
    // A reply without a single row is a failure too, which also keeps pairs.back() below valid.
    if (pairs.empty()) failed = true;
    // Needed twice below: the last pair must hold the highest index, and rows of one bin must
    // stand side by side. After a failure the order matters just for the debug print.
    if (!failed || _Debug) std::stable_sort(pairs.begin(), pairs.end(),
                                            [](const std::pair<Int4, Double>& a, const std::pair<Int4, Double>& c) {
                                                return a.first < c.first;
                                            });
    if (_Debug) {
        std::cout << std::endl << "mt_data size : " << pairs.size() << std::endl;
        for (const auto& q : pairs) std::cout << "std::pair data =" << q.first << "," << q.second << std::endl;
    }
    if (failed) {
        _SetErrorRow();
        return _Values;
    }
    // The bins run from 0 to the highest index without gaps, and one that got no row keeps 0.0.
    // Indexes 0 and 3 make four bins with 0 in the middle two. Time after the last row gets no
    // bin.
    const std::size_t bins = static_cast<std::size_t>(pairs.back().first) + 1;
    _Dates.reserve(bins);
    _Times.reserve(bins);
    _Values.assign(bins, 0.0);
    for (std::size_t k = 0; k < bins; ++k) {
        tm label{};
        // Bin 0 is labelled with Start itself, including its time of day; later month and day bins
        // begin at midnight.
        if (k == 0 || bin_step < 0) {
            gmtime_r(&start, &label);
        } else if (bin_step > 86400) {
            tm first{};
            first.tm_year = s.tm_year;
            // Month numbers above 11 are valid here, since timegm carries them into the next year:
            // December plus 2 is month 13 and becomes February.
            first.tm_mon = s.tm_mon + static_cast<int>(k);
            first.tm_mday = 1;
            const time_t t = timegm(&first);
            gmtime_r(&t, &label);
        } else if (bin_step == 86400) {
            tm day{};
            day.tm_year = s.tm_year;
            day.tm_mon = s.tm_mon;
            // The same carry works for days: 2018/12/30 plus 3 is December 33, which becomes
            // 2019/01/02.
            day.tm_mday = s.tm_mday + static_cast<int>(k);
            const time_t t = timegm(&day);
            gmtime_r(&t, &label);
        } else {
            const time_t t = start + static_cast<time_t>(k) * width;
            gmtime_r(&t, &label);
        }
        const std::string written = StructTimeToStringTime(&label, "/");
        _Dates.push_back(written.substr(0, 10));
        _Times.push_back(written.size() > 11 ? written.substr(11, 8) : std::string());
    }
    // Takes one run of equal indexes at a time, i being its first pair and j the one behind its
    // last. H2 readings of 20 and 21 in a bin give 20.5, CT values of 3 and 4 give 7.
    for (std::size_t i = 0; i < pairs.size();) {
        std::size_t j = i;
        Double sum = 0;
        while (j < pairs.size() && pairs[j].first == pairs[i].first) sum += pairs[j++].second;
        _Values[static_cast<std::size_t>(pairs[i].first)] = h2 ? sum / static_cast<Double>(j - i) : sum;
        i = j;
    }
    if (_Debug) {
        std::cout << std::endl << "PutValueData size : " << bins << std::endl;
        for (std::size_t k = 0; k < bins; ++k) std::cout << _Dates[k] << "," << _Times[k] << "," << _Values[k] << std::endl;
    }
    return _Values;
}

// The row of a parse that failed: 10 and 8 blanks, value -1.
void AcquireNeutronSourceTextInformation::_SetErrorRow() { _SetRows(std::string(10, ' '), std::string(8, ' '), -1); }

// Replaces the three vectors together, so they stay equally long and old rows vanish.
void AcquireNeutronSourceTextInformation::_SetRows(const std::string& date, const std::string& time, Double value) {
    _Dates.assign(1, date);
    _Times.assign(1, time);
    _Values.assign(1, value);
}

// One row from the info date (its date and time parts) and a value.
void AcquireNeutronSourceTextInformation::_SetSingleRow(Double value) {
    // The size test keeps substr(11, 8) from throwing when _InfoDate is shorter than a full
    // date-time.
    const std::string d = _InfoDate.size() >= 19 ? _InfoDate : std::string(BLANK_DATE_TIME);
    _SetRows(d.substr(0, 10), d.substr(11, 8), value);
}

void AcquireNeutronSourceTextInformation::_QueryLines(const std::string& key, const std::string& start,
                                                      const std::string& end, Int4 step) {
    if (!_Debug) return;
    std::cout << "Key      : [" << key << "]" << std::endl;
    std::cout << "Start    : [" << start << "]" << std::endl;
    std::cout << "End      : [" << end << "]" << std::endl;
    std::cout << "StepTime : [" << step << "]" << std::endl;
}

void AcquireNeutronSourceTextInformation::_PrintRows(const char* sizeLine) {
    std::cout << sizeLine << _Values.size() << std::endl;
    std::cout << "PutValueInformation Date size : " << _Dates.size() << std::endl;
    std::cout << "PutValueInformation Time size : " << _Times.size() << std::endl;
    for (std::size_t k = 0; k < _Values.size() && k < _Dates.size() && k < _Times.size(); ++k)
        std::cout << _Dates[k] << _Times[k] << _Values[k] << std::endl;
}

// The full query for readings. Bad arguments are refused before AcquireControl is asked, so they
// cost neither a wait nor a count.
std::vector<Double> AcquireNeutronSourceTextInformation::PutValueInformation(const std::string Key,
                                                                             const std::string Start,
                                                                             const std::string End,
                                                                             const Int4 StepTime) {
    // Set first, so that each early return below hands back one row with -1 and no values of an
    // earlier query.
    _SetRows(" ", " ", -1);
    _InfoDate = BLANK_DATE_TIME;
    if (!IsH2Key(Key) && !IsCtKey(Key)) {
        std::cout << Key << " is an invalid keyword!" << std::endl;
        return _Values;
    }
    tm t{};
    if (StringTimeToStructTime(Start, "/", &t) != 0) {
        std::cout << "Start date and time error!" << std::endl;
        return _Values;
    }
    t = tm{};
    if (StringTimeToStructTime(End, "/", &t) != 0) {
        std::cout << "End date and time error!" << std::endl;
        return _Values;
    }
    // The path has to be set before SetRequestMessage, which writes it into the request line.
    SetFilePath(PutCgiPath(Key));
    const std::string stepKey = PutStepKey(Key, StepTime);
    if (SetRequestMessage(Key, Start, End, stepKey) < 0) {
        std::cout << "Parameter error!" << std::endl;
        return _Values;
    }
    if (!AcquireControl(Key)) return _Values;
    std::string body;
    Int4 length = 0;
    if (!_RequestSequence(_RequestMessage, body, length, _Debug, "split body data...")) return _Values;
    if (length <= 0) {
        if (_Debug) std::cout << "Split Body failed!" << std::endl;
        return _Values;
    }
    if (_Debug) std::cout << "Replace br tag..." << std::endl;
    // The searches for the heading and the row ends know the upper-case tag alone.
    ReplaceStr(body, "<br>", "<BR>");
    std::string info;
    if (SplitValueData(body, info) == 0) {
        std::cout << "No information data!" << std::endl;
        return _Values;
    }
    // The result is left in _Values, so the return value is not needed. stepKey tells which
    // columns the rows have, StepTime how wide the bins are; both must come from the same step.
    PutValueData(Key, Start, stepKey, StepTime, info);
    if (_Debug) {
        _PrintRows("PutValueInformation ret size : ");
        _PrintRows("PutValueInformation InfomationValue size : ");
    }
    return _Values;
}

// Fetches the latest reading: the last 11 s in 10 s bins for H2, the last second as single shots
// for CT. The value of the last bin is returned and kept as the one row, dated with the last row
// of the reply. -1 tells that nothing came.
Double AcquireNeutronSourceTextInformation::PutValueInformation(const std::string Key) {
    if (!IsH2Key(Key) && !IsCtKey(Key)) {
        _SetRows(" ", " ", -1);
        return -1;
    }
    const time_t end = SourceNow();
    const bool h2 = IsH2Key(Key);
    const time_t start = end - (h2 ? 11 : 1);
    const Int4 step = h2 ? 10 : 0;
    tm a{}, b{};
    gmtime_r(&start, &a);
    gmtime_r(&end, &b);
    const std::string startText = StructTimeToStringTime(&a, "/"), endText = StructTimeToStringTime(&b, "/");
    _QueryLines(Key, startText, endText, step);
    const std::vector<Double> r = PutValueInformation(Key, startText, endText, step);
    if (r.empty()) {
        _SetRows(" ", " ", -1);
        return -1;
    }
    _SetSingleRow(r.back());
    return _Values.back();
}

// Makes two requests. A daily CT8 query over the year window finds when data last came, then Key
// is asked around that time. AcquireControl spaces them, so a call can take 15 s and more, and
// both raise the access count.
Double AcquireNeutronSourceTextInformation::PutValueInformation(const std::string Key, const std::string Start) {
    if (!IsH2Key(Key) && !IsCtKey(Key)) {
        std::cout << Key << " is an invalid keyword!" << std::endl;
        _SetRows(" ", " ", -1);
        return -1;
    }
    std::string startText, endText;
    _YearWindow(Start, startText, endText);
    if (_Debug) {
        std::cout << "Start    : [" << startText << "]" << std::endl << "End      : [" << endText << "]" << std::endl;
        std::cout << "StepTime : [" << 86400 << "]" << std::endl << std::endl;
    }
    std::vector<Double> r = PutValueInformation("CT8", startText, endText, 86400);
    if (r.empty()) {
        _SetRows(" ", " ", -1);
        return -1;
    }
    _SetSingleRow(r.back());
    // Second window around the time of the last daily row (the current time
    // when no row came).
    time_t t = 0;
    tm last{};
    // _InfoDate holds the last date of the newest daily row, so the second window lies where data
    // exists.
    if (StringTimeToStructTime(_InfoDate, "/", &last) == 0) t = timegm(&last);
    else t = SourceNow();
    const bool h2 = IsH2Key(Key);
    const Int4 step = h2 ? 10 : 1;
    // For t = 08:05:30 an H2 key asks from 08:05:25 to 08:05:35, one 10 s bin with t in the
    // middle; a CT key asks from 08:05:30 to 08:05:31.
    const time_t from = h2 ? t - 5 : t;
    const time_t to = h2 ? from + 10 : t + 1;
    tm a{}, b{};
    gmtime_r(&from, &a);
    gmtime_r(&to, &b);
    startText = StructTimeToStringTime(&a, "/");
    endText = StructTimeToStringTime(&b, "/");
    _QueryLines(Key, startText, endText, step);
    r = PutValueInformation(Key, startText, endText, step);
    _SetSingleRow(r.empty() ? -1 : r.back());
    return _Values.back();
}

// The window runs from Start, moved into the current year of the source's clock, up to now. Start
// "2015/03/01 00:00:00" read in 2019 becomes 2019/03/01 00:00:00; an empty Start means January 1
// at midnight.
void AcquireNeutronSourceTextInformation::_YearWindow(const std::string& Start, std::string& startText,
                                                      std::string& endText) {
    const time_t end = SourceNow();
    tm now{};
    gmtime_r(&end, &now);
    tm s = now;
    if (Start.empty()) {
        s = tm{};
        s.tm_year = now.tm_year;
        s.tm_mon = 0;
        s.tm_mday = 1;
    } else {
        // The result is not checked. s begins as a copy of now, so parts that cannot be read keep
        // the current date and time.
        StringTimeToStructTime(Start, "/", &s);
        s.tm_year = now.tm_year;
    }
    s.tm_isdst = 0;
    // Going to seconds and back turns dates the new year does not have into real ones: 2016/02/29
    // moved to 2019 becomes 2019/03/01.
    const time_t start = timegm(&s);
    gmtime_r(&start, &s);
    startText = StructTimeToStringTime(&s, "/");
    endText = StructTimeToStringTime(&now, "/");
}

// The full query for beam events, with the same order of steps as the one for readings. The old
// events are dropped first, so none of them remain after a failure.
void AcquireNeutronSourceTextInformation::GetTextInformation(const std::string Key, const std::string Start,
                                                             const std::string End, const Int4 StepTime) {
    _BeamEvents.clear();
    if (Key != "BS") {
        std::cout << Key << " is an invalid keyword!" << std::endl;
        _NoBeamEvent();
        return;
    }
    tm t{};
    if (StringTimeToStructTime(Start, "/", &t) != 0) {
        std::cout << "Start date and time error!" << std::endl;
        _NoBeamEvent();
        return;
    }
    t = tm{};
    if (StringTimeToStructTime(End, "/", &t) != 0) {
        std::cout << "End date and time error!" << std::endl;
        _NoBeamEvent();
        return;
    }
    SetFilePath(PutCgiPath("BS"));
    const std::string stepKey = PutStepKey("BS", StepTime);
    if (SetRequestMessage("BS", Start, End, stepKey) < 0) {
        std::cout << "Parameter error!" << std::endl;
        _NoBeamEvent();
        return;
    }
    if (!AcquireControl("BS")) return;
    std::string body;
    Int4 length = 0;
    if (!_RequestSequence(_RequestMessage, body, length, _Debug)) {
        _NoBeamEvent();
        return;
    }
    // Here the list stays empty, and the Put methods then return one blank.
    if (length <= 0) {
        if (_Debug) std::cout << "Split Body failed!" << std::endl;
        return;
    }
    if (_Debug) std::cout << "Replace br tag..." << std::endl;
    ReplaceStr(body, "<br>", "<BR>");
    // The line patterns of _SplitBeamLines are written with a capital B, so both spellings are
    // brought to that one first.
    ReplaceStr(body, "beam", "Beam");
    std::string info;
    const UInt4 n = SplitBeamOffData(body, info);
    if (n == 0) {
        std::cout << "No beam data!" << std::endl;
        _NoBeamEvent();
        return;
    }
    _SplitBeamLines(info, n);
    if (_Debug) {
        std::cout << std::endl << "PutTextInformation size :" << _BeamEvents.size() << std::endl;
        for (const auto& ev : _BeamEvents) std::cout << ev.first << "," << ev.second << std::endl;
    }
}

// Cuts the list line by line into event pairs. A line with a stop and a start, such as "10:00 Beam
// Stop   Beam Start 10:20<BR>", gives "10:00 Beam Stop" and "Beam Start 10:20"; the other forms
// fill the first text and leave a blank in the second.
void AcquireNeutronSourceTextInformation::_SplitBeamLines(const std::string& info, std::size_t n) {
    static const std::string on = " Now Beam is ON", off = " Now Beam is OFF", startGap = "   Beam Start ";
    const std::size_t npos = std::string::npos;
    std::size_t p = 0;
    while (p < n) {
        std::size_t e = info.find("<BR>", p);
        if (e == npos) {
            // A last line without a tag reaches to the end of the text. The value beyond n ends
            // the loop, and stop keeps the cut inside the text.
            e = n + 1;
        } else {
            e += 4;
            if (e < info.size() && info[e] == '\n') ++e;
        }
        const std::size_t stop = std::min(e, n);
        std::size_t q = info.find(on, p);
        std::size_t phrase = on.size();
        // find() searches on through later lines, so a hit at or behind e belongs to one of those
        // and does not count. The tests below repeat this for the same reason.
        if (q == npos || q >= e) {
            q = info.find(off, p);
            phrase = off.size();
        }
        if (q != npos && q < e) {
            _BeamEvents.emplace_back(info.substr(p, q + phrase - p), " ");
        } else if ((q = info.find(startGap, p)) != npos && q < e) {
            // This form has to be tested before the single ones, because its line also contains
            // "Beam Start" and would otherwise be stored as one text.
            const std::size_t from = info.find("Beam Start", q);
            const std::size_t to = info.find("<BR>", from);
            _BeamEvents.emplace_back(info.substr(p, q - p),
                                     info.substr(from, to == npos ? npos : to - from));
        } else if (((q = info.find("Beam Stop", p)) != npos && q < e) ||
                   ((q = info.find("Beam Start", p)) != npos && q < e)) {
            std::size_t to = info.find("<BR>", p);
            if (to == npos || to >= e) to = stop;
            _BeamEvents.emplace_back(info.substr(p, to - p), " ");
        } else {
            // A line of unknown form ends the splitting; the events found before it are kept.
            std::cout << "data split failed!" << std::endl;
            return;
        }
        p = e;
    }
}

// Covers the current day of the source's clock, from its midnight up to now.
void AcquireNeutronSourceTextInformation::GetTextInformation(const std::string Key) {
    if (Key != "BS") {
        _NoBeamEvent();
        return;
    }
    const time_t end = SourceNow();
    tm now{};
    gmtime_r(&end, &now);
    tm day = now;
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    const std::string startText = StructTimeToStringTime(&day, "/"), endText = StructTimeToStringTime(&now, "/");
    _QueryLines("BS", startText, endText, TIME_10);
    GetTextInformation("BS", startText, endText, TIME_10);
}

// Finds the last day with CT8 data within the year window and then asks for the beam events of
// that whole day. The first step runs PutValueInformation, so earlier readings in _Dates, _Times
// and _Values are replaced, and two paced requests are made.
void AcquireNeutronSourceTextInformation::GetTextInformation(const std::string Key, const std::string Start) {
    if (Key != "BS") {
        std::cout << Key << " is an invalid keyword!" << std::endl;
        _NoBeamEvent();
        return;
    }
    std::string startText, endText;
    _YearWindow(Start, startText, endText);
    if (_Debug) {
        std::cout << "Start    : [" << startText << "]" << std::endl << "End      : [" << endText << "]" << std::endl;
        std::cout << "StepTime : [" << 86400 << "]" << std::endl << std::endl;
    }
    const std::vector<Double> r = PutValueInformation("CT8", startText, endText, 86400);
    if (r.empty()) {
        _NoBeamEvent();
        return;
    }
    _SetSingleRow(r.back());
    // The day of the last daily row (today when no row came).
    tm day{};
    // The parse fails on the blank date left when no row came. day is zeroed again, as a failed
    // parse may have filled part of it.
    if (StringTimeToStructTime(_InfoDate, "/", &day) != 0) {
        const time_t now = SourceNow();
        day = tm{};
        gmtime_r(&now, &day);
    }
    // The time of the last row is dropped, so the window runs from 00:00:00 to 23:59:59 of its
    // date.
    day.tm_hour = day.tm_min = day.tm_sec = 0;
    day.tm_isdst = 0;
    tm dayEnd = day;
    dayEnd.tm_hour = 23;
    dayEnd.tm_min = dayEnd.tm_sec = 59;
    startText = StructTimeToStringTime(&day, "/");
    endText = StructTimeToStringTime(&dayEnd, "/");
    _QueryLines("BS", startText, endText, TIME_10);
    GetTextInformation("BS", startText, endText, TIME_10);
}
