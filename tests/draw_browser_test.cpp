// `varnel draw` in a real browser: the HTML page of two examples opened by headless Chromium
// (Debian's chromium), which writes the page's DOM and takes a screenshot. The page's script
// reports in the body's data-status whether every rung was drawn; the screenshot must have
// the window's size and show the ladder (not a blank page); the browser's log must hold no
// console message (an error of the page's script would be one). Skipped, with a message,
// when chromium is not installed; .ci/run installs it.
#include "testutil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#ifdef VARNEL_HAVE_PNG
#include <png.h>
#endif

namespace {

const std::string Examples = std::string(VARNEL_TESTS_DIR) + "/../examples";
constexpr int WINDOW_WIDTH = 1200;
constexpr int WINDOW_HEIGHT = 900;

bool HaveChromium() { return system("command -v chromium >/dev/null 2>&1") == 0; }

// A chromium command line that reaches nothing outside the page: no updates, no sync, no
// background traffic, a fresh profile; the sandbox needs an unprivileged user, so only root
// runs without it.
std::string Chromium(const std::string &profile, const std::string &action) {
    std::string command = "timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run "
                          "--disable-background-networking --disable-component-update --disable-sync "
                          "--hide-scrollbars --enable-logging=stderr --v=0 --user-data-dir='" + profile + "' ";
    if (geteuid() == 0) command += "--no-sandbox ";
    return command + action;
}

// The lines of the browser's log that carry a console message of the page.
std::vector<std::string> ConsoleLines(const std::string &log) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < log.size()) {
        size_t end = log.find('\n', start);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(start, end - start);
        if (line.find(":CONSOLE") != std::string::npos) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::string Attribute(const std::string &dom, const std::string &name) {
    size_t at = dom.find(name + "=\"");
    if (at == std::string::npos) return "";
    at += name.size() + 2;
    return dom.substr(at, dom.find('"', at) - at);
}

uint32_t BigEndian(const std::string &bytes, size_t at) {
    uint32_t v = 0;
    for (size_t i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

struct Screenshot {
    uint32_t width = 0, height = 0;
    long darkPixels = -1;     // wires, rails, symbols and text; -1 when not decoded
    long colouredPixels = -1; // neither white nor grey: the boxes' and comments' fills
};

// The PNG's size from its header; its pixels through libpng when the tests have it.
Screenshot ReadScreenshot(const std::string &path) {
    Screenshot shot;
    std::string bytes = ReadFile(path);
    if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 || bytes.compare(12, 4, "IHDR") != 0)
        return shot;
    shot.width = BigEndian(bytes, 16);
    shot.height = BigEndian(bytes, 20);
#ifdef VARNEL_HAVE_PNG
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return shot;
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return shot;
    shot.darkPixels = shot.colouredPixels = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3) {
        int r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (r < 80 && g < 80 && b < 80) shot.darkPixels++;
        int lo = std::min(r, std::min(g, b)), hi = std::max(r, std::max(g, b));
        if (hi - lo > 12) shot.colouredPixels++;
    }
#endif
    return shot;
}

struct BrowserCase {
    const char *example;
    int rungs, elements;
};

// Runs chromium on the page and returns the body's data-status; the console must stay silent.
std::string PageStatus(const std::string &dir, const std::string &page) {
    std::string output, dom = dir + "/dom.html", log = dir + "/dom.log";
    int status = RunShell(dir, Chromium(dir + "/profile-dom", "--dump-dom 'file://" + page + "' >'" + dom +
                                                                   "' 2>'" + log + "'"), &output);
    EXPECT_EQ(0, status) << output << ReadFile(log);
    EXPECT_EQ(std::vector<std::string>{}, ConsoleLines(ReadFile(log)));
    std::string found = Attribute(ReadFile(dom), "data-status");
    RunShell(dir, "rm -rf profile-dom dom.html dom.log", &output);
    return found;
}

size_t Count(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

TEST(DrawBrowser, ChromiumDrawsTheLaddersOfTwoExamples) {
    if (!HaveChromium())
        GTEST_SKIP() << "chromium is not installed (Debian: chromium); .ci/run installs it";
    const BrowserCase cases[] = {{"conveyor_count", 4, 11}, {"motor_latch", 3, 9}};
    const std::string dir = MakeTempDir();
    for (const BrowserCase &c : cases) {
        SCOPED_TRACE(c.example);
        std::string page = dir + "/" + c.example + ".html";
        ToolRun drawn = RunVarnel(dir, {"draw", Examples + "/" + c.example + ".ld", "-o", page});
        ASSERT_EQ(0, drawn.status) << drawn.err;

        std::string expected = "drawn rungs=" + std::to_string(c.rungs) + " drawn=" + std::to_string(c.rungs) +
                               " elements=" + std::to_string(c.elements);
        EXPECT_EQ(expected, PageStatus(dir, page));

        std::string output;
        int status;
        std::string png = dir + "/" + c.example + ".png", shotLog = dir + "/shot.log";
        status = RunShell(dir, Chromium(dir + "/profile-shot", "--window-size=" + std::to_string(WINDOW_WIDTH) + "," +
                                                                   std::to_string(WINDOW_HEIGHT) + " --screenshot='" +
                                                                   png + "' 'file://" + page + "' 2>'" + shotLog + "'"),
                          &output);
        ASSERT_EQ(0, status) << output << ReadFile(shotLog);
        EXPECT_EQ(std::vector<std::string>{}, ConsoleLines(ReadFile(shotLog)));
        Screenshot shot = ReadScreenshot(png);
        EXPECT_EQ(uint32_t(WINDOW_WIDTH), shot.width);
        EXPECT_EQ(uint32_t(WINDOW_HEIGHT), shot.height);
        if (shot.darkPixels < 0) {
            printf("libpng is missing (Debian: libpng-dev): the screenshot's pixels are not checked\n");
        } else {
            // Two rails of 5 x 300 pixels at the least, and the rungs' wires and symbols.
            EXPECT_GT(shot.darkPixels, 6000);
            EXPECT_GT(shot.colouredPixels, 1000) << "the boxes and comments have their fill";
        }
        RunShell(dir, "rm -rf profile-shot shot.log '" + page + "' '" + png + "'", &output);
    }
    rmdir(dir.c_str());
}

// The page's script lights the same wires and elements at a cycle as the SVG of that cycle,
// which the command lights itself.
TEST(DrawBrowser, ThePagesRunViewLightsWhatTheReplayPowers) {
    if (!HaveChromium())
        GTEST_SKIP() << "chromium is not installed (Debian: chromium); .ci/run installs it";
    const std::string dir = MakeTempDir();
    const std::string trace = std::string(VARNEL_TESTS_DIR) + "/draw/conveyor_trace.csv";
    for (const char *cycle : {"0", "19", "23"}) {
        SCOPED_TRACE(cycle);
        std::vector<std::string> args = {"draw", Examples + "/conveyor_count.ld", "--trace", trace, "--cycle", cycle, "-o"};
        args.push_back(dir + "/run.html");
        ToolRun page = RunVarnel(dir, args);
        ASSERT_EQ(0, page.status) << page.err;
        args.back() = dir + "/run.svg";
        ToolRun picture = RunVarnel(dir, args);
        ASSERT_EQ(0, picture.status) << picture.err;
        size_t lit = Count(ReadFile(dir + "/run.svg"), " on\"");
        EXPECT_GT(lit, 5u);
        EXPECT_EQ("drawn rungs=4 drawn=4 elements=11 cycle=" + std::string(cycle) + " lit=" + std::to_string(lit),
                  PageStatus(dir, dir + "/run.html"));
    }
    remove((dir + "/run.html").c_str());
    remove((dir + "/run.svg").c_str());
    rmdir(dir.c_str());
}

}  // namespace
