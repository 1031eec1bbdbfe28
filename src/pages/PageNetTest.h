#pragma once
// The network test page, opened by the name "$PageNetTest": the user types
// a host name or an IPv4 address and starts or stops a ping run; the reply
// lines show newest first, at most 33. A host name is looked up on a thread
// of its own (start is disabled meanwhile) and the worker is handed the
// address, so nothing on the user-interface thread waits for the resolver.
// The worker's lines reach the page queued, one copy per line taken when the
// worker writes it, so none is lost or shown twice. User-interface thread
// only (but for what the worker writes into `echoVariable`).
#include <cstdint>
#include <deque>
#include <string>

#include "core/LvEvent.h"
#include "pages/PageSet.h"

namespace zel {
class ZELButton;
class ZELLabel;
class ZELPanel;
class ZELTextArea;
namespace data {
class TVchar;
}
namespace misc {
class PingHelperThread;
}
}  // namespace zel

class PageNetTest : public PageSet {
public:
    // The most lines the result area shows.
    static constexpr size_t kMaxLines = 33;

    PageNetTest(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name);
    // Finishes and deletes a running worker (joined) before the variable it
    // writes into goes.
    ~PageNetTest() override;

    void createParts() override;

    // Back: stops the run, then closes the page.
    void wMButton1_clk_cb(uint16_t code, zel::LvEvent event);
    // Start or stop.
    void wMButton2_clk_cb(uint16_t code, zel::LvEvent event);
    // One reply line of the worker, on the user-interface thread.
    virtual void onEchoMsg(const std::string& line);

    // Reply lines, newest first.
    std::deque<std::string> echoLines;
    bool pingRunning = false;
    // The current run's worker (owned); null when idle.
    zel::misc::PingHelperThread* pingHelper = nullptr;
    // Where the worker writes its lines (owned).
    zel::data::TVchar* echoVariable = nullptr;

    zel::ZELLabel* wMLabel1 = nullptr;  // title
    zel::ZELButton* wMButton1 = nullptr;  // back
    zel::ZELPanel* wMPanel1 = nullptr;
    zel::ZELLabel* wMLabel2 = nullptr;  // "ping address"
    zel::ZELLabel* wMLabel3 = nullptr;  // "test result"
    zel::ZELTextArea* wMText1 = nullptr;  // target
    zel::ZELButton* wMButton2 = nullptr;  // start / stop
    zel::ZELTextArea* wMText2 = nullptr;  // result area

private:
    // While a name is looked up, start and the target field are disabled.
    void lookUp(const std::string& name);
    void endLookUp();
    void onLookedUp(bool ok, const std::string& address);
    // Starts a run against a dotted address; a worker that does not start
    // is deleted and the page stays idle.
    void start(const std::string& address);
    void stopRun();
    void setStartTitle(const std::string& title);

    bool lookingUp_ = false;
};
