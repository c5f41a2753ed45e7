// The check subcommands of varnel; registered by the tool's main.
#include "tool/commands.h"

#include <CLI/CLI.hpp>

void AddCheckCommands(CLI::App &, int &) {}
