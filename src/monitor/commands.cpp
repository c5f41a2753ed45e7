// The monitor subcommand of varnel (src/monitor/monitor.h). Registered by the tool's main.
#include "monitor/monitor.h"
#include "tool/commands.h"

#include <CLI/CLI.hpp>

#include <memory>

// Each option is bound to one field of a shared MonitorOptions, so a field keeps its default when
// its option is left out. Parsing fills the fields and applies the range, needs and excludes
// rules; the callback then checks that a connection was named, runs the monitor and leaves its
// exit code in `status`.
void AddMonitorCommand(CLI::App &app, int &status) {
    // The callback runs during parsing, after this function has returned, so it holds the options
    // by shared ownership. `status` is captured by reference and must outlive the parse.
    auto o = std::make_shared<MonitorOptions>();
    CLI::App *cmd = app.add_subcommand(
        "monitor", "Watch a running controller over Modbus (TCP or RTU) by the project's address map: live "
                   "values, --set, --force, --release, --record");
    cmd->add_option("PROJECT.ld", o->project, "The ladder project file the controller runs")->required();
    CLI::Option *tcp = cmd->add_option("--tcp", o->tcp, "Modbus TCP: the controller at HOST:PORT")->type_name("HOST:PORT");
    CLI::Option *rtu = cmd->add_option("--rtu", o->rtu, "Modbus RTU: the serial device")->type_name("DEVICE");
    tcp->excludes(rtu);
    cmd->add_option("--baud", o->baud, "RTU: the line's baud rate (9600)")->check(CLI::Range(300, 1000000))->needs(rtu);
    cmd->add_option("--slave", o->slave, "The slave (unit) address (1)")->check(CLI::Range(1, 247));
    cmd->add_option("--watch", o->watch, "Show only these names (comma-separated)")->type_name("A,B")->delimiter(',');
    cmd->add_option("--set", o->set, "Write NAME=V before the next scan, as a stimulus's setting")->type_name("NAME=V");
    cmd->add_option("--force", o->force, "Force NAME to V until it is released")->type_name("NAME=V");
    cmd->add_option("--release", o->release, "Release NAME's force, or every force (all)")->type_name("NAME|all");
    cmd->add_option("--record", o->record, "Write the samples into FILE.csv: the trace's form with a scan column")
        ->type_name("FILE.csv");
    cmd->add_flag("--once", o->once, "Print one snapshot and exit");
    cmd->add_option("--seconds", o->seconds, "Stop after S seconds (without it: at Ctrl-C)")->check(CLI::Range(0.0, 1e7));
    cmd->add_option("--interval", o->intervalMs, "Milliseconds between polls (200)")->check(CLI::Range(10, 60000));
    cmd->callback([o, &status] {
        // The excludes rule refuses both connections together but does not demand one, so neither
        // being given is caught here and thrown as a usage error.
        if (o->tcp.empty() && o->rtu.empty()) throw CLI::RequiredError("--tcp HOST:PORT or --rtu DEVICE");
        status = RunMonitor(*o);
    });
}
