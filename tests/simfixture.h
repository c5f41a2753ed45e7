// A project's text loaded, compiled and built into the simulator's program, for the tests
// that parse stimuli or run expectations against one small program.
#pragma once

#include "testutil.h"

#include "sim/sim.h"
#include "tool/project.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

struct SimFixture {
    ToolProject project;  // holds the compilation the program was built from
    SimProgram program;
    explicit SimFixture(const std::string &text) {
        TestFolder dir;
        WriteFile(dir / "p.ld", text);
        FILE *quiet = fopen("/dev/null", "w");
        bool ok = LoadToolProject(dir / "p.ld", project, quiet) && GenerateToolCode(project, quiet);
        fclose(quiet);
        std::string error;
        if (!ok || !BuildSimProgram(*project.c, SimOptions{}, &program, &error)) ADD_FAILURE() << "no program";
    }
};
