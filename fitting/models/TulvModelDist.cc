/*
 * Evaluates size-distribution densities and finds the interval around the centre where a density
 * reaches a threshold. The kind selects the formula and also the XML layout: a plain value sits on
 * the node itself, a distribution in two child elements. The parameters belong to the model's set
 * and are released through it on destruction, so the model must outlive this object.
 */
#include "fitting/models/TulvModelDist.hh"

#include "fitting/models/OptrellMxml.hh"

#include <gsl/gsl_sf_gamma.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// Both tables are indexed by kind, so their order must follow the enum. GetAttr writes a name from
// kNames, and SetAttr recognises it by its first three letters in lower case.
const char* const kNames[7] = {"", "Gate", "Lorenz", "Gaussian", "Cosine", "Log_normal", "Schulz"};
const char* const kKeys[7] = {"non", "gat", "lor", "gau", "cos", "log", "sch"};

// Bounds on the search steps where the density never crosses the threshold
// (still above it at zero, or a flat tail).
const int kMaxExpand = 2000;
const int kMaxRefine = 200;
const Double kTol = 1e-5;

}  // namespace

TulvModelDist::TulvModelDist(TulvModel* m) : model(m), kind(NONE), param1(nullptr), param2(nullptr) {
    if (m == nullptr) throw std::invalid_argument("TulvModelDist::TulvModelDist(TulvModel*): no model");
    param1 = model->GetParamSet()->NewParam();
}

TulvModelDist::~TulvModelDist() {
    model->GetParamSet()->DeleteParam(param1);
    model->GetParamSet()->DeleteParam(param2);
}

void TulvModelDist::SetKind(Int4 k) {
    // An out-of-range kind becomes NONE. Going back to NONE keeps param2 and its value.
    kind = (k >= NONE && k <= SCHULZ) ? k : NONE;
    if (param1 == nullptr) param1 = model->GetParamSet()->NewParam();
    if (kind != NONE && param2 == nullptr) param2 = model->GetParamSet()->NewParam();
}

Double TulvModelDist::ValueAt(Double x) const {
    const Double c = param1 ? param1->GetVal() : 0.0;
    const Double w = param2 ? param2->GetVal() : 0.0;
    switch (kind) {
    case NONE: return 1.0;
    // The height makes the area 1: centre 10 and half-width 2 give 0.25 from 8 to 12.
    case GATE: return (x >= c - w && x <= c + w) ? 1.0 / (2.0 * w) : 0.0;
    case LORENZ: return (w / M_PI) / ((x - c) * (x - c) + w * w);
    case GAUSSIAN: return std::exp(-(x - c) * (x - c) / (2.0 * w * w)) / (w * 2.5066282746310002);
    case COSINE: {
        const Double u = (x - c) / w;
        // The density falls to zero at c - pi*w and c + pi*w, so the cut-off leaves no jump.
        return std::fabs(u) <= M_PI ? (std::cos(u) + 1.0) / (2.0 * M_PI * w) : 0.0;
    }
    case LOG_NORMAL: {
        // Defined on positive sizes only.
        if (!(x > 0.0)) return 0.0;
        // Here w is a ratio, not a width in x; it must be above 1 for the density to be positive.
        const Double s = std::log(w);
        const Double d = std::log(x) - std::log(c);
        return std::exp(-d * d / (2.0 * s * s)) / (x * 2.5066282746310002 * s);
    }
    case SCHULZ: {
        if (!(x > 0.0)) return 0.0;
        // The second parameter is a shape here, and a larger one narrows the peak. With z = 0 the
        // density is exp(-x/c)/c.
        const Double z = w;
        return std::pow(x / c, z) * std::pow(z + 1.0, z + 1.0) * std::exp(-(z + 1.0) * x / c) /
               (c * gsl_sf_gamma(z + 1.0));
    }
    default: return 0.0;
    }
}

std::pair<Double, Double> TulvModelDist::GetDefaultRange(Double t) const {
    const Double th = t > 0.0 ? t : 0.01;
    const Double p1 = param1 ? param1->GetVal() : 0.0;
    const Double p2 = param2 ? param2->GetVal() : 0.0;
    if (kind == NONE) return {p1, p1};
    if (kind == GATE) return {p1 - p2, p1 + p2};
    const Double fc = ValueAt(p1);
    // A peak below the threshold, or a NaN density, gives a range of one point.
    if (!(fc >= th)) return {p1, p1};

    // False position between an end below the threshold and one at or above it.
    auto refine = [&](Double below, Double above) {
        Double fb = ValueAt(below), fa = ValueAt(above);
        Double x = below, prev = above;
        for (int i = 0; i < kMaxRefine; ++i) {
            if (fa == fb) break;
            // Linear interpolation to the threshold: ends 0 and 10 with densities 0 and 0.4 and th
            // = 0.1 give x = 2.5. The ends stay on opposite sides of th, which keeps the crossing
            // between them.
            x = ((fa - th) * below + above * (th - fb)) / (fa - fb);
            const Double fx = ValueAt(x);
            if (fx > th) {
                above = x;
                fa = fx;
            } else {
                below = x;
                fb = fx;
            }
            if (std::fabs(x - prev) < kTol || std::fabs(above - below) < kTol) break;
            prev = x;
        }
        return x;
    };

    // The lower end starts one param2 below the centre and shrinks towards zero until its density
    // drops under th. For a Gaussian with centre 10, width 2 and th = 0.1 it goes from 8 to 7.2,
    // and refine then settles near 7.65. The upper end grows from 12 to 13.2 and settles near
    // 12.35.
    Double a = p1 - p2;
    if (a < 0.0) a = p1 / 2.0;
    int n = 0;
    while (ValueAt(a) >= th && n++ < kMaxExpand) a *= 0.9;
    const Double low = ValueAt(a) >= th ? a : refine(a, p1);

    Double e = p1 + p2;
    n = 0;
    while (ValueAt(e) >= th && n++ < kMaxExpand) e *= 1.1;
    const Double high = ValueAt(e) >= th ? e : refine(e, p1);
    return {low, high};
}

void TulvModelDist::SetAttr(mxml_node_t* node) {
    if (node == nullptr) return;
    Int4 k = NONE;
    const char* d = mxmlElementGetAttr(node, "distribution");
    if (d != nullptr && std::strlen(d) >= 3) {
        const char key[4] = {static_cast<char>(std::tolower(static_cast<unsigned char>(d[0]))),
                             static_cast<char>(std::tolower(static_cast<unsigned char>(d[1]))),
                             static_cast<char>(std::tolower(static_cast<unsigned char>(d[2]))), 0};
        for (Int4 i = 0; i < 7; ++i)
            if (std::strcmp(key, kKeys[i]) == 0) k = i;
    }
    kind = k;
    if (param1 == nullptr) param1 = model->GetParamSet()->NewParam();
    // Without a known distribution the node's own attributes describe the single value.
    if (kind == NONE) {
        param1->SetXML(node);
        return;
    }
    if (mxml_node_t* c = OptrellMxml::FindElement(node, node, "param1")) {
        param1->SetXML(c);
    } else {
        std::printf("param1 is not given for distributable.\n");
        std::fflush(stdout);
    }
    if (param2 == nullptr) param2 = model->GetParamSet()->NewParam();
    if (mxml_node_t* c = OptrellMxml::FindElement(node, node, "param2")) {
        param2->SetXML(c);
    } else {
        std::printf("param2 is not given for distributable.\n");
        std::fflush(stdout);
    }
}

void TulvModelDist::GetAttr(mxml_node_t* node) {
    if (node == nullptr) return;
    if (kind == NONE) {
        if (param1) param1->GetXML(node);
        return;
    }
    mxmlElementSetAttr(node, "distribution", kNames[kind]);
    const char* names[2] = {"param1", "param2"};
    TulvModelParam* ps[2] = {param1, param2};
    for (int i = 0; i < 2; ++i) {
        if (ps[i] == nullptr) continue;
        // An existing child is reused, so writing to the same node again does not add a second
        // one.
        mxml_node_t* c = OptrellMxml::FindElement(node, node, names[i]);
        if (c == nullptr) c = mxmlNewElement(node, names[i]);
        ps[i]->GetXML(c);
    }
}
