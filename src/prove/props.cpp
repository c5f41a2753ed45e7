// The property parser: a line is cut into tokens, then read by recursive descent with one
// function per level of precedence (-> lowest, then |, &, comparisons, + -, and the prefix
// operators), each checking its operands' types as it builds the node.
#include "prove/props.h"

#include "base/shown.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>

namespace {

// Operators and punctuation share TK_OP and are told apart by their text. TK_END closes each token
// list, even that of an empty line.
enum TokKind : uint8_t { TK_END, TK_NAME, TK_NUMBER, TK_OP };

struct Token {
    TokKind kind;
    std::string text;
    // Counted in bytes, so a tab or one byte of a multi-byte character moves it on by one.
    int32_t column;  // from 1
};

// Thrown inside the parser, caught once per file.
struct PropFailure {
    PropError error;
};

// The throw leaves all levels of the descent at once, so no parsing function has to check or pass
// on a failed result. Only ParseProps catches it, so parsing must stay inside its try block.
[[noreturn]] void Fail(int32_t line, int32_t column, const std::string &message) {
    throw PropFailure{{line, column, message}};
}

// The operators, longest first so "->" is not read as "-".
const char *const Operators[] = {"->", "==", "!=", "<=", ">=", "<", ">", "!", "&", "|",
                                 "+", "-", "(", ")", ":"};

// The cast to uint8_t matters: the ctype functions are undefined for negative values other than
// EOF, which a plain char above 127 can become.
bool IsNameStart(char ch) { return isalpha(uint8_t(ch)) || ch == '_'; }
bool IsNameChar(char ch) { return isalnum(uint8_t(ch)) || ch == '_'; }

// Cuts one line into tokens and fails on the first character that starts none. In "a->b # x" it
// yields a, ->, b and TK_END, since a # drops the rest of the line.
std::vector<Token> Tokenize(const std::string &line, int32_t lineNo) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        char ch = line[i];
        int32_t column = int32_t(i) + 1;
        if (ch == ' ' || ch == '\t') {
            i++;
        } else if (ch == '#') {
            break;
        } else if (IsNameStart(ch)) {
            size_t start = i;
            while (i < line.size() && IsNameChar(line[i])) i++;
            tokens.push_back({TK_NAME, line.substr(start, i - start), column});
        } else if (isdigit(uint8_t(ch))) {
            // Letters are taken along with the digits, so "12ab" is one token that NumberOf
            // rejects as a whole, not the number 12 followed by a name.
            size_t start = i;
            while (i < line.size() && isalnum(uint8_t(line[i]))) i++;
            tokens.push_back({TK_NUMBER, line.substr(start, i - start), column});
        } else {
            const char *op = nullptr;
            // The first match wins, so the order of Operators decides. A candidate longer than the
            // rest of the line simply compares unequal.
            for (const char *candidate : Operators)
                if (line.compare(i, strlen(candidate), candidate) == 0) {
                    op = candidate;
                    break;
                }
            if (!op) {
                Fail(lineNo, column, "unexpected character '" + ShownText(std::string(1, ch)) + "'");
            }
            tokens.push_back({TK_OP, op, column});
            i += strlen(op);
        }
    }
    // The list is never empty because of this token: Peek and Next rely on it to have a last
    // element, and ParseProps takes a list of size 1 as a line without content. Its column is one
    // past the line's last byte.
    tokens.push_back({TK_END, "", int32_t(line.size()) + 1});
    return tokens;
}

// These words can name neither a property nor a variable in an expression. That keeps "-> within"
// unambiguous, as within can never be the start of an operand.
const char *const Keywords[] = {"never", "always", "assume", "within", "prev", "rise", "fall", "true", "false"};

bool IsKeyword(const std::string &word) {
    return std::find_if(std::begin(Keywords), std::end(Keywords),
                        [&](const char *k) { return word == k; }) != std::end(Keywords);
}

// The binary operators of each level, and the node each makes.
struct BinaryOp {
    const char *text;
    PropExprKind kind;
};
// Match compares whole tokens, so "<" standing before "<=" does no harm here, unlike in Operators.
const BinaryOp Comparisons[] = {{"==", PE_EQ}, {"!=", PE_NE}, {"<", PE_LT},
                                {"<=", PE_LE}, {">", PE_GT},  {">=", PE_GE}};
const BinaryOp Sums[] = {{"+", PE_ADD}, {"-", PE_SUB}};

// Parses one line and is then thrown away. Nodes go straight into the file's shared list, while
// the finished PropLine is returned for the caller to append. Each parsing function starts at the
// current token, leaves at_ on the first token it did not use, and returns the index of its root
// node.
class LineParser {
public:
    LineParser(PropFile &file, const SimProgram &program, int32_t lineNo, std::vector<Token> tokens)
        : file_(file), program_(program), line_(lineNo), tokens_(std::move(tokens)), firstNode_(file.nodes.size()) {}

    // Reads the keyword first, as it decides the rest: an assumption has no name, a property has a
    // name and a colon, and only an always line may go on to a response.
    PropLine ParseLine() {
        const Token &keyword = Peek();
        PropLine p = {};
        p.line = line_;
        p.column = keyword.column;
        if (IsWord("assume")) {
            Next();
            p.kind = PK_ASSUME;
            p.expr = ParseBoolean("an assumption");
        } else if (IsWord("never") || IsWord("always")) {
            // The kind is taken before Next, but keyword would stay valid anyway: it refers into
            // tokens_, which does not change during parsing.
            p.kind = keyword.text == "never" ? PK_NEVER : PK_ALWAYS;
            Next();
            p.name = ParsePropName();
            Expect(":", "after the property's name");
            p.expr = ParseBoolean("a property");
            // ParseImplies consumes every other "->", so one left over here is followed by within.
            // In "a -> b -> within 3: c" the condition is a -> b and the response is c.
            if (IsOp("->") && p.kind == PK_NEVER)
                Fail(line_, Peek().column, "'-> within' makes a response, which takes 'always': write 'always " + p.name + ": ...'");
            if (IsOp("->")) ParseResponse(p);
        } else {
            Fail(line_, keyword.column, "expected 'never', 'always' or 'assume' at the start of the line");
        }
        // Catches whatever the grammar left unread, such as a second operand without an operator,
        // a stray ")", or a "-> within" after an assumption or after a response.
        if (Peek().kind != TK_END) Fail(line_, Peek().column, "unexpected '" + Peek().text + "' after the expression");
        return p;
    }

private:
    PropFile &file_;
    const SimProgram &program_;
    int32_t line_;
    std::vector<Token> tokens_;
    size_t at_ = 0;
    int32_t depth_ = 0;
    // Subtracted from the list's size in Add, so the node limit counts this line alone and not the
    // lines before it.
    size_t firstNode_;  // the first node of this line

    // The index is clamped to the last token, so looking or stepping past the end keeps giving
    // TK_END instead of reading outside the vector.
    const Token &Peek(size_t ahead = 0) const { return tokens_[std::min(at_ + ahead, tokens_.size() - 1)]; }
    const Token &Next() { return tokens_[std::min(at_++, tokens_.size() - 1)]; }
    bool IsOp(const char *op, size_t ahead = 0) const { return Peek(ahead).kind == TK_OP && Peek(ahead).text == op; }
    bool IsWord(const char *word, size_t ahead = 0) const {
        return Peek(ahead).kind == TK_NAME && Peek(ahead).text == word;
    }
    void Expect(const char *op, const char *where) {
        if (!IsOp(op)) Fail(line_, Peek().column, std::string("expected '") + op + "' " + where);
        Next();
    }

    // Names are unique across the file. Assumptions are in props too, but their empty name can
    // never equal a token's text.
    std::string ParsePropName() {
        const Token &t = Peek();
        if (t.kind != TK_NAME || IsKeyword(t.text)) Fail(line_, t.column, "expected the property's name");
        if (t.text.size() > PROP_MAX_NAME)
            Fail(line_, t.column, "the property's name is too long: at most " + std::to_string(PROP_MAX_NAME) + " characters");
        for (const PropLine &other : file_.props)
            if (other.name == t.text)
                Fail(line_, t.column, "a property named '" + t.text + "' is already on line " + std::to_string(other.line));
        Next();
        return t.text;
    }

    // "-> within N: EXPR" after an always line's condition.
    void ParseResponse(PropLine &p) {
        Next();
        if (!IsWord("within")) Fail(line_, Peek().column, "expected 'within N:' after '->' of a response");
        Next();
        const Token &n = Peek();
        // A token that is not a number becomes -1, so the range check below reports both a missing
        // and an oversized count with the same message.
        int64_t within = n.kind == TK_NUMBER ? NumberOf(n) : -1;
        if (within < 0 || within > PROP_MAX_WITHIN)
            Fail(line_, n.column, "expected the number of scans, 0 to " + std::to_string(PROP_MAX_WITHIN) + ", after 'within'");
        Next();
        Expect(":", "after the number of scans");
        // Replaces the PK_ALWAYS set by ParseLine. The condition already in expr stays; only
        // response and within are added.
        p.kind = PK_RESPONSE;
        p.within = int32_t(within);
        p.response = ParseBoolean("a response");
    }

    // The length test comes before the conversion: ten digits, at most 9999999999, fit in 64 bits,
    // so stoll cannot throw for overflow. The limit is then tested on the value. A minus sign is
    // no part of the token: -5 is a PE_NEG node over 5.
    int64_t NumberOf(const Token &t) {
        if (t.text.size() > 10 || !std::all_of(t.text.begin(), t.text.end(), [](char ch) { return isdigit(uint8_t(ch)); }))
            Fail(line_, t.column, "'" + t.text + "' is not a number from 0 to 2147483647");
        int64_t v = std::stoll(t.text);
        if (v > 2147483647) Fail(line_, t.column, "'" + t.text + "' is not a number from 0 to 2147483647");
        return v;
    }

    // Returns an index, not a reference, because a later push_back may move the nodes. Operands
    // are added before their operator, so a child's index is always lower than its parent's and
    // the tree has no cycles.
    int32_t Add(PropExpr e, int32_t column) {
        if (file_.nodes.size() - firstNode_ >= size_t(PROP_MAX_NODES))
            Fail(line_, column, "the expression is too long: at most " + std::to_string(PROP_MAX_NODES) + " terms a line");
        file_.nodes.push_back(std::move(e));
        return int32_t(file_.nodes.size() - 1);
    }
    bool IsBool(int32_t node) const { return file_.nodes[size_t(node)].isBool; }

    // Checks an operand's type and words the error from it. For "!Level" with an integer Level,
    // wantBool is true and the message reads "'Level' is an integer, but '!' takes a condition".
    // An operand that is not a plain variable is called "this".
    void Need(int32_t node, bool wantBool, int32_t column, const std::string &what) {
        if (IsBool(node) == wantBool) return;
        const PropExpr &e = file_.nodes[size_t(node)];
        std::string subject = e.kind == PE_BIT || e.kind == PE_INT ? "'" + e.name + "'" : "this";
        Fail(line_, column, subject + (wantBool ? " is an integer, but " : " is a bit, but ") + what +
                                (wantBool ? " takes a condition" : " takes an integer"));
    }

    int32_t ParseBoolean(const char *what) {
        int32_t column = Peek().column;
        int32_t e = ParseImplies();
        Need(e, true, column, what);
        return e;
    }

    // Nesting is bounded, so a hostile line cannot exhaust the stack.
    struct Nest {
        LineParser &p;
        Nest(LineParser &parser, int32_t column) : p(parser) {
            // Both ParseImplies and ParseUnary hold a Nest, so one pair of parentheses costs two
            // levels. A lone name uses 2 and a name inside 31 pairs uses 2 + 62 = 64, the limit.
            // When this throws, the destructor does not run, but the parser is abandoned then.
            if (++p.depth_ > PROP_MAX_DEPTH)
                Fail(p.line_, column, "the expression is nested too deep: at most " + std::to_string(PROP_MAX_DEPTH) + " levels");
        }
        ~Nest() { p.depth_--; }
    };

    // Also builds the one-operand nodes, which pass -1 for b; the tree walks below take a negative
    // index as no operand.
    int32_t Binary(PropExprKind kind, bool isBool, int32_t a, int32_t b, int32_t column) {
        PropExpr e = {};
        e.kind = kind;
        e.isBool = isBool;
        e.a = a;
        e.b = b;
        return Add(e, column);
    }

    // a -> b, right to left; "-> within" is left to the line's parser.
    int32_t ParseImplies() {
        Nest nest(*this, Peek().column);
        int32_t column = Peek().column;
        int32_t a = ParseOr();
        if (!IsOp("->") || IsWord("within", 1)) return a;
        int32_t opColumn = Next().column;
        Need(a, true, column, "'->'");
        int32_t bColumn = Peek().column;
        int32_t b = ParseImplies();
        Need(b, true, bColumn, "'->'");
        return Binary(PE_IMPLIES, true, a, b, opColumn);
    }

    // The shared loop of | and &, with the next tighter level passed as operand. It groups to the
    // left: a & b & c becomes (a & b) & c. Without an operator the operand is returned untouched,
    // whatever its type.
    int32_t ParseLogical(const char *op, PropExprKind kind, int32_t (LineParser::*operand)()) {
        int32_t column = Peek().column;
        int32_t a = (this->*operand)();
        while (IsOp(op)) {
            int32_t opColumn = Next().column;
            Need(a, true, column, std::string("'") + op + "'");
            int32_t bColumn = Peek().column;
            int32_t b = (this->*operand)();
            Need(b, true, bColumn, std::string("'") + op + "'");
            a = Binary(kind, true, a, b, opColumn);
        }
        return a;
    }
    int32_t ParseOr() { return ParseLogical("|", PE_OR, &LineParser::ParseAnd); }
    int32_t ParseAnd() { return ParseLogical("&", PE_AND, &LineParser::ParseComparison); }

    const BinaryOp *Match(const BinaryOp *ops, size_t count) const {
        for (size_t i = 0; i < count; i++)
            if (IsOp(ops[i].text)) return &ops[i];
        return nullptr;
    }

    // Takes at most one comparison. == and != accept two bits or two integers; the ordering
    // operators accept integers only.
    int32_t ParseComparison() {
        int32_t column = Peek().column;
        int32_t a = ParseSum();
        const BinaryOp *op = Match(Comparisons, std::size(Comparisons));
        if (!op) return a;
        int32_t opColumn = Next().column;
        int32_t bColumn = Peek().column;
        int32_t b = ParseSum();
        bool equality = op->kind == PE_EQ || op->kind == PE_NE;
        if (equality && IsBool(a) != IsBool(b))
            Fail(line_, opColumn, std::string("'") + op->text + "' compares a bit with an integer: compare bits with bits, integers with integers");
        if (!equality) {
            Need(a, false, column, std::string("'") + op->text + "'");
            Need(b, false, bColumn, std::string("'") + op->text + "'");
        }
        // Tested here to give a helpful message. A comparison in parentheses is an ordinary bit,
        // so (x < y) == b is accepted for a bit b.
        if (Match(Comparisons, std::size(Comparisons)))
            Fail(line_, Peek().column, "comparisons do not chain: write 'a < b & b < c'");
        return Binary(op->kind, true, a, b, opColumn);
    }

    // Groups to the left, so x - y - z is (x - y) - z. Grouping to the right would change the
    // result.
    int32_t ParseSum() {
        int32_t column = Peek().column;
        int32_t a = ParseUnary();
        while (const BinaryOp *op = Match(Sums, std::size(Sums))) {
            int32_t opColumn = Next().column;
            Need(a, false, column, std::string("'") + op->text + "'");
            int32_t bColumn = Peek().column;
            int32_t b = ParseUnary();
            Need(b, false, bColumn, std::string("'") + op->text + "'");
            a = Binary(op->kind, false, a, b, opColumn);
        }
        return a;
    }

    // A prefix operator takes only the operand right behind it: "!Level < 5" fails because ! is
    // applied to Level, and has to be written "!(Level < 5)".
    int32_t ParseUnary() {
        Nest nest(*this, Peek().column);
        if (IsOp("!") || IsOp("-")) {
            bool isNot = Peek().text == "!";
            int32_t column = Next().column;
            int32_t operandColumn = Peek().column;
            int32_t a = ParseUnary();
            Need(a, isNot, operandColumn, isNot ? "'!'" : "'-'");
            return Binary(isNot ? PE_NOT : PE_NEG, isNot, a, -1, column);
        }
        return ParsePrimary();
    }

    // The operand may be any full expression, since the parentheses delimit it. prev keeps its
    // operand's type, so it works on integers too; rise and fall need a bit, and IsBool(a) is
    // therefore true for them.
    int32_t ParseCall(PropExprKind kind, int32_t column) {
        Next();
        Expect("(", "after the function's name");
        int32_t operandColumn = Peek().column;
        int32_t a = ParseImplies();
        Expect(")", "to close the function's operand");
        if (kind != PE_PREV) Need(a, true, operandColumn, kind == PE_RISE ? "rise()" : "fall()");
        return Binary(kind, IsBool(a), a, -1, column);
    }

    int32_t ParsePrimary() {
        const Token t = Peek();
        if (t.kind == TK_NUMBER) {
            Next();
            PropExpr e = {};
            e.kind = PE_CONST;
            e.value = NumberOf(t);
            return Add(e, t.column);
        }
        if (IsOp("(")) {
            Next();
            int32_t e = ParseImplies();
            Expect(")", "to close the parenthesis");
            // Parentheses leave no node behind; the grouping lives in the tree's shape alone, and
            // they do not count towards PROP_MAX_NODES.
            return e;
        }
        if (t.kind != TK_NAME)
            Fail(line_, t.column, t.kind == TK_END ? "the expression ends too early" : "expected a name, a number or '(' before '" + t.text + "'");
        if (t.text == "prev") return ParseCall(PE_PREV, t.column);
        if (t.text == "rise") return ParseCall(PE_RISE, t.column);
        if (t.text == "fall") return ParseCall(PE_FALL, t.column);
        Next();
        PropExpr e = {};
        if (t.text == "true" || t.text == "false") {
            e.kind = PE_CONST;
            e.isBool = true;
            e.value = t.text == "true";
            return Add(e, t.column);
        }
        // What remains here is never, always, assume and within. Testing before the lookup means a
        // program variable with such a name cannot be reached from a property.
        if (IsKeyword(t.text)) Fail(line_, t.column, "'" + t.text + "' is a keyword, not a name of the program");
        SimVar var;
        if (!FindSimVar(program_, t.text, &var)) {
            std::string near = NearestSimName(program_, t.text);
            Fail(line_, t.column, "unknown name '" + t.text + "'" + (near.empty() ? "" : "; did you mean '" + near + "'?"));
        }
        e.kind = var.kind == SV_BIT ? PE_BIT : PE_INT;
        e.isBool = var.kind == SV_BIT;
        // The slot is resolved while parsing, so evaluation needs no lookup by name. The name is
        // kept for messages and for CollectUses.
        e.var = var;
        e.name = t.text;
        return Add(e, t.column);
    }
};

std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

}  // namespace

// Stops at the first error. path and lines are filled in before parsing starts, so the caller
// still has them after a failure to show the line concerned; nodes and props may then be partly
// filled.
bool ParseProps(const std::string &path, const std::string &text, const SimProgram &program,
                PropFile *file, PropError *error) {
    *file = PropFile{};
    file->path = path;
    file->lines = SplitLines(text);
    try {
        for (size_t i = 0; i < file->lines.size(); i++) {
            int32_t lineNo = int32_t(i) + 1;
            std::vector<Token> tokens = Tokenize(file->lines[i], lineNo);
            if (tokens.size() == 1) continue;  // blank, or a comment
            file->props.push_back(LineParser(*file, program, lineNo, std::move(tokens)).ParseLine());
        }
    } catch (const PropFailure &failure) {
        *error = failure.error;
        return false;
    }
    bool any = std::any_of(file->props.begin(), file->props.end(), [](const PropLine &p) { return p.kind != PK_ASSUME; });
    if (!any) {
        *error = {0, 0, "no property: write a line such as 'never both: Yfwd & Yrev'"};
        return false;
    }
    return true;
}

// Binary mode hands the bytes over unchanged, and SplitLines deals with either kind of line end.
// On failure the path is still set for the report.
bool ReadPropsFile(const std::string &path, const SimProgram &program, PropFile *file, PropError *error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        file->path = path;
        *error = {0, 0, "cannot open the properties file"};
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        file->path = path;
        *error = {0, 0, "cannot read the properties file"};
        return false;
    }
    return ParseProps(path, text, program, file, error);
}

// Takes the deeper operand and adds one for each prev, rise or fall on the way: prev(prev(a)) &
// rise(b) gives max(2, 1) = 2.
int32_t ExprDepth(const PropFile &file, int32_t node) {
    if (node < 0) return 0;
    const PropExpr &e = file.nodes[size_t(node)];
    int32_t below = std::max(ExprDepth(file, e.a), ExprDepth(file, e.b));
    return e.kind == PE_PREV || e.kind == PE_RISE || e.kind == PE_FALL ? below + 1 : below;
}

// at is valid only if exists is true. With one state and back = 1, the caller's 1 - 1 - 1 wraps
// round to a huge size_t, so the test must come before the indexing.
static int64_t ValueAt(const PropExpr &e, const std::vector<PropState> &states, size_t at, bool exists) {
    if (!exists) return 0;  // before the first scan: the power-up state
    const PropState &s = states[at];
    return e.kind == PE_BIT ? int64_t((*s.bits)[size_t(e.var.slot)]) : int64_t((*s.ints)[size_t(e.var.slot)]);
}

// The value with `back` scans before the newest.
static int64_t Eval(const PropFile &file, int32_t node, const std::vector<PropState> &states, size_t back) {
    const PropExpr &e = file.nodes[size_t(node)];
    auto sub = [&](int32_t child, size_t b) { return Eval(file, child, states, b); };
    switch (e.kind) {
    case PE_BIT:
    case PE_INT: return ValueAt(e, states, states.size() - 1 - back, back < states.size());
    case PE_CONST: return e.value;
    case PE_NOT: return !sub(e.a, back);
    case PE_NEG: return -sub(e.a, back);
    case PE_AND: return sub(e.a, back) && sub(e.b, back);
    case PE_OR: return sub(e.a, back) || sub(e.b, back);
    case PE_IMPLIES: return !sub(e.a, back) || sub(e.b, back);
    case PE_EQ: return sub(e.a, back) == sub(e.b, back);
    case PE_NE: return sub(e.a, back) != sub(e.b, back);
    case PE_LT: return sub(e.a, back) < sub(e.b, back);
    case PE_LE: return sub(e.a, back) <= sub(e.b, back);
    case PE_GT: return sub(e.a, back) > sub(e.b, back);
    case PE_GE: return sub(e.a, back) >= sub(e.b, back);
    case PE_ADD: return sub(e.a, back) + sub(e.b, back);
    case PE_SUB: return sub(e.a, back) - sub(e.b, back);
    // Shifts the whole operand by a scan instead of fetching a stored result. Before the first
    // scan it is thus computed from variables that are 0: prev(!a) is 1 there, not 0.
    case PE_PREV: return sub(e.a, back + 1);
    // After the first scan the earlier value comes from the power-up state, so a bit that is 1 by
    // then already counts as a rise.
    case PE_RISE: return sub(e.a, back) && !sub(e.a, back + 1);
    case PE_FALL: return !sub(e.a, back) && sub(e.a, back + 1);
    }
    InternalError(__LINE__, "props");
}

int64_t EvalExpr(const PropFile &file, int32_t node, const std::vector<PropState> &states) {
    return Eval(file, node, states, 0);
}

// Goes down the tree with back growing at the same places as in Eval, so the largest back added
// beyond the starting value equals ExprDepth.
void CollectUses(const PropFile &file, int32_t node, int32_t back, std::vector<PropUse> *uses) {
    if (node < 0) return;
    const PropExpr &e = file.nodes[size_t(node)];
    if (e.kind == PE_BIT || e.kind == PE_INT) {
        // Compared by scan, kind and slot, not by name; the first spelling met is the one kept.
        // The kind is needed because bits and integers have separate slot numbers.
        bool seen = std::any_of(uses->begin(), uses->end(), [&](const PropUse &u) {
            return u.back == back && u.var.kind == e.var.kind && u.var.slot == e.var.slot;
        });
        if (!seen) uses->push_back({back, e.name, e.var});
        return;
    }
    bool shifts = e.kind == PE_PREV;
    CollectUses(file, e.a, back + (shifts ? 1 : 0), uses);
    CollectUses(file, e.b, back, uses);
    // The calls above covered the operand at the current scan; an edge reads it one scan earlier
    // as well. For rise(a) & a the result is a at 0 and a at 1, the last a being a duplicate.
    if (e.kind == PE_RISE || e.kind == PE_FALL) CollectUses(file, e.a, back + 1, uses);
}

// A response shares the title of an always line, the keyword it is written with. An assumption has
// no name to add.
std::string PropTitle(const PropLine &p) {
    switch (p.kind) {
    case PK_NEVER: return "never " + p.name;
    case PK_ALWAYS:
    case PK_RESPONSE: return "always " + p.name;
    case PK_ASSUME: return "assume";
    }
    InternalError(__LINE__, "props");
}
