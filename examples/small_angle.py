"""Small-angle road: a MuNid run through the run-number front end, the
reduction chain and the sector average to I(Q), and a Guinier radius back;
then a run with trigger cases, one I(Q) and one radius per case.

The synthetic sample scatters as I(Q) = exp(-Q^2 Rg^2 / 3) with Rg = 30 A.
One 40 x 40 MuNid detector (10 mm pixels) sits 4 m behind the sample, 18 m
after the source; the run's records are written with numpy
(python/tests/sansredsynth.py), so many events in each pixel and
time-of-flight bin that the bin holds A exp(-Q^2 Rg^2 / 3) per microsecond,
Q worked out with numpy at the bin's centre wavelength
(lambda = 3.956034e-3 t / L, t in us, L = L1 + L2 in m; Q = k (z - d), d the
unit vector to the pixel, k = 2 pi / lambda). The chain is CreateLambVector,
ConvertToPoint, ConvertToQspace, then SectorAverageByAngle; ln I against
Q^2 for Q Rg < 1.3 gives Rg back.

The second run (4568) has a trigger network (board 1): every source pulse
carries one input record that tells its case, three pulses of case 1, three
of case 2, ... (python/tests/synthtrig.py). Case 1 sees the sample above,
case 2 a swollen one (Rg = 45 A); the case-information file says which input
means which case, and the front end gives one matrix per case.
"""
import math
import os
import pathlib
import shutil

import numpy as np

from support import roadkit
import KoltaCore as K
import KoltaSansred as S
import KoltaVelkaris as V
from sansredsynth import munid_neutrons, munid_t0, tof_count, tof_of_count, trigger_module, write_trigger_run
import synthtrig

road = roadkit.Road("small_angle", __doc__)
RG = 30.0                                   # A
RG2 = 45.0                                  # A, case 2 of the trigger run
A = 0.01                                    # events per microsecond at Q = 0
RUN = 4567
RUN2 = 4568                                 # the run with trigger cases
NX = NY = 40
PITCH = 10.0                                # mm
L1, L2 = 18000.0, 4000.0                    # mm
TOF_EDGES = np.arange(10000.0, 40001.0, 2000.0)
C_LAMBDA = 0.003956034009741267             # A m / us
HEAD = '<?xml version="1.0" encoding="utf-8"?>'

root = pathlib.Path(road.out)
for sub in ("data", "base/SAS", "user/ana/xml"):
    shutil.rmtree(root / sub.split("/")[0], ignore_errors=True)
for sub in ("data", "base/SAS", "user/ana/xml"):
    (root / sub).mkdir(parents=True, exist_ok=True)
os.environ.update(VELKARIS_DATA_DIR=str(root / "data"), VELKARIS_BASE_DIR=str(root / "base"),
                  VELKARIS_INST_CODE="SAS", VELKARIS_USR_DIR=str(root / "user"), VELKARIS_LOG_QUIET="Y")
V.VelkarisCheckLogQuiet()

# 1. Wiring (channels -> pixel id = x * 40 + y, time-of-flight bins) and
#    detector information (a flat detector: reference point, axes, offsets, pixel sides).
xml = root / "user" / "ana" / "xml"
WIRING = HEAD + (
    '<wiringInfo inst="SAS" version="1.5" update="20250101000000"><pixelInfo><daq daqId="0">'
    '<module moduleNo="0" detType="MUNID" n="1"><detector i="0" detId="0" numAxis="2" numPixel="%d" '
    'headPixelId="0"><axis i="0" size="%d" label="x" start="0"/><axis i="1" size="%d" label="y" start="0"/>'
    '</detector></module></daq>%%s</pixelInfo><tofBinInfo><tofBin patternId="0" offsetBin="0">0-%d</tofBin>'
    '</tofBinInfo><tofBinPatternList><tofBinPattern patternId="0" type="2">%g,%g,%g</tofBinPattern>'
    '</tofBinPatternList></wiringInfo>' % (NX * NY, NX, NY, NX * NY - 1, TOF_EDGES[0], TOF_EDGES[-1], 2000.0))
(xml / "wiring.xml").write_text(WIRING % "")
# The trigger run's wiring adds the trigger network, board 1, module 0.
(xml / "wiring_trig.xml").write_text(WIRING % trigger_module(1))
(xml / "detector.xml").write_text(HEAD + (
    '<detectorInfo inst="SAS" version="1.5" update="20250101000000">'
    '<instrumentInfo><L1>%g</L1><samplePosition>0,0,0</samplePosition><TypicalL2>%g</TypicalL2>'
    '<TypicalDS>0.01</TypicalDS></instrumentInfo><positionInfo n="1">'
    '<position detId="0" i="0" numAxis="2">0,0,%g,%g,0,0,0,%g,0,%g,%g,%g,%g</position></positionInfo>'
    '<bankInfo n="1"><bank bankId="0" i="0" name="all">0</bank></bankInfo></detectorInfo>'
    % (L1, L2, L2, NX * PITCH, NY * PITCH, NX * PITCH / 2, NY * PITCH / 2, PITCH, PITCH)))
(xml / "environ_ana.xml").write_text(
    '<?xml version="1.0"?><environ><analysis><instcode>SAS</instcode><originwiringfile>wiring.xml'
    '</originwiringfile><positioningfile>detector.xml</positioningfile><infofilehistory>'
    '<period startrun="1" endrun="%d"><wiringinfo>wiring.xml</wiringinfo>'
    '<detectorinfo>detector.xml</detectorinfo></period>'
    '<period startrun="%d" endrun="9999"><wiringinfo>wiring_trig.xml</wiringinfo>'
    '<detectorinfo>detector.xml</detectorinfo></period></infofilehistory></analysis></environ>' % (RUN, RUN2))

# 2. The events: pixel centres as the detector file puts them, Q per pixel and bin with numpy.
px = (np.arange(NX) + 0.5) * PITCH - NX * PITCH / 2
py = (np.arange(NY) + 0.5) * PITCH - NY * PITCH / 2
gx, gy = np.meshgrid(px, py, indexing="ij")              # [x channel, y channel]
r = np.sqrt(gx ** 2 + gy ** 2 + L2 ** 2)
t_mid = 0.5 * (TOF_EDGES[1:] + TOF_EDGES[:-1])
lam = C_LAMBDA * t_mid[None, None, :] / ((L1 + r[..., None]) / 1000.0)
k = 2 * math.pi / lam
q = k * np.sqrt((gx / r)[..., None] ** 2 + (gy / r)[..., None] ** 2 + (1 - L2 / r)[..., None] ** 2)
rng = np.random.default_rng(2)


def sample_counts(rg):
    """Events per pixel and bin of a sample of radius rg: [x channel, y channel, bin]."""
    return np.rint(A * np.diff(TOF_EDGES)[None, None, :] * np.exp(-(q * rg) ** 2 / 3)).astype(int)


def events(counts):
    """Every event of counts, shuffled: (x channels, y channels, TOF counts), and
    whether each TOF count falls back in its bin."""
    ix, iy, ib = np.nonzero(counts)
    n = counts[ix, iy, ib]
    xs, ys, bs = np.repeat(ix, n), np.repeat(iy, n), np.repeat(ib, n)
    tof = TOF_EDGES[bs] + rng.uniform(0.05, 0.95, bs.size) * 2000.0   # clear of the bin edges
    order = rng.permutation(bs.size)
    c = tof_count(tof[order])
    inside = np.searchsorted(TOF_EDGES, tof_of_count(c), side="right") - 1 == bs[order]
    return xs[order], ys[order], c, inside.all()


counts = sample_counts(RG)
xs, ys, c, inside = events(counts)
frames = np.array_split(np.arange(c.size), 50)
parts = []
for f, idx in enumerate(frames):
    parts.append(munid_t0(1 + f, 536457600 + f // 25, (f % 25) * 1311))
    parts.append(munid_neutrons(c[idx], xs[idx], ys[idx]))
folder = root / "data" / "SAS" / ("SAS%06d_20250101" % RUN)
folder.mkdir(parents=True)
(folder / ("SAS%06d_00_000_000.edb" % RUN)).write_bytes(np.concatenate(parts).tobytes())
road.check(inside, f"wrote run {RUN} under {folder}: {c.size} neutrons in {NX * NY} pixels")

# 3. The front end: the run by number, every pixel's spectrum with its position.
front = S.GetMuNidHistogram()
road.check(front.SetRunNo(RUN) and front.LoadEventDataFiles(""), "front end loaded the run by number")
ecm = K.ElementContainerMatrix()
road.check(front.SetElementContainerMatrix(ecm, 1) is True, f"matrix: {ecm.PutSize()} arrays")
got = np.zeros_like(counts)
pos_ok = azim_ok = True
for i in range(ecm.PutSize()):
    for j in range(ecm(i).PutSize()):
        h = ecm(i, j).PutHeaderPointer()
        pid = h.PutInt4("PIXELID")
        got[pid // NY, pid % NY] = np.array(ecm(i, j).PutY())
        pos = np.array(h.PutDoubleVector("PixelPosition"))
        pos_ok &= np.allclose(pos, [gx[pid // NY, pid % NY], gy[pid // NY, pid % NY], L2], atol=1e-6)
        # Azimuth: degrees from +x towards +y (y up), as atan2(y, x); polar: from the beam (+z).
        azim_ok &= abs(h.PutDoubleVector("PixelAzimAngle")[0] - math.degrees(math.atan2(pos[1], pos[0]))) < 1e-9
        azim_ok &= abs(h.PutDoubleVector("PixelPolarAngle")[0]
                       - math.degrees(math.acos(pos[2] / np.linalg.norm(pos)))) < 1e-9
road.check(np.array_equal(got, counts), "every pixel and bin holds the events written")
road.check(pos_ok, "every pixel at the position numpy gave it")
road.check(azim_ok, "pixel azimuths are atan2(y, x) and polar angles are from the beam, in degrees")
mh = ecm.PutHeaderPointer()
road.say(f"matrix header: RUNNUMBER {mh.PutString('RUNNUMBER')}, L1 {mh.PutDouble('L1')} mm, "
         f"KICKERCOUNT {mh.PutInt4('KICKERCOUNT')}, BANKIDLIST "
         f"{list(mh.PutInt4Vector('BANKIDLIST')) if mh.CheckKey('BANKIDLIST') == 1 else 'missing'}")

# 4. The chain and the sector average.
def reduce_to_iq(ecm, label):
    """CreateLambVector, ConvertToPoint, ConvertToQspace and the sector
    average over all azimuths; (Q, I, E) of the bins with data."""
    road.check(S.CreateLambVector(ecm).Execute() is True, f"{label}: CreateLambVector: 'Lamb' per bin, 'Lambda' per edge")
    S.ConvertToPoint(ecm).Execute()                      # per microsecond
    road.check(S.ConvertToQspace(ecm).Execute() is True, f"{label}: ConvertToQspace: 'Qx', 'Qy', 'Qz' per edge")
    sa = S.SectorAverageByAngle(ecm)
    sa.SetQRange(0, 0.002, 0.1, 0.002)                    # linear bins of 0.002 1/A
    road.check(sa.Execute() is True, f"{label}: sector average over all azimuths")
    iq = sa.PutIq(0)
    qc = np.array(iq.PutList("Q"))
    I, E = np.array(iq.PutYList()), np.array(iq.PutEList())
    return qc[E > 0], I[E > 0], E[E > 0]


def guinier(qc, I, E, truth, label):
    """Rg from ln I against Q^2 over Q Rg < 1.3 (of the true Rg), weighted by I / E."""
    good = (qc * truth < 1.3) & (I > 0)
    slope, icpt = np.polyfit(qc[good] ** 2, np.log(I[good]), 1, w=I[good] / E[good])
    rg = math.sqrt(-3 * slope)
    road.check(abs(rg - truth) < 0.03 * truth, f"{label}: Guinier radius {rg:.2f} A from {good.sum()} points (put {truth} A)")
    return icpt


qc, I, E = reduce_to_iq(ecm, f"run {RUN}")
icpt = guinier(qc, I, E, RG, f"run {RUN}")

# 5. The trigger run: the events of each case spread over that case's pulses.
cases = np.array([synthtrig.blocks_of_three(p) for p in range(60)])
truth = {1: sample_counts(RG), 2: sample_counts(RG2)}
per_pulse = [None] * cases.size
for case in (1, 2):
    cx, cy, cc, inside = events(truth[case])
    road.check(inside, f"case {case}: {cc.size} neutrons")
    pulses = np.nonzero(cases == case)[0]
    for p, idx in zip(pulses, np.array_split(np.arange(cc.size), pulses.size)):
        per_pulse[p] = (cc[idx], cx[idx], cy[idx])
folder2 = root / "data" / "SAS" / ("SAS%06d_20250101" % RUN2)
folder2.mkdir(parents=True)
write_trigger_run(folder2, "SAS%06d" % RUN2, cases, {(0, 0): per_pulse}, trigger_daq=1)
case_info = xml / "cases.xml"                        # input 1: case 1, input 2: case 2
case_info.write_text(synthtrig.CASE_INFO)

front = S.GetMuNidHistogram()
road.check(front.SetRunNo(RUN2) and front.SetCaseInfo(str(case_info)) and front.LoadEventDataFiles(""),
           f"front end loaded run {RUN2} with its case information")
road.check(list(front.PutListOfCases()) == [1, 2], "cases 1 and 2 found in the trigger records")
iqs = {}
for case in (1, 2):
    ecm = K.ElementContainerMatrix()
    road.check(front.SetElementContainerMatrix(ecm, case) is True, f"case {case}: matrix")
    got = np.zeros_like(truth[case])
    for i in range(ecm.PutSize()):
        for j in range(ecm(i).PutSize()):
            pid = ecm(i, j).PutHeaderPointer().PutInt4("PIXELID")
            got[pid // NY, pid % NY] = np.array(ecm(i, j).PutY())
    mh = ecm.PutHeaderPointer()
    road.check(np.array_equal(got, truth[case]) and mh.PutInt4("CASEID") == case,
               f"case {case}: every pixel and bin holds that case's events; KICKERCOUNT {mh.PutInt4('KICKERCOUNT')}")
    iqs[case] = reduce_to_iq(ecm, f"case {case}")
    guinier(*iqs[case], {1: RG, 2: RG2}[case], f"case {case}")

dat = roadkit.write_columns(road.path("iq.dat"), qc, I, E)
dat1 = roadkit.write_columns(road.path("iq_case1.dat"), *iqs[1])
dat2 = roadkit.write_columns(road.path("iq_case2.dat"), *iqs[2])
road.plot(road.path("iq.png"), [
    "set title 'I(Q) of the synthetic sample'", "set xlabel 'Q (1/A)'", "set ylabel 'I (counts/us)'",
    "set logscale y", f"f(x) = exp({icpt} - x * x * {RG * RG / 3})",
    f"plot '{dat}' using 1:2:3 with yerrorbars pt 7 ps 0.4 title 'sector average', f(x) title 'Guinier, Rg = 30 A'"])
road.plot(road.path("iq_cases.png"), [
    "set title 'I(Q) of the two trigger cases'", "set xlabel 'Q (1/A)'", "set ylabel 'I (counts/us)'",
    "set logscale y",
    f"plot '{dat1}' using 1:2:3 with yerrorbars pt 7 ps 0.4 title 'case 1, Rg = {RG:g} A', "
    f"'{dat2}' using 1:2:3 with yerrorbars pt 5 ps 0.4 title 'case 2, Rg = {RG2:g} A'"])
road.say(f"files in {road.out}")
