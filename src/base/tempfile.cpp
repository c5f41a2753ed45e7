// Temporary files beside their targets, and their removal when a signal ends the process.
// The handler only reads a fixed table of paths and calls unlink, sigaction and raise, which
// are safe in a signal handler; the table is filled with the signals blocked.
#include "base/tempfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TemporarySlot {
    volatile sig_atomic_t used;  // set once path holds a file that exists
    char path[PATH_MAX];
};

TemporarySlot Temporaries[MAX_TEMPORARY_FILES];

const int RemovingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int NUM_REMOVING_SIGNALS = int(sizeof RemovingSignals / sizeof RemovingSignals[0]);
struct sigaction Previous[NUM_REMOVING_SIGNALS];  // the actions before ours
bool HandlersInstalled = false;

// Removes every temporary file, then gives the signal back to the action it had before,
// which ends the process (or, for a program's own handler, does what that handler does).
extern "C" void RemoveTemporariesOnSignal(int signalNumber) {
    for (TemporarySlot &t : Temporaries)
        if (t.used) unlink(t.path);
    for (int i = 0; i < NUM_REMOVING_SIGNALS; i++)
        if (RemovingSignals[i] == signalNumber) sigaction(signalNumber, &Previous[i], nullptr);
    raise(signalNumber);
}

// A signal that is ignored (as nohup ignores SIGHUP) stays ignored.
void InstallHandlers() {
    if (HandlersInstalled) return;
    HandlersInstalled = true;
    for (int i = 0; i < NUM_REMOVING_SIGNALS; i++) {
        sigaction(RemovingSignals[i], nullptr, &Previous[i]);
        if (Previous[i].sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporariesOnSignal;
        sigfillset(&action.sa_mask);
        sigaction(RemovingSignals[i], &action, nullptr);
    }
}

// The removing signals held back while the table changes, so a file is never made without
// being in the table, nor left in the table after it is gone.
struct SignalsHeld {
    sigset_t before;
    SignalsHeld() {
        sigset_t held;
        sigemptyset(&held);
        for (int s : RemovingSignals) sigaddset(&held, s);
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

TemporarySlot *FreeSlot() {
    for (TemporarySlot &t : Temporaries)
        if (!t.used) return &t;
    return nullptr;
}

void Forget(const std::string &path) {
    for (TemporarySlot &t : Temporaries)
        if (t.used && path == t.path) t.used = 0;
}

// ".NAME.XXXXXX" beside target, its NAME shortened to fit a file name and a path; "" when
// even the folder's path leaves no room.
std::string TemplateBeside(const std::string &target) {
    const size_t marks = 8;  // the leading '.' and ".XXXXXX"
    size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string base = target.substr(folder.size());
    if (folder.size() + marks + 1 >= size_t(PATH_MAX)) return "";
    size_t room = std::min(size_t(NAME_MAX) - marks, size_t(PATH_MAX) - 1 - folder.size() - marks);
    if (base.size() > room) base.resize(room);
    return folder + "." + base + ".XXXXXX";
}

}  // namespace

int MakeTemporaryBeside(const std::string &target, std::string *path) {
    std::string name = TemplateBeside(target);
    if (name.empty()) {
        errno = ENAMETOOLONG;
        return -1;
    }
    InstallHandlers();
    SignalsHeld held;
    TemporarySlot *slot = FreeSlot();
    if (!slot) {
        errno = EMFILE;
        return -1;
    }
    memcpy(slot->path, name.c_str(), name.size() + 1);
    int fd = mkstemp(slot->path);
    if (fd < 0) return -1;
    slot->used = 1;
    *path = slot->path;
    return fd;
}

bool RenameTemporary(const std::string &path, const std::string &target) {
    SignalsHeld held;
    if (rename(path.c_str(), target.c_str()) == 0) {
        Forget(path);
        return true;
    }
    int saved = errno;
    unlink(path.c_str());
    Forget(path);
    errno = saved;
    return false;
}

void RemoveTemporary(const std::string &path) {
    SignalsHeld held;
    unlink(path.c_str());
    Forget(path);
}

bool RefusedForPermission(int error) { return error == EACCES || error == EPERM; }

// The file a path names once symbolic links are followed, as opening it for writing would
// follow them (a link to a missing file names that file).
std::string FollowLinks(const std::string &path) {
    std::string current = path;
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        std::string target(size_t(st.st_size) + 1, '\0');
        ssize_t n = readlink(current.c_str(), &target[0], target.size());
        if (n < 0 || size_t(n) >= target.size()) return current;
        target.resize(size_t(n));
        size_t slash = current.rfind('/');
        if (target[0] != '/' && slash != std::string::npos)
            target = current.substr(0, slash + 1) + target;
        current = target;
    }
    return current;
}

bool SameFileOnDisk(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

mode_t NewFileMode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool ReadWholeFile(const std::string &path, std::string *text) {
    text->clear();
    FILE *f = fopen(path.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) text->reserve(size_t(st.st_size));
    char buffer[1 << 16];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
    bool read = !ferror(f);
    fclose(f);
    return read;
}

// Writes all of text to fd, then closes it; false with errno set when either failed.
static bool WriteAllAndClose(int fd, std::string_view text, bool ok = true) {
    for (size_t done = 0; ok && done < text.size();) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += size_t(n);
    }
    int error = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    errno = error;
    return ok;
}

std::string WriteTemporaryBeside(const std::string &target, std::string_view text) {
    struct stat st;
    mode_t mode = stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : NewFileMode();
    std::string temporary;
    int fd = MakeTemporaryBeside(target, &temporary);
    if (fd < 0) return "";
    if (WriteAllAndClose(fd, text, fchmod(fd, mode) == 0)) return temporary;
    int error = errno;
    RemoveTemporary(temporary);
    errno = error;
    return "";
}

bool ReplaceFileWhole(const std::string &target, std::string_view text) {
    std::string destination = FollowLinks(target);
    struct stat st;
    // A device or a FIFO (/dev/stdout, a pipe) is written in place: it cannot be replaced.
    if (stat(destination.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        int fd = open(destination.c_str(), O_WRONLY);
        return fd >= 0 && WriteAllAndClose(fd, text);
    }
    std::string temporary = WriteTemporaryBeside(destination, text);
    return !temporary.empty() && RenameTemporary(temporary, destination);
}

bool StartReplacement(const std::string &target, FileReplacement &r) {
    r = FileReplacement{};
    r.destination = FollowLinks(target);
    struct stat st;
    bool exists = stat(r.destination.c_str(), &st) == 0;
    mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
    // A device or a FIFO (/dev/stdout, a pipe) is written in place: it cannot be replaced.
    bool inPlace = exists && !S_ISREG(st.st_mode);
    int fd = inPlace ? open(r.destination.c_str(), O_WRONLY) : MakeTemporaryBeside(r.destination, &r.temporary);
    if (fd < 0) return false;
    if ((inPlace || fchmod(fd, mode) == 0) && (r.f = fdopen(fd, "w")) != nullptr) return true;
    int error = errno;
    close(fd);
    if (!r.temporary.empty()) RemoveTemporary(r.temporary);
    errno = error;
    return false;
}

bool FinishReplacement(FileReplacement &r, bool written) {
    bool ok = written && fflush(r.f) == 0 && !ferror(r.f);
    int error = errno;
    if (fclose(r.f) != 0 && ok) {
        ok = false;
        error = errno;
    }
    r.f = nullptr;
    if (r.temporary.empty()) {
        errno = error;
        return ok;
    }
    if (ok) return RenameTemporary(r.temporary, r.destination);
    RemoveTemporary(r.temporary);
    errno = error;
    return false;
}

FileStamp StampOf(const std::string &path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return FileStamp{};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_mode};
}

static bool SameStamp(const FileStamp &a, const FileStamp &b) {
    return a.exists && b.exists && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

bool ReplaceFile(const std::string &path, const std::string &text, const FileStamp &read, std::string *error) {
    std::string destination = FollowLinks(path);
    if (!SameStamp(read, StampOf(destination))) {
        *error = "the file changed since it was read; nothing written";
        return false;
    }
    if (!ReplaceFileWhole(destination, text)) {
        *error = std::string("cannot replace the file: ") + strerror(errno);
        return false;
    }
    return true;
}

namespace {

StreamOpened OpenInPlace(const std::string &path, StreamedFile *out) {
    out->f = fopen(path.c_str(), "w");
    return out->f ? SO_OPENED : SO_NOT_OPENED;
}

// When no temporary file can be made: in place where the folder refuses a new file for lack
// of permission; an existing target untouched where there is no room.
StreamOpened NoTemporary(const std::string &path, StreamedFile *out, int error, bool exists) {
    if (RefusedForPermission(error)) return OpenInPlace(path, out);
    bool noRoom = error == ENOSPC || error == EDQUOT;
    return exists && noRoom ? SO_NOT_WRITTEN : SO_NOT_OPENED;
}

}  // namespace

StreamOpened OpenStreamed(const std::string &path, StreamedFile *out) {
    out->destination = FollowLinks(path);
    struct stat st;
    bool exists = stat(out->destination.c_str(), &st) == 0;
    if (exists && S_ISREG(st.st_mode) && access(out->destination.c_str(), W_OK) != 0) return SO_NOT_OPENED;
    if (exists && !S_ISREG(st.st_mode)) return OpenInPlace(path, out);
    mode_t mode = exists ? (st.st_mode & 07777) : NewFileMode();
    int fd = MakeTemporaryBeside(out->destination, &out->temporary);
    if (fd < 0) return NoTemporary(path, out, errno, exists);
    if (fchmod(fd, mode) == 0 && (out->f = fdopen(fd, "w")) != nullptr) return SO_OPENED;
    int error = errno;
    close(fd);
    RemoveTemporary(out->temporary);
    out->temporary.clear();
    return NoTemporary(path, out, error, exists);
}

bool CloseStreamed(StreamedFile &out, bool written) {
    if (!out.f) return false;
    if (fclose(out.f) != 0) written = false;
    out.f = nullptr;
    if (out.temporary.empty()) return written;
    std::string temporary = std::move(out.temporary);
    out.temporary.clear();
    if (written) return RenameTemporary(temporary, out.destination);
    RemoveTemporary(temporary);
    return false;
}
