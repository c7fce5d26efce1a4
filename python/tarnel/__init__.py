"""SVG path editing and measuring, with a native C++ engine."""

from _tarnel import *  # noqa: F401,F403
from _tarnel import __all__, __version__  # noqa: F401
