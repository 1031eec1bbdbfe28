/*
 * Plays the user in front of the dialog boxes and prints what they answer. runDialogSteps makes
 * one DialogSteps object; the confirm box and the file dialog are handled inside that call, and
 * the rest is a chain run by the graphics loop. The countdown's dispose callback leads to the
 * worker, a poll timer waits for the worker's box to go and then for the login answer, and
 * finish() frees the object and calls `done`. Apart from this chain, a second timer scans the
 * screen for message boxes, records their texts and clicks them closed.
 */
#include "dialog_demo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <mutex>
#include <map>

#include "base/ConfirmDialog.h"
#include "base/FileDialog.h"
#include "base/Constants.h"
#include "base/HmiAppBase.h"
#include "base/IDialog.h"
#include "base/IPageManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "base/MsgBox.h"
#include "base/ProgressDialog.h"
#include "gallery_demo.h"
#include "lvgl.h"
#include "op/AuthMgr.h"
#include "type/TTable.h"
#include "widgets/InternalUtil.h"
#include "widgets/ZELButton.h"
#include "widgets/ZELDropdown.h"
#include "widgets/ZELTextArea.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELProgressWorker.h"

namespace demo {

namespace {

// Guards messages(): the watcher's timer appends to the list while shownMessages() may copy it on
// another thread.
std::mutex& messagesMutex() {
    static std::mutex m;
    return m;
}
std::vector<std::string>& messages() {
    static std::vector<std::string> v;
    return v;
}

// Looks at the direct children of the active screen only. An object whose widget is not a T fails
// the dynamic_cast and is left out, and without an active screen the result is empty.
template <typename T>
std::vector<T*> onScreen() {
    std::vector<T*> out;
    lv_obj_t* screen = lv_scr_act();
    for (uint32_t i = 0; screen && i < lv_obj_get_child_cnt(screen); ++i) {
        lv_obj_t* child = lv_obj_get_child(screen, static_cast<int32_t>(i));
        // A closed box is hidden until the main loop frees it.
        if (lv_obj_has_flag(child, LV_OBJ_FLAG_HIDDEN)) continue;
        if (auto* d = dynamic_cast<T*>(zel::util::InternalUtil::findWidget(static_cast<void*>(child))))
            out.push_back(d);
    }
    return out;
}

// A plain bool is enough, as both the timer that reads it and holdMessageWatch() run on the
// user-interface thread.
bool g_watchHeld = false;

void lookForMessages(lv_timer_t*) {
    if (g_watchHeld) return;
    // By box and text: a box deleted between two looks may be followed by
    // one at the same address.
    static std::map<zel::MsgBox*, std::string> seen;
    const std::vector<zel::MsgBox*> now = onScreen<zel::MsgBox>();
    // Boxes that are gone or hidden are forgotten, so the same box shown again with the same text
    // is recorded once more. erase() returns the next iterator, which keeps the loop valid.
    for (auto it = seen.begin(); it != seen.end();)
        it = std::find(now.begin(), now.end(), it->first) == now.end() ? seen.erase(it) : std::next(it);
    for (zel::MsgBox* box : now) {
        // The first child of the box's root widget is taken as its text label. A box without a
        // root or label is still recorded, with an empty text.
        auto* label = box->getRootWidget() ? static_cast<zel::ZELLabel*>(box->getRootWidget()->getChildWidget(0))
                                           : nullptr;
        const std::string text = label ? label->getText() : std::string();
        auto known = seen.find(box);
        // A box stays on the screen over several looks and counts once per text: if its text
        // changes from "A" to "B" while it is open, both are recorded.
        if (known != seen.end() && known->second == text) continue;
        seen[box] = text;
        {
            // The lock covers the append alone and is released before the click below, which runs
            // the box's own handlers.
            std::lock_guard<std::mutex> lk(messagesMutex());
            messages().push_back(text);
        }
        // Read: closed as a user would, so it does not cover the pages.
        if (zel::ZELButton* close = box->getCloseButton()) lv_event_send(close->getObj(), LV_EVENT_CLICKED, nullptr);
    }
}

// The steps' state; lives until the last step is done.
struct DialogSteps : zel::ZelObject {
    zel::HmiAppBase* app = nullptr;
    std::function<void()> done;
    zel::ZELProgressWorker* worker = nullptr;
    // Made in worker_() and deleted in finish(); its user data is this object, so it must not
    // outlive it.
    lv_timer_t* poll = nullptr;
    bool workerFinished = false;
    // The login box checks the password on a worker: its answer comes
    // through the loop, and the logout waits for it (bounded).
    bool loginAsked = false;
    bool loginAnswered = false;
    std::chrono::steady_clock::time_point loginBound{};
    // The id addUser() returned, kept so that logout() can remove the temporary user again.
    std::string loginUid;

    zel::IVarManager* vars() { return app->getRuntime()->getIVarMgr(); }

    void answered(uint16_t key, zel::LvEvent) { std::printf("tour: the confirm box's handler received key %u\n", key); }

    void ratioChanged(zel::ZelObject*, zel::IVariable* v) {
        std::printf("tour: $prgressrat %s\n", v->toStr(0).c_str());
    }
    void messageChanged(zel::ZelObject*, zel::IVariable* v) {
        std::printf("tour: $prgressmsg \"%s\"\n", v->toStr(0).c_str());
    }

    void confirm() {
        zel::IDialog* box = app->getRuntime()->getIPageMgr()->getConfirmBox("_L(\"保存配方？\")");
        // One handler serves both keys, so the number it prints tells which button was taken. The
        // handlers are in place before the box is shown and clicked.
        box->onEventHandler(0, this, static_cast<zel::LvEventHandler>(&DialogSteps::answered))
            ->onEventHandler(1, this, static_cast<zel::LvEventHandler>(&DialogSteps::answered))
            ->onDispose([] { std::printf("tour: the confirm box closed\n"); });
        box->show();
        // Child 1 of the root is used as the OK button. It is looked up before the picture is
        // taken and clicked afterwards, since the click closes the box.
        zel::ZELWidget* ok = box->getRootWidget() ? box->getRootWidget()->getChildWidget(1) : nullptr;
        writeShot("dialog-confirm");
        std::printf("tour: confirm box shown; a click on its OK button\n");
        if (ok) lv_event_send(ok->getObj(), LV_EVENT_CLICKED, nullptr);
    }

    // The file dialog over a folder with entries it cannot open: a link
    // back to the folder itself, a dangling link and a name holding a
    // control character; they show a warning and open nothing.
    void fileBox() {
        // A writable array, because mkdtemp() replaces the six X in place with the name it has
        // chosen.
        char dir[] = "/tmp/zel-demo-files-XXXXXX";
        if (!::mkdtemp(dir)) {
            std::printf("tour: no folder for the file dialog\n");
            return;
        }
        const std::string d = dir;
        ::mkdir((d + "/reports").c_str(), 0755);
        if (FILE* f = std::fopen((d + "/recipe.csv").c_str(), "w")) std::fclose(f);
        if (FILE* f = std::fopen((d + "/bad\x01name.txt").c_str(), "w")) std::fclose(f);
        // The second link is tried only when the first was made, so `linked` is true only with
        // both in place; the printed line says so otherwise.
        const bool linked = ::symlink(".", (d + "/loop").c_str()) == 0 &&
                            ::symlink("missing.csv", (d + "/old.csv").c_str()) == 0;
        auto* box = new zel::FileDialog(app->getRuntime(), nullptr, "");
        box->show();
        std::string path = d;
        box->showPath(path);
        // The demo's switches and slider stand on the top layer, over the
        // dialog: they are no part of this picture.
        lv_obj_t* top = lv_layer_top();
        const bool topShown = top && !lv_obj_has_flag(top, LV_OBJ_FLAG_HIDDEN);
        if (topShown) lv_obj_add_flag(top, LV_OBJ_FLAG_HIDDEN);
        writeShot("dialog-file");
        if (topShown) lv_obj_clear_flag(top, LV_OBJ_FLAG_HIDDEN);
        std::printf("tour: file dialog over a folder with a loop, a dangling link and a control character in a "
                    "name%s\n", linked ? "" : " (links NOT made)");
        box->dismiss();
        // remove() deletes files and empty folders, and for a link the link itself and not its
        // target. rmdir() takes an empty folder only, so an entry added above must be added to
        // this list too.
        for (const char* name : {"/reports", "/recipe.csv", "/bad\x01name.txt", "/loop", "/old.csv"})
            ::remove((d + name).c_str());
        ::rmdir(dir);
    }

    void countdown() {
        zel::IVariable* rat = vars()->get(zel::constant::SysVar::PrgressRat);
        // Direct: each value as it is written, also on the job's thread.
        rat->changed.connect(this, &DialogSteps::ratioChanged, zel::CONNECT_DIRECT);
        zel::IDialog* box = app->getRuntime()->getIPageMgr()->getProgressBox("请稍候", 0, "2");
        // Both callbacks are set before show(). The dispose callback carries the chain on: without
        // it the worker, the login and `done` would not be reached.
        box->onOK([] { std::printf("tour: the countdown ended: OK callback\n"); })->onDispose([this] {
            // The worker's box comes once this one has gone.
            lv_timer_t* next = lv_timer_create(
                [](lv_timer_t* t) { static_cast<DialogSteps*>(t->user_data)->worker_(); }, 0, this);
            // A period of 0 makes the timer due at the next pass of the graphics loop, and after
            // one run LVGL deletes it. So worker_() starts outside the dispose callback and no
            // timer handle has to be kept.
            lv_timer_set_repeat_count(next, 1);
        });
        std::printf("tour: a countdown of 2 s on the $time ticks\n");
        box->show();
        writeShot("dialog-progress");
    }

    void worker_() {
        vars()->get(zel::constant::SysVar::PrgressMsg)->changed.connect(this, &DialogSteps::messageChanged,
                                                                         zel::CONNECT_DIRECT);
        worker = new zel::ZELProgressWorker(app, nullptr, "", 1);
        zel::ZELProgressWorker* w = worker;
        // The job captures the worker's pointer alone and leaves this object's fields untouched.
        // It reports 33, 66 and 99 with the texts "step 1" to "step 3"; the two direct handlers
        // print them.
        worker->invoke([w] {
            for (int step = 1; step <= 3; ++step) w->updateProgress(step * 33, "step " + std::to_string(step));
        });
        worker->onFinished([this] {
            std::printf("tour: the progress worker's job finished\n");
            workerFinished = true;
        });
        worker->start();
        std::printf("tour: progress worker started: %zu progress box open\n", onScreen<zel::ProgressDialog>().size());
        // The box closes on the completion, right after the callback.
        poll = lv_timer_create(
            [](lv_timer_t* t) {
                auto* self = static_cast<DialogSteps*>(t->user_data);
                // One timer serves two waits. Before the login it waits for the job and its box;
                // once loginAsked is set, it waits for the answer or the bound. finish() deletes
                // both the timer and this object, so `self` must not be used after it.
                if (self->loginAsked) {
                    if (!self->loginAnswered && std::chrono::steady_clock::now() < self->loginBound) return;
                    self->logout();
                    self->finish();
                    return;
                }
                // Both conditions are needed: the flag is set in the finished callback, when the
                // box may still be open, and the login box should come only after it.
                if (!self->workerFinished || !onScreen<zel::ProgressDialog>().empty()) return;
                std::printf("tour: the progress worker closed its box\n");
                self->login();
            },
            20, this);
    }

    // The login box from code: its user picked, the password typed into the
    // field, OK clicked; once it has answered, the logout box, confirmed.
    void login() {
        for (const zel::op::User& u : zel::op::AuthMgr::getUserLists())
            if (u.uname == "desk") zel::op::AuthMgr::delUser(u.uid);  // from an earlier run
        const std::string uid = zel::op::AuthMgr::addUser("", "desk", "Desk2024", "");
        zel::IPageManager* pages = app->getRuntime()->getIPageMgr();
        zel::IDialog* login = pages->getLoginBox("");
        login->onOK([this] { loginAnswered = true; });
        login->show();
        zel::ZELWidget* root = login->getRootWidget();
        auto* users = root ? dynamic_cast<zel::ZELDropdown*>(root->getChildWidget(2)) : nullptr;
        auto* password = root ? dynamic_cast<zel::ZELTextArea*>(root->getChildWidget(4)) : nullptr;
        zel::data::TTable* table = users ? users->getData() : nullptr;
        // The row is found by the user id in column 0, as the order of the users in the list is
        // not known here. If none matches, the selection stays as it was.
        for (int row = 0; table && row < table->size(); ++row)
            if (table->getValue(row, 0) == uid) users->setSelected(row, true);
        if (password) password->addText("Desk2024");
        std::printf("tour: login box: user desk (%s) picked, password typed, OK\n", uid.c_str());
        // The id, the flag and the bound are set before the click, so the poll timer finds them
        // complete whenever it next runs. From then on it takes its login branch, so login() is
        // not entered twice.
        loginUid = uid;
        loginAsked = true;
        loginBound = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        if (zel::ZELWidget* ok = root ? root->getChildWidget(5) : nullptr)
            lv_event_send(ok->getObj(), LV_EVENT_CLICKED, nullptr);
        // The answer comes through the loop, so the box is still checking.
        writeShot("dialog-login-checking");
    }

    // Also runs when the login has not answered in time, so that the temporary user is deleted in
    // either case. $uid is read before and after the logout box to show the change.
    void logout() {
        if (!loginAnswered) std::printf("tour: the login box did NOT answer within 30 s\n");
        zel::IPageManager* pages = app->getRuntime()->getIPageMgr();
        const std::string uid = loginUid;
        std::string id, groups;
        vars()->getChar(zel::constant::SysVar::UserID, id, false);
        vars()->getChar(zel::constant::SysVar::UserGrp, groups, false);
        std::printf("tour: after the login box $uid \"%s\", $ugrp \"%s\"\n", id.c_str(), groups.c_str());
        zel::IDialog* logout = pages->getLogoutBox("", "");
        logout->show();
        if (zel::ZELWidget* ok = logout->getRootWidget() ? logout->getRootWidget()->getChildWidget(1) : nullptr)
            lv_event_send(ok->getObj(), LV_EVENT_CLICKED, nullptr);
        vars()->getChar(zel::constant::SysVar::UserID, id, false);
        std::printf("tour: after the logout box $uid \"%s\"\n", id.c_str());
        zel::op::AuthMgr::delUser(uid);
    }

    void finish() {
        lv_timer_del(poll);
        poll = nullptr;
        delete worker;
        worker = nullptr;
        // Ends the two connections made in countdown() and worker_(), so later changes of these
        // variables do not call into a deleted object.
        vars()->get(zel::constant::SysVar::PrgressRat)->changed.disconnect(this, &DialogSteps::ratioChanged);
        vars()->get(zel::constant::SysVar::PrgressMsg)->changed.disconnect(this, &DialogSteps::messageChanged);
        // Moved to a local first, since the member goes with the object; `then` may therefore
        // start a new run of the steps.
        std::function<void()> then = std::move(done);
        delete this;
        if (then) then();
    }
};

}  // namespace

// May be called repeatedly: only the first call makes the timer, so there is one watcher looking
// every 20 ms.
void watchMessages() {
    static bool started = false;
    if (started) return;
    started = true;
    lv_timer_create(&lookForMessages, 20, nullptr);
}

void holdMessageWatch(bool held) { g_watchHeld = held; }

// Returns a copy made under the lock, so the caller can read it while the watcher goes on
// appending.
std::vector<std::string> shownMessages() {
    std::lock_guard<std::mutex> lk(messagesMutex());
    return messages();
}

// Returns once the countdown box is up, long before `done` runs. The object frees itself in
// finish(), so its pointer is not kept here.
void runDialogSteps(zel::HmiAppBase* app, std::function<void()> done) {
    auto* steps = new DialogSteps();
    steps->app = app;
    steps->done = std::move(done);
    steps->confirm();
    steps->fileBox();
    steps->countdown();
}

}  // namespace demo
