"""SVG paths, documents and rasters, exact, fast and safe, on a native C++ engine.

Path data: parse, write, transform, measure and edit it in place (PathData); basic shapes to
paths; 2-D affine matrices. SVG documents: an optimizer with a plugin pipeline, a sanitizer,
conversions, viewBox editing, validation and reports. Raster tracing into SVG paths, and
centerline reconstruction from filled outlines. Every function is documented (help(name)) and
typed; the README has the option references.
"""

from _tarnel import *  # noqa: F401,F403
from _tarnel import __all__, __version__  # noqa: F401
