// Device and port settings: any settings text is taken or refused whole, and
// whatever is taken lies within the setting's range.
#include "base/DvcBase.h"
#include "base/NetComBase.h"
#include "base/UARTBase.h"
#include "fuzz/FuzzSupport.h"
#include "misc/internal/PrinterState.h"
#include "util/KVUtil.h"
#include "util/Util.h"

using namespace zel;

namespace {

void checkPort(UARTBase& port, const std::string& json) {
    const UARTBase::Settings before = port.settings();
    const int ok = port.set(json);
    const UARTBase::Settings s = port.settings();
    if (!ok) {
        // A refused text keeps the settings that were complete.
        ZEL_FUZZ_CHECK(s.path == before.path && s.baud == before.baud && s.bufferSize == before.bufferSize);
        return;
    }
    ZEL_FUZZ_CHECK(s.format.mode <= 3);
    ZEL_FUZZ_CHECK(s.bufferSize == 0 || (s.bufferSize >= 1024 && s.bufferSize <= 65535));
    ZEL_FUZZ_CHECK(s.readWindowMs >= -32768 && s.readWindowMs <= 32767);
    ZEL_FUZZ_CHECK(s.format.head.size() <= 255 && s.format.tail.size() <= 255);
    if (s.format.mode == 3) ZEL_FUZZ_CHECK(s.format.fixedLength > 0 && s.format.fixedLength <= 32767);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string json(reinterpret_cast<const char*>(data), size);
    {
        UARTBase serial;
        checkPort(serial, json);
    }
    {
        NetComBase net;
        checkPort(net, json);
        if (net.status() == 0) ZEL_FUZZ_CHECK(net.settings().baud >= 0);
    }
    {
        USBPrinterBase printer;
        printer.set(json);
    }
    {
        misc::internal::PrinterState printer;
        printer.set(json);
    }
    {
        DvcBase device(nullptr, "fz", json);
        std::vector<KV_Str_Str> kv;
        util::KVUtil::build(kv, "comDelay", "");
        util::Util::getValsFromJsonc(json, kv);
        const std::string v = util::KVUtil::getVal(kv, "comDelay");
        // Taken only as a plain number within 16 bits; anything else keeps 1200.
        bool plain = !v.empty() && v.size() <= 5 && (v.size() == 1 || v[0] != '0');
        for (char c : v) plain = plain && c >= '0' && c <= '9';
        const long n = plain ? std::stol(v) : -1;
        ZEL_FUZZ_CHECK(device.getComDelay() == (plain && n <= 65535 ? n : 1200));
    }
    return 0;
}
