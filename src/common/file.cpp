// Reading whole files without ever blocking on something that is not a regular file, and
// writing them so that a replaced file never exists half-written.

#include "common/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <memory>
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

// Closes the descriptor when reading or writing ends, also by an error.
struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
    // Closes now and reports the close error (a delayed write error on some file systems).
    int close_checked() {
        const int result = ::close(fd);
        fd = -1;
        return result;
    }
};

// The path as a NUL-terminated text; a path holding NUL names no file.
std::string checked_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        throw TarnelError("file name contained an unexpected NUL byte");
    }
    return std::string(path);
}

}  // namespace

std::string os_error_text(int code) {
    return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

std::string read_file_bytes(std::string_view path) {
    const std::string name = checked_path(path);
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

namespace {

void write_all(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno);
        }
        done += static_cast<std::size_t>(n);
    }
}

// Writes into an existing pipe or character device without creating or truncating anything.
void write_through(const std::string& path, std::string_view content) {
    FileDescriptor file;
    do {
        file.fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) throw_os_error(errno);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) throw_os_error(errno);
    if (!S_ISFIFO(info.st_mode) && !S_ISCHR(info.st_mode)) throw TarnelError("Not a regular file");
    // The open did not wait for a reader; the writes wait for the reader to read, as a pipe does.
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags >= 0) ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK);
    write_all(file.fd, content);
    if (file.close_checked() != 0) throw_os_error(errno);
}

// The folder part of a path with its final separator; empty for a name in the working folder.
std::string folder_prefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Creates a fresh temporary file next to target; the mode 0666 lets the umask decide.
int create_temporary(const std::string& target, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = folder_prefix(target) + ".tarnel-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = prefix + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd =
            ::open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Writes the temporary file and renames it over target; removes it on any failure.
void replace_atomically(const std::string& target, const struct stat* old_info,
                        std::string_view content) {
    std::string temp_path;
    FileDescriptor temp;
    temp.fd = create_temporary(target, temp_path);
    if (temp.fd < 0) throw_os_error(errno);
    try {
        if (old_info != nullptr) {
            // Ownership first: changing the owner may clear set-id bits set before it.
            if (old_info->st_uid != ::geteuid() || old_info->st_gid != ::getegid()) {
                [[maybe_unused]] const int ignored =
                    ::fchown(temp.fd, old_info->st_uid, old_info->st_gid);
            }
            if (::fchmod(temp.fd, old_info->st_mode & 07777) != 0) throw_os_error(errno);
        }
        write_all(temp.fd, content);
        if (::fsync(temp.fd) != 0) throw_os_error(errno);
        if (temp.close_checked() != 0) throw_os_error(errno);
        if (::rename(temp_path.c_str(), target.c_str()) != 0) throw_os_error(errno);
    } catch (...) {
        ::unlink(temp_path.c_str());
        throw;
    }
}

}  // namespace

void write_file_replacing(std::string_view path, std::string_view content) {
    std::string target = checked_path(path);
    struct stat info {};
    if (::lstat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) throw_os_error(errno);
        replace_atomically(target, nullptr, content);
        return;
    }
    if (S_ISLNK(info.st_mode)) {
        // Replace the file the link names, not the link; a dangling link is replaced itself.
        struct stat target_info {};
        if (::stat(target.c_str(), &target_info) == 0) {
            std::unique_ptr<char, decltype(&std::free)> resolved(
                ::realpath(target.c_str(), nullptr), &std::free);
            if (resolved == nullptr) throw_os_error(errno);
            target = resolved.get();
            info = target_info;
        }
    }
    if (S_ISDIR(info.st_mode)) throw_os_error(EISDIR);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return write_through(target, content);
    if (S_ISLNK(info.st_mode)) return replace_atomically(target, nullptr, content);
    if (!S_ISREG(info.st_mode)) throw TarnelError("Not a regular file");
    // A file its permission bits keep from being written stays as it is, as an in-place write
    // would leave it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw_os_error(errno);
    replace_atomically(target, &info, content);
}

}  // namespace tarnel
