#include "facility/status/AcquireNeutronSourceTextInformation.hh"

#include "facility/YxaHeader.hh"
#include "facility/status/AcquireNeutronSourceImageInformation.hh"

#include <iostream>

namespace {

bool IsH2Key(const std::string& k) { return k == "H2in" || k == "H2cm" || k == "H2dm" || k == "H2pm"; }
bool IsCtKey(const std::string& k) { return k == "CT8" || k == "CT9" || k == "CT8NEUTRON"; }

bool InList(const std::string& s, std::initializer_list<const char*> list) {
    for (const char* k : list)
        if (s == k) return true;
    return false;
}

bool DateTimeText(const std::string& s) {
    for (unsigned char c : s)
        if (!((c >= '0' && c <= '9') || c == '/' || c == ' ' || c == ':')) return false;
    return true;
}

bool NoControl(const std::string& s) {
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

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

std::string AcquireNeutronSourceTextInformation::PutStepKey(const std::string Key, const Int4 StepTime) {
    if (IsH2Key(Key)) return " ";
    if (IsCtKey(Key)) {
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

Int4 AcquireNeutronSourceTextInformation::SetRequestMessage(const std::string Key, const std::string Start,
                                                            const std::string End, const std::string StepKey) {
    if (!DateTimeText(Start) || !DateTimeText(End) || !NoControl(PutHostName()) || !NoControl(PutFilePath()))
        return -1;
    std::string form;
    if (IsH2Key(Key)) {
        std::string lower = Key;
        for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        form = "name01=date%2ctag%2c" + lower + "&date01=" + Start + "&date02=" + End;
    } else if (IsCtKey(Key)) {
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
    _LengthLine << "Content-Length: " << form.size() << "\r\n\r\n";
    _Form << form;
    _RequestMessage = _RequestLine.str() + _HostLine.str() + _LengthLine.str() + _Form.str();
    for (std::ostringstream* b : {&_RequestLine, &_HostLine, &_LengthLine, &_Form}) {
        b->str(std::string());
        b->clear();
    }
    return 0;
}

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

void AcquireNeutronSourceTextInformation::ReplaceStr(std::string& str, const std::string& from, const std::string& to) {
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
