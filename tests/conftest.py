import os
import subprocess
import sys
import textwrap

import pytest

# Address-space limits cannot be set under AddressSanitizer or ThreadSanitizer, which reserve
# terabytes of it.
SANITIZED = any(name in os.environ.get("LD_PRELOAD", "") for name in ("asan", "tsan"))


@pytest.fixture
def bounded():
    """Runs Python code in a child interpreter under a CPU-time and an address-space limit (in
    seconds and in megabytes beyond what the child holds before the code runs); returns its
    standard output, or fails the test when the child exceeds a limit or fails."""

    def run(code, *, seconds, megabytes=None):
        if megabytes is not None and SANITIZED:
            pytest.skip("address-space limits do not apply under AddressSanitizer")
        prelude = textwrap.dedent(f"""
            import resource
            seconds, megabytes = {seconds!r}, {megabytes!r}
            resource.setrlimit(resource.RLIMIT_CPU, (seconds, seconds))
            if megabytes is not None:
                with open("/proc/self/statm") as statm:
                    held = int(statm.read().split()[0]) * resource.getpagesize()
                limit = held + megabytes * 2**20
                resource.setrlimit(resource.RLIMIT_AS, (limit, limit))
        """)
        env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
        done = subprocess.run([sys.executable, "-c", prelude + textwrap.dedent(code)],
                              capture_output=True, text=True, env=env, timeout=seconds * 4)
        assert done.returncode == 0, f"child failed ({done.returncode}): {done.stderr[-2000:]}"
        return done.stdout

    return run


@pytest.fixture
def outcome():
    """Calls a function and returns its result, the message of the ValueError it raised, or, for
    a cli_run tuple, its standard error without the final line end."""

    def run(call):
        try:
            result = call()
        except ValueError as error:
            return str(error)
        return result[2].rstrip("\n") if isinstance(result, tuple) else result

    return run
