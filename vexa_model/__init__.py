"""vexa_model: state, check, reshape and exchange mathematical optimisation models."""

from vexa_model import _vx
from vexa_model._vx import *  # noqa: F401,F403

__version__ = _vx.__version__
__all__ = list(_vx.__all__)
