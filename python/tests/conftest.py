import os
import sys

# Tests run against the freshly built modules in build/python.
_here = os.path.dirname(os.path.abspath(__file__))
_build = os.environ.get("KOLTA_PYTHON_DIR", os.path.join(_here, "..", "..", "build", "python"))
if _build not in sys.path:
    sys.path.insert(0, _build)
