// The ladder editor's engine: everything the editor's page shows and does with a project,
// asked of the core and nothing re-derived. It holds the file's text, reads it as varnel
// check does (the recovering reader, then check and lint), draws it as varnel draw draws it,
// changes it through the edit operations and the writer, keeps the undo and redo history,
// and runs the simulator with forces, a timing diagram and a recorded stimulus. The page talks
// to it in JSON requests, one operation each ({"op": "edit", ...}), so the same engine serves
// the page in the browser (built to WebAssembly) and the tests natively.
#pragma once

#include <memory>
#include <string>

struct EditorEngine;

void DeleteEditorEngine(EditorEngine *engine);

struct EditorEngineDeleter {
    void operator()(EditorEngine *engine) const { DeleteEditorEngine(engine); }
};
typedef std::unique_ptr<EditorEngine, EditorEngineDeleter> EditorEnginePtr;
// A fresh engine holding the empty project.
EditorEnginePtr MakeEditorEngine();

// One request in JSON, its answer in JSON: {"ok": true, ...} or {"ok": false, "error": text}.
// A request that is no JSON, names no operation or lacks a field is answered with an error,
// never thrown.
std::string EditorRequest(EditorEngine &engine, const std::string &request);
