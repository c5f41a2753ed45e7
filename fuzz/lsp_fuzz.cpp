// libFuzzer target: any bytes as what an editor sends varnel lsp. First the message reader
// alone, fed the bytes in pieces whose sizes the first byte chooses: every message it hands
// out is whole (a request has an id, a fault a code), and it reads the same messages
// whatever the pieces. Then the whole server reads the bytes from a file and answers
// into /dev/null, so any request, any params and any document text go through the handlers.
// A finding is a crash, a sanitizer report, a hang, or a reader that differs from itself.
#include "lsp/protocol.h"
#include "lsp/server.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

static void Require(bool ok) {
    if (!ok) abort();
}

static std::vector<std::string> Messages(std::string_view bytes, size_t piece) {
    FrameReader reader;
    std::vector<std::string> out;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        FeedBytes(reader, bytes.substr(at, piece));
        Message m;
        while (NextMessage(reader, &m)) {
            if (m.kind == MK_REQUEST) Require(!m.id.is_null());
            if (m.kind == MK_RESPONSE) Require(!m.id.is_null() && m.body.is_object());
            Require(m.params.is_null() || m.params.is_object() || m.params.is_array());
            if (m.kind == MK_FAULT) {
                Require(m.fault < 0 && !m.faultText.empty());
                continue;  // how many faults a long run of garbage makes depends on the pieces
            }
            out.push_back(std::to_string(int(m.kind)) + m.method + m.id.dump() + m.params.dump());
        }
    }
    return out;
}

static void RunServer(const uint8_t *data, size_t size) {
    int in = memfd_create("lsp_fuzz", 0);
    int out = open("/dev/null", O_WRONLY);
    if (in < 0 || out < 0) abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = write(in, data + done, size - done);
        if (n <= 0) abort();
        done += size_t(n);
    }
    lseek(in, 0, SEEK_SET);
    ServerOptions options;
    options.docsUrl = "file:///docs/lints.md";
    RunLanguageServer(in, out, options);
    close(in);
    close(out);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 1) return 0;
    size_t piece = size_t(data[0]) + 1;
    std::string_view bytes(reinterpret_cast<const char *>(data + 1), size - 1);
    Require(Messages(bytes, piece) == Messages(bytes, bytes.size() + 1));
    RunServer(data + 1, size - 1);
    return 0;
}
