"""The small runs the documentation's blocks are run on (python/tests/
test_doc_blocks.py hands them to a page under the names below): each is
written by the same helpers the tests use, so a page shows calls on data a
test has checked."""
import pathlib
import types


def suite_env(root):
    """The settings that make the suite find runs and parameter files under root."""
    return dict(VELKARIS_DATA_DIR=str(root / "data"), VELKARIS_BASE_DIR=str(root / "base"),
                VELKARIS_INST_CODE="XUR", VELKARIS_USR_DIR=str(root / "user"))


def readout_run(root):
    """READOUT: the readout tests' run 4321 (4 tubes of 64 pixels behind a
    readout gate), its wiring and detector files (the detector file with an
    efficiency list: pixel 5 at 0.5), the counts numpy finds, and env: the
    suite's settings that find the run (set for the page as RUN's are)."""
    import test_pirun
    root = pathlib.Path(root)
    for sub in ("base/XUR", "user/ana/tmp"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    wiring, detector, counts = test_pirun.write_run(root, seed=7)
    return types.SimpleNamespace(run=test_pirun.RUN, data=str(root / "data"), wiring=wiring, detector=detector,
                                 counts=counts, neutron=test_pirun.neutron, t0=test_pirun.t0,
                                 env=suite_env(root))


def munid_run(root):
    """MUNID: the small-angle tests' MuNid run 1234 (two detectors, 18
    pixels, bank "all"; python/tests/test_sansred_munid.py), its wiring,
    detector and environ_ana.xml files in the user's ana/xml, time-of-flight
    bins of 5 ms from 1 to 41 ms, the counts numpy finds [pixel, bin], and
    env as for READOUT."""
    import test_sansred_munid
    root = pathlib.Path(root)
    for sub in ("base/XUR", "user/ana/xml", "user/ana/tmp", "data"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    wiring, detector, counts = test_sansred_munid.write_run(root, seed=5, tof=(1000, 41000, 5000), per_frame=80)
    return types.SimpleNamespace(run=test_sansred_munid.RUN, wiring=wiring, detector=detector, counts=counts,
                                 env=suite_env(root))


def tubes():
    """TUBES: the efficiency tests' detector-information file of gas tubes
    ("PSD3He10atm" and others); the cross-section database is found through
    KOLTA_PATH, set here to the build folder the modules come from."""
    import os
    import KoltaYXA
    here = os.path.dirname(os.path.abspath(__file__))
    os.environ["KOLTA_PATH"] = os.path.dirname(os.path.dirname(os.path.abspath(KoltaYXA.__file__)))
    return os.path.normpath(os.path.join(here, "..", "..", "facility", "efficiency", "tests", "data",
                                         "DetectorInfo_tubes.xml"))



def readout2d_run(root, env=None, run=1240):
    """READOUT2D: the readout converter tests' run of two-dimensional
    detectors (python/tests/test_velkaris_readout_conversion.py): a readout
    gate and two RPMT modules, detector 0 of X 0-3 x Y 0-2 (pixels 0-11) and
    detector 1 of X 10-11 x Y 20-21 (pixels 12-15), four TOF bins of 10 ms;
    its wiring and detector files, the counts numpy finds [pixel, bin], and
    env as for READOUT. Given env (the suite's settings of a page that also
    has RUN), the run is put in that data folder as run number run, under
    that instrument code, so both are found without changing the settings."""
    import shutil
    import test_velkaris_readout_conversion as conversion
    root = pathlib.Path(root)
    for sub in ("base/XUR", "user/ana/tmp", "data"):
        (root / sub).mkdir(parents=True, exist_ok=True)
    wiring, detector, counts = conversion.write_run(root, "RPMT", seed=4)
    if env is None:
        return types.SimpleNamespace(run=conversion.RUN, data=str(root / "data"), wiring=wiring,
                                     detector=detector, counts=counts, env=suite_env(root))
    inst, old = env["VELKARIS_INST_CODE"], "XUR%06d" % conversion.RUN
    new = "%s%06d" % (inst, run)
    source = root / "data" / "XUR" / (old + "_20250101")
    target = pathlib.Path(env["VELKARIS_DATA_DIR"]) / inst / (new + "_20250101")
    target.mkdir(parents=True)
    for f in sorted(source.iterdir()):
        shutil.copyfile(f, target / f.name.replace(old, new))
    for f in (wiring, detector):
        p = pathlib.Path(f)
        p.write_text(p.read_text().replace('inst="XUR"', 'inst="%s"' % inst))
    return types.SimpleNamespace(run=run, data=env["VELKARIS_DATA_DIR"], wiring=wiring, detector=detector,
                                 counts=counts, env=dict(env))


def rpmt_files(root):
    """RPMT: files of the RPMT tests (python/tests/test_sansred_rpmt.py):
    detector, a detector-information file with a sas/rpmt section; raw, two
    raw tube-type files of 500 neutrons (axis 1, axis 0 record pairs after
    one T0) cut between records; stream, a folder with readout RPMT file
    SAS000123_15_002_000.edb whose third record lost its second word."""
    import numpy as np
    import KoltaSansred as S
    import test_sansred_rpmt as rpmt
    root = pathlib.Path(root)
    (root / "stream").mkdir(parents=True, exist_ok=True)
    detector = root / "detector.xml"
    detector.write_text(rpmt.DETECTOR % "<sas><rpmt><sizeXch>100</sizeXch></rpmt></sas>")
    records, _, _, _ = rpmt.pairs(np.random.default_rng(3), 500, S.RPMTDataConverter())
    t0 = np.array([[0x5B, 0, 0, 1, 2, 3, 4, 5]], dtype=np.uint8)
    raw = np.concatenate([t0, records])
    half = len(raw) // 2
    paths = [str(root / "raw_000.edb"), str(root / "raw_001.edb")]
    for path, part in zip(paths, (raw[:half], raw[half:])):
        pathlib.Path(path).write_bytes(part.tobytes())
    n = np.zeros((6, 8), dtype=np.uint8)
    n[:, 0] = [0xB5, 0xB7, 0xB5, 0xB5, 0xB7, 0xB5]
    n[:, 1] = np.arange(6)
    words = n.reshape(-1, 4)
    broken = np.concatenate([words[:5], words[6:]])
    (root / "stream" / "SAS000123_15_002_000.edb").write_bytes(broken.tobytes())
    return types.SimpleNamespace(detector=str(detector), raw=paths, neutrons=500, stream=str(root / "stream"))


def sas_tables(root):
    """SASTABLES: the small-angle correction tests' files
    (python/tests/test_sansred_corrections.py): polarization, a table of
    (lambda, P, dP) from 1 to 8 A; curve, a curve of (lambda, factor) at 2,
    4 and 8 A; effi, an efficiency table by wavelength and tube secant
    (0.3 to 0.9)."""
    import numpy as np
    import test_sansred_corrections as corrections
    root = pathlib.Path(root)
    root.mkdir(parents=True, exist_ok=True)
    pol = root / "polarization.txt"
    pol.write_text("# lambda, P, dP\n" + "".join("%r,%r,0\n" % (x, 0.9 - 0.02 * x) for x in np.arange(1.0, 9.0)))
    curve = root / "curve.txt"
    curve.write_text("# lambda, factor\n\n2.0, 1.0\n4.0, 2.0\n8.0, 1.5")
    grid = 0.3 + 0.5 * np.sin(np.arange(1500)[:, None] / 300.0) ** 2 + 0.1 * np.arange(100)[None, :] / 100
    effi = root / "effi.dat"
    corrections.write_effi_table(str(effi), grid)
    return types.SimpleNamespace(polarization=str(pol), curve=str(curve), effi=str(effi))
