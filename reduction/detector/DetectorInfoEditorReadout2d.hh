// Detector-information editor of flat two-dimensional area detectors with a
// readout of their own: the base editor plus a table of detector parameters,
// from which it computes, for a whole detector at once, the centre and the
// solid angle of each of its x_size x y_size pixels (pixel k = x_size py + px).
//
// A two-dimensional detector has two axes; its parameters are the reference
// point P (0-2), the axis vectors a along x (3-5) and b along y (6-8), whose
// lengths are the detector's extents, the distances from the corner to P
// along a (9) and b (10), and the two side lengths of one pixel (11, 12).
//
// Ownership: the detector table belongs to the editor (a copy made by
// SetInfoAsReader). The position vectors handed to the geometry calls, and
// every vector they point to, belong to the caller, who frees whatever the
// list holds afterwards.
#ifndef VELKARIS_DETECTORINFOEDITORREADOUT2D_HH
#define VELKARIS_DETECTORINFOEDITORREADOUT2D_HH

#include "reduction/detector/DetectorInfoEditorBase.hh"
#include "reduction/detector/DetectorPixelGeometry.hh"
#include "reduction/detector/DetectorPositionTable.hh"

#include <vector>

class DetectorInfoEditorReadout2d : public DetectorInfoEditorBase {
public:
    std::vector<std::vector<Double>*>* detPositionInfoVect;

    DetectorInfoEditorReadout2d();
    DetectorInfoEditorReadout2d(std::string dfile, bool workAsReader = true);
    ~DetectorInfoEditorReadout2d();

    bool Read(std::string arg);
    bool SetInfoAsReader();
    void Clear(UInt4 index = 0);
    void ClearReader(UInt4 index = 0);
    bool _makeOutputXmlReadout2d();
    bool Write(std::string filepath);
    std::string OutXml(bool withIndent = false);

    // Fills the first x_size * y_size entries of posi_vec with the pixel
    // centres (growing the list with new three-value vectors when it is
    // shorter); false, with posi_vec untouched, when the detector cannot be
    // computed.
    bool CalcReadout2dPixelPosition(UInt4 det_id, UInt4 x_size, UInt4 y_size,
                                    std::vector<std::vector<Double>*>* posi_vec);
    // One solid angle per entry of posi_vec; x_size and y_size are not used.
    std::vector<Double> CalcReadout2dPixelSolidAngle(UInt4 det_id, UInt4 x_size, UInt4 y_size,
                                                     std::vector<std::vector<Double>*>* posi_vec);
    std::vector<Double> CrossVectorNorm(std::vector<Double> a, std::vector<Double> b);

    void Initialize();
};

#endif
