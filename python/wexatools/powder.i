// ---- powder averaging ----------------------------------------------------------
%{
#include "tools/powder/CalcPowder.hh"
%}

// The source matrix lives as long as the object that averages it.
KOLTA_KEEPS(CalcPowder::CalcPowder, source)
%newobject CalcPowder::ToPowder;
%newobject CalcPowder::ToPowderAutoBin;
%newobject CalcPowder::ToPowderRect;
%ignore CalcPowder::ToPowderBase;
%ignore CalcPowder::ToPowderRectBase;
%ignore CalcPowder::FindIndex;
%ignore CalcPowder::EPS;
%include "tools/powder/CalcPowder.hh"
