// Behaviour of the basic elements: each program of the table runs for the listed cycles
// and must set its outputs as the rungs say.
#include "behaviour.h"

#include <filesystem>
#include <gtest/gtest.h>

// The programs. Every rung line of a project starts at the left margin; element lines are
// indented for reading only.
static const BehaviourProgram BasicPrograms[] = {
    {"contacts in series conduct only when all are closed",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    CONTACTS Xb 0
    CONTACTS Xc 0
    COIL Ya 0 0 0
END
)",
     {"Xa", "Xb", "Xc"}, {"Ya"},
     {{"000", "0"}, {"111", "1"}, {"011", "0"}, {"101", "0"}, {"110", "0"}, {"111", "1"}}},

    {"two parallel branches conduct when either does",
     R"(PROGRAM
RUNG
    PARALLEL
        CONTACTS Xa 0
        CONTACTS Xb 0
    END
    COIL Ya 0 0 0
END
)",
     {"Xa", "Xb"}, {"Ya"},
     {{"00", "0"}, {"10", "1"}, {"01", "1"}, {"11", "1"}, {"00", "0"}}},

    {"three parallel branches conduct when any does",
     R"(PROGRAM
RUNG
    PARALLEL
        CONTACTS Xa 0
        CONTACTS Xb 0
        CONTACTS Xc 0
    END
    COIL Ya 0 0 0
END
)",
     {"Xa", "Xb", "Xc"}, {"Ya"},
     {{"000", "0"}, {"100", "1"}, {"010", "1"}, {"001", "1"}, {"000", "0"}}},

    // Yb = Xa and (Xb or Xc), inside the first branch; Ya = Yb or Xd.
    {"a parallel inside a series inside a parallel",
     R"(PROGRAM
RUNG
    PARALLEL
        SERIES
            CONTACTS Xa 0
            PARALLEL
                CONTACTS Xb 0
                CONTACTS Xc 0
            END
            COIL Yb 0 0 0
        END
        CONTACTS Xd 0
    END
    COIL Ya 0 0 0
END
)",
     {"Xa", "Xb", "Xc", "Xd"}, {"Ya", "Yb"},
     {{"0000", "00"}, {"1000", "00"}, {"1100", "11"}, {"1010", "11"}, {"0110", "00"},
      {"0001", "10"}, {"1001", "10"}, {"1111", "11"}, {"0111", "10"}}},

    {"a negated contact conducts while its bit is false",
     R"(PROGRAM
RUNG
    CONTACTS Xa 1
    CONTACTS Xb 0
    COIL Ya 0 0 0
END
)",
     {"Xa", "Xb"}, {"Ya"},
     {{"00", "0"}, {"01", "1"}, {"11", "0"}, {"10", "0"}, {"01", "1"}}},

    // Coils in series all see the rung's power; negated wins over set-only.
    {"plain and negated coils follow the power every cycle",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    COIL Ya 0 0 0
    COIL Yb 1 0 0
    COIL Yc 1 1 0
END
)",
     {"Xa"}, {"Ya", "Yb", "Yc"},
     {{"0", "011"}, {"1", "100"}, {"1", "100"}, {"0", "011"}}},

    // Start/stop latches on a relay and on an output; stop is the later rung, so it wins
    // when both are pressed. Yboth has set-only and reset-only flags: set-only counts.
    {"set-only and reset-only coils latch",
     R"(PROGRAM
RUNG
    CONTACTS Xstart 0
    COIL Rrun 0 1 0
END
RUNG
    CONTACTS Xstop 0
    COIL Rrun 0 0 1
END
RUNG
    CONTACTS Rrun 0
    COIL Yrun 0 0 0
END
RUNG
    CONTACTS Xstart 0
    COIL Ylatch 0 1 0
END
RUNG
    CONTACTS Xstop 0
    COIL Ylatch 0 0 1
END
RUNG
    CONTACTS Xstart 0
    COIL Yboth 0 1 1
END
)",
     {"Xstart", "Xstop"}, {"Yrun", "Ylatch", "Yboth"},
     {{"00", "000"}, {"10", "111"}, {"00", "111"}, {"00", "111"}, {"01", "001"},
      {"00", "001"}, {"11", "001"}, {"10", "111"}, {"11", "001"}}},

    // Rmid and Ya are read by later rungs in the same cycle, Rmid by an earlier rung only
    // in the next cycle. A lone comment rung compiles to nothing.
    {"a coil is seen by later rungs at once and by earlier rungs a cycle later",
     R"(PROGRAM
RUNG
    COMMENT relays and outputs read back
END
RUNG
    CONTACTS Rmid 0
    COIL Yprev 0 0 0
END
RUNG
    CONTACTS Xa 0
    COIL Rmid 0 0 0
END
RUNG
    CONTACTS Rmid 0
    COIL Ya 0 0 0
END
RUNG
    CONTACTS Ya 0
    COIL Yb 0 0 0
END
)",
     {"Xa"}, {"Ya", "Yb", "Yprev"},
     {{"0", "000"}, {"1", "110"}, {"1", "111"}, {"0", "001"}, {"0", "000"}}},

    // Xm off turns off the rungs up to and including the next master relay; Yin2's negated
    // coil shows its rung unpowered. Xn off leaves the last zone open at the end of the
    // cycle, which must not reach Yfirst in the next cycle.
    {"master relays turn off the rungs of their zone for one cycle",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    COIL Yfirst 0 0 0
END
RUNG
    CONTACTS Xm 0
    MASTER_RELAY
END
RUNG
    CONTACTS Xa 0
    COIL Yin1 0 0 0
END
RUNG
    COIL Yin2 1 0 0
END
RUNG
    MASTER_RELAY
END
RUNG
    CONTACTS Xa 0
    COIL Yafter 0 0 0
END
RUNG
    CONTACTS Xn 0
    MASTER_RELAY
END
RUNG
    COIL Ylast 0 0 0
END
)",
     {"Xa", "Xm", "Xn"}, {"Yfirst", "Yin1", "Yin2", "Yafter", "Ylast"},
     {{"111", "11011"}, {"101", "10111"}, {"100", "10110"}, {"110", "11010"},
      {"010", "00000"}, {"000", "00100"}, {"111", "11011"}}},

    // Each one-shot keeps its own previous input: Yb (OSR on Xb) is independent of Xa's.
    {"one-shots pulse for one cycle on an edge",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    OSR
    COIL Yrise 0 0 0
END
RUNG
    CONTACTS Xa 0
    OSF
    COIL Yfall 0 0 0
END
RUNG
    CONTACTS Xb 0
    OSR
    COIL Yb 0 0 0
END
)",
     {"Xa", "Xb"}, {"Yrise", "Yfall", "Yb"},
     {{"00", "000"}, {"10", "100"}, {"11", "001"}, {"11", "000"}, {"01", "010"},
      {"00", "000"}, {"00", "000"}, {"10", "100"}, {"00", "010"}, {"10", "100"}}},

    // OPEN is shown by negated coils, which turn on when their rung is unpowered.
    {"short passes the power and open cuts it",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    SHORT
    COIL Ya 0 0 0
END
RUNG
    PARALLEL
        CONTACTS Xa 0
        OPEN
    END
    COIL Yb 0 0 0
END
RUNG
    PARALLEL
        CONTACTS Xa 0
        SHORT
    END
    COIL Yc 0 0 0
END
RUNG
    CONTACTS Xa 0
    OPEN
    COIL Yd 1 0 0
END
)",
     {"Xa"}, {"Ya", "Yb", "Yc", "Yd"},
     {{"0", "0011"}, {"1", "1111"}, {"0", "0011"}}},

    {"an empty series conducts and an empty parallel does not",
     R"(PROGRAM
RUNG
    CONTACTS Xa 0
    PARALLEL
        SERIES
        END
    END
    COIL Ya 0 0 0
END
RUNG
    PARALLEL
    END
    COIL Yb 1 0 0
END
)",
     {"Xa"}, {"Ya", "Yb"},
     {{"0", "01"}, {"1", "11"}, {"0", "01"}}},
};

TEST(Behaviour, BasicElements) {
    for (const BehaviourProgram &p : BasicPrograms) {
        SCOPED_TRACE(p.title);
        EXPECT_TRUE(RunsAsExpected(p));
    }
}

// The runner itself must notice a wrong output and name the cycle and the bit.
TEST(Behaviour, RunnerReportsTheFirstWrongCycle) {
    BehaviourProgram p{"a contact", "PROGRAM\nRUNG\n    CONTACTS Xa 0\n    COIL Ya 0 0 0\nEND\n",
                       {"Xa"}, {"Ya"}, {{"0", "0"}, {"1", "0"}, {"0", "1"}}};
    ::testing::AssertionResult r = RunsAsExpected(p);
    ASSERT_FALSE(r);
    std::string message = r.message();
    EXPECT_NE(message.find("cycle 2 (Xa=1): Ya expected 0, got 1"), std::string::npos)
        << message;
    size_t dir = message.find("(in /tmp/");  // a failing run keeps its folder; drop it
    if (dir != std::string::npos)
        std::filesystem::remove_all(message.substr(dir + 4, message.find(')', dir) - dir - 4));
}
