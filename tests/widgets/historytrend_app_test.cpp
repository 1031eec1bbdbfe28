// test-labels: threads
// The history trend's delayed moves inside a running application: each
// comes back twice through its workers' completion hooks, and a trend
// destroyed before they finish is never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "base/IVarManager.h"
#include "op/SampleMgrHelper.h"
#include "support/TestSupport.h"
#include "widgets/ZELHistoryTrend.h"
#include "zel_board_input.h"

using namespace zel_test;

namespace {

class CountingTrend : public zel::ZELHistoryTrend {
public:
    CountingTrend() : ZELHistoryTrend(zel::getRuntime(), nullptr, "ht") {
        setMainArg(0, 0, 400, 300, LV_CHART_TYPE_LINE, 10, 3, 3, 0, "", 0x000000, 0);
    }
    int refines = 0;
    int64_t lastEnd = 0;

protected:
    void refine(bool) override {
        ++refines;
        lastEnd = historyRecord()->endMs;
    }
};

void defineSamples() {
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    CHILD_CHECK(db != nullptr);
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID TEXT, PERIOD INTEGER, STOREPLACE INTEGER, "
                "STOREFOLDER TEXT, STORERULE INTEGER)");
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLEVARS (SID TEXT, COLID INTEGER, VNAME TEXT)");
    db->execute("INSERT INTO S_SAMPLES VALUES ('ha', 1000, 0, '', 0)");
    db->execute("INSERT INTO S_SAMPLEVARS VALUES ('ha', 1, 'level')");
    zel::db::IDatabase* s = zel::op::SampleMgrHelper::getSampleDB("ha", "", 0, "", false, 0);
    CHILD_CHECK(s != nullptr);
    s->execute("CREATE TABLE SAMPLE_ha (STIME INTEGER, D1 TEXT)");
    s->execute("INSERT INTO SAMPLE_ha VALUES (1714953600000, '1')");
    s->execute("INSERT INTO SAMPLE_ha VALUES (1714953630000, '2')");
}

}  // namespace

TEST(HistoryTrendApp, DelayedMovesComeBackTwiceAndSkipAGoneTrend) {
    runInChild([] {
        TempCwd cwd;
        zel_simboard_init(800, 480, 0);
        auto* app = new TestApp();
        CountingTrend* t = nullptr;
        bool probed = false;
        int step = 0;
        app->onReadyFn = [&] {
            defineSamples();
            zel::getRuntime()->getIVarMgr()->add("ht_v", 2, "{}");
            t = new CountingTrend();
            // History mode: the newest samples, later, twice.
            t->setDataSource("ha", "", false, "ht_v", R"({"xs":"10"})");
            CHILD_CHECK_EQ(t->refines, 0);
            // Gone before its moves come back.
            auto* gone = new CountingTrend();
            gone->setDataSource("ha", "", false, "ht_v", R"({"xs":"10"})");
            gone->navFirst(20);
            delete gone;
        };
        quitWhen(app, [&] {
            if (step == 0 && t && t->refines == 2) {
                CHILD_CHECK_EQ(t->lastEnd, 1714953630000LL);
                step = 1;
                // After the others: their hooks have run by the time this one does.
                (new zel::AsynWorker(app))
                    ->invoke([] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); })
                    ->onFinished([&] { probed = true; })
                    ->start();
            }
            if (step == 1 && probed) {
                CHILD_CHECK_EQ(t->refines, 2);
                delete t;
                t = nullptr;
                return true;
            }
            return false;
        });
        app->init();
    });
}
