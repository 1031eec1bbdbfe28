#include "PlantApp.h"

#include <sys/stat.h>

#include <cstdio>

#include "PlantController.h"
#include "PlantPage.h"
#include "PlantText.h"
#include "base/IDeviceManager.h"
#include "base/IRuntime.h"
#include "base/IVarManager.h"
#include "core/ZelLooper.h"
#include "core/ZelTask.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/AuthMgr.h"
#include "op/EventMgr.h"
#include "op/RcpMgr.h"
#include "op/SampleMgr.h"
#include "type/TRecipe.h"
#include "util/KVUtil.h"

namespace {

std::string g_operatorUid;

// The controller's holding registers as panel variables (16-bit unsigned).
const struct {
    const char* name;
    int reg;
} kRegisters[] = {
    {"plc_level", PlantController::kLevel},          {"plc_flow", PlantController::kFlow},
    {"plc_fault", PlantController::kPumpFault},      {"plc_setpoint", PlantController::kSetpoint},
    {"plc_inlet_speed", PlantController::kInletSpeed}, {"plc_outlet_speed", PlantController::kOutletSpeed},
};

// The pumps' run commands and the outlet pump's running state: the
// controller's coils as bit variables.
const struct {
    const char* name;
    int coil;
} kCoils[] = {
    {"plc_inlet_on", PlantController::kInletOn},
    {"plc_outlet_on", PlantController::kOutletOn},
    {"plc_outlet_running", PlantController::kOutletRunning},
};

// The id of group `name`, made when missing.
std::string groupId(const std::string& name) {
    for (const zel::KV_Str_Str& g : zel::op::AuthMgr::getAllGroupLists())
        if (g.value == name) return g.key;
    return zel::op::AuthMgr::addGroup(name);
}

// The id of user `name`, made in `gid` with `password` when missing.
std::string userId(const std::string& name, const std::string& password, const std::string& gid) {
    for (const zel::op::User& u : zel::op::AuthMgr::getUserLists())
        if (u.uname == name) return u.uid;
    const std::string uid = zel::op::AuthMgr::addUser("", name, password, gid);
    std::printf("demo: user %s %s\n", name.c_str(), uid.empty() ? "NOT created" : "created");
    return uid;
}

}  // namespace

PlantApp::PlantApp(PlantController* controller, std::function<void(PlantApp*)> ready)
    : controller_(controller), ready_(std::move(ready)) {}

void PlantApp::prepareDatabase() {
    ::mkdir("./data", 0755);
    zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
    if (!db) {
        std::printf("demo: no project database\n");
        return;
    }
    db->execute("CREATE TABLE IF NOT EXISTS S_EVENTS (EID INTEGER PRIMARY KEY, ENAME TEXT, CLSS INTEGER, WLVL INTEGER, "
                "RVAR TEXT, TRIC INTEGER, DYNC INTEGER, CMPR TEXT, ENTF INTEGER, ENTS INTEGER, ENTV TEXT, ENTR INTEGER, "
                "EVOI INTEGER, EVWV TEXT, INFO TEXT, WTHS TEXT, FONT TEXT, COLR TEXT, ECNT INTEGER, ECNV TEXT, "
                "ACCE INTEGER, ECTT INTEGER, ECTV TEXT, ACCT BIGINT, DELY INTEGER, ASKV TEXT, SAVE INTEGER, "
                "STAT INTEGER)");
    // Level high above 90 %, level low under 10 %, and the outlet pump's
    // fault, which the acknowledgement clears in the controller.
    db->execute("INSERT OR IGNORE INTO S_EVENTS (EID, ENAME, CLSS, WLVL, RVAR, TRIC, CMPR, INFO, WTHS, SAVE, DELY, ASKV) "
                "VALUES (1, 'level high', 0, 2, 'plc_level', 5, '900', 'tank level high', '', 1, 0, ''), "
                "(2, 'level low', 0, 2, 'plc_level', 4, '100', 'tank level low', '', 1, 0, ''), "
                "(3, 'pump fault', 0, 2, 'plc_fault', 1, '', 'outlet pump fault', '', 1, 0, '0')");
    db->execute("CREATE TABLE IF NOT EXISTS S_SAMPLES (SID INTEGER, SNAME TEXT, STBL TEXT, MODE INTEGER, "
                "PERIOD INTEGER, VARS TEXT, TRIVAR TEXT, TRIMODE INTEGER, INVERT INTEGER, PAUSECTRL INTEGER, "
                "PAUSEVAR TEXT, PAUSECON INTEGER, CLEARCTRL INTEGER, CLEARVAR TEXT, CLEARCON INTEGER, "
                "STOREPLACE INTEGER, STOREFOLDER TEXT, STORERULE INTEGER, STORELIMIT INTEGER)");
    db->execute("DELETE FROM S_SAMPLES WHERE SID=1");
    db->execute("INSERT INTO S_SAMPLES (SID, SNAME, STBL, MODE, PERIOD, VARS, STOREPLACE, STOREFOLDER, STORERULE, "
                "STORELIMIT) VALUES (1, 'tank', 'SAMPLE_1', 2, 250, 'plc_level,plc_flow', 0, '', 0, 100000)");
    db->execute("CREATE TABLE IF NOT EXISTS S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
    db->execute("CREATE TABLE IF NOT EXISTS S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
}

std::string PlantApp::operatorPassword() { return zel::util::KVUtil::getVal("Demo_OperatorPassword", "operator"); }
std::string PlantApp::adminPassword() { return zel::util::KVUtil::getVal("Demo_AdminPassword", "admin"); }
const std::string& PlantApp::operatorUid() { return g_operatorUid; }

zel::IPage* PlantApp::buildPage(const std::string& name, int, zel::ZELWidget* parent) {
    if (name.empty()) return new PlantPage(parent, "home");
    for (const PlantPageInfo& p : plantPages())
        if (name == p.id && name[0] != '$') return new PlantPage(parent, name);
    return nullptr;
}

void PlantApp::construct() {
    // The controller and its registers exist before the device manager's
    // run(), which binds the device to the driver plug-in.
    const std::string settings =
        R"({"issim":"true","dll":"demo_modbus","if":"ETHNET","addr":"127.0.0.1","port":")" +
        std::to_string(controller_->port()) +
        R"(","StationNo":"1","period":"50","seqInt16":"0","seqInt32":"0","seqFloat":"0"})";
    mDvcMgr->addDevice("plc", settings);
    for (const auto& r : kRegisters)
        mVarMgr->add(r.name, 17, R"({"dvc":"plc","c":"4","a":")" + std::to_string(r.reg) + R"("})");
    for (const auto& c : kCoils)
        mVarMgr->add(c.name, 14, R"({"dvc":"plc","c":"0","a":")" + std::to_string(c.coil) + R"("})");
}

void PlantApp::makeUsers() {
    const std::string operators = groupId("operators");
    const std::string admins = groupId("administrators");
    g_operatorUid = userId("operator", operatorPassword(), operators);
    const std::string admin = userId("administrator", adminPassword(), admins);
    if (!admin.empty()) zel::op::AuthMgr::addUserToGroup(admin, operators);
    PlantPage::setOperatorGroups(operators + "," + admins);
}

void PlantApp::makeRecipes() {
    bool known = false;
    zel::data::TTable all = zel::op::RcpMgr::allRecipes();
    for (int r = 0; r < all.size(); ++r) known = known || all.getValue(r, 1) == "PlantRecipe";
    if (!known)
        zel::op::RcpMgr::add("PlantRecipe", "Setpoint,Inlet,Outlet",
                             "Setpoint:plc_setpoint,Inlet:plc_inlet_speed,Outlet:plc_outlet_speed");
    auto* recipe = dynamic_cast<zel::data::TRecipe*>(mVarMgr->add("PlantRecipe", 4, "{}"));
    if (!recipe) {
        std::printf("demo: recipe PlantRecipe NOT made\n");
        return;
    }
    if (recipe->size() == 0) {
        const char* rows[][4] = {{"Normal", "60", "70", "50"}, {"Fill", "85", "90", "30"}, {"Drain", "20", "10", "90"}};
        for (int i = 0; i < 3; ++i)
            recipe->addRow(std::vector<zel::KV_Str_Str>{{"LID", std::to_string(i)},
                                                        {"LNAME", rows[i][0]},
                                                        {"Setpoint", rows[i][1]},
                                                        {"Inlet", rows[i][2]},
                                                        {"Outlet", rows[i][3]}});
        recipe->save();
    }
    // What the operator changes in the recipes is kept: the table holds the
    // recipe in memory until it is saved.
    recipe->changed.connect(this, &PlantApp::onRecipeChanged, zel::CONNECT_QUEUED);
}

void PlantApp::onRecipeChanged(zel::ZelObject* sender, zel::IVariable*) {
    // A selection names who made it (the table, the page applying the
    // recipe); what the records hold changes without a sender.
    if (sender) return;
    // An import changes the recipe row by row: one save once they are all in.
    if (recipeSaveDue_) return;
    recipeSaveDue_ = true;
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [this] { saveRecipe(); }));
}

void PlantApp::saveRecipe() {
    if (!recipeSaveDue_) return;
    recipeSaveDue_ = false;
    auto* recipe = dynamic_cast<zel::data::TRecipe*>(mVarMgr->get("PlantRecipe"));
    const bool saved = recipe && recipe->save();
    std::printf("demo: recipe PlantRecipe %s (%d records)\n", saved ? "saved" : "NOT saved", recipe ? recipe->size() : 0);
}

void PlantApp::onReady() {
    zel::IRuntime* rt = getRuntime();
    rt->setLanguage("en_US");
    PlantText::install();
    makeUsers();
    makeRecipes();
    zel::op::SampleMgr::getInstance(rt);
    // The "Active alarms" table lists the alarms that stand, not those of
    // the day that have ended (the event history keeps those).
    zel::op::EventMgr::isShowUnwarn = false;
    zel::op::EventMgr::getInstance(rt)->load();
    zel::op::SampleMgr::load(0);
    // Writes reach the device once it is enabled, and the device manager
    // runs later inside init(): the enabling and what follows wait in the
    // user-interface looper until the loop runs.
    zel::ZelLooper::currentLooper()->enqueue(zel::makeZelTask(zel::zelOwnerOf(this), [this] {
        mDvcMgr->enableDevice("plc", true);
        if (ready_) ready_(this);
    }));
}

void PlantApp::onQuit() {
    // A change of the last pass is not left unsaved, even one whose
    // notice is still queued behind the quit.
    recipeSaveDue_ = true;
    saveRecipe();
    mVarMgr->saveAll();
}
