// The draw subcommands of varnel; registered by the tool's main.
#include "tool/commands.h"

#include <CLI/CLI.hpp>

void AddDrawCommand(CLI::App &, int &) {}
