"""Synthetic runs read by the reduction library itself: the T0 tools index the
event files, the test event writer encodes the same records, and the
description-file readers take the generated files."""
import glob
import os

import numpy as np
import pytest

import KoltaVelkaris as V
import synthrun


@pytest.fixture(scope="module")
def run(tmp_path_factory):
    return synthrun.generate(str(tmp_path_factory.mktemp("lib")), "tiny", seed=21)


def module_files(run, key):
    return sorted(glob.glob(os.path.join(run.run_folder, "%s_%s_*.edb" % (run.config.run_name, key))))


def test_t0_tools_index_every_pulse_across_sequence_files(run, capfd):
    cfg = run.config
    for key in run.summary["modules"]:
        files = module_files(run, key)
        words = np.concatenate([np.fromfile(f, dtype=">u8") for f in files])
        own = np.flatnonzero((words >> np.uint64(56)) == 0x5B)
        tools = V.T0TreatToolsNodrik()
        assert tools.readOrgEvent(files) == 0, key
        index, pids = list(tools.PutT0Index()), list(tools.PutPulseId())
        # Every T0 written (the pulses and the closing one) at its record position.
        assert index[:len(own)] == own.tolist(), key
        assert index[0] == cfg.pre_t0_events
        assert len(own) == cfg.n_pulses + 1
        assert np.all(np.diff(pids[:len(own)]) == 1)
        diffs = np.array(tools.PutT0ClockDiff())[1:len(own)]
        np.testing.assert_allclose(diffs, 40000.0, atol=0.05)
        start = list(tools.putMeasPeriodFromT0())[:6]
        assert start == [2025.0, 1.0, 1.0, 0.0, 0.0, 0.0], key
    capfd.readouterr()


@pytest.mark.parametrize("tof,slot", [(1000.0, 3), (7012.5, 0), (9499.975, 7)])
def test_neutron_records_match_the_test_event_writer(tof, slot):
    mine = synthrun.neutron_words(np.array([int(tof * 40)]), np.array([slot]), np.array([1024]),
                                  np.array([1024])).astype(">u8").tobytes()
    assert V.EventDataCreator().encodeNeutronEvent(tof, 0, slot) == mine


@pytest.mark.parametrize("pid,clock", [(1, 0.0), (258, synthrun.CLOCK_START_SEC + 0.04),
                                       (1_000_000, synthrun.CLOCK_START_SEC + 1234 * 0.04)])
def test_t0_and_clock_records_match_the_test_event_writer(pid, clock):
    mine = np.array([synthrun.t0_words(np.array([pid]), 0)[0],
                     synthrun.clock_words(np.array([clock]))[0]], dtype=np.uint64).astype(">u8").tobytes()
    assert V.EventDataCreator().encodePidClockEvent(pid, clock) == mine
