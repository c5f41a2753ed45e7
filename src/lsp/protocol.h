// The Language Server Protocol's transport: JSON-RPC 2.0 messages, each framed by a header
// ("Content-Length: N", CR LF, then a blank line) and N bytes of JSON. The reader takes bytes
// as they arrive in any pieces and hands out whole messages; a frame it cannot read, a body
// that is no JSON, or JSON that is no JSON-RPC message becomes a fault with the protocol's
// error code, never an exception. The writer frames a JSON value.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

using Json = nlohmann::json;

// The error codes of JSON-RPC and of the protocol.
enum RpcError : int32_t {
    RPC_PARSE_ERROR = -32700,
    RPC_INVALID_REQUEST = -32600,
    RPC_METHOD_NOT_FOUND = -32601,
    RPC_INVALID_PARAMS = -32602,
    RPC_INTERNAL_ERROR = -32603,
    RPC_SERVER_NOT_INITIALIZED = -32002,
    RPC_INVALID_AFTER_SHUTDOWN = -32600,  // the protocol reuses InvalidRequest after shutdown
    RPC_REQUEST_FAILED = -32803,
    RPC_REQUEST_CANCELLED = -32800,
    RPC_CONTENT_MODIFIED = -32801,
};

// A header longer than this, or a body longer than MAX_BODY_BYTES, is refused: the frame
// is dropped and the reader looks for the next header.
constexpr size_t MAX_HEADER_BYTES = 8 * 1024;
constexpr size_t MAX_BODY_BYTES = 256 * 1024 * 1024;

enum MessageKind : uint8_t {
    MK_REQUEST,       // method and id: answered with a result or an error
    MK_NOTIFICATION,  // method, no id: never answered
    MK_RESPONSE,      // id and result or error: the answer to a request of ours
    MK_FAULT,         // no message: fault and faultText say why; id is set when one was read
};

struct Message {
    MessageKind kind = MK_FAULT;
    std::string method;
    Json id;      // a number or a string; null when there is none
    Json params;  // an object, an array or null
    Json body;    // the whole message as read (MK_RESPONSE: to read its result)
    RpcError fault = RPC_PARSE_ERROR;
    std::string faultText;
};

// Bytes in, messages out.
struct FrameReader {
    std::string buffer;  // bytes received and not yet taken
    size_t scanned = 0;  // of buffer, already searched for the end of the header
};

// Appends bytes as they came.
void FeedBytes(FrameReader &r, std::string_view bytes);
// The next whole message, or false when the bytes for one have not all come. A frame whose
// header is bad is a fault message of its own; the bytes it spans are dropped up to the next
// "Content-Length" header.
bool NextMessage(FrameReader &r, Message *out);
// What a body of JSON text is as a message.
Message MessageOfBody(std::string_view body);

// A whole frame: the header and the value's JSON (non-UTF-8 bytes in strings replaced).
std::string Framed(const Json &value);
Json ResultMessage(const Json &id, Json result);
Json ErrorMessage(const Json &id, RpcError code, const std::string &text);
Json NotificationMessage(const std::string &method, Json params);
