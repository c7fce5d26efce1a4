// Whole-file reading (regular files only, or streams too; the platform's error texts) and
// atomic replacement with its fallbacks.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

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
        {dir.path + "/missing", "No such file or directory"},
        {dir.path, "Is a directory"},
        {fifo, "Not a regular file"},
        {"/dev/null", "Not a regular file"},
        {dir.write("f", "x") + "/below", "Not a directory"},
        {dir.write("bad.svg", "<svg>\xff</svg>"), "stream did not contain valid UTF-8"},
    };
    // Every message names the file.
    for (const Row& row : rows) {
        EXPECT_EQ(error_of([&] { read_file_text(row.path); }),
                  "Could not read '" + row.path + "': " + row.message);
    }
    EXPECT_EQ(error_of([] { read_file_text(std::string("a\0b", 3)); }),
              "file name contained an unexpected NUL byte");
    // A file whose reading fails after it was opened (address 0 of this process is unmapped).
    EXPECT_EQ(error_of([] { read_file_bytes("/proc/self/mem"); }),
              "Could not read '/proc/self/mem': Input/output error");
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
        {dir.path + "/no/such/folder.svg", "No such file or directory"},
        {dir.path, "Is a directory"},
        {"/dev/fd/999", "Bad file descriptor"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(error_of([&] { write_file_replacing(row.path, "x"); }),
                  "Could not write '" + row.path + "': " + row.message);
    }
    EXPECT_EQ(error_of([&] { write_file_replacing(std::string("o\0", 2), "x"); }),
              "file name contained an unexpected NUL byte");
    EXPECT_EQ(entries(dir.path), 1u);
    write_file_replacing("/dev/null", "discarded");
}

TEST(Streams, FifoBothWaysAndOwnDescriptors) {
    ScratchDir dir;
    const std::string fifo = dir.path + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Each side waits for the other end to open, as any command does.
    const std::string big(200000, 'z');
    std::thread writer([&] { write_file_replacing(fifo, big); });
    EXPECT_EQ(read_file_text(fifo, InputKinds::streams), big);
    writer.join();
    // /dev/fd/N reads this process's descriptor from where it stands, past a part already read.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ASSERT_EQ(::write(ends[1], "ab", 2), 2);
    write_file_replacing("/dev/fd/" + std::to_string(ends[1]), "cd");
    ::close(ends[1]);
    char first = 0;
    ASSERT_EQ(::read(ends[0], &first, 1), 1);
    EXPECT_EQ(read_file_bytes("/proc/self/fd/" + std::to_string(ends[0]), InputKinds::streams),
              "bcd");
    ::close(ends[0]);
    EXPECT_EQ(read_file_bytes("/dev/null", InputKinds::streams), "");
    EXPECT_EQ(error_of([&] { read_file_bytes(dir.path, InputKinds::streams); }),
              "Could not read '" + dir.path + "': Is a directory");
}

TEST(WriteFile, HardLinksAndDanglingLinks) {
    ScratchDir dir;
    // A file with another link is rewritten in place: both names keep showing one content.
    const std::string first = dir.write("first.svg", "old");
    const std::string second = dir.path + "/second.svg";
    ASSERT_EQ(::link(first.c_str(), second.c_str()), 0);
    write_file_replacing(second, "new");
    EXPECT_EQ(contents(first), "new");
    // Shorter and longer content in place: cut to the new length, or grown to it.
    write_file_replacing(second, "n");
    EXPECT_EQ(contents(first), "n");
    write_file_replacing(second, std::string(100000, 'g'));
    EXPECT_EQ(contents(first), std::string(100000, 'g'));
    write_file_replacing(second, "");
    EXPECT_EQ(contents(first), "");
    struct stat info {};
    ASSERT_EQ(::stat(first.c_str(), &info), 0);
    EXPECT_EQ(info.st_nlink, 2u);
    // A link to a file not yet made creates that file, through a chain of links and a relative
    // target; the links stay links.
    ASSERT_EQ(::mkdir((dir.path + "/sub").c_str(), 0700), 0);
    const std::string outer = dir.path + "/outer", inner = dir.path + "/sub/inner";
    ASSERT_EQ(::symlink("sub/inner", outer.c_str()), 0);
    ASSERT_EQ(::symlink("made.svg", inner.c_str()), 0);
    write_file_replacing(outer, "made");
    EXPECT_EQ(contents(dir.path + "/sub/made.svg"), "made");
    ASSERT_EQ(::lstat(outer.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(entries(dir.path + "/sub"), 2u);
    // A loop of links is the system's error.
    const std::string loop = dir.path + "/loop";
    ASSERT_EQ(::symlink("loop", loop.c_str()), 0);
    EXPECT_EQ(error_of([&] { write_file_replacing(loop, "x"); }),
              "Could not write '" + loop + "': Too many levels of symbolic links");
}

}  // namespace
}  // namespace tarnel
