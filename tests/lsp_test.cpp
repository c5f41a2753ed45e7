// The language server's own pieces: UTF-16 positions against byte columns, the reader's
// places through the two ways lines end, the message reader on frames in any pieces and on
// bad frames, and the names of diagnostics' codes, each with its entry in docs/lints.md.
// The server as a whole is tested through real clients (tests/lsp: Neovim, vscode-jsonrpc).
#include "lsp/protocol.h"
#include "lsp/text.h"

#include "check/lints.h"
#include "tool/findings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

struct UnitCase {
    const char *line;
    size_t bytes;    // a byte offset in the line
    int32_t units;   // its UTF-16 character
};

// "é" is 2 bytes and 1 unit, "€" 3 and 1, "😀" 4 and 2; a byte that begins no character
// (a lone continuation byte, a truncated or overlong sequence) is 1 and 1.
const UnitCase UnitCases[] = {
    {"TON Ta 5", 4, 4},
    {"T\xc3\xa9 x", 3, 2},
    {"\xe2\x82\xac\xe2\x82\xac x", 6, 2},
    {"\xf0\x9f\x98\x80x", 4, 2},
    {"\xf0\x9f\x98\x80x", 5, 3},
    {"\x80\x80x", 2, 2},
    {"\xc3x", 2, 2},
    {"\xc0\xafx", 2, 2},
    {"\xed\xa0\x80x", 3, 3},
};

TEST(LspText, ByteOffsetsAndUtf16Units) {
    for (const UnitCase &c : UnitCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.units, Utf16Units(c.line, c.bytes));
        EXPECT_EQ(c.bytes, ByteOfUnit(c.line, c.units));
    }
}

TEST(LspText, PositionsInsideACharacterOrPastTheLineAreClamped) {
    std::string_view smiley = "a\xf0\x9f\x98\x80" "b";
    EXPECT_EQ(1u, ByteOfUnit(smiley, 2));   // between the surrogates: the character's start
    EXPECT_EQ(6u, ByteOfUnit(smiley, 99));  // past the end: the end
    EXPECT_EQ(1, Utf16Units(smiley, 3));    // inside the character's bytes: its start
}

TEST(LspText, ReaderPlacesThroughEveryLineEnd) {
    // The reader ends lines at LF only; the protocol at LF, CR LF and a lone CR.
    DocumentText d = MakeDocumentText("A\r\nB\xc3\xa9 x\rC\nD");
    EXPECT_EQ(4, LineCount(d));
    EXPECT_EQ("B\xc3\xa9 x", LineText(d, 1));
    TextPosition x = PositionOfPlace(d, 2, 5);  // reader line 2 is "B\xc3\xa9 x\rC": byte 5 is the x
    EXPECT_EQ(1, x.line);
    EXPECT_EQ(3, x.character);
    TextPosition c = PositionOfPlace(d, 2, 7);  // after the lone CR: protocol line 2
    EXPECT_EQ(2, c.line);
    EXPECT_EQ(0, c.character);
    ReaderPlace back = PlaceOfPosition(d, {2, 0});
    EXPECT_EQ(2, back.line);
    EXPECT_EQ(7, back.column);
    EXPECT_EQ(3, PositionOfPlace(d, 99, 1).line);  // past the end: the end
}

TEST(LspText, ReplacingARangeGivenInUnits) {
    DocumentText d = MakeDocumentText("TON T\xf0\x9f\x98\x80 20000\nEND\n");
    ASSERT_TRUE(ReplaceRange(d, {{0, 8}, {0, 13}}, "200000"));
    EXPECT_EQ("TON T\xf0\x9f\x98\x80 200000\nEND\n", d.text);
    ASSERT_TRUE(ReplaceRange(d, {{1, 0}, {2, 0}}, ""));
    EXPECT_EQ("TON T\xf0\x9f\x98\x80 200000\n", d.text);
    EXPECT_FALSE(ReplaceRange(d, {{0, 5}, {0, 1}}, "x"));
}

// ---------------------------------------------------------------------------------------
// Frames

std::string Frame(const std::string &body) { return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body; }

std::vector<Message> Read(const std::string &bytes, size_t piece) {
    FrameReader r;
    std::vector<Message> out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        FeedBytes(r, std::string_view(bytes).substr(at, piece));
        Message m;
        while (NextMessage(r, &m)) out.push_back(m);
    }
    return out;
}

const std::string Hover = R"({"jsonrpc":"2.0","id":7,"method":"textDocument/hover","params":{"x":"\u00e9"}})";
const std::string Exit = R"({"jsonrpc":"2.0","method":"exit"})";

TEST(LspFrames, WholeMessagesFromAnyPieces) {
    std::string bytes = Frame(Hover) + "content-length:  " + std::to_string(Exit.size()) +
                        "\r\nContent-Type: application/vscode-jsonrpc; charset=utf-8\r\n\r\n" + Exit;
    for (size_t piece = 1; piece <= bytes.size(); piece++) {
        SCOPED_TRACE(piece);
        std::vector<Message> m = Read(bytes, piece);
        ASSERT_EQ(2u, m.size());
        EXPECT_EQ(MK_REQUEST, m[0].kind);
        EXPECT_EQ("textDocument/hover", m[0].method);
        EXPECT_EQ(Json(7), m[0].id);
        EXPECT_EQ("\xc3\xa9", m[0].params["x"].get<std::string>());
        EXPECT_EQ(MK_NOTIFICATION, m[1].kind);
        EXPECT_EQ("exit", m[1].method);
    }
}

struct FaultCase {
    const char *name;
    std::string bytes;
    RpcError fault;
};

TEST(LspFrames, ABadFrameIsAFaultAndTheNextFrameIsRead) {
    const FaultCase cases[] = {
        {"no Content-Length", "Content-Type: x\r\n\r\n{}", RPC_PARSE_ERROR},
        {"a length that is no number", "Content-Length: 1e3\r\n\r\n", RPC_PARSE_ERROR},
        {"a field without a colon", "Content-Length 5\r\n\r\n", RPC_PARSE_ERROR},
        {"a body over the limit", "Content-Length: 999999999999\r\n\r\n", RPC_PARSE_ERROR},
        {"a header without an end", std::string(MAX_HEADER_BYTES + 10, 'x'), RPC_PARSE_ERROR},
        {"no JSON", Frame("{\"jsonrpc\":"), RPC_PARSE_ERROR},
        {"bytes that are no UTF-8", Frame("{\"jsonrpc\":\"2.0\",\"method\":\"\xff\"}"), RPC_PARSE_ERROR},
        {"nested too deep", Frame(std::string(100000, '[') + std::string(100000, ']')), RPC_PARSE_ERROR},
        {"an array", Frame("[]"), RPC_INVALID_REQUEST},
        {"no version", Frame("{\"id\":1,\"method\":\"x\"}"), RPC_INVALID_REQUEST},
        {"an id that is an object", Frame("{\"jsonrpc\":\"2.0\",\"id\":{},\"method\":\"x\"}"), RPC_INVALID_REQUEST},
        {"params that are a number", Frame("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"x\",\"params\":1}"),
         RPC_INVALID_REQUEST},
        {"no method and no result", Frame("{\"jsonrpc\":\"2.0\",\"id\":1}"), RPC_INVALID_REQUEST},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Message> m = Read(c.bytes + Frame(Exit), 4096);
        ASSERT_GE(m.size(), 2u);
        EXPECT_EQ(MK_FAULT, m[0].kind);
        EXPECT_EQ(c.fault, m[0].fault);
        EXPECT_FALSE(m[0].faultText.empty());
        EXPECT_EQ(MK_NOTIFICATION, m.back().kind);
        EXPECT_EQ("exit", m.back().method);
    }
}

TEST(LspFrames, WrittenFramesReadBack) {
    Json value = ResultMessage(3, {{"text", std::string("caf\xc3\xa9 \xff")}});  // a byte no UTF-8
    std::vector<Message> m = Read(Framed(value), 5);
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(MK_RESPONSE, m[0].kind);
    EXPECT_EQ("caf\xc3\xa9 \xef\xbf\xbd", m[0].body["result"]["text"].get<std::string>());
}

// ---------------------------------------------------------------------------------------
// Codes

std::string LintsDoc() {
    std::ifstream in(VARNEL_TESTS_DIR "/../docs/lints.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(LspCodes, EveryCodeHasItsEntryInTheLintsDocument) {
    std::string doc = LintsDoc();
    ASSERT_FALSE(doc.empty());
    for (int code = CE_NONE + 1; code < CE_COUNT; code++) {
        std::string name = CompileErrorName(CompileErrorCode(code));
        EXPECT_NE(std::string::npos, doc.find("\n### " + name + "\n")) << name;
    }
    for (int fault = LF_REFUSED; fault <= LF_BLOCK_FULL; fault++) {
        std::string name = ReaderFaultName(LoadFaultKind(fault));
        EXPECT_NE(std::string::npos, doc.find("\n### " + name + "\n")) << name;
    }
    for (const LintInfo &lint : LintList()) EXPECT_NE(std::string::npos, doc.find(std::string("\n## -W") + lint.name + "\n")) << lint.name;
}

}  // namespace
