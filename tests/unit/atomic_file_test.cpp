// Writing a file whole: the new file is private whatever the umask, takes
// the place of a regular file and of nothing else, and a failure changes
// nothing and leaves nothing behind, with the process's signal state as it
// was.
#include "support/atomic_file.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

namespace {

namespace fs = std::filesystem;

// Every entry of a folder, hidden ones included: a temporary file left
// shows here.
std::set<std::string> entries_of(const std::string &folder)
{
    std::set<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// A fresh folder, removed with everything in it.
class TempDir {
  public:
    TempDir()
    {
        std::string tmpl = fs::temp_directory_path() / "onyx-atomic.XXXXXX";
        if (mkdtemp(tmpl.data()) == nullptr)
            ADD_FAILURE() << "cannot make " << tmpl;
        path_ = tmpl;
    }
    ~TempDir() { fs::remove_all(path_); }
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    std::set<std::string> entries() const { return entries_of(path_); }

  private:
    std::string path_;
};

std::string contents(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void put(const std::string &path, const std::string &text, mode_t mode)
{
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

mode_t mode_of(const std::string &path)
{
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode;
}

// The signal mask and what SIGXFSZ does, which the write changes for a
// while and must give back.
std::string signal_state()
{
    sigset_t mask;
    sigprocmask(SIG_SETMASK, nullptr, &mask);
    std::string state;
    for (int sig = 1; sig < NSIG; sig++)
        state += sigismember(&mask, sig) == 1 ? '1' : '0';
    struct sigaction xfsz {};
    sigaction(SIGXFSZ, nullptr, &xfsz);
    return state + (xfsz.sa_handler == SIG_DFL ? " default" : " changed");
}

int write_text(const std::string &path, const std::string &text)
{
    return atomic_file_write(path.c_str(), text.data(), text.size());
}

TEST(AtomicFileWrite, MakesAPrivateFileWhateverTheUmask)
{
    const std::string signals = signal_state();
    for (mode_t mask : {0000, 0022, 0077, 0277}) {
        TempDir dir;
        const mode_t old = umask(mask);
        const int result = write_text(dir / "new.conf", "<onyxcast/>\n");
        umask(old);
        ASSERT_EQ(result, 0) << std::oct << mask;
        EXPECT_EQ(contents(dir / "new.conf"), "<onyxcast/>\n");
        EXPECT_EQ(mode_of(dir / "new.conf"), S_IFREG | 0600) << std::oct << mask;
        EXPECT_EQ(dir.entries(), std::set<std::string>{"new.conf"});
    }
    EXPECT_EQ(signal_state(), signals);
}

TEST(AtomicFileWrite, ReplacesARegularFileOfAnyName)
{
    TempDir dir;
    put(dir / "open.conf", "old", 0644);
    const std::string big(1 << 20, 'x'); // more than one write may take
    ASSERT_EQ(write_text(dir / "open.conf", big), 0);
    EXPECT_EQ(contents(dir / "open.conf"), big);
    EXPECT_EQ(mode_of(dir / "open.conf"), S_IFREG | 0600);

    // The longest name a folder takes, new and then replaced: the
    // temporary name must not grow from it.
    const std::string longest(NAME_MAX, 'n');
    ASSERT_EQ(write_text(dir / longest, "first"), 0);
    ASSERT_EQ(write_text(dir / longest, "second"), 0);
    EXPECT_EQ(contents(dir / longest), "second");

    // A bare name is a file of the current folder.
    const std::string cwd = fs::current_path();
    fs::current_path(dir / "");
    EXPECT_EQ(write_text("here.conf", ""), 0);
    fs::current_path(cwd);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"open.conf", longest, "here.conf"}));
}

// What stands at a path, enough to tell that it was left alone.
struct Identity {
    dev_t dev;
    ino_t ino;
    mode_t mode;
    std::string link_target;
    bool operator==(const Identity &) const = default;
};

Identity identity_of(const std::string &path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return {};
    std::string target;
    if (S_ISLNK(st.st_mode)) {
        target.resize(PATH_MAX);
        const ssize_t len = readlink(path.c_str(), target.data(), target.size());
        target.resize(len > 0 ? static_cast<size_t>(len) : 0);
    }
    return {st.st_dev, st.st_ino, st.st_mode, target};
}

// Anything but a regular file is refused, by the look before the work and
// by the write itself (which has to look again: the path may have changed
// since), with one message and nothing changed: a device or FIFO would
// otherwise become a private file, a link would lose its target.
TEST(AtomicFileWrite, RefusesAnythingButARegularFile)
{
    TempDir dir;
    put(dir / "target.conf", "target", 0600);
    struct Case {
        std::string name;
        std::string message; // after "PATH: "
    };
    std::vector<Case> cases = {
        {"fifo", "not a regular file (FIFO)"},
        {"socket", "not a regular file (socket)"},
        {"folder", "not a regular file (directory)"},
        {"link", "not a regular file (symbolic link to target.conf): give the path it points to"},
        {"dangling", "not a regular file (symbolic link to nowhere): give the path it points to"},
        {"stdout", "not a regular file (symbolic link to /proc/self/fd/1): give the path it "
                   "points to"},
        {"odd-link",
         "not a regular file (symbolic link to a\\nb\\x01): give the path it points to"},
    };
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT((dir / "socket").size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", (dir / "socket").c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    close(sock);
    fs::create_directory(dir / "folder");
    put(dir / "folder/inside", "inside", 0600);
    ASSERT_EQ(symlink("target.conf", (dir / "link").c_str()), 0);
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("/proc/self/fd/1", (dir / "stdout").c_str()), 0);
    ASSERT_EQ(symlink("a\nb\x01", (dir / "odd-link").c_str()), 0);
    // A device of this folder's own, never one of /dev; making one takes
    // privileges a test may not have.
    if (mknod((dir / "device").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        cases.push_back({"device", "not a regular file (character device)"});
    else
        std::printf("no character device case: mknod: %s\n", std::strerror(errno));
    if (mknod((dir / "disk").c_str(), S_IFBLK | 0600, makedev(7, 0)) == 0)
        cases.push_back({"disk", "not a regular file (block device)"});

    const std::string signals = signal_state();
    for (const Case &c : cases) {
        const std::string path = dir / c.name;
        const Identity before = identity_of(path);
        const std::string expected = path + ": " + c.message + "\n";
        EXPECT_EQ(test_support::capture_log(
                      [&] { EXPECT_EQ(atomic_file_check_target(path.c_str()), -1); }),
                  expected);
        EXPECT_EQ(test_support::capture_log([&] { EXPECT_EQ(write_text(path, "new"), -1); }),
                  expected);
        EXPECT_EQ(identity_of(path), before) << c.name;
    }
    EXPECT_EQ(signal_state(), signals);
    EXPECT_EQ(contents(dir / "target.conf"), "target");
    EXPECT_EQ(contents(dir / "folder/inside"), "inside");
    std::set<std::string> names{"target.conf", "folder"};
    for (const Case &c : cases)
        names.insert(c.name);
    EXPECT_EQ(dir.entries(), names);

    // A regular file, or nothing yet, or a path the write will report on
    // in its own words: no word from the look.
    for (const std::string &path : {dir / "target.conf", dir / "new.conf", dir / "missing/new.conf",
                                    dir / "target.conf/new.conf"}) {
        EXPECT_EQ(test_support::capture_log(
                      [&] { EXPECT_EQ(atomic_file_check_target(path.c_str()), 0) << path; }),
                  "");
    }
}

TEST(AtomicFileWrite, FailsWithoutChangingAnything)
{
    TempDir dir;
    put(dir / "file", "file", 0600);
    fs::create_directory(dir / "folder");
    put(dir / "folder/inside", "inside", 0600);
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {dir / "missing/new.conf", dir / "missing/new.conf: cannot open the folder " +
                                       (dir / "missing") + ": No such file or directory\n"},
        {dir / "file/new.conf",
         dir / "file/new.conf: cannot open the folder " + (dir / "file") + ": Not a directory\n"},
        // Paths are shown as values are: no line break of theirs reaches
        // the log.
        {dir / "mis\nsing/new\x01.conf", dir / "mis\\nsing/new\\x01.conf: cannot open the folder " +
                                             (dir / "mis\\nsing") +
                                             ": No such file or directory\n"},
        // A name longer than any the folder takes fails only at the
        // rename, with the temporary file made and written.
        {dir / std::string(NAME_MAX + 1, 'n'),
         dir / std::string(NAME_MAX + 1, 'n') + ": cannot move into place: File name too long\n"},
    };
    const std::string signals = signal_state();
    for (const Case &c : cases) {
        const std::string messages =
            test_support::capture_log([&] { EXPECT_EQ(write_text(c.path, "new"), -1) << c.path; });
        EXPECT_EQ(messages, c.message);
    }
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"file", "folder"}));
    EXPECT_EQ(contents(dir / "file"), "file");
    EXPECT_EQ(contents(dir / "folder/inside"), "inside");

    EXPECT_EQ(signal_state(), signals);
}

// Several files written together: every one in place, the replaced
// ones gone and no name left beside them.
TEST(AtomicFileWriteAll, PutsEveryFileInPlace)
{
    TempDir dir;
    put(dir / "old.conf", "old", 0644);
    fs::create_directory(dir / "other");
    const std::string signals = signal_state();
    const std::string big(1 << 20, 'x');
    const std::string a = dir / "old.conf", b = dir / "other/new.conf", c = dir / "account";
    const atomic_file_item items[] = {
        {a.c_str(), "document", 8}, {b.c_str(), big.data(), big.size()}, {c.c_str(), "", 0}};
    ASSERT_EQ(atomic_file_write_all(items), 0);
    EXPECT_EQ(contents(a), "document");
    EXPECT_EQ(contents(b), big);
    EXPECT_EQ(contents(c), "");
    for (const std::string &path : {a, b, c})
        EXPECT_EQ(mode_of(path), S_IFREG | 0600) << path;
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"old.conf", "other", "account"}));
    EXPECT_EQ(entries_of(dir / "other"), std::set<std::string>{"new.conf"});
    EXPECT_EQ(atomic_file_write_all({}), 0);
    EXPECT_EQ(signal_state(), signals);
}

// A write that fails, whichever file it hits, comes before any rename: a
// full disk shows here, and so does the file size limit, which a test can
// set without privileges.
TEST(AtomicFileWriteAll, AWriteThatFailsChangesNothing)
{
    const std::string signals = signal_state();
    const std::string big(1 << 17, 'x');
    for (size_t failing : {0, 1}) {
        TempDir dir;
        put(dir / "first", "old first", 0644);
        put(dir / "second", "old second", 0600);
        const std::string first = dir / "first", second = dir / "second";
        atomic_file_item items[] = {{first.c_str(), "new", 3}, {second.c_str(), "new", 3}};
        items[failing] = {items[failing].path, big.data(), big.size()};

        struct rlimit old {};
        getrlimit(RLIMIT_FSIZE, &old);
        struct rlimit small = old;
        small.rlim_cur = 1 << 16;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        int result = 0;
        const std::string messages =
            test_support::capture_log([&] { result = atomic_file_write_all(items); });
        setrlimit(RLIMIT_FSIZE, &old);

        EXPECT_EQ(result, -1);
        EXPECT_EQ(messages, std::string(items[failing].path) + ": cannot write: File too large\n");
        EXPECT_EQ(contents(first), "old first");
        EXPECT_EQ(contents(second), "old second");
        EXPECT_EQ(mode_of(first), S_IFREG | 0644);
        EXPECT_EQ(dir.entries(), (std::set<std::string>{"first", "second"}));
    }
    EXPECT_EQ(signal_state(), signals);
}

// A file that cannot be put in place after earlier ones were: those are
// put back, a replaced file as the very file it was (other links to it,
// its mode and inode), a new one removed again.
TEST(AtomicFileWriteAll, PutsBackWhatWentBeforeAFileThatCannotGoInPlace)
{
    struct Case {
        const char *what;
        std::vector<std::string> names; // the last one fails
        std::string message;            // after "DIR/LAST: "
    };
    const std::string too_long(NAME_MAX + 1, 'n');
    const Case cases[] = {
        {"a replaced file", {"old.conf", too_long}, "cannot move into place: File name too long"},
        {"a new file", {"new.conf", too_long}, "cannot move into place: File name too long"},
        {"both, refused at a FIFO", {"old.conf", "new.conf", "fifo"}, "not a regular file (FIFO)"},
        {"one folder's file, the next in another", {"old.conf", "other/fifo"},
         "not a regular file (FIFO)"},
    };
    const std::string signals = signal_state();
    for (const Case &c : cases) {
        TempDir dir;
        put(dir / "old.conf", "old", 0644);
        ASSERT_EQ(link((dir / "old.conf").c_str(), (dir / "other-link").c_str()), 0);
        ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
        fs::create_directory(dir / "other");
        ASSERT_EQ(mkfifo((dir / "other/fifo").c_str(), 0600), 0);
        const Identity old_before = identity_of(dir / "old.conf");
        const Identity fifo_before = identity_of(dir / "fifo");
        const std::set<std::string> entries = dir.entries();

        std::vector<std::string> paths;
        for (const std::string &name : c.names)
            paths.push_back(dir / name);
        std::vector<atomic_file_item> items;
        for (const std::string &path : paths)
            items.push_back({path.c_str(), "new", 3});
        const std::string messages =
            test_support::capture_log([&] { EXPECT_EQ(atomic_file_write_all(items), -1); });

        EXPECT_EQ(messages, paths.back() + ": " + c.message + "\n") << c.what;
        EXPECT_EQ(dir.entries(), entries) << c.what;
        EXPECT_EQ(entries_of(dir / "other"), std::set<std::string>{"fifo"}) << c.what;
        EXPECT_EQ(identity_of(dir / "old.conf"), old_before) << c.what;
        EXPECT_EQ(contents(dir / "old.conf"), "old") << c.what;
        EXPECT_EQ(contents(dir / "other-link"), "old") << c.what;
        EXPECT_EQ(identity_of(dir / "fifo"), fifo_before) << c.what;
    }
    EXPECT_EQ(signal_state(), signals);
}

TEST(AtomicFileSameFile, TellsTwoNamesOfOneFile)
{
    TempDir dir;
    put(dir / "file", "file", 0600);
    put(dir / "other", "other", 0600);
    fs::create_directory(dir / "sub");
    put(dir / "sub/inside", "inside", 0600);
    ASSERT_EQ(link((dir / "file").c_str(), (dir / "hard").c_str()), 0);
    ASSERT_EQ(symlink("file", (dir / "soft").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir / "via").c_str()), 0);
    ASSERT_EQ(symlink("sub/absent", (dir / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("loop", (dir / "loop").c_str()), 0);

    struct Case {
        const char *a;
        const char *b;
        bool same;
    };
    const Case cases[] = {
        {"file", "file", true},
        {"new", "new", true},
        {"file", "./file", true},
        {"new", "./new", true},
        {"sub/new", "sub/../sub/new", true},
        {"sub/new", "via/new", true},
        {"sub/inside", "via/inside", true},
        {"file", "hard", true},
        {"file", "soft", true},
        {"hard", "soft", true},
        {"dangling", "sub/absent", true},
        {"dangling", "via/absent", true},
        {"file", "new", false},
        {"soft", "new", false},
        {"file", "other", false},
        {"new", "other-new", false},
        {"dangling", "absent", false},
        {"sub/new", "new", false},
        {"loop", "./loop", false},
        {"missing/new", "missing/new", true},
        {"missing/new", "./missing/new", false},
    };
    const std::string cwd = fs::current_path();
    fs::current_path(dir / "");
    for (const Case &c : cases) {
        EXPECT_EQ(atomic_file_same_file(c.a, c.b), c.same) << c.a << " " << c.b;
        EXPECT_EQ(atomic_file_same_file(c.b, c.a), c.same) << c.b << " " << c.a;
    }
    // Absolute and relative spellings of one path.
    EXPECT_TRUE(atomic_file_same_file((dir / "via/new").c_str(), "sub/new"));
    fs::current_path(cwd);
}

} // namespace
