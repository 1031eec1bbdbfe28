#pragma once
#include <exception>
#include <string>

namespace zel {

// The core's one exception type: an integer code and an (always empty) message.
class Error : public std::exception {
public:
    explicit Error(int code) : code_(code) {}
    ~Error() override = default;
    const char* what() const noexcept override { return message_.c_str(); }
    int code() const { return code_; }

private:
    int code_;
    std::string message_;
};

// One owned, zero-terminated copy of a text.
class TextMsg {
public:
    explicit TextMsg(const char* text);
    TextMsg(const TextMsg& other);
    explicit TextMsg(std::string text);
    TextMsg& operator=(const TextMsg& other);
    ~TextMsg();
    const char* content() const { return content_; }

private:
    void assign(const char* text);
    char* content_ = nullptr;
};

}  // namespace zel
