/*
 * Gives each object its own heap copy of a text, made and replaced through assign.
 */
#include "util/Error.h"

#include <cstring>

namespace zel {

void TextMsg::assign(const char* text) {
    size_t n = std::strlen(text);
    char* p = new char[n + 1];
    std::memcpy(p, text, n + 1);
    // Freed only now, so a throwing new leaves the old text intact.
    delete[] content_;
    content_ = p;
}

TextMsg::TextMsg(const char* text) { assign(text); }
TextMsg::TextMsg(const TextMsg& other) { assign(other.content_); }
// An embedded zero byte cuts the text there.
TextMsg::TextMsg(std::string text) { assign(text.c_str()); }
TextMsg& TextMsg::operator=(const TextMsg& other) {
    if (this != &other) assign(other.content_);
    return *this;
}
TextMsg::~TextMsg() { delete[] content_; }

}  // namespace zel
