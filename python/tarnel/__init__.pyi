from _tarnel import *
from _tarnel import __all__ as __all__, __version__ as __version__
