// The editor's engine through its JSON requests, as the page sends them: the palette's new
// elements of every kind, the motor latch built by edits, undo and redo, diagnostics on their
// items, a refused file, the simulation with a recorded test that varnel test passes, a
// division by zero stopped at its element, and requests that are wrong in every way answered
// with an error.
#include "editor/engine.h"

#include "model/kinds.h"
#include "testutil.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>

using Json = nlohmann::json;

namespace {

struct Engine {
    EditorEnginePtr e = MakeEditorEngine();
    Json operator()(const Json &request) { return Json::parse(EditorRequest(*e, request.dump())); }
    Json Edit(Json request) {
        request["op"] = "edit";
        return (*this)(request);
    }
    Json Load(const std::string &text) {
        return (*this)({{"op", "load"}, {"name", "motor.ld"}, {"text", text}});
    }
};

Json Element(const std::string &kind, const std::vector<std::string> &operands) {
    return {{"kind", kind}, {"operands", operands}};
}

const char MOTOR_LATCH[] =
    "PROGRAM\n"
    "RUNG\n"
    "    PARALLEL\n"
    "        CONTACTS Xstart 0\n"
    "        CONTACTS Ymotor 0\n"
    "    END\n"
    "    CONTACTS Xstop 1\n"
    "    COIL Ymotor 0 0 0\n"
    "END\n";

}  // namespace

TEST(EditorEngine, EveryKindOfThePaletteInsertsAsItsDefaults) {
    Engine engine;
    Json kinds = engine({{"op", "kinds"}})["kinds"];
    ASSERT_EQ(kinds.size(), size_t(NumElementKinds));
    // The panel's limits come from the compiler's rules: a timer's delay at the 50 ms cycle.
    for (const Json &k : kinds) {
        if (k["keyword"] != "TON") continue;
        EXPECT_EQ(k["operands"][1]["limits"],
                  "microseconds, from 100000 to 1638449999, counted in 50 ms cycles");
    }
    ASSERT_TRUE(engine.Edit({{"edit", "insertRung"}, {"at", "0"}})["ok"]);
    for (const Json &k : kinds) {
        Json item = {{"kind", k["keyword"]},
                     {"operands", Json::array()},
                     {"values", k["values"]},
                     {"text", k["text"]}};
        for (const Json &role : k["operands"]) item["operands"].push_back(role["default"]);
        // Each in a rung of its own: a comment must be alone in its rung.
        Json answer = engine.Edit({{"edit", "insert"}, {"at", "0::0"}, {"item", item}});
        EXPECT_TRUE(answer["ok"]) << k["keyword"] << ": " << answer.value("error", "");
        if (answer["ok"]) engine({{"op", "undo"}});
    }
}

TEST(EditorEngine, TheMotorLatchByEdits) {
    Engine engine;
    EXPECT_EQ(engine({{"op", "state"}})["text"], "PROGRAM\n");
    EXPECT_EQ(engine.Edit({{"edit", "insertRung"}, {"at", "0"}})["place"], "0::0");
    EXPECT_EQ(engine.Edit({{"edit", "insert"},
                           {"at", "0::end"},
                           {"item", Element("CONTACTS", {"Xstart", "0"})}})["place"],
              "0::0");
    // Parallel to an item in series: a new PARALLEL block of the two; to a branch: one more branch.
    EXPECT_EQ(engine.Edit({{"edit", "parallel"},
                           {"at", "0::0"},
                           {"item", Element("CONTACTS", {"Ymotor", "0"})}})["place"],
              "0:0:1");
    EXPECT_EQ(engine.Edit({{"edit", "parallel"},
                           {"at", "0:0:1"},
                           {"item", Element("CONTACTS", {"Xjog", "0"})}})["place"],
              "0:0:2");
    ASSERT_TRUE(engine.Edit({{"edit", "delete"}, {"at", "0:0:2"}})["ok"]);
    ASSERT_TRUE(engine.Edit(
        {{"edit", "insert"}, {"at", "0::end"}, {"item", Element("CONTACTS", {"Xin", "0"})}})["ok"]);
    ASSERT_TRUE(engine.Edit({{"edit", "insert"},
                             {"at", "0::end"},
                             {"item", Element("COIL", {"Ymotor", "0", "0", "0"})}})["ok"]);
    Json state = engine.Edit(
        {{"edit", "setOperands"}, {"at", "0::1"}, {"item", Element("CONTACTS", {"Xstop", "1"})}});
    EXPECT_EQ(state["text"], MOTOR_LATCH);
    EXPECT_EQ(state["errors"], 0);
    EXPECT_EQ(state["elements"], 4);
    // A rung's number alone names the rung: copied, it is a SERIES of its items.
    Json rung = engine({{"op", "item"}, {"at", "0"}});
    EXPECT_EQ(rung["item"]["kind"], "SERIES");
    EXPECT_EQ(rung["item"]["items"].size(), 3u);
    EXPECT_EQ(engine({{"op", "item"}, {"at", "0::0"}})["item"]["kind"], "PARALLEL");
    // Each line says what it holds, as the drawing's cells do.
    EXPECT_EQ(state["lines"],
              Json({"", "0", "0::0", "0:0:0", "0:0:1", "0::0", "0::1", "0::2", "0"}));
    std::string drawing = engine({{"op", "state"}})["drawing"];
    for (const char *path : {"0:0:0", "0:0:1", "0::1", "0::2"})
        EXPECT_TRUE(Contains(drawing, std::string("data-path=\"") + path + "\"")) << path;
}

TEST(EditorEngine, AnEditSendsTheSheetsOfTheRungsItChanged) {
    Engine engine;
    Json state =
        engine.Load(std::string(MOTOR_LATCH) + "RUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n");
    ASSERT_TRUE(state.contains("drawing"));
    // Only rung 2's sheet (the drawing's third piece: before the sheets, rung 1, rung 2).
    Json edited = engine.Edit(
        {{"edit", "setOperands"}, {"at", "1::0"}, {"item", Element("CONTACTS", {"Xb", "0"})}});
    EXPECT_FALSE(edited.contains("drawing"));
    ASSERT_EQ(edited["sheets"].size(), 1u);
    EXPECT_TRUE(Contains(edited["sheets"]["2"], "<div class=\"rung\" id=\"rung-2\""));
    EXPECT_TRUE(Contains(edited["sheets"]["2"], "Xb"));
    // A new rung changes the pieces: the drawing whole.
    EXPECT_TRUE(engine.Edit({{"edit", "insertRung"}, {"at", "0"}}).contains("drawing"));
    EXPECT_TRUE(engine({{"op", "undo"}})["drawing"].is_string());
    // The pieces put together are the drawing.
    Json undone = engine({{"op", "undo"}});
    ASSERT_EQ(undone["sheets"].size(), 1u);
    std::string whole = engine({{"op", "state"}})["drawing"];
    EXPECT_TRUE(Contains(whole, undone["sheets"]["2"].get<std::string>()));
}

TEST(EditorEngine, UndoAndRedoGiveBackEachText) {
    Engine engine;
    std::vector<std::string> texts = {engine({{"op", "state"}})["text"]};
    texts.push_back(engine.Edit({{"edit", "insertRung"}, {"at", "0"}})["text"]);
    texts.push_back(engine.Edit(
        {{"edit", "insert"}, {"at", "0::0"}, {"item", Element("CONTACTS", {"Xa", "0"})}})["text"]);
    texts.push_back(engine.Edit(
        {{"edit", "setHeader"}, {"key", "MICRO"}, {"text", "Atmel AVR ATmega8 28-PDIP"}})["text"]);
    texts.push_back(engine({{"op", "setText"}, {"text", texts.back() + "RUNG\nEND\n"}})["text"]);
    for (size_t i = texts.size() - 1; i > 0; i--)
        EXPECT_EQ(engine({{"op", "undo"}})["text"], texts[i - 1]);
    EXPECT_FALSE(engine({{"op", "undo"}})["ok"]);
    EXPECT_EQ(engine({{"op", "redo"}})["text"], texts[1]);
    EXPECT_EQ(engine({{"op", "redo"}})["text"], texts[2]);
    // A new edit ends the redo history.
    engine.Edit({{"edit", "insertRung"}, {"at", "1"}});
    EXPECT_FALSE(engine({{"op", "redo"}})["ok"]);
    // A comment rung is one edit, undone in one step.
    std::string before = engine({{"op", "state"}})["text"];
    Json comment = engine.Edit({{"edit", "insertComment"}, {"at", "0"}, {"text", "two\nlines"}});
    EXPECT_TRUE(Contains(comment["text"], "RUNG\n    COMMENT two\\nlines\nEND\n"))
        << comment["text"];
    EXPECT_EQ(engine({{"op", "undo"}})["text"], before);
}

TEST(EditorEngine, DiagnosticsStandOnTheirItems) {
    Engine engine;
    Json state = engine.Load(
        "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    TON Tdelay 20000\n    COIL Yb 0 0 0\nEND\n");
    ASSERT_EQ(state["errors"], 1);
    Json d = state["diagnostics"][0];
    EXPECT_EQ(d["path"], "0::1");
    EXPECT_EQ(d["line"], 4);
    EXPECT_EQ(d["column"], 16);
    // What the operand panel asks as the delay is typed: check's message, and none once it is right.
    Json tried = engine({{"op", "try"},
                         {"edit", "setOperands"},
                         {"at", "0::1"},
                         {"item", Element("TON", {"Tdelay", "30000"})}});
    EXPECT_TRUE(tried["valid"]);
    ASSERT_EQ(tried["diagnostics"].size(), 1u);
    EXPECT_TRUE(Contains(tried["diagnostics"][0]["text"], "is 30000 microseconds"));
    tried = engine({{"op", "try"},
                    {"edit", "setOperands"},
                    {"at", "0::1"},
                    {"item", Element("TON", {"Tdelay", "500000"})}});
    EXPECT_TRUE(tried["valid"]);
    EXPECT_TRUE(tried["diagnostics"].empty());
    // A word the reader cannot take is refused with its reason, and nothing changes.
    tried = engine({{"op", "try"},
                    {"edit", "setOperands"},
                    {"at", "0::1"},
                    {"item", Element("TON", {"Tdelay", "soon"})}});
    EXPECT_FALSE(tried["valid"]);
    EXPECT_FALSE(tried["error"].get<std::string>().empty());
    EXPECT_EQ(engine({{"op", "state"}})["text"], state["text"]);
}

TEST(EditorEngine, AFileTheReaderRefusesIsShownButNotEdited) {
    Engine engine;
    Json state = engine.Load(
        "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIIL Yb 0 0 0\n    COIL Yc 0 0 0\nEND\n");
    EXPECT_FALSE(state["accepted"]);
    EXPECT_FALSE(state["editable"]);
    EXPECT_GE(state["elements"], 2);
    ASSERT_FALSE(state["diagnostics"].empty());
    EXPECT_TRUE(Contains(state["diagnostics"][0]["text"], "did you mean 'COIL'?"));
    Json refused = engine.Edit({{"edit", "delete"}, {"at", "0::0"}});
    EXPECT_FALSE(refused["ok"]);
    EXPECT_TRUE(Contains(refused["error"], "text view"));
    EXPECT_FALSE(engine({{"op", "simStep"}})["ok"]);
    // Mended in the text, it is a program again.
    EXPECT_TRUE(engine({{"op", "setText"}, {"text", MOTOR_LATCH}})["editable"]);
}

TEST(EditorEngine, ARecordedRunIsATestThatVarnelTestPasses) {
    Engine engine;
    engine.Load(MOTOR_LATCH);
    ASSERT_TRUE(engine({{"op", "simRecord"}, {"on", true}})["ok"]);
    EXPECT_FALSE(engine({{"op", "simExpect"}, {"names", {"Ymotor"}}})["ok"])
        << "nothing has run yet";
    engine({{"op", "simSet"}, {"name", "Xstart"}, {"value", 1}});
    Json frame = engine({{"op", "simStep"}, {"cycles", 2}});
    EXPECT_EQ(frame["cycle"], 2);
    EXPECT_EQ(frame["signals"][2]["name"], "Ymotor");
    EXPECT_EQ(frame["signals"][2]["value"], 1);
    engine({{"op", "simExpect"}, {"names", {"Ymotor"}}});
    engine({{"op", "simSet"}, {"name", "Xstart"}, {"value", 0}});
    engine({{"op", "simForce"}, {"name", "Xstop"}, {"value", 1}});
    engine({{"op", "simStep"}, {"cycles", 3}});
    engine({{"op", "simExpect"}, {"names", {"Ymotor"}}});
    engine({{"op", "simRelease"}, {"name", "Xstop"}});
    engine({{"op", "simStep"}});
    Json stimulus = engine({{"op", "stimulus"}});
    ASSERT_TRUE(stimulus["ok"]);
    EXPECT_EQ(stimulus["csv"],
              "# motor: recorded by varnel edit\n"
              "cycle,Xstart,!Xstop,?Ymotor\n"
              "0,1,,\n"
              "1,,,1\n"
              "2,0,1,\n"
              "4,,,0\n"
              "5,,-,\n");
    std::string dir = MakeTempDir();
    WriteFile(dir + "/motor.ld", MOTOR_LATCH);
    WriteFile(dir + "/motor_test.csv", stimulus["csv"]);
    ToolRun run = RunVarnel(dir, {"test", "motor.ld", "motor_test.csv"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_TRUE(Contains(run.out, "2 passed, 0 failed")) << run.out;
}

TEST(EditorEngine, TheSimulationLightsTheDrawingAndStopsAtADivisionByZero) {
    Engine engine;
    engine.Load(
        "PROGRAM\nRUNG\n    CONTACTS Xgo 0\n    DIV q 10 d\nEND\nRUNG\n    CONTACTS Xa 0\n    COIL Yb 0 0 0\nEND\n");
    engine({{"op", "simSet"}, {"name", "Xa"}, {"value", 1}});
    Json frame = engine({{"op", "simStep"}});
    // Leaves 0 to 3, then the rungs' left power: Xa's contact (leaf 2) and coil (leaf 3) are on.
    EXPECT_EQ(frame["leaves"], 4);
    EXPECT_EQ(frame["power"], "c3");
    EXPECT_EQ(frame["values"]["b:Yb"], 1);
    EXPECT_FALSE(engine({{"op", "timing"}})["svg"].get<std::string>().empty());
    // The timing diagram's signals, chosen; an unknown name is refused with the nearest one.
    EXPECT_TRUE(Contains(engine({{"op", "simSignals"}, {"names", {"q", "Xgo", "Xq"}}})["error"],
                         "'Xq' is no variable"));
    Json chosen = engine({{"op", "simSignals"}, {"names", {"q", "Xgo"}}});
    ASSERT_EQ(chosen["signals"].size(), 2u);
    EXPECT_EQ(chosen["signals"][0]["name"], "q");
    engine({{"op", "simStep"}});
    EXPECT_TRUE(Contains(engine({{"op", "timing"}})["svg"], ">q<"));
    engine({{"op", "simSet"}, {"name", "Xgo"}, {"value", 1}});
    frame = engine({{"op", "simStep"}, {"cycles", 10}});
    ASSERT_TRUE(frame["faulted"]);
    EXPECT_EQ(frame["cycle"], 2);
    EXPECT_EQ(frame["fault"]["path"], "0::1");
    EXPECT_TRUE(Contains(frame["fault"]["message"], "cycle 2: division by zero in DIV q 10 d"));
    // An edit builds the machine anew.
    engine.Edit({{"edit", "delete"}, {"at", "0::1"}});
    EXPECT_EQ(engine({{"op", "frame"}})["cycle"], 0);
}

// The online view: a controller's values by name light the contacts that conduct (a closed
// one at 0), the coils at 1 and the boxes' values; forced names mark their elements, and
// every element with a variable names it for the click.
TEST(EditorEngine, AControllersValuesLightTheDrawing) {
    Engine engine;
    engine.Load("PROGRAM\nRUNG\n    CONTACTS Xa 0\n    CONTACTS Xb 1\n    TON Tdelay 100000\n"
                "    COIL Yc 0 0 0\nEND\nRUNG\n    CONTACTS Xb 0\n    COIL Yd 0 0 0\nEND\n");
    struct Case {
        Json values, forced;
        std::vector<std::string> lit;
    } cases[] = {
        {{{"Xa", 0}, {"Xb", 0}, {"Yc", 0}, {"Yd", 0}}, Json::array(), {"0::1"}},
        {{{"Xa", 1}, {"Xb", 0}, {"Yc", 1}, {"Yd", 0}}, {"Xa"}, {"0::0", "0::1", "0::3"}},
        {{{"Xa", 1}, {"Xb", 1}, {"Yc", 0}, {"Yd", 1}}, Json::array(), {"0::0", "1::0", "1::1"}},
        // A name the controller does not give stays unlit, in every sense.
        {{{"Xb", 1}}, Json::array(), {"1::0"}},
    };
    for (const Case &c : cases) {
        Json answer = engine({{"op", "online"}, {"values", c.values}, {"forced", c.forced}});
        ASSERT_TRUE(answer["ok"]) << answer;
        EXPECT_EQ(answer["lit"].get<std::vector<std::string>>(), c.lit) << c.values;
    }
    Json answer = engine({{"op", "online"},
                          {"values", {{"Xa", 1}, {"Xb", 0}, {"Tdelay", 3}, {"Yc", 0}}},
                          {"forced", {"Xa", "Tdelay"}}});
    EXPECT_EQ(answer["values"], Json({{"i:Tdelay", 3}, {"b:Yc", 0}}));
    EXPECT_EQ(answer["forced"], Json({"0::0", "0::2"}));
    EXPECT_EQ(answer["names"]["0::0"], Json({{"name", "Xa"}, {"bit", true}, {"value", 1}}));
    EXPECT_EQ(answer["names"]["0::2"], Json({{"name", "Tdelay"}, {"bit", false}, {"value", 3}}));
    EXPECT_FALSE(answer["names"].contains("1::1"));
    EXPECT_FALSE(engine({{"op", "online"}, {"values", {1, 2}}})["ok"]);

    // The timing diagram of the polls: a row a new scan, the inputs then the outputs.
    Json signals = {{{"name", "Yc"}, {"bit", true}}, {{"name", "Yd"}, {"bit", true}},
                    {{"name", "Xa"}, {"bit", true}}, {{"name", "Tdelay"}, {"bit", false}}};
    EXPECT_EQ(engine({{"op", "onlineTiming"}})["svg"], "");
    for (int scan : {5, 5, 9})
        engine({{"op", "online"}, {"values", {{"Xa", scan == 9}, {"Yc", 1}}}, {"scan", scan},
                {"signals", signals}});
    std::string svg = engine({{"op", "onlineTiming"}})["svg"];
    std::vector<std::string> lanes;
    for (size_t at = 0; (at = svg.find("<title>", at)) != std::string::npos; at += 7)
        lanes.push_back(svg.substr(at + 7, svg.find('<', at + 7) - at - 7));
    EXPECT_EQ(lanes, (std::vector<std::string>{"Xa", "Yc", "Yd"}));
    // Two rows: Xa's lane rises once, at scan 9.
    size_t lane = svg.find("class=\"sig\" d=\"");
    ASSERT_NE(lane, std::string::npos);
    std::string d = svg.substr(lane, svg.find("\"/>", lane) - lane);
    EXPECT_EQ(std::count(d.begin(), d.end(), 'V'), 1) << d;
    // A controller started again begins the diagram anew.
    engine({{"op", "online"}, {"values", {{"Xa", 1}}}, {"scan", 2}, {"signals", signals}});
    svg = engine({{"op", "onlineTiming"}})["svg"];
    lane = svg.find("class=\"sig\" d=\"");
    d = svg.substr(lane, svg.find("\"/>", lane) - lane);
    EXPECT_EQ(std::count(d.begin(), d.end(), 'V'), 0) << d;
}

TEST(EditorEngine, WrongRequestsAreAnsweredWithAnError) {
    Engine engine;
    engine.Load(MOTOR_LATCH);
    for (
        const std::string request :
        {"", "not json", "[1,2]", "{}", "{\"op\":\"fly\"}", "{\"op\":\"edit\"}",
         "{\"op\":\"edit\",\"edit\":\"delete\",\"at\":\"9::9\"}",
         "{\"op\":\"edit\",\"edit\":\"delete\",\"at\":\"x\"}",
         "{\"op\":\"edit\",\"edit\":\"insert\",\"at\":\"0::0\",\"item\":{\"kind\":\"FLY\"}}",
         "{\"op\":\"edit\",\"edit\":\"insert\",\"at\":\"0::0\",\"item\":{\"kind\":\"CONTACTS\",\"operands\":[1]}}",
         "{\"op\":\"setText\"}", "{\"op\":\"simSet\",\"name\":\"Xnone\",\"value\":1}",
         "{\"op\":\"simSet\",\"name\":\"Xstart\",\"value\":\"high\"}",
         "{\"op\":\"item\",\"at\":\"0::99\"}"}) {
        Json answer = Json::parse(EditorRequest(*engine.e, request));
        EXPECT_FALSE(answer["ok"]) << request;
        EXPECT_FALSE(answer["error"].get<std::string>().empty()) << request;
    }
    EXPECT_TRUE(Contains(engine({{"op", "simSet"}, {"name", "Xstrat"}, {"value", 1}})["error"],
                         "did you mean 'Xstart'?"));
    EXPECT_EQ(engine({{"op", "state"}})["text"], MOTOR_LATCH);
    // Bytes that are no UTF-8 are answered in valid JSON all the same.
    std::string answer = EditorRequest(
        *engine.e, Json({{"op", "load"}, {"text", "PROGRAM\nRUNG\n    CONTACTS X"}}).dump());
    EXPECT_TRUE(Json::parse(answer)["ok"]);
    Json bad = Json::parse(EditorRequest(
        *engine.e,
        "{\"op\":\"setText\",\"text\":\"PROGRAM\\nRUNG\\n    CONTACTS X\\u00e9 0\\nEND\\n\"}"));
    EXPECT_TRUE(bad["ok"]);
}
