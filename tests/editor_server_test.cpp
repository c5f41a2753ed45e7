// The server of varnel edit: which requests it answers (its token first in the path, its own
// Host header), a save refused over a file changed on disk or removed, test files that never
// replace a file the session did not write, and the real server run as `varnel edit` under
// a real HTTP client, until SIGINT ends it cleanly; with --connect, its online view against
// a stand-in controller on libmodbus.
#include "editor/server.h"

#include "modbus/map.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <modbus.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <regex>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// varnel edit run on a project with a stand-in page and more arguments, until it prints its
// address: its process (0 when it printed none), the port, token and Host header to use.
struct Edit {
    pid_t pid = 0;
    int port = 0;
    int output = -1;
    std::string token, host, printed;
};

Edit StartEdit(const std::string &project, const std::vector<std::string> &extra) {
    // The page itself is the editor_page target's; a stand-in serves here.
    std::string assets = MakeTempDir();
    WriteFile(assets + "/index.html", "<!DOCTYPE html><p>the page</p>\n");
    std::vector<std::string> args = {VARNEL_TOOL_PATH, "edit", project};
    args.insert(args.end(), extra.begin(), extra.end());
    int out[2];
    Edit edit;
    if (pipe(out) != 0) return edit;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        setenv("VARNEL_EDITOR_ASSETS", assets.c_str(), 1);
        std::vector<char *> argv;
        for (std::string &a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    edit.output = out[0];
    std::smatch url;
    std::regex form("http://127\\.0\\.0\\.1:([0-9]+)/([0-9a-f]{32})/[^\\n]*\\n(.*\\n)?\\(Ctrl-C");
    char buffer[256];
    ssize_t n;
    while (!std::regex_search(edit.printed, url, form) && (n = read(out[0], buffer, sizeof buffer)) > 0)
        edit.printed.append(buffer, size_t(n));
    if (!std::regex_search(edit.printed, url, form)) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return edit;
    }
    edit.pid = pid;
    edit.port = std::stoi(url[1]);
    edit.token = url[2];
    edit.host = "127.0.0.1:" + std::to_string(edit.port);
    return edit;
}

// SIGINT, then the exit status (-1 when it did not exit).
int StopEdit(Edit &edit) {
    kill(edit.pid, SIGINT);
    int status = 0;
    bool ended = waitpid(edit.pid, &status, 0) == edit.pid && WIFEXITED(status);
    close(edit.output);
    return ended ? WEXITSTATUS(status) : -1;
}

EditSession Session(const std::string &project) {
    EditSession s;
    s.project = project;
    s.token = "0123456789abcdef0123456789abcdef";
    s.port = 40000;
    return s;
}

}  // namespace

TEST(EditServer, AnswersOnlyItsTokenAndItsHost) {
    EditSession s = Session("p.ld");
    std::string t = "/" + s.token;
    struct Case {
        std::string path, host;
        bool allowed;
    } cases[] = {
        {t + "/", "127.0.0.1:40000", true},
        {t + "/api/project", "localhost:40000", true},
        {t + "/engine.wasm", "127.0.0.1:40000", true},
        {"/", "127.0.0.1:40000", false},
        {"/favicon.ico", "127.0.0.1:40000", false},
        {t, "127.0.0.1:40000", false},
        {t + "0/", "127.0.0.1:40000", false},
        {"/0123456789abcdef0123456789abcdee/", "127.0.0.1:40000", false},
        {"/x" + t + "/", "127.0.0.1:40000", false},
        {t + "/", "127.0.0.1:40001", false},
        {t + "/", "127.0.0.1", false},
        {t + "/", "evil.example:40000", false},
        {t + "/", "127.0.0.1.evil.example:40000", false},
        {t + "/", "", false},
    };
    for (const Case &c : cases) {
        std::string why;
        EXPECT_EQ(RequestAllowed(s, c.path, c.host, &why), c.allowed) << c.path << " " << c.host;
        if (!c.allowed) {
            EXPECT_FALSE(why.empty());
        }
    }
    // Listening elsewhere, only that address's name is the server's.
    s.listen = "0.0.0.0";
    std::string why;
    EXPECT_FALSE(RequestAllowed(s, t + "/", "localhost:40000", &why));
    EXPECT_TRUE(RequestAllowed(s, t + "/", "0.0.0.0:40000", &why));
    s.token.clear();
    EXPECT_FALSE(RequestAllowed(s, "//", "0.0.0.0:40000", &why));
}

TEST(EditServer, ASaveIsRefusedOverAFileChangedOnDisk) {
    std::string dir = MakeTempDir(), path = dir + "/p.ld";
    WriteFile(path, "PROGRAM\n");
    EditSession s = Session(path);
    std::string error;
    bool conflict = false;
    ASSERT_TRUE(LoadSessionFile(s, &error)) << error;
    EXPECT_EQ(s.text, "PROGRAM\n");
    ASSERT_TRUE(SaveSessionFile(s, "PROGRAM\nRUNG\nEND\n", &error, &conflict)) << error;
    EXPECT_EQ(ReadFile(path), "PROGRAM\nRUNG\nEND\n");
    // Saved again: the stamp is the saved file's.
    ASSERT_TRUE(SaveSessionFile(s, "PROGRAM\n", &error, &conflict)) << error;
    // Changed by another program: refused, the other program's text kept.
    WriteFile(path, "PROGRAM\nRUNG\n    CONTACTS Xa 0\nEND\n");
    EXPECT_FALSE(SaveSessionFile(s, "PROGRAM\n", &error, &conflict));
    EXPECT_TRUE(conflict);
    EXPECT_TRUE(Contains(error, "p.ld changed on disk since it was loaded; nothing was saved"))
        << error;
    EXPECT_EQ(ReadFile(path), "PROGRAM\nRUNG\n    CONTACTS Xa 0\nEND\n");
    // Removed: refused too.
    ASSERT_TRUE(LoadSessionFile(s, &error));
    unlink(path.c_str());
    EXPECT_FALSE(SaveSessionFile(s, "PROGRAM\n", &error, &conflict));
    EXPECT_TRUE(Contains(error, "was removed")) << error;
    EXPECT_FALSE(FileExists(path));
    // A new project: saved when it is still not there, refused once another program made it.
    ASSERT_TRUE(LoadSessionFile(s, &error));
    EXPECT_EQ(s.text, "");
    ASSERT_TRUE(SaveSessionFile(s, "PROGRAM\n", &error, &conflict)) << error;
    EditSession other = Session(dir + "/q.ld");
    ASSERT_TRUE(LoadSessionFile(other, &error));
    WriteFile(dir + "/q.ld", "PROGRAM\n");
    EXPECT_FALSE(SaveSessionFile(other, "PROGRAM\nRUNG\nEND\n", &error, &conflict));
    EXPECT_EQ(ReadFile(dir + "/q.ld"), "PROGRAM\n");
    // No temporary file is left beside the project.
    std::string listing;
    RunShell(dir, "ls -A", &listing);
    EXPECT_EQ(listing, "p.ld\nq.ld\n");
}

TEST(EditServer, AProjectIsAFileInAFolderThatExists) {
    std::string dir = MakeTempDir(), error;
    EditSession folder = Session(dir);
    EXPECT_FALSE(LoadSessionFile(folder, &error));
    EXPECT_TRUE(Contains(error, "this is a folder, not a project file")) << error;
    EditSession nowhere = Session(dir + "/missing/p.ld");
    EXPECT_FALSE(LoadSessionFile(nowhere, &error));
    EXPECT_TRUE(Contains(error, "the folder " + dir + "/missing does not exist")) << error;
    EditSession fresh = Session(dir + "/p.ld");
    EXPECT_TRUE(LoadSessionFile(fresh, &error)) << error;
}

TEST(EditServer, TheControllerIsATcpAddress) {
    EditSession s;
    std::string error;
    for (const char *bad : {"", "127.0.0.1:502", "tcp://", "tcp://host", "tcp://host:0",
                            "tcp://host:65536", "tcp://host:5o2", "rtu:///dev/ttyUSB0"}) {
        EXPECT_FALSE(SetSessionController(s, bad, &error)) << bad;
        EXPECT_TRUE(Contains(error, "is no tcp://HOST:PORT")) << error;
        EXPECT_EQ(s.connect, "");
    }
    ASSERT_TRUE(SetSessionController(s, "tcp://192.168.1.20:5020", &error)) << error;
    EXPECT_EQ(s.connect, "tcp://192.168.1.20:5020");
    EXPECT_EQ(s.connectHost, "192.168.1.20");
    EXPECT_EQ(s.connectPort, 5020);
}

TEST(EditServer, ATestFileNeverReplacesAFileItDidNotWrite) {
    std::string dir = MakeTempDir();
    EditSession s = Session(dir + "/p.ld");
    std::string path, error;
    for (const char *bad : {"", ".csv", "../t.csv", "sub/t.csv", "t.txt", ".t.csv", "t\\u.csv"}) {
        EXPECT_FALSE(SaveSessionTest(s, bad, "cycle\n", &path, &error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    WriteFile(dir + "/mine.csv", "cycle,Xa\n0,1\n");
    EXPECT_FALSE(SaveSessionTest(s, "mine.csv", "cycle\n", &path, &error));
    EXPECT_TRUE(Contains(error, "did not write it")) << error;
    EXPECT_EQ(ReadFile(dir + "/mine.csv"), "cycle,Xa\n0,1\n");
    ASSERT_TRUE(SaveSessionTest(s, "t.csv", "cycle\n0\n", &path, &error)) << error;
    EXPECT_EQ(path, dir + "/t.csv");
    ASSERT_TRUE(SaveSessionTest(s, "t.csv", "cycle\n1\n", &path, &error)) << error;
    EXPECT_EQ(ReadFile(dir + "/t.csv"), "cycle\n1\n");
}

TEST(EditServer, TheRealServerUnderARealClient) {
    std::string dir = MakeTempDir(), project = dir + "/p.ld";
    WriteFile(project, "PROGRAM\n");
    Edit edit = StartEdit(project, {});
    ASSERT_GT(edit.pid, 0) << edit.printed;
    int port = edit.port;
    std::string token = edit.token, host = edit.host;

    httplib::Client client("127.0.0.1", port);
    auto get = [&](const std::string &path, const std::string &hostHeader) {
        return client.Get(path.c_str(), httplib::Headers{{"Host", hostHeader}});
    };
    auto page = get("/" + token + "/", host);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), EDITOR_CSP);
    EXPECT_EQ(page->body, "<!DOCTYPE html><p>the page</p>\n");
    EXPECT_EQ(get("/", host)->status, 403);
    EXPECT_EQ(get("/" + token + "/api/project", "attacker.example:" + std::to_string(port))->status,
              403);
    EXPECT_EQ(get("/" + std::string(32, 'f') + "/api/project", host)->status, 403);
    EXPECT_EQ(get("/" + token + "/../p.ld", host)->status, 404);
    auto loaded = get("/" + token + "/api/project", host);
    EXPECT_EQ(nlohmann::json::parse(loaded->body)["text"], "PROGRAM\n");
    auto save = [&](const std::string &text) {
        return nlohmann::json::parse(
            client
                .Post(("/" + token + "/api/save").c_str(), httplib::Headers{{"Host", host}},
                      nlohmann::json({{"text", text}}).dump(), "application/json")
                ->body);
    };
    EXPECT_TRUE(save("PROGRAM\nRUNG\nEND\n")["ok"]);
    EXPECT_EQ(ReadFile(project), "PROGRAM\nRUNG\nEND\n");
    WriteFile(project, "changed\n");
    nlohmann::json refused = save("PROGRAM\n");
    EXPECT_FALSE(refused["ok"]);
    EXPECT_TRUE(refused["conflict"]);
    EXPECT_EQ(ReadFile(project), "changed\n");

    EXPECT_EQ(StopEdit(edit), 0);
}

namespace {

// A controller of a project's map on libmodbus's server, standing in for the PC kit's
// program: its tables are set and read by the test under the lock, and it answers one
// client at a time until it is stopped.
struct FakeController {
    modbus_t *ctx = nullptr;
    modbus_mapping_t *tables = nullptr;
    int listener = -1;
    int port = 0;
    std::mutex lock;
    std::atomic<bool> done{false};
    std::thread serving;

    FakeController(int coils, int discreteInputs, int holding) {
        ctx = modbus_new_tcp("127.0.0.1", 0);
        tables = modbus_mapping_new(coils, discreteInputs, holding, 0);
        listener = modbus_tcp_listen(ctx, 1);
        sockaddr_in address = {};
        socklen_t size = sizeof address;
        if (listener >= 0 && getsockname(listener, reinterpret_cast<sockaddr *>(&address), &size) == 0)
            port = ntohs(address.sin_port);
        serving = std::thread([this] { Serve(); });
    }
    ~FakeController() { Stop(); }

    static bool Ready(int fd) {
        pollfd p = {fd, POLLIN, 0};
        return poll(&p, 1, 20) > 0;
    }
    void Serve() {
        while (!done && listener >= 0) {
            if (!Ready(listener)) continue;
            int client = accept(listener, nullptr, nullptr);
            if (client < 0) continue;
            modbus_set_socket(ctx, client);
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
            while (!done) {
                if (!Ready(client)) continue;
                int n = modbus_receive(ctx, query);
                if (n < 0) break;
                std::lock_guard<std::mutex> hold(lock);
                if (n > 0) modbus_reply(ctx, query, n, tables);
            }
            close(client);
        }
    }
    void Stop() {
        if (done.exchange(true)) return;
        serving.join();
        if (listener >= 0) close(listener);
        modbus_mapping_free(tables);
        modbus_free(ctx);
    }
    uint16_t Register(int at) {
        std::lock_guard<std::mutex> hold(lock);
        return tables->tab_registers[at];
    }
    void SetRegister(int at, uint16_t value) {
        std::lock_guard<std::mutex> hold(lock);
        tables->tab_registers[at] = value;
    }
};

}  // namespace

// varnel edit --connect against the stand-in: a poll gives every name's value and forced
// flag and the status block; a force, a release and a release of all write the forcing block
// in one request as docs/modbus.md lays it out; names, values and requests that are wrong are
// refused before anything is sent; a controller of another program or of no Varnel program
// is warned of, and one that is gone is said so.
TEST(EditServer, TheOnlineViewPollsAndForcesAController) {
    std::string dir = MakeTempDir(), project = dir + "/p.ld";
    WriteFile(project, "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Tdelay 100000\n    COIL Yb 0 0 0\nEND\n");
    // The map (varnel io --modbus): coil 0 Yb, discrete input 0 Xa, holding register 16
    // Tdelay; the variables 0, 1 and 2, their forced flags from discrete input 32768 on.
    ToolRun io = RunVarnel(dir, {"io", "p.ld", "--modbus"});
    unsigned identity = 0;
    ASSERT_EQ(sscanf(io.out.c_str(), "identity 0x%8X", &identity), 1) << io.out;
    FakeController plc(1, MODBUS_FORCED_FLAGS_BASE + 3, MODBUS_PROGRAM_HOLDING_BASE + 1);
    ASSERT_GT(plc.port, 0);
    const uint16_t status[] = {MODBUS_MAGIC, MODBUS_LAYOUT, uint16_t(identity >> 16), uint16_t(identity), 0, 7,
                               2, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0xFFFD};
    for (int i = 0; i < 17; i++) plc.SetRegister(i, status[i]);
    {
        std::lock_guard<std::mutex> hold(plc.lock);
        plc.tables->tab_bits[0] = 1;
        plc.tables->tab_input_bits[0] = 1;
        plc.tables->tab_input_bits[MODBUS_FORCED_FLAGS_BASE + 1] = 1;
    }
    std::string address = "tcp://127.0.0.1:" + std::to_string(plc.port);
    Edit edit = StartEdit(project, {"--connect", address});
    ASSERT_GT(edit.pid, 0) << edit.printed;
    EXPECT_TRUE(Contains(edit.printed, "online view of the controller at " + address)) << edit.printed;
    httplib::Client client("127.0.0.1", edit.port);
    httplib::Headers headers{{"Host", edit.host}};
    std::string base = "/" + edit.token + "/api/online";
    auto poll = [&] { return nlohmann::json::parse(client.Get(base.c_str(), headers)->body); };
    auto write = [&](const std::string &what, const nlohmann::json &body) {
        return nlohmann::json::parse(client.Post((base + "/" + what).c_str(), headers, body.dump(), "application/json")->body);
    };

    nlohmann::json online = poll();
    ASSERT_TRUE(online["ok"]) << online;
    EXPECT_EQ(online["values"], nlohmann::json({{"Xa", 1}, {"Yb", 1}, {"Tdelay", -3}}));
    EXPECT_EQ(online["forced"], nlohmann::json({"Xa"}));
    EXPECT_EQ(online["scan"], 7);
    EXPECT_EQ(online["overruns"], 2);
    EXPECT_EQ(online["forcedCount"], 1);
    EXPECT_EQ(online["warning"], "");
    auto block = [&] {
        return std::vector<uint16_t>{plc.Register(MR_FORCE_COMMAND), plc.Register(MR_FORCE_TABLE),
                                     plc.Register(MR_FORCE_ADDRESS), plc.Register(MR_FORCE_VALUE)};
    };
    EXPECT_TRUE(write("force", {{"name", "Tdelay"}, {"value", -2}})["ok"]);
    EXPECT_EQ(block(), (std::vector<uint16_t>{MFC_FORCE, MT_HOLDING_REGISTER, 16, 0xFFFE}));
    EXPECT_TRUE(write("force", {{"name", "Xa"}, {"value", 5}})["ok"]);
    EXPECT_EQ(block(), (std::vector<uint16_t>{MFC_FORCE, MT_DISCRETE_INPUT, 0, 1}));
    EXPECT_TRUE(write("release", {{"name", "Yb"}})["ok"]);
    EXPECT_EQ(block(), (std::vector<uint16_t>{MFC_RELEASE, MT_COIL, 0, 0}));
    EXPECT_TRUE(write("release", {{"name", "all"}})["ok"]);
    EXPECT_EQ(block()[0], MFC_RELEASE_ALL);
    plc.SetRegister(MR_FORCE_COMMAND, 0);
    for (const nlohmann::json &bad : {nlohmann::json({{"name", "Xq"}, {"value", 1}}),
                                      nlohmann::json({{"name", "Xa"}, {"value", "1"}}),
                                      nlohmann::json({{"name", "Tdelay"}, {"value", 40000}}),
                                      nlohmann::json({{"value", 1}}), nlohmann::json::array()}) {
        EXPECT_FALSE(write("force", bad)["ok"]) << bad;
        EXPECT_EQ(plc.Register(MR_FORCE_COMMAND), 0) << bad;
    }
    EXPECT_EQ(client.Post((base + "/set").c_str(), headers, "{}", "application/json")->status, 404);

    plc.SetRegister(MR_IDENTITY_LOW, uint16_t(identity + 1));
    char other[32];
    snprintf(other, sizeof other, "0x%08X", (identity & 0xFFFF0000u) | uint16_t(identity + 1));
    EXPECT_TRUE(Contains(poll()["warning"], std::string("the controller runs program ") + other +
                                                 ", p.ld as saved is program "));
    plc.SetRegister(MR_MAGIC, 0);
    EXPECT_TRUE(Contains(poll()["warning"], "gives no Varnel status block (holding register 0 is 0)"));
    plc.Stop();
    nlohmann::json gone = poll();
    EXPECT_FALSE(gone["ok"]);
    EXPECT_TRUE(Contains(gone["error"], "cannot")) << gone;
    EXPECT_TRUE(Contains(gone["error"], address)) << gone;
    EXPECT_EQ(StopEdit(edit), 0);
}
