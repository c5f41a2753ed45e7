// The server of varnel edit: which requests it answers (its token first in the path, its own
// Host header), a save refused over a file changed on disk or removed, test files that never
// replace a file the session did not write, and the real server run as `varnel edit` under
// a real HTTP client, until SIGINT ends it cleanly.
#include "editor/server.h"

#include "testutil.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fcntl.h>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace {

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
    // The page itself is the editor_page target's; a stand-in serves here.
    std::string assets = MakeTempDir();
    WriteFile(assets + "/index.html", "<!DOCTYPE html><p>the page</p>\n");
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        setenv("VARNEL_EDITOR_ASSETS", assets.c_str(), 1);
        execl(VARNEL_TOOL_PATH, VARNEL_TOOL_PATH, "edit", project.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string printed;
    std::smatch url;
    std::regex form("http://127\\.0\\.0\\.1:([0-9]+)/([0-9a-f]{32})/");
    char buffer[256];
    ssize_t n;
    while (!std::regex_search(printed, url, form) && (n = read(out[0], buffer, sizeof buffer)) > 0)
        printed.append(buffer, size_t(n));
    ASSERT_TRUE(std::regex_search(printed, url, form)) << printed;
    int port = std::stoi(url[1]);
    std::string token = url[2], host = "127.0.0.1:" + std::to_string(port);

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

    kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    close(out[0]);
}
