"""The `tarnel` command: `python -m tarnel ...` and the `tarnel` console script."""

import errno
import os
import signal
import sys
from collections.abc import Sequence
from typing import NoReturn

from _tarnel import cli_run


def _os_error_text(error):
    # The form of every other operating-system message of the command line.
    return os.strerror(error.errno)


def _write(stream, text):
    """Writes text to a standard stream as UTF-8 bytes, unchanged (no newline translation, no
    added line feed). Raises OSError when the stream is closed or refuses the bytes."""
    if not text:
        return
    if stream is None:
        # The descriptor was closed when the process started.
        raise OSError(errno.EBADF, os.strerror(errno.EBADF))
    data = text.encode("utf-8", "surrogateescape")
    try:
        fd = stream.fileno()
    except (AttributeError, OSError, ValueError):
        # A stream without a descriptor (replaced by the embedding program).
        stream.write(text)
        stream.flush()
        return
    # Straight to the descriptor: nothing stays in a buffer for the interpreter to fail on
    # again when it exits.
    stream.flush()
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


# Most bytes the command line takes from a pipe or device; one more tells it the input is longer.
_STREAM_INPUT_LIMIT = 256 << 20


def _standard_input(args: Sequence[str]) -> bytes | None:
    """The bytes of standard input when an argument names it ("-i -", "--input=-"), else None;
    the command line itself never reads the process's streams."""
    if not any(arg == "-" or arg.endswith("=-") for arg in args):
        return None
    if sys.stdin is None:
        return None
    try:
        return sys.stdin.buffer.read(_STREAM_INPUT_LIMIT + 1)
    except (AttributeError, OSError, ValueError):
        # Closed, or replaced by the embedding program: the command says it has none.
        return None


def main(argv: Sequence[str] | None = None) -> NoReturn:
    """Runs the command line over argv (default: sys.argv[1:]) and exits with its code."""
    args = sys.argv[1:] if argv is None else list(argv)
    try:
        # Ctrl-C ends the command at once, as it ends any Unix command: no traceback, and the
        # shell sees the interrupted status (130). An output file being replaced is finished
        # first (the writer holds the signal meanwhile), so it is never left half-written.
        signal.signal(signal.SIGINT, signal.SIG_DFL)
    except ValueError:
        pass  # not the main thread: the caller keeps its own handling
    try:
        code, out, err = cli_run(args, _standard_input(args))
    except UnicodeError:
        # An argument the system could not decode (undecodable bytes in a file name) cannot
        # name anything the command line could act on.
        code, out, err = 2, "", "invalid argument: not valid UTF-8\n"
    try:
        _write(sys.stdout, out)
    except BrokenPipeError:
        # The reader went away (as with `tarnel plugins | head -1`): the result is lost, but the
        # reader chose so; say nothing more on it.
        code = 1
    except OSError as error:
        # A closed standard output or a full device: the result is lost, which is a failure.
        code, err = 1, f"Could not write standard output: {_os_error_text(error)}\n"
    try:
        _write(sys.stderr, err)
    except OSError:
        # Nowhere left to say it; the exit code still tells.
        code = code or 1
    sys.exit(code)


if __name__ == "__main__":
    main()
