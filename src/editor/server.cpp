// The local server of `varnel edit` on cpp-httplib: every request is checked for the token
// and the Host header before any handler sees it; the page's files are served from the
// assets folder with the editor's Content-Security-Policy; the project is read and saved
// through the session, and the builds run the varnel programs with their output captured.
#include "editor/server.h"

#include "base/shown.h"
#include "modbus/map.h"
#include "monitor/client.h"
#include "tool/project.h"

#include <httplib.h>
#include <modbus.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Json = nlohmann::json;

// Sent with every answer as a default header. The policy starts from nothing and opens what the
// page needs: scripts and requests from this server alone, WebAssembly compilation, inline styles,
// and images also from data: URLs. A page that begins to load anything from elsewhere is stopped
// by the browser until a source is added here.
const char EDITOR_CSP[] =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data:; connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

namespace {

// Tested before a chunk is added, so the text can pass the limit by less than one 4096-byte
// buffer. RunBuild hands one string to all its steps, so the limit covers the whole build, not
// each step.
constexpr size_t MAX_OUTPUT = size_t(1) << 20;  // of a build, shown in the page

// Two missing files count as the same, which lets a project that does not exist yet be saved for
// the first time. For existing files the inode catches a file replaced by another of equal size,
// and the nanoseconds a quick rewrite in place.
bool SameFile(const FileStamp &a, const FileStamp &b) {
    if (a.exists != b.exists) return false;
    return !a.exists ||
           (a.device == b.device && a.inode == b.inode && a.size == b.size &&
            a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec);
}

// The folder part, never empty, so it can be given to chdir and stat: "work/motor.x" gives "work",
// "motor.x" gives ".", and "/motor.x" gives "/" because the root's slash is kept.
std::string Folder(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

std::string BaseName(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last extension only: "work/motor.v2.x" gives "motor.v2". A name whose only dot is the
// first character, such as ".motor", stays whole, so the stem does not become empty.
std::string Stem(const std::string &path) {
    std::string base = BaseName(path);
    size_t dot = base.rfind('.');
    return dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
}

// Runs the program with its arguments in the folder; its output and error output together.
int RunCaptured(const std::vector<std::string> &argv, const std::string &folder,
                std::string *output) {
    int fds[2];
    if (pipe(fds) != 0) {
        *output = std::string("cannot run ") + argv[0] + ": " + strerror(errno) + "\n";
        return -1;
    }
    // From here parent and child each hold both ends of the pipe and must close the ones they
    // don't use. If fork fails, pid is -1: the parent closes its write end, the read loop ends at
    // once, and -1 is returned below.
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // Input comes from /dev/null, so a program that asks a question gets end of file and does
        // not wait on the terminal the server was started from.
        int devnull = open("/dev/null", O_RDONLY);
        if (devnull >= 0) dup2(devnull, 0);
        // The child leaves by _exit, never by return or exit, so it runs none of the server's exit
        // handlers and flushes no copy of its buffered output. 127 is the shell's status for a
        // command that could not be run.
        if (chdir(folder.c_str()) != 0) _exit(127);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer. No shell is involved, so
        // spaces and special characters in a file name reach the program as they are.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails. stderr is the pipe by now and is unbuffered, so the
        // message reaches the captured output although _exit flushes nothing.
        fprintf(stderr, "cannot run %s: %s\n", args[0], strerror(errno));
        _exit(127);
    }
    // Must come before the reading: while the parent holds the write end open itself, read never
    // reports end of file and the loop would hang.
    close(fds[1]);
    char buffer[4096];
    ssize_t n;
    // Past the limit the loop goes on reading and throws the bytes away. If it stopped, the pipe
    // would fill, the program would block on its next write, and the waitpid below would never
    // return.
    while ((n = read(fds[0], buffer, sizeof buffer)) > 0)
        if (output->size() < MAX_OUTPUT) output->append(buffer, size_t(n));
    close(fds[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) < 0) return -1;
    // The shell's convention: a program that exits with 2 gives 2, one ended by signal 9 gives 128
    // + 9 = 137. Thus a killed program is never taken for a success, which is 0 alone.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

struct Step {
    std::vector<std::string> argv;
};

// The steps of a build, each shown with its command: the C file of varnel_compiler, the PC
// kit built with CMake, the AVR kit built with make. They write into NAME.build/ beside
// the project; a kit's file changed there since the kit wrote it stops the build, as varnel
// kit refuses to replace it.
bool BuildSteps(const EditSession &s, const std::string &what, std::vector<Step> *steps,
                std::string *folder) {
    // The commands run inside the project's folder, so the paths in them are relative to it: for
    // "work/motor.x" the project is "motor.x", the output goes to "motor.build" and the folder is
    // "work".
    std::string project = BaseName(s.project), out = Stem(s.project) + ".build";
    *folder = Folder(s.project);
    if (what == "c") {
        steps->push_back({{"mkdir", "-p", out + "/c"}});
        steps->push_back({{s.compiler, project, out + "/c/" + Stem(s.project) + ".c"}});
    } else if (what == "pc") {
        steps->push_back({{s.tool, "kit", project, "--host", out + "/pc"}});
        steps->push_back({{"cmake", "-S", out + "/pc", "-B", out + "/pc/build"}});
        steps->push_back({{"cmake", "--build", out + "/pc/build"}});
    } else if (what == "avr") {
        steps->push_back({{s.tool, "kit", project, "--avr", out + "/avr"}});
        steps->push_back({{"make", "-C", out + "/avr"}});
    } else {
        // The word comes from the page's request. It only selects among the fixed commands above
        // and never becomes part of one.
        return false;
    }
    return true;
}

// Runs the steps in order and stops at the first status that is not 0, since each later step works
// on what the one before it wrote. An unknown build is answered with "error" and no output; a
// failed one with its output and status. The project is read from disk by the programs, so text
// not yet saved in the page is not part of the build.
Json RunBuild(const EditSession &s, const std::string &what) {
    std::vector<Step> steps;
    std::string folder;
    if (!BuildSteps(s, what, &steps, &folder))
        return {{"ok", false}, {"error", "no such build: '" + what + "'"}};
    std::string output;
    int status = 0;
    for (const Step &step : steps) {
        std::string line = "$";
        for (const std::string &a : step.argv) line += " " + a;
        output += line + "\n";
        status = RunCaptured(step.argv, folder, &output);
        if (status != 0) break;
    }
    output += status == 0 ? "done\n" : "failed with status " + std::to_string(status) + "\n";
    return {{"ok", status == 0}, {"output", output}, {"status", status}};
}

// Here "ok" means that the request was carried out, and "passed" holds the test's verdict. A
// failing test therefore comes back with ok true, passed false and its report in "output".
Json RunTest(const EditSession &s, const std::string &csv) {
    std::string output;
    int status =
        RunCaptured({s.tool, "test", BaseName(s.project), csv}, Folder(s.project), &output);
    return {{"ok", true}, {"passed", status == 0}, {"status", status}, {"output", output}};
}

// Captured output and project files may hold bytes that are not UTF-8. The library's default is to
// throw on them; the replace handler writes the replacement character instead, so the page still
// gets its answer.
std::string Dump(const Json &j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Also the list of what may be served: ServeAsset answers 404 for a file whose extension is not a
// key here, so a new kind of asset needs its line.
const std::map<std::string, const char *> &ContentTypes() {
    static const std::map<std::string, const char *> types = {
        {"html", "text/html; charset=utf-8"},
        {"js", "text/javascript; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"wasm", "application/wasm"},
        {"png", "image/png"},
        {"svg", "image/svg+xml"}};
    return types;
}

// The page's files: plain names in the assets folder, nothing else.
void ServeAsset(const EditSession &s, const std::string &name, httplib::Response &res) {
    std::string file = name.empty() ? "index.html" : name;
    size_t dot = file.rfind('.');
    auto type =
        dot == std::string::npos ? ContentTypes().end() : ContentTypes().find(file.substr(dot + 1));
    std::string body;
    // The conditions are tested from left to right, so the disk is touched only for a name without
    // a slash, without a leading dot and with a known extension. All refusals give the same 404
    // and don't tell which rule applied.
    if (file.find('/') != std::string::npos || file[0] == '.' || type == ContentTypes().end() ||
        !ReadWholeFile(s.assets + "/" + file, &body)) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }
    res.set_content(body, type->second);
}

// Yields an object whatever was sent: the false argument makes a parse error a discarded value
// instead of an exception, and that, like an array or a number, becomes {}. Handlers then need
// only ask whether a field is there.
Json Body(const httplib::Request &req) {
    Json j = Json::parse(req.body, nullptr, false);
    return j.is_object() ? j : Json::object();
}

void Answer(httplib::Response &res, const Json &j) { res.set_content(Dump(j), "application/json"); }

// ---------------------------------------------------------------------------------------
// The online view: the controller at --connect, polled by the map of the project as saved

struct Online {
    // Guards the link, the map, the identity and mapError. It is separate from the session's lock,
    // so a slow controller holds up other online requests but not loading or saving the project.
    std::mutex lock;  // one request to the controller at a time
    ModbusLink link;
    // The map below is to be built again from the saved file: at the start and after each
    // save (which sets it without waiting for the controller's lock).
    std::atomic<bool> stale{true};
    // Empty when the map can be used. Otherwise it is the answer to every online request until a
    // save marks the map stale.
    std::string mapError;
    ModbusMap map;
    uint32_t identity = 0;
};

// The map and identity of the project file as varnel monitor builds them; false with the
// reports that stopped it.
bool MapProject(const std::string &path, Online &o) {
    char *buffer = nullptr;
    size_t size = 0;
    FILE *err = open_memstream(&buffer, &size);
    if (!err) {
        o.mapError = "cannot build the project's Modbus map: out of memory";
        return false;
    }
    ToolProject p;
    bool ok = LoadToolProject(path, p, err) && GenerateToolCode(p, err);
    // The stream's buffer and size are settled only by a flush or a close, so it is closed before
    // they are read. The buffer then belongs to this function and is freed after its text has been
    // copied.
    fclose(err);
    if (ok) {
        o.map = BuildModbusMap(p.c->prog.io);
        o.identity = ProgramIdentity(p.c->code);
    }
    o.mapError = ok ? "" : "the project's Modbus map cannot be built:\n" + std::string(buffer, size);
    free(buffer);
    return ok;
}

// Eight digits with leading zeros, so that two identities line up in a warning: 255 gives
// "0x000000FF".
std::string Hex(uint32_t n) {
    char text[16];
    snprintf(text, sizeof text, "0x%08X", unsigned(n));
    return text;
}

// Call it directly after the failing operation: the reason is taken from errno, which closing the
// link may overwrite, so it is read first.
Json LinkFailure(Online &o, const EditSession &s, const std::string &what) {
    std::string why = modbus_strerror(errno);
    CloseLink(o.link);  // connected again at the next request
    return {{"ok", false}, {"error", what + " " + s.connect + ": " + why}};
}

// Connected, with the map built; else the answer that says why not.
bool Ready(Online &o, const EditSession &s, Json *failure) {
    // The flag is cleared before the map is built, not after. A save that lands during the build
    // sets it again, and the next request builds once more; clearing it afterwards would lose that
    // save. The caller must hold o.lock.
    if (o.stale.exchange(false)) MapProject(s.project, o);
    if (!o.mapError.empty()) {
        *failure = {{"ok", false}, {"error", o.mapError}};
        return false;
    }
    // An open link is kept from one request to the next. It is made anew only at the first request
    // or after LinkFailure has closed it.
    if (!o.link.ctx && !ConnectTcp(o.link, s.connectHost, s.connectPort, 1)) {
        *failure = LinkFailure(o, s, "cannot connect to");
        return false;
    }
    return true;
}

// One poll: the status block and every name's value and forced flag.
Json OnlinePoll(Online &o, const EditSession &s) {
    std::lock_guard<std::mutex> hold(o.lock);
    Json failure;
    if (!Ready(o, s, &failure)) return failure;
    MapSample sample;
    if (!PollMap(o.link.ctx, o.map, sample)) return LinkFailure(o, s, "cannot read");
    Json values = Json::object(), forced = Json::array(), signals = Json::array();
    for (size_t i = 0; i < o.map.entries.size(); i++) {
        const ModbusEntry &e = o.map.entries[i];
        if (e.inputsOnly) continue;
        values[e.name] = sample.values[i];
        signals.push_back({{"name", e.name}, {"bit", e.table == MT_COIL || e.table == MT_DISCRETE_INPUT}});
        // Values are indexed by entry, forced flags by the entry's variable, so i would be the
        // wrong index here.
        if (sample.forced[size_t(e.variable)]) forced.push_back(e.name);
    }
    std::string warning;
    // The status block is checked first because the identity is only meaningful if the block is
    // there. One warning at most is given.
    if (sample.fixed[MR_MAGIC] != MODBUS_MAGIC)
        warning = "the controller gives no Varnel status block (holding register 0 is " +
                  std::to_string(sample.fixed[MR_MAGIC]) + "): its values may mean something else";
    else if (SampleIdentity(sample) != o.identity)
        warning = "the controller runs program " + Hex(SampleIdentity(sample)) + ", " +
                  BaseName(s.project) + " as saved is program " + Hex(o.identity) +
                  ": the names may stand for other variables";
    return {{"ok", true},           {"address", s.connect},
            {"scan", SampleScan(sample)}, {"overruns", sample.fixed[MR_OVERRUNS]},
            {"forcedCount", sample.fixed[MR_FORCED]}, {"identity", Hex(SampleIdentity(sample))},
            {"warning", warning},   {"values", values},
            {"forced", forced},     {"signals", signals}};
}

// A force or a release of a name on the controller (every force: the name "all").
Json OnlineWrite(Online &o, const EditSession &s, const std::string &what, const Json &body) {
    std::lock_guard<std::mutex> hold(o.lock);
    Json failure;
    if (!Ready(o, s, &failure)) return failure;
    // A release needs no value, so a missing one counts as 0. The conditional makes a copy, which
    // the reference keeps alive to the end of the function.
    const Json &given = body.contains("value") ? body["value"] : Json(0);
    if (!body.contains("name") || !body["name"].is_string() || !given.is_number_integer())
        return {{"ok", false}, {"error", "a write names a variable and gives a whole number"}};
    std::string name = body["name"];
    int64_t value = given.get<int64_t>();
    // "all" is special only for a release and is handled before the name is looked up. In a force
    // it is looked up like any other name.
    if (what == "release" && name == "all") {
        if (!ForceCommand(o.link.ctx, MFC_RELEASE_ALL, nullptr, 0))
            return LinkFailure(o, s, "cannot release every force on");
        return {{"ok", true}};
    }
    const ModbusEntry *e = FindEntry(o.map, name, false);
    if (!e) return {{"ok", false}, {"error", "'" + name + "' is no name of the saved project's I/O list"}};
    // Checked while still 64 bits wide: 4294967297 is refused here, whereas int(value) would cut
    // it to 1.
    if (value < -32768 || value > 32767)
        return {{"ok", false}, {"error", "a value is from -32768 to 32767"}};
    bool done = what == "force" ? ForceCommand(o.link.ctx, MFC_FORCE, e, int(value))
                                : ForceCommand(o.link.ctx, MFC_RELEASE, e, 0);
    if (!done) return LinkFailure(o, s, "cannot " + what + " " + name + " on");
    return {{"ok", true}};
}

// Registers the handlers, which keep references to the session, the lock and the online state;
// these must live as long as the server answers. httplib runs handlers on several threads, hence
// the lock around the session's text and files. base is local to this function, so no handler may
// use it.
void Route(httplib::Server &server, EditSession &s, std::mutex &lock, Online &online) {
    std::string base = "/" + s.token + "/";
    server.Get(base + "api/project", [&](const httplib::Request &, httplib::Response &res) {
        std::lock_guard<std::mutex> hold(lock);
        Answer(res, {{"ok", true},
                     {"name", BaseName(s.project)},
                     {"text", s.text},
                     {"server", true},
                     {"online", s.connect}});
    });
    server.Post(base + "api/save", [&](const httplib::Request &req, httplib::Response &res) {
        std::lock_guard<std::mutex> hold(lock);
        std::string error;
        bool conflict = false;
        Json body = Body(req);
        if (!body.contains("text") || !body["text"].is_string())
            return Answer(res, {{"ok", false}, {"error", "no text"}});
        if (!SaveSessionFile(s, body["text"], &error, &conflict))
            return Answer(res, {{"ok", false}, {"error", error}, {"conflict", conflict}});
        Answer(res, {{"ok", true}, {"message", "saved " + s.project}});
        // Only after a successful save. Setting an atomic flag needs no online lock, so the save
        // does not wait for a poll in progress.
        online.stale = true;  // the online view's map follows the saved file
    });
    server.Post(base + "api/build", [&](const httplib::Request &req, httplib::Response &res) {
        // Runs without the lock, so the page can still load and save during a long build.
        Answer(res, RunBuild(s, Body(req).value("what", std::string())));
    });
    server.Post(base + "api/test", [&](const httplib::Request &req, httplib::Response &res) {
        Json body = Body(req);
        // The lock covers writing the test file and the list of files made; it is released before
        // the test runs, which may take long.
        std::string path, error;
        {
            std::lock_guard<std::mutex> hold(lock);
            if (!SaveSessionTest(s, body.value("name", std::string()),
                                 body.value("csv", std::string()), &path, &error))
                return Answer(res, {{"ok", false}, {"error", error}});
        }
        Json result = RunTest(s, BaseName(path));
        result["path"] = path;
        Answer(res, result);
    });
    server.Get(base + "api/online", [&](const httplib::Request &, httplib::Response &res) {
        Answer(res, s.connect.empty() ? Json{{"ok", false}, {"error", "not online: start varnel edit with --connect"}}
                                      : OnlinePoll(online, s));
    });
    // The expression in parentheses becomes matches[1], so OnlineWrite receives exactly "force" or
    // "release".
    server.Post(base + R"(api/online/(force|release))",
                [&](const httplib::Request &req, httplib::Response &res) {
                    Answer(res, s.connect.empty()
                                    ? Json{{"ok", false}, {"error", "not online: start varnel edit with --connect"}}
                                    : OnlineWrite(online, s, req.matches[1], Body(req)));
                });
    // The name may be empty, which gives index.html. The pattern admits no slash, so it cannot
    // catch the api/ paths above.
    server.Get(base + R"(([A-Za-z0-9_.-]*))",
               [&](const httplib::Request &req, httplib::Response &res) {
                   ServeAsset(s, req.matches[1], res);
               });
}

}  // namespace

// 16 random bytes written as 32 hex digits, so byte 0xA7 gives "a7". The digits need no escaping
// in a URL or in the regular expressions Route builds from the token. A failed or short read
// throws, so no token is made from the zeros the array starts with.
std::string RandomToken() {
    unsigned char bytes[16] = {};
    int fd = open("/dev/urandom", O_RDONLY);
    bool read16 = fd >= 0 && read(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes);
    if (fd >= 0) close(fd);
    if (!read16) throw std::runtime_error("cannot read the system's random source");
    static const char digits[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : bytes) token += {digits[b >> 4], digits[b & 15]};
    return token;
}

// Called before routing, for every request. The token shows that the sender was given the
// session's URL. The Host check refuses a page of another site whose name was made to resolve to
// this machine, since the browser sends that site's name.
bool RequestAllowed(const EditSession &s, const std::string &path, const std::string &host,
                    std::string *why) {
    std::string prefix = "/" + s.token + "/";
    // An empty token is refused outright; otherwise its prefix would be "//", which anyone can
    // send.
    if (s.token.empty() || path.compare(0, prefix.size(), prefix) != 0) {
        *why = "this request lacks the session's token";
        return false;
    }
    std::string port = ":" + std::to_string(s.port);
    std::vector<std::string> hosts = {s.listen + port};
    if (s.listen == "127.0.0.1") hosts.push_back("localhost" + port);
    // Replaces the list instead of adding to it, because an IPv6 address stands in brackets in a
    // Host header: with port 8080 it is "[::1]:8080", not "::1:8080".
    if (s.listen == "::1") hosts = {"[::1]" + port, "localhost" + port};
    for (const std::string &h : hosts)
        if (host == h) return true;
    *why = "the Host header '" + host + "' is not this server's";
    return false;
}

bool SetSessionController(EditSession &s, const std::string &address, std::string *error) {
    static const std::string TCP = "tcp://";
    if (address.compare(0, TCP.size(), TCP) != 0 ||
        !SplitHostPort(address.substr(TCP.size()), &s.connectHost, &s.connectPort) ||
        address.find(':', TCP.size()) == std::string::npos) {
        *error = "--connect: '" + ShownText(address) + "' is no tcp://HOST:PORT, such as tcp://127.0.0.1:5020";
        return false;
    }
    s.connect = address;
    return true;
}

bool LoadSessionFile(EditSession &s, std::string *error) {
    // The stamp is taken before the text is read. If the file changes in between, the stamp is the
    // older one, and the next save reports a conflict instead of overwriting the change.
    s.stamp = StampOf(FollowLinks(s.project));
    s.text.clear();
    struct stat folder;
    if (!s.stamp.exists &&
        (stat(Folder(s.project).c_str(), &folder) != 0 || !S_ISDIR(folder.st_mode))) {
        *error = s.project + ": error: the folder " + Folder(s.project) +
                 " does not exist, so the project cannot be saved there";
        return false;
    }
    // A missing project in an existing folder is a new one: the text stays empty and the first
    // save creates the file.
    if (!s.stamp.exists) return true;
    if (S_ISDIR(s.stamp.mode)) {
        *error = s.project + ": error: this is a folder, not a project file";
        return false;
    }
    if (!ReadWholeFile(s.project, &s.text)) {
        *error = s.project + ": error: cannot read the project file: " + strerror(errno);
        return false;
    }
    return true;
}

// Saves only over the file as this session last saw it. On a conflict or a failed write the
// session's stamp and text stay as they were, so a later attempt is compared with the same state.
bool SaveSessionFile(EditSession &s, const std::string &text, std::string *error, bool *conflict) {
    std::string target = FollowLinks(s.project);
    std::string onDisk;
    // The stamp alone may miss a rewrite of equal size within the clock's resolution, so the bytes
    // are compared with s.text too. A file that can't be read counts as changed.
    FileStamp now = StampOf(target);
    *conflict = !SameFile(now, s.stamp) ||
                (now.exists && (!ReadWholeFile(target, &onDisk) || onDisk != s.text));
    if (*conflict) {
        *error =
            BaseName(s.project) + (now.exists ? " changed on disk" : " was removed") +
            " since it was loaded; nothing was saved. Reload the page to edit the file as it is now, or "
            "copy your text from the text view first.";
        return false;
    }
    if (!ReplaceFileWhole(target, text)) {
        *error = "cannot save " + s.project + ": " + strerror(errno);
        return false;
    }
    // The write gave the file a new stamp. Without taking it and the text over, the next save
    // would see this one as a change from outside.
    s.stamp = StampOf(target);
    s.text = text;
    return true;
}

// Writes the test beside the project. Files this session wrote may be written again, so a test can
// be recorded twice under one name; any other existing file is left alone.
bool SaveSessionTest(EditSession &s, const std::string &name, const std::string &csv,
                     std::string *path, std::string *error) {
    // The length must exceed 4, so ".csv" alone is refused while "a.csv" passes. Without slashes
    // or a leading dot the name can't leave the project's folder.
    bool plain = name.size() > 4 && name.compare(name.size() - 4, 4, ".csv") == 0 &&
                 name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
    if (!plain) {
        *error = "a test's file name is a plain name ending in .csv, as motor_test.csv";
        return false;
    }
    *path = Folder(s.project) + "/" + name;
    bool made = std::find(s.madeFiles.begin(), s.madeFiles.end(), *path) != s.madeFiles.end();
    if (!made && StampOf(*path).exists) {
        *error = name + " is there already and this session did not write it: choose another name";
        return false;
    }
    if (!ReplaceFileWhole(*path, csv)) {
        *error = "cannot write " + *path + ": " + strerror(errno);
        return false;
    }
    // Noted only after the write has succeeded, and once for each path; a failed write gives no
    // right to replace a file that appears there later.
    if (!made) s.madeFiles.push_back(*path);
    return true;
}

int ServeEditor(EditSession &s, bool open) {
    // SIGINT and SIGTERM are taken by this thread alone, which then stops the server.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before any thread is started: threads inherit the mask, and a signal left open in
    // one of them would end the process instead of reaching sigwait below.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    httplib::Server server;
    std::mutex lock;
    server.set_default_headers({{"Content-Security-Policy", EDITOR_CSP},
                                {"X-Content-Type-Options", "nosniff"},
                                {"Referrer-Policy", "no-referrer"},
                                {"Cache-Control", "no-store"}});
    // The handler reads s at each request, so it sees the port chosen below. No request is served
    // before listen_after_bind, when the port is settled.
    server.set_pre_routing_handler([&](const httplib::Request &req, httplib::Response &res) {
        std::string why;
        if (RequestAllowed(s, req.path, req.get_header_value("Host"), &why))
            return httplib::Server::HandlerResponse::Unhandled;
        res.status = 403;
        res.set_content("forbidden: " + why + "\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
    });
    Online online;
    Route(server, s, lock, online);
    // Port 0 asks the system for a free one, which is written back to s.port because the URL and
    // the Host check both need the real number. Either way of failing leaves 0, so one test below
    // covers both.
    if (s.port == 0) {
        s.port = server.bind_to_any_port(s.listen);
        if (s.port < 0) s.port = 0;
    } else if (!server.bind_to_port(s.listen, s.port)) {
        s.port = 0;
    }
    if (s.port <= 0) {
        fprintf(stderr, "varnel edit: error: cannot listen on %s: %s\n", s.listen.c_str(),
                strerror(errno));
        return 2;
    }
    std::string host = s.listen.find(':') != std::string::npos ? "[" + s.listen + "]" : s.listen;
    std::string url = "http://" + host + ":" + std::to_string(s.port) + "/" + s.token + "/";
    printf("varnel edit: %s at %s\n", s.project.c_str(), url.c_str());
    if (!s.connect.empty()) printf("varnel edit: online view of the controller at %s\n", s.connect.c_str());
    printf("(Ctrl-C ends it)\n");
    // When the output goes to a pipe or a file it is buffered in full; without the flush, a
    // program waiting there for the URL would not see it while the server runs.
    fflush(stdout);
    // Serving needs its own thread because listen_after_bind blocks until stop is called, and this
    // thread has to wait for the signal.
    std::thread serving([&] { server.listen_after_bind(); });
    if (open) {
        // Detached because the command may run as long as the browser does, which must not delay
        // the end. The URL is captured by value, since the thread can outlive this function's
        // variables.
        std::thread([url] {
            std::string out;
            RunCaptured({"xdg-open", url}, ".", &out);
        }).detach();
    }
    int received = 0;
    sigwait(&signals, &received);
    // Stop makes listen_after_bind return, and the join waits for that. Both must happen before
    // this function ends, as the handlers refer to its lock and online state.
    server.stop();
    serving.join();
    printf("varnel edit: stopped\n");
    return 0;
}
