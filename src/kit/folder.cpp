// Writing a kit into its folder without destroying anybody's work: the folder keeps a record,
// .varnel-kit, of the files the kit wrote and a digest of each. A file already there is only
// replaced when the record says the kit wrote exactly those bytes, when it already holds the
// new bytes, or with --force; otherwise nothing is written. Files are replaced whole, through
// temporary files made beside them (base/tempfile) and renamed over them.
#include "kit/kit.h"

#include "base/bytes.h"
#include "base/tempfile.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

static const char RecordName[] = ".varnel-kit";

// A digest tells a changed file from the one the kit wrote; it guards against accidents, not
// against anyone. The kit writes "h" and the 16 hex digits of HashBytes, eight bytes a step
// (a big program's kit is hundreds of megabytes: 0.6 s a run less than a byte at a time at
// 1 000 000 elements, bench/tools.sh). Records of earlier kits hold 16 hex digits of 64-bit
// FNV-1a, which a file is checked against all the same.
static std::string Digest(const std::string &text) {
    char hex[18];
    snprintf(hex, sizeof hex, "h%016" PRIx64, HashBytes(text.data(), text.size()));
    return hex;
}

static std::string EarlierDigest(const std::string &text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016" PRIx64, h);
    return hex;
}

// The file's bytes are the ones a record's digest stands for.
static bool Recorded(const std::set<std::string> *digests, const std::string &digest, const std::string &text) {
    if (!digests) return false;
    if (digests->count(digest)) return true;
    for (const std::string &d : *digests)
        if (d.size() == 16) return digests->count(EarlierDigest(text)) > 0;
    return false;
}

// The record: file name -> the digests of the bytes the kit wrote there. A file has two while
// its replacement is under way: the old bytes and the new.
using KitRecord = std::map<std::string, std::set<std::string>>;

static KitRecord ReadRecord(const fs::path &dir) {
    KitRecord record;
    std::string text;
    if (!ReadWholeFile((dir / RecordName).string(), &text)) return record;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t blank = line.find(' ');
        if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
        record[line.substr(blank + 1)].insert(line.substr(0, blank));
    }
    return record;
}

static std::string RecordText(const KitRecord &record) {
    std::string text = "# varnel kit: the files it wrote in this folder, with a digest of each.\n"
                       "# It replaces a file only while its bytes are still the ones it wrote;\n"
                       "# `varnel kit --force` replaces the others too.\n";
    for (const auto &[name, digests] : record)
        for (const std::string &digest : digests) text += digest + " " + name + "\n";
    return text;
}

// What is in the way of one file of the kit.
struct FileCheck {
    std::string refusal;  // why the file must not be replaced; "" when it may be
    bool unchanged;       // it holds the new bytes already
    std::string digest;   // of the bytes there now, when it is a file the kit may replace
};

static FileCheck CheckFile(const fs::path &path, const std::string &newText, const std::set<std::string> *recorded,
                           bool force, const std::string &projectPath) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (!fs::exists(st)) return {"", false, ""};
    if (SameFileOnDisk(path.string(), projectPath)) return {"it is the project file", false, ""};
    if (!fs::is_regular_file(st)) return {"it is there and is not a regular file", false, ""};
    std::string old;
    if (!ReadWholeFile(path.string(), &old)) return {"it is there and cannot be read", false, ""};
    std::string digest = Digest(old);
    if (force || old == newText || Recorded(recorded, digest, old)) return {"", old == newText, digest};
    return {recorded ? "it was changed since varnel kit wrote it; --force replaces it"
                     : "it is there and varnel kit did not write it; --force replaces it",
            false, ""};
}

static bool MakeFolder(const fs::path &dir, FILE *err) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir, ec)) return true;
    fprintf(err, "%s: error: cannot make the kit's folder\n", dir.c_str());
    return false;
}

// A file of the kit on its way into the folder.
struct Replacement {
    fs::path path;
    std::string temporary;  // the new bytes, beside it
};

static void RemoveAll(const std::vector<Replacement> &replacements, size_t from) {
    for (size_t i = from; i < replacements.size(); i++) RemoveTemporary(replacements[i].temporary);
}

static bool CannotWrite(const fs::path &path, FILE *err) {
    fprintf(err, "%s: error: cannot write it: %s\n", path.c_str(), strerror(errno));
    return false;
}

// The record written whole, through a temporary file renamed over it.
static bool WriteRecord(const fs::path &dir, const KitRecord &record, FILE *err) {
    fs::path path = dir / RecordName;
    std::string temporary = WriteTemporaryBeside(path.string(), RecordText(record));
    if (temporary.empty() || !RenameTemporary(temporary, path.string())) return CannotWrite(path, err);
    return true;
}

// Every new file is written beside its target first; then, with a record that accepts both
// the old and the new bytes of every file, each is renamed over its target; then the record
// says the new bytes only. A run stopped at any point (Ctrl-C, a full disk) leaves the old
// kit, or files each old or new that the record accepts, so the next run goes on without
// --force. The temporary files of a run stopped by a signal are removed (base/tempfile).
bool WriteKitFolder(const std::string &dirText, const std::vector<KitFile> &files, bool force,
                    const std::string &projectPath, FILE *err) {
    fs::path dir(dirText);
    if (!MakeFolder(dir, err)) return false;
    KitRecord record = ReadRecord(dir);
    std::vector<FileCheck> checks;
    bool refused = false;
    for (const KitFile &f : files) {
        auto it = record.find(f.name);
        checks.push_back(CheckFile(dir / f.name, f.text, it == record.end() ? nullptr : &it->second,
                                   force, projectPath));
        if (checks.back().refusal.empty()) continue;
        fprintf(err, "%s: error: not written: %s\n", (dir / f.name).c_str(), checks.back().refusal.c_str());
        refused = true;
    }
    if (refused) {
        fprintf(err, "varnel kit: nothing was written\n");
        return false;
    }
    std::vector<Replacement> replacements;
    KitRecord during = record, after = record;
    for (size_t i = 0; i < files.size(); i++) {
        const KitFile &f = files[i];
        after[f.name] = {Digest(f.text)};
        during[f.name] = after[f.name];
        if (!checks[i].digest.empty()) during[f.name].insert(checks[i].digest);
        if (checks[i].unchanged) continue;
        std::string temporary = WriteTemporaryBeside((dir / f.name).string(), f.text);
        if (temporary.empty()) {
            int saved = errno;
            RemoveAll(replacements, 0);
            errno = saved;
            return CannotWrite(dir / f.name, err);
        }
        replacements.push_back({dir / f.name, temporary});
    }
    if (!replacements.empty() && !WriteRecord(dir, during, err)) {
        RemoveAll(replacements, 0);
        return false;
    }
    for (size_t i = 0; i < replacements.size(); i++) {
        if (RenameTemporary(replacements[i].temporary, replacements[i].path.string())) continue;
        int saved = errno;
        RemoveAll(replacements, i + 1);
        errno = saved;
        return CannotWrite(replacements[i].path, err);
    }
    return WriteRecord(dir, after, err);
}
