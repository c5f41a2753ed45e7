// The kit subcommand of varnel: `varnel kit PROJECT.ld --host DIR` writes the files that make
// the project's C file a program on the PC, `--avr DIR` the firmware sources for the AVR chip
// the project names, `--pic DIR` the PIC16 assembly for the PIC chip it names. Registered by
// the tool's main.
#include "kit/kit.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

// What the command line fills in. CLI11 writes straight into these fields, so pull-up, active-low,
// Modbus and fixed-C choices land in settings at once, while noPeephole and noWatchdog are
// negatives that RunKit turns into settings.peephole and settings.watchdog.
struct KitOptions {
    std::string project;
    std::string hostDir;  // --host DIR
    std::string avrDir;   // --avr DIR
    std::string picDir;   // --pic DIR
    bool noPeephole = false;
    bool noWatchdog = false;
    bool force = false;
    KitSettings settings;
};

// The files the user owns once they are there: the kit writes them only when missing, and
// never replaces them, not even with --force.
const char *const UserFiles[] = {"user.c", "user.inc"};

// Drops a user file from the list when the folder already has one, so WriteKitFolder neither
// compares nor replaces it. A kit without such a file, or a folder where it is missing, leaves the
// list as it was.
void KeepUserFiles(const std::string &dir, std::vector<KitFile> &files) {
    for (const char *name : UserFiles) {
        auto it = std::find_if(files.begin(), files.end(), [&](const KitFile &f) { return f.name == name; });
        if (it != files.end() && std::filesystem::exists(std::filesystem::path(dir) / name)) files.erase(it);
    }
}

std::string FileList(const std::vector<KitFile> &files) {
    std::string list;
    for (const KitFile &f : files) list += (list.empty() ? "" : ", ") + f.name;
    return list;
}

// Checks option clashes before building anything, and touches the folder only after every file's
// text exists in memory, so a failure up to then leaves DIR as it was.
int RunKit(const KitOptions &o) {
    ToolProject p;
    if (!LoadToolProject(o.project, p)) return TOOL_BAD_INPUT;
    // With neither flag set the kit is the PC's. The parser lets at most one of the three folders
    // through, and the callback in AddKitCommand insists on one.
    bool avr = !o.avrDir.empty(), pic = !o.picDir.empty();
    if (o.settings.fixedC && o.settings.modbus) {
        fprintf(stderr, "error: --modbus is the firmware runtime's: the kit of --fixed-c has none\n");
        return TOOL_BAD_INPUT;
    }
    if (pic && o.settings.fixedC) {
        fprintf(stderr, "error: --fixed-c is a C file's, and the PIC kit is assembly from the intermediate code\n");
        return TOOL_BAD_INPUT;
    }
    // --pullups is not refused here, because the --fixed-c kit can still apply one choice to all
    // inputs; only per-input lists and the watchdog switch are.
    if (o.settings.fixedC && (o.noWatchdog || !o.settings.pullup.empty() || !o.settings.activeLow.empty())) {
        fprintf(stderr, "error: --no-watchdog, --pullup and --active-low are the firmware runtime's: the kit of "
                        "--fixed-c has no watchdog and one choice for every input (--pullups)\n");
        return TOOL_BAD_INPUT;
    }
    // A copy, since the options are const and the two negative flags have yet to be turned round.
    KitSettings settings = o.settings;
    settings.watchdog = !o.noWatchdog;
    settings.peephole = !o.noPeephole;
    KitProgram k;
    // The PC's gcc builds a big program faster without the bit tests' branches; avr-gcc
    // makes smaller code with them.
    FirmwareOptions options;
    // True for the PIC kit as well as the PC's, as only avr is tested.
    options.branchlessBits = !avr;
    if (!BuildKitProgram(p, k, settings.fixedC, options, stderr)) return TOOL_BAD_INPUT;
    const std::string &dir = avr ? o.avrDir : pic ? o.picDir : o.hostDir;
    std::vector<KitFile> files;
    std::string summary;
    // The PC kit takes no settings and leaves summary empty, so the report below then has just its
    // first line.
    if (pic) {
        if (!PicKitFiles(p, k, settings, files, summary, stderr)) return TOOL_BAD_INPUT;
    } else if (!avr) {
        files = HostKitFiles(k);
    } else if (!AvrKitFiles(p, k, settings, files, summary, stderr)) {
        return TOOL_BAD_INPUT;
    }
    // Must come before WriteKitFolder: an edited user.c left in the list would make it refuse the
    // whole kit, or be overwritten under --force.
    KeepUserFiles(dir, files);
    if (!WriteKitFolder(dir, files, o.force, o.project, stderr)) return TOOL_BAD_INPUT;
    // Names files whose bytes were already right and so were not rewritten, but not the user files
    // kept above.
    printf("wrote %s in %s\n%s", FileList(files).c_str(), dir.c_str(), summary.c_str());
    if (avr || pic) printf("build: make -C %s\n", dir.c_str());
    else printf("build: cmake -S %s -B %s/build && cmake --build %s/build\n", dir.c_str(),
                dir.c_str(), dir.c_str());
    return TOOL_OK;
}

}  // namespace

// The status reference is kept by the callback, so the caller's variable must outlive the parse.
void AddKitCommand(CLI::App &app, int &status) {
    // Shared because the options hold references into it after this function returns; the
    // callback's copy of the pointer keeps it alive.
    auto o = std::make_shared<KitOptions>();
    CLI::App *kit = app.add_subcommand(
        "kit", "Write the files around the project's C file that make it a program: on the PC "
               "(--host), or as firmware for the AVR chip (--avr) or the PIC16 chip (--pic) that MICRO= names");
    kit->add_option("PROJECT.ld", o->project, "The ladder project file")->required();
    CLI::Option *host = kit->add_option(
        "--host", o->hostDir,
        "Write the PC kit into DIR: ladder.c, ladder.h, io.c, main.c, CMakeLists.txt, Makefile; "
        "the program plays a stimulus and writes the trace of varnel sim");
    CLI::Option *avr = kit->add_option(
        "--avr", o->avrDir,
        "Write the AVR kit into DIR: ladder.c, ladder.h, io.c (the IO LIST's pins), main.c, "
        "tick.h (Timer1 at 50 ms from CRYSTAL=), Makefile (avr-gcc; make flash: avrdude), pins.map");
    CLI::Option *pic = kit->add_option(
        "--pic", o->picDir,
        "Write the PIC kit into DIR: NAME.asm (PIC16 assembly for gpasm: the program and the runtime's "
        "set-up), main.inc, uart.inc, eeprom.inc, user.inc, Makefile (gpasm; make flash: pk2cmd), pins.map");
    // An exclusion in CLI11 works both ways, so these calls cover all three pairs.
    host->type_name("DIR")->excludes(avr)->excludes(pic);
    avr->type_name("DIR")->excludes(pic);
    pic->type_name("DIR");
    kit->add_flag("--pullups", o->settings.pullups,
                  "AVR and PIC kits: turn on every input's pull-up and read a low pin as 1 (switches to ground; "
                  "on a PIC only port B has pull-ups)");
    // The delimiter splits one argument: `--pullup A,B` gives two names.
    kit->add_option("--pullup", o->settings.pullup,
                    "AVR and PIC kits: turn on the pull-ups of these inputs (names, comma-separated)")
        ->type_name("NAMES")->delimiter(',');
    kit->add_option("--active-low", o->settings.activeLow,
                    "AVR and PIC kits: read a low pin as 1 on these inputs (names, comma-separated)")
        ->type_name("NAMES")->delimiter(',');
    kit->add_flag("--no-watchdog", o->noWatchdog,
                  "AVR and PIC kits: leave the watchdog off (it is on, reset every scan: 250 ms on AVR, "
                  "about 260 to 290 ms on PIC)");
    kit->add_flag("--no-peephole", o->noPeephole, "PIC kit: leave out the peephole pass over the code")->needs(pic);
    CLI::Option *modbus = kit->add_flag(
        "--modbus", o->settings.modbus,
        "AVR kit: a Modbus RTU slave on the chip's USART serving the program's map (docs/modbus.md)");
    // The parser itself rejects --modbus without --avr, which is why RunKit tests it only against
    // --fixed-c.
    modbus->needs(avr);
    kit->add_option("--slave", o->settings.slave, "AVR kit with --modbus: the slave address (1)")
        ->check(CLI::Range(1, 247))->needs(modbus);
    // Depends on --avr too, by way of --modbus.
    kit->add_option("--modbus-baud", o->settings.modbusBaud,
                    "AVR kit with --modbus: the line's baud rate (BAUD= of the project, or 9600)")
        ->check(CLI::Range(300, 1000000))->needs(modbus);
    kit->add_flag("--fixed-c", o->settings.fixedC,
                  "Build on varnel_compiler's own C file instead of the firmware back end's (no "
                  "peripherals; on AVR no images, no watchdog)");
    kit->add_flag("--force", o->force,
                  "Replace files in DIR that varnel kit did not write, or that were changed since");
    kit->callback([o, &status] {
        // Tests for empty text, so `--host ""` counts as no folder. Both throws are CLI11 parse
        // errors and leave the parse as its own errors do.
        if (o->hostDir.empty() && o->avrDir.empty() && o->picDir.empty())
            throw CLI::RequiredError("--host DIR, --avr DIR or --pic DIR");
        // A host folder means no chip kit, since they exclude each other. --modbus and
        // --no-peephole are not listed because their needs() rules already stop them.
        if (o->hostDir.size() && (o->noWatchdog || o->settings.pullups || o->settings.pullup.size() ||
                                  o->settings.activeLow.size()))
            throw CLI::ValidationError("--no-watchdog, --pullups, --pullup and --active-low", "need --avr or --pic");
        // A failed kit does not throw: the parse ends normally and only status tells the caller.
        status = RunKit(*o);
    });
}
