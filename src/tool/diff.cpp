// Line differences. The lines are numbered by their text first, so the search compares
// integers, and the lines only one text holds are left out of it. The search finds the middle snake of the shortest edit script from both ends at
// once and recurses on the two halves around it, after taking off the lines the two ends have
// in common; the matched lines are collected in order, and the runs between them are the
// changes.
#include "tool/diff.h"

#include <algorithm>
#include <unordered_map>

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        end = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(start, end - start));
        start = end;
    }
    return lines;
}

namespace {

struct Search {
    std::vector<int32_t> a, b;                        // the lines' numbers
    std::vector<std::pair<int32_t, int32_t>> matches;  // matched lines (index in a, in b), in order
    std::vector<int32_t> forward, backward;            // furthest x by diagonal, offset by `middle`
};

struct Snake {
    int32_t x, y, u, v;  // the diagonal run from (x, y) to (u, v), relative to the halves' start
};

// The middle snake of a[a0, a0 + n) against b[b0, b0 + m), both non-empty: where the forward
// search from the start and the backward one from the end first overlap.
Snake MiddleSnake(Search &s, int32_t a0, int32_t n, int32_t b0, int32_t m) {
    int32_t delta = n - m, max = (n + m + 1) / 2, middle = max + 1;
    bool odd = (delta & 1) != 0;
    s.forward.assign(size_t(2 * middle + 1), 0);
    s.backward.assign(size_t(2 * middle + 1), 0);
    int32_t *vf = s.forward.data() + middle, *vb = s.backward.data() + middle;
    for (int32_t d = 0; d <= max; d++) {
        for (int32_t k = -d; k <= d; k += 2) {
            int32_t x = k == -d || (k != d && vf[k - 1] < vf[k + 1]) ? vf[k + 1] : vf[k - 1] + 1;
            int32_t y = x - k, x0 = x, y0 = y;
            while (x < n && y < m && s.a[size_t(a0 + x)] == s.b[size_t(b0 + y)]) x++, y++;
            vf[k] = x;
            int32_t kr = delta - k;  // the same diagonal in the backward search
            if (odd && kr >= -(d - 1) && kr <= d - 1 && x + vb[kr] >= n) return {x0, y0, x, y};
        }
        for (int32_t kr = -d; kr <= d; kr += 2) {
            int32_t x = kr == -d || (kr != d && vb[kr - 1] < vb[kr + 1]) ? vb[kr + 1] : vb[kr - 1] + 1;
            int32_t y = x - kr, x0 = x, y0 = y;
            while (x < n && y < m && s.a[size_t(a0 + n - 1 - x)] == s.b[size_t(b0 + m - 1 - y)]) x++, y++;
            vb[kr] = x;
            int32_t k = delta - kr;
            if (!odd && k >= -d && k <= d && vf[k] + x >= n) return {n - x, m - y, n - x0, m - y0};
        }
    }
    return {0, 0, 0, 0};  // not reached: the searches meet by d = max
}

void Compare(Search &s, int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
    while (a0 < a1 && b0 < b1 && s.a[size_t(a0)] == s.b[size_t(b0)]) s.matches.push_back({a0++, b0++});
    std::vector<std::pair<int32_t, int32_t>> tail;
    while (a0 < a1 && b0 < b1 && s.a[size_t(a1 - 1)] == s.b[size_t(b1 - 1)]) tail.push_back({--a1, --b1});
    if (a0 < a1 && b0 < b1) {
        // With the common ends taken off, the script is at least two edits long, so both
        // halves around the snake are smaller than the whole.
        Snake snake = MiddleSnake(s, a0, a1 - a0, b0, b1 - b0);
        Compare(s, a0, a0 + snake.x, b0, b0 + snake.y);
        for (int32_t i = 0; i < snake.u - snake.x; i++) s.matches.push_back({a0 + snake.x + i, b0 + snake.y + i});
        Compare(s, a0 + snake.u, a1, b0 + snake.v, b1);
    }
    s.matches.insert(s.matches.end(), tail.rbegin(), tail.rend());
}

}  // namespace

std::vector<LineChange> DiffLines(const std::vector<std::string> &a, const std::vector<std::string> &b) {
    // A line that only one text holds is in no common subsequence: it is left out of the
    // search, which then costs little for a file whose every line changed (re-indented).
    std::unordered_map<std::string, int32_t> numbers;
    std::vector<int32_t> na, nb;
    std::vector<uint8_t> in;  // by number: 1 in a, 2 in b
    for (const std::string &line : a) na.push_back(numbers.emplace(line, int32_t(numbers.size())).first->second);
    for (const std::string &line : b) nb.push_back(numbers.emplace(line, int32_t(numbers.size())).first->second);
    in.resize(numbers.size());
    for (int32_t n : na) in[size_t(n)] |= 1;
    for (int32_t n : nb) in[size_t(n)] |= 2;
    Search s;
    std::vector<int32_t> fromA, fromB;  // the original index of each line searched
    for (size_t i = 0; i < na.size(); i++)
        if (in[size_t(na[i])] == 3) s.a.push_back(na[i]), fromA.push_back(int32_t(i));
    for (size_t j = 0; j < nb.size(); j++)
        if (in[size_t(nb[j])] == 3) s.b.push_back(nb[j]), fromB.push_back(int32_t(j));
    Compare(s, 0, int32_t(s.a.size()), 0, int32_t(s.b.size()));
    for (auto &m : s.matches) m = {fromA[size_t(m.first)], fromB[size_t(m.second)]};
    s.matches.push_back({int32_t(a.size()), int32_t(b.size())});  // the end, as a match
    std::vector<LineChange> changes;
    int32_t i = 0, j = 0;
    for (const auto &m : s.matches) {
        if (m.first > i || m.second > j) changes.push_back({i, m.first - i, j, m.second - j});
        i = m.first + 1;
        j = m.second + 1;
    }
    return changes;
}

namespace {

void PutLine(std::string &out, char mark, const std::string &line) {
    out += mark;
    out += line;
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// "-l,s": a hunk's range, the line before it when it is empty, as diff writes it.
std::string Range(int32_t start, int32_t count) {
    return std::to_string(count ? start + 1 : start) + (count == 1 ? "" : "," + std::to_string(count));
}

}  // namespace

std::string UnifiedDiff(const std::string &before, const std::string &after, const std::string &oldName,
                        const std::string &newName, int32_t context) {
    std::vector<std::string> a = SplitLines(before), b = SplitLines(after);
    std::vector<LineChange> changes = DiffLines(a, b);
    if (changes.empty()) return "";
    std::string out = "--- " + oldName + "\n+++ " + newName + "\n";
    for (size_t first = 0; first < changes.size();) {
        // A hunk: the changes whose context touches, with context around them.
        size_t last = first;
        while (last + 1 < changes.size() &&
               changes[last + 1].oldStart - (changes[last].oldStart + changes[last].oldCount) <= 2 * context)
            last++;
        int32_t oldStart = std::max(changes[first].oldStart - context, int32_t(0));
        int32_t newStart = changes[first].newStart - (changes[first].oldStart - oldStart);
        int32_t oldEnd = std::min(changes[last].oldStart + changes[last].oldCount + context, int32_t(a.size()));
        int32_t newEnd = changes[last].newStart + changes[last].newCount + (oldEnd - changes[last].oldStart - changes[last].oldCount);
        out += "@@ -" + Range(oldStart, oldEnd - oldStart) + " +" + Range(newStart, newEnd - newStart) + " @@\n";
        int32_t i = oldStart;
        for (size_t c = first; c <= last; c++) {
            for (; i < changes[c].oldStart; i++) PutLine(out, ' ', a[size_t(i)]);
            for (int32_t k = 0; k < changes[c].oldCount; k++) PutLine(out, '-', a[size_t(i + k)]);
            for (int32_t k = 0; k < changes[c].newCount; k++) PutLine(out, '+', b[size_t(changes[c].newStart + k)]);
            i += changes[c].oldCount;
        }
        for (; i < oldEnd; i++) PutLine(out, ' ', a[size_t(i)]);
        first = last + 1;
    }
    return out;
}
