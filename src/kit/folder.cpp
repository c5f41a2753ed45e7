// Writing a kit into its folder without destroying anybody's work: the folder keeps a record,
// .varnel-kit, of the files the kit wrote and a digest of each. A file already there is only
// replaced when the record says the kit wrote exactly those bytes, when it already holds the
// new bytes, or with --force; otherwise nothing is written. Files are replaced whole, through
// a temporary file renamed over them.
#include "kit/kit.h"

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

static const char RecordName[] = ".varnel-kit";

// 64-bit FNV-1a: it tells a changed file from the one the kit wrote; it guards against
// accidents, not against anyone.
static std::string Digest(const std::string &text) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char ch : text) h = (h ^ ch) * 1099511628211ull;
    char hex[17];
    snprintf(hex, sizeof hex, "%016" PRIx64, h);
    return hex;
}

static bool ReadWhole(const fs::path &path, std::string *text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *text = s.str();
    return !in.bad();
}

// The record: file name -> digest of the bytes the kit wrote.
static std::map<std::string, std::string> ReadRecord(const fs::path &dir) {
    std::map<std::string, std::string> record;
    std::string text;
    if (!ReadWhole(dir / RecordName, &text)) return record;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        size_t blank = line.find(' ');
        if (line.empty() || line[0] == '#' || blank == std::string::npos) continue;
        record[line.substr(blank + 1)] = line.substr(0, blank);
    }
    return record;
}

static std::string RecordText(const std::map<std::string, std::string> &record) {
    std::string text = "# varnel kit: the files it wrote in this folder, with a digest of each.\n"
                       "# It replaces a file only while its bytes are still the ones it wrote;\n"
                       "# `varnel kit --force` replaces the others too.\n";
    for (const auto &[name, digest] : record) text += digest + " " + name + "\n";
    return text;
}

static bool SameFile(const fs::path &a, const fs::path &b) {
    std::error_code ec;
    return fs::exists(a, ec) && fs::exists(b, ec) && fs::equivalent(a, b, ec);
}

// Why the file must not be replaced, or "" when it may be.
static std::string Refusal(const fs::path &path, const std::string &newText, const std::string *recorded,
                           bool force, const std::string &projectPath) {
    std::error_code ec;
    fs::file_status st = fs::symlink_status(path, ec);
    if (!fs::exists(st)) return "";
    if (SameFile(path, projectPath)) return "it is the project file";
    if (!fs::is_regular_file(st)) return "it is there and is not a regular file";
    std::string old;
    if (!ReadWhole(path, &old)) return "it is there and cannot be read";
    if (force || old == newText || (recorded && *recorded == Digest(old))) return "";
    return recorded ? "it was changed since varnel kit wrote it; --force replaces it"
                    : "it is there and varnel kit did not write it; --force replaces it";
}

// Writes the text beside the path and renames it over it. False with errno set.
static bool ReplaceFile(const fs::path &path, const std::string &text) {
    fs::path temp = path;
    temp += ".kit-new";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) return false;
    }
    if (rename(temp.c_str(), path.c_str()) == 0) return true;
    int saved = errno;
    unlink(temp.c_str());
    errno = saved;
    return false;
}

static bool MakeFolder(const fs::path &dir, FILE *err) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (fs::is_directory(dir, ec)) return true;
    fprintf(err, "%s: error: cannot make the kit's folder\n", dir.c_str());
    return false;
}

bool WriteKitFolder(const std::string &dirText, const std::vector<KitFile> &files, bool force,
                    const std::string &projectPath, FILE *err) {
    fs::path dir(dirText);
    if (!MakeFolder(dir, err)) return false;
    std::map<std::string, std::string> record = ReadRecord(dir);
    bool refused = false;
    for (const KitFile &f : files) {
        auto it = record.find(f.name);
        std::string why = Refusal(dir / f.name, f.text, it == record.end() ? nullptr : &it->second,
                                  force, projectPath);
        if (why.empty()) continue;
        fprintf(err, "%s: error: not written: %s\n", (dir / f.name).c_str(), why.c_str());
        refused = true;
    }
    if (refused) {
        fprintf(err, "varnel kit: nothing was written\n");
        return false;
    }
    for (const KitFile &f : files) {
        std::string old;
        fs::path path = dir / f.name;
        if (!(ReadWhole(path, &old) && old == f.text) && !ReplaceFile(path, f.text)) {
            fprintf(err, "%s: error: cannot write it: %s\n", path.c_str(), strerror(errno));
            return false;
        }
        record[f.name] = Digest(f.text);
    }
    if (ReplaceFile(dir / RecordName, RecordText(record))) return true;
    fprintf(err, "%s: error: cannot write it: %s\n", (dir / RecordName).c_str(), strerror(errno));
    return false;
}
