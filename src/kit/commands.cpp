// The kit subcommand of varnel: `varnel kit PROJECT.ld --host DIR` writes the files that make
// the project's C file a program on the PC, `--avr DIR` the firmware sources for the AVR chip
// the project names. Registered by the tool's main.
#include "kit/kit.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <memory>

namespace {

// Parses the kit options and turns a ladder project into a folder of source files. AddKitCommand()
// binds the options to one shared KitOptions, and its callback hands that to RunKit() once parsing
// has filled it in. RunKit() loads the project, builds the kit program, makes the PC or AVR file
// list in memory and only then writes the folder, so a failure in an earlier step leaves the disk
// untouched. The result reaches the caller through the status reference, which must outlive the
// parse.
struct KitOptions {
    std::string project;
    std::string hostDir;  // --host DIR
    std::string avrDir;   // --avr DIR
    bool pullups = false;
    bool force = false;
};

std::string FileList(const std::vector<KitFile> &files) {
    std::string list;
    for (const KitFile &f : files) list += (list.empty() ? "" : ", ") + f.name;
    return list;
}

int RunKit(const KitOptions &o) {
    ToolProject p;
    if (!LoadToolProject(o.project, p)) return TOOL_BAD_INPUT;
    KitProgram k;
    if (!BuildKitProgram(p, k, stderr)) return TOOL_BAD_INPUT;
    // The parser rejects --host together with --avr, and the callback rejects neither, so one test
    // picks both the kit and its folder.
    bool avr = !o.avrDir.empty();
    const std::string &dir = avr ? o.avrDir : o.hostDir;
    std::vector<KitFile> files;
    std::string summary;
    if (!avr) files = HostKitFiles(k);
    else if (!AvrKitFiles(p, k, o.pullups, files, summary, stderr)) return TOOL_BAD_INPUT;
    // The project path goes along so that a kit file never replaces the project itself, even with
    // --force.
    if (!WriteKitFolder(dir, files, o.force, o.project, stderr)) return TOOL_BAD_INPUT;
    printf("wrote %s in %s\n%s", FileList(files).c_str(), dir.c_str(), summary.c_str());
    if (avr) printf("build: make -C %s\n", dir.c_str());
    else printf("build: cmake -S %s -B %s/build && cmake --build %s/build\n", dir.c_str(),
                dir.c_str(), dir.c_str());
    return TOOL_OK;
}

}  // namespace

void AddKitCommand(CLI::App &app, int &status) {
    // The parser keeps references into these options and uses them after this function returns;
    // the callback's copy of the pointer keeps them alive.
    auto o = std::make_shared<KitOptions>();
    CLI::App *kit = app.add_subcommand(
        "kit", "Write the files around the project's C file that make it a program: on the PC "
               "(--host), or as firmware for the AVR chip that MICRO= names (--avr)");
    kit->add_option("PROJECT.ld", o->project, "The ladder project file")->required();
    CLI::Option *host = kit->add_option(
        "--host", o->hostDir,
        "Write the PC kit into DIR: ladder.c, ladder.h, io.c, main.c, CMakeLists.txt, Makefile; "
        "the program plays a stimulus and writes the trace of varnel sim");
    CLI::Option *avr = kit->add_option(
        "--avr", o->avrDir,
        "Write the AVR kit into DIR: ladder.c, ladder.h, io.c (the IO LIST's pins), main.c, "
        "tick.h (Timer1 at 50 ms from CRYSTAL=), Makefile (avr-gcc; make flash: avrdude), pins.map");
    host->type_name("DIR")->excludes(avr);
    avr->type_name("DIR");
    kit->add_flag("--pullups", o->pullups,
                  "AVR kit: turn on the inputs' pull-ups and read a low pin as 1 (switches to ground)")
        ->needs(avr);
    kit->add_flag("--force", o->force,
                  "Replace files in DIR that varnel kit did not write, or that were changed since");
    kit->callback([o, &status] {
        if (o->hostDir.empty() && o->avrDir.empty())
            throw CLI::RequiredError("--host DIR or --avr DIR");
        status = RunKit(*o);
    });
}
