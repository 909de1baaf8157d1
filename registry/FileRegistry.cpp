#include "registry/FileRegistry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "registry/RegFile.h"

namespace vintrel {

namespace {

constexpr std::string_view Hive = "HKEY_CURRENT_USER";

std::string Describe(const std::string& what, int err)
{
    return what + ": " + std::strerror(err);
}

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.Release()) {}
    Fd& operator=(Fd&& other) noexcept
    {
        if (this != &other) {
            if (fd_ >= 0) ::close(fd_);
            fd_ = other.Release();
        }
        return *this;
    }
    ~Fd()
    {
        if (fd_ >= 0) ::close(fd_);
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

struct Loaded {
    bool Ok = true;
    bool Exists = false;
    bool Oversized = false;
    std::string Text;
    std::string Error;
    struct stat Stat {};  // of the file read, when it exists
};

// The file at path, or, for a save, name in the folder dirFd without
// following a link there (flags O_NOFOLLOW).
Loaded Load(const std::string& path, int dirFd = AT_FDCWD, int flags = 0)
{
    Loaded r;
    // Non-blocking, so a FIFO put in the file's place cannot stall the start.
    Fd fd(::openat(dirFd, path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | flags));
    if (fd.Get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return r;
        r.Ok = false;
        r.Error = Describe("cannot read " + path, errno);
        return r;
    }
    r.Exists = true;
    struct stat& st = r.Stat;
    if (::fstat(fd.Get(), &st) != 0) {
        r.Ok = false;
        r.Error = Describe("cannot read " + path, errno);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.Ok = false;
        r.Error = "cannot read " + path + ": not a regular file";
        return r;
    }
    if (static_cast<unsigned long long>(st.st_size) > FileRegistry::MaxFileSize) {
        r.Oversized = true;
        return r;
    }
    char buf[16384];
    while (true) {
        const auto n = ::read(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            r.Ok = false;
            r.Error = Describe("cannot read " + path, errno);
            return r;
        }
        if (n == 0) break;
        r.Text.append(buf, static_cast<std::size_t>(n));
        if (r.Text.size() > FileRegistry::MaxFileSize) {
            r.Text.clear();
            r.Oversized = true;
            break;
        }
    }
    return r;
}

std::string ParentOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Run as root on a user's files (sudo keeping HOME), what is made or
// replaced goes to the user who owns what it replaces or the folder it is
// made in: a file left to root would shut the user out of their settings.
bool KeepOwner(int fd, const struct stat& owner)
{
    if (::geteuid() != 0 || owner.st_uid == 0) return true;
    return ::fchown(fd, owner.st_uid, owner.st_gid) == 0;
}

// mkdir -p. A folder made here is its owner's alone (0700) whatever the
// umask; one that exists, or a link to one, is used as its owner set it.
bool MakeFolders(const std::string& dir, std::string& error)
{
    for (std::size_t pos = 0; pos <= dir.size();) {
        auto next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        const std::string prefix = dir.substr(0, next);
        pos = next + 1;
        if (prefix.empty() || ::mkdir(prefix.c_str(), 0700) != 0) {
            if (!prefix.empty() && errno != EEXIST) {
                error = Describe("cannot create folder " + prefix, errno);
                return false;
            }
            continue;
        }
        // Opened without following links, so that a folder swapped for a
        // link since it was made is never the one changed.
        Fd made(::open(prefix.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        struct stat parent {};
        if (made.Get() < 0 || ::fchmod(made.Get(), 0700) != 0 || ::stat(ParentOf(prefix).c_str(), &parent) != 0 ||
            !KeepOwner(made.Get(), parent)) {
            error = Describe("cannot create folder " + prefix, errno);
            return false;
        }
    }
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0) {
        error = Describe("cannot create folder " + dir, errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "cannot create folder " + dir + ": " + std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

// The file a save replaces, with every link on the way followed as the
// system would (a dotfiles set-up links the file or a folder), even to a
// file or folders that do not exist yet, so that links stay links. A link
// is followed only when it is the user's own or the system's (root's):
// anyone else's could send the save, root's above all, anywhere.
std::optional<std::string> SaveTarget(const std::string& path, std::string& error)
{
    std::vector<std::string> todo;  // components still to walk, the next last
    const auto push = [&todo](std::string_view p) {
        std::vector<std::string> parts;
        for (std::size_t at = 0; at <= p.size();) {
            auto slash = p.find('/', at);
            if (slash == std::string_view::npos) slash = p.size();
            parts.emplace_back(p.substr(at, slash - at));
            at = slash + 1;
        }
        todo.insert(todo.end(), parts.rbegin(), parts.rend());
    };
    std::string done;
    if (path.empty() || path.front() != '/') {
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) {
            error = Describe("cannot follow " + path, errno);
            return std::nullopt;
        }
        done = cwd == std::string_view("/") ? "" : cwd;
    }
    push(path);
    for (int links = 0; !todo.empty();) {
        const std::string part = std::move(todo.back());
        todo.pop_back();
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            done = ParentOf(done.empty() ? "/" : done);
            if (done == "/") done.clear();
            continue;
        }
        const std::string next = done + "/" + part;
        struct stat st {};
        if (::lstat(next.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            done = next;
            continue;
        }
        if (st.st_uid != ::geteuid() && st.st_uid != 0) {
            error = "cannot write " + path + ": " + next + " is a link that belongs to someone else";
            return std::nullopt;
        }
        std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const auto n = ::readlink(next.c_str(), buf.data(), buf.size());
        if (++links > 40 || n <= 0 || static_cast<std::size_t>(n) >= buf.size()) {
            error = Describe("cannot follow " + next, links > 40 ? ELOOP : n < 0 ? errno : EINVAL);
            return std::nullopt;
        }
        const std::string_view target(buf.data(), static_cast<std::size_t>(n));
        if (target.front() == '/') done.clear();
        push(target);
    }
    return done.empty() ? "/" : done;
}

bool WriteAll(int fd, std::string_view text)
{
    while (!text.empty()) {
        const auto n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

enum class Lock { Held, Busy, Unsupported };

// Another copy of the program may be saving at the same moment. The lock
// belongs to an open descriptor and dies with its process, so one still
// held after the wait is held by a live copy that is stuck (stopped, or on a
// hung disk): it is never broken.
Lock LockExclusive(int fd, std::chrono::milliseconds wait)
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return Lock::Unsupported;
        if (steady_clock::now() >= until) return Lock::Busy;
        std::this_thread::sleep_for(milliseconds(10));
    }
    return Lock::Held;
}

// A save's temporary file is named ".vintrel.reg.saving-<pid>-<inode>":
// only the program that made it knows the inode number it carries, so a
// file someone else made or renamed never matches.
constexpr std::string_view TempPrefix = ".vintrel.reg.saving-";

// Where no file can be made unnamed, the name it has while still empty.
constexpr std::string_view FreshMark = "new-";

std::string TempName(ino_t inode)
{
    return std::string(TempPrefix) + std::to_string(::getpid()) + "-" + std::to_string(inode);
}

// A whole number written as this program writes one: digits, no leading zero.
std::optional<unsigned long long> Digits(std::string_view s)
{
    if (s.empty() || s.size() > 19 || s.front() == '0') return std::nullopt;
    unsigned long long n = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<unsigned long long>(c - '0');
    }
    return n;
}

// What a copy killed while saving left: our name for that very file (or,
// where files cannot be made unnamed, the name it has for the moment before
// that, while still empty), made by a process that is gone, ours, whole as
// we make it (0600, one name).
bool IsLeftover(int dirFd, std::string_view name)
{
    const std::string path(name);
    if (!name.starts_with(TempPrefix)) return false;
    name.remove_prefix(TempPrefix.size());
    const auto dash = name.find('-');
    if (dash == std::string_view::npos) return false;
    const auto pid = Digits(name.substr(0, dash));
    const auto rest = name.substr(dash + 1);
    const auto inode = Digits(rest);
    const bool fresh = rest.starts_with(FreshMark) && rest.size() == FreshMark.size() + 6 &&
                       std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(FreshMark.size()), rest.end(),
                                   [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    if (!pid || *pid > 0x7FFFFFFF || (!inode && !fresh)) return false;
    struct stat st {};
    if (::fstatat(dirFd, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISREG(st.st_mode) || (inode ? st.st_ino != *inode : st.st_size != 0) || st.st_uid != ::geteuid() ||
        st.st_nlink != 1 || (st.st_mode & 07777) != 0600)
        return false;
    return ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

// Called under the folder lock: every saver holds it while its temporary
// file has a name, so none of them is being written.
void RemoveLeftovers(int dirFd)
{
    const int fd = ::dup(dirFd);
    if (fd < 0) return;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d))
        if (IsLeftover(dirFd, e->d_name)) ::unlinkat(dirFd, e->d_name, 0);
    ::closedir(d);
}

// A new file for a save, named only once it is whole where the system
// allows it (O_TMPFILE); elsewhere named at once after its inode. Either
// way no name of it is ever one another program gave.
struct TempFile {
    Fd File;
    std::string Name;  // empty while it has none
};

bool MakeTemp(int dirFd, TempFile& temp)
{
    temp.File = Fd(::openat(dirFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (temp.File.Get() >= 0) return true;
    std::string name = std::string(TempPrefix) + std::to_string(::getpid()) + "-" + std::string(FreshMark) + "XXXXXX";
    // Made through the folder's descriptor, which is where it is renamed.
    std::string path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
    Fd made(::mkstemp(path.data()));
    if (made.Get() < 0) return false;
    name = path.substr(path.size() - name.size());
    struct stat st {};
    if (::fstat(made.Get(), &st) != 0 || ::renameat(dirFd, name.c_str(), dirFd, TempName(st.st_ino).c_str()) != 0) {
        ::unlinkat(dirFd, name.c_str(), 0);
        return false;
    }
    temp.File = Fd(made.Release());
    temp.Name = TempName(st.st_ino);
    return true;
}

// Gives a whole O_TMPFILE file its name, in the folder it was made in.
bool NameTemp(int dirFd, TempFile& temp)
{
    if (!temp.Name.empty()) return true;
    struct stat st {};
    if (::fstat(temp.File.Get(), &st) != 0) return false;
    const std::string name = TempName(st.st_ino);
    const std::string self = "/proc/self/fd/" + std::to_string(temp.File.Get());
    if (::linkat(AT_FDCWD, self.c_str(), dirFd, name.c_str(), AT_SYMLINK_FOLLOW) != 0 &&
        ::linkat(temp.File.Get(), "", dirFd, name.c_str(), AT_EMPTY_PATH) != 0)
        return false;
    temp.Name = name;
    return true;
}

struct PendingWrite {
    std::string Name;
    RegistryValue Value;
};

class FileRegistryKey : public RegistryKey {
public:
    FileRegistryKey(std::string path, std::string section, Loaded loaded)
        : path_(std::move(path)),
          section_(std::move(section)),
          loaded_(std::move(loaded)),
          file_(RegFile::Parse(loaded_.Text, section_)),
          dirty_(file_.Changed())
    {}

    void SetError(std::string error) { error_ = std::move(error); }

    RegistryValue Read(std::string_view name) const override { return file_.Find(name); }
    std::size_t UnreadableLines() const { return file_.UnreadableLines(); }
    bool Writable() const { return file_.Writable(); }

    void WriteNumber(std::string_view name, std::uint32_t value) override
    {
        Write(name, RegistryValue::OfNumber(value));
    }
    void WriteText(std::string_view name, std::string_view value) override
    {
        Write(name, RegistryValue::OfText(value));
    }
    void WriteBinary(std::string_view name, std::span<const std::uint8_t> bytes) override
    {
        Write(name, RegistryValue::OfBytes(RegistryKind::Binary, {bytes.begin(), bytes.end()}));
    }

    bool Commit() override;
    std::string Error() const override { return error_; }
    void DecidedOnWhatWasRead() override { decidedOnRead_ = true; }
    bool Outdated() const override { return outdated_; }

private:
    void Write(std::string_view name, RegistryValue v)
    {
        if (!file_.Set(name, v)) {
            if (!writeFailed_)
                error_ = "cannot write " + std::string(name) + " in " + path_ + ": a line cannot hold it";
            writeFailed_ = true;
            return;
        }
        pending_.push_back({std::string(name), std::move(v)});
        dirty_ = true;
    }

    std::string path_;
    std::string section_;
    Loaded loaded_;
    RegFile file_;
    std::vector<PendingWrite> pending_;
    bool dirty_;  // file_ holds what the file on disk does not
    bool writeFailed_ = false;
    bool decidedOnRead_ = false;
    bool outdated_ = false;
    std::string error_;
};

// The largest file written in place: one page, which the system copies in
// one piece, so a kill leaves the old bytes or the new ones, never a mix.
constexpr std::size_t InPlaceMax = 4096;

// Writes text over the file's own bytes: the way to keep every hard link to
// it. Room is made first, so a full disk fails before a byte changes. The
// text goes in one write, padded with blank lines to the old length, so the
// file reads as the new text even before it is cut to size; a write that
// fails puts the old bytes back.
bool WriteInPlace(int fd, std::string_view text, std::string_view old, const RegFile& file)
{
    std::string bytes(text);
    if (bytes.size() < old.size()) bytes += file.Padding(text.size(), old.size() - text.size());
    const auto put = [fd](std::string_view b) {
        return ::pwrite(fd, b.data(), b.size(), 0) == static_cast<ssize_t>(b.size());
    };
    if (::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(text.size())) != 0 && errno != EOPNOTSUPP)
        return false;
    if (!put(bytes) || ::ftruncate(fd, static_cast<off_t>(text.size())) != 0 || ::fsync(fd) != 0) {
        const int err = errno;
        if (put(old)) (void)::ftruncate(fd, static_cast<off_t>(old.size()));
        errno = err;
        return false;
    }
    return true;
}

// The folder of a resolved path, opened one part at a time without
// following any link: should a part have been swapped for a link since the
// path was walked (a race run against root), it is not opened at all.
Fd OpenFolder(const std::string& dir)
{
    // The folders on the way need only be searchable, as for any path.
    Fd at(::open("/", (dir == "/" ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC));
    for (std::size_t pos = 1; at.Get() >= 0 && pos < dir.size();) {
        auto slash = dir.find('/', pos);
        if (slash == std::string::npos) slash = dir.size();
        const std::string part = dir.substr(pos, slash - pos);
        pos = slash + 1;
        if (part.empty()) continue;
        const int how = pos >= dir.size() ? O_RDONLY : O_PATH;
        at = Fd(::openat(at.Get(), part.c_str(), how | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    }
    return at;
}

// Whether the file is still the one read: another program (an editor, an
// import) may have written it since, and its edit is to be merged, not
// written over. The change time counts too: no program can set it back.
bool StillAsRead(int dirFd, const std::string& name, const Loaded& read)
{
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return !read.Exists && errno == ENOENT;
    const struct stat& was = read.Stat;
    return read.Exists && st.st_ino == was.st_ino && st.st_dev == was.st_dev && st.st_size == was.st_size &&
           st.st_mtim.tv_sec == was.st_mtim.tv_sec && st.st_mtim.tv_nsec == was.st_mtim.tv_nsec &&
           st.st_ctim.tv_sec == was.st_ctim.tv_sec && st.st_ctim.tv_nsec == was.st_ctim.tv_nsec;
}

bool FileRegistryKey::Commit()
{
    if (writeFailed_) return false;
    error_.clear();
    if (!dirty_) return true;
    const auto target = SaveTarget(path_, error_);
    if (!target || !MakeFolders(ParentOf(*target), error_)) return false;
    const std::string dir = ParentOf(*target);

    const Fd dirFd = OpenFolder(dir);
    if (dirFd.Get() < 0) {
        error_ = Describe("cannot open folder " + dir, errno);
        return false;
    }
    // From here on the file is only ever named in that folder, and a link
    // put in its place is not followed.
    const std::string name = target->substr(dir.size() == 1 ? 1 : dir.size() + 1);
    const auto busy = [&] {
        error_ = "another copy of Vintrel has been saving " + *target + " for " +
                 std::to_string(FileRegistry::LockWait.count() / 1000) +
                 " s and still is; nothing was written, so as not to overwrite what it saves";
        return false;
    };
    const Lock lock = LockExclusive(dirFd.Get(), FileRegistry::LockWait);
    if (lock == Lock::Busy) return busy();
    if (lock == Lock::Held) RemoveLeftovers(dirFd.Get());
    // A file with a second name, perhaps in another folder, is locked itself
    // too: copies saving through either name then wait for each other.
    const Fd fileLock(::openat(dirFd.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat linked {};
    if (fileLock.Get() >= 0 && ::fstat(fileLock.Get(), &linked) == 0 && S_ISREG(linked.st_mode) &&
        linked.st_nlink > 1 && LockExclusive(fileLock.Get(), FileRegistry::LockWait) == Lock::Busy)
        return busy();

    // Merge into what is on disk now: another copy may have saved since we
    // read. Mostly nothing has changed, and what was read serves again.
    // Another program does not take the lock: should it write the file
    // while we do, the merge starts over.
    for (int attempt = 0;; ++attempt) {
        if (attempt == 3) {
            error_ = "cannot write " + *target + ": another program kept changing it while saving";
            return false;
        }
        Loaded current = Load(name, dirFd.Get(), O_NOFOLLOW);
        if (!current.Ok) {
            error_ = current.Error;
            return false;
        }
        // A file made read-only is one its owner does not want changed. Root may
        // write anything, so it goes by what the owner allowed themselves.
        struct stat folder {};
        if (::fstat(dirFd.Get(), &folder) != 0) {
            error_ = Describe("cannot open folder " + dir, errno);
            return false;
        }
        const bool root = ::geteuid() == 0;
        if (current.Exists) {
            const int err = ::faccessat(dirFd.Get(), name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 ? errno
                            : root && !(current.Stat.st_mode & S_IWUSR)                                         ? EACCES
                                                                                                                : 0;
            if (err != 0) {
                error_ = Describe("cannot write " + *target, err);
                return false;
            }
        }
        if (current.Oversized != loaded_.Oversized || current.Text != loaded_.Text) {
            if (decidedOnRead_) {
                outdated_ = true;
                error_ = "cannot write " + *target + ": it kept changing while saving";
                return false;
            }
            file_ = RegFile::Parse(current.Text, section_);
            for (const auto& w : pending_) file_.Set(w.Name, w.Value);
            loaded_ = std::move(current);
        } else {
            loaded_.Exists = current.Exists;
            loaded_.Stat = current.Stat;
        }
        if (!file_.Writable()) {
            error_ = "cannot write " + *target + ": it is in UTF-32, which Vintrel does not write; it is kept as it is";
            return false;
        }
        if (!file_.Changed()) return true;
        const std::string text = file_.Serialize();
        // The next start would set a larger file aside: better not to save.
        if (text.size() > FileRegistry::MaxFileSize) {
            error_ = "cannot write " + *target + ": it would grow past " +
                     std::to_string(FileRegistry::MaxFileSize / 1024) + " KiB; it is kept as it is";
            return false;
        }

        const struct stat& old = loaded_.Stat;
        if (loaded_.Exists && old.st_nlink > 1) {
            // Root writes into no file through a second name someone else may
            // have given it in their folder, as it follows no link of theirs.
            if (root && old.st_uid != folder.st_uid) {
                error_ = "cannot write " + *target +
                         ": a second name, in a folder of another user, of a file it does not own";
                return false;
            }
            // Replacing it would part its names; a larger file cannot be
            // rewritten in place safely.
            if (static_cast<std::size_t>(old.st_size) > InPlaceMax || text.size() > InPlaceMax) {
                error_ = "cannot write " + *target + ": it has another name (a hard link), and at over " +
                         std::to_string(InPlaceMax / 1024) +
                         " KiB it cannot be rewritten in place in one piece; it is kept as it is";
                return false;
            }
            // Another name for the same file (a hard link) sees the new settings too.
            Fd out(::openat(dirFd.Get(), name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat now {};
            if (out.Get() < 0 || ::fstat(out.Get(), &now) != 0) {
                error_ = Describe("cannot write " + *target, errno);
                return false;
            }
            if (!StillAsRead(dirFd.Get(), name, loaded_)) continue;
            if (!WriteInPlace(out.Get(), text, loaded_.Text, file_)) {
                error_ = Describe("cannot write " + *target, errno);
                return false;
            }
        } else {
            TempFile temp;
            if (root && !(folder.st_mode & S_IWUSR)) {
                error_ = Describe("cannot write in " + dir, EACCES);
                return false;
            }
            if (!MakeTemp(dirFd.Get(), temp)) {
                error_ = Describe("cannot write in " + dir, errno);
                return false;
            }
            auto fail = [&](const std::string& what, int err) {
                if (!temp.Name.empty()) ::unlinkat(dirFd.Get(), temp.Name.c_str(), 0);
                error_ = Describe(what, err);
                return false;
            };
            const int out = temp.File.Get();
            // A file its owner cannot write would never be saved again, whatever
            // the umask.
            if (!KeepOwner(out, loaded_.Exists ? old : folder) || ::fchmod(out, 0600) != 0)
                return fail("cannot write in " + dir, errno);
            if (!WriteAll(out, text) || ::fsync(out) != 0) return fail("cannot write in " + dir, errno);
            if (!NameTemp(dirFd.Get(), temp)) return fail("cannot write in " + dir, errno);
            if (::close(temp.File.Release()) != 0) return fail("cannot write in " + dir, errno);
            if (!StillAsRead(dirFd.Get(), name, loaded_)) {
                ::unlinkat(dirFd.Get(), temp.Name.c_str(), 0);
                continue;
            }
            // An oversized file was never read: it stays beside the new one, and an
            // older one kept so is never replaced.
            if (loaded_.Oversized && ::linkat(dirFd.Get(), name.c_str(), dirFd.Get(), (name + ".bak").c_str(), 0) != 0)
                return fail("cannot keep " + *target + " as " + *target + ".bak", errno);
            if (::renameat(dirFd.Get(), temp.Name.c_str(), dirFd.Get(), name.c_str()) != 0)
                return fail("cannot replace " + *target, errno);
        }
        ::fsync(dirFd.Get());
        loaded_ = {true, true, false, text, {}, {}};
        pending_.clear();
        dirty_ = false;
        return true;
    }
}

}  // namespace

FileRegistry::FileRegistry(std::string filePath) : path_(std::move(filePath))
{}

std::unique_ptr<RegistryKey> FileRegistry::OpenKey(std::string_view path)
{
    error_.clear();
    if (path_.empty()) {
        error_ = "no home folder to keep settings in";
        return nullptr;
    }
    // A copy killed while saving leaves its temporary file; the next start
    // clears it, unless a save is under way this very moment.
    std::string ignored;
    const auto target = SaveTarget(path_, ignored);
    if (target) {
        const Fd dirFd(::open(ParentOf(*target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (dirFd.Get() >= 0 && LockExclusive(dirFd.Get(), std::chrono::milliseconds(0)) == Lock::Held)
            RemoveLeftovers(dirFd.Get());
    }
    Loaded loaded = Load(path_);
    if (!loaded.Ok) {
        error_ = loaded.Error;
        return nullptr;
    }
    const bool oversized = loaded.Oversized;
    auto key =
        std::make_unique<FileRegistryKey>(path_, std::string(Hive) + "\\" + std::string(path), std::move(loaded));
    const auto unreadable = key->UnreadableLines();
    if (oversized) {
        // Where the save will keep it: beside the file a link leads to.
        const std::string kept = target.value_or(path_) + ".bak";
        key->SetError(path_ + " is larger than " + std::to_string(MaxFileSize / 1024) +
                      " KiB and was not read; saving keeps it as " + kept);
    } else if (!key->Writable()) {
        key->SetError(path_ + " is in UTF-32, which Vintrel neither reads nor writes; it is kept as it is");
    } else if (unreadable > 0) {
        key->SetError(std::to_string(unreadable) + " line(s) of " + path_ +
                      " could not be read and are kept as they are");
    }
    return key;
}

std::string UserRegistryFilePath()
{
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        std::string home;
        if (const char* h = std::getenv("HOME"); h && h[0] == '/')
            home = h;
        else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && pw->pw_dir[0] == '/')
            home = pw->pw_dir;
        if (home.empty()) return {};
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/Vintrel/vintrel.reg";
}

}  // namespace vintrel
