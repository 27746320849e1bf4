// The spectra of one detector: one ElementContainer per pixel plus the
// detector's own header, held as an owned child list (see NeutronVector.hh
// for ownership, copies and threads). Element access lends; nothing is copied.
#ifndef KOLTA_ELEMENTCONTAINERARRAY_HH
#define KOLTA_ELEMENTCONTAINERARRAY_HH

#include "core/ElementContainer.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"

#include <string>
#include <utility>
#include <vector>

class ElementContainerArray : public NeutronVector<ElementContainer, HeaderBase> {
public:
    typedef NeutronVector<ElementContainer, HeaderBase> Base;

    ElementContainerArray();
    explicit ElementContainerArray(HeaderBase pheader);
    // Also turns a list that an operation of the base returns into an array.
    ElementContainerArray(const Base& ob);
    ElementContainerArray(const ElementContainerArray& ob);
    ~ElementContainerArray();
    ElementContainerArray& operator=(const ElementContainerArray& ob);

    // Spectrum index, then a vector by key or by position in key order;
    // null (with the report of the list or of the spectrum) when not found.
    ElementContainer* operator()(UInt4 index) const { return PutPointer(index); }
    std::vector<Double>* operator()(UInt4 index, std::string key) const;
    std::vector<Double>* operator()(UInt4 index, UInt4 position) const;

    // ---- arithmetic and merging
    // Each spectrum's in-place arithmetic, in order. The plain forms work on
    // a copy and leave this array unchanged; the MySelf forms return it.
    ElementContainerArray Mul(Double d) const;
    ElementContainerArray Mul(Double d, Double e) const;
    ElementContainerArray Mul(const std::pair<Double, Double>& p) const { return Mul(p.first, p.second); }
    ElementContainerArray& MulMySelf(Double d);
    ElementContainerArray& MulMySelf(Double d, Double e);
    ElementContainerArray& MulMySelf(const std::pair<Double, Double>& p) { return MulMySelf(p.first, p.second); }
    ElementContainerArray Plus(Double d) const;
    ElementContainerArray Plus(Double d, Double e) const;
    ElementContainerArray Plus(const std::pair<Double, Double>& p) const { return Plus(p.first, p.second); }
    ElementContainerArray& PlusMySelf(Double d);
    ElementContainerArray& PlusMySelf(Double d, Double e);
    ElementContainerArray& PlusMySelf(const std::pair<Double, Double>& p) { return PlusMySelf(p.first, p.second); }
    ElementContainerArray Pow(Double d) const;
    ElementContainerArray& PowMySelf(Double d);
    // Spectrum i merged with spectrum i of eca by the spectrum's weighted
    // merge, under a copy of this array's header. A spectrum without partner
    // (after the list's out-of-range line) is taken over unmerged.
    ElementContainerArray MergeWithWeight(const ElementContainerArray& eca) const;

    // ---- binary files
    // One raw file of the vector key of every spectrum, in order; the result
    // is the length of each, which ReadBinFile needs back. Reading appends
    // spectra holding only that vector; sizes asking for more values than
    // the file holds are reported and nothing is read.
    std::vector<UInt4> SaveToBinFile(std::string key, std::string FileName);
    PyObject* SaveToBinFilePy(std::string key, std::string FileName);
    void ReadBinFile(std::string FileName, std::vector<UInt4> dimensions, std::string key);
    void ReadBinFile(std::string FileName, PyObject* dimensions, std::string key);

    // ---- error appending
    // An error vector Error beside the vector Counts of every spectrum:
    // sqrt(count), or ErrorValue for a count not above 0.
    void AppendErr(std::string Counts, std::string Error, Double ErrorValue = 0.0);

private:
    friend class ElementContainerMatrix;
    template <typename Step>
    ElementContainerArray& _EachSpectrum(Step step);
    // A vector and the number of values to be read into it.
    typedef std::pair<std::vector<Double>*, size_t> _Target;
    // A spectrum holding only the vector key, unit "None", with room for s
    // values; the vector and s are appended to targets, to be read into.
    static ElementContainer* _NewSpectrum(const std::string& key, UInt4 s, std::vector<_Target>& targets);
    // True when FileName holds at least needed values; else false with the
    // reader's reports when it cannot be read, then one naming operation.
    // Checked before any spectrum is made for the values.
    static Bool _FileHolds(const std::string& FileName, UInt8 needed, const char* operation);
    // Reads the file's first values into targets (needed values in all);
    // false with the reports of _FileHolds when the file gives fewer.
    static Bool _ReadTargets(const std::string& FileName, UInt8 needed, const char* operation,
                             const std::vector<_Target>& targets);
    static void _ReportShortFile(const std::string& FileName, UInt8 held, UInt8 needed, const char* operation);
    // Writes the vectors back to back as one file; null ones are skipped.
    static void _WriteParts(const std::vector<const std::vector<Double>*>& parts, const std::string& FileName);

    // file layouts
public:
    // The content of the container group the writer or reader has open.
    void NXwrite(class WriteNeXusFile& w) const;
    void NXread(class ReadNeXusFile& r);
};

#endif
