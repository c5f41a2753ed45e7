// The leaves of a program and the names their operands use, from the element-kind table.
#include "check/uses.h"

#include <cstring>
#include <string>

// Recurses through series and parallel circuits alike and appends only what is neither, so the
// nesting is lost and a leaf keeps just its rung. The one cursor is passed by reference through
// every level and rung, so place lookups follow the order of the walk.
static void CollectLeaves(const Compilation &c, PlaceCursor &cursor, int rung, int32_t kind,
                          const void *record, std::vector<LeafRef> &out) {
    if (kind == EK_SERIES || kind == EK_PARALLEL) {
        const Circuit *circuit = static_cast<const Circuit *>(record);
        for (int i = 0; i < circuit->slots.size(); i++)
            CollectLeaves(c, cursor, rung, circuit->slots[i].kind, circuit->slots[i].element, out);
        return;
    }
    out.push_back({rung, ElementKind(kind), static_cast<const LeafElement *>(record),
                   &PlaceInOrder(c.places, cursor, record)});
}

std::vector<LeafRef> ProgramLeaves(const Compilation &c) {
    std::vector<LeafRef> out;
    PlaceCursor cursor;  // the leaves come in the order the reader read them
    // A rung's top record is itself a circuit, so it enters the recursion as a series.
    for (int i = 0; i < c.prog.numRungs; i++) CollectLeaves(c, cursor, i, EK_SERIES, c.prog.rungs[i], out);
    return out;
}

// The stages of a shift register: the first is only read, every other one written (and read
// by the next shift).
static void StageUses(Compilation &c, const LeafRef &leaf, const char *base, int32_t stages,
                      SourcePlace place, std::vector<NameUse> &out) {
    std::string name = base;
    for (int32_t i = 0; i < stages; i++) {
        // Cuts off the previous stage's number: with base R, R0 goes back to R before 1 is added,
        // where plain appending would give R01.
        name.resize(strlen(base));
        name += std::to_string(i);
        out.push_back({InternName(c.code.names, name), OV_INT, i == 0 ? OU_READ : OU_READ_WRITE, 0,
                       IsInputName(base) || IsOutputName(base), &leaf, place});
    }
}

std::vector<NameUse> NameUses(Compilation &c, const std::vector<LeafRef> &leaves) {
    std::vector<NameUse> out;
    out.reserve(leaves.size() * 2);
    // Taken by reference because each use keeps the leaf's address: the uses hold only while the
    // caller's vector lives and is not reallocated.
    for (const LeafRef &leaf : leaves) {
        const ElementKindInfo *info = KindInfo(leaf.kind);
        if (!info) continue;
        for (int i = 0; i < OperandCount(*info); i++) {
            const OperandRole &role = info->operands[i];
            if (role.form != OF_NAME && role.form != OF_NAME_OR_CONST) continue;
            const char *name = OperandText(*leaf.leaf, role);
            // A number is skipped only where the operand may be a constant.
            if (!name[0] || (role.form == OF_NAME_OR_CONST && IsNumber(name))) continue;
            SourcePlace place = leaf.place->operands[i];
            // The stage count is the operand after the name; a count of 3 yields stages 0 to 2,
            // and zero or less yields no use.
            if (role.ioRule == IOR_STAGES)
                StageUses(c, leaf, name, OperandNumber(*leaf.leaf, info->operands[i + 1]), place, out);
            else
                out.push_back({InternName(c.code.names, name), role.value, role.use, int8_t(i),
                               IsInputName(name) || IsOutputName(name), &leaf, place});
        }
    }
    return out;
}
