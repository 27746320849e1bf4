// The measured resolution a convolved model function folds its shape with:
// bin edges ResX and bin weights ResY (weight i belongs to the bin from edge i
// to edge i+1; the weights need not be normalised). Filled from a histogram,
// from the resolution text file, or assigned directly.
#ifndef OPTRELL_TULVFUNCCONV_HH
#define OPTRELL_TULVFUNCCONV_HH

#include "core/ElementContainer.hh"
#include "core/KoltaTypes.hh"

#include <string>
#include <vector>

class TulvFuncConv {
public:
    std::vector<Double> ResX;
    std::vector<Double> ResY;

    // Used when $OPTRELL_RESOLUTION_FILE is unset or empty.
    static const std::string DEFAULT_RESOLUTION_FILE;

    TulvFuncConv() {}
    ~TulvFuncConv() {}

    void SetResolutionEC(ElementContainer ec);
    void ReadResolutionFile();
    std::vector<Double> ResolTestXbin(Double start, Double end, Double step);
    std::vector<Double> ResolTestYbin(Double start, Double end, Double step, Double decay);

    // The file ReadResolutionFile reads now (the setting is read on every call).
    static std::string ResolutionFilePath();
    // Replaces ResX and ResY from the text of a resolution file.
    void ParseResolutionText(const std::string& text);
};

#endif
