#!/usr/bin/python3
"""Writes tools/absorption/ElementTableData.cc, the neutron data table of the
absorption correction. Run once by hand when the table changes; the build only
compiles the written file. Needs Debian's python3-periodictable (not a build
dependency): cross sections of its neutron table, masses of its mass table,
with the rows below (and the standard atomic weights of 2007) overriding."""
import sys
import periodictable as pt

KEYS = """H, 1H, 2H, 3H, He, 3He, 4He, Li, 6Li, 7Li, Be, B, 10B, 11B, C, 12C, 13C, N, 14N, 15N, O, 16O, 17O, 18O, F, Ne, 20Ne, 21Ne, 22Ne, Na, Mg, 24Mg, 25Mg, 26Mg, Al, Si, 28Si, 29Si, 30Si, P, S, 32S, 33S, 34S, 36S, Cl, 35Cl, 37Cl, Ar, 36Ar, 38Ar, 40Ar, K, 39K, 40K, 41K, Ca, 40Ca, 42Ca, 43Ca, 44Ca, 46Ca, 48Ca, Sc, Ti, 46Ti, 47Ti, 48Ti, 49Ti, 50Ti, V, 50V, 51V, Cr, 50Cr, 52Cr, 53Cr, 54Cr, Mn, Fe, 54Fe, 56Fe, 57Fe, 58Fe, Co, Ni, 58Ni, 60Ni, 61Ni, 62Ni, 64Ni, Cu, 63Cu, 65Cu, Zn, 64Zn, 66Zn, 67Zn, 68Zn, 70Zn, Ga, 69Ga, 71Ga, Ge, 70Ge, 72Ge, 73Ge, 74Ge, 76Ge, As, Se, 74Se, 76Se, 77Se, 78Se, 80Se, 82Se, Br, 79Br, 81Br, Kr, 84Kr, 86Kr, Rb, 85Rb, 87Rb, Sr, 84Sr, 86Sr, 87Sr, 88Sr, Y, Zr, 90Zr, 91Zr, 92Zr, 94Zr, 96Zr, Nb, Mo, 92Mo, 94Mo, 95Mo, 96Mo, 97Mo, 98Mo, 100Mo, Tc, Ru, 102Ru, 104Ru, Rh, Pd, 102Pd, 104Pd, 105Pd, 106Pd, 108Pd, 110Pd, Ag, 107Ag, 109Ag, Cd, 106Cd, 108Cd, 110Cd, 111Cd, 112Cd, 113Cd, 114Cd, 116Cd, In, 113In, 115In, Sn, 112Sn, 114Sn, 115Sn, 116Sn, 117Sn, 118Sn, 119Sn, 120Sn, 122Sn, 124Sn, Sb, 121Sb, 123Sb, Te, 120Te, 122Te, 123Te, 124Te, 125Te, 126Te, 128Te, 130Te, I, Xe, Cs, Ba, 130Ba, 132Ba, 134Ba, 135Ba, 136Ba, 137Ba, 138Ba, La, 138La, 139La, Ce, 136Ce, 138Ce, 140Ce, 142Ce, Pr, Nd, 142Nd, 143Nd, 144Nd, 145Nd, 146Nd, 148Nd, 150Nd, Pm, Sm, 144Sm, 147Sm, 148Sm, 149Sm, 150Sm, 152Sm, 154Sm, Eu, 151Eu, 153Eu, Gd, 152Gd, 154Gd, 155Gd, 156Gd, 157Gd, 158Gd, 160Gd, Tb, Dy, 156Dy, 158Dy, 160Dy, 161Dy, 162Dy, 163Dy, 164Dy, Ho, Er, 162Er, 164Er, 166Er, 167Er, 168Er, 170Er, Tm, Yb, 168Yb, 170Yb, 171Yb, 172Yb, 173Yb, 174Yb, 176Yb, Lu, 175Lu, 176Lu, Hf, 174Hf, 176Hf, 177Hf, 178Hf, 179Hf, 180Hf, Ta, 180Ta, 181Ta, W, 180W, 182W, 183W, 184W, 186W, Re, 185Re, 187Re, Os, 184Os, 186Os, 187Os, 188Os, 189Os, 190Os, 192Os, Ir, Pt, 190Pt, 192Pt, 194Pt, 195Pt, 196Pt, 198Pt, Au, Hg, 196Hg, 199Hg, 202Hg, Tl, 203Tl, 205Tl, Pb, 204Pb, 206Pb, 207Pb, 208Pb, Bi, Rn, Ra, Th, Pa, U, 233U, 234U, 235U, 238U, Np, 238Pu, 239Pu, 240Pu, 242Pu, Am, 244Cm, 246Cm, 248Cm"""

# Rows that bind as written: (sctxs, absxs, mass).
FIXED = {
    "H": (82.02, 0.3326, 1.00794), "1H": (82.03, 0.3326, 1.007825), "2H": (7.64, 0.000519, 2.0141018),
    "B": (5.24, 767, 10.811), "10B": (3.1, 3835, 10.012938), "C": (5.551, 0.0035, 12.0107),
    "O": (4.232, 0.00019, 15.9994), "V": (5.1, 5.08, 50.9415), "Cd": (6.5, 2520, 112.411),
    "113Cd": (12.4, 20600, 112.9044), "Gd": (180, 49700, 157.25), "U": (8.908, 7.57, 238.02891),
    "3H": (3.03, 0, 3.0160492), "4He": (1.34, 0, 4.0026033), "Rn": (12.6, 0, 222.0176),
    "3He": (6, 5333, 3.0160293), "12C": (5.559, 0.00353, 12.0), "Tc": (6.3, 20, 99.0),
    "Pm": (21.3, 168.4, 146.9151), "Ra": (13, 12.8, 226.0254), "Np": (14.5, 175.9, 237.0482),
    "Am": (9.0, 75.3, 243.0614), "102Ru": (144.8, 1.17, 101.90435), "104Ru": (4.483, 0.31, 103.90542),
    "202Hg": (9.828, 4.89, 201.970632), "152Gd": (13, 735, 152.0), "154Gd": (13, 85, 154.0),
    "155Gd": (66, 61100, 155.0), "156Gd": (5, 1.5, 156.0), "157Gd": (1044, 259000, 157.0),
    "158Gd": (10, 2.2, 158.0), "160Gd": (10.52, 0.77, 160.0), "233U": (12.9, 574.7, 233.04),
    "238Pu": (25, 558, 238.04), "239Pu": (7.7, 1017.3, 239.04), "240Pu": (1.54, 289.6, 240.04),
    "242Pu": (8.2, 18.5, 242.04), "244Cm": (11.3, 16.2, 244.04), "246Cm": (10.9, 1.36, 246.04),
    "248Cm": (7.5, 3.0, 248.04), "Al": (1.503, 0.231, 26.9815386),
}
# Standard atomic weights of the 2007 table where they differ from the package's.
MASS2007 = {"Zn": 65.38, "Ge": 72.64, "Mo": 95.96, "Yb": 173.054, "Lu": 174.9668, "Ni": 58.6934,
            "Th": 232.03806, "Pa": 231.03588}


def row(key):
    if key in FIXED:
        return FIXED[key]
    digits = ""
    while key[len(digits)].isdigit():
        digits += key[len(digits)]
    el = getattr(pt, key[len(digits):])
    if digits:
        iso = el[int(digits)]
        n, mass = iso.neutron, iso.mass
    else:
        n, mass = el.neutron, MASS2007.get(key, el.mass)
    if n.total is None or n.absorption is None or mass is None:
        sys.exit("no data for " + key)
    return (n.total, n.absorption, mass)


def main(out):
    keys = [k.strip() for k in KEYS.split(",")]
    assert len(keys) == 341 and len(set(keys)) == 341
    lines = []
    for k in keys:
        s, a, m = row(k)
        lines.append('    {"%s", %r, %r, %r},' % (k, float(s), float(a), float(m)))
    with open(out, "w") as f:
        f.write("// Written by scripts/make-element-table.py; edit the script, not this file.\n")
        f.write("// Total bound scattering and 2200 m/s absorption cross sections (barn) and\n")
        f.write("// atomic masses, elements in natural composition followed by their isotopes.\n")
        f.write('#include "tools/absorption/ElementTableData.hh"\n\n')
        f.write("const ElementTableRow kElementTableRows[] = {\n")
        f.write("\n".join(lines))
        f.write("\n};\n\nconst unsigned int kElementTableSize = sizeof(kElementTableRows) / sizeof(kElementTableRows[0]);\n")


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "tools/absorption/ElementTableData.cc")
