// Text of the inline data lines sent to gnuplot: reals in "%f", indices in
// "%u", separated by one blank. Shared by the container viewer and the
// online histogram plots.
#ifndef YXA_YXAPLOTLINES_HH
#define YXA_YXAPLOTLINES_HH

#include "core/StringTools.hh"

#include <string>
#include <vector>

namespace yxa_plot {

class Lines {
public:
    explicit Lines(StringTools& st) : st_(st) {}
    void Text(const char* t) {
        s_ += t;
        s_ += '\n';
    }
    void Reals(Double a, Double b) {
        s_ += st_.DoubleToString(a) + ' ' + st_.DoubleToString(b) + '\n';
    }
    void Reals(Double a, Double b, Double c) {
        s_ += st_.DoubleToString(a) + ' ' + st_.DoubleToString(b) + ' ' + st_.DoubleToString(c) + '\n';
    }
    void Real(Double a) { s_ += st_.DoubleToString(a) + '\n'; }
    // One row of cells from (k, row) to (k + 1, row + 1), each of one value.
    void Cells(const std::vector<Double>& v, UInt4 row) {
        for (UInt4 edge = row; edge <= row + 1; ++edge) {
            const std::string y = ' ' + st_.UInt4ToString(edge) + ' ';
            for (UInt4 k = 0; k < v.size(); ++k) {
                const std::string val = st_.DoubleToString(v[k]);
                s_ += st_.UInt4ToString(k) + y + val + '\n';
                s_ += st_.UInt4ToString(k + 1) + y + val + '\n';
            }
            s_ += '\n';
        }
    }
    const std::string& Str() const { return s_; }

private:
    StringTools& st_;
    std::string s_;
};

}  // namespace yxa_plot

#endif
