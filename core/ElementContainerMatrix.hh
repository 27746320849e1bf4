// The data of one instrument or run: one ElementContainerArray per detector,
// each holding one ElementContainer per pixel, plus the run's own header. Three
// levels, each with its own header. Held as an owned child list (see
// NeutronVector.hh); copying or deleting a matrix does each array on an OpenMP
// worker, whose own loop over spectra then runs nested (one thread by default).
#ifndef KOLTA_ELEMENTCONTAINERMATRIX_HH
#define KOLTA_ELEMENTCONTAINERMATRIX_HH

#include "core/ElementContainer.hh"
#include "core/ElementContainerArray.hh"
#include "core/HeaderBase.hh"
#include "core/KoltaTypes.hh"
#include "core/NeutronVector.hh"

#include <string>
#include <utility>
#include <vector>

class ElementContainerMatrix : public NeutronVector<ElementContainerArray, HeaderBase> {
public:
    typedef NeutronVector<ElementContainerArray, HeaderBase> Base;

    ElementContainerMatrix();
    explicit ElementContainerMatrix(HeaderBase pheader);
    // Also turns a list that an operation of the base returns into a matrix.
    ElementContainerMatrix(const Base& ob);
    ElementContainerMatrix(const ElementContainerMatrix& ob);
    ~ElementContainerMatrix();
    ElementContainerMatrix& operator=(const ElementContainerMatrix& ob);

    // Array index, spectrum index, then a vector by position or key; null
    // (with the report of the list or of the spectrum) when not found.
    ElementContainerArray* operator()(UInt4 index) const { return PutPointer(index); }
    ElementContainer* operator()(UInt4 array, UInt4 spectrum) const;
    std::vector<Double>* operator()(UInt4 array, UInt4 spectrum, UInt4 position) const;
    std::vector<Double>* operator()(UInt4 array, UInt4 spectrum, std::string key) const;

    // Spectrum k of array i becomes spectrum i of array k; the new arrays have
    // empty headers. A matrix that is not rectangular (or has empty slots)
    // comes back as a plain copy.
    ElementContainerMatrix Transpose() const;

    // ---- arithmetic and merging
    // Each array's in-place arithmetic, in order. The plain forms work on a
    // copy and leave this matrix unchanged; the MySelf forms return it.
    ElementContainerMatrix Mul(Double d) const;
    ElementContainerMatrix Mul(Double d, Double e) const;
    ElementContainerMatrix Mul(const std::pair<Double, Double>& p) const { return Mul(p.first, p.second); }
    ElementContainerMatrix& MulMySelf(Double d);
    ElementContainerMatrix& MulMySelf(Double d, Double e);
    ElementContainerMatrix& MulMySelf(const std::pair<Double, Double>& p) { return MulMySelf(p.first, p.second); }
    ElementContainerMatrix Plus(Double d) const;
    ElementContainerMatrix Plus(Double d, Double e) const;
    ElementContainerMatrix Plus(const std::pair<Double, Double>& p) const { return Plus(p.first, p.second); }
    ElementContainerMatrix& PlusMySelf(Double d);
    ElementContainerMatrix& PlusMySelf(Double d, Double e);
    ElementContainerMatrix& PlusMySelf(const std::pair<Double, Double>& p) { return PlusMySelf(p.first, p.second); }
    ElementContainerMatrix Pow(Double d) const;
    ElementContainerMatrix& PowMySelf(Double d);
    // Array i merged with array i of ecm (ElementContainerArray::
    // MergeWithWeight) under a copy of this matrix's header; an array without
    // partner is taken over unmerged.
    ElementContainerMatrix MergeWithWeight(const ElementContainerMatrix& ecm) const;
    // Adds every spectrum to res with +=, arrays and spectra in order.
    void AllSum(ElementContainer& res) const;

    // ---- binary files
    // One raw file of the vector key of every spectrum, arrays in order. The
    // sizes are, per array, its number of spectra and then each vector's
    // length: arrays of 2 and 3 spectra give [2, s00, s01, 3, s10, s11, s12].
    // Reading appends arrays; a size list that ends inside an array's group,
    // or asks for more values than the file holds, is reported and nothing
    // is read.
    std::vector<UInt4> SaveToBinFile(std::string key, std::string FileName);
    PyObject* SaveToBinFilePy(std::string key, std::string FileName);
    void ReadBinFile(std::string FileName, std::vector<UInt4> dimensions, std::string key);
    void ReadBinFile(std::string FileName, PyObject* dimensions, std::string key);

    // ---- error appending
    // AppendErr of every array in order.
    void AppendErr(std::string Counts, std::string Error, Double ErrorValue = 0.0);

private:
    template <typename Step>
    ElementContainerMatrix& _EachArray(Step step);

    // file layouts
public:
    // The content of the container group the writer or reader has open.
    void NXwrite(class WriteNeXusFile& w) const;
    void NXread(class ReadNeXusFile& r);
};

#endif
