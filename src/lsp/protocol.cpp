// Framing and reading JSON-RPC messages. Everything here takes untrusted bytes: a header is
// searched for within MAX_HEADER_BYTES, a body's nesting is measured before it is parsed (a
// JSON value is copied and compared recursively, so a body of a million brackets would
// exhaust the stack later), and nlohmann-json parses without exceptions.
#include "lsp/protocol.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

constexpr std::string_view HEADER_END = "\r\n\r\n";
constexpr std::string_view LENGTH_FIELD = "content-length";
constexpr int MAX_NESTING = 256;  // far above what any message of the protocol holds

Message Fault(RpcError code, std::string text, Json id = nullptr) {
    Message m;
    m.kind = MK_FAULT;
    m.fault = code;
    m.faultText = std::move(text);
    m.id = std::move(id);
    return m;
}

std::string Lowered(std::string_view s) {
    std::string out(s);
    for (char &ch : out) ch = char(tolower((unsigned char)ch));
    return out;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The body length a header gives, or false when it gives none that can be read. Fields
// other than Content-Length (Content-Type) are passed over.
bool BodyLength(std::string_view header, size_t *length) {
    bool found = false;
    while (!header.empty()) {
        size_t end = header.find("\r\n");
        std::string_view field = header.substr(0, end);
        header = end == std::string_view::npos ? std::string_view() : header.substr(end + 2);
        size_t colon = field.find(':');
        if (colon == std::string_view::npos) return false;
        if (Lowered(Trimmed(field.substr(0, colon))) != LENGTH_FIELD) continue;
        std::string_view value = Trimmed(field.substr(colon + 1));
        if (value.empty() || value.size() > 12) return false;
        size_t n = 0;
        for (char ch : value) {
            if (ch < '0' || ch > '9') return false;
            n = n * 10 + size_t(ch - '0');
        }
        *length = n;
        found = true;
    }
    return found;
}

// Where the Content-Length field's name next stands in the buffer from `from`, in any case.
size_t FindLengthField(const std::string &buffer, size_t from) {
    for (size_t i = from; i + LENGTH_FIELD.size() <= buffer.size(); i++) {
        size_t k = 0;
        while (k < LENGTH_FIELD.size() && tolower((unsigned char)buffer[i + k]) == LENGTH_FIELD[k]) k++;
        if (k == LENGTH_FIELD.size()) return i;
    }
    return std::string::npos;
}

// Drops the bytes of a bad frame: everything up to the next Content-Length field after the
// frame's first byte or, when the buffer holds none, all but a tail that may begin one.
void Resynchronise(FrameReader &r) {
    size_t next = FindLengthField(r.buffer, 1);
    if (next == std::string::npos) {
        size_t tail = std::min(r.buffer.size() - 1, LENGTH_FIELD.size() - 1);
        next = r.buffer.size() - tail;
    }
    r.buffer.erase(0, next);
    r.scanned = 0;
}

// Whether the JSON text nests deeper than MAX_NESTING (brackets inside strings not counted).
bool NestsTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); i++) {
        char ch = text[i];
        if (inString) {
            if (ch == '\\') i++;
            else if (ch == '"') inString = false;
            continue;
        }
        if (ch == '"') inString = true;
        else if (ch == '[' || ch == '{') {
            if (++depth > MAX_NESTING) return true;
        } else if (ch == ']' || ch == '}') depth--;
    }
    return false;
}

bool IsId(const Json &id) { return id.is_number_integer() || id.is_string(); }

}  // namespace

void FeedBytes(FrameReader &r, std::string_view bytes) { r.buffer.append(bytes.data(), bytes.size()); }

bool NextMessage(FrameReader &r, Message *out) {
    size_t start = r.scanned >= HEADER_END.size() ? r.scanned - HEADER_END.size() : 0;
    size_t end = r.buffer.find(HEADER_END, start);
    if (end == std::string::npos) {
        r.scanned = r.buffer.size();
        if (r.buffer.size() <= MAX_HEADER_BYTES) return false;
        *out = Fault(RPC_PARSE_ERROR, "a message header longer than " + std::to_string(MAX_HEADER_BYTES) + " bytes");
        Resynchronise(r);
        return true;
    }
    size_t length = 0;
    if (end > MAX_HEADER_BYTES || !BodyLength(std::string_view(r.buffer).substr(0, end), &length)) {
        *out = Fault(RPC_PARSE_ERROR, "a message header without a readable Content-Length");
        Resynchronise(r);
        return true;
    }
    if (length > MAX_BODY_BYTES) {
        *out = Fault(RPC_PARSE_ERROR, "a message body of " + std::to_string(length) + " bytes; the limit is " +
                                          std::to_string(MAX_BODY_BYTES));
        Resynchronise(r);
        return true;
    }
    size_t bodyStart = end + HEADER_END.size();
    if (r.buffer.size() - bodyStart < length) {
        r.scanned = end;  // the header is read; wait for the body
        return false;
    }
    *out = MessageOfBody(std::string_view(r.buffer).substr(bodyStart, length));
    r.buffer.erase(0, bodyStart + length);
    r.scanned = 0;
    return true;
}

Message MessageOfBody(std::string_view body) {
    if (NestsTooDeep(body)) return Fault(RPC_PARSE_ERROR, "a message nested deeper than " + std::to_string(MAX_NESTING) + " levels");
    Json value = Json::parse(body.begin(), body.end(), nullptr, false);
    if (value.is_discarded()) return Fault(RPC_PARSE_ERROR, "a message body that is not JSON");
    if (!value.is_object()) return Fault(RPC_INVALID_REQUEST, "a message that is not a JSON object");
    Json id = nullptr;
    auto idField = value.find("id");
    if (idField != value.end() && IsId(*idField)) id = *idField;
    auto version = value.find("jsonrpc");
    if (version == value.end() || *version != "2.0")
        return Fault(RPC_INVALID_REQUEST, "a message without \"jsonrpc\": \"2.0\"", id);
    if (idField != value.end() && !IsId(*idField) && !idField->is_null())
        return Fault(RPC_INVALID_REQUEST, "a message whose id is neither a number nor a string");
    Message m;
    m.id = id;
    auto method = value.find("method");
    if (method == value.end()) {
        bool answer = value.contains("result") || value.contains("error");
        if (!answer || id.is_null()) return Fault(RPC_INVALID_REQUEST, "a message with no method", id);
        m.kind = MK_RESPONSE;
        m.body = std::move(value);
        return m;
    }
    if (!method->is_string()) return Fault(RPC_INVALID_REQUEST, "a method that is not a string", id);
    m.method = method->get<std::string>();
    m.kind = idField == value.end() ? MK_NOTIFICATION : MK_REQUEST;
    if (m.kind == MK_REQUEST && id.is_null()) return Fault(RPC_INVALID_REQUEST, "a request whose id is null");
    auto params = value.find("params");
    if (params != value.end() && !params->is_null()) {  // null: as if left out, as some clients send it
        if (!params->is_object() && !params->is_array())
            return Fault(RPC_INVALID_REQUEST, "params that are neither an object nor an array", id);
        m.params = std::move(*params);
    }
    return m;
}

std::string Framed(const Json &value) {
    std::string body = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

Json ResultMessage(const Json &id, Json result) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

Json ErrorMessage(const Json &id, RpcError code, const std::string &text) {
    return Json{{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", int32_t(code)}, {"message", text}}}};
}

Json NotificationMessage(const std::string &method, Json params) {
    return Json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}
