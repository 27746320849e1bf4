import pytest

import KoltaYXA as Y


def test_monitor_base_is_abstract_and_offers_the_file_set_calls():
    with pytest.raises((AttributeError, TypeError), match="abstract"):
        Y.EventDataMonitorBase(8)
    for name in ("ParameterSet", "AddDataFiles", "Increment", "Output", "Clear", "ClearDataFileSets"):
        assert callable(getattr(Y.EventDataMonitorBase, name)), name
    # The section reads serve subclasses in C++ only.
    assert not hasattr(Y.EventDataMonitorBase, "Read")
    assert not hasattr(Y, "BinDataFileSectionReader")
