// One peak found in a spectrum: its kind, position, height, width and the
// bounds of the region it occupies. A plain value, copied freely.
#ifndef OPTRELL_TULVPEAK_HH
#define OPTRELL_TULVPEAK_HH

#include "core/KoltaTypes.hh"

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

enum peakTypeID { UNKNOWN_PEAK_TYPE_ID = 0, PEAK_ID = 1, SHOLDER_I_ID = 2, SHOLDER_D_ID = 3 };

typedef struct _peakType {
    peakTypeID id;
    std::string symbol;
} TulvPeakType;

extern const TulvPeakType UNKNOWN_PEAK_TYPE;
extern const TulvPeakType PEAK;
extern const TulvPeakType SHOLDER_I;
extern const TulvPeakType SHOLDER_D;

class TulvPeak {
public:
    static const UInt4 shortSize;
    static const UInt4 fullSize;

    TulvPeak();
    TulvPeak(TulvPeakType const type, Double position, Double height, Double width, Double lower, Double upper);
    TulvPeak(const TulvPeak& other) = default;
    TulvPeak& operator=(const TulvPeak& other) = default;

    void set(TulvPeakType const type, Double position, Double height, Double width, Double lower, Double upper);

    TulvPeakType getType() const { return type; }
    Double getPosition() const { return position; }
    Double getHeight() const { return height; }
    Double getWidth() const { return width; }
    Double getLowerBound() const { return lowerBound; }
    Double getUpperBound() const { return upperBound; }

    // {height, position, width}
    std::vector<Double> toVector() const;
    // {height, position, width, lower bound, upper bound, kind id}
    std::vector<Double> toFullVector() const;

    static void title();
    static void title(FILE* fp);
    static void title(std::ostream* os);
    void dump() const;
    void dump(FILE* fp) const;
    void dump(std::ostream* os) const;

private:
    TulvPeakType type;
    Double position;
    Double height;
    Double width;
    Double lowerBound;
    Double upperBound;
};

#endif
