// Reading whole files (regular files only, unless the caller reads streams too) and writing them
// so that a replaced file never exists half-written.

#include "common/file.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <system_error>

#include "common/error.hpp"
#include "common/text.hpp"

namespace tarnel {

namespace {

// Bytes asked of the system per read once the announced size is used up.
constexpr std::size_t READ_CHUNK = 64 * 1024;
// Symbolic links followed from a name to a file not yet made, as the system bounds its own walks.
constexpr int MAX_LINK_HOPS = 40;

// The system's description of an errno value, as every file message gives its reason.
[[noreturn]] void throw_os_error(int code) {
    throw TarnelError(std::system_category().message(code));
}

// Runs body; its failure becomes "Could not {verb} '{path}': {reason}", so a message always
// says which file it is about.
template <class F>
auto naming_file(std::string_view verb, std::string_view path, F&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const TarnelError& error) {
        throw TarnelError("Could not " + std::string(verb) + " '" + std::string(path) +
                          "': " + error.message());
    }
}

// Refuses what must not be read; a directory gets the text the system gives for reading one.
void check_kind(const struct stat& info, InputKinds kinds) {
    if (S_ISDIR(info.st_mode)) throw_os_error(EISDIR);
    if (kinds == InputKinds::regular && !S_ISREG(info.st_mode)) {
        throw TarnelError("Not a regular file");
    }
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

// Opens path, trying again when a signal interrupts a wait (for a FIFO's other end).
int open_retrying(const std::string& path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The path as a NUL-terminated text; a path holding NUL names no file.
std::string checked_path(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        throw TarnelError("file name contained an unexpected NUL byte");
    }
    return std::string(path);
}

// The descriptor number of a name for one of this process's own open files: /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N. Opening such a name anew would lose the
// descriptor's position and append mode, and fails for a socket.
std::optional<int> own_descriptor(std::string_view path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
        if (!path.starts_with(folder)) continue;
        const std::string_view digits = path.substr(folder.size());
        if (digits.empty() || digits.size() > 9) return std::nullopt;
        int number = 0;
        for (char ch : digits) {
            if (!is_ascii_digit(ch)) return std::nullopt;
            number = number * 10 + (ch - '0');
        }
        return number;
    }
    return std::nullopt;
}

// Reads fd to its end. The announced size of a regular file is a hint only (it may shrink or
// grow while it is read); anything else stops with an error past STREAM_INPUT_LIMIT bytes.
std::string read_to_end(int fd, const struct stat& info) {
    const bool bounded = !S_ISREG(info.st_mode);
    std::string out;
    std::size_t used = 0;
    out.resize(!bounded && info.st_size > 0 ? static_cast<std::size_t>(info.st_size) + 1
                                            : READ_CHUNK);
    for (;;) {
        if (used == out.size()) {
            std::size_t grown = out.size() + std::max(out.size() / 2, READ_CHUNK);
            if (bounded) grown = std::min(grown, STREAM_INPUT_LIMIT + 1);
            out.resize(grown);
        }
        const ssize_t got = ::read(fd, out.data() + used, out.size() - used);
        if (got < 0) {
            if (errno == EINTR) continue;
            throw_os_error(errno);
        }
        if (got == 0) break;
        used += static_cast<std::size_t>(got);
        if (bounded && used > STREAM_INPUT_LIMIT) {
            throw TarnelError(std::string(STREAM_LIMIT_MESSAGE));
        }
    }
    out.resize(used);
    return out;
}

// An open descriptor read to its end, after the kind check.
std::string read_descriptor(int fd, InputKinds kinds) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw_os_error(errno);
    check_kind(info, kinds);
    return read_to_end(fd, info);
}

// The whole contents of the file named (a NUL-free path); failures give the reason only.
std::string read_named(const std::string& name, InputKinds kinds) {
    if (kinds == InputKinds::streams) {
        if (const auto fd = own_descriptor(name)) return read_descriptor(*fd, kinds);
        // Opened to wait, as any command does, for the writer of a FIFO.
        FileDescriptor file;
        file.fd = open_retrying(name, O_RDONLY | O_CLOEXEC | O_NOCTTY);
        if (file.fd < 0) throw_os_error(errno);
        return read_descriptor(file.fd, kinds);
    }
    // Looking first means a pipe or device is never even opened; the check after opening
    // covers an entry replaced in between.
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) throw_os_error(errno);
    check_kind(info, kinds);
    FileDescriptor file;
    file.fd = open_retrying(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) throw_os_error(errno);
    return read_descriptor(file.fd, kinds);
}

}  // namespace

std::string read_file_bytes(std::string_view path, InputKinds kinds) {
    const std::string name = checked_path(path);
    return naming_file("read", path, [&] { return read_named(name, kinds); });
}

std::string read_file_text(std::string_view path, InputKinds kinds) {
    std::string bytes = read_file_bytes(path, kinds);
    return naming_file("read", path, [&] { return decode_document_text(std::move(bytes)); });
}

namespace {

// Holds the signals that end a command (Ctrl-C and the like) while a file is replaced or
// rewritten, so it ends complete or untouched; one that came meanwhile acts on release.
class SignalHold {
public:
    SignalHold() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal);
        active_ = ::pthread_sigmask(SIG_BLOCK, &held, &previous_) == 0;
    }
    ~SignalHold() {
        if (active_) ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    SignalHold(const SignalHold&) = delete;
    SignalHold& operator=(const SignalHold&) = delete;

private:
    sigset_t previous_{};
    bool active_ = false;
};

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

// Writes into an existing pipe, FIFO or character device by its name, creating and truncating
// nothing; a FIFO is waited on until a reader opens it.
void write_through(const std::string& path, std::string_view content) {
    FileDescriptor file;
    file.fd = open_retrying(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) throw_os_error(errno);
    write_all(file.fd, content);
    if (file.close_checked() != 0) throw_os_error(errno);
}

// Writes content over the existing file: same file, owner, links and mode. The space the new
// content needs is reserved first, so a full disk (or a file-size limit) fails the write while
// the old content is still whole; only then is it overwritten and cut to the new length.
void write_in_place(const std::string& path, std::string_view content) {
    const SignalHold hold;
    FileDescriptor file;
    file.fd = open_retrying(path, O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (file.fd < 0) throw_os_error(errno);
    struct stat old {};
    if (::fstat(file.fd, &old) != 0) throw_os_error(errno);
    if (!content.empty()) {
        const int reserved = ::posix_fallocate(file.fd, 0, static_cast<off_t>(content.size()));
        // A file system that cannot reserve at all (EOPNOTSUPP, EINVAL) is written as before.
        if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) {
            // Where the system emulates the reservation by writing, a part may have been added:
            // the file goes back to its old length (the reservation's error is the one to tell).
            [[maybe_unused]] const int restored = ::ftruncate(file.fd, old.st_size);
            throw_os_error(reserved);
        }
    }
    write_all(file.fd, content);
    if (::ftruncate(file.fd, static_cast<off_t>(content.size())) != 0) throw_os_error(errno);
    if (file.close_checked() != 0) throw_os_error(errno);
}

// The folder part of a path with its final separator; empty for a name in the working folder.
std::string folder_prefix(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name a chain of symbolic links ends at, when that name is not there yet.
std::string link_chain_end(std::string path) {
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) throw_os_error(errno);
        if (static_cast<std::size_t>(length) == target.size()) throw_os_error(ENAMETOOLONG);
        target.resize(static_cast<std::size_t>(length));
        path = target.starts_with('/') ? target : folder_prefix(path) + target;
    }
    throw_os_error(ELOOP);
}

// Creates a fresh temporary file next to target; the mode 0666 lets the umask decide.
int create_temporary(const std::string& target, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    const std::string prefix = folder_prefix(target) + ".tarnel-" + std::to_string(::getpid());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = prefix + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd =
            open_retrying(temp_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// True for the failures to make a temporary file where a plain write could do no better.
bool disk_full(int code) {
    return code == ENOSPC || code == EDQUOT;
}

// Writes a temporary file and renames it over target (old_info: the file it replaces, or none
// for a new file). Returns false, having left nothing behind, when the folder refuses the
// temporary file or the old file's group cannot be given to it; throws on any other failure,
// after removing the temporary file.
bool replace_atomically(const std::string& target, const struct stat* old_info,
                        std::string_view content) {
    const SignalHold hold;
    std::string temp_path;
    FileDescriptor temp;
    temp.fd = create_temporary(target, temp_path);
    if (temp.fd < 0) {
        if (old_info == nullptr || disk_full(errno)) throw_os_error(errno);
        return false;
    }
    try {
        if (old_info != nullptr) {
            struct stat made {};
            if (::fstat(temp.fd, &made) != 0) throw_os_error(errno);
            if (made.st_gid != old_info->st_gid && ::fchown(temp.fd, -1, old_info->st_gid) != 0) {
                temp.close_checked();
                ::unlink(temp_path.c_str());
                return false;
            }
            // After the group: changing it may clear set-id bits.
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
    return true;
}

// write_file_replacing for a NUL-free path; failures give the reason only.
void write_named(std::string target, std::string_view content) {
    if (const auto fd = own_descriptor(target)) return write_all(*fd, content);
    struct stat info {};
    if (::stat(target.c_str(), &info) != 0) {
        if (errno != ENOENT) throw_os_error(errno);
        // A missing file, or a dangling link whose target is made, as a shell redirection does.
        replace_atomically(link_chain_end(target), nullptr, content);
        return;
    }
    if (S_ISDIR(info.st_mode)) throw_os_error(EISDIR);
    if (S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)) return write_through(target, content);
    if (!S_ISREG(info.st_mode)) throw TarnelError("Not a regular file");
    // Replace the file a link names, not the link.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(target.c_str(), nullptr),
                                                         &std::free);
    if (resolved == nullptr) throw_os_error(errno);
    target = resolved.get();
    // A file its permission bits keep from being written stays as it is, as an in-place write
    // would leave it.
    if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) throw_os_error(errno);
    // A new file would split the other links from the content and take this user's ownership.
    if (info.st_nlink > 1 || info.st_uid != ::geteuid()) return write_in_place(target, content);
    if (!replace_atomically(target, &info, content)) write_in_place(target, content);
}

}  // namespace

void write_file_replacing(std::string_view path, std::string_view content) {
    std::string target = checked_path(path);
    naming_file("write", path, [&] { write_named(std::move(target), content); });
}

}  // namespace tarnel
