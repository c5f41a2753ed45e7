// The sim subcommands of varnel; registered by the tool's main.
#include "tool/commands.h"

#include <CLI/CLI.hpp>

void AddSimCommands(CLI::App &, int &) {}
