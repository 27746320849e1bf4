"""What the whole-run benchmarks share of their run: finding a synthetic run
made before (its SynthRun from the summary it left), taking away the T0
index files a conversion made, so that the next one makes them again, and
the numpy peer's decoding of the run's records.

Imported by the bench scripts beside it; python/tests holds the generator.
"""
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "python", "tests"))
import synthrun  # noqa: E402


def remove_made_indexes(root, info):
    """The T0 index files a conversion made (beside the events, or in the
    user's temporary folder), so the next one makes them again."""
    folders = [os.path.join(root, info["run_folder"]), os.path.join(info["env"]["VELKARIS_USR_DIR"], "ana", "tmp")]
    for folder in folders:
        if not os.path.isdir(folder):
            continue
        for name in os.listdir(folder):
            if name.endswith(".t0b"):
                os.remove(os.path.join(folder, name))


def load_run_fields(root, info):
    """The SynthRun of a run made before, from its summary."""
    cfg = synthrun.make_config(info["preset"], info["seed"], **{
        k: (tuple(v) if isinstance(v, list) else v) for k, v in info["config"].items()
        if k not in ("preset", "seed")})
    code = info["inst_code"]
    param_dir = os.path.join(root, "base", code, "ana", "xml")
    return dict(root=root, config=cfg, data_dir=os.path.join(root, "data"),
                run_folder=os.path.join(root, info["run_folder"]), param_dir=param_dir,
                run_param_dir=os.path.join(root, info["run_folder"], "params", "Velkaris"),
                user_dir=os.path.join(root, "user"),
                wiring_path=os.path.join(root, info["files"]["wiring"]),
                detector_path=os.path.join(root, info["files"]["detector"]),
                mask_path=os.path.join(root, info["files"]["mask"]),
                mask_xml_path=os.path.join(root, info["files"]["mask_xml"]),
                environ_path=os.path.join(root, info["files"]["environ"]),
                truth_npz=os.path.join(root, "truth", "truth.npz"),
                truth_json=os.path.join(root, "truth", "truth.json"),
                event_files=[os.path.join(root, p) for p in info["event_files"]], summary=info)


def run_info(root):
    """The summary of the run made in root before; None when there is none."""
    path = os.path.join(root, "truth", "truth.json")
    if not os.path.isfile(path):
        return None
    with open(path) as f:
        return json.load(f)


def made_run(root, info):
    """The SynthRun of the run whose summary is info."""
    return synthrun.SynthRun(**load_run_fields(root, info))


def numpy_neutrons(run, inst, edges):
    """The neutrons of the run's Nodrik records after each module's first T0,
    decoded with numpy a module at a time: (daq, module, tubes, pixel index
    in the tube, pulse height, TOF bin, counted) of each module's records."""
    cfg = run.config
    nb = len(edges) - 1
    by_module = {}
    for p in run.event_files:
        by_module.setdefault(os.path.basename(p)[10:16], []).append(p)
    for key, files in by_module.items():
        daq, mod = int(key[:2]), int(key[3:])
        words = np.concatenate([np.fromfile(f, dtype=">u8") for f in sorted(files)])
        head = (words >> np.uint64(56)).astype(np.uint8)
        t0 = np.flatnonzero(head == synthrun.T0)
        if len(t0) == 0:
            continue
        w = words[t0[0]:][head[t0[0]:] == synthrun.NEUTRON]
        ticks = ((w >> np.uint64(32)) & np.uint64(0xFFFFFF)).astype(np.int64)
        slot = ((w >> np.uint64(24)) & np.uint64(7)).astype(np.int64)
        left = ((w >> np.uint64(12)) & np.uint64(0xFFF)).astype(np.int64)
        right = (w & np.uint64(0xFFF)).astype(np.int64)
        tubes = inst.module_tubes(inst.module_index(daq, mod))[slot]
        s = left + right
        idx = synthrun.decoded_pixel(inst, tubes, left, right)
        b, _ = synthrun.locate(synthrun.CLOCK_TICK_US * ticks + cfg.tof_offset_us, edges)
        ok = (s >= cfg.lld) & (s <= cfg.hld) & (idx >= 0) & (idx < cfg.pixels_per_tube) & (b >= 0) & (b < nb)
        yield daq, mod, tubes, idx, s, b, ok
