/*
 * Reads, writes and samples a distribution made of one component or two. SetAttr decides between
 * the forms and passes each component its own node, and GetAttr writes the same structure back.
 * GetWeight turns the components into a list of positions and weights for the current ndiv. The
 * components release their parameters through the model, so this object must be destroyed before
 * the model is.
 */
#include "fitting/models/TulvModelDistribution.hh"

#include "fitting/models/OptrellMxml.hh"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

TulvModelDistribution::TulvModelDistribution(TulvModel* m)
    : model(m), bimodal(false), ndiv(1), first(nullptr), second(nullptr) {
    if (m == nullptr)
        throw std::invalid_argument("TulvModelDistribution::TulvModelDistribution(TulvModel*): no model");
}

TulvModelDistribution::~TulvModelDistribution() {
    delete first;
    delete second;
}

TulvModelDist* TulvModelDistribution::NewFirst() {
    if (first == nullptr) first = new TulvModelDist(model);
    return first;
}

TulvModelDist* TulvModelDistribution::NewSecond() {
    if (second == nullptr) second = new TulvModelDist(model);
    return second;
}

void TulvModelDistribution::SetAttr(mxml_node_t* node) {
    if (node == nullptr) return;
    const char* d = mxmlElementGetAttr(node, "distribution");
    // Only the first two letters count, in either case, so "bimodal" and "Bi-modal" both select
    // the pair.
    if (d != nullptr && std::strlen(d) >= 2 && std::tolower(static_cast<unsigned char>(d[0])) == 'b' &&
        std::tolower(static_cast<unsigned char>(d[1])) == 'i') {
        mxml_node_t* e1 = OptrellMxml::FindElement(node, node, "Distribution");
        if (e1 == nullptr) {
            std::printf("Error: Not found 1st \"Distribution\" element for bi-modal distribution\n");
            std::fflush(stdout);
            return;
        }
        // Starting from e1 with node as the limit finds the next match after the first.
        mxml_node_t* e2 = OptrellMxml::FindElement(e1, node, "Distribution");
        if (e2 == nullptr) {
            std::printf("Error: Not found 2nd \"Distribution\" element for bi-modal distribution\n");
            std::fflush(stdout);
            return;
        }
        // Both elements are known to exist by now; the earlier returns leave the previous state
        // untouched.
        bimodal = true;
        NewFirst()->SetAttr(e1);
        NewSecond()->SetAttr(e2);
        if (const char* n = mxmlElementGetAttr(node, "ndiv")) {
            ndiv = std::atoi(n);
            // The value 1 is reported but kept, and GetWeight then yields a single point.
            if (ndiv == 1) {
                std::printf("Error: ndiv=1 is not adequate for bi-modal distribution\n");
                std::fflush(stdout);
            }
        }
        return;
    }
    // The single form does not read ndiv, which keeps the value it had. A second component left
    // from before is kept too, but is ignored while bimodal is false.
    bimodal = false;
    NewFirst()->SetAttr(node);
}

void TulvModelDistribution::GetAttr(mxml_node_t* node) {
    if (node == nullptr || first == nullptr) return;
    if (!bimodal || second == nullptr) {
        first->GetAttr(node);
        return;
    }
    mxmlElementSetAttr(node, "distribution", "bimodal");
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", ndiv);
    mxmlElementSetAttr(node, "ndiv", buf);
    // The order matters, because SetAttr takes the first Distribution element it meets as the
    // first component.
    first->GetAttr(mxmlNewElement(node, "Distribution"));
    second->GetAttr(mxmlNewElement(node, "Distribution"));
}

std::vector<std::pair<Double, Double> > TulvModelDistribution::GetWeight() const {
    std::vector<std::pair<Double, Double> > out;
    if (first == nullptr) return out;
    const Int4 N = ndiv > 1 ? ndiv : 1;
    // The threshold for the range falls as the grid gets finer, so more points also reach further
    // into the tails: 5 points give 0.2, 50 give 0.02.
    const Double t = 1.0 / N;
    std::pair<Double, Double> r = first->GetDefaultRange(t);
    const bool both = bimodal && second != nullptr;
    if (both) {
        const std::pair<Double, Double> r2 = second->GetDefaultRange(t);
        // The grid has to cover both components, so it spans from the lower start to the higher
        // end.
        r.first = std::min(r.first, r2.first);
        r.second = std::max(r.second, r2.second);
    }
    // Weights are plain density sums and are not normalised to a total of 1.
    auto weight = [&](Double x) { return first->ValueAt(x) + (both ? second->ValueAt(x) : 0.0); };
    if (ndiv < 2) {
        const Double x = (r.first + r.second) / 2.0;
        out.emplace_back(x, weight(x));
        return out;
    }
    out.reserve(static_cast<size_t>(N));
    for (Int4 k = 0; k < N; ++k) {
        // Both ends are included: 5 points over 8 to 12 fall on 8, 9, 10, 11 and 12. N is at least
        // 2 here, so the divisor is not zero.
        const Double x = r.first + k * (r.second - r.first) / (N - 1);
        out.emplace_back(x, weight(x));
    }
    return out;
}
