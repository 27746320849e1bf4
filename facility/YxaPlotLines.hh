// Text of the inline data lines sent to gnuplot: reals in "%f", indices in
// "%u", separated by one blank. Shared by the container viewer and the
// online histogram plots.
#ifndef YXA_YXAPLOTLINES_HH
#define YXA_YXAPLOTLINES_HH

#include "core/StringTools.hh"

#include <string>
#include <vector>

namespace yxa_plot {

// A gnuplot string literal of text: in single quotes, where gnuplot
// substitutes nothing, with a quote doubled and line ends made blanks, so
// that a key read from a file cannot end the command or start another.
inline std::string Quoted(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') {
            q += "''";
        } else if (c == '\n' || c == '\r' || c == '\0') {
            q += ' ';
        } else {
            q += c;
        }
    }
    return q + "'";
}

// "name (unit)", the name alone where the unit is not known.
inline std::string Label(const std::string& name, const std::string& unit) {
    if (unit.empty() || unit == "None" || unit == "NoKey") return name;
    return name + " (" + unit + ")";
}

// "set xlabel '...'" for axis "x"; an empty label unsets it, so that a
// label of an earlier plot is not left on this one.
inline std::string AxisLabel(const std::string& axis, const std::string& label) {
    if (label.empty()) return "unset " + axis + "label";
    return "set " + axis + "label " + Quoted(label);
}

// " title '...'" of a drawn line, " notitle" without a name: gnuplot
// would otherwise show the data source "'-'" in the key.
inline std::string Title(const std::string& name) {
    return name.empty() ? std::string(" notitle") : " title " + Quoted(name);
}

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
