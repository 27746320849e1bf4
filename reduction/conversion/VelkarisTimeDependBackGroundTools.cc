/*
 * Works out the background rate of a TOF region, takes it off a pixel's bins, and stores rates per
 * pixel in XML or text lists. The kernels share no state: a stored value gives a placement code,
 * the code gives the bins to drop, and these counts go with the rate into the subtraction. Rate
 * and subtraction need the same isIntensity, since a rate of errors is made of squares. Each
 * writer produces the form its reader parses, so the two must change together.
 */
#include "reduction/conversion/VelkarisTimeDependBackGroundTools.hh"

#include "core/StringTools.hh"
#include "facility/BoostXmlParser.hh"

#include <boost/property_tree/ptree.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unordered_map>

namespace {

const char* const kRoot = "timeDependBackGroundList";
const char* const kNorm = "timeDependBackGroundList/normFactor,unit=kickers";
// The spelling is part of the list format: reader and writer share it, and a corrected one would
// pass over the entries of existing files.
const char* const kEntry = "backGoundIntensity";
const char* const kPixelId = "pixelId";
const char* const kKey = "timeDependBackGroundList";

std::string Printf(const char* format, Double v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), format, v);
    return buf;
}

}  // namespace

UInt4 VelkarisBackGroundCode(Double stored) {
    // The 0.1 absorbs rounding before the cut to an integer: a stored 2.9999999 gives 3, not 2.
    const Double v = stored + 0.1;
    // Written as negated comparisons so that NaN, which fails both, also ends here; casting a
    // value outside the range would be undefined.
    if (!(v >= 0.0) || !(v < 4294967295.0)) return 0;
    return static_cast<UInt4>(v);
}

bool VelkarisBackGroundDroppedBins(UInt4 code, size_t* front, size_t* back) {
    *front = *back = 0;
    switch (code) {
        case 1: *front = 2; return true;
        case 2: *back = 2; return true;
        case 3: *front = 1; return true;
        case 4: *back = 1; return true;
        case 5: return true;
        default: return false;
    }
}

Double VelkarisBackGroundRate(const std::vector<Double>& edges, const std::vector<Double>& values, Double t0,
                              Double t1, bool isIntensity, Double* width) {
    Double w = 0.0, sum = 0.0;
    const size_t n = std::min(values.size(), edges.empty() ? 0 : edges.size() - 1);
    for (size_t i = 0; i < n; ++i) {
        // The lower edge alone decides, and a chosen bin counts with its full width. With edges 0,
        // 10, 20, 30 and region [10, 25), the last two bins count and the width is 20; values 4
        // and 6 then give a rate of 0.5.
        if (!(edges[i] >= t0 && edges[i] < t1)) continue;
        w += edges[i + 1] - edges[i];
        sum += isIntensity ? values[i] : values[i] * values[i];
    }
    *width = w;
    return w > 0.0 ? sum / w : 0.0;
}

void VelkarisSubtractBackGround(const std::vector<Double>& edges, const std::vector<Double>& values, Double rate,
                                bool isIntensity, size_t front, size_t back, std::vector<Double>* out) {
    const size_t n = values.size();
    out->clear();
    // Besides leaving the output empty when no bin remains, this keeps the unsigned n - back below
    // from wrapping round.
    if (front + back >= n || edges.size() < n + 1) return;
    out->reserve(n - front - back);
    // Bins keep their original index, so values and edges stay aligned; only the output shifts.
    // With front = 2, its first element comes from values[2].
    for (size_t i = front; i < n - back; ++i) {
        const Double b = rate * (edges[i + 1] - edges[i]);
        const Double v = values[i];
        if (isIntensity) {
            out->push_back(v - b);
        } else {
            // A negative error marks a masked bin: the mark stays.
            const Double e = std::sqrt(std::fabs(v * v - b));
            out->push_back(v < 0.0 ? -e : e);
        }
    }
}

Int4 VelkarisReadBackGroundListXml(const std::string& path, bool quiet, Double* normFactor,
                                   std::vector<VelkarisBackGroundEntry>* entries) {
    entries->clear();
    BoostXmlParser parser;
    parser.SetQuiet(quiet);
    if (!parser.Load(kKey, path) || !parser.hasPath(kKey, kRoot)) return -1;
    StringTools st;
    *normFactor = st.StringToDouble(parser.PutContent(kKey, kNorm, ""));
    boost::property_tree::ptree* root = parser.PutNode(kKey, kRoot, "");
    if (root == NULL) return -1;
    // Walked once: a path query per pixel would make 10^5 pixels a
    // quadratic search.
    std::unordered_map<std::string, Double> first;
    for (boost::property_tree::ptree::value_type& child : *root) {
        if (child.first != kEntry) continue;
        const boost::optional<std::string> id = child.second.get_optional<std::string>(
            boost::property_tree::ptree::path_type(std::string("<xmlattr>/") + kPixelId, '/'));
        if (!id) continue;
        const Double value = st.StringToDouble(child.second.data());
        // emplace leaves an id already present alone and returns its stored rate, so 1.5 and then
        // 2.0 for the same id give two entries of 1.5.
        const Double v = first.emplace(*id, value).first->second;
        entries->push_back(VelkarisBackGroundEntry(st.StringToUInt4(*id), v));
    }
    return 0;
}

Int4 VelkarisReadBackGroundListText(const std::string& path, Double* normFactor, bool* hasNormFactor,
                                    std::vector<VelkarisBackGroundEntry>* entries) {
    entries->clear();
    *hasNormFactor = false;
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return -1;
    StringTools st;
    std::string line;
    while (std::getline(in, line)) {
        // A last line without its newline may be cut short: it is not read.
        if (in.eof()) break;
        // With the newline put back, line[0] exists even for a blank line, and size() - 1 is the
        // end of the text.
        line += '\n';
        // Tested before the comma search, because the run number and column title lines hold
        // commas too and would otherwise become entries.
        if (line[0] == '#') {
            const size_t at = line.find("normFactor");
            if (at == std::string::npos) continue;
            const size_t comma = line.find(',');
            // 10 is the length of "normFactor". In "# normFactor =25,unit=kickers" the text from
            // there to the comma is " =25", and what follows the "=" is 25.
            const size_t from = at + 10;
            const size_t to = (comma == std::string::npos) ? line.size() - 1 : comma;
            std::string text = to > from ? line.substr(from, to - from) : std::string();
            const size_t eq = text.find('=');
            text = eq == std::string::npos ? std::string() : text.substr(eq + 1);
            *normFactor = st.StringToDouble(text);
            *hasNormFactor = true;
            std::cout << "# [solveni 190416] normFactor = " << *normFactor << std::endl;
            continue;
        }
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue;
        entries->push_back(
            VelkarisBackGroundEntry(st.StringToUInt4(line.substr(0, comma)), st.StringToDouble(line.substr(comma + 1))));
    }
    return 0;
}

bool VelkarisWriteBackGroundListXml(const std::string& path, bool quiet, Int4 kickers,
                                    const std::vector<Double>& rates) {
    BoostXmlParser parser;
    parser.SetQuiet(quiet);
    if (!parser.CreateNewTree(kKey)) return false;
    char k[32];
    std::snprintf(k, sizeof(k), "%d", kickers);
    if (!parser.AddElement(kKey, kNorm, k)) return false;
    boost::property_tree::ptree* root = parser.PutNode(kKey, kRoot, "");
    if (root == NULL) return false;
    // Appended straight to the root: a path that selects by attribute would
    // search every earlier entry for each new one.
    for (size_t i = 0; i < rates.size(); ++i) {
        // add_child returns a reference to the stored child, so the pixel id set next lands in the
        // tree itself and not in a copy.
        boost::property_tree::ptree& e = root->add_child(kEntry, boost::property_tree::ptree(Printf("%f", rates[i])));
        e.put(boost::property_tree::ptree::path_type(std::string("<xmlattr>/") + kPixelId, '/'),
              std::to_string(static_cast<unsigned long long>(i)));
    }
    try {
        return parser.Save(kKey, path);
    } catch (const std::exception&) {
        return false;
    }
}

bool VelkarisWriteBackGroundListText(const std::string& path, const std::vector<UInt4>& runNumbers, Int4 kickers,
                                     std::pair<Double, Double> tofRange, const std::vector<Double>& rates) {
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << "# RunNo = ";
    for (size_t i = 0; i < runNumbers.size(); ++i) out << runNumbers[i] << ",";
    out << "\n";
    out << "# normFactor =" << kickers << ",unit=kickers\n";
    out << "# TOF range =" << tofRange.first << "-" << tofRange.second << "\n";
    out << "# pixelId, background intensity [/micro-sec]\n";
    for (size_t i = 0; i < rates.size(); ++i) out << i << ", " << Printf("%.9e", rates[i]) << "\n";
    // Write errors may show only when the buffer is emptied, so the flush must come before the
    // stream state is returned.
    out.flush();
    return static_cast<bool>(out);
}
