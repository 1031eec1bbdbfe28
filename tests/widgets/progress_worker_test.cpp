// test-labels: threads
// The progress worker inside a running application with the library's page
// manager and progress dialog on a headless display: the box it opens and
// who closes it, progress reports from the job's thread, who deletes the
// job, and a worker deleted at awkward moments. Each application lifecycle
// runs in a child process; the steps run from the application's loop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/AppRuntime.h"
#include "base/AppTestSupport.h"
#include "base/AsynWorker.h"
#include "base/Constants.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/ProgressDialog.h"
#include "support/TestSupport.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELProgressWorker.h"
#include "zel_board_input.h"

using namespace zel_test;
using zel::ProgressDialog;
using zel::ZELProgressWorker;
using zel::constant::SysVar;

namespace {

// The progress dialogs on the screen.
std::vector<ProgressDialog*> openBoxes() {
    std::vector<ProgressDialog*> out;
    lv_obj_t* screen = lv_scr_act();
    for (uint32_t i = 0; screen && i < lv_obj_get_child_cnt(screen); ++i) {
        lv_obj_t* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        // A closed box is hidden until the main loop frees it.
        if (lv_obj_has_flag(child, LV_OBJ_FLAG_HIDDEN)) continue;
        auto* w = zel::util::InternalUtil::findWidget(static_cast<void*>(child));
        if (auto* d = dynamic_cast<ProgressDialog*>(w)) out.push_back(d);
    }
    return out;
}

std::string var(const std::string& name) {
    std::string v;
    zel::getRuntime()->getIVarMgr()->getChar(name, v, false);
    return v;
}

// A job that runs until the test opens its gate.
struct Gate {
    std::atomic<bool> open{false};
    std::function<void()> job() {
        return [this] {
            waitFor([this] { return open.load(); }, std::chrono::milliseconds(20000));
        };
    }
};

// The steps of a test, run one per loop pass once the previous one says it
// is done; the application quits after the last.
class Steps {
public:
    void add(std::function<bool()> step) { steps_.push_back(std::move(step)); }
    bool run() {
        while (at_ < steps_.size() && steps_[at_]()) ++at_;
        return at_ == steps_.size();
    }

private:
    std::vector<std::function<bool()>> steps_;
    size_t at_ = 0;
};

TestApp* makeApp() {
    ::mkdir("data", 0755);
    zel_simboard_init(800, 480, 0);
    return new TestApp();
}

// An AsynWorker of the application that ends at once; its hook counts.
void otherCompletion(TestApp* app, std::atomic<int>* hooks) {
    (new zel::AsynWorker(app))->onFinished([hooks] { ++*hooks; })->start();
}

}  // namespace

// Mode -3 gives 5; updateProgress's limits; another job's completion closes
// the box and a later one does nothing more; a deleted worker hears no
// completion; an empty job still closes the box.
TEST(ProgressWorker, Edges) {
    runInChild([] {
        TempCwd cwd;
        TestApp* app = makeApp();
        Gate gate;
        std::atomic<int> others{0};
        ZELProgressWorker* w = nullptr;
        ZELProgressWorker* empty = nullptr;
        std::weak_ptr<int> wJob;
        Steps s;
        s.add([&] {
            w = new ZELProgressWorker(app, nullptr, "", -3);
            auto sentinel = std::make_shared<int>(0);
            wJob = sentinel;
            w->invoke([&gate, sentinel] { gate.job()(); });
            CHILD_CHECK_EQ(w->start(), 1);
            CHILD_CHECK_EQ(w->start(), 1);  // a second start opens nothing
            const std::vector<ProgressDialog*> boxes = openBoxes();
            CHILD_CHECK_EQ(boxes.size(), 1u);
            // Mode 5 follows the variable named "": it shows 0, not a countdown.
            if (boxes.size() == 1)
                CHILD_CHECK_EQ(static_cast<zel::ZELLabel*>(boxes[0]->getRootWidget()->getChildWidget(0))->getText(),
                               std::string("0%"));
            zel::getRuntime()->getIVarMgr()->setChar(SysVar::PrgressRat, "7", false);
            zel::getRuntime()->getIVarMgr()->setChar(SysVar::PrgressMsg, "m", false);
            w->updateProgress(0, "");
            w->updateProgress(101, "");
            CHILD_CHECK_EQ(var(SysVar::PrgressRat), std::string("7"));
            CHILD_CHECK_EQ(var(SysVar::PrgressMsg), std::string("m"));
            w->updateProgress(40, "x");
            CHILD_CHECK_EQ(var(SysVar::PrgressRat), std::string("40"));
            CHILD_CHECK_EQ(var(SysVar::PrgressMsg), std::string("x"));
            otherCompletion(app, &others);
            return true;
        });
        // Another job's completion closed the box; this job still runs.
        s.add([&] { return others == 1 && openBoxes().empty(); });
        s.add([&] {
            gate.open = true;
            return true;
        });
        // Its own completion later: nothing more to close. Then the worker
        // goes, and the next completion must not reach it.
        s.add([&] {
            otherCompletion(app, &others);
            return true;
        });
        s.add([&] {
            if (others < 2) return false;
            delete w;
            w = nullptr;
            otherCompletion(app, &others);
            return true;
        });
        s.add([&] {
            if (others < 3) return false;
            empty = new ZELProgressWorker(app, nullptr, "", 1);
            empty->invoke(std::function<void()>())->start();
            CHILD_CHECK_EQ(openBoxes().size(), 1u);
            return true;
        });
        s.add([&] { return openBoxes().empty(); });
        s.add([&] {
            delete empty;
            return true;
        });
        // The application has deleted the first job too (its thread ended).
        s.add([&] { return wJob.expired(); });
        quitWhen(app, [&] { return s.run(); });
        app->init();
        CHILD_CHECK(openBoxes().empty());
    });
}

// Who deletes the job: a sentinel held by the job's function expires when
// the job is deleted.
TEST(ProgressWorker, OwnershipOfTheJob) {
    runInChild([] {
        TempCwd cwd;
        TestApp* app = makeApp();
        struct Row {
            bool finished;  // onFinished given
            bool start;
            bool deleteWhileRunning;
            std::weak_ptr<int> job;
            int callbacks = 0;
            Gate gate;
            ZELProgressWorker* worker = nullptr;
        };
        std::vector<std::unique_ptr<Row>> rows;
        for (auto flags : {std::vector<bool>{true, true, false}, {false, true, false}, {true, false, false},
                           {true, true, true}, {false, true, true}}) {
            auto r = std::make_unique<Row>();
            r->finished = flags[0];
            r->start = flags[1];
            r->deleteWhileRunning = flags[2];
            rows.push_back(std::move(r));
        }
        std::atomic<int> others{0};
        Steps s;
        s.add([&] {
            for (auto& r : rows) {
                Row* row = r.get();
                auto sentinel = std::make_shared<int>(0);
                row->job = sentinel;
                row->worker = new ZELProgressWorker(app, nullptr, "", 1);
                Gate* g = &row->gate;
                row->worker->invoke([g, sentinel] { g->job()(); });
                if (row->finished) row->worker->onFinished([row] { ++row->callbacks; });
                if (row->start) row->worker->start();
            }
            return true;
        });
        s.add([&] {
            for (auto& r : rows) {
                if (r->deleteWhileRunning) {
                    delete r->worker;
                    r->worker = nullptr;
                    CHILD_CHECK(!r->job.expired());  // still running: not the worker's to delete
                }
                if (!r->start) {
                    delete r->worker;
                    r->worker = nullptr;
                    CHILD_CHECK(r->job.expired());
                }
                r->gate.open = true;
            }
            otherCompletion(app, &others);
            return true;
        });
        // Every started job was deleted by the application after its hook,
        // while the workers that are left still exist.
        s.add([&] {
            for (auto& r : rows)
                if (r->start && !r->job.expired()) return false;
            return others == 1;
        });
        s.add([&] {
            for (auto& r : rows) {
                CHILD_CHECK_EQ(r->callbacks, r->finished && r->start ? 1 : 0);
                delete r->worker;
            }
            CHILD_CHECK(openBoxes().empty());
            return true;
        });
        quitWhen(app, [&] { return s.run(); });
        app->init();
    });
}

// The box closes itself first (Cancel; a countdown of "" ending at the
// first tick of $time); the later completion touches no box. Then, in mode
// 0, a further $time change reaches nothing.
TEST(ProgressWorker, TheBoxClosingItselfFirst) {
    runInChild([] {
        TempCwd cwd;
        TestApp* app = makeApp();
        Gate cancelGate, countGate;
        ZELProgressWorker* cancelled = nullptr;
        ZELProgressWorker* counted = nullptr;
        int okCalls = 0, cancelCalls = 0, hooks = 0;
        int clock = 1700000000;
        Steps s;
        s.add([&] {
            cancelled = new ZELProgressWorker(app, nullptr, "", 2);
            cancelled->invoke(cancelGate.job())->onFinished([&] { ++hooks; });
            cancelled->start();
            const std::vector<ProgressDialog*> boxes = openBoxes();
            CHILD_CHECK_EQ(boxes.size(), 1u);
            if (!boxes.empty()) {
                boxes[0]->onOK([&] { ++okCalls; })->onCancel([&] { ++cancelCalls; });
                boxes[0]->onbtnCancelClicked(7, zel::LvEvent{});
            }
            CHILD_CHECK(openBoxes().empty());
            CHILD_CHECK_EQ(cancelCalls, 1);
            cancelGate.open = true;

            counted = new ZELProgressWorker(app, nullptr, "", 0);
            counted->invoke(countGate.job())->onFinished([&] { ++hooks; });
            counted->start();
            CHILD_CHECK_EQ(openBoxes().size(), 1u);
            zel::getRuntime()->getIVarMgr()->get(SysVar::Now)->set(std::to_string(++clock));
            return true;
        });
        s.add([&] { return openBoxes().empty(); });
        s.add([&] {
            countGate.open = true;
            return true;
        });
        // Both completions have reached the application (their hooks ran)
        // and, queued behind, the workers; one more pass, then the workers
        // go and the clock ticks on.
        s.add([&] { return hooks == 2; });
        s.add([] { return true; });
        s.add([&] {
            delete cancelled;
            delete counted;
            zel::getRuntime()->getIVarMgr()->get(SysVar::Now)->set(std::to_string(++clock));
            return true;
        });
        quitWhen(app, [&] { return s.run(); });
        app->init();
        CHILD_CHECK_EQ(okCalls, 0);
        CHILD_CHECK_EQ(cancelCalls, 1);
    });
}

// Deleted while its box is open, from the page code or from its own
// completion callback: the box is dismissed, with no OK or Cancel callback.
TEST(ProgressWorker, DeletedWhileItsBoxIsOpen) {
    runInChild([] {
        TempCwd cwd;
        TestApp* app = makeApp();
        Gate gate;
        ZELProgressWorker* plain = nullptr;
        ZELProgressWorker* self = nullptr;
        int answers = 0;
        bool selfDeleted = false;
        std::weak_ptr<int> plainJob;
        Steps s;
        s.add([&] {
            plain = new ZELProgressWorker(app, nullptr, "", 1);
            auto sentinel = std::make_shared<int>(0);
            plainJob = sentinel;
            plain->invoke([&gate, sentinel] { gate.job()(); })->start();
            std::vector<ProgressDialog*> boxes = openBoxes();
            CHILD_CHECK_EQ(boxes.size(), 1u);
            for (ProgressDialog* b : boxes) b->onOK([&] { ++answers; })->onCancel([&] { ++answers; });
            delete plain;
            CHILD_CHECK(openBoxes().empty());

            self = new ZELProgressWorker(app, nullptr, "", 1);
            self->invoke([] {})->onFinished([&] {
                CHILD_CHECK_EQ(openBoxes().size(), 1u);
                delete self;
                self = nullptr;
                selfDeleted = true;
            });
            self->start();
            for (ProgressDialog* b : openBoxes()) b->onOK([&] { ++answers; })->onCancel([&] { ++answers; });
            return true;
        });
        // The first job still runs: its completion would close the box too.
        s.add([&] { return selfDeleted && openBoxes().empty(); });
        s.add([&] {
            gate.open = true;
            return true;
        });
        // The application deletes that job once it has ended.
        s.add([&] { return plainJob.expired(); });
        quitWhen(app, [&] { return s.run(); });
        app->init();
        CHILD_CHECK_EQ(answers, 0);
    });
}

// The job reports progress while the user-interface thread reads the two
// variables.
TEST(ProgressWorker, ProgressFromTheJobThread) {
    runInChild([] {
        TempCwd cwd;
        TestApp* app = makeApp();
        ZELProgressWorker* w = nullptr;
        std::atomic<bool> done{false};
        int last = 0;
        Steps s;
        s.add([&] {
            w = new ZELProgressWorker(app, nullptr, "", 1);
            w->invoke([&] {
                for (int p = 1; p <= 100; ++p) w->updateProgress(p, "step " + std::to_string(p));
            });
            w->onFinished([&] { done = true; });
            w->start();
            return true;
        });
        s.add([&] {
            int v = 0;
            zel::getRuntime()->getIVarMgr()->getInt(SysVar::PrgressRat, v, false);
            CHILD_CHECK(v >= last);
            last = v;
            (void)var(SysVar::PrgressMsg);
            return done.load();
        });
        // The box closes on the completion, which reaches this thread after
        // the finished callback may have run on the job's.
        s.add([&] { return openBoxes().empty(); });
        s.add([&] {
            CHILD_CHECK_EQ(var(SysVar::PrgressRat), std::string("100"));
            CHILD_CHECK_EQ(var(SysVar::PrgressMsg), std::string("step 100"));
            delete w;
            return true;
        });
        quitWhen(app, [&] { return s.run(); });
        app->init();
    });
}
