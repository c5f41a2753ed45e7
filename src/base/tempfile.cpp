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
