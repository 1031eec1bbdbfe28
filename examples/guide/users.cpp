// Users and rights: at the first start an operator group and user are
// created, the operator logs in (the password check runs on a worker) and a
// widget guarded by the group becomes usable. The initial password comes
// from the environment (GUIDE_OPERATOR_PASSWORD), never from the source.
// Exits 0 when the login gave the operator's group and enabled the widget.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/AppRuntime.h"
#include "base/Constants.h"
#include "GuideCheck.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "op/AuthMgr.h"
#include "util/Debug.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELSlider.h"
#include "zel_board_input.h"

class HomePage : public zel::ZELPage {
public:
    explicit HomePage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}
    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        setpoint = new zel::ZELSlider(mRuntime, this, "setpoint");
        setpoint->setMainArg(20, 40, 300, 24, 0, 0, 1000, false);
        setpoint->setAuth(true, operatorGroup);
    }
    static std::string operatorGroup;
    zel::ZELSlider* setpoint = nullptr;
};
std::string HomePage::operatorGroup;

class UsersApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new HomePage(parent) : nullptr;
    }

    // guide: begin first-start
    // Users, groups and memberships live in the default database; the
    // first start creates them, later starts find them there.
    void onInit() override {
        using zel::op::AuthMgr;
        for (const auto& group : AuthMgr::getAllGroupLists())
            if (group.value == "operators") HomePage::operatorGroup = group.key;
        if (!HomePage::operatorGroup.empty()) {
            for (const auto& user : AuthMgr::getGroupUsers(HomePage::operatorGroup))
                if (user.uname == "operator") operatorId_ = user.uid;
            return;
        }
        const char* password = std::getenv("GUIDE_OPERATOR_PASSWORD");
        if (!password || !*password) {
            std::printf("guide: set GUIDE_OPERATOR_PASSWORD for the first start\n");
            return;
        }
        HomePage::operatorGroup = AuthMgr::addGroup("operators");
        // "" lets the store pick the next user id; the password is stored
        // as a salted slow hash.
        operatorId_ = AuthMgr::addUser("", "operator", password, HomePage::operatorGroup);
    }
    // guide: end first-start

    void onReady() override {
        guide::later(this, [this] { login(); });
    }

private:
    HomePage* page() { return dynamic_cast<HomePage*>(mPageMgr->getCurrentPage()); }

    void login() {
        guide::expect(!operatorId_.empty(), "the operator exists");
        guide::expect(page() && page()->setpoint->hasState(LV_STATE_DISABLED),
                      "nobody logged in: the slider is disabled");
        // guide: begin login
        // The check runs on a worker; the answer arrives on this thread with
        // the user logged in ($uid, $uname, $ugrp, $logintime set).
        const char* password = std::getenv("GUIDE_OPERATOR_PASSWORD");
        zel::op::AuthMgr::userAuthAsync(operatorId_, password ? password : "",
                                        [this](bool ok, const zel::op::User& user) {
                                            std::printf("guide: login of %s %s\n", user.uname.c_str(),
                                                        ok ? "accepted" : "refused");
                                            loggedIn(ok);
                                        });
        // guide: end login
    }

    void loggedIn(bool ok) {
        guide::expect(ok, "the operator's password was accepted");
        guide::expect(mVarMgr->get(zel::constant::SysVar::UserGrp)->toStr(0) == HomePage::operatorGroup,
                      "$ugrp holds the operator's group");
        // The authority helper hears $ugrp queued: look after it.
        guide::later(this, [this] {
            guide::expect(page() && !page()->setpoint->hasState(LV_STATE_DISABLED), "the operator may move the slider");
            zel::op::AuthMgr::userLogout();
            quit();
        });
    }

    std::string operatorId_;
};

int main() {
    zel::util::DEBUG::set(3, false);
    zel_simboard_init(800, 480, 0);
    (new UsersApp())->init();
    return guide::result("users");
}
