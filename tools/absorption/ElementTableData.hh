// The fixed neutron data rows from which every AbsorptionCorrection fills its
// element table, in the order of insertion.
#ifndef WEXATOOLS_ELEMENTTABLEDATA_HH
#define WEXATOOLS_ELEMENTTABLEDATA_HH

struct ElementTableRow {
    const char* key;
    double sctxs;
    double absxs;
    double mass;
};

extern const ElementTableRow kElementTableRows[];
extern const unsigned int kElementTableSize;

#endif
