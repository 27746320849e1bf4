// Moves a matrix of energy-transfer spectra to and from an NXSPE file through
// one flat per-pixel form: the kept (unmasked) pixels with their angles,
// distance, intensity row and error row, plus the fixed energy, sample angle
// and instrument code.
//
// The matrix given to SetData is lent (never freed); the matrix given to Read
// is filled and stays the caller's. The object owns its lists.
#ifndef VELKARIS_NXSPEFILEIO_HH
#define VELKARIS_NXSPEFILEIO_HH

#include "reduction/environment/VelkarisHeader.hh"

#include "core/ElementContainerMatrix.hh"

#include <string>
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
    Bool _ExportData(ElementContainerMatrix* ECM);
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
    std::vector<std::vector<Double> > _data, _error;
    ElementContainerMatrix* _target;
    Bool _isReduce;
    UInt4 _pixelNo;
    std::string _MessageTag;
};

#endif
