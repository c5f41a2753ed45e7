// The local server of `varnel edit`: it serves the editor's page and engine and does what a
// page cannot, reading and saving the project file and running the local builds. It listens
// on one address (127.0.0.1 unless told otherwise) and answers only requests whose path
// begins with its random token and whose Host header names it, so no other web page and no
// DNS rebinding reaches the file. A save replaces the file whole and is refused when the
// file changed on disk since it was loaded or last saved. With --connect it is also a Modbus
// client of a running controller (monitor/client.h): the page's online view polls it through
// the server, and forces and releases its variables by the saved project's map.
#pragma once

#include "base/tempfile.h"

#include <cstdint>
#include <string>
#include <vector>

struct EditSession {
    std::string project;   // the project file, as given
    std::string assets;    // the folder of the page: index.html, app.js, engine.js, engine.wasm
    std::string tool;      // the varnel program, for the builds and tests
    std::string compiler;  // varnel_compiler, for "build C"
    std::string listen = "127.0.0.1";
    int port = 0;       // the port listened on
    std::string token;  // the first segment of every path
    // The file as it was loaded or last saved: a save is refused when the file is no longer
    // this one.
    FileStamp stamp = {};
    std::string text;
    std::vector<std::string> madeFiles;  // test files this session wrote, which it may write again
    // --connect tcp://HOST:PORT: the controller the page's online view watches (empty: none)
    std::string connect;
    std::string connectHost;
    int connectPort = 0;
};

// "tcp://HOST:PORT" into the session's controller; false with *error when it is none.
bool SetSessionController(EditSession &s, const std::string &address, std::string *error);

// 32 hexadecimal digits from the system's random source.
std::string RandomToken();

// Whether a request may be answered: its path begins with "/TOKEN/" and its Host header is
// the address and port listened on (or localhost for 127.0.0.1, [::1] for ::1). False with
// the reason otherwise.
bool RequestAllowed(const EditSession &s, const std::string &path, const std::string &host,
                    std::string *why);

// Reads the project file into the session; a file that does not exist is a new, empty
// project. False with *error when it exists but cannot be read.
bool LoadSessionFile(EditSession &s, std::string *error);

// Saves the text over the project file: refused with *error, and nothing written, when the
// file changed on disk since it was loaded or last saved (*conflict is then set), or when it
// cannot be written.
bool SaveSessionFile(EditSession &s, const std::string &text, std::string *error, bool *conflict);

// A test's stimulus beside the project: the file name must be a plain name ending in .csv,
// and a file of that name that this session did not write is never replaced.
bool SaveSessionTest(EditSession &s, const std::string &name, const std::string &csv,
                     std::string *path, std::string *error);

// The Content-Security-Policy of the page: its own scripts, styles and engine, nothing from
// anywhere else.
extern const char EDITOR_CSP[];

// Serves until SIGINT or SIGTERM; prints the URL on stdout first. The exit status.
int ServeEditor(EditSession &s, bool open);
