"""What every road script shares: where the suite's modules and the synthetic
generators are, an output folder, one prefixed line per finding, a check that
ends the script with a non-zero status, and a picture through gnuplot."""
import argparse
import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
# The synthetic-run generators live with the tests; the roads import them.
sys.path.insert(0, os.path.join(ROOT, "python", "tests"))
# Without PYTHONPATH, the modules of the checkout's own build; a PYTHONPATH given wins.
if os.path.isdir(os.path.join(ROOT, "build", "python")):
    sys.path.append(os.path.join(ROOT, "build", "python"))


class Road:
    def __init__(self, name, doc):
        self.name = name
        ap = argparse.ArgumentParser(description=doc)
        ap.add_argument("--out", default=os.path.join("example-output", name),
                        help="folder for the files this road writes")
        self.args = ap.parse_args()
        self.out = os.path.abspath(self.args.out)
        os.makedirs(self.out, exist_ok=True)

    def path(self, name):
        return os.path.join(self.out, name)

    def say(self, text):
        print(f"{self.name}: {text}", flush=True)

    def check(self, ok, text):
        """Say the finding; end the script with status 1 when it is wrong."""
        if not ok:
            print(f"{self.name}: WRONG: {text}", flush=True)
            sys.exit(1)
        self.say(f"ok: {text}")

    def plot(self, png, commands):
        """Runs gnuplot on commands (a list of lines, 'plot' included) with a
        PNG terminal; returns False and says why when none is at hand."""
        term = png_terminal()
        if term is None:
            self.say(f"no gnuplot with a PNG terminal here: {png} not drawn")
            return False
        script = [f"set terminal {term} size 900,600", f"set output '{png}'"] + list(commands)
        subprocess.run(["gnuplot"], input="\n".join(script) + "\n", text=True, check=True)
        self.say(f"drew {png}")
        return True


_TERM = []


def png_terminal():
    if not _TERM:
        found = None
        if shutil.which("gnuplot"):
            listing = subprocess.run(["gnuplot", "-e", "set terminal"], capture_output=True, text=True)
            names = {line.split()[0] for line in (listing.stdout + listing.stderr).splitlines() if line.strip()}
            found = next((t for t in ("pngcairo", "png") if t in names), None)
        _TERM.append(found)
    return _TERM[0]


def write_columns(path, *columns):
    """Columns of numbers as a text file gnuplot and numpy.loadtxt read."""
    import numpy as np
    np.savetxt(path, np.column_stack(columns))
    return path


def write_grid(path, x, y, z):
    """z[i, j] over x[i], y[j] as gnuplot's grid text (one block per x, a blank line between)."""
    with open(path, "w") as f:
        for i in range(len(x)):
            for j in range(len(y)):
                f.write(f"{x[i]} {y[j]} {z[i, j]}\n")
            f.write("\n")
    return path
