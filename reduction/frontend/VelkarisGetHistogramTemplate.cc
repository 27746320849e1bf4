// The front-end template over the plain facades, compiled once here (the
// Nodrik instance is compiled with its front end).
#include "reduction/frontend/VelkarisGetHistogramTemplate.hh"

#include "reduction/detector/VelkarisDetectorInfoEditorBase.hh"
#include "reduction/wiring/VelkarisWiringInfoEditorBase.hh"

template class VelkarisGetHistogramTemplate<VelkarisWiringInfoEditorBase, VelkarisDetectorInfoEditorBase>;
