// The PIC16 back end's pure parts without gpsim: the peephole pass over assembly lines (a
// jump to the next instruction goes with its page selection, never one under a skip) and the
// count of flash words gpasm gives assembly text. The code they are part of runs in gpsim
// in tests/pic.
#include "backend/pic16.h"

#include <gtest/gtest.h>

namespace {

struct PeepholeCase {
    const char *title;
    std::vector<std::string> lines, after;
    int32_t pageWords, saved;
};

TEST(Pic16, ThePeepholePassDropsAJumpToTheNextInstructionOnly) {
    const std::vector<std::string> underSkip = {"    btfss U_b_Xa", "    goto L1", "L1:", "    nop"};
    const std::vector<std::string> selectedUnderSkip = {"    btfsc U_b_Xa", "    pagesel L1", "    goto L1", "L1:"};
    const std::vector<std::string> elsewhere = {"    pagesel L2", "    goto L2", "L1:", "    nop", "L2:"};
    const PeepholeCase cases[] = {
        {"with its page selection of two words", {"    bsf U_b_Ya", "    pagesel L1", "    goto L1", "L1:", "    nop"},
         {"    bsf U_b_Ya", "L1:", "    nop"}, 2, 3},
        {"on a chip of one page", {"    goto L1", "L1:"}, {"L1:"}, 0, 1},
        {"a selection of another label stays", {"    pagesel L0", "    goto L1", "L1:"}, {"    pagesel L0", "L1:"}, 2, 1},
        {"under a skip", underSkip, underSkip, 2, 0},
        {"its selection under a skip", selectedUnderSkip, selectedUnderSkip, 2, 0},
        {"to a later label", elsewhere, elsewhere, 2, 0},
    };
    for (const PeepholeCase &c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<std::string> lines = c.lines;
        EXPECT_EQ(c.saved, PeepholePic(lines, c.pageWords));
        EXPECT_EQ(c.after, lines);
    }
}

TEST(Pic16, FlashWordsAreCountedAsGpasmCountsThem) {
    const std::string text = "; a comment\n"
                             "Start:\n"
                             "    movlw 0x01 ; one word\n"
                             "Loop: decfsz PlcCount, F\n"
                             "    banksel TRISB\n"
                             "    pagesel Loop\n"
                             "    goto Loop\n"
                             "    org 0x0004\n"
                             "    retlw 0\n";
    EXPECT_EQ(1 + 1 + 2 + 0 + 1 + 1, PicAsmWords(text, 0));  // movlw decfsz banksel goto retlw
    EXPECT_EQ(1 + 1 + 2 + 2 + 1 + 1, PicAsmWords(text, 2));
}

}  // namespace
