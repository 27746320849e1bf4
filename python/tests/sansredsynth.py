"""Synthetic MuNid and RPMT records written with numpy, with the truth they
must give: shared by the small-angle tests, the benchmark and the
small-angle example."""
import os

import numpy as np

MUNID_DTYPE = np.dtype([("pad", "u1", 2), ("tof", "<u4"), ("kind", "u1"), ("family", "u1"),
                        ("y", "u1", 3), ("x", "u1", 3), ("check", "u1"), ("trailer", "u1")])
# Bytes 2-5 hold the TOF count shifted up by 4 bits (byte 2's low nibble unused).
assert MUNID_DTYPE.itemsize == 16


def tof_count(tof_us):
    return np.rint(np.asarray(tof_us, dtype=np.float64) * 268435455.0 / 2684.33455 / 1000.0).astype(np.uint32)


def tof_of_count(count):
    return np.asarray(count, dtype=np.float64) * 2684.33455 / 268435455.0 * 1000.0


def channel_of_count(count):
    return (np.asarray(count, dtype=np.float64) * 1677.7215 / 16777215.0 / 0.2).astype(np.uint32)


def _u24(v):
    v = np.asarray(v, dtype=np.uint32)
    return np.stack([v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF], axis=-1).astype(np.uint8)


def munid_neutrons(tof_counts, xch, ych):
    """Neutron records at the middle of position channels (xch, ych)."""
    n = len(tof_counts)
    r = np.zeros(n, dtype=MUNID_DTYPE)
    r["tof"] = np.asarray(tof_counts, dtype=np.uint32) << 4
    r["kind"], r["family"], r["check"], r["trailer"] = 0x83, 0x47, 0x81, 0x4F
    r["x"] = _u24(np.asarray(xch, dtype=np.uint32) * 2000 + 1000)
    r["y"] = _u24(np.asarray(ych, dtype=np.uint32) * 2000 + 1000)
    return r


def munid_t0(pulse_id, sec, frac):
    b = bytearray(16)
    b[0:5] = int(pulse_id).to_bytes(5, "little")
    b[5], b[6], b[7] = 0xFF, 0x8B, 0x47
    b[9] = frac & 0x1F
    b[10] = (frac >> 5) & 0xFF
    b[11] = (((frac >> 13) & 3) << 6) | (sec & 0x3F)
    b[12], b[13], b[14] = (sec >> 6) & 0xFF, (sec >> 14) & 0xFF, (sec >> 22) & 0xFF
    return np.frombuffer(bytes(b), dtype=MUNID_DTYPE)


def munid_module(rng, frames, per_frame, nx, ny, x0=0, y0=0, first_pid=1, spill=0, tof_max=45000.0):
    """A module's records: `frames` T0s each followed by `per_frame` neutrons
    on an nx x ny detector at channels (x0, y0); spill neutrons of a frame
    fall one channel beyond the window. Returns (records, x, y, tof counts)
    of the neutrons inside the window."""
    parts, xs, ys, cs = [], [], [], []
    sec, frac = 536457600, 0
    for f in range(frames):
        parts.append(munid_t0(first_pid + f, sec, frac))
        frac += 1311
        if frac >= 32768:
            frac -= 32768
            sec += 1
        x = rng.integers(0, nx, per_frame)
        y = rng.integers(0, ny, per_frame)
        c = tof_count(rng.uniform(0.0, tof_max, per_frame))
        if spill:
            x[:spill] = nx
        parts.append(munid_neutrons(c, x + x0, y + y0))
        keep = x < nx
        xs.append(x[keep]), ys.append(y[keep]), cs.append(c[keep])
    return np.concatenate(parts), np.concatenate(xs), np.concatenate(ys), np.concatenate(cs)



# ---- trigger cases ----
def trigger_module(daq):
    """The wiring's <daq> element of a trigger network alone on board daq
    (module 0, trigger index 0)."""
    return '<daq daqId="%d"><module moduleNo="0" detType="KWISTEL" trigIndex="0"/></daq>' % daq


def munid_t0_of_frame(pulse_id, frame):
    """The T0 of frame `frame`: 25 frames a second from a fixed clock."""
    return munid_t0(pulse_id, 536457600 + frame // 25, 1311 * (frame % 25))


def write_trigger_run(folder, stem, cases, modules, trigger_daq, pid0=5000, pieces=1):
    """A MuNid run whose pulse f is case cases[f] (1 or 2), told by the trigger
    module's one input record at the pulse's first tick: input 1 for case 1,
    input 2 for case 2, as synthtrig.CASE_INFO reads them.

    modules maps (daq, module) to the neutrons of every pulse, one
    (tof counts, x channels, y channels) per pulse; each module's frames open
    with T0s of pulse ids pid0, pid0 + 1, ... and one more T0 closes the last.
    Files are folder/stem_DD_MMM_SSS.edb (stem as "XUR001234"), each detector
    module's records cut into `pieces` files; the trigger module is board
    trigger_daq, module 0. Returns the trigger module's file."""
    import synthrun
    import synthtrig
    cases = np.asarray(cases)
    frames = len(cases)
    for (daq, mod), per_pulse in modules.items():
        if len(per_pulse) != frames:
            raise ValueError("module (%d, %d): %d pulses of neutrons for %d cases" % (daq, mod, len(per_pulse), frames))
        parts = []
        for f, (c, x, y) in enumerate(per_pulse):
            parts.append(munid_t0_of_frame(pid0 + f, f))
            parts.append(munid_neutrons(c, x, y))
        parts.append(munid_t0_of_frame(pid0 + frames, frames))
        for seq, part in enumerate(np.array_split(np.concatenate(parts), pieces)):
            part.tofile(os.path.join(str(folder), "%s_%02d_%03d_%03d.edb" % (stem, daq, mod, seq)))
    pulses = np.arange(frames + 1)
    words = np.empty(3 * frames + 2, dtype=np.uint64)
    words[0::3] = synthrun.t0_words(pid0 + pulses, 0)
    words[1::3] = synthrun.clock_words(synthrun.CLOCK_START_SEC + synthrun.FRAME_SEC * pulses)
    words[2::3] = synthtrig.dio_words(cases)
    path = os.path.join(str(folder), "%s_%02d_000_000.edb" % (stem, trigger_daq))
    words.astype(">u8").tofile(path)
    return path

# ---- RPMT raw records (tube electronics), big-endian fields ----
def rpmt_raw(t, axis, phl, phr):
    t, phl, phr = (np.asarray(v, dtype=np.uint32) for v in (t, phl, phr))
    n = len(t)
    r = np.zeros((n, 8), dtype=np.uint8)
    r[:, 0] = 0x5A
    r[:, 1], r[:, 2], r[:, 3] = (t >> 16) & 0xFF, (t >> 8) & 0xFF, t & 0xFF
    r[:, 4] = axis
    r[:, 5] = phl >> 4
    r[:, 6] = ((phl & 0xF) << 4) | (phr >> 8)
    r[:, 7] = phr & 0xFF
    return r


def rpmt_decode(r):
    """(t, axis, PHl, PHr) of raw records as the converter reads them."""
    r = r.astype(np.uint32)
    t = (r[:, 1] << 16) | (r[:, 2] << 8) | r[:, 3]
    phl = (r[:, 5] << 4) | (r[:, 6] >> 4)
    phr = ((r[:, 6] & 0xF) << 8) | r[:, 7]
    return t, r[:, 4], phl, phr


def rpmt_encode_position(d):
    """Pulse heights (e, f) that encode position d, as the converter writes them."""
    d = np.asarray(d, dtype=np.float64)
    x = 1024.0 / (d + 1.0) - 1.0
    e = np.trunc(x * 1024.0 / (x + 1.0))
    e = np.where(e > 0, e, 0).astype(np.uint32)
    return e, (1024 - e).astype(np.uint32)
