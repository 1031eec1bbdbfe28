// Alarms and sampling: two alarm definitions and one sampling definition as
// rows of the project database, loaded by their managers; the alarms are
// raised by variable changes and one is acknowledged. Exits 0 when the
// standing-alarm count followed.
#include <cstdio>
#include <string>

#include "base/Constants.h"
#include "GuideCheck.h"
#include "base/HmiAppBase.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/EventMgr.h"
#include "op/SampleMgr.h"
#include "util/Debug.h"
#include "widgets/ZELTimer.h"

// guide: begin define
// What the project's design tool writes into ./data/default.db: alarm 1 when
// Level > 900, alarm 2 while PumpFault is not 0 (acknowledging it writes 0
// back), and a sampling task storing Level and Flow every second.
void defineAlarmsAndSampling() {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");  // the default database
    if (!db) return;
    db->execute(
        "INSERT OR REPLACE INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, INFO, WTHS, ASKV, SAVE, DELY) "
        "VALUES (1, 'level high', 0, 2, 'Level', 5, '900', 'level at <Level>', 'Level', '', 1, 0), "
        "(2, 'pump fault', 0, 3, 'PumpFault', 1, '', 'pump fault', '', '0', 1, 0)");
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                "PERIOD INTEGER, VARS TEXT, TRIVAR TEXT, TRIMODE INTEGER, INVERT INTEGER, PAUSECTRL INTEGER, "
                "PAUSEVAR TEXT, PAUSECON INTEGER, CLEARCTRL INTEGER, CLEARVAR TEXT, CLEARCON INTEGER, "
                "STOREPLACE INTEGER, STOREFOLDER TEXT, STORERULE INTEGER, STORELIMIT INTEGER)");
    db->execute("DELETE FROM S_SAMPLES WHERE SID=1");
    db->execute("INSERT INTO S_SAMPLES (SID, SNAME, STBL, MODE, PERIOD, VARS, STOREPLACE, STOREFOLDER, STORERULE, "
                "STORELIMIT) VALUES (1, 'tank', 'SAMPLE_1', 2, 1000, 'Level,Flow', 0, '', 0, 100000)");
}
// guide: end define

class AlarmsApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string&, int, zel::ZELWidget*) override { return nullptr; }

    // guide: begin load
    void construct() override {
        mVarMgr->add("Level", 0, "");
        mVarMgr->add("Flow", 1, "");
        mVarMgr->add("PumpFault", 0, "");
        defineAlarmsAndSampling();
    }

    void onReady() override {
        // One handler per S_EVENTS row, watching its variable from now on.
        zel::op::EventMgr::getInstance(getRuntime())->load();
        // One task per S_SAMPLES row; periodic ones start after 5 s at the
        // earliest and store into ./data/SAMPLE_1.db.
        zel::op::SampleMgr::getInstance(getRuntime());
        zel::op::SampleMgr::load(0);

        *mVarMgr->get("Level") = 950;   // raises alarm 1
        *mVarMgr->get("PumpFault") = 1;  // raises alarm 2
        // guide: end load
        watch_ = new zel::ZELTimer(getRuntime(), nullptr, "watch", false);
        watch_->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&AlarmsApp::onWatch));
        watch_->set(20, 0, "")->start();
    }

    void onQuit() override {
        delete watch_;
        watch_ = nullptr;
    }

private:
    int standing() { return static_cast<int>(*mVarMgr->get(zel::constant::SysVar::WarningQty)); }

    // Alarms are evaluated on this thread after the change: the checks
    // wait for the count, at most half a minute.
    void onWatch(uint16_t, zel::LvEvent) {
        ++ticks_;
        if (phase_ == 0 && standing() == 2) {
            guide::expect(true, "both alarms stand ($warnqty 2)");
            // guide: begin confirm
            // The acknowledgement writes ASKV ("0") into PumpFault; the alarm ends.
            zel::op::EventMgr::getInstance(getRuntime())->confirm("2");
            // guide: end confirm
            phase_ = 1;
        } else if (phase_ == 1 && standing() == 1) {
            guide::expect(static_cast<int>(*mVarMgr->get("PumpFault")) == 0,
                          "the acknowledgement wrote 0 to PumpFault");
            guide::expect(true, "one alarm stands after the acknowledgement");
            quit();
        } else if (ticks_ > 1500) {
            guide::expect(false, phase_ == 0 ? "both alarms stand" : "one alarm stands after the acknowledgement");
            quit();
        }
    }

    zel::ZELTimer* watch_ = nullptr;
    int phase_ = 0;
    int ticks_ = 0;
};

int main() {
    zel::util::DEBUG::set(3, false);
    (new AlarmsApp())->init();
    return guide::result("alarms");
}
