// The server's loop and its table of methods. Messages are read as they come and queued;
// each is handled in order. Before a request is handled the input is drained, so a
// $/cancelRequest that came meanwhile cancels it (RequestCancelled); a change queued behind a
// request is not applied before it. When the queue is empty and nothing is waiting, the
// diagnostics of each changed document are computed and published; a message that arrives
// while they are computed is handled first, and a change makes them stale before they go out.
#include "lsp/server.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>

namespace {

// The state of one run, held by RunLanguageServer and passed by reference to every function that
// needs it. Messages move from reader to queue to a handler; the one being handled has already
// left the queue.
struct Server {
    int in = 0, out = 1;
    ServerOptions options;
    FrameReader reader;
    std::deque<Message> queue;
    // Set at end of file or on a failed poll or read. Messages already queued are still handled,
    // and due diagnostics still published, before the loop stops.
    bool inputEnded = false;
    bool initialized = false;
    bool shuttingDown = false;
    bool exited = false;
    // Becomes 0 only when exit follows shutdown, so a client that vanishes or closes the input
    // without them leaves a failing status.
    int exitStatus = 1;
    // Keyed by the URI exactly as the client sent it: two spellings of one file are two documents.
    std::map<std::string, Document> documents;
};

// Writes the whole frame before returning. A write may take only part of it, so done counts the
// bytes gone and the loop goes on from there; a frame cut short would break the framing of all
// that follows.
void Send(Server &s, const Json &message) {
    std::string frame = Framed(message);
    for (size_t done = 0; done < frame.size();) {
        ssize_t n = write(s.out, frame.data() + done, frame.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {  // the client has gone: nothing more can be said
            s.exited = true;
            return;
        }
        done += size_t(n);
    }
}

// Reads what the input holds (waiting up to timeoutMs for it; -1: until something comes)
// and queues its messages. False when nothing came.
bool ReadInput(Server &s, int timeoutMs) {
    // After the end of input each call returns at once, which lets DrainInput finish and keeps the
    // main loop from waiting on a dead descriptor.
    if (s.inputEnded) return false;
    pollfd p = {s.in, POLLIN, 0};
    int ready = poll(&p, 1, timeoutMs);
    // A signal is not the end of input: the caller gets false with inputEnded still unset, and the
    // main loop simply comes round again.
    if (ready < 0 && errno == EINTR) return false;
    if (ready <= 0) {
        if (ready < 0) s.inputEnded = true;
        return false;
    }
    // One call makes one read of at most 64 KiB. A longer message takes several calls, its first
    // bytes waiting in s.reader meanwhile.
    char buffer[64 * 1024];
    ssize_t n = read(s.in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return false;
    if (n <= 0) {
        s.inputEnded = true;
        return false;
    }
    FeedBytes(s.reader, std::string_view(buffer, size_t(n)));
    Message m;
    while (NextMessage(s.reader, &m)) s.queue.push_back(std::move(m));
    // True says that bytes came, not that a message is complete; callers look at the queue for
    // that.
    return true;
}

// With a timeout of 0 nothing here waits: it reads until poll finds no more bytes or the input has
// ended. It only fills the queue and changes no document, so references to documents stay valid
// across it.
void DrainInput(Server &s) {
    while (ReadInput(s, 0)) {}
}

// Looks only at messages still queued behind the request. The cancellation is left in place, and
// later reaches its empty handler. Ids compare as JSON, so the number 7 does not match the string
// "7", and a cancellation without an id compares as null.
bool Cancelled(const Server &s, const Json &id) {
    for (const Message &m : s.queue)
        if (m.kind == MK_NOTIFICATION && m.method == "$/cancelRequest" && m.params.is_object() &&
            m.params.value("id", Json()) == id)
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------
// Documents

std::string PathOfUri(const std::string &uri) {
    const std::string scheme = "file://";
    // Another scheme has no path on disk, so the URI itself serves as the path.
    if (uri.compare(0, scheme.size(), scheme) != 0) return uri;
    std::string path;
    for (size_t i = scheme.size(); i < uri.size(); i++) {
        if (uri[i] == '%' && i + 2 < uri.size() && isxdigit((unsigned char)uri[i + 1]) &&
            isxdigit((unsigned char)uri[i + 2])) {
            path += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own step skips the percent sign.
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

// Finds the open document a request or change names. A missing field throws a JSON exception and
// an unknown URI a RequestFailure; HandleRequest turns both into InvalidParams, HandleNotification
// into a log message.
Document &DocumentOf(Server &s, const Json &params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    auto it = s.documents.find(uri);
    if (it == s.documents.end()) throw RequestFailure(RPC_INVALID_PARAMS, "the document " + uri + " is not open");
    return it->second;
}

void Publish(Server &s, Document &d) {
    Json params = {{"uri", d.uri}, {"version", d.version}, {"diagnostics", DiagnosticsOf(d, s.options)}};
    // Marked only after the diagnostics were built, so a throw above leaves the version unmarked
    // and PublishOne decides what becomes of it.
    d.publishedVersion = d.version;
    Send(s, NotificationMessage("textDocument/publishDiagnostics", std::move(params)));
}

void DidOpen(Server &s, const Json &params) {
    const Json &item = params.at("textDocument");
    Document d;
    d.uri = item.at("uri").get<std::string>();
    d.path = PathOfUri(d.uri);
    // A missing version counts as 0, which differs from the initial publishedVersion of -1, so the
    // new document is due for diagnostics.
    d.version = item.value("version", int64_t(0));
    d.text = MakeDocumentText(item.at("text").get<std::string>());
    // Stored only once it is complete, so bad params leave the map as it was. Opening a URI again
    // replaces its document, along with its analysis and published version.
    s.documents[d.uri] = std::move(d);
}

void DidChange(Server &s, const Json &params) {
    Document &d = DocumentOf(s, params);
    // Changes apply in the order given, each range being measured in the text that the changes
    // before it left.
    for (const Json &change : params.at("contentChanges")) {
        std::string text = change.at("text").get<std::string>();
        // A change without a range carries the whole new text.
        if (!change.contains("range")) d.text = MakeDocumentText(std::move(text));
        else if (!ReplaceRange(d.text, RangeOfJson(change.at("range")), text))
            throw RequestFailure(RPC_INVALID_PARAMS, "a change whose range ends before it starts");
    }
    // The version is what marks the analysis and the published diagnostics as stale, so it must
    // move with the text. If the client sends none, the old one is counted up: 4 becomes 5.
    d.version = params.at("textDocument").value("version", d.version + 1);
}

void DidClose(Server &s, const Json &params) {
    std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // Closing a document that is not open does nothing and sends nothing.
    if (!s.documents.erase(uri)) return;
    // The closed file's diagnostics are cleared, as editors expect.
    Send(s, NotificationMessage("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", Json::array()}}));
}

// ---------------------------------------------------------------------------------------
// Lifecycle

Json Capabilities() {
    // What is promised here must agree with the code: each provider needs its row in Requests,
    // change 2 (incremental) relies on DidChange applying ranges, and utf-16 is the unit in which
    // TextPosition counts.
    return {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}}},
        {"hoverProvider", true},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentHighlightProvider", true},
        {"renameProvider", {{"prepareProvider", true}}},
        {"completionProvider", {{"triggerCharacters", {" ", "="}}}},
        {"documentSymbolProvider", true},
        {"foldingRangeProvider", true},
        {"documentFormattingProvider", true},
        {"codeActionProvider", {{"codeActionKinds", {"quickfix"}}}},
    };
}

void ApplyInitializationOptions(Server &s, const Json &params) {
    auto options = params.find("initializationOptions");
    if (options == params.end() || !options->is_object()) return;
    auto flags = options->find("lintFlags");
    if (flags != options->end() && flags->is_array()) {
        std::vector<std::string> words;
        for (const Json &flag : *flags) {
            std::string w = flag.get<std::string>();
            // Flags are taken with or without the prefix: "-Wname" and "name" both give "name".
            if (w.compare(0, 2, "-W") == 0) w = w.substr(2);
            words.push_back(w);
        }
        std::string bad;
        // Parsed into fresh options, so the client's list replaces the lint options the server was
        // started with, and a bad flag leaves those untouched.
        LintOptions lint;
        if (!ParseLintFlags(words, lint, &bad)) throw RequestFailure(RPC_INVALID_PARAMS, "lintFlags: " + bad);
        s.options.lint = lint;
    }
    auto docs = options->find("docsUrl");
    if (docs != options->end() && docs->is_string()) s.options.docsUrl = docs->get<std::string>();
}

Json Initialize(Server &s, const Json &params) {
    ApplyInitializationOptions(s, params);
    // Set last: if the options are refused, the server stays uninitialized and the client may send
    // initialize again.
    s.initialized = true;
    return {{"capabilities", Capabilities()}, {"serverInfo", {{"name", "varnel"}, {"version", VARNEL_VERSION}}}};
}

// ---------------------------------------------------------------------------------------
// The methods

TextPosition At(const Json &params) { return PositionOfJson(params.at("position")); }

struct RequestRow {
    const char *method;
    Json (*handle)(Server &, const Json &);
};

// Handlers may throw on bad params, since HandleRequest catches that. initialize has no row
// because Answer must take it before the checks that guard these.
const RequestRow Requests[] = {
    {"textDocument/hover", [](Server &s, const Json &p) { return HoverAt(DocumentOf(s, p), s.options, At(p)); }},
    {"textDocument/definition",
     [](Server &s, const Json &p) { return DefinitionAt(DocumentOf(s, p), s.options, At(p)); }},
    {"textDocument/references",
     [](Server &s, const Json &p) {
         // The reference list has the declaration when context is given without
         // includeDeclaration, but not when context itself is absent. The contains test must come
         // first, as indexing a const JSON object by a missing key is undefined.
         bool declaration = p.contains("context") && p["context"].value("includeDeclaration", true);
         return ReferencesAt(DocumentOf(s, p), s.options, At(p), declaration);
     }},
    {"textDocument/documentHighlight",
     [](Server &s, const Json &p) { return HighlightsAt(DocumentOf(s, p), s.options, At(p)); }},
    {"textDocument/prepareRename",
     [](Server &s, const Json &p) { return PrepareRenameAt(DocumentOf(s, p), s.options, At(p)); }},
    {"textDocument/rename",
     [](Server &s, const Json &p) {
         return RenameAt(DocumentOf(s, p), s.options, At(p), p.at("newName").get<std::string>());
     }},
    {"textDocument/completion",
     [](Server &s, const Json &p) { return CompletionAt(DocumentOf(s, p), s.options, At(p)); }},
    {"textDocument/documentSymbol",
     [](Server &s, const Json &p) { return DocumentSymbols(DocumentOf(s, p), s.options); }},
    {"textDocument/foldingRange",
     [](Server &s, const Json &p) { return FoldingRanges(DocumentOf(s, p), s.options); }},
    {"textDocument/formatting",
     [](Server &s, const Json &p) { return Formatting(DocumentOf(s, p), s.options); }},
    {"textDocument/codeAction",
     [](Server &s, const Json &p) { return CodeActions(DocumentOf(s, p), s.options, RangeOfJson(p.at("range"))); }},
    {"shutdown",
     [](Server &s, const Json &) {
         // Only notes the wish and answers null; the process runs on, refusing further requests,
         // until exit comes.
         s.shuttingDown = true;
         return Json();
     }},
};

struct NotificationRow {
    const char *method;
    void (*handle)(Server &, const Json &);
};

// The empty rows name notifications that are accepted but need no work. didSave is one, as
// didChange has already brought the text. A method with no row is ignored just as silently.
const NotificationRow Notifications[] = {
    {"initialized", [](Server &, const Json &) {}},
    {"textDocument/didOpen", DidOpen},
    {"textDocument/didChange", DidChange},
    {"textDocument/didClose", DidClose},
    {"textDocument/didSave", [](Server &, const Json &) {}},
    {"$/cancelRequest", [](Server &, const Json &) {}},  // acted on while the request waited
    {"$/setTrace", [](Server &, const Json &) {}},
    {"workspace/didChangeConfiguration", [](Server &, const Json &) {}},
};

// Picks the one reply to a request. The order of the checks matters: initialize must pass before
// the initialized test, and cancellation is looked up last, just before the work starts. A
// cancelled shutdown therefore does not shut down.
Json Answer(Server &s, const Message &m) {
    if (m.method == "initialize") {
        if (s.initialized) return ErrorMessage(m.id, RPC_INVALID_REQUEST, "the server is initialized already");
        return ResultMessage(m.id, Initialize(s, m.params.is_object() ? m.params : Json::object()));
    }
    if (!s.initialized) return ErrorMessage(m.id, RPC_SERVER_NOT_INITIALIZED, "initialize first");
    if (s.shuttingDown) return ErrorMessage(m.id, RPC_INVALID_AFTER_SHUTDOWN, "the server is shutting down");
    if (Cancelled(s, m.id)) return ErrorMessage(m.id, RPC_REQUEST_CANCELLED, "cancelled");
    for (const RequestRow &row : Requests)
        if (m.method == row.method) return ResultMessage(m.id, row.handle(s, m.params));
    return ErrorMessage(m.id, RPC_METHOD_NOT_FOUND, "no method " + m.method);
}

void HandleRequest(Server &s, const Message &m) {
    // Must come before Answer, since Cancelled sees only what has been queued. A cancellation that
    // arrives while the handler runs comes too late to stop it.
    DrainInput(s);
    Json reply;
    try {
        reply = Answer(s, m);
    } catch (const RequestFailure &f) {
        reply = ErrorMessage(m.id, f.code, f.what());
    } catch (const Json::exception &e) {
        reply = ErrorMessage(m.id, RPC_INVALID_PARAMS, std::string("bad params: ") + e.what());
    } catch (const std::bad_alloc &) {
        reply = ErrorMessage(m.id, RPC_INTERNAL_ERROR, "out of memory");
    } catch (const InternalFailure &f) {
        reply = ErrorMessage(m.id, RPC_INTERNAL_ERROR, "internal error at line " + std::to_string(f.line) +
                                                           " of " + f.module + "; please report it");
    }
    Send(s, reply);
}

void HandleNotification(Server &s, const Message &m) {
    // Tested before the state check below, so a client can end the server at any time, even
    // without having initialized it.
    if (m.method == "exit") {
        s.exited = true;
        s.exitStatus = s.shuttingDown ? 0 : 1;
        return;
    }
    if (!s.initialized || s.shuttingDown) return;  // dropped, as the protocol says
    for (const NotificationRow &row : Notifications) {
        if (m.method != row.method) continue;
        // A throwing handler costs only its own notification; the loop goes on with the next
        // message.
        try {
            row.handle(s, m.params);
        } catch (const std::exception &e) {  // a notification has no answer: say it in the log
            Send(s, NotificationMessage("window/logMessage", {{"type", 1}, {"message", m.method + ": " + e.what()}}));
        }
        return;
    }
}

void Handle(Server &s, const Message &m) {
    switch (m.kind) {
    case MK_REQUEST: HandleRequest(s, m); return;
    case MK_NOTIFICATION: HandleNotification(s, m); return;
    case MK_RESPONSE: return;  // the server sends no requests
    // A fault is answered with its own code, and with a null id if none could be read; reading
    // then continues.
    case MK_FAULT: Send(s, ErrorMessage(m.id, m.fault, m.faultText)); return;
    }
}

// Publishes the diagnostics of one changed document, unless a message came while they were
// computed. True when there was one to do.
bool PublishOne(Server &s) {
    // Each call starts again at the first document and deals with at most one that is due, so the
    // main loop gets to look at the queue between two documents.
    for (auto &entry : s.documents) {
        Document &d = entry.second;
        if (d.publishedVersion == d.version) continue;
        try {
            // Computed before the input is drained because it is the slow part. The result stays
            // in the document, so if a waiting message leaves the version alone, the next attempt
            // reuses it.
            CurrentAnalysis(d, s.options);
            DrainInput(s);
            // publishedVersion is left alone, so the document remains due; returning true sends
            // the main loop back to the queue.
            if (!s.queue.empty()) return true;  // handled first; published later if still current
            Publish(s, d);
        } catch (const std::exception &e) {
            // Counts the failed version as published. Otherwise the main loop would try the same
            // text again without end; the next change makes the document due once more.
            d.publishedVersion = d.version;
            Send(s, NotificationMessage("window/logMessage", {{"type", 1}, {"message", std::string("diagnostics: ") + e.what()}}));
        } catch (const InternalFailure &f) {
            d.publishedVersion = d.version;
            Send(s, NotificationMessage("window/logMessage", {{"type", 1}, {"message", "internal error at line " +
                 std::to_string(f.line) + " of " + f.module + "; please report it"}}));
        }
        return true;
    }
    return false;
}

}  // namespace

Analysis &CurrentAnalysis(Document &d, const ServerOptions &options) {
    // Only the version is compared, not the options. That suffices because the options change only
    // during initialize, and no document can be opened before it succeeds.
    if (!d.analysis || d.analysedVersion != d.version) {
        d.analysis.reset();  // the old one's memory goes before the new one's comes
        d.analysis = Analyze(d.path, d.text.text, options.lint);
        // Set after Analyze has returned: if that throws, the analysis stays null and the next
        // call tries again.
        d.analysedVersion = d.version;
    }
    return *d.analysis;
}

int RunLanguageServer(int in, int out, const ServerOptions &options) {
    Server s;
    s.in = in;
    s.out = out;
    s.options = options;
    while (!s.exited) {
        if (s.queue.empty()) {
            // Runs before the blocking read, so all due diagnostics go out before the server goes
            // to sleep.
            if (PublishOne(s)) continue;
            // A false from ReadInput may be just a signal, so the loop ends only when the input is
            // over and nothing is queued.
            if (!ReadInput(s, -1) && s.inputEnded && s.queue.empty()) break;
            continue;
        }
        // Taken off the queue before it is handled, so that Cancelled searches only the messages
        // that came after it.
        Message m = std::move(s.queue.front());
        s.queue.pop_front();
        Handle(s, m);
    }
    return s.exitStatus;
}
