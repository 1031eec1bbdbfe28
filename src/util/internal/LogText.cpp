/*
 * Copies a text byte by byte, spelling out control bytes so that one message stays one log line.
 */
#include "util/internal/LogText.h"

namespace zel {
namespace util {
namespace internal {

std::string escapeControls(const std::string& text) {
    // Only "\n" counts as a line end here: in "a\r\n" the "\r" is still written out.
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == '\n') --end;
    std::string out;
    out.reserve(text.size());
    static const char hex[] = "0123456789ABCDEF";
    for (std::size_t i = 0; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if ((c >= 0x20 && c != 0x7F) || c == '\t') {
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            // High half first: byte 0x1B gives "\x1B".
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out.append(text, end, std::string::npos);
    return out;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
