// Packets from the system service: whatever arrives, the link's handler
// does not crash and writes no variable but the six it may set; a reply
// is handed on as the very bytes that came.
#include <string>
#include <vector>

#include "base/internal/SysLinkInbound.h"
#include "fuzz/FuzzSupport.h"

using zel::base::internal::SysLinkInbound;

namespace {

class RecordingSink : public zel::base::internal::SysLinkSink {
public:
    void setText(const std::string& name, const std::string&) override {
        ZEL_FUZZ_CHECK(SysLinkInbound::isStateVariable(name));
        ZEL_FUZZ_CHECK(name != "$cloudstatus" && name != "$otastatus");
    }
    void setInt(const std::string& name, int) override {
        ZEL_FUZZ_CHECK(name == "$cloudstatus" || name == "$otastatus");
    }
    void reply(const std::string& text) override { replies.push_back(text); }
    std::vector<std::string> replies;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string packet(reinterpret_cast<const char*>(data), size);
    RecordingSink sink;
    SysLinkInbound::handle(packet, false, sink);
    ZEL_FUZZ_CHECK(sink.replies.size() <= 1);
    if (!sink.replies.empty()) ZEL_FUZZ_CHECK(sink.replies[0] == packet);
    // Cut by the socket: nothing is applied, whatever the bytes.
    RecordingSink cut;
    SysLinkInbound::handle(packet, true, cut);
    ZEL_FUZZ_CHECK(cut.replies.empty());
    return 0;
}
