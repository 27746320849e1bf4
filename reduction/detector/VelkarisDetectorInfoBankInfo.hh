// Banks, named groups of detectors: element n of bankNameList and bankConts
// belong to bank id n (both lists always have the same length). The contents
// are a comma list of detector ids and ranges such as 3-5, kept as text; the
// editor expands them. A bank exists when its contents are non-empty. A plain
// record.
#ifndef VELKARIS_VELKARISDETECTORINFOBANKINFO_HH
#define VELKARIS_VELKARISDETECTORINFOBANKINFO_HH

#include "reduction/environment/VelkarisHeader.hh"

#include <string>
#include <vector>

class VelkarisDetectorInfoBankInfo {
public:
    VelkarisDetectorInfoBankInfo() {}
    VelkarisDetectorInfoBankInfo(const VelkarisDetectorInfoBankInfo& obj)
        : bankNameList(obj.bankNameList), bankConts(obj.bankConts) {}
    VelkarisDetectorInfoBankInfo& operator=(const VelkarisDetectorInfoBankInfo& obj) = default;
    ~VelkarisDetectorInfoBankInfo() {}

    void AddBank(UInt4 bankId, std::string name, std::string conts);
    // Empties the entry; only that one entry is dropped when it is the last.
    bool DelBank(UInt4 bankId);
    // The name, then the comma pieces of the contents (ranges unexpanded).
    std::vector<std::string> PutBank(UInt4 bankId);

    std::vector<std::string> bankNameList;
    std::vector<std::string> bankConts;
};

#endif
