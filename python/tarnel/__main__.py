"""The `tarnel` command: `python -m tarnel ...` and the `tarnel` console script."""

import os
import sys

from _tarnel import cli_run


def _write(stream, text):
    # The texts go out as UTF-8 bytes, unchanged: no newline translation, no added line feed.
    if not text or stream is None:
        return
    data = text.encode("utf-8", "surrogateescape")
    buffer = getattr(stream, "buffer", None)
    if buffer is not None:
        stream.flush()
        buffer.write(data)
        buffer.flush()
    else:
        stream.write(text)
        stream.flush()


def main(argv=None):
    """Runs the command line over argv (default: sys.argv[1:]) and exits with its code."""
    args = sys.argv[1:] if argv is None else list(argv)
    try:
        code, out, err = cli_run(args)
    except UnicodeError:
        # An argument the system could not decode (undecodable bytes in a file name) cannot
        # name anything the command line could act on.
        code, out, err = 2, "", "invalid argument: not valid UTF-8"
    try:
        _write(sys.stdout, out)
    except BrokenPipeError:
        # The reader went away (as with `tarnel plugins | head -1`); say nothing more on it.
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, sys.stdout.fileno())
        os.close(devnull)
    _write(sys.stderr, err)
    sys.exit(code)


if __name__ == "__main__":
    main()
