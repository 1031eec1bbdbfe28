#include "util/internal/UrlRedact.h"

#include <cstring>

namespace zel {
namespace util {
namespace internal {

namespace {

bool isSpace(char c) { return std::strchr(" \t\r\n\f\v", c) != nullptr && c != '\0'; }

// Index of the first character of `text` from `from` that is white space or
// one of `stops`, or text.size().
std::size_t findEnd(const std::string& text, std::size_t from, const char* stops) {
    std::size_t i = from;
    while (i < text.size() && !isSpace(text[i]) && std::strchr(stops, text[i]) == nullptr) ++i;
    return i;
}

}  // namespace

std::string redactUrl(const std::string& text) {
    std::string out;
    std::size_t pos = 0;  // next character of `text` not yet copied
    for (;;) {
        const std::size_t scheme = text.find("://", pos);
        if (scheme == std::string::npos) break;
        const std::size_t hostStart = scheme + 3;
        out.append(text, pos, hostStart - pos);

        // Credentials sit in the authority only: an "@" after the first "/",
        // "?" or "#" belongs to the path, query or fragment.
        const std::size_t authEnd = findEnd(text, hostStart, "/?#");
        std::size_t copyFrom = hostStart;
        for (std::size_t i = authEnd; i > hostStart; --i) {
            if (text[i - 1] == '@') {
                out += "***@";
                copyFrom = i;
                break;
            }
        }
        const std::size_t urlEnd = findEnd(text, authEnd, "");
        const std::size_t query = text.find('?', authEnd);
        if (query == std::string::npos || query >= urlEnd) {
            out.append(text, copyFrom, urlEnd - copyFrom);
            pos = urlEnd;
            continue;
        }
        out.append(text, copyFrom, query + 1 - copyFrom);
        // Each "name=value" of the query keeps its name; the fragment stays.
        const std::size_t queryEnd = findEnd(text, query + 1, "#");
        std::size_t i = query + 1;
        while (i < queryEnd) {
            const std::size_t fieldEnd = findEnd(text, i, "&#");
            const std::size_t eq = text.find('=', i);
            if (eq != std::string::npos && eq < fieldEnd && eq + 1 < fieldEnd) {
                out.append(text, i, eq + 1 - i);
                out += "***";
            } else {
                out.append(text, i, fieldEnd - i);
            }
            i = fieldEnd;
            if (i < queryEnd) out += text[i++];  // the separator
        }
        out.append(text, queryEnd, urlEnd - queryEnd);
        pos = urlEnd;
    }
    out.append(text, pos, std::string::npos);
    return out;
}

}  // namespace internal
}  // namespace util
}  // namespace zel
