/*
 * Holds one model parameter with its limits and its link to a fit variable, and converts between
 * the two. The model value is the fit value times scale and multiplier, plus an offset, and
 * SetFitVal goes through SetVal so that active limits apply. SetXML and GetXML exchange the same
 * attributes; what is absent on reading keeps its current value.
 */
#include "fitting/models/TulvModelParam.hh"

#include <cstdio>
#include <cstdlib>
#include <limits>

TulvModelParam::TulvModelParam()
    : name(), fitFlag(false), limitUpperFlag(false), limitLowerFlag(false), value(0.0),
      upperValue(std::numeric_limits<Double>::max()), lowerValue(-std::numeric_limits<Double>::max()), scale(1.0),
      fitID(0), fitMul(1.0), fitAdd(0.0) {}

TulvModelParam::TulvModelParam(const std::string& n) : TulvModelParam() { name = n; }

void TulvModelParam::SetVal(Double v) {
    value = v;
    if (limitUpperFlag && value > upperValue) value = upperValue;
    // The lower limit is applied last, so it wins if the two limits cross.
    if (limitLowerFlag && value < lowerValue) value = lowerValue;
}

// The exact inverse of SetFitVal apart from limits: with fitAdd 2, mul() 4 and scale 0.5, a value
// of 10 gives 4, and 4 * 0.5 * 4 + 2 gives 10 again.
Double TulvModelParam::GetFitVal() const { return (value - fitAdd) / mul() / scale; }

void TulvModelParam::SetFitVal(Double f) { SetVal(f * scale * mul() + fitAdd); }

Double TulvModelParam::GetUpperFitVal() const {
    // A negative multiplier reverses the order, so the largest fit value comes from the lower
    // limit. For limits 0 and 10 and a multiplier of -2, the fit range is -5 to 0. The limit flags
    // are not consulted, and scale is taken to be positive.
    const Double b = (fitMul >= 0.0) ? upperValue : lowerValue;
    return (b - fitAdd) / mul() / scale;
}

Double TulvModelParam::GetLowerFitVal() const {
    const Double b = (fitMul >= 0.0) ? lowerValue : upperValue;
    return (b - fitAdd) / mul() / scale;
}

// Only the first letter is tested. A missing attribute or an unknown word leaves the flag as it
// was.
static void readLogical(const char* text, Bool& flag) {
    if (text == nullptr) return;
    if (text[0] == 'Y' || text[0] == 'y') {
        flag = true;
    } else if (text[0] == 'N' || text[0] == 'n') {
        flag = false;
    } else {
        std::printf("unknown keyword for logical value: %s\n", text);
        std::fflush(stdout);
    }
}

void TulvModelParam::SetXML(mxml_node_t* node) {
    if (node == nullptr) return;
    if (const char* v = mxmlElementGetAttr(node, "value")) SetVal(std::atof(v));
    readLogical(mxmlElementGetAttr(node, "fit"), fitFlag);
    readLogical(mxmlElementGetAttr(node, "upper_limit"), limitUpperFlag);
    if (const char* v = mxmlElementGetAttr(node, "upper_value")) upperValue = std::atof(v);
    readLogical(mxmlElementGetAttr(node, "lower_limit"), limitLowerFlag);
    if (const char* v = mxmlElementGetAttr(node, "lower_value")) lowerValue = std::atof(v);
    // Multiplier and offset are read only along with a fit_id, matching GetXML, which writes them
    // only for a nonzero one.
    if (const char* v = mxmlElementGetAttr(node, "fit_id")) {
        fitID = std::atoi(v);
        if (const char* s = mxmlElementGetAttr(node, "fit_scale")) fitMul = std::atof(s);
        if (const char* a = mxmlElementGetAttr(node, "fit_add")) fitAdd = std::atof(a);
    }
}

void TulvModelParam::GetXML(mxml_node_t* node) const {
    if (node == nullptr) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%g", value);
    mxmlElementSetAttr(node, "value", buf);
    mxmlElementSetAttr(node, "fit", fitFlag ? "yes" : "no");
    // Limits and fit links are written only for a fitted parameter.
    if (!fitFlag) return;
    mxmlElementSetAttr(node, "upper_limit", limitUpperFlag ? "yes" : "no");
    if (limitUpperFlag) {
        std::snprintf(buf, sizeof buf, "%g", upperValue);
        mxmlElementSetAttr(node, "upper_value", buf);
    }
    mxmlElementSetAttr(node, "lower_limit", limitLowerFlag ? "yes" : "no");
    if (limitLowerFlag) {
        std::snprintf(buf, sizeof buf, "%g", lowerValue);
        mxmlElementSetAttr(node, "lower_value", buf);
    }
    if (fitID == 0) return;
    std::snprintf(buf, sizeof buf, "%d", fitID);
    mxmlElementSetAttr(node, "fit_id", buf);
    // A multiplier of 1 and an offset of 0 are left out, as a new parameter starts with them.
    if (fitMul != 1.0) {
        std::snprintf(buf, sizeof buf, "%g", fitMul);
        mxmlElementSetAttr(node, "fit_scale", buf);
    }
    if (fitAdd != 0.0) {
        std::snprintf(buf, sizeof buf, "%g", fitAdd);
        mxmlElementSetAttr(node, "fit_add", buf);
    }
}
