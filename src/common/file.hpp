#pragma once
// Whole-file reading of inputs named by a path, and whole-file writing of outputs. Only regular
// files are read: a pipe, a device or a socket is refused before any read, so it can never block a
// call; a directory fails as the operating system's read of it would. Failures are messages in the
// platform's own form, the system's description followed by " (os error N)".

#include <string>
#include <string_view>

namespace tarnel {

// The operating system's error text for an errno value: "No such file or directory (os error 2)".
std::string os_error_text(int code);

// The whole contents of the regular file at path (relative to the working directory, symbolic
// links followed). Throws TarnelError: "file name contained an unexpected NUL byte" for a path
// holding NUL, "Not a regular file" for a pipe, device or socket, else the os_error_text of the
// failing call ("Is a directory (os error 21)" for a directory).
std::string read_file_bytes(std::string_view path);

// read_file_bytes, and the contents must be UTF-8: otherwise "stream did not contain valid
// UTF-8". The text is returned exactly as read.
std::string read_file_text(std::string_view path);

// Writes content as the whole file at path. A regular file (or a symbolic link to one) is
// replaced atomically: a temporary file in the same folder, then a rename, keeping the old
// file's permission bits; a failure leaves the old file as it was and removes the temporary.
// A missing file is created with the permissions the umask allows; a file its permission bits
// keep from being written is not replaced. An existing pipe or character device (/dev/null,
// /dev/stdout) is written through, opened without blocking, so a pipe without a reader fails at
// once. Throws TarnelError: the NUL message of read_file_bytes, "Not a regular file" for any
// other kind of existing path, else the os_error_text of the failing call.
void write_file_replacing(std::string_view path, std::string_view content);

}  // namespace tarnel
