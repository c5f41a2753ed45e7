// Files replaced whole: the new text is written to a temporary file made beside its target
// and renamed over the target once complete, so the target is always the old file or the new
// one, never half of either. The temporary file is made by mkstemp, which creates a fresh name
// and never opens a file or link that is already there, so no file of any name is touched.
// While a temporary file exists, SIGINT, SIGTERM and SIGHUP remove it before the process
// ends as the signal would have ended it, so an interrupted run leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

// At most this many temporary files at once (a kit writes all its files before it renames
// any of them).
constexpr int MAX_TEMPORARY_FILES = 32;

// Makes ".NAME.XXXXXX" in the folder of target (NAME its base name, shortened where the path
// would be too long), open for writing with mode 0600, and registers it for removal on the
// signals. Returns the descriptor and the path, or -1 with errno set (EACCES or EPERM when the
// folder refuses a new file, ENOSPC when there is no room or inode, EMFILE ...).
int MakeTemporaryBeside(const std::string &target, std::string *path);

// Writes text into a temporary file beside target (MakeTemporaryBeside) that has the mode
// target has (links followed), or a new file's mode. Returns its path, or "" with errno set
// and no temporary file left.
std::string WriteTemporaryBeside(const std::string &target, std::string_view text);

// Renames the temporary file over target and forgets it. False with errno set; the temporary
// file is removed then.
bool RenameTemporary(const std::string &path, const std::string &target);

// Removes the temporary file and forgets it.
void RemoveTemporary(const std::string &path);

// The file a path names once symbolic links are followed, as opening it for writing would
// follow them (a link to a missing file names that file).
std::string FollowLinks(const std::string &path);

// Whether both paths name one existing file (the same device and inode: the path itself, a
// hard link or a symbolic link to it).
bool SameFileOnDisk(const std::string &a, const std::string &b);

// The mode a new file gets: 0666 less the process's umask.
mode_t NewFileMode();

// The whole file's bytes, read into text in one piece (a regular file's room reserved at its
// size, so a big project is copied once); false when it cannot be opened or a read fails.
bool ReadWholeFile(const std::string &path, std::string *text);

// Replaces the file target names (links followed) with text: a temporary file beside it,
// with the mode the target has (or a new file's), written whole and renamed over it. False
// with errno set, the target untouched and no temporary file left. A target that is no
// regular file (a device, a FIFO) is written in place.
bool ReplaceFileWhole(const std::string &target, std::string_view text);

// The same for a text written a piece at a time into f, for one too big to build in memory
// first: StartReplacement opens it (false with errno set, nothing made), FinishReplacement
// closes it and, when everything was written, renames it over the target; else (or when
// closing fails) it removes it and leaves the target untouched. False with errno set.
struct FileReplacement {
    std::string destination;  // the target, links followed
    std::string temporary;    // empty when the target is written in place
    FILE *f = nullptr;
};
bool StartReplacement(const std::string &target, FileReplacement &r);
bool FinishReplacement(FileReplacement &r, bool written);

// The folder refused a new file for lack of permission: the errno of MakeTemporaryBeside for
// which writing the target in place is the only way left.
bool RefusedForPermission(int error);

// A file written as it is made (the C file, a trace of millions of rows) and put in place
// whole: a regular target, or one that does not exist yet, is written to a temporary file
// beside it with the mode it will have and renamed over it by CloseStreamed; anything else (a
// device, a FIFO) is written in place. When the folder refuses a new file for lack of
// permission the target is written in place; when there is no room for one (no space, no
// inode) an existing target is left untouched, as opening it in place would truncate it and
// the write would then fail too.
struct StreamedFile {
    FILE *f = nullptr;
    std::string destination;  // the file finally written, links followed
    std::string temporary;    // empty when writing in place
};
enum StreamOpened { SO_OPENED, SO_NOT_OPENED, SO_NOT_WRITTEN };
StreamOpened OpenStreamed(const std::string &path, StreamedFile *out);
// Closes the file and, for a temporary one, renames it over the destination when written is
// true; on any failure the temporary file is removed and the destination left as it was.
bool CloseStreamed(StreamedFile &out, bool written);

// What a file was when it was read, to tell whether it changed since.
struct FileStamp {
    bool exists;
    dev_t device;
    ino_t inode;
    off_t size;
    struct timespec modified;
    mode_t mode;
};
FileStamp StampOf(const std::string &path);

// ReplaceFileWhole for a file that was read to be written back: refused, with nothing
// written and *error saying why, when the file (links followed) is no longer the one `read`
// describes, because it changed since it was read, or when it cannot be written.
bool ReplaceFile(const std::string &path, const std::string &text, const FileStamp &read, std::string *error);
