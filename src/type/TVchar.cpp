#include "type/TVchar.h"

#include "util/Debug.h"
#include "util/StringUtil.h"
#include "util/Util.h"

namespace zel {
namespace data {

using util::StringUtil;

TVchar::TVchar(std::string const& name, std::string const& settings) : IVariable(name) {
    // The registry creates text variables with no settings at all; do not
    // make the JSON reader complain about those.
    if (settings.empty()) return;
    const int n = StringUtil::safeStoi(util::Util::getValFromJsonc(settings, "l"));
    if (n > kMaxPresize) {
        ZLOG(2, "text variable [%s]: length %d beyond %d ignored", name.c_str(), n, kMaxPresize);
        return;
    }
    if (n > 0) bytes_.assign(static_cast<size_t>(n), 0);
}

TVchar::~TVchar() = default;

std::string TVchar::toStr(uint8_t) const {
    std::lock_guard<std::mutex> lk(mtx_);
    return std::string(bytes_.begin(), bytes_.end());
}

void TVchar::set(const std::string& text) { setWith(nullptr, text); }

void TVchar::setWith(ZelObject* sender, const std::string& text) {
    store(StringUtil::stringToCharArray(text), sender);
}

int TVchar::size() const {
    std::lock_guard<std::mutex> lk(mtx_);
    return static_cast<int>(bytes_.size());
}

void TVchar::set(const std::vector<uint8_t>& bytes) { store(bytes, nullptr); }

std::vector<uint8_t> TVchar::get(uint8_t) const {
    std::lock_guard<std::mutex> lk(mtx_);
    return bytes_;
}

void TVchar::written(const std::vector<uint8_t>&) {}

void TVchar::store(const std::vector<uint8_t>& bytes, ZelObject* sender) {
    written(bytes);
    {
        std::lock_guard<std::mutex> lk(mtx_);
        if (bytes_ == bytes) return;
        bytes_ = bytes;
    }
    // Outside the lock: a receiver connected directly reads the text back.
    emitChange(sender);
}

}  // namespace data
}  // namespace zel
