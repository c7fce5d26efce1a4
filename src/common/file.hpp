#pragma once
// Whole-file reading of inputs named by a path. Only regular files are read: a pipe, a device or
// a socket is refused before any read, so it can never block a call; a directory fails as the
// operating system's read of it would. Failures are messages in the platform's own form, the
// system's description followed by " (os error N)".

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

}  // namespace tarnel
