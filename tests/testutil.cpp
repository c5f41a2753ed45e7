// Test helpers: temporary folders, file contents, and child processes whose output is kept.
#include "testutil.h"

#include "compilation/compilation.h"
#include "driver/driver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The folders MakeTempDir made in this process. They are removed when the process ends
// without a failed test, and kept for a look when one failed. Only the process that made
// them removes them: a forked child that exits must not take its parent's files.
struct MadeFolders {
    pid_t owner = getpid();
    std::mutex lock;  // tests may make folders from several threads
    std::vector<std::string> dirs;
    ~MadeFolders() {
        if (getpid() != owner || ::testing::UnitTest::GetInstance()->failed_test_count() > 0) return;
        std::error_code ignored;
        for (const std::string &dir : dirs) std::filesystem::remove_all(dir, ignored);
    }
};

MadeFolders &Made() {
    static MadeFolders made;
    return made;
}

}  // namespace

std::string MakeTempDir() {
    char templ[] = "/tmp/varnel_test_XXXXXX";
    if (!mkdtemp(templ)) throw std::runtime_error("mkdtemp failed");
    MadeFolders &made = Made();
    std::lock_guard<std::mutex> hold(made.lock);
    made.dirs.push_back(templ);
    return templ;
}

TestFolder::~TestFolder() {
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
}

// True for folders too, and false whenever stat fails, whatever the reason.
bool FileExists(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// A file that cannot be opened reads as an empty string.
std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string &path, const std::string &content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Forks argv[0] with standard output (and, when joinStderr, standard error) on a pipe.
static int RunChild(const std::string &dir, const std::vector<std::string> &argv, bool joinStderr,
                    std::string *output) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // After fork the child leaves only through execv or _exit; a plain exit would run the test
        // process's exit handlers and flush its copied buffers a second time.
        if (chdir(dir.c_str()) != 0) _exit(127);
        int devnull = open("/dev/null", O_RDONLY);
        dup2(devnull, 0);
        dup2(fds[1], 1);
        if (joinStderr) dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        // execv does not search PATH, so argv[0] must be a path, and a relative one is resolved
        // from dir after the chdir.
        execv(args[0], args.data());
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and the read loop would never see the
    // end of the output.
    close(fds[1]);
    output->clear();
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) output->append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after reading: a child with more output than the pipe holds would otherwise
    // block forever. Signal 9, for example, is returned as 137.
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

RunResult RunCompiler(const std::string &dir, const std::vector<std::string> &args) {
    std::vector<std::string> argv{VARNEL_COMPILER_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    RunResult r;
    std::string all;
    r.status = RunChild(dir, argv, false, &all);
    std::string prefix = std::string(Banner) + "\n\n";
    // Without the banner the whole output is kept, so a failing test shows what was printed.
    r.bannerSeen = all.compare(0, prefix.size(), prefix) == 0;
    r.output = r.bannerSeen ? all.substr(prefix.size()) : all;
    return r;
}

// Standard input, output and error go through files in a folder of their own, so a child that
// writes much to both streams can never block on a full pipe.
ToolRun RunVarnel(const std::string &dir, const std::vector<std::string> &args,
                  const std::string &input) {
    // A folder apart from dir, so the stream files do not turn up among the files the test looks
    // at.
    const std::string io = MakeTempDir();
    WriteFile(io + "/in", input);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        int in = open((io + "/in").c_str(), O_RDONLY);
        int out = open((io + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((io + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<std::string> argv{VARNEL_TOOL_PATH};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char *> cargs;
        for (const std::string &a : argv) cargs.push_back(const_cast<char *>(a.c_str()));
        cargs.push_back(nullptr);
        execv(cargs[0], cargs.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ToolRun r{WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status),
              ReadFile(io + "/out"), ReadFile(io + "/err")};
    // The files go first, since rmdir removes only an empty folder.
    remove((io + "/in").c_str());
    remove((io + "/out").c_str());
    remove((io + "/err").c_str());
    rmdir(io.c_str());
    return r;
}

int RunShell(const std::string &dir, const std::string &command, std::string *output) {
    return RunChild(dir, {"/bin/sh", "-c", command}, true, output);
}

std::string Printed(const Compilation &c) {
    std::string text;
    for (const Report &r : c.diag.reports)
        text += "compile error ('" + std::string(c.diag.reportFile) + "'): \n" + r.message + "\n";
    return text;
}

bool UsesUartOrPwm(const std::string &projectText) {
    for (const char *keyword : {"UART_SEND", "UART_RECV", "FORMATTED_STRING", "SET_PWM"})
        if (Contains(projectText, keyword)) return true;
    return false;
}

bool UsesPeripheralElements(const std::string &projectText) {
    return UsesUartOrPwm(projectText) || Contains(projectText, "READ_ADC") || Contains(projectText, "PERSIST");
}
