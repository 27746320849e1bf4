#!/usr/bin/python3
"""A trigger network for a synthetic run, and the truth of its cases.

add_trigger(run) gives a run made by synthrun a trigger-network module (a
DAQ board of its own, module 0, trigger index 0) in both copies of its
wiring information, writes that module's event file in the run folder and a
case-information file beside the other parameter files: every pulse carries
one DIO record at its first tick, input 1 for case 1 and input 2 for case 2,
as the case rule says. The closing T0 opens one more trigger frame, which
keeps the last pulse's case.

add_time_slices(run, n) cuts the run into n cases by time instead, as the
angle steps of a sample turning during the run; energy_binning(run, ...)
lets the run's events be histogrammed in energy transfer.

case_truth(run, cases) counts the run's neutron event files again with
numpy, independently of the suite: counts[case - 1, pixel, bin] and the
pulses of each case.
"""
import os
import re

import numpy as np

import synthrun

TRIGGER = 0x54
CASE_INFO_NAME = "cases_%s.xml"

CASE_INFO = """<?xml version="1.0"?>
<caseInfo><filters n="2">
 <filter i="0" case="1"><signal n="1">
  <kwistel i="0" index="0" io="DIO1R" type="DIO">1,x,x,x,x,x,x,x</kwistel></signal>
  <timeRange type="PASS"></timeRange></filter>
 <filter i="1" case="2"><signal n="1">
  <kwistel i="0" index="0" io="DIO2R">x,1,x,x,x,x,x,x</kwistel></signal>
  <timeRange type="PASS"></timeRange></filter>
</filters></caseInfo>
"""


def blocks_of_three(pulse):
    """Default case rule: three pulses of case 1, three of case 2, ..."""
    return 1 + (pulse // 3) % 2


def first_pulse_id(cfg):
    return 1_000_000 + 7 * cfg.run_number


def dio_words(case):
    """One DIO record at tick 1: input 1 (case 1) or input 2 (case 2)."""
    sid1 = np.where(case == 1, 0, 1).astype(np.uint64)
    flags = np.where(case == 1, 0x01, 0x02).astype(np.uint64)
    return ((np.uint64(TRIGGER) << np.uint64(56)) | (np.uint64(1) << np.uint64(32))
            | (((sid1 << np.uint64(3)) | np.uint64(1)) << np.uint64(24)) | flags)


def pulse_cases(cfg, rule=blocks_of_three):
    """Case of every pulse 0 .. n_pulses - 1."""
    return np.array([rule(p) for p in range(cfg.n_pulses)], dtype=np.int64)


def add_trigger(run, rule=blocks_of_three):
    """Adds the trigger module and its files to run; returns the path of
    the case-information file."""
    cfg = run.config
    daq = cfg.n_daq
    module = '<daq daqId="%d"><module moduleNo="0" detType="KWISTEL" trigIndex="0"/></daq>' % daq
    for folder in (run.param_dir, run.run_param_dir):
        path = os.path.join(folder, os.path.basename(run.wiring_path))
        with open(path) as f:
            text = f.read()
        if "KWISTEL" not in text:
            text = text.replace("</pixelInfo>", "    " + module + "\n    </pixelInfo>", 1)
            with open(path, "w") as f:
                f.write(text)

    cases = pulse_cases(cfg, rule)
    n = cfg.n_pulses
    pid0 = first_pulse_id(cfg)
    pulses = np.arange(n + 1)
    out = np.empty(3 * n + 2, dtype=np.uint64)
    out[0::3] = synthrun.t0_words(pid0 + pulses, 0)
    out[1::3] = synthrun.clock_words(synthrun.CLOCK_START_SEC + synthrun.FRAME_SEC * pulses)
    out[2::3] = dio_words(cases)
    name = "%s_%02d_%03d_000.edb" % (cfg.run_name, daq, 0)
    out.astype(">u8").tofile(os.path.join(run.run_folder, name))

    case_info = os.path.join(run.param_dir, CASE_INFO_NAME % cfg.inst_code)
    with open(case_info, "w") as f:
        f.write(CASE_INFO)
    return case_info


def add_time_slices(run, n):
    """A continuous rotation's angle steps: the trigger network with every
    pulse on input 1, and a case-information file (returned) that cuts the
    measurement into n equal time slices, cases 1 to n."""
    path = add_trigger(run, rule=lambda pulse: 1)
    seconds = run.config.n_pulses * synthrun.FRAME_SEC / n
    filters = "".join(
        '\n <filter i="%d" case="%d"><signal n="1">\n'
        '  <kwistel i="0" index="0" io="DIO1R" type="DIO">1,x,x,x,x,x,x,x</kwistel></signal>\n'
        '  <timeRange type="PASS">%r,%r</timeRange></filter>' % (c, c + 1, c * seconds, (c + 1) * seconds)
        for c in range(n))
    with open(path, "w") as f:
        f.write('<?xml version="1.0"?>\n<caseInfo><filters n="%d">%s\n</filters></caseInfo>\n' % (n, filters))
    return path


def energy_binning(run, ei, hw_from, hw_to, hw_step):
    """Histograms of energy transfer straight from the events (binning type
    20) in both copies of the run's wiring information."""
    pattern = '<tofBinPattern patternId="0" type="20">%r,%r,%r,%r</tofBinPattern>' % (ei, hw_from, hw_to, hw_step)
    for folder in (run.param_dir, run.run_param_dir):
        path = os.path.join(folder, os.path.basename(run.wiring_path))
        with open(path) as f:
            text = f.read()
        text, n = re.subn(r'<tofBinPattern patternId="0" type="2">[^<]*</tofBinPattern>', pattern, text)
        if n != 1:
            raise ValueError("no time-of-flight binning in " + path)
        with open(path, "w") as f:
            f.write(text)


def case_truth(run, rule=blocks_of_three):
    """counts[case - 1, pixel, bin] of the run's neutron files, read again
    here, and kickers[case - 1]: the T0 frames of each case (the closing
    T0's frame keeps the last pulse's case)."""
    cfg = run.config
    inst = synthrun.Instrument(cfg, np.random.default_rng(np.random.SeedSequence([cfg.seed, 0])))
    edges = synthrun.tof_edges(cfg)
    nb, npx = len(edges) - 1, cfg.pixels_per_tube
    cases = pulse_cases(cfg, rule)
    pid0 = first_pulse_id(cfg)
    counts = np.zeros((2, cfg.n_pixels, nb), dtype=np.int64)
    offset = synthrun.as_read(cfg.tof_offset_us)
    for m in range(cfg.n_modules):
        tubes = inst.module_tubes(m)
        d, mod = int(inst.daq[tubes[0]]), int(inst.module[tubes[0]])
        stem = "%s_%02d_%03d_" % (cfg.run_name, d, mod)
        files = sorted(f for f in os.listdir(run.run_folder) if f.startswith(stem) and f.endswith(".edb"))
        words = np.concatenate([np.fromfile(os.path.join(run.run_folder, f), dtype=">u8") for f in files])
        head = (words >> np.uint64(56)).astype(np.int64)
        is_t0 = head == synthrun.T0
        # The pulse each record belongs to: that of the last T0 before it.
        t0_index = np.cumsum(is_t0) - 1
        pids = (words[is_t0] & np.uint64((1 << 40) - 1)).astype(np.int64)
        neutron = (head == synthrun.NEUTRON) & (t0_index >= 0)
        w = words[neutron]
        pulse = pids[t0_index[neutron]] - pid0
        ticks = ((w >> np.uint64(32)) & np.uint64(0xFFFFFF)).astype(np.int64)
        slot = ((w >> np.uint64(24)) & np.uint64(7)).astype(np.int64)
        left = ((w >> np.uint64(12)) & np.uint64(0xFFF)).astype(np.int64)
        right = (w & np.uint64(0xFFF)).astype(np.int64)
        total = left + right
        tube = tubes[slot]
        k = synthrun.decoded_pixel(inst, tube, left, right)
        b, _ = synthrun.locate(synthrun.CLOCK_TICK_US * ticks + offset, edges)
        keep = ((total >= cfg.lld) & (total <= cfg.hld) & (k >= 0) & (k < npx) & (b >= 0) & (b < nb)
                & (pulse >= 0) & (pulse < cfg.n_pulses))
        flat = ((cases[pulse[keep]] - 1) * cfg.n_pixels + tube[keep] * npx + k[keep]) * nb + b[keep]
        counts += np.bincount(flat, minlength=counts.size).reshape(counts.shape)
    kickers = np.array([np.sum(cases == 1), np.sum(cases == 2)])
    kickers[cases[-1] - 1] += 1
    return counts, kickers
