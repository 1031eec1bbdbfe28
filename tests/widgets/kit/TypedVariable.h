// A test variable of any type code holding a text and recording every
// write with its sender; for widgets that read a variable's type and text.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "base/IVariable.h"

namespace zel_test {

// A variable of any type code holding a text, recording every write.
class Typed : public zel::IVariable {
public:
    Typed(uint8_t code, std::string text = "") : IVariable("typed"), code_(code), text_(std::move(text)) {}
    uint8_t type() const override { return code_; }
    std::string toStr(uint8_t) const override { return text_; }
    void set(const std::string& text) override { setWith(nullptr, text); }
    void setWith(zel::ZelObject* sender, const std::string& text) override {
        writes.emplace_back(sender, text);
        text_ = text;
        emitChange(sender);
    }
    // Another writer changes the value (a device, another widget).
    void external(const std::string& text) {
        text_ = text;
        emitChange(nullptr);
    }
    std::vector<std::pair<zel::ZelObject*, std::string>> writes;
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& w : writes) out.push_back(w.second);
        return out;
    }

private:
    uint8_t code_;
    std::string text_;
};

}  // namespace zel_test
