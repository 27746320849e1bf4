// Reduces a converted small-angle matrix ("Lamb", "Qx", "Qy", "Qz", pixel
// angles) to I(Q): every unmasked bin of every pixel in one of the angular
// sectors, inside its bank's wavelength range and accepted by the Q-lambda
// windows, is averaged at its |Q| into the histogram of its bank; target
// banks share one histogram. Output i (OperatorBase) is the I(Q) of
// histogram i.
//
// The matrix is borrowed (the operator's first input); histograms and their
// edge arrays are owned and freed with the object or the next SetQRange.
#ifndef SANSRED_SECTORAVERAGEBYANGLE_HH
#define SANSRED_SECTORAVERAGEBYANGLE_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerMatrix.hh"
#include "core/GslHistogram.hh"
#include "core/OperatorBase.hh"

#include <string>
#include <vector>

class SectorAverageByAngle : public OperatorBase<ElementContainerMatrix, ElementContainer> {
public:
    SectorAverageByAngle();
    explicit SectorAverageByAngle(ElementContainerMatrix* ecm);
    ~SectorAverageByAngle();

    void SetECM(ElementContainerMatrix* ecm);

    void SetTargetBank(Int4 bank);
    void SetTargetBank(std::vector<Int4> banks);
    void AddTargetBank(Int4 bank);

    void AddSectAngle(Double azFrom, Double azTo, Double polFrom = 0.0, Double polTo = 0.0);
    void SetSectAngles(std::vector<Double> sects);
    void AddSectByAzimAngleOnSAbank(Double azFrom, Double azTo, Double polFrom = 0.0, Double polTo = 0.0);
    void SetSectByAzimAngleOnSAbank(std::vector<Double> sects);
    void RemoveSector(UInt4 index);
    void ClearAllSectors() { _Sectors.clear(); }
    void ShowSectors();

    void SetLambdaRange(Double lmin, Double lmax, Int4 bank = -1);

    void SetQRange(UInt4 binType, Double qmin, Double qmax, Double dq, Int4 bank = -1);
    void SetQRange(UInt4 binType, std::vector<Double> params, Int4 bank = -1);
    void SetQRange(std::vector<Double> edges, Int4 bank = -1);
    void _MakeQHistogram(std::vector<Double> edges, Int4 bank = -1);

    // Q-lambda acceptance windows: one global table, one table per bank.
    void AddQLambdaRangeToIq(Double lambda, Double qmin, Double qmax);
    void AddQLambdaRangeToIq(UInt4 bank, Double lambda, Double qmin, Double qmax);
    void ClearQLambdaRangeToIq() { _QLambGlobal.clear(); }
    void ClearQLimRangeToIqOfBanks(UInt4 bank);
    void ClearQLimRangeToIqOfBanks() { _QLambBanks.clear(); }
    void ShowQLambdaRangeToIq();
    Bool isInQLambdaToIq(Double lambda, Double q) const;
    Bool isInQLambdaToIq(UInt4 bank, Double lambda, Double q) const;
    std::vector<Double> _getLinearApproximationQLamb(Double lambda, UInt4 i) const;
    std::vector<Double> _getLinearApproximationQLamb(UInt4 bank, Double lambda, UInt4 i) const;

    // False without a matrix, and when no pixel could be averaged for want
    // of data (no Q bins for its bank, no "BANKIDLIST", a vector or angle
    // missing in every pixel): one error line then names what is missing.
    // Pixels all masked or outside the sectors give empty outputs and true.
    Bool Execute();
    void Increment(ElementContainer* ec, Int4 bank, UInt4 thread, Bool debug = false);

    ElementContainer PutIq(Int4 bank = -1);
    ElementContainer PutAverage();
    UInt4 PutNumOfIq() const { return _NumOfBanks; }

#ifndef SWIG
    struct QLamb {
        Double lambda, qmin, qmax;
    };
#endif

private:
#ifndef SWIG
    typedef std::vector<QLamb> QLambTable;
    static std::vector<Double> _Window(const QLambTable& t, Double lambda, UInt4 i, Bool zeroCloses);
    static Bool _Accepts(const QLambTable& t, Double lambda, Double q, Bool zeroCloses);
    static void _Insert(QLambTable& t, Double lambda, Double qmin, Double qmax);
#endif
    // What became of one pixel: its bins were taken (averaged), or why not.
    // missing: the key the pixel lacks, for kMissing.
    enum PixelFate { kAveraged, kNoBank, kOutside, kMissing, kShort };
    PixelFate _Add(ElementContainer* ec, Int4 bank, UInt4 thread, Bool debug, const char** missing);
    Bool _HasHistogram(Int4 bank) const;
    Bool _InSector(Double azim, Double polar) const;
    Bool _IsListedBank(Int4 bank) const;
    void _FreeHistograms();
    void _NewHistogram(size_t h, const std::vector<Double>& edges);
    Bool _CheckQParams(UInt4 binType, Double d, const char* what);

    std::vector<std::vector<Double> > _Sectors;
    std::vector<std::pair<Double, Double> > _LambRanges;
    std::vector<Int4> _TargetBanks;
    std::vector<Int4> _SABanks;
    UInt4 _NumOfBanks;
    std::vector<Int4> _BankIds;
    std::vector<Int4> _HistIndex;
    std::vector<std::string> _BankNames;
    std::vector<std::vector<Double>*> _Edges;  // one per histogram number, shared by its three sums
#ifndef SWIG
    QLambTable _QLambGlobal;
    std::vector<QLambTable> _QLambBanks;
#endif
    std::string _MessageTag;
    std::vector<GslHistogram*> _SumI;
    std::vector<GslHistogram*> _SumE2;
    std::vector<GslHistogram*> _SumN;

    SectorAverageByAngle(const SectorAverageByAngle&);
    SectorAverageByAngle& operator=(const SectorAverageByAngle&);
};

#endif
