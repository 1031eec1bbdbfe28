#include "pages/PageNetTest.h"

#include <memory>
#include <vector>

#include "base/IPageManager.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "misc/PingHelperThread.h"
#include "pages/internal/HostLookup.h"
#include "pages/internal/Ipv4Text.h"
#include "pages/internal/PageKit.h"
#include "pages/internal/TextFit.h"
#include "type/TVchar.h"
#include "util/Debug.h"
#include "util/StringUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPanel.h"
#include "widgets/ZELTextArea.h"

namespace kit = zel::pages::internal;

namespace {

// Letters, digits, dots and hyphens, ending in a dot and two letters or more.
constexpr const char* kHostPattern = "([a-zA-Z0-9.-]+\\.[a-zA-Z]{2,})";
// Reserved for documentation, and it resolves.
constexpr const char* kPresetTarget = "example.com";
constexpr int kButtonBlue = 0x0066CC;
constexpr int kResultBlue = 0x000080;
constexpr int kImeAnyText = 0;
constexpr int kImeNone = 6;

// The worker's output: each write is copied as it happens, on the worker's
// thread, and the copy posted to the page. A change notification would carry
// the variable and read whatever it holds when it runs, losing one of two
// lines that arrive together and showing the other twice.
class EchoVar : public zel::data::TVchar {
public:
    explicit EchoVar(PageNetTest* page)
        : zel::data::TVchar(std::string(), std::string()),
          page_(page),
          alive_(page->aliveToken()),
          looper_(page->eventLooper()) {}

protected:
    void written(const std::vector<uint8_t>& bytes) override {
        std::string line(bytes.begin(), bytes.end());
        PageNetTest* page = page_;
        std::shared_ptr<bool> alive = alive_;
        looper_->enqueue(zel::makeZelTask(zel::zelOwnerOf(page), [page, alive, line = std::move(line)] {
            if (*alive) page->onEchoMsg(line);
        }));
    }

private:
    PageNetTest* const page_;
    const std::shared_ptr<bool> alive_;
    zel::ZelLooper* const looper_;
};

}  // namespace

PageNetTest::PageNetTest(zel::IRuntime* runtime, zel::ZELWidget* parent, const std::string& name)
    : PageSet(runtime, parent, name), echoVariable(new EchoVar(this)) {}

PageNetTest::~PageNetTest() {
    stopRun();
    delete echoVariable;
    echoVariable = nullptr;
    echoLines.clear();
}

void PageNetTest::createParts() {
    const int w = screenWidth;
    const int h = screenHeight;
    kit::pageFrame(this, kit::kPageBlack);
    wMLabel1 = kit::titleLabel(this, "_L(\"网络测试\")", 96);
    // The back button's look, with a click that stops the run first.
    wMButton1 = kit::greyButton(this, this, "返回", w - 110, 9, 100, 35, "_L(\"返回\")");
    wMButton1->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageNetTest::wMButton1_clk_cb));
    wMButton1->setButtonerCode(kit::kCancelCode);
    wMPanel1 = kit::contentPanel(this, 9, kit::kBodyTop, w - 20, h - kit::kBodyTop);

    wMLabel2 = kit::captionLabel(this, wMPanel1, 22, 21, 109, 25, "_L(\"PING地址\")");
    wMLabel3 = kit::captionLabel(this, wMPanel1, 22, 106, 109, 25, "_L(\"测试结果\")");
    wMText1 = kit::textField(this, wMPanel1, 139, 17, 271, 29, kImeAnyText);
    wMText1->setTextValue(kPresetTarget);

    wMButton2 = new zel::ZELButton(kit::pageRuntime(this), wMPanel1, "", 0);
    wMButton2->setMainArg(139, 62, 271, 32, true);
    wMButton2->setReleasedStyle(5, 255, kButtonBlue, kButtonBlue, kit::kGradNone, 0, kButtonBlue, 0, kit::kPageBlack,
                                "");
    wMButton2->setPressedStyle(3, 255, kButtonBlue, kButtonBlue, kit::kGradNone, 0, kButtonBlue, 0, kit::kPageBlack,
                               "");
    setStartTitle("_L(\"开始\")");
    wMButton2->onEventHandler(LV_EVENT_CLICKED, this, static_cast<zel::LvEventHandler>(&PageNetTest::wMButton2_clk_cb));

    wMText2 = kit::textField(this, wMPanel1, 139, 106, w - 169, h - 159, kImeNone);
    wMText2->setOneLine(false);
    // Leaving one-line mode gives the area a default height.
    wMText2->setSize(w - 169, h - 159);
    wMText2->setMainStyle(0, kit::kPageWhite, kit::kPageWhite, kit::kGradNone, 1, kit::kPanelGrey, 4, 4, 4, 4, 255);
    wMText2->setFont(kResultBlue, fontSize1, kit::kPageFont, 0);

    // The result area takes the panel's width: a longer caption wraps.
    kit::fitCaptionColumn({wMLabel2, wMLabel3}, {wMText1, wMButton2, wMText2}, kit::innerWidth(wMPanel1) - 10);

    kit::focusList(this, {wMButton1, wMText1, wMButton2});
}

void PageNetTest::setStartTitle(const std::string& title) {
    wMButton2->setReleasedArg(title, kit::kPageWhite, kit::kPageFont, fontSize1, 0);
    wMButton2->setPressedArg(title, kit::kPageWhite, kit::kPageFont, fontSize3, 0);
    wMButton2->setText(title);  // shown now; the states keep it for refreshes
    wMButton2->invalidate();
}

void PageNetTest::stopRun() {
    pingRunning = false;
    if (!pingHelper) return;
    pingHelper->finish();
    delete pingHelper;  // joins the worker
    pingHelper = nullptr;
}

void PageNetTest::wMButton1_clk_cb(uint16_t, zel::LvEvent) {
    stopRun();
    if (zel::IPageManager* pm = kit::pageManager(this)) pm->close("$PageNetTest");
}

void PageNetTest::wMButton2_clk_cb(uint16_t, zel::LvEvent) {
    if (pingRunning) {
        if (!pingHelper) return;
        stopRun();
        setStartTitle("_L(\"开始\")");
        return;
    }
    if (lookingUp_) return;
    const std::string target = wMText1->getText();
    if (target.empty()) {
        kit::showMessage(this, "_L(\"IP地址为空\")", wMText1);
    } else if (zel::util::StringUtil::match(kHostPattern, target)) {
        lookUp(target);
    } else if (kit::isIpv4Text(target)) {
        start(kit::normalIpv4(target));
    } else {
        kit::showMessage(this, "_L(\"IP地址格式有误\")", wMText1);
    }
}

void PageNetTest::lookUp(const std::string& name) {
    lookingUp_ = true;
    // The name looked up is the one shown until the answer comes.
    wMButton2->setEnable(false);
    wMText1->setEnable(false);
    PageNetTest* page = this;
    std::shared_ptr<bool> alive = aliveToken();
    zel::ZelLooper* looper = eventLooper();
    const bool started = kit::lookUpHost(name, [page, alive, looper](bool ok, const std::string& address) {
        looper->enqueue(zel::makeZelTask(zel::zelOwnerOf(page), [page, alive, ok, address] {
            if (*alive) page->onLookedUp(ok, address);
        }));
    });
    if (!started) {
        // Nothing is wrong with the name: the lookup itself failed.
        endLookUp();
        kit::showMessage(this, "_L(\"域名解析失败\")", wMText1);
    }
}

void PageNetTest::endLookUp() {
    lookingUp_ = false;
    wMButton2->setEnable(true);
    wMText1->setEnable(true);
}

void PageNetTest::onLookedUp(bool ok, const std::string& address) {
    endLookUp();
    if (!ok) {
        kit::showMessage(this, "_L(\"IP地址格式有误\")", wMText1);
        return;
    }
    start(address);
}

void PageNetTest::start(const std::string& address) {
    pingHelper = new zel::misc::PingHelperThread(address, echoVariable);
    if (!pingHelper->open()) {
        ZLOG(2, "network test: the ping worker for %s did not start", address.c_str());
        delete pingHelper;
        pingHelper = nullptr;
        return;
    }
    pingRunning = true;
    wMText2->setTextValue("");
    echoLines.clear();
    setStartTitle("_L(\"结束\")");
}

void PageNetTest::onEchoMsg(const std::string& line) {
    if (echoLines.size() >= kMaxLines) echoLines.pop_back();
    echoLines.push_front(line);
    std::string joined;
    for (size_t i = 0; i < echoLines.size(); ++i) {
        if (i) joined += "\n";
        joined += echoLines[i];
    }
    wMText2->setTextValue(joined);
}
