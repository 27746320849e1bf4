"""Powder road: a synthetic run from raw events to S(|Q|, hw) and an NXSPE file.

A small chopper spectrometer's run (an elastic line and an inelastic line at
20 meV, on a flat background) is converted into time-of-flight spectra, taken
down the main road (pixel angles, mask, energy transfer, ki/kf and bin-width
corrections), averaged into constant-|Q| cuts and written as NXSPE. The
script checks the lines' positions against the generator's truth, the |Q|
range in which each line shows against the kinematics worked out with numpy,
and the NXSPE file against the matrix through h5py.
"""
import os

import numpy as np

from support import roadkit
import KoltaCore as K
import KoltaVelkaris as V
import KoltaWEXAtools as W
import h5py
import synthrun

road = roadkit.Road("powder", __doc__)

# 1. A synthetic run: 256 pixels, 200,000 events; env points the suite at it.
run = synthrun.generate(road.path("run"), "tiny", seed=3, n_events=200_000)
cfg = run.config
os.environ.update(run.env)
os.environ["VELKARIS_LOG_QUIET"] = "Y"          # no progress lines from the converter
V.VelkarisCheckLogQuiet()
road.say(f"synthetic run {cfg.run_name} under {run.root}: Ei {cfg.ei_mev} meV, lines at 0 and {cfg.hw_mev} meV")

# 2. Raw events -> one time-of-flight spectrum per pixel.
conv = V.VelkarisEventDataConverterNodrik()
assert conv.LoadParamFiles(run.wiring_path, run.detector_path)
conv.SetHistAllocation()
ecm = K.ElementContainerMatrix()
road.check(conv.LoadEventDataFiles(cfg.run_number) == 0 and conv.SetElementContainerMatrix(ecm) == 0,
           f"converted: {ecm.PutSize()} detectors x {ecm(0).PutSize()} pixels")

# 3. The main road. Each step answers True or False and records itself.
ecm.AddToHeader("Ei", float(cfg.ei_mev))
ie = V.VelkarisReductionInEla(ecm)
hw_edges = [-10.0 + 0.5 * i for i in range(81)]            # -10 .. 30 meV
tof2hw = V.TofToEnergyTransfer()
tof2hw.SetTarget(ecm)
for name, ok in [("pixel angles", ie.CalcPhi()),
                 ("mask", V.VelkarisSetMask(ecm, run.mask_path).Execute()),
                 ("energy transfer", tof2hw.Tof2EnergyTransfer(0.0, hw_edges)),
                 ("ki/kf", ie.KiKfCorrect()),
                 ("bin width", ie.dHWCorrect())]:
    road.check(ok is True, f"main-road step {name}")
road.say("the matrix records: " + " | ".join(ecm.PutHeaderPointer().PutStringVector("DATAPROCESSED")))

# 4. Constant-|Q| cuts: one spectrum in energy transfer per |Q| band.
dq = 0.25
sqw = W.CalcPowder(ecm).ToPowderRect(0.0, 8.0, dq)
cuts = sqw(0)
q_lo = np.array([cuts(j).PutHeaderPointer().PutDoubleVector("XRANGE")[0] for j in range(cuts.PutSize())])
s = np.array([list(cuts(j).PutY()) for j in range(cuts.PutSize())])         # S[|Q| band, hw bin]
hw = 0.5 * (np.array(hw_edges[1:]) + np.array(hw_edges[:-1]))
road.say(f"S(|Q|, hw): {cuts.PutSize()} |Q| bands of {dq} 1/A from {q_lo[0]:.2f}, {len(hw)} energy bins")

# The lines sit where the generator put them.
total = s.sum(axis=0)
elastic = hw[np.argmax(np.where(np.abs(hw) < 5, total, -np.inf))]
inelastic = hw[np.argmax(np.where(np.abs(hw - cfg.hw_mev) < 5, total, -np.inf))]
road.check(abs(elastic) <= 0.5 and abs(inelastic - cfg.hw_mev) <= 0.5,
           f"lines at {elastic:+.2f} and {inelastic:+.2f} meV (put at 0 and {cfg.hw_mev:+.2f})")

# Each line shows in the |Q| bands its kinematics reach, worked out with numpy
# from the unmasked pixels' scattering angles: Q^2 = ki^2 + kf^2 - 2 ki kf cos(2theta).
angles, kept = [], []
for d in range(ecm.PutSize()):
    for k in range(ecm(d).PutSize()):
        h = ecm(d, k).PutHeaderPointer()
        if not h.PutInt4("MASKED") and not ecm(d).PutHeaderPointer().PutInt4("MASKED"):
            angles.append(h.PutDoubleVector("PixelPolarAngle")[0])
            kept.append(list(ecm(d, k).PutY()))
two_theta = np.radians(angles)
for line in (0.0, cfg.hw_mev):
    ki, kf = np.sqrt(cfg.ei_mev / 2.0721), np.sqrt((cfg.ei_mev - line) / 2.0721)
    q = np.sqrt(ki ** 2 + kf ** 2 - 2 * ki * kf * np.cos(two_theta))
    col = np.argmin(np.abs(hw - line))
    seen = s[:, col] > 0
    band = np.floor((q - q_lo[0]) / dq).astype(int)
    clear = np.abs((q - q_lo[0]) / dq - np.round((q - q_lo[0]) / dq)) > 0.2    # not near a band edge
    must = np.zeros_like(seen)
    must[band[clear & (band >= 0) & (band < len(seen))]] = True
    near = np.array([np.any(np.abs(q - (lo + dq / 2)) < dq) for lo in q_lo])
    road.check(seen[must].all() and not seen[~near].any(),
               f"line at {line:+.1f} meV seen in the |Q| bands of the unmasked pixels "
               f"({q.min():.2f} .. {q.max():.2f} 1/A), {int(seen.sum())} of {len(seen)}")

# 5. The reduced pixels as NXSPE, read back with h5py.
nxspe = road.path("powder.nxspe")
io = V.NxspeFileIO()
road.check(io.SetData(ecm, 0.0, 300.0) and io.Save(nxspe, "example", 1), f"wrote {nxspe}")
with h5py.File(nxspe, "r") as f:
    data = f["Entry1/data/data"][()]
    energy = f["Entry1/data/energy"][()]
    polar = f["Entry1/data/polar"][()]
mine = np.array(kept)                          # masked pixels stay out of the file
road.check(np.array_equal(energy, hw_edges) and data.shape == mine.shape and np.allclose(data, mine)
           and np.allclose(polar, angles),
           f"NXSPE holds the {data.shape[0]} unmasked pixels x {data.shape[1]} bins, equal to the matrix; polar "
           f"{polar.min():.1f} .. {polar.max():.1f} deg")

# 6. A picture of S(|Q|, hw).
grid = roadkit.write_grid(road.path("sqw.dat"), q_lo + dq / 2, hw, s)
road.plot(road.path("sqw.png"), [
    "set title 'S(|Q|, hw) of the synthetic run'", "set xlabel '|Q| (1/A)'",
    "set ylabel 'hw (meV)'", "set view map", "set cbrange [0:*]",
    f"splot '{grid}' using 1:2:3 with image notitle"])
road.say(f"files in {road.out}")
