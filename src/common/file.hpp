#pragma once
// Whole-file reading of inputs named by a path, and whole-file writing of outputs. By default only
// regular files are read: a pipe, a device or a socket is refused before any read, so it can never
// block a call. The command line also reads pipes, FIFOs and devices to their end, within a size
// bound. Failures name the file and give the system's description of the error: "Could not read
// 'icon.svg': No such file or directory".

#include <cstddef>
#include <string>
#include <string_view>

#include "common/document_text.hpp"

namespace tarnel {

// The kinds of file an input path may name.
enum class InputKinds {
    regular,  // regular files only: "Not a regular file" for anything else, never a blocked call
    streams,  // also pipes, FIFOs and devices, read to their end (a FIFO waits for its writer)
};

// Most bytes read from anything but a regular file; an endless source such as /dev/zero stops
// there with STREAM_LIMIT_MESSAGE instead of filling memory.
inline constexpr std::size_t STREAM_INPUT_LIMIT = std::size_t{256} << 20;
inline constexpr std::string_view STREAM_LIMIT_MESSAGE =
    "Input from a pipe or device exceeds 256 MiB";

// The whole contents of the file at path (relative to the working directory, symbolic links
// followed). With InputKinds::streams a pipe, FIFO or device is read to its end, and /dev/stdin,
// /dev/fd/N and /proc/self/fd/N read this process's own descriptor from where it stands. Throws
// TarnelError: "file name contained an unexpected NUL byte" for a path holding NUL; otherwise
// "Could not read '{path}': " and the reason: "Not a regular file" for a pipe, device or socket
// under InputKinds::regular, STREAM_LIMIT_MESSAGE, else the system's description of the failing
// call's error ("Is a directory" for a directory).
std::string read_file_bytes(std::string_view path, InputKinds kinds = InputKinds::regular);

// read_file_bytes, decoded by decode_document_text (UTF-8 as it stands; a document in another
// encoding the XML reader knows comes back as UTF-8); its refusal is named like a read failure.
std::string read_file_text(std::string_view path, InputKinds kinds = InputKinds::regular);

// Writes content as the whole file at path. A regular file (or a symbolic link to one) is
// replaced atomically: a temporary file in the same folder, then a rename, keeping the old
// file's permission bits and group; a failure leaves the old file as it was and removes the
// temporary. Where that would change more than the content it is written in place instead
// (the new length reserved first, so a full disk fails before the old content is touched, then
// overwritten and cut to length): when the file has other hard links or another owner, when its
// group cannot be kept, or when the folder refuses the temporary file (a full disk excepted).
// A missing file is created with the permissions the umask allows, also at the end of a
// dangling symbolic link; a file its permission bits keep from being written is not replaced.
// A pipe, FIFO or character device is written through without resolving its name, waiting for
// a FIFO's reader; /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N write to this
// process's own descriptor where it stands. Interrupting signals are held while a file is being
// replaced or written in place, so none leaves it half-written. Throws TarnelError: the NUL
// message of read_file_bytes; otherwise "Could not write '{path}': " and the reason, "Not a
// regular file" for a block device or a socket, else the system's description of the error.
void write_file_replacing(std::string_view path, std::string_view content);

}  // namespace tarnel
