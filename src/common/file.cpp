// Reading whole files without ever blocking on something that is not a regular file.

#include "common/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/error.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

// Bytes asked of the system per read once the announced size is used up.
constexpr std::size_t READ_CHUNK = 64 * 1024;

[[noreturn]] void throw_os_error(int code) {
    throw TarnelError(os_error_text(code));
}

// Refuses what must not be read; a directory gets the text the system gives for reading one.
void check_kind(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) throw_os_error(EISDIR);
    if (!S_ISREG(info.st_mode)) throw TarnelError("Not a regular file");
}

// Closes the descriptor when reading ends, also by an error.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::string read_file_bytes(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        throw TarnelError("file name contained an unexpected NUL byte");
    }
    const std::string name(path);
    // Looking first means a pipe or device is never even opened; the check after opening
    // covers an entry replaced in between.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) throw_os_error(errno);
    check_kind(info);
    FileDescriptor file;
    do {
        file.fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) throw_os_error(errno);
    if (::fstat(file.fd, &info) != 0) throw_os_error(errno);
    check_kind(info);

    // The announced size is a hint only: the file may shrink or grow while it is read.
    std::string out;
    std::size_t used = 0;
    out.resize(info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1 : READ_CHUNK);
    for (;;) {
        if (used == out.size()) out.resize(out.size() + std::max(out.size() / 2, READ_CHUNK));
        const ssize_t got = ::read(file.fd, out.data() + used, out.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
    }
    out.resize(used);
    return out;
}

std::string read_file_text(std::string_view path) {
    std::string text = read_file_bytes(path);
    if (!is_valid_utf8(text)) throw TarnelError("stream did not contain valid UTF-8");
    return text;
}

}  // namespace tarnel
