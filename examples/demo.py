"""The suite's main job on data it makes itself. It grows with the suite."""
import argparse
import os

import KoltaCore as K


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--out", default="demo-output", help="folder for the output files")
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)

    conv = K.CppToPython()
    tof = conv.ListToDoubleVector([float(t) for t in range(0, 101, 10)])
    print(f"demo: converted a Python list of {len(tof)} time-of-flight boundaries into a VecDouble")
    print(f"demo: output folder {os.path.abspath(args.out)}")


if __name__ == "__main__":
    main()
