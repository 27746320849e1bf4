// ---- readout event decoders: MWPC, RPMT, WLSF32 ---------------------------------
// Follows events.i: the decoder interface's forms of DecodeEventData,
// CalcIncrementVal and SetMaskOnError, decodeEventDataPy (records as bytes)
// and the label typemaps serve these decoders too, through the base class.
%{
#include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"
#include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
#include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
#include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"
%}

// The editors and the dictionary are lent: a script's handle keeps the
// decoder alive. The positions are read as a copy.
%immutable VelkarisReadoutEventDecoderTemplate::_wirInfo;
%immutable VelkarisReadoutEventDecoderTemplate::_detInfo;
%immutable VelkarisReadoutEventDecoderTemplate::_wirDict;
%immutable VelkarisReadoutEventDecoderTemplate::_pixelPositionVect;
%immutable VelkarisReadoutEventDecoderTemplate::_pixelSolidAngleVect;
%immutable VelkarisReadoutEventDecoderTemplate::_MessageTagTemplate;
%immutable VelkarisReadoutMWPCEventDecoder::_MessageTagMWPC;
%immutable VelkarisReadoutRPMTEventDecoder::_MessageTagRPMT;
%immutable VelkarisReadoutWLSF32EventDecoder::_MessageTagWLSF32;

VELKARIS_WITHOUT_GIL(VelkarisReadoutEventDecoderTemplate::SetParametersFromFiles)
VELKARIS_WITHOUT_GIL(VelkarisReadoutEventDecoderTemplate::CalcPixelPosition)
VELKARIS_WITHOUT_GIL(VelkarisReadoutMWPCEventDecoder::CalcPixelPosition)
VELKARIS_WITHOUT_GIL(VelkarisReadoutRPMTEventDecoder::CalcPixelPosition)
VELKARIS_WITHOUT_GIL(VelkarisReadoutWLSF32EventDecoder::CalcPixelPosition)

%include "reduction/events/VelkarisReadoutEventDecoderTemplate.hh"
%template(VelkarisReadoutEvtDecTempReadout2d)
    VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d>;
%extend VelkarisReadoutEventDecoderTemplate<WiringInfoEditorReadout, DetectorInfoEditorReadout2d> {
%pythoncode %{
_wirInfo = _velkaris_lent_member(_KoltaVelkaris.VelkarisReadoutEvtDecTempReadout2d__wirInfo_get)
_detInfo = _velkaris_lent_member(_KoltaVelkaris.VelkarisReadoutEvtDecTempReadout2d__detInfo_get)
_wirDict = _velkaris_lent_member(_KoltaVelkaris.VelkarisReadoutEvtDecTempReadout2d__wirDict_get)
_pixelSolidAngleVect = _velkaris_lent_member(_KoltaVelkaris.VelkarisReadoutEvtDecTempReadout2d__pixelSolidAngleVect_get)
%}
}

%include "reduction/events/VelkarisReadoutMWPCEventDecoder.hh"
%include "reduction/events/VelkarisReadoutRPMTEventDecoder.hh"
%include "reduction/events/VelkarisReadoutWLSF32EventDecoder.hh"

%exception VelkarisReadoutEventDecoderTemplate::SetParametersFromFiles;
%exception VelkarisReadoutEventDecoderTemplate::CalcPixelPosition;
%exception VelkarisReadoutMWPCEventDecoder::CalcPixelPosition;
%exception VelkarisReadoutRPMTEventDecoder::CalcPixelPosition;
%exception VelkarisReadoutWLSF32EventDecoder::CalcPixelPosition;
