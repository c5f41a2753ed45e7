// libFuzzer target: the editor's engine under any sequence of the page's requests. The input
// is split at zero bytes: the first piece is the project's text, each later piece one request,
// its first byte choosing the operation and the rest its words (a place, a kind, operands) or
// text. Every answer must be JSON with "ok"; an edit the engine made must leave a text the
// reader accepts, and undo must give back the text before it. Anything else aborts.
#include "editor/engine.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

using Json = nlohmann::json;

namespace {

const char *const EDITS[] = {"insert",     "delete",    "setOperands", "wrap",       "addBranch",
                             "unwrap",     "move",      "insertRung",  "deleteRung", "moveRung",
                             "setComment", "setHeader", "setPin",      "parallel"};
const char *const SIMULATION[] = {"simStep",   "simReset",  "simSet", "simForce", "simRelease",
                                  "simRecord", "simExpect", "frame",  "timing",   "stimulus"};

std::vector<std::string> Words(const std::string &text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w && words.size() < 8;) words.push_back(w);
    return words;
}

std::string Word(const std::vector<std::string> &w, size_t i, const char *otherwise) {
    return i < w.size() ? w[i] : otherwise;
}

int Number(const std::string &word) { return int(std::strtol(word.c_str(), nullptr, 10) % 100000); }

// The request a piece stands for.
Json RequestOf(const std::string &piece, bool *isEdit) {
    *isEdit = false;
    unsigned choice = piece.empty() ? 0 : static_cast<unsigned char>(piece[0]);
    std::string rest = piece.empty() ? "" : piece.substr(1);
    std::vector<std::string> w = Words(rest);
    const size_t edits = sizeof EDITS / sizeof *EDITS,
                 sims = sizeof SIMULATION / sizeof *SIMULATION;
    if (choice < 128) {
        *isEdit = true;
        Json item = {{"kind", Word(w, 1, "CONTACTS")}, {"operands", Json::array()}, {"text", rest}};
        for (size_t i = 2; i < w.size(); i++) item["operands"].push_back(w[i]);
        return {{"op", "edit"},
                {"edit", EDITS[choice % edits]},
                {"at", Word(w, 0, "0::0")},
                {"item", item},
                {"number", Number(Word(w, 2, "1"))},
                {"key", Word(w, 1, "MICRO")},
                {"text", Word(w, 2, "")}};
    }
    if (choice < 200)
        return {{"op", SIMULATION[choice % sims]}, {"name", Word(w, 0, "Xa")},
                {"value", Word(w, 1, "1")},        {"cycles", Number(Word(w, 0, "1"))},
                {"on", choice % 2 == 0},           {"names", w}};
    if (choice >= 250) {
        // The online view: the words as names, with their positions as values, half forced
        // and half bits, at a scan the choice gives (a scan back starts the diagram again);
        // or its timing diagram.
        if (choice == 255) return {{"op", "onlineTiming"}};
        Json values = Json::object(), forced = Json::array(), signals = Json::array();
        for (size_t i = 0; i < w.size(); i++) {
            values[w[i]] = int(i) - 1;
            if (i % 2) forced.push_back(w[i]);
            signals.push_back({{"name", w[i]}, {"bit", i % 2 == 0}});
        }
        return {{"op", "online"}, {"values", values}, {"forced", forced},
                {"scan", Number(Word(w, 0, "0"))}, {"signals", signals}};
    }
    switch (choice % 6) {
    case 0: return {{"op", "undo"}};
    case 1: return {{"op", "redo"}};
    case 2: return {{"op", "setText"}, {"text", rest}};
    case 3: return {{"op", "item"}, {"at", Word(w, 0, "0")}};
    case 4:
        return {{"op", "try"},
                {"edit", "setOperands"},
                {"at", Word(w, 0, "0::0")},
                {"item",
                 {{"kind", Word(w, 1, "TON")},
                  {"operands",
                   std::vector<std::string>(w.begin() + std::min<size_t>(2, w.size()), w.end())}}}};
    default: return {{"op", "state"}};
    }
}

Json Ask(EditorEngine &engine, const Json &request) {
    Json answer = Json::parse(
        EditorRequest(engine, request.dump(-1, ' ', false, Json::error_handler_t::replace)),
        nullptr, false);
    if (!answer.is_object() || !answer.contains("ok") || !answer["ok"].is_boolean()) abort();
    return answer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() <= 64; i++) {
        if (data[i] == 0) pieces.emplace_back();
        else pieces.back() += char(data[i]);
    }
    EditorEnginePtr engine = MakeEditorEngine();
    Json state = Ask(*engine, {{"op", "load"}, {"name", "fuzz.ld"}, {"text", pieces[0]}});
    for (size_t i = 1; i < pieces.size(); i++) {
        bool isEdit = false;
        std::string before = Ask(*engine, {{"op", "state"}})["text"];
        Json answer = Ask(*engine, RequestOf(pieces[i], &isEdit));
        if (!isEdit || !answer["ok"]) continue;
        // An edit works on a file the reader accepts, and leaves one.
        if (!answer["accepted"]) abort();
        if (answer["text"] == before) continue;
        if (Ask(*engine, {{"op", "undo"}})["text"] != before) abort();
        Ask(*engine, {{"op", "redo"}});
    }
    return 0;
}
