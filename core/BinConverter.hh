// Brings two histograms on different bin grids onto one common grid, so that
// they can be combined bin by bin. The common grid is made of the boundaries
// of one of the two grids inside the range both cover (the one with fewer
// boundaries there; the left one on a tie), closed by the ends of that range
// where the grid stops short of them, so the common grid spans the whole
// range both cover; both histograms are re-binned onto it with
// content-conserving DoubleBinArrange objects.
//
// The converter copies the left histogram and only borrows the right one,
// which must outlive it. After prepare() returned 1, `NewBin` holds the common
// boundaries and `al`, `ar` the left and right histograms on them; all three
// stay owned by the converter. Used once per operation, never copied.
#ifndef KOLTA_BINCONVERTER_HH
#define KOLTA_BINCONVERTER_HH

#include "core/DoubleBinArrange.hh"
#include "core/KoltaTypes.hh"

#include <vector>

class BinConverter {
public:
    BinConverter(std::vector<Double>& LX, std::vector<Double>& LY, std::vector<Double>& LE,
                 const std::vector<Double>* RX, const std::vector<Double>* RY, const std::vector<Double>* RE);
    ~BinConverter();
    BinConverter(const BinConverter&) = delete;
    BinConverter& operator=(const BinConverter&) = delete;

    // 1 on success, -1 (with a report) when no common grid can be made or a
    // histogram's vectors are too short for its grid.
    Int4 prepare();

private:
    std::vector<Double> _LX;
    std::vector<Double> _LY;
    std::vector<Double> _LE;
    const std::vector<Double>* _RX;
    const std::vector<Double>* _RY;
    const std::vector<Double>* _RE;
    std::vector<Double>* _LXInRange;
    std::vector<Double>* _RXInRange;

public:
    DoubleBinArrange* al;
    DoubleBinArrange* ar;
    std::vector<Double>* NewBin;
};

#endif
