"""vexa_model: state, check, reshape and exchange mathematical optimisation models."""

try:
    import vexa_model._vx as _vx
except ModuleNotFoundError as missing:
    # Python run from the repository's root finds this source folder ahead of
    # the installed package, and the folder has no built extension.
    if missing.name != "vexa_model._vx":
        raise
    import os

    _python = os.path.join(os.path.dirname(__path__[0]), ".venv", "bin", "python")
    raise ImportError(
        f"vexa_model is not built in {__path__[0]}: import it from another folder with {_python}, "
        "where `make package` (which `make demo` and `make test` run) installs it"
    ) from None
from vexa_model._vx import *  # noqa: F401,F403

__version__ = _vx.__version__
__all__ = list(_vx.__all__)
