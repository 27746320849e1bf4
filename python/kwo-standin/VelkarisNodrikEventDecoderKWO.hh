// The backscattering instrument's Nodrik decoder and its two trigger
// filters (plain and high-speed chopper).
#ifndef KWO_STANDIN_VELKARISNODRIKEVENTDECODERKWO_HH
#define KWO_STANDIN_VELKARISNODRIKEVENTDECODERKWO_HH

#include "KWOStandinSupport.hh"
#include "reduction/cases/VelkarisFilterKwistel.hh"
#include "reduction/events/T0TreatToolsNodrik.hh"
#include "reduction/events/VelkarisEventCasesDecoderTemplate.hh"
#include "reduction/events/VelkarisNodrikEventDecoderBase.hh"

#include <string>
#include <vector>

// Supplies the parts from which the event converters are assembled: a Nodrik decoder with its own
// histogram-bin query and chopper parameters, and two trigger filters. Each filter declares
// nothing but a constructor on top of VelkarisFilterKwistel, so what sets them apart has to be set
// up there.
class VelkarisNodrikEventDecoderKWO : public VelkarisNodrikEventDecoderBase {
public:
    VelkarisNodrikEventDecoderKWO();
    ~VelkarisNodrikEventDecoderKWO();
    std::vector<Double> PutHistBinHW(UInt4 pixelId);
    Int4 SetChopperParametersFromFiles(std::string path);
};

class VelkarisFilterKwistelKWO : public VelkarisFilterKwistel {
public:
    VelkarisFilterKwistelKWO();
};

class VelkarisFilterHSChopperKWO : public VelkarisFilterKwistel {
public:
    VelkarisFilterHSChopperKWO();
};

// An alias and not a new type: VelkarisEventDataConverterKWO spells out the same instantiation as
// its cases decoder.
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterKwistelKWO> VelkarisEventCasesDecoderKWO;
typedef VelkarisEventCasesDecoderTemplate<T0TreatToolsNodrik, VelkarisFilterHSChopperKWO>
    VelkarisEventCasesDecoderKWOWithHSC;

#endif
