"""What the whole-run benchmarks share of their run: finding a synthetic run
made before (its SynthRun from the summary it left), and taking away the T0
index files a conversion made, so that the next one makes them again.

Imported by the bench scripts beside it; python/tests holds the generator.
"""
import json
import os
import sys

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
