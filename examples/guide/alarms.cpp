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
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/ZELTimer.h"

// guide: begin define
// What the project's design tool writes into ./data/default.db: alarm 1 when
// Level > 900, alarm 2 while PumpFault is not 0 (acknowledging it writes 0
// back), alarm 3 when TempRaw (tenths of a degree) > 500, its text showing
// TempShown, and a sampling task storing Level and Flow every second.
void defineAlarmsAndSampling() {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");  // the default database
    if (!db) return;
    db->execute(
        "INSERT OR REPLACE INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, INFO, WTHS, ASKV, SAVE, DELY) "
        "VALUES (1, 'level high', 0, 2, 'Level', 5, '900', 'level at <Level>', 'Level', '', 1, 0), "
        "(2, 'pump fault', 0, 3, 'PumpFault', 1, '', 'pump fault', '', '0', 1, 0), "
        "(3, 'hot', 0, 2, 'TempRaw', 5, '500', 'temperature <TempShown> °C', 'TempShown', '', 1, 0)");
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
        addTemperature();  // TempRaw and TempShown, below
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
        *mVarMgr->get("TempRaw") = 530;  // raises alarm 3: "temperature 53.0 °C"
        // guide: end load
        watch_ = new zel::ZELTimer(getRuntime(), nullptr, "watch", false);
        watch_->onEventHandler(31, this, static_cast<zel::LvEventHandler>(&AlarmsApp::onWatch));
        watch_->set(20, 0, "")->start();
    }

    // guide: begin scaled
    // TempRaw holds tenths of a degree, as the controller's register does;
    // the alarm text shows TempShown, which follows it as "53.0". DIRECT:
    // the text is set within the write of TempRaw, so the alarm, evaluated
    // afterwards, finds it ready.
    void addTemperature() {
        mVarMgr->add("TempRaw", 0, "");
        mVarMgr->add("TempShown", 2, "");
        mVarMgr->get("TempRaw")->changed.connect(this, &AlarmsApp::onTempRaw, zel::CONNECT_DIRECT);
    }

    void onTempRaw(zel::ZelObject*, zel::IVariable* raw) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f", static_cast<int>(*raw) / 10.0);
        mVarMgr->get("TempShown")->set(std::string(text));
    }
    // guide: end scaled

    void onQuit() override {
        delete watch_;
        watch_ = nullptr;
    }

private:
    int standing() { return static_cast<int>(*mVarMgr->get(zel::constant::SysVar::WarningQty)); }

    // The text of alarm `eid` as the current-alarm view holds it.
    static std::string alarmText(const std::string& eid) {
        zel::db::IDatabase* db = zel::op::EventMgr::getdb("", false);
        return db ? db->query("SELECT MEMO FROM S_WARNING_V WHERE EID=" + eid).getValue(0, 0) : std::string();
    }

    // Alarms are evaluated on this thread after the change: the checks
    // wait for the count, at most half a minute.
    void onWatch(uint16_t, zel::LvEvent) {
        ++ticks_;
        if (phase_ == 0 && standing() == 3) {
            guide::expect(true, "the three alarms stand ($warnqty 3)");
            const std::string hot = alarmText("3");
            guide::expect(hot == "temperature 53.0 °C", ("alarm 3 reads \"" + hot + "\"").c_str());
            // guide: begin confirm
            // The acknowledgement writes ASKV ("0") into PumpFault; the alarm ends.
            zel::op::EventMgr::getInstance(getRuntime())->confirm("2");
            // guide: end confirm
            phase_ = 1;
        } else if (phase_ == 1 && standing() == 2) {
            guide::expect(static_cast<int>(*mVarMgr->get("PumpFault")) == 0,
                          "the acknowledgement wrote 0 to PumpFault");
            guide::expect(true, "two alarms stand after the acknowledgement");
            quit();
        } else if (ticks_ > 1500) {
            guide::expect(false, phase_ == 0 ? "the three alarms stand" : "two alarms stand after the acknowledgement");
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
