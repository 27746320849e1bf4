// One spectrum: named vectors of Double with a unit each, a header, and the
// choice of which vectors are X (bin boundaries or points), Y (intensities)
// and E (errors of Y). X holding one value more than Y and E makes it a
// histogram; equal lengths make it point data. A negative error marks a
// masked bin.
//
// The container owns its vectors, its header and its unit header (one string
// entry per vector key); copies are deep. Pointers from PutP, operator(),
// PutHeaderPointer and PutUnitHeaderPointer are lent: they stay valid while
// the container (and, for vectors, the key) exists.
#ifndef KOLTA_ELEMENTCONTAINER_HH
#define KOLTA_ELEMENTCONTAINER_HH

#include "core/HeaderBase.hh"
#include "core/ArchiveSupport.hh"
#include "core/KoltaTypes.hh"
#include "core/StlMapDouble.hh"

#include <string>
#include <utility>
#include <vector>

#ifndef PyObject_HEAD
struct _object;
typedef _object PyObject;
#endif

class ElementContainer {
public:
    ElementContainer();
    explicit ElementContainer(const HeaderBase& Header);
    ElementContainer(const ElementContainer& ob);
    ElementContainer& operator=(const ElementContainer& ob);
    ~ElementContainer();

    // Adding vectors: a key already stored is refused.
    void Add(std::string Key, std::vector<Double> value, std::string Unit = "None");
    void Add(std::string Key, std::vector<Float> value, std::string Unit = "None");
    void Add(std::string Key, std::vector<UInt4> value, std::string Unit = "None");
    void Add(std::string Key, std::vector<UInt2> value, std::string Unit = "None");
    void Add(std::string Key, const Double* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, const Float* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, const UInt4* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, const UInt2* value, UInt4 size, std::string Unit = "None");
    void Add(std::string Key, PyObject* value, std::string Unit = "None");
    // A vector holding 0, 1, ..., Size-1.
    void AddBlankVector(std::string Key, UInt4 Size = 0, std::string Unit = "None");

    // Keys and shape.
    Bool SetKeys(std::string X, std::string Y, std::string E);
    Bool isHist() const { return HistFlag; }
    const std::string& PutXKey() const { return XKey; }
    const std::string& PutYKey() const { return YKey; }
    const std::string& PutEKey() const { return EKey; }
    Bool RenameKey(std::string OldKey, std::string NewKey);

    // Removing and replacing; either on X, Y or E unassigns all three keys.
    void Remove(std::string Key);
    void Replace(std::string Key, const std::vector<Double>& value);
    void Replace(std::string Key, PyObject* value);

    // Reading vectors (copies unless lent).
    std::vector<Double> PutX() const;
    std::vector<Double> PutY() const;
    std::vector<Double> PutE() const;
    std::vector<Double> Put(std::string Key) const;
    std::vector<Double> Put(UInt4 IndexNumber) const;
    Double Put(std::string Key, UInt4 Index) const;
    std::vector<Double> Find(std::string Key) const { return Put(Key); }
    std::vector<Double> Find(UInt4 IndexNumber) const { return Put(IndexNumber); }
    Double Find(std::string Key, UInt4 Index) const;
    std::vector<Double>* PutP(std::string Key) { return ElementContainerData.PutPointer(Key); }
    std::vector<Double>* operator()(std::string Key) { return ElementContainerData.PutPointer(Key); }
    std::vector<Double>* operator()(UInt4 IndexNumber) { return ElementContainerData.PutPointer(IndexNumber); }
    PyObject* PutList(std::string Key) const;
    PyObject* PutXList() const { return PutList(XKey); }
    PyObject* PutYList() const { return PutList(YKey); }
    PyObject* PutEList() const { return PutList(EKey); }

    UInt4 PutTableSize() const { return ElementContainerData.Size(); }
    UInt4 PutSize() const { return ElementContainerData.Size(); }
    UInt4 PutSize(UInt4 IndexNumber) const;
    UInt4 PutSize(std::string Key) const { return ElementContainerData.Size(Key); }
    Int8 PutIndexNumber(std::string Key) const { return ElementContainerData.PutIndexNumber(Key); }
    UInt4 CheckKey(std::string Key) const { return ElementContainerData.CheckKey(Key); }
    std::string PutName(UInt4 IndexNumber) const;
    std::vector<std::string> PutKeys() const { return ElementContainerData.PutKeyList(); }

    // Mid-points of neighbouring values: bin boundaries to bin centres.
    std::vector<Double> ReduceColumn(std::string Key) const;
    PyObject* ReduceColumnList(std::string Key) const;

    // Changing values.
    void AppendValue(std::string Key, const std::vector<Double>& value);
    void AppendValue(std::string Key, Double value);
    void SetValue(std::string Key, UInt4 Number, Double value);
    void Copy(std::string OldKey, std::string NewKey);
    void Reverse() { ElementContainerData.Reverse(); }

    // Units.
    std::string PutUnit(std::string Key) const;
    void SetUnit(std::string Key, std::string NewUnit);
    void ReSetUnit(std::string key, std::string unit) { UnitHeader->OverWrite(key, unit); }
    void InputUnitHeader(const HeaderBase& uHeader);
    HeaderBase PutUnitHeader() const { return *UnitHeader; }
    HeaderBase* PutUnitHeaderPointer() { return UnitHeader; }

    // Header.
    void InputHeader(const HeaderBase& Header);
    HeaderBase PutHeader() const { return *Header; }
    HeaderBase* PutHeaderPointer() { return Header; }
    void AddToHeader(std::string Key, Int4 value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, Double value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::string value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<Int4> value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<Double> value) { Header->Add(Key, value); }
    void AddToHeader(std::string Key, std::vector<std::string> value) { Header->Add(Key, value); }

    // Arithmetic with a (value, error) pair or a plain number, bin by bin over
    // Y and E; errors combine in quadrature. Scaling by a number scales the
    // errors by its magnitude, so it never masks or unmasks a bin.
    ElementContainer& operator+=(const std::pair<Double, Double>& v);
    ElementContainer& operator-=(const std::pair<Double, Double>& v);
    ElementContainer& operator*=(const std::pair<Double, Double>& v);
    ElementContainer& operator/=(const std::pair<Double, Double>& v);
    ElementContainer& operator+=(Double v);
    ElementContainer& operator-=(Double v);
    ElementContainer& operator*=(Double v);
    ElementContainer& operator/=(Double v);
    ElementContainer operator+(const std::pair<Double, Double>& v) const;
    ElementContainer operator-(const std::pair<Double, Double>& v) const;
    ElementContainer operator*(const std::pair<Double, Double>& v) const;
    ElementContainer operator/(const std::pair<Double, Double>& v) const;
    ElementContainer operator+(Double v) const;
    ElementContainer operator-(Double v) const;
    ElementContainer operator*(Double v) const;
    ElementContainer operator/(Double v) const;

    ElementContainer& MulMySelf(Double d);
    ElementContainer& MulMySelf(Double d, Double e) { return *this *= std::make_pair(d, e); }
    ElementContainer& MulMySelf(const std::pair<Double, Double>& p) { return MulMySelf(p.first, p.second); }
    ElementContainer& PlusMySelf(Double d);
    ElementContainer& PlusMySelf(Double d, Double e) { return *this += std::make_pair(d, e); }
    ElementContainer& PlusMySelf(const std::pair<Double, Double>& p) { return PlusMySelf(p.first, p.second); }
    ElementContainer& PowMySelf(Double d);
    ElementContainer Mul(Double d) const;
    ElementContainer Mul(Double d, Double e) const;
    ElementContainer Mul(const std::pair<Double, Double>& p) const { return Mul(p.first, p.second); }
    ElementContainer Plus(Double d) const;
    ElementContainer Plus(Double d, Double e) const;
    ElementContainer Plus(const std::pair<Double, Double>& p) const { return Plus(p.first, p.second); }
    ElementContainer Pow(Double d) const;

    // ---- arithmetic with another spectrum, masked arithmetic, unit changes
    // Bin by bin with another spectrum. Point data of equal lengths combine
    // element by element; histograms on the same grid (by Compare) combine
    // directly, on different grids after both are carried onto a common grid
    // (the coarser one inside the range both cover). Y and E units combine
    // through ReArrangeUnit. Shapes that fit neither path are reported and
    // leave this spectrum unchanged. In the histogram path a masked bin of
    // either side masks the result bin.
    ElementContainer& operator+=(const ElementContainer& r);
    ElementContainer& operator-=(const ElementContainer& r);
    ElementContainer& operator*=(const ElementContainer& r);
    ElementContainer& operator/=(const ElementContainer& r);
    ElementContainer operator+(const ElementContainer& r) const;
    ElementContainer operator-(const ElementContainer& r) const;
    ElementContainer operator*(const ElementContainer& r) const;
    ElementContainer operator/(const ElementContainer& r) const;

    // Carries this histogram and another (grid, values, errors) onto the grid
    // with fewer boundaries. When the other histogram is the one re-binned,
    // otherY and otherE are pointed at new vectors that the caller deletes.
    void Formatter2(const std::vector<Double>* otherX, const std::vector<Double>*& otherY,
                    const std::vector<Double>*& otherE);

    // Histogram arithmetic that respects masks: a result bin is masked
    // (error -1) when either side's bin is masked; sum, difference and product
    // then take the unmasked side alone. The result lies on the grid of the
    // operand with fewer boundaries; X, Y and E units become "None".
    ElementContainer& MaskedPlus(const ElementContainer& r);
    ElementContainer& MaskedSub(const ElementContainer& r);
    ElementContainer& MaskedMul(const ElementContainer& r);
    ElementContainer& MaskedDiv(const ElementContainer& r);
    // True when either error vector holds a negative value.
    Bool IsMaskData(const std::vector<Double>& e1, const std::vector<Double>* e2) const;

private:
    template <typename Kernel>
    ElementContainer& _Combine(const ElementContainer& r, const char* op);
    template <typename Kernel>
    ElementContainer& _Masked(const ElementContainer& r);

public:

    // ---- re-binning and merging
    // New spectra carrying X, Y and E onto the bin boundaries v (other
    // vectors stay behind); this spectrum is unchanged. ReBin and Binning
    // conserve the content, Averaging takes inverse-variance weighted means.
    // Keys not set give an empty spectrum.
    ElementContainer ReBin(const std::vector<Double>& v) const;
    ElementContainer Binning(const std::vector<Double>& v) const { return ReBin(v); }
    ElementContainer Averaging(const std::vector<Double>& v) const;
    // Every n adjacent bins merged into one (PrepareXbin).
    ElementContainer ReBin(UInt4 n) const { return ReBin(PrepareXbin(n)); }
    ElementContainer Binning(UInt4 n) const { return ReBin(PrepareXbin(n)); }
    ElementContainer Averaging(UInt4 n) const { return Averaging(PrepareXbin(n)); }
    // Onto the boundaries that E stores under Key.
    ElementContainer ReBin(const ElementContainer& E, const std::string& Key) const { return ReBin(E.Put(Key)); }
    ElementContainer Binning(const ElementContainer& E, const std::string& Key) const {
        return Binning(E.Put(Key));
    }
    ElementContainer Averaging(const ElementContainer& E, const std::string& Key) const {
        return Averaging(E.Put(Key));
    }
    // x[0], x[n], x[2n], ... and the last x value when n does not divide
    // the bin count; n = 0 gives the single span x[0] to x[last].
    std::vector<Double> PrepareXbin(UInt4 n) const;
    // Bin-by-bin inverse-variance weighted mean with e, taken to be on the
    // same grid; a bin masked in one spectrum takes the other's bin.
    ElementContainer MergeWithWeight(const ElementContainer& e) const;
    // Histogram to point data (bin centres, intensity per unit x) and back,
    // in place; the boundaries wait under XKey + "_hist" in between.
    void HistToScat();
    void ScatToHist();

private:
    ElementContainer _ReArrange(const std::vector<Double>& v, Bool average, const char* name) const;

public:

    // ---- statistics, dumps, files
    // Sums over the index range [i0, i1), over a whole vector, or of Y. With
    // safesum set the sums are compensated (Kahan). The pair forms carry the
    // quadrature sum of the matching errors.
    Double Sum(std::string key, UInt4 i0, UInt4 i1) const;
    Double Sum(std::string key) const;
    Double Sum() const;
    std::pair<Double, Double> Sum(std::string key, std::string err_key, UInt4 i0, UInt4 i1) const;
    std::pair<Double, Double> Sum(std::string key, std::string err_key) const;
    std::pair<Double, Double> Sum2() const;
    // Value and error of the bins lying wholly inside [ini, fin] of X.
    std::pair<Double, Double> Sum(Double ini, Double fin) const;
    Double Ave(std::string key) const;
    // Error-weighted mean; every error must be non-zero.
    Double Ave(std::string key, std::string err) const;
    Double Min(std::string key) const;
    Double Max(std::string key) const;
    // Area y * |dx| and its error over the bins wholly inside [ini, fin];
    // without limits over the whole X range.
    std::pair<Double, Double> Integrate(Double ini, Double fin) const;
    std::pair<Double, Double> Integrate() const;

    // dumps and merged export
    // Console dumps use the stream's current number format; the list form
    // (PyDump) writes values with "%f" and never shortens them.
    void Dump() const;
    void Dump(UInt4 size) const;
    void DumpValue() const;
    void DumpValue(UInt4 size) const;
    void dump() const { DumpValue(); }
    void DumpFromVectorContainer() const;
    void DumpFromVectorContainer(UInt4 size) const;
    void DumpKey() const;
    PyObject* PyDump() const;
    // A spectrum as plain strings and numbers; BuildElementContainer on an
    // empty container rebuilds it from them (all but safesum).
    std::string PutXYEKeys() const;
    std::string PutMergedKey() const;
    PyObject* PutKeysList() const;
    PyObject* PutHistKeyList() const;
    std::vector<UInt4> PutSizeVector() const;
    std::vector<Double> PutMergedDataVector() const;
    void BuildElementContainer(std::string XYEKeys, std::string MergedKey, std::vector<UInt4> SizeVector,
                               std::vector<Double> MergedDataVector, HeaderBase h, HeaderBase uh);

    // text and binary files
    // Text columns x, y, e: the point form writes bin centres of a histogram,
    // the histogram form its boundaries with the last one alone on the last
    // line. A negative prec means 10 significant digits.
    void SaveTextFile(std::string FileName) { SaveTextFile(FileName, -1, ','); }
    void SaveTextFile(std::string FileName, Int4 prec) { SaveTextFile(FileName, prec, ','); }
    void SaveTextFile(std::string FileName, Char deli) { SaveTextFile(FileName, -1, deli); }
    void SaveTextFile(std::string FileName, Int4 prec, Char deli);
    void SaveHistTextFile(std::string FileName) { SaveHistTextFile(FileName, -1, ','); }
    void SaveHistTextFile(std::string FileName, Int4 prec) { SaveHistTextFile(FileName, prec, ','); }
    void SaveHistTextFile(std::string FileName, Char deli) { SaveHistTextFile(FileName, -1, deli); }
    void SaveHistTextFile(std::string FileName, Int4 prec, Char deli);
    // Adds "x", "y", "e" (X always as bin boundaries) and makes them the keys.
    void LoadTextFile(std::string FileName);
    // One vector as raw 8-byte doubles in the host's byte order.
    void SaveToBinFile(std::string key, std::string FileName);
    void ReadBinFile(std::string FileName, std::string key);

private:
    friend class boost::serialization::access;
    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar& boost::serialization::make_nvp("XKey", XKey);
        ar& boost::serialization::make_nvp("YKey", YKey);
        ar& boost::serialization::make_nvp("EKey", EKey);
        KoltaArchive::Member(ar, "Header", *Header);
        KoltaArchive::Member(ar, "UnitHeader", *UnitHeader);
        KoltaArchive::Member(ar, "ElementContainerData", ElementContainerData);
    }

    void _Add(const std::string& Key, const std::vector<Double>& value, const std::string& Unit);
    void _Add(const std::string& Key, std::vector<Double>&& value, const std::string& Unit);
    Bool _RefuseStored(const std::string& Key) const;
    std::string _UnitText(const std::string& Key) const;
    template <typename Kernel>
    void _EachBin(Kernel kernel);

    StlMapDouble ElementContainerData;
    // The two headers live in the container (a load makes one container per
    // spectrum); the pointers are the ones lent out and always point here.
    HeaderBase _header;
    HeaderBase _unitHeader;
    HeaderBase* Header;
    HeaderBase* UnitHeader;
    std::string XKey;
    std::string YKey;
    std::string EKey;
    Bool HistFlag;

public:
    // Switches the sums of the statistics to compensated summation.
    Bool safesum;

    // file layouts
public:
    // The content of the container group the writer or reader has open.
    void NXwrite(class WriteNeXusFile& w) const;
    void NXread(class ReadNeXusFile& r);
};

// Whether two bin grids count as the same: equal lengths and a linear fit
// of a against b with slope within 1 %, offset below 0.001 and r^2 > 0.999.
Bool Compare(const std::vector<Double>& a, const std::vector<Double>& b);

// The unit of "u1 op u2" for op "+", "-", "*" or "/"; "None" absorbs all.
std::string ReArrangeUnit(const std::string& u1, const std::string& op, const std::string& u2);

#endif
