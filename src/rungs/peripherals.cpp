// Peripheral elements (analog input, PWM, UART, persistent variables) and the formatted
// string, which sends a text with one embedded decimal number over the UART, a character per
// PLC cycle. The C back end skips the peripheral operations with a warning, and the compile
// stage refuses UART and PWM use for its target; the sequences are generated all the same,
// so that every check of every rung runs first.
#include "rungs/elements.h"

#include "compilation/compilation.h"

#include <cstdio>
#include <vector>


void IntCodeFromReadAdc(Compilation &c, const ReadAdcData &r, NameId state) {
    Emit(c, IC_IF_BIT_SET, state);
    Emit(c, IC_READ_ADC, r.name);
    Emit(c, IC_END_IF);
}

void IntCodeFromSetPwm(Compilation &c, const SetPwmData &p, NameId state) {
    char param[16];
    snprintf(param, sizeof param, "%d", int(p.pwmParam));
    Emit(c, IC_IF_BIT_SET, state);
    Emit(c, IC_SET_PWM, p.name, param);
    Emit(c, IC_END_IF);
}

// The output tells whether a character arrived in this cycle.
void IntCodeFromUartRecv(Compilation &c, const UartData &u, NameId state) {
    Emit(c, IC_IF_BIT_SET, state);
    Emit(c, IC_UART_RECV, u.name, state);
    Emit(c, IC_END_IF);
}

// The input is the send request; the output is the transmitter's busy report.
void IntCodeFromUartSend(Compilation &c, const UartData &u, NameId state) {
    Emit(c, IC_UART_SEND, u.name, state);
}

// Loads the variable from its two-byte slot once, then writes it back whenever it differs
// from what the slot holds. Slots are handed out 0, 2, 4, ... in compile order.
void IntCodeFromPersist(Compilation &c, const PersistData &p, NameId state) {
    char loaded[MAX_NAME_LEN + 1];
    GenSymOneShot(c, loaded);
    int16_t addr = int16_t(c.eepromAddrFree);
    Emit(c, IC_IF_BIT_SET, state);
    Emit(c, IC_IF_BIT_CLEAR, loaded);
    Emit(c, IC_CLEAR_BIT, "$scratch");
    Emit(c, IC_EEPROM_BUSY_CHECK, "$scratch");
    Emit(c, IC_IF_BIT_CLEAR, "$scratch");
    Emit(c, IC_SET_BIT, loaded);
    EmitLiteral(c, IC_EEPROM_READ, p.var, addr);
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_CLEAR_BIT, "$scratch");
    Emit(c, IC_EEPROM_BUSY_CHECK, "$scratch");
    Emit(c, IC_IF_BIT_CLEAR, "$scratch");
    EmitLiteral(c, IC_EEPROM_READ, "$scratch", addr);
    Emit(c, IC_IF_VAR_EQUALS_VAR, "$scratch", p.var);
    Emit(c, IC_ELSE);
    EmitLiteral(c, IC_EEPROM_WRITE, p.var, addr);
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    c.eepromAddrFree = uint16_t(c.eepromAddrFree + 2);
}

// ---------------------------------------------------------------------------------------
// Formatted strings

int HexDigit(int ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

int32_t TenToThe(int32_t n) {
    int32_t v = 1;
    for (int32_t i = 0; i < n; i++) v *= 10;
    return v;
}

// One position of the text as sent: a character, a digit of the number, or its sign. A
// character keeps its own kind, so no escape can turn it into a digit or sign position.
enum FormatEntryKind { FE_CHAR, FE_DIGIT, FE_SIGN };

struct FormatEntry {
    FormatEntryKind kind;
    int code;  // FE_CHAR: the character
};

// The text with its escapes expanded: at most one interpolation escape, giving `digits`
// digit positions (-1 when there is none), preceded by a sign position when `sign` is set.
struct Expansion {
    std::vector<FormatEntry> entries;
    int digits = -1;
    bool sign = false;
};

static bool IsDigit(char ch) { return ch >= '0' && ch <= '9'; }

// "\-3" or "\3": p is at the backslash; returns the position after the digit count.
static const char *ScanInterpolation(Compilation &c, const char *p, Expansion *x) {
    if (x->digits >= 0) CompileError(c.diag, CE_FORMAT_TWO_ESCAPES, NO_OPERAND);
    p++;
    if (*p == '-') {
        x->sign = true;
        x->entries.push_back({FE_SIGN, 0});
        p++;
    }
    if (*p < '1' || *p > '5')
        CompileError(c.diag, CE_FORMAT_BAD_INTERPOLATION, NO_OPERAND);
    x->digits = *p - '0';
    for (int i = 0; i < x->digits; i++) x->entries.push_back({FE_DIGIT, 0});
    return p + 1;
}

// Any other escape, p at the backslash: a control character, a backslash or \xAB.
// Returns the position after the escape.
static const char *ScanCharacterEscape(Compilation &c, const char *p, Expansion *x) {
    static const struct {
        char letter;
        int code;
    } simple[] = {{'r', 13}, {'n', 10}, {'b', 8}, {'f', 12}, {'\\', 92}};
    p++;
    for (const auto &e : simple) {
        if (*p != e.letter) continue;
        x->entries.push_back({FE_CHAR, e.code});
        return p + 1;
    }
    if (*p != 'x') CompileError(c.diag, CE_FORMAT_BAD_ESCAPE, NO_OPERAND, *p);  // a NUL ends the message
    int high = HexDigit((unsigned char)p[1]);
    int low = high >= 0 ? HexDigit((unsigned char)p[2]) : -1;
    if (low < 0) CompileError(c.diag, CE_FORMAT_BAD_HEX, NO_OPERAND);
    x->entries.push_back({FE_CHAR, high * 16 + low});
    return p + 3;
}

static Expansion ExpandFormattedString(Compilation &c, const FormattedStringData &f) {
    Expansion x;
    for (const char *p = f.string; *p;) {
        if (p[0] == '\\' && (IsDigit(p[1]) || p[1] == '-')) {
            p = ScanInterpolation(c, p, &x);
        } else if (p[0] == '\\') {
            p = ScanCharacterEscape(c, p, &x);
        } else {
            x.entries.push_back({FE_CHAR, (unsigned char)*p});
            p++;
        }
    }
    if (x.digits >= 0 && !f.var[0])
        CompileError(c.diag, CE_FORMAT_NO_VARIABLE, NO_OPERAND);
    if (x.digits < 0 && f.var[0])
        CompileError(c.diag, CE_FORMAT_UNUSED_VARIABLE, NO_OPERAND);
    return x;
}

// The position variable counts from -len (the first character) up to 0, past the last one,
// so that at power-up, with every variable 0, the text counts as sent: nothing goes out
// before the input first rises. Position k of the text is k - len.

// The bit "$scratch" := whether position k is the one to send in this cycle.
static void TestPosition(Compilation &c, int k, int len) {
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", int16_t(k - len));
    Emit(c, IC_CLEAR_BIT, "$scratch");
    Emit(c, IC_IF_VAR_EQUALS_VAR, "$scratch", "$scratch3");
    Emit(c, IC_SET_BIT, "$scratch");
    Emit(c, IC_END_IF);
}

struct FormatNames {
    const char *var;       // W, the variable shown
    const char *value;     // V, the part of W not yet turned into digits
    const char *zeros;     // Z, still in leading zeros
};

// The j-th digit shows V / 10^(d-j-1) and keeps the remainder; leading zeros but the last
// digit are sent as blanks.
static void DigitPosition(Compilation &c, int k, int len, int j, const Expansion &x, const FormatNames &n) {
    TestPosition(c, k, len);
    Emit(c, IC_IF_BIT_SET, "$scratch");
    if (j == 0 && !x.sign) Emit(c, IC_COPY_VAR, n.value, n.var);
    if (j == 0) Emit(c, IC_SET_BIT, n.zeros);
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", int16_t(TenToThe(x.digits - j - 1)));
    Emit(c, IC_DIV, "$scratch2", n.value, "$scratch");
    Emit(c, IC_MUL, "$scratch", "$scratch", "$scratch2");
    Emit(c, IC_SUB, n.value, n.value, "$scratch");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", 48);
    Emit(c, IC_ADD, "$scratch2", "$scratch2", "$scratch");
    bool last = j == x.digits - 1;
    if (!last) {
        Emit(c, IC_IF_VAR_EQUALS_VAR, "$scratch", "$scratch2");
        Emit(c, IC_IF_BIT_SET, n.zeros);
        EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch2", 32);
        Emit(c, IC_END_IF);
        Emit(c, IC_ELSE);
        Emit(c, IC_CLEAR_BIT, n.zeros);
        Emit(c, IC_END_IF);
    }
    Emit(c, IC_END_IF);
}

// The sign is "-" for a negative W and a blank otherwise; V takes the magnitude.
static void SignPosition(Compilation &c, int k, int len, const FormatNames &n) {
    TestPosition(c, k, len);
    Emit(c, IC_IF_BIT_SET, "$scratch");
    Emit(c, IC_COPY_VAR, n.value, n.var);
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch2", 32);
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, n.var, 0);
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch2", 45);
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", 0);
    Emit(c, IC_SUB, n.value, "$scratch", n.var);
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
}

static void CharacterPosition(Compilation &c, int k, int len, int code) {
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch", int16_t(k - len));
    Emit(c, IC_IF_VAR_EQUALS_VAR, "$scratch", "$scratch3");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch2", int16_t(code > 127 ? code - 256 : code));
    Emit(c, IC_END_IF);
}

// A rising edge of the input restarts the text at its first position; "$scratch3" is the
// position to send in this cycle, or 0 while the text is done or the transmitter busy.
static void StartAndChoosePosition(Compilation &c, const char *pos, const char *oneShot, int len, NameId s) {
    Emit(c, IC_IF_BIT_SET, s);
    Emit(c, IC_IF_BIT_CLEAR, oneShot);
    EmitLiteral(c, IC_SET_VAR_LITERAL, pos, int16_t(-len));
    Emit(c, IC_END_IF);
    Emit(c, IC_END_IF);
    Emit(c, IC_COPY_BIT, oneShot, s);
    Emit(c, IC_COPY_VAR, "$scratch3", pos);
    // Asks for the transmitter's state without sending: the request bit is clear.
    Emit(c, IC_CLEAR_BIT, "$scratch");
    Emit(c, IC_UART_SEND, "$scratch", "$scratch");
    Emit(c, IC_IF_BIT_SET, "$scratch");
    EmitLiteral(c, IC_SET_VAR_LITERAL, "$scratch3", 0);
    Emit(c, IC_END_IF);
}

// Sends the chosen character and advances; the output is on while characters remain.
static void SendAndAdvance(Compilation &c, const char *pos, NameId s) {
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, "$scratch3", 0);
    Emit(c, IC_SET_BIT, "$scratch");
    Emit(c, IC_UART_SEND, "$scratch2", "$scratch");
    Emit(c, IC_INCREMENT_VAR, pos);
    Emit(c, IC_END_IF);
    Emit(c, IC_CLEAR_BIT, s);
    EmitLiteral(c, IC_IF_VAR_LESS_LITERAL, pos, 0);
    Emit(c, IC_SET_BIT, s);
    Emit(c, IC_END_IF);
}

void IntCodeFromFormattedString(Compilation &c, const FormattedStringData &f, NameId state) {
    char pos[MAX_NAME_LEN + 1], value[MAX_NAME_LEN + 1], zeros[MAX_NAME_LEN + 1];
    GenSymFormattedString(c, pos);
    GenSymFormattedString(c, value);
    GenSymFormattedString(c, zeros);
    Expansion x = ExpandFormattedString(c, f);
    char oneShot[MAX_NAME_LEN + 1];
    GenSymOneShot(c, oneShot);

    int len = int(x.entries.size());
    FormatNames names = {f.var, value, zeros};
    StartAndChoosePosition(c, pos, oneShot, len, state);
    int digit = 0;
    for (int k = 0; k < len; k++) {
        const FormatEntry &e = x.entries[k];
        if (e.kind == FE_DIGIT) DigitPosition(c, k, len, digit++, x, names);
        else if (e.kind == FE_SIGN) SignPosition(c, k, len, names);
        else CharacterPosition(c, k, len, e.code);
    }
    SendAndAdvance(c, pos, state);
}
