// varnel lsp: the language server's state and its requests. The server keeps each open
// document's text as the editor last sent it and analyses a version only when a request or
// the diagnostics ask for it; every answer is read off that analysis. Requests are answered
// in order, one at a time; diagnostics go out when no message is waiting, so a burst of
// changes is checked once, at its end.
#pragma once

#include "lsp/analysis.h"
#include "lsp/protocol.h"
#include "lsp/text.h"

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

struct Document {
    std::string uri;
    std::string path;            // the file's path, for the tools that read it from disk
    int64_t version = 0;
    DocumentText text;
    std::unique_ptr<Analysis> analysis;
    int64_t analysedVersion = -1;   // the version the analysis is of
    int64_t publishedVersion = -1;  // the version whose diagnostics were published
};

struct ServerOptions {
    LintOptions lint;      // initializationOptions.lintFlags, as varnel lint's -W values
    std::string docsUrl;   // docs/lints.md, where each diagnostic's code is explained; empty: none
};

// A request refused: its code and why, sent as the response's error.
struct RequestFailure : std::runtime_error {
    RpcError code;
    RequestFailure(RpcError c, const std::string &text) : std::runtime_error(text), code(c) {}
};

// The document's analysis of its current version, made now if it is stale.
Analysis &CurrentAnalysis(Document &d, const ServerOptions &options);

// The requests, each from its params (their fields read with nlohmann-json: a missing or
// mistyped field throws, and the server answers InvalidParams).
Json DiagnosticsOf(Document &d, const ServerOptions &options);
Json HoverAt(Document &d, const ServerOptions &options, TextPosition at);
Json DefinitionAt(Document &d, const ServerOptions &options, TextPosition at);
Json ReferencesAt(Document &d, const ServerOptions &options, TextPosition at, bool withDeclaration);
Json HighlightsAt(Document &d, const ServerOptions &options, TextPosition at);
Json PrepareRenameAt(Document &d, const ServerOptions &options, TextPosition at);
Json RenameAt(Document &d, const ServerOptions &options, TextPosition at, const std::string &newName);
Json CompletionAt(Document &d, const ServerOptions &options, TextPosition at);
Json DocumentSymbols(Document &d, const ServerOptions &options);
Json FoldingRanges(Document &d, const ServerOptions &options);
Json Formatting(Document &d, const ServerOptions &options);
Json CodeActions(Document &d, const ServerOptions &options, TextRange range);

// Positions and ranges as the protocol writes them.
Json PositionJson(TextPosition p);
Json RangeJson(TextRange r);
TextPosition PositionOfJson(const Json &p);
TextRange RangeOfJson(const Json &r);
// The range of a reader's word: its line and its first and last-plus-one byte columns.
TextRange WordRange(const Document &d, int32_t line, int32_t column, int32_t endColumn);

// Runs the server on the file descriptors until exit; the process's exit status.
int RunLanguageServer(int in, int out, const ServerOptions &options);
