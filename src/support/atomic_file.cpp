#include "support/atomic_file.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "support/fd.h"
#include "support/diag.h"
#include "support/support_messages.h"

namespace {

// The signals that end a process from outside hold off until the file is
// settled; the ones a fault raises (a crash must not wait on itself) and
// SIGKILL and SIGSTOP (which cannot wait) are left alone. SIGXFSZ is
// ignored instead: held back, it would end the process right after its
// write error was handled.
class signals_held {
  public:
    signals_held()
    {
        sigset_t held;
        sigfillset(&held);
        for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS, SIGXFSZ})
            sigdelset(&held, fault);
        sigprocmask(SIG_BLOCK, &held, &mask_);
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGXFSZ, &ignore, &xfsz_);
    }
    ~signals_held()
    {
        sigaction(SIGXFSZ, &xfsz_, nullptr);
        sigprocmask(SIG_SETMASK, &mask_, nullptr);
    }
    signals_held(const signals_held &) = delete;
    signals_held &operator=(const signals_held &) = delete;

  private:
    sigset_t mask_;
    struct sigaction xfsz_;
};

// A temporary file, removed unless it was put in place. It keeps a path
// that outlives it rather than a copy: nothing may allocate while the file
// exists.
class temporary_file {
  public:
    temporary_file() = default;
    ~temporary_file() { remove(); }
    temporary_file(const temporary_file &) = delete;
    temporary_file &operator=(const temporary_file &) = delete;

    void own(const char *path) { path_ = path; }
    void remove()
    {
        if (path_ != nullptr)
            unlink(path_);
        kept();
    }
    void kept() { path_ = nullptr; }

  private:
    const char *path_ = nullptr;
};

// A file system that cannot sync a folder (some network and FUSE ones)
// says so; that is no failure of the write.
bool sync_unsupported(int err)
{
    return err == EINVAL || err == ENOTSUP || err == EROFS;
}

// Why the file at `path` is not replaced.
void log_not_regular(const char *path, const struct stat &st)
{
    if (S_ISLNK(st.st_mode)) {
        // A target is at most PATH_MAX - 1 bytes; one that went meanwhile
        // leaves the plain refusal.
        std::string target(PATH_MAX, '\0');
        const ssize_t len = readlink(path, target.data(), target.size());
        if (len >= 0) {
            target.resize(static_cast<size_t>(len));
            diag_say<kSupportMsgNotRegularLink>(path, 0, target.c_str());
            return;
        }
    }
    diag_say<kSupportMsgNotRegular>(path, 0, fd_type_name(st.st_mode));
}

// Not derived from the file's own name: that may already take all the 255
// bytes a name can have.
constexpr char kTemporaryName[] = ".onyxcast-XXXXXX";
constexpr size_t kRandomLength = 6;

// What stood at a path before its new file took its place, and so what
// putting it back takes.
enum class former {
    nothing, // remove the new file
    kept,    // rename the second link back
    lost,    // nothing can: the file system refused the second link
};

// What went wrong putting a file back, said once every temporary file is
// settled.
enum class unput { none, not_kept, not_renamed, not_removed };

// One file of a write. Its strings are made, and its folder opened, before
// any temporary file exists; it is never moved, since its temporary files
// keep pointers into it.
struct target {
    const char *path = nullptr;
    const void *data = nullptr;
    size_t size = 0;
    std::string folder;
    std::string temp_path;
    std::string backup_path;
    fd_guard dir;
    temporary_file temp;
    temporary_file backup;
    former old = former::nothing;
    unput undo = unput::none;
    int undo_errno = 0;

    explicit target(const atomic_file_item &item)
        : path(item.path), data(item.data), size(item.size)
    {
        const char *slash = std::strrchr(path, '/');
        folder = slash == nullptr ? "." : slash == path ? "/" : std::string(path, slash);
        temp_path = slash == nullptr ? "" : std::string(path, slash + 1);
        temp_path.append(kTemporaryName);
        backup_path = temp_path;
    }
    target(const target &) = delete;
    target &operator=(const target &) = delete;
};

// Removes every temporary file the targets still own, at the latest when
// it goes, which is before the signals are let through.
class settle_guard {
  public:
    explicit settle_guard(std::span<target> targets) : targets_(targets) {}
    ~settle_guard() { settle(); }
    settle_guard(const settle_guard &) = delete;
    settle_guard &operator=(const settle_guard &) = delete;

    void settle()
    {
        for (target &t : targets_) {
            t.temp.remove();
            t.backup.remove();
        }
    }

  private:
    std::span<target> targets_;
};

// Random names for the second links, which mkostemp cannot make: the
// state comes from the kernel, or failing that from the clock, and steps
// by splitmix64. A name taken already is tried again, so the names need
// only spread, not be secret.
class name_source {
  public:
    name_source()
    {
        if (getrandom(&state_, sizeof state_, GRND_NONBLOCK) != sizeof state_) {
            struct timespec now {};
            clock_gettime(CLOCK_REALTIME, &now);
            state_ = static_cast<uint64_t>(now.tv_sec) * 1000000007U +
                     static_cast<uint64_t>(now.tv_nsec) + static_cast<uint64_t>(getpid());
        }
    }
    // Fills the last kRandomLength characters of `name`.
    void fill(std::string &name)
    {
        static constexpr char kLetters[] =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        uint64_t bits = next();
        for (size_t i = name.size() - kRandomLength; i < name.size(); i++) {
            name[i] = kLetters[bits % (sizeof kLetters - 1)];
            bits /= sizeof kLetters - 1;
        }
    }

  private:
    uint64_t next()
    {
        uint64_t z = (state_ += 0x9e3779b97f4a7c15U);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9U;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebU;
        return z ^ (z >> 31);
    }
    uint64_t state_ = 0;
};

// Gives the regular file at the target's path a second name in its folder,
// so that it can be put back. Where the file system refuses hard links (or
// lets only the file's owner make them), the old contents cannot be kept:
// the file is replaced all the same, and a later failure can only say so.
void keep_old(target &t, name_source &names)
{
    for (int attempt = 0; attempt < 100; attempt++) {
        names.fill(t.backup_path);
        if (link(t.path, t.backup_path.c_str()) == 0) {
            t.backup.own(t.backup_path.c_str());
            t.old = former::kept;
            return;
        }
        if (errno != EEXIST)
            break;
    }
    t.old = former::lost;
    t.undo_errno = errno;
}

enum class placed { yes, not_regular, failed };

// The rename that puts the file in place, after a last look at what it
// would replace (in *st when that is refused). A path where nothing was
// seen is taken only while it stays empty; what appears there meanwhile is
// looked at in turn, once: a path that keeps changing fails the write.
// With `names`, a regular file replaced is kept first (keep_old). Allocates
// nothing.
placed put_in_place(target &t, name_source *names, struct stat *st)
{
    const char *temp_path = t.temp_path.c_str();
    for (int look = 0; look < 2; look++) {
        if (lstat(t.path, st) == 0) {
            if (!S_ISREG(st->st_mode))
                return placed::not_regular;
            if (names != nullptr)
                keep_old(t, *names);
            return rename(temp_path, t.path) == 0 ? placed::yes : placed::failed;
        }
        t.old = former::nothing;
        // Any other reason to find nothing (a name too long, say) is the
        // rename's to report.
        if (renameat2(AT_FDCWD, temp_path, AT_FDCWD, t.path, RENAME_NOREPLACE) == 0)
            return placed::yes;
        // A file system or kernel that cannot refuse to replace leaves the
        // plain rename, and the instant since the look.
        if (errno == EINVAL || errno == ENOSYS)
            return rename(temp_path, t.path) == 0 ? placed::yes : placed::failed;
        if (errno != EEXIST)
            return placed::failed;
    }
    return placed::failed;
}

// Undoes the rename of a target whose new file is in place. Allocates
// nothing; what failed is noted for put_back_report.
void put_back(target &t)
{
    switch (t.old) {
    case former::kept:
        if (rename(t.backup_path.c_str(), t.path) != 0) {
            t.undo = unput::not_renamed;
            t.undo_errno = errno;
        }
        // Renamed back, the name is gone; else it holds the only copy.
        t.backup.kept();
        break;
    case former::nothing:
        if (unlink(t.path) != 0) {
            t.undo = unput::not_removed;
            t.undo_errno = errno;
        }
        break;
    case former::lost:
        t.undo = unput::not_kept;
        break;
    }
    // What was put back should survive a crash as the new file would have;
    // a folder that cannot be synced has no better answer here.
    fsync(t.dir.get());
}

void put_back_report(const target &t)
{
    const char *reason = std::strerror(t.undo_errno);
    switch (t.undo) {
    case unput::none:
        break;
    case unput::not_kept:
        diag_say<kSupportMsgNewFileStays>(t.path, 0, "the old one could not be kept", reason);
        break;
    case unput::not_renamed:
        diag_say<kSupportMsgOldFileAside>(t.path, 0, reason, t.backup_path.c_str());
        break;
    case unput::not_removed:
        diag_say<kSupportMsgNewFileStays>(t.path, 0, "cannot remove it", reason);
        break;
    }
}

// Resolves a path to a file that is not there to where it would be made:
// its folder through symbolic links, and a symbolic link at the path to
// where it points, in turn. Empty when that cannot be told.
std::string resolved_target(const char *path)
{
    std::string current = path;
    // As many links in a row as the kernel follows itself.
    for (int hop = 0; hop < 40; hop++) {
        const size_t slash = current.rfind('/');
        std::string name = slash == std::string::npos ? current : current.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
            return {};
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : current.substr(0, slash);
        char *real = realpath(folder.c_str(), nullptr);
        if (real == nullptr)
            return {};
        std::string where = real;
        // realpath's result comes from the C library, not the checked
        // allocation.
        std::free(real);
        if (where.back() != '/')
            where += '/';
        const size_t name_at = where.size();
        where += name;

        std::string link(PATH_MAX, '\0');
        const ssize_t len = readlink(where.c_str(), link.data(), link.size());
        if (len < 0)
            return where;
        link.resize(static_cast<size_t>(len));
        current = link.starts_with('/') ? link : where.substr(0, name_at) + link;
    }
    return {};
}

} // namespace

int atomic_file_check_target(const char *path)
{
    struct stat st;
    if (lstat(path, &st) != 0 || S_ISREG(st.st_mode))
        return 0;
    log_not_regular(path, st);
    return -1;
}

int atomic_file_write_all(std::span<const atomic_file_item> items)
{
    // Everything that allocates comes before the first temporary file
    // exists: an allocation that fails ends the process, which would leave
    // it behind.
    std::vector<target> targets(items.begin(), items.end());
    // Opened first, as they are synced last: a folder that is not there,
    // or cannot be opened, fails the write before anything was changed.
    for (target &t : targets) {
        t.dir = fd_guard(open(t.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!t.dir) {
            diag_say<kSupportMsgFolderUnopened>(t.path, 0, t.folder.c_str(), std::strerror(errno));
            return -1;
        }
    }
    name_source names;

    const signals_held held;
    settle_guard guard(targets);
    // The message comes after the removal; the log may allocate.
    const auto fail = [&](const target &t, const char *what) {
        const int err = errno;
        guard.settle();
        diag_say<kSupportMsgStepFailed>(t.path, 0, what, std::strerror(err));
        return -1;
    };

    // Every file is written whole and synced before any takes its place:
    // this is where a full disk shows.
    for (target &t : targets) {
        fd_guard file(mkostemp(t.temp_path.data(), O_CLOEXEC));
        if (!file) {
            const int err = errno;
            guard.settle();
            diag_say<kSupportMsgNoTemporary>(t.path, 0, t.folder.c_str(), std::strerror(err));
            return -1;
        }
        t.temp.own(t.temp_path.c_str());
        // mkostemp asks for 0600, from which the umask may still take bits.
        if (fchmod(file.get(), S_IRUSR | S_IWUSR) != 0)
            return fail(t, "cannot set mode 0600");
        if (fd_write_all(file.get(), t.data, t.size) != 0 || fsync(file.get()) != 0 ||
            close(file.release()) != 0)
            return fail(t, "cannot write");
    }

    for (size_t i = 0; i < targets.size(); i++) {
        target &t = targets[i];
        // Only a file that a later one may fail after needs keeping.
        struct stat st;
        const placed result = put_in_place(t, i + 1 < targets.size() ? &names : nullptr, &st);
        if (result == placed::yes) {
            t.temp.kept();
            continue;
        }
        const int err = errno;
        for (size_t j = i; j-- > 0;)
            put_back(targets[j]);
        guard.settle();
        if (result == placed::not_regular) {
            log_not_regular(t.path, st);
        } else {
            diag_say<kSupportMsgStepFailed>(t.path, 0, "cannot move into place",
                                            std::strerror(err));
        }
        for (size_t j = 0; j < i; j++)
            put_back_report(targets[j]);
        return -1;
    }

    // Every file is in place: the old ones kept meanwhile go, and the
    // folders are synced after that, once each.
    guard.settle();
    int status = 0;
    for (size_t i = 0; i < targets.size(); i++) {
        const target &t = targets[i];
        const auto first = std::find_if(targets.begin(), targets.end(),
                                        [&](const target &o) { return o.folder == t.folder; });
        if (&*first != &t)
            continue;
        if (fsync(t.dir.get()) != 0 && !sync_unsupported(errno)) {
            diag_say<kSupportMsgFolderUnsynced>(t.path, 0, t.folder.c_str(), std::strerror(errno));
            status = -1;
        }
    }
    return status;
}

int atomic_file_write(const char *path, const void *data, size_t size)
{
    const atomic_file_item item{path, data, size};
    return atomic_file_write_all(std::span(&item, 1));
}

bool atomic_file_same_file(const char *a, const char *b)
{
    if (std::strcmp(a, b) == 0)
        return true;
    struct stat sa;
    struct stat sb;
    const bool a_exists = stat(a, &sa) == 0;
    const bool b_exists = stat(b, &sb) == 0;
    if (a_exists || b_exists)
        return a_exists && b_exists && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    const std::string where = resolved_target(a);
    return !where.empty() && where == resolved_target(b);
}
