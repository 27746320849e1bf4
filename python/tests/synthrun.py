#!/usr/bin/python3
"""Synthetic runs of a small tube-detector instrument, with their truth.

Writes, deterministically from a seed, the whole data tree that a conversion
of one run needs: the analysis-environment file, the wiring- and
detector-information files (with banks), a mask file, the run folder with
per-module Nodrik event files split into sequence files, and a truth file of
the counts each pixel and time-of-flight bin must end up with.

The events are physical: an elastic and one inelastic line for the incident
energy and the flight paths of every pixel, a flat background, pulse heights
around a mean with a tail below the lower discriminator. Each neutron is made
for a known pixel (its pulse heights charge-divide into the middle of that
pixel) and a known bin (its clock ticks keep clear of every bin edge), so the
truth is exact, not a statistical expectation.

Used by the tests (preset "tiny"), the demo ("demo") and the benchmarks
("bench"). As a module::

    import synthrun
    run = synthrun.generate("/some/folder", preset="tiny", seed=7)
    os.environ.update(run.env)             # data root, base, user, code
    truth = run.load_truth()               # counts[pixel_index, bin], ...

From the shell::

    /usr/bin/python3 python/tests/synthrun.py OUT --preset demo --seed 1

Layout under the output folder (instrument code SYN, run 1234 by default)::

    data/SYN/SYN001234_20250101/SYN001234_00_000_000.edb ...   event files
    data/SYN/SYN001234_20250101/params/Velkaris/               run's own copy of the
                                                                description files
    base/SYN/ana/xml/   environ_ana.xml, WiringInfo_SYN.xml, DetectorInfo_SYN.xml,
                        mask_SYN.txt, mask_SYN.xml
    user/ana/xml, user/ana/tmp                                  the user's folders
    truth/truth.npz, truth/truth.json, env.sh
"""
import argparse
import dataclasses
import json
import math
import os
import shutil
import sys
import time
import zipfile
from concurrent.futures import ThreadPoolExecutor
from xml.sax.saxutils import escape, quoteattr

import numpy as np

# Record headers of the Nodrik readout.
NEUTRON, T0, CLOCK = 0x5A, 0x5B, 0x5C
CLOCK_TICK_US = 0.025            # one TOF count
FRAME_SEC = 0.04                 # 25 Hz source
TOF_MAX_TICKS = (1 << 24) - 1
PH_MAX = 4095                    # 12-bit pulse heights
# Neutron speed in m/s is VEL_PER_SQRT_MEV * sqrt(E/meV).
_MN = 1.674927471e-27
_MEV = 1.6021766208e-22
VEL_PER_SQRT_MEV = math.sqrt(2.0 * _MEV / _MN)
# An event's time of flight keeps at least this far from any bin edge (us),
# so that no rounding in the converter can move it to the next bin.
EDGE_CLEARANCE_US = 0.01
# Instrument clock at the first pulse: 2025-01-01 00:00 (the clock counts
# seconds from 2008-01-01 00:00 less nine hours).
CLOCK_START_SEC = 536544000.0 - 32400.0
TIME_STAMP = "20250101000000"

ELASTIC, INELASTIC, BACKGROUND = 0, 1, 2
# Pixels are drawn through a table of this many entries filled in proportion
# to their weights: one look-up per event instead of a search.
PIXEL_TABLE_SIZE = 1 << 16


@dataclasses.dataclass
class SynthConfig:
    """Everything that decides a synthetic run; equal configs give equal bytes."""
    preset: str = "tiny"
    seed: int = 0
    inst_code: str = "SYN"
    run_number: int = 1234
    run_date: str = "20250101"          # last 8 characters of the run-folder name
    # Instrument: DAQ boards x modules x 8 tubes x pixels, tube ids in that order.
    n_daq: int = 2
    modules_per_daq: int = 2
    tubes_per_module: int = 8
    pixels_per_tube: int = 8
    tube_length_mm: float = 1000.0
    tube_width_mm: float = 25.4
    two_theta_min_deg: float = 10.0
    two_theta_max_deg: float = 130.0
    # Flight paths and energies.
    l1_m: float = 18.0
    l2_m: float = 2.5
    ei_mev: float = 45.0
    hw_mev: float = 20.0                # the inelastic line's energy transfer
    # Event mixture and line widths.
    n_events: int = 20000               # neutron records after the first T0
    n_pulses: int = 40
    frac_elastic: float = 0.5
    frac_inelastic: float = 0.2         # the rest is flat background
    sigma_elastic_us: float = 15.0
    sigma_inelastic_us: float = 25.0
    background_tof_us: tuple = (5000.0, 10000.0)
    # Time-of-flight binning (conversion type 2: start, end, width) and offset.
    tof_start_us: float = 5500.0
    tof_end_us: float = 9500.0
    tof_delta_us: float = 40.0
    tof_offset_us: float = 0.0
    # Pulse heights: L + R around a mean, a tail below LLD.
    ph_mean: float = 2000.0
    ph_sigma: float = 350.0
    ph_tail_fraction: float = 0.08
    lld: int = 400
    hld: int = 4000
    # Files.
    max_records_per_file: int = 2000    # sequence files of a module
    pre_t0_events: int = 3              # records before the first T0 (never counted)
    block_events: int = 1_000_000       # events made per numpy block
    compress_truth: bool = True
    jobs: int = 1                       # modules written side by side

    @property
    def n_modules(self):
        return self.n_daq * self.modules_per_daq

    @property
    def n_tubes(self):
        return self.n_modules * self.tubes_per_module

    @property
    def n_pixels(self):
        return self.n_tubes * self.pixels_per_tube

    @property
    def run_name(self):
        return "%3s%06d" % (self.inst_code, self.run_number)


PRESETS = {
    # 256 pixels, 100 bins, about 0.3 MB in all.
    "tiny": dict(),
    # 12,800 pixels, 400 bins, 4 x 10^6 events (about 32 MB of event files).
    "demo": dict(n_daq=4, modules_per_daq=4, pixels_per_tube=100, n_events=4_000_000,
                 n_pulses=2500, tof_delta_us=10.0, max_records_per_file=100_000),
    # 102,400 pixels, 400 bins, 3 x 10^8 events (about 2.4 GB of event files).
    "bench": dict(n_daq=8, modules_per_daq=16, pixels_per_tube=100, n_events=300_000_000,
                  n_pulses=25000, tof_delta_us=10.0, max_records_per_file=1_000_000,
                  compress_truth=False, jobs=3),
}


def make_config(preset="tiny", seed=0, **overrides):
    if preset not in PRESETS:
        raise ValueError("unknown preset %r (one of %s)" % (preset, ", ".join(PRESETS)))
    values = dict(PRESETS[preset])
    values.update(overrides)
    cfg = SynthConfig(preset=preset, seed=int(seed), **values)
    _check_config(cfg)
    return cfg


def _check_config(cfg):
    if len(cfg.inst_code) != 3 or not cfg.inst_code.isalnum():
        raise ValueError("instrument code must be three letters or digits")
    if not 0 < cfg.run_number <= 999999:
        raise ValueError("run number must be 1 .. 999999")
    if len(cfg.run_date) != 8:
        raise ValueError("run date must have 8 characters")
    if not 1 <= cfg.tubes_per_module <= 8:
        raise ValueError("a Nodrik module has at most 8 tubes")
    if cfg.n_daq > 99 or cfg.modules_per_daq > 999:
        raise ValueError("too many DAQ boards or modules for the file names")
    if cfg.pixels_per_tube < 1 or cfg.pixels_per_tube > 450:
        raise ValueError("pixels per tube must be 1 .. 450")
    if not 0 <= cfg.lld < cfg.hld <= 2 * PH_MAX:
        raise ValueError("need 0 <= LLD < HLD <= 8190")
    if cfg.frac_elastic < 0 or cfg.frac_inelastic < 0 or cfg.frac_elastic + cfg.frac_inelastic > 1:
        raise ValueError("line fractions must be non-negative and sum to at most 1")
    if cfg.hw_mev >= cfg.ei_mev:
        raise ValueError("energy transfer must be below the incident energy")
    if cfg.n_events < 0 or cfg.n_pulses < 1 or cfg.max_records_per_file < 1:
        raise ValueError("need events >= 0, pulses >= 1, records per file >= 1")
    if not 0 <= cfg.tof_start_us < cfg.tof_end_us or cfg.tof_delta_us <= 0:
        raise ValueError("invalid time-of-flight binning")


# --- sizes and disk -----------------------------------------------------------

def estimate_bytes(cfg):
    """Bytes the run will take on disk (events, T0s, truth; a little for XML)."""
    records = cfg.n_events + cfg.n_modules * (2 * (cfg.n_pulses + 1) + cfg.pre_t0_events)
    truth = cfg.n_pixels * (len(tof_edges(cfg)) - 1) * 4 + cfg.n_pixels * 64
    return 8 * records + truth + 200_000


def fit_to_disk(cfg, free_bytes, reserve_bytes=512 << 20):
    """The config itself when it fits into free_bytes with room to spare, else a
    copy with fewer events that does; ValueError when not even a small run fits.

    The reserve leaves room for the T0 index files and outputs of a conversion.
    """
    need = estimate_bytes(cfg)
    if need + reserve_bytes <= free_bytes:
        return cfg
    fixed = estimate_bytes(dataclasses.replace(cfg, n_events=0))
    room = free_bytes - reserve_bytes - fixed
    events = int(room // 8 * 0.9)
    if events < 100_000:
        raise ValueError("not enough free disk: %.1f MB free, %.1f MB needed"
                         % (free_bytes / 1e6, (need + reserve_bytes) / 1e6))
    return dataclasses.replace(cfg, n_events=events)


# --- time-of-flight bins --------------------------------------------------------

def fmt(x):
    """Real numbers as the description files hold them ("%f")."""
    return "%f" % x


def as_read(x):
    """The value the converter gets back from a "%f" text."""
    return float(fmt(x))


def tof_edges(cfg):
    """Bin edges exactly as the converter builds them for type 2: start, then
    repeated addition of the width while the edge stays <= end."""
    start, end, delta = as_read(cfg.tof_start_us), as_read(cfg.tof_end_us), as_read(cfg.tof_delta_us)
    edges = []
    e = start
    while e <= end:
        edges.append(e)
        e += delta
    return np.array(edges, dtype=np.float64)


# --- instrument -----------------------------------------------------------------

class Instrument:
    """Tubes, pixels and the per-tube readout parameters of a config.

    Tube t (detector id t) sits on DAQ t // (modules * 8), module
    (t // 8) % modules, slot t % 8; its pixels have ids t * N .. t * N + N - 1
    (N pixels per tube), so the pixel index of the truth is the pixel id.
    """

    def __init__(self, cfg, rng):
        self.cfg = cfg
        nt, n = cfg.n_tubes, cfg.pixels_per_tube
        t = np.arange(nt)
        per_daq = cfg.modules_per_daq * cfg.tubes_per_module
        self.daq = t // per_daq
        self.module = (t // cfg.tubes_per_module) % cfg.modules_per_daq
        self.slot = t % cfg.tubes_per_module
        self.det_id = t
        self.head_pixel = t * n
        # Banks of tubes (one per DAQ board) on a cylinder of radius L2 around
        # the vertical axis, a gap of two tube spacings between banks.
        slots = nt + 2 * (cfg.n_daq - 1)
        place = t + 2 * self.daq
        span = cfg.two_theta_max_deg - cfg.two_theta_min_deg
        self.two_theta_deg = cfg.two_theta_min_deg + span * place / max(slots - 1, 1)
        tt = np.radians(self.two_theta_deg)
        r = cfg.l2_m * 1000.0
        self.centre = np.stack([r * np.sin(tt), np.zeros(nt), r * np.cos(tt)], axis=1)
        # Position parameters of a tube: centre, tube vector (pixel 0 at the
        # bottom), distance from the pixel-0 end to the centre, width.
        self.posi = np.zeros((nt, 8))
        self.posi[:, 0:3] = self.centre
        self.posi[:, 4] = cfg.tube_length_mm
        self.posi[:, 6] = cfg.tube_length_mm / 2.0
        self.posi[:, 7] = cfg.tube_width_mm
        self.posi = np.vectorize(as_read)(self.posi)
        # Per-tube charge-division calibration, small and exact in "%f".
        self.psd_a = np.vectorize(as_read)(1000.0 + 0.5 * rng.integers(-10, 11, nt))
        self.psd_b = np.vectorize(as_read)(1.0 + 0.0005 * rng.integers(-10, 11, nt))
        self.psd_c = np.vectorize(as_read)(0.25 * rng.integers(0, 21, nt))
        # Position bins shared by every tube: 900 units over N pixels from 20.
        self.offset_x = as_read(20.0)
        self.delta_x = as_read(900.0 / n)
        # Pixel centres as the detector information computes them (mm).
        k = np.arange(n)
        frac = (k + 0.5) / n
        s = self.posi[:, 6:7] / np.linalg.norm(self.posi[:, 3:6], axis=1)[:, None] - frac[None, :]
        pos = self.posi[:, None, 0:3] - self.posi[:, None, 3:6] * s[:, :, None]
        self.pixel_position = pos.reshape(nt * n, 3)
        self.pixel_l2_m = np.linalg.norm(self.pixel_position, axis=1) / 1000.0
        self.pixel_two_theta_deg = np.degrees(np.arccos(self.pixel_position[:, 2] / (self.pixel_l2_m * 1000.0)))
        # Relative solid angle: width x pixel length x cos / L2^2.
        horiz = np.hypot(self.pixel_position[:, 0], self.pixel_position[:, 2]) / 1000.0
        self.pixel_weight = (horiz / self.pixel_l2_m) / self.pixel_l2_m ** 2
        # Times of flight of the two lines per pixel (us).
        vi = VEL_PER_SQRT_MEV * math.sqrt(cfg.ei_mev)
        vf = VEL_PER_SQRT_MEV * math.sqrt(cfg.ei_mev - cfg.hw_mev)
        self.tof_elastic = (cfg.l1_m / vi + self.pixel_l2_m / vi) * 1e6
        self.tof_inelastic = (cfg.l1_m / vi + self.pixel_l2_m / vf) * 1e6
        self._tables = {}

    def pixel_table(self, tubes):
        """Pixel index within the module of tubes for each table entry."""
        key = (int(tubes[0]), len(tubes))
        table = self._tables.get(key)
        if table is None:
            npx = self.cfg.pixels_per_tube
            w = self.pixel_weight[tubes[0] * npx:(tubes[-1] + 1) * npx]
            cum = np.cumsum(w) / w.sum()
            u = (np.arange(PIXEL_TABLE_SIZE) + 0.5) / PIXEL_TABLE_SIZE
            table = np.minimum(np.searchsorted(cum, u, side="right"), len(w) - 1)
            self._tables[key] = table
        return table

    @property
    def pixel_ids(self):
        return np.arange(self.cfg.n_pixels)

    def module_index(self, daq, module):
        return daq * self.cfg.modules_per_daq + module

    def module_tubes(self, m):
        """Tube ids of module index m."""
        tpm = self.cfg.tubes_per_module
        return np.arange(m * tpm, (m + 1) * tpm)

    def banks(self):
        """(bank id, name, first detector id, last detector id), one per DAQ board."""
        per_daq = self.cfg.modules_per_daq * self.cfg.tubes_per_module
        return [(d, "bank%d" % d, d * per_daq, (d + 1) * per_daq - 1) for d in range(self.cfg.n_daq)]

    def masked(self, rng):
        """Mask choice: one whole tube and three single pixels (positions)."""
        nt, n = self.cfg.n_tubes, self.cfg.pixels_per_tube
        whole = int(rng.integers(0, nt))
        others = [int(d) for d in np.setdiff1d(np.arange(nt), [whole])]
        picks = []
        for _ in range(3):
            d = others[int(rng.integers(0, len(others)))]
            p = int(rng.integers(0, n))
            if (d, p) not in picks:
                picks.append((d, p))
        return whole, picks


# --- XML writing, in the form the suite's XML store writes ------------------

class El:
    def __init__(self, tag, attrs=(), text=None, children=None):
        self.tag, self.attrs, self.text = tag, list(attrs), text
        self.children = children if children is not None else []

    def add(self, child):
        self.children.append(child)
        return child


def _render(el, level, out):
    pad = "    " * level
    attrs = "".join(" %s=%s" % (k, quoteattr(str(v))) for k, v in el.attrs)
    if not el.children and el.text is None:
        out.append("%s<%s%s/>" % (pad, el.tag, attrs))
    elif not el.children:
        out.append("%s<%s%s>%s</%s>" % (pad, el.tag, attrs, escape(el.text), el.tag))
    else:
        out.append("%s<%s%s>" % (pad, el.tag, attrs))
        for c in el.children:
            _render(c, level + 1, out)
        out.append("%s</%s>" % (pad, el.tag))


def write_xml(path, root):
    out = ['<?xml version="1.0" encoding="utf-8"?>']
    _render(root, 0, out)
    with open(path, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")


def wiring_xml(cfg, inst):
    root = El("wiringInfo", [("inst", cfg.inst_code), ("version", "1.5"), ("update", TIME_STAMP)])
    pix = root.add(El("pixelInfo"))
    for d in range(cfg.n_daq):
        daq = pix.add(El("daq", [("daqId", d)]))
        for m in range(cfg.modules_per_daq):
            tubes = inst.module_tubes(inst.module_index(d, m))
            mod = daq.add(El("module", [("moduleNo", m), ("detType", "PSD"), ("n", len(tubes))]))
            for i, t in enumerate(tubes):
                mod.add(El("detector", [("i", i), ("detId", int(inst.det_id[t])), ("numAxis", 1),
                                        ("numPixel", cfg.pixels_per_tube),
                                        ("headPixelId", int(inst.head_pixel[t]))]))
    tbi = root.add(El("tofBinInfo"))
    tbi.add(El("tofBin", [("patternId", 0), ("offsetBin", fmt(cfg.tof_offset_us))], "All"))
    tbp = root.add(El("tofBinPatternList"))
    tbp.add(El("tofBinPattern", [("patternId", 0), ("type", 2)],
               ",".join(fmt(v) for v in (cfg.tof_start_us, cfg.tof_end_us, cfg.tof_delta_us))))
    root.add(El("frameInfo", [("frameNo", 0), ("boundary", fmt(0.0)), ("type", "tof")]))
    bg = root.add(El("tofTimeDependBackGround"))
    bg.add(El("region", text="None"))
    psd = root.add(El("psdParam"))
    for t in range(cfg.n_tubes):
        vals = (inst.psd_a[t], inst.psd_b[t], inst.psd_c[t], cfg.lld, cfg.hld)
        psd.add(El("parameter", [("detId", int(inst.det_id[t]))], ",".join(fmt(v) for v in vals)))
    bins = root.add(El("psdBinInfo", [("psdBinSetId", 0)]))
    bins.add(El("positionBin", [("i", 0), ("numPixel", cfg.pixels_per_tube),
                                ("deltaX", fmt(inst.delta_x)), ("offsetX", fmt(inst.offset_x))], "ALL"))
    return root


def detector_xml(cfg, inst):
    root = El("detectorInfo", [("inst", cfg.inst_code), ("version", "1.5"), ("update", TIME_STAMP)])
    ii = root.add(El("instrumentInfo"))
    ii.add(El("L1", text=fmt(cfg.l1_m * 1000.0)))
    ii.add(El("samplePosition", text=",".join(fmt(0.0) for _ in range(3))))
    ii.add(El("TypicalL2", text=fmt(cfg.l2_m * 1000.0)))
    # Typical solid angle of a pixel (sr); kept above the "%f" resolution.
    ds = cfg.tube_width_mm * cfg.tube_length_mm / cfg.pixels_per_tube / (cfg.l2_m * 1000.0) ** 2
    ii.add(El("TypicalDS", text=fmt(max(ds, 1e-6))))
    posi = root.add(El("positionInfo", [("n", cfg.n_tubes)]))
    for i, t in enumerate(range(cfg.n_tubes)):
        posi.add(El("position", [("detId", int(inst.det_id[t])), ("i", i), ("numAxis", 1)],
                    ",".join(fmt(v) for v in inst.posi[t])))
    banks = inst.banks()
    bi = root.add(El("bankInfo", [("n", len(banks))]))
    for i, (b, name, first, last) in enumerate(banks):
        bi.add(El("bank", [("bankId", b), ("i", i), ("name", name)], "%d-%d" % (first, last)))
    return root


def environ_xml(cfg, names):
    root = El("environ")
    ana = root.add(El("analysis"))
    ana.add(El("instcode", text=cfg.inst_code))
    ana.add(El("originwiringfile", text=names["wiring"]))
    ana.add(El("positioningfile", text=names["detector"]))
    hist = ana.add(El("infofilehistory"))
    period = hist.add(El("period", [("startrun", 1), ("endrun", 999999)]))
    period.add(El("wiringinfo", text=names["wiring"]))
    period.add(El("detectorinfo", text=names["detector"]))
    period.add(El("maskinfo", text=names["mask"]))
    return root


def mask_xml(inst, whole, picks):
    root = El("maskInfo")
    ml = root.add(El("masklist"))
    m = ml.add(El("mask"))
    m.add(El("detector", text=str(whole)))
    for d, p in picks:
        ml.add(El("mask", children=[El("pixelid", text=str(int(inst.head_pixel[d]) + p))]))
    return root


def mask_txt(whole, picks):
    lines = ["# synthetic mask: one whole tube, then single pixels (detId.position)", str(whole),
             " ".join("%d.%d" % (d, p) for d, p in picks)]
    return "\n".join(lines) + "\n"


# --- records -----------------------------------------------------------------------

def neutron_words(ticks, byte4, left, right):
    """8-byte neutron records as big-endian 64-bit words."""
    return ((np.uint64(NEUTRON) << np.uint64(56)) | (ticks.astype(np.uint64) << np.uint64(32))
            | (byte4.astype(np.uint64) << np.uint64(24)) | (left.astype(np.uint64) << np.uint64(12))
            | right.astype(np.uint64))


def t0_words(pulse_ids, module):
    return ((np.uint64(T0) << np.uint64(56)) | (np.uint64(module & 0xFF) << np.uint64(40))
            | (pulse_ids.astype(np.uint64) & np.uint64((1 << 40) - 1)))


def clock_words(seconds):
    """Instrument clock: 30 bits of seconds, 15 of 1/32768 s, 11 of 25 ns ticks."""
    s = np.floor(seconds)
    rest = seconds - s
    f = np.floor(rest * 32768.0)
    d = np.floor((rest - f / 32768.0) * 4e7 + 0.5)
    d = np.minimum(d, 2047)
    return ((np.uint64(CLOCK) << np.uint64(56)) | (s.astype(np.uint64) << np.uint64(26))
            | (f.astype(np.uint64) << np.uint64(11)) | d.astype(np.uint64))


class SequenceWriter:
    """Writes one module's record stream into sequence files of at most
    max_records records each; the cuts fall wherever the count says, also
    inside a frame, as the files of a long measurement do."""

    def __init__(self, folder, stem, max_records):
        self.folder, self.stem, self.max = folder, stem, max_records
        self.seq, self.count, self.f = -1, 0, None
        self.paths = []

    def _next(self):
        if self.f:
            self.f.close()
        self.seq += 1
        if self.seq > 999:
            raise ValueError("more than 1000 sequence files for one module")
        path = os.path.join(self.folder, "%s_%03d.edb" % (self.stem, self.seq))
        self.f = open(path, "wb")
        self.paths.append(path)
        self.count = 0

    def write(self, words):
        data = words.astype(">u8")
        while len(data):
            if self.f is None or self.count >= self.max:
                self._next()
            take = min(self.max - self.count, len(data))
            self.f.write(data[:take].tobytes())
            self.count += take
            data = data[take:]

    def close(self):
        if self.f:
            self.f.close()
            self.f = None


# --- event making ------------------------------------------------------------------

def charge_division(inst, tubes, pixel_no, total):
    """Left and right pulse heights whose sum is total and whose division
    points at the middle of pixel pixel_no of each tube."""
    a, b, c = inst.psd_a[tubes], inst.psd_b[tubes], inst.psd_c[tubes]
    y = inst.offset_x + (pixel_no + 0.5) * inst.delta_x + c
    r = y / (a + y * (1.0 - b))
    right = np.rint(r * total).astype(np.int64)
    right = np.clip(right, 0, total)
    return total - right, right


def decoded_pixel(inst, tubes, left, right):
    """Position index within the tube as the decoder computes it; -1 where the
    position is negative."""
    a, b, c = inst.psd_a[tubes], inst.psd_b[tubes], inst.psd_c[tubes]
    lf, rf = left.astype(np.float64), right.astype(np.float64)
    with np.errstate(divide="ignore", invalid="ignore"):
        x = a * rf / (b * rf + lf) - c
        idx = np.trunc((x - inst.offset_x) / inst.delta_x)
    bad = ~(x >= 0) | ~np.isfinite(idx)
    idx = np.where(bad, -1, idx)
    return idx.astype(np.int64)


def locate(tof, edges):
    """Bin of each time of flight as a histogram with these edges counts it
    (edges[b] <= tof < edges[b + 1]; -1 below, len(edges) - 1 above) and its
    distance to the nearest edge. The edges are evenly spaced up to rounding,
    so arithmetic finds the bin and one comparison each way settles it."""
    nb = len(edges) - 1
    start, width = edges[0], (edges[-1] - edges[0]) / max(nb, 1)
    b = np.clip(np.floor((tof - start) / width).astype(np.int64), 0, nb - 1)
    b -= (tof < edges[b]) & (b > 0)
    b += (tof >= edges[b + 1]) & (b < nb - 1)
    dist = np.minimum(np.abs(tof - edges[b]), np.abs(edges[b + 1] - tof))
    b = np.where(tof < edges[0], -1, np.where(tof >= edges[-1], nb, b))
    return b, dist


def clear_of_edges(ticks, edges, offset):
    """Moves ticks whose time of flight lies too near a bin edge by one count."""
    _, dist = locate(CLOCK_TICK_US * ticks + offset, edges)
    return np.where(dist < EDGE_CLEARANCE_US, ticks + 1, ticks)


def make_events(cfg, inst, rng, tubes, n):
    """n neutrons of the module whose tubes are given: dict of arrays."""
    npx = cfg.pixels_per_tube
    local = inst.pixel_table(tubes)[rng.integers(0, PIXEL_TABLE_SIZE, n)]
    slot = local // npx
    pixel_no = local % npx
    tube = tubes[slot]
    pixel = tube * npx + pixel_no

    u = rng.random(n)
    comp = np.where(u < cfg.frac_elastic, ELASTIC,
                    np.where(u < cfg.frac_elastic + cfg.frac_inelastic, INELASTIC, BACKGROUND))
    centre = np.where(comp == ELASTIC, inst.tof_elastic[pixel], inst.tof_inelastic[pixel])
    width = np.where(comp == ELASTIC, cfg.sigma_elastic_us, cfg.sigma_inelastic_us)
    tof = centre + width * rng.standard_normal(n)
    bg = comp == BACKGROUND
    lo, hi = cfg.background_tof_us
    tof[bg] = rng.uniform(lo, hi, int(bg.sum()))
    ticks = np.clip(np.rint(tof / CLOCK_TICK_US), 0, TOF_MAX_TICKS - 1).astype(np.int64)

    total = np.rint(cfg.ph_mean + cfg.ph_sigma * rng.standard_normal(n))
    tail = rng.random(n) < cfg.ph_tail_fraction
    total[tail] = rng.integers(max(cfg.lld // 5, 1), max(cfg.lld, 2), int(tail.sum()))
    total = np.clip(total, 1, PH_MAX).astype(np.int64)
    left, right = charge_division(inst, tube, pixel_no, total)
    return dict(pixel=pixel, slot=slot, tube=tube, pixel_no=pixel_no, comp=comp,
                ticks=ticks, total=total, left=left, right=right)


def settle(cfg, inst, ev, edges):
    """Makes every event unambiguous and finds where the converter counts it:
    returns (counted mask, bin index); counted events decode to their pixel."""
    in_window = (ev["total"] >= cfg.lld) & (ev["total"] <= cfg.hld)
    got = decoded_pixel(inst, ev["tube"], ev["left"], ev["right"])
    wrong = in_window & (got != ev["pixel_no"])
    for step in (1, -1, 2, -2):
        if not wrong.any():
            break
        r = np.clip(ev["right"] + step, 0, ev["total"])
        l = ev["total"] - r
        fixed = wrong & (decoded_pixel(inst, ev["tube"], l, r) == ev["pixel_no"])
        ev["right"] = np.where(fixed, r, ev["right"])
        ev["left"] = np.where(fixed, l, ev["left"])
        wrong &= ~fixed
    if wrong.any():
        raise RuntimeError("charge division cannot reach %d pixels" % int(wrong.sum()))
    offset = as_read(cfg.tof_offset_us)
    ev["ticks"] = clear_of_edges(ev["ticks"], edges, offset)
    b, _ = locate(CLOCK_TICK_US * ev["ticks"] + offset, edges)
    in_range = (b >= 0) & (b < len(edges) - 1)
    return in_window & in_range, b, in_window


def write_module(cfg, inst, m, n_events, folder, edges):
    """Writes the event files of module index m; returns its truth counts
    (tubes x pixels x bins) and tallies."""
    rng = np.random.default_rng(np.random.SeedSequence([cfg.seed, 1000 + m]))
    tubes = inst.module_tubes(m)
    d, mod = int(inst.daq[tubes[0]]), int(inst.module[tubes[0]])
    npx, nb = cfg.pixels_per_tube, len(edges) - 1
    counts = np.zeros(len(tubes) * npx * nb, dtype=np.int64)
    tally = dict(before_first_t0=0, below_lld=0, above_hld=0, out_of_tof_range=0, counted=0,
                 counted_elastic=0, counted_inelastic=0, counted_background=0)
    writer = SequenceWriter(folder, "%s_%02d_%03d" % (cfg.run_name, d, mod), cfg.max_records_per_file)
    # Bits 3-7 of byte 4 are not read by the decoder; real modules put their
    # own bits there, so the records carry some too.
    high = (mod & 0x1F) << 3
    try:
        if cfg.pre_t0_events:
            ev = make_events(cfg, inst, rng, tubes, cfg.pre_t0_events)
            writer.write(neutron_words(ev["ticks"], high | ev["slot"], ev["left"], ev["right"]))
            tally["before_first_t0"] += cfg.pre_t0_events
        per_pulse = rng.multinomial(n_events, np.full(cfg.n_pulses, 1.0 / cfg.n_pulses))
        pid0 = 1_000_000 + 7 * cfg.run_number
        mean = max(n_events / cfg.n_pulses, 1.0)
        step = max(1, int(cfg.block_events // mean))
        for p0 in range(0, cfg.n_pulses, step):
            p1 = min(p0 + step, cfg.n_pulses)
            c = per_pulse[p0:p1]
            n = int(c.sum())
            ev = make_events(cfg, inst, rng, tubes, n)
            counted, b, in_window = settle(cfg, inst, ev, edges)
            tally["below_lld"] += int((ev["total"] < cfg.lld).sum())
            tally["above_hld"] += int((ev["total"] > cfg.hld).sum())
            tally["out_of_tof_range"] += int((in_window & ~counted).sum())
            tally["counted"] += int(counted.sum())
            comp = np.bincount(ev["comp"][counted], minlength=3)
            tally["counted_elastic"] += int(comp[ELASTIC])
            tally["counted_inelastic"] += int(comp[INELASTIC])
            tally["counted_background"] += int(comp[BACKGROUND])
            local = (ev["slot"] * npx + ev["pixel_no"]) * nb + b
            counts += np.bincount(local[counted], minlength=counts.size)
            # Stream of the block: per pulse a T0, its clock, then its neutrons.
            frames = p1 - p0
            out = np.empty(n + 2 * frames, dtype=np.uint64)
            starts = np.concatenate([[0], np.cumsum(c + 2)[:-1]])
            pulses = np.arange(p0, p1)
            out[starts] = t0_words(pid0 + pulses, mod)
            out[starts + 1] = clock_words(CLOCK_START_SEC + FRAME_SEC * pulses)
            pulse_of = np.repeat(np.arange(frames), c)
            out[np.arange(n) + 2 * (pulse_of + 1)] = neutron_words(
                ev["ticks"], high | ev["slot"], ev["left"], ev["right"])
            writer.write(out)
        # A last T0 closes the last frame, so every frame is a whole one.
        last = np.array([cfg.n_pulses])
        closing = np.empty(2, dtype=np.uint64)
        closing[0] = t0_words(pid0 + last, mod)[0]
        closing[1] = clock_words(CLOCK_START_SEC + FRAME_SEC * last)[0]
        writer.write(closing)
    finally:
        writer.close()
    return counts.reshape(len(tubes) * npx, nb), tally, writer.paths


# --- the whole run -------------------------------------------------------------------

@dataclasses.dataclass
class SynthRun:
    """Paths and summary of a written run."""
    root: str
    config: SynthConfig
    data_dir: str
    run_folder: str
    param_dir: str
    run_param_dir: str
    user_dir: str
    wiring_path: str
    detector_path: str
    mask_path: str
    mask_xml_path: str
    environ_path: str
    truth_npz: str
    truth_json: str
    event_files: list
    summary: dict

    @property
    def env(self):
        """Environment settings that make the suite find this run."""
        return {"VELKARIS_DATA_DIR": self.data_dir,
                "VELKARIS_BASE_DIR": os.path.join(self.root, "base"),
                "VELKARIS_INST_CODE": self.config.inst_code,
                "VELKARIS_USR_DIR": self.user_dir}

    def load_truth(self):
        return load_truth(self.truth_npz)

    def tube_location(self, det_id):
        """(DAQ id, module number, tube slot) of a detector id."""
        c = self.config
        return (det_id // (c.modules_per_daq * c.tubes_per_module),
                (det_id // c.tubes_per_module) % c.modules_per_daq, det_id % c.tubes_per_module)


def save_npz(path, arrays, compress):
    """np.savez with fixed member time stamps, so that equal runs give equal
    bytes (np.savez stamps each member with the current time)."""
    mode = zipfile.ZIP_DEFLATED if compress else zipfile.ZIP_STORED
    with zipfile.ZipFile(path, "w", compression=mode, allowZip64=True) as zf:
        for name, value in arrays.items():
            info = zipfile.ZipInfo(name + ".npy", date_time=(2025, 1, 1, 0, 0, 0))
            info.compress_type = mode
            with zf.open(info, "w", force_zip64=True) as f:
                np.lib.format.write_array(f, np.asanyarray(value), allow_pickle=False)


def load_truth(path):
    """counts[pixel_index, bin] (uint32), pixel_ids, det_ids, bin_edges and the
    pixel geometry, as a dict of arrays."""
    with np.load(path) as z:
        return {k: z[k] for k in z.files}


def _prepare_root(root):
    # Only an empty folder or an earlier synthetic run is cleared: a folder
    # given by mistake (a home folder) keeps its data, base and user folders.
    marker = os.path.join(root, "truth", "truth.json")
    if os.path.isdir(root) and os.listdir(root) and not os.path.isfile(marker):
        leftovers = set(os.listdir(root)) & {"data", "base", "user", "truth", "env.sh"}
        if leftovers:
            raise ValueError("%s holds %s but no synthetic run; choose an empty folder"
                             % (root, ", ".join(sorted(leftovers))))
    os.makedirs(root, exist_ok=True)
    for sub in ("data", "base", "user", "truth"):
        p = os.path.join(root, sub)
        if os.path.exists(p):
            shutil.rmtree(p)
    tmp = os.path.join(root, "user", "ana", "tmp")
    os.makedirs(tmp)
    os.chmod(tmp, 0o700)
    os.makedirs(os.path.join(root, "user", "ana", "xml"))
    os.makedirs(os.path.join(root, "truth"))


def generate(out_dir, preset="tiny", seed=0, check_disk=None, free_bytes=None, quiet=True, **overrides):
    """Writes a synthetic run under out_dir (its data, base, user and truth
    folders are replaced) and returns a SynthRun.

    check_disk (default: true for the bench preset) compares the run's size
    with the free disk and shrinks the number of events when it is short;
    free_bytes overrides the measured free space.
    """
    cfg = make_config(preset, seed, **overrides)
    root = os.path.abspath(out_dir)
    if check_disk is None:
        check_disk = preset == "bench"
    if check_disk:
        os.makedirs(root, exist_ok=True)
        free = shutil.disk_usage(root).free if free_bytes is None else free_bytes
        smaller = fit_to_disk(cfg, free)
        if smaller is not cfg:
            print("synthrun: %.1f GB free, shrinking the run from %d to %d events"
                  % (free / 1e9, cfg.n_events, smaller.n_events), flush=True)
            cfg = smaller
    started = time.perf_counter()
    _prepare_root(root)
    inst_rng = np.random.default_rng(np.random.SeedSequence([cfg.seed, 0]))
    inst = Instrument(cfg, inst_rng)
    edges = tof_edges(cfg)

    code = cfg.inst_code
    names = {"wiring": "WiringInfo_%s.xml" % code, "detector": "DetectorInfo_%s.xml" % code,
             "mask": "mask_%s.txt" % code, "mask_xml": "mask_%s.xml" % code,
             "environ": "environ_ana.xml"}
    data_dir = os.path.join(root, "data")
    run_folder = os.path.join(data_dir, code, "%s_%s" % (cfg.run_name, cfg.run_date))
    run_params = os.path.join(run_folder, "params", "Velkaris")
    param_dir = os.path.join(root, "base", code, "ana", "xml")
    for p in (run_params, param_dir):
        os.makedirs(p)

    whole, picks = inst.masked(inst_rng)
    for folder in (param_dir, run_params):
        write_xml(os.path.join(folder, names["wiring"]), wiring_xml(cfg, inst))
        write_xml(os.path.join(folder, names["detector"]), detector_xml(cfg, inst))
        write_xml(os.path.join(folder, names["environ"]), environ_xml(cfg, names))
        write_xml(os.path.join(folder, names["mask_xml"]), mask_xml(inst, whole, picks))
        with open(os.path.join(folder, names["mask"]), "w") as f:
            f.write(mask_txt(whole, picks))

    # Events per module follow the solid angle the module covers.
    module_weight = inst.pixel_weight.reshape(cfg.n_modules, -1).sum(axis=1)
    split_rng = np.random.default_rng(np.random.SeedSequence([cfg.seed, 1]))
    per_module = split_rng.multinomial(cfg.n_events, module_weight / module_weight.sum())

    nb = len(edges) - 1
    counts = np.zeros((cfg.n_pixels, nb), dtype=np.uint32)
    tallies, files = [None] * cfg.n_modules, [None] * cfg.n_modules
    npm = cfg.tubes_per_module * cfg.pixels_per_tube

    def one(m):
        c, tally, paths = write_module(cfg, inst, m, int(per_module[m]), run_folder, edges)
        counts[m * npm:(m + 1) * npm] = c
        tallies[m], files[m] = tally, paths
        if not quiet:
            print("synthrun: module %d/%d written" % (m + 1, cfg.n_modules), flush=True)

    jobs = max(1, min(cfg.jobs, cfg.n_modules))
    if jobs == 1:
        for m in range(cfg.n_modules):
            one(m)
    else:
        with ThreadPoolExecutor(jobs) as pool:
            list(pool.map(one, range(cfg.n_modules)))

    pixel_ids = inst.pixel_ids
    det_of_pixel = np.repeat(inst.det_id, cfg.pixels_per_tube)
    truth = dict(counts=counts, pixel_ids=pixel_ids, det_ids=det_of_pixel, bin_edges=edges,
                 pixel_positions=inst.pixel_position, pixel_l2_m=inst.pixel_l2_m,
                 pixel_two_theta_deg=inst.pixel_two_theta_deg,
                 tof_elastic_us=inst.tof_elastic, tof_inelastic_us=inst.tof_inelastic)
    truth_npz = os.path.join(root, "truth", "truth.npz")
    save_npz(truth_npz, truth, cfg.compress_truth)

    event_files = [p for fl in files for p in fl]
    total = {k: sum(t[k] for t in tallies) for k in tallies[0]}
    masked_pixels = sorted(set(range(int(inst.head_pixel[whole]), int(inst.head_pixel[whole]) + cfg.pixels_per_tube))
                           | {int(inst.head_pixel[d]) + p for d, p in picks})
    summary = {
        "preset": cfg.preset, "seed": cfg.seed, "config": _jsonable(dataclasses.asdict(cfg)),
        "inst_code": code, "run_number": cfg.run_number, "run_name": cfg.run_name,
        "run_folder": os.path.relpath(run_folder, root),
        "num_daq": cfg.n_daq, "num_modules": cfg.n_modules, "num_detectors": cfg.n_tubes,
        "num_pixels": cfg.n_pixels, "pixels_per_tube": cfg.pixels_per_tube,
        "num_bins": nb, "tof_binning": [as_read(cfg.tof_start_us), as_read(cfg.tof_end_us),
                                         as_read(cfg.tof_delta_us)],
        "tof_offset_us": as_read(cfg.tof_offset_us), "num_pulses": cfg.n_pulses,
        "events_generated": cfg.n_events, "events_per_module": [int(x) for x in per_module],
        "events_counted": total["counted"], "events_below_lld": total["below_lld"],
        "events_above_hld": total["above_hld"], "events_out_of_tof_range": total["out_of_tof_range"],
        "events_before_first_t0": total["before_first_t0"],
        "counted_by_line": {"elastic": total["counted_elastic"], "inelastic": total["counted_inelastic"],
                            "background": total["counted_background"]},
        "ei_mev": cfg.ei_mev, "hw_mev": cfg.hw_mev, "l1_m": cfg.l1_m, "l2_m": cfg.l2_m,
        "lld": cfg.lld, "hld": cfg.hld,
        "modules": ["%02d_%03d" % (d, m) for d in range(cfg.n_daq) for m in range(cfg.modules_per_daq)],
        "event_files": [os.path.relpath(p, root) for p in event_files],
        "banks": [{"id": b, "name": name, "detectors": [first, last]} for b, name, first, last in inst.banks()],
        "masked_detector_ids": [whole], "masked_pixel_positions": [[d, p] for d, p in picks],
        "masked_pixel_ids": masked_pixels,
        "files": {k: os.path.join("base", code, "ana", "xml", v) for k, v in names.items()},
        "event_bytes": sum(os.path.getsize(p) for p in event_files),
        "seconds": round(time.perf_counter() - started, 3),
    }
    truth_json = os.path.join(root, "truth", "truth.json")
    run = SynthRun(root=root, config=cfg, data_dir=data_dir, run_folder=run_folder, param_dir=param_dir,
                   run_param_dir=run_params, user_dir=os.path.join(root, "user"),
                   wiring_path=os.path.join(param_dir, names["wiring"]),
                   detector_path=os.path.join(param_dir, names["detector"]),
                   mask_path=os.path.join(param_dir, names["mask"]),
                   mask_xml_path=os.path.join(param_dir, names["mask_xml"]),
                   environ_path=os.path.join(param_dir, names["environ"]),
                   truth_npz=truth_npz, truth_json=truth_json, event_files=event_files, summary=summary)
    summary["env"] = run.env
    with open(truth_json, "w") as f:
        json.dump(summary, f, indent=1)
    with open(os.path.join(root, "env.sh"), "w") as f:
        for k, v in run.env.items():
            f.write("export %s=%s\n" % (k, _shell_quote(v)))
    return run


def _jsonable(d):
    return {k: (list(v) if isinstance(v, tuple) else v) for k, v in d.items()}


def _shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def main(argv=None):
    ap = argparse.ArgumentParser(description="Write a synthetic run with its truth file.")
    ap.add_argument("out", help="output folder (its data, base, user and truth folders are replaced)")
    ap.add_argument("--preset", default="tiny", choices=sorted(PRESETS))
    ap.add_argument("--seed", type=int, default=0)
    ap.add_argument("--events", type=int, help="number of neutron records (default: the preset's)")
    ap.add_argument("--run", type=int, help="run number")
    ap.add_argument("--jobs", type=int, help="modules written side by side")
    ap.add_argument("--no-disk-check", action="store_true", help="do not shrink the run to the free disk")
    args = ap.parse_args(argv)
    over = {}
    if args.events is not None:
        over["n_events"] = args.events
    if args.run is not None:
        over["run_number"] = args.run
    if args.jobs is not None:
        over["jobs"] = args.jobs
    run = generate(args.out, args.preset, args.seed, check_disk=False if args.no_disk_check else None,
                   quiet=False, **over)
    s = run.summary
    print("synthrun: %s run %s, %d pixels x %d bins, %d events (%d counted) in %d files, %.1f MB, %.1f s"
          % (s["preset"], s["run_name"], s["num_pixels"], s["num_bins"], s["events_generated"],
             s["events_counted"], len(s["event_files"]), s["event_bytes"] / 1e6, s["seconds"]))
    print("synthrun: truth in %s" % run.truth_npz)
    print("synthrun: environment in %s" % os.path.join(run.root, "env.sh"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
