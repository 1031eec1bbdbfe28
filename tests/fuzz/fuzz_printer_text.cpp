// Printer texts: whatever a project prints, no control byte of its own
// reaches the printer inside a text, so a text cannot end a line or start a
// command.
#include "fuzz/FuzzSupport.h"
#include "misc/internal/EscPrinter.h"
#include "misc/internal/PrinterState.h"
#include "misc/internal/TscPrinter.h"

using namespace zel::misc;

namespace {

std::vector<std::vector<uint8_t>> take(internal::PrinterState& state) {
    bool truncated = false;
    return state.takeQueue(truncated);
}

// A TSPL command line: printable bytes (and the text's own UTF-8), one CRLF
// at its end.
void checkLine(const std::vector<uint8_t>& cmd) {
    ZEL_FUZZ_CHECK(cmd.size() >= 2 && cmd[cmd.size() - 2] == '\r' && cmd.back() == '\n');
    for (std::size_t i = 0; i + 2 < cmd.size(); ++i) ZEL_FUZZ_CHECK(cmd[i] >= 0x20);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto f = zel_fuzz::fields(data, size, 4);

    EscPrinter esc;
    esc.PrinterString(f[0].c_str(), static_cast<int>(f[1].size() % 8));
    for (const auto& cmd : take(esc.state())) {
        // Indent blanks, FS &, then the text: only printable bytes and the
        // line breaks and tabs a receipt text may hold.
        std::size_t i = 0;
        while (i < cmd.size() && cmd[i] == 0x20) ++i;
        ZEL_FUZZ_CHECK(i + 2 <= cmd.size() && cmd[i] == 0x1C && cmd[i + 1] == 0x26);
        for (i += 2; i < cmd.size(); ++i)
            ZEL_FUZZ_CHECK(cmd[i] >= 0x20 || cmd[i] == '\t' || cmd[i] == '\n' || cmd[i] == '\r');
    }

    TscPrinter tsc;
    tsc.drawText(1, 2, f[1], 0, 1, 1, f[0]);
    tsc.drawBarcode(1, 2, f[1], 10, 1, 0, 2, 2, f[2]);
    tsc.drawQRcode(1, 2, 'L', 4, 'A', 0, f[3]);
    tsc.putBmp(1, 2, f[2]);
    tsc.putPcx(1, 2, f[3]);
    tsc.setCutter(f[1]);
    tsc.setTear(f[2]);
    for (const auto& cmd : take(tsc.state())) checkLine(cmd);
    return 0;
}
