// Whole-file reading (regular files only, the platform's error texts) and atomic replacement.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "common/file.hpp"
#include "test_support.hpp"

namespace tarnel {
namespace {

using testing::error_of;

// A scratch folder removed with everything in it at the end of a test.
struct ScratchDir {
    std::string path;
    ScratchDir() {
        char name[] = "/tmp/tarnel-file-XXXXXX";
        path = ::mkdtemp(name);
    }
    ~ScratchDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = path + "/" + name;
        std::ofstream(full, std::ios::binary) << bytes;
        return full;
    }
};

TEST(ReadFile, ContentsExactly) {
    ScratchDir dir;
    const std::string bytes("\xef\xbb\xbf<svg/>\r\n\0x", 12);
    EXPECT_EQ(read_file_bytes(dir.write("a.svg", bytes)), bytes);
    EXPECT_EQ(read_file_text(dir.write("e.svg", "")), "");
    // Larger than one read and than the announced size's first guess.
    const std::string big(300000, 'q');
    EXPECT_EQ(read_file_text(dir.write("big.svg", big)), big);
}

TEST(ReadFile, Failures) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        std::string message;
    };
    const Row rows[] = {
        {dir.path + "/missing", "No such file or directory (os error 2)"},
        {dir.path, "Is a directory (os error 21)"},
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {dir.write("f", "x") + "/below", "Not a directory (os error 20)"},
        {std::string("a\0b", 3), "file name contained an unexpected NUL byte"},
        {dir.write("bad.svg", "<svg>\xff</svg>"), "stream did not contain valid UTF-8"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_of([&] { read_file_text(row.path); }), row.message) << row.path;
    }
    // A file whose reading fails after it was opened (address 0 of this process is unmapped).
    EXPECT_EQ(error_of([] { read_file_bytes("/proc/self/mem"); }),
              "Input/output error (os error 5)");
}

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::size_t entries(const std::string& folder) {
    namespace fs = std::filesystem;
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
}

TEST(WriteFile, CreatesAndReplacesKeepingPermissionBits) {
    ScratchDir dir;
    const std::string out = dir.path + "/out.svg";
    write_file_replacing(out, "one");
    EXPECT_EQ(contents(out), "one");
    ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
    write_file_replacing(out, "two\n");
    EXPECT_EQ(contents(out), "two\n");
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir.path), 1u);  // no temporary file left behind
    // A symbolic link keeps pointing at its target, which receives the text.
    const std::string link = dir.path + "/link.svg";
    ASSERT_EQ(::symlink(out.c_str(), link.c_str()), 0);
    write_file_replacing(link, "three");
    EXPECT_EQ(contents(out), "three");
    struct stat link_info {};
    ASSERT_EQ(::lstat(link.c_str(), &link_info), 0);
    EXPECT_TRUE(S_ISLNK(link_info.st_mode));
}

TEST(WriteFile, FailuresLeaveNothingBehind) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Row {
        std::string path;
        std::string message;
    };
    const Row rows[] = {
        {dir.path + "/no/such/folder.svg", "No such file or directory (os error 2)"},
        {dir.path, "Is a directory (os error 21)"},
        {std::string("o\0", 2), "file name contained an unexpected NUL byte"},
        // A pipe with no reader fails at once instead of waiting for one.
        {fifo, "No such device or address (os error 6)"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_of([&] { write_file_replacing(row.path, "x"); }), row.message) << row.path;
    }
    EXPECT_EQ(entries(dir.path), 1u);
    write_file_replacing("/dev/null", "discarded");
}

}  // namespace
}  // namespace tarnel
