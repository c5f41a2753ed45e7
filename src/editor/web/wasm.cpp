// The engine's entry for the page, built to WebAssembly: one engine for the page's lifetime,
// a request in and an answer out as UTF-8 JSON (editor/engine.h). The answer stays valid
// until the next request.
#include "editor/engine.h"

#include <emscripten/emscripten.h>

#include <string>

extern "C" EMSCRIPTEN_KEEPALIVE const char *varnel_request(const char *request) {
    static EditorEnginePtr engine = MakeEditorEngine();
    static std::string answer;
    answer = EditorRequest(*engine, request);
    return answer.c_str();
}
