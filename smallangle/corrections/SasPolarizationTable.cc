/*
 * Reads comma-separated table lines into two parallel columns and looks values up between
 * neighbouring rows. A load goes from the file search through the line reader, which splits each
 * line into fields and keeps the first two; the lookup then works on the caller's columns, so
 * nothing is held here between calls. The matrix helpers walk arrays and pixels with NULL checks,
 * and the vector lookup joins both halves by running over the first pixel's wavelengths.
 */
#include "smallangle/corrections/SasPolarizationTable.hh"

#include "reduction/environment/VelkarisFileSearch.hh"
#include "reduction/environment/VelkarisLogger.hh"

#include <cstdlib>
#include <fstream>

namespace {

// Fields between commas with blanks, tabs and line ends left out; empty
// fields dropped.
std::vector<std::string> Fields(const std::string& line) {
    // Dropping an empty field moves the later ones left: "4.0, 0.98,,0.01" gives the three fields
    // 4.0, 0.98 and 0.01.
    std::vector<std::string> out;
    std::string cur;
    for (char c : line) {
        if (c == ',') {
            if (!cur.empty()) out.push_back(cur);
            cur.clear();
        } else if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            cur += c;
        }
    }
    if (!cur.empty()) out.push_back(cur);
    return out;
}

}  // namespace

void SasReadPolarizationLines(std::istream& in, std::vector<Double>& lambda, std::vector<Double>& pol) {
    lambda.clear();
    pol.clear();
    std::string line;
    while (std::getline(in, line)) {
        // Only a # in the very first column makes a comment line.
        if (!line.empty() && line[0] == '#') continue;
        const std::vector<std::string> f = Fields(line);
        // The third field must be present for a row to count, though its value is not stored.
        if (f.size() < 3) continue;
        lambda.push_back(std::atof(f[0].c_str()));
        pol.push_back(std::atof(f[1].c_str()));
    }
}

bool SasSetPolarizationTable(const std::string& prefix, const std::string& fileName, std::vector<Double>& lambda,
                             std::vector<Double>& pol) {
    const std::string path = FindParamFilePath(fileName, "");
    if (path.empty()) {
        VelkarisError(prefix + "SetPolarizationTable >> No such file (" + fileName + ")");
        return false;
    }
    std::ifstream in(path.c_str());
    if (!in.is_open()) {
        VelkarisError(prefix + "SetPolarizationTable >> Failed to open file (" + fileName + ")");
        return false;
    }
    // The columns are cleared only in here, after both failure returns, which is what keeps the
    // old table on failure. A file without a usable row still returns true and leaves an empty
    // table.
    SasReadPolarizationLines(in, lambda, pol);
    return true;
}

Double SasPolarizationAt(const std::vector<Double>& lambda, const std::vector<Double>& pol, Double x) {
    const size_t n = std::min(lambda.size(), pol.size());
    if (n < 2) return 0.0;
    for (size_t k = 1; k < n; ++k) {
        // Rows must ascend in wavelength, since a descending pair never encloses x. With rows (2,
        // 0.9) and (4, 0.8), x = 3 gives 0.9 - 0.1 * 1 / 2 = 0.85. Both ends are inclusive, and a
        // NaN fails both comparisons and falls through to 0.
        if (lambda[k - 1] <= x && x <= lambda[k]) {
            const Double w = lambda[k] - lambda[k - 1];
            // A repeated wavelength is a step, not a 0/0.
            if (w == 0.0) return pol[k - 1];
            return pol[k - 1] + (pol[k] - pol[k - 1]) * (x - lambda[k - 1]) / w;
        }
    }
    return 0.0;
}

ElementContainer* SasFirstPixel(ElementContainerMatrix* ecm) {
    if (ecm == NULL || ecm->PutSize() == 0) return NULL;
    ElementContainerArray* a = ecm->PutPointer(0);
    // Only array 0 is looked at, so an empty first array gives NULL even if later arrays hold
    // pixels.
    if (a == NULL || a->PutSize() == 0) return NULL;
    return a->PutPointer(0);
}

std::vector<Double> SasPolarizationVector(ElementContainerMatrix* ecm, const std::vector<Double>& lambda,
                                          const std::vector<Double>& pol) {
    std::vector<Double> out;
    ElementContainer* ec = SasFirstPixel(ecm);
    if (ec == NULL) return out;
    const std::vector<Double>* lamb = ec->PutP("Lamb");
    if (lamb == NULL) return out;
    out.resize(lamb->size());
    for (size_t i = 0; i < lamb->size(); ++i) out[i] = SasPolarizationAt(lambda, pol, (*lamb)[i]);
    return out;
}

bool SasSameStructure(ElementContainerMatrix* a, ElementContainerMatrix* b) {
    if (a == NULL || b == NULL || a->PutSize() != b->PutSize()) return false;
    for (UInt4 i = 0; i < a->PutSize(); ++i) {
        ElementContainerArray* x = a->PutPointer(i);
        ElementContainerArray* y = b->PutPointer(i);
        if (x == NULL || y == NULL || x->PutSize() != y->PutSize()) return false;
        for (UInt4 j = 0; j < x->PutSize(); ++j) {
            ElementContainer* p = x->PutPointer(j);
            ElementContainer* q = y->PutPointer(j);
            if (p == NULL || q == NULL) return false;
            // Each pixel is read through its own keys, so the two matrices may name their vectors
            // differently. The x vectors are not compared.
            const std::vector<Double>* py = p->PutP(p->PutYKey());
            const std::vector<Double>* pe = p->PutP(p->PutEKey());
            const std::vector<Double>* qy = q->PutP(q->PutYKey());
            const std::vector<Double>* qe = q->PutP(q->PutEKey());
            if (py == NULL || pe == NULL || qy == NULL || qe == NULL) return false;
            // Y and E must also match each other in length, so that one index can run over all
            // four vectors.
            if (py->size() != qy->size() || pe->size() != qe->size() || pe->size() != py->size()) return false;
        }
    }
    return true;
}
