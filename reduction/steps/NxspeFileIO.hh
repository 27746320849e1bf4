// Moves a matrix of energy-transfer spectra to and from an NXSPE file through
// one flat per-pixel form: the kept (unmasked) pixels with their angles,
// distance, intensity row and error row, plus the fixed energy, sample angle
// and instrument code.
//
// The matrix given to SetData is lent (never freed); the matrix given to Read
// is filled and stays the caller's. The object owns its lists. The intensity
// and error rows are not copied by SetData unless they are rounded: Save
// writes them from the matrix's spectra, which must keep their lengths until
// then (Save refuses a matrix whose kept spectra changed shape or went away).
// Read hands the rows it read over to the matrix it fills.
#ifndef VELKARIS_NXSPEFILEIO_HH
#define VELKARIS_NXSPEFILEIO_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"

#include <string>
#include <utility>
#include <vector>

class NxspeFileIO {
public:
    NxspeFileIO(Bool isReduce = false);
    ~NxspeFileIO();

    Bool SetData(ElementContainerMatrix* ECM, Double angle = 0.0, Double temperature = 300.0);
    void SetSampleInfo(Double angle, Double temperature);
    Bool Save(std::string filepath, std::string username = "YXAuser", UInt4 compMode = 1);
    Bool Read(ElementContainerMatrix* ECM, std::string filepath, UInt4 pixelNo = 100);
    // A small diagnostic file; uses no state of the object.
    void Test(std::string path = "Test.nxspe");

    void _Initialize();
    Bool _ImportData(ElementContainerMatrix* ECM);
    Bool _ExportData(ElementContainerMatrix* ECM) { return _Rebuild(ECM, false); }
    std::vector<Double> _reducePrec(std::vector<Double> v);

    Bool _Stetus;

private:
    Double _fixedEnergy;
    Bool _kikfScaling;
    Double _psi;
    std::string _instCode;
    Double _temperature;
    std::string _sampleType;
    std::vector<Double> _azim, _azimWidth, _polar, _polarWidth;
    std::vector<Double> _distance;
    std::vector<Double> _energy;
    // Rounded rows (isReduce) and rows read from a file; empty after a
    // SetData without rounding, which keeps where each kept pixel lies.
    std::vector<std::vector<Double> > _data, _error;
    std::vector<std::pair<UInt4, UInt4> > _kept;
    size_t _cols;
    ElementContainerMatrix* _target;
    Bool _isReduce;
    UInt4 _pixelNo;
    std::string _MessageTag;

    // handOver moves the rows into the spectra and empties the row lists.
    Bool _Rebuild(ElementContainerMatrix* ECM, bool handOver);
    // The rows Save writes; false when the matrix no longer holds them.
    bool _Rows(std::vector<const Double*>& y, std::vector<const Double*>& e);
};

#endif
