// Recipes: a recipe kept in the project database, shown and edited in a
// table, applied to its variables, exported to and imported from a CSV file,
// and saved whenever it changed; and a page that starts a background job of
// its own through its application. Runs on the simulated board's headless
// display; exits 0 when each step did what the guide says.
#include <chrono>
#include <cstdio>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "GuideCheck.h"
#include "base/AppRuntime.h"
#include "base/AsynWorker.h"
#include "base/HmiAppBase.h"
#include "base/IPageManager.h"
#include "base/IVarManager.h"
#include "base/IVariable.h"
#include "db/DBMgr.h"
#include "db/IDatabase.h"
#include "op/RcpMgr.h"
#include "type/TRecipe.h"
#include "type/TTable.h"
#include "util/Debug.h"
#include "widgets/ZELLabel.h"
#include "widgets/ZELPage.h"
#include "widgets/ZELTable.h"
#include "zel_board_input.h"

namespace {

// The records as "name speed time", joined by "; ".
std::string recordsOf(zel::data::TTable* t) {
    std::string out;
    for (int r = 0; t && r < t->size(); ++r)
        out += (out.empty() ? "" : "; ") + t->getValue(r, "LNAME") + " " + t->getValue(r, "Speed") + " " +
               t->getValue(r, "Time");
    return out;
}

// The same as the recipe's table in the project database holds them: what
// the next start reads.
std::string storedRecords() {
    zel::data::TTable all = zel::op::RcpMgr::allRecipes();
    for (int r = 0; r < all.size(); ++r) {
        if (all.getValue(r, 1) != "Mix") continue;
        zel::data::TTable rows("", "", "");
        zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "")
            ->query("SELECT LNAME, Speed, Time FROM " + all.getValue(r, 2) + " ORDER BY LID", &rows);
        return recordsOf(&rows);
    }
    return {};
}

// The exported file edited elsewhere: the first `from` made `to`.
void editFile(const std::string& path, const std::string& from, const std::string& to) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
    std::ofstream(path, std::ios::trunc) << text;
}

}  // namespace

// guide: begin table
class RecipePage : public zel::ZELPage {
public:
    explicit RecipePage(zel::ZELWidget* parent) : zel::ZELPage(zel::getRuntime(), parent, "home", "") {}

    void createParts() override {
        setMainArg(0, 0, 800, 480, 0);
        // One column per field: the record number, its name, then the
        // recipe's columns, each "field,header,width".
        table_ = new zel::ZELTable(mRuntime, this, "recipes");
        table_->setMainArg(20, 20, 560, 200, "LID,No.,60;LNAME,Name,200;Speed,Speed (rpm),150;Time,Time (s),150", 6,
                           true, 4);
        // A cell outside its column's limits is refused in the cell editor
        // (a double tap on the cell opens it) and by an import.
        table_->setCellLimits("Speed", 0, 1500);
        table_->setCellLimits("Time", 1, 600);
        table_->rcpBind("Mix");
        table_->setSelected(0);
        result_ = new zel::ZELLabel(mRuntime, this, "result");
        result_->setMainArg(20, 240, 560, 30, "", 0, 0, 0);
    }
    // guide: end table

    // guide: begin apply
    // Writes the selected record into the recipe's variables, all of it or
    // nothing: a cell outside its column's limits (confirm() does not know
    // them), or one a variable cannot hold, keeps every variable as it is.
    bool apply(int row) {
        auto* recipe = dynamic_cast<zel::data::TRecipe*>(table_->getData());
        if (!recipe || row < 0 || row >= recipe->size()) return false;
        for (const char* column : {"Speed", "Time"}) {
            double low = 0, up = 0;
            const bool limited = table_->getCellLimits(column, low, up);
            if (recipe->fitOf(column, recipe->getValue(row, column), limited, low, up) !=
                zel::data::TRecipe::CellFit::Fits)
                return false;
        }
        recipe->setSelectedIndex(row, this);  // a selection names who made it
        std::vector<std::string> refused;
        return recipe->confirm(refused);
    }
    // guide: end apply

    // guide: begin files
    // "./data/mix.csv": a header line, then one line per record. A box
    // tells the operator how it went. An import checks every line first and
    // changes nothing when one does not fit the recipe's columns.
    bool exportRecipes() { return table_->rcpExportAs("mix.csv"); }
    bool importRecipes() { return table_->rcpImport("mix.csv"); }
    // guide: end files

    // guide: begin worker
    // Counts the records of the exported file on a thread of its own: a
    // file may be large, and the user-interface thread must not wait for
    // it. The worker needs the application, which the page reaches through
    // the runtime: the application of the thread that page code runs on.
    void countFileRecords() {
        zel::HmiAppBase* app = mRuntime->getAppInstance(std::this_thread::get_id());
        auto lines = std::make_shared<int>(0);
        auto* worker = new zel::AsynWorker(app);
        worker
            ->invoke([lines] {
                // The worker's thread: no widget is touched here.
                std::ifstream file("./data/mix.csv");
                for (std::string line; std::getline(file, line);) ++*lines;
            })
            ->onFinished([this, lines] {
                // The user-interface thread again; not run once the page is
                // closed. The first line is the header.
                result_->setText("The file holds " + std::to_string(*lines - 1) + " records");
            })
            ->start();
    }
    // guide: end worker

    zel::ZELTable* table() const { return table_; }
    zel::ZELLabel* result() const { return result_; }

private:
    zel::ZELTable* table_ = nullptr;
    zel::ZELLabel* result_ = nullptr;
};

class RecipeApp : public zel::HmiAppBase {
public:
    zel::IPage* buildPage(const std::string& name, int, zel::ZELWidget* parent) override {
        return name.empty() ? new RecipePage(parent) : nullptr;
    }

    // guide: begin declare
    void construct() override {
        // The variables a record is applied to.
        mVarMgr->add("mix_speed", 0, R"({"i":"0"})");
        mVarMgr->add("mix_time", 0, R"({"i":"0"})");
        // The project database lists the recipes (S_RECIPES) and the
        // variables their columns feed (S_RECIPEVARS); a project's database
        // comes with both, here they are made when missing.
        zel::db::IDatabase* db = zel::db::DBMgr::getdb("", 0, "", 3306, "", "", "");
        db->execute("CREATE TABLE IF NOT EXISTS S_RECIPES (RID TEXT, RNAME TEXT, RTBL TEXT)");
        db->execute("CREATE TABLE IF NOT EXISTS S_RECIPEVARS (RID TEXT, COLID TEXT, VNAME TEXT)");
    }

    void onReady() override {
        // The recipe "Mix", kept in the project database: its columns and
        // which variable each feeds. Made once; a later start finds it.
        bool known = false;
        zel::data::TTable all = zel::op::RcpMgr::allRecipes();
        for (int r = 0; r < all.size(); ++r) known = known || all.getValue(r, 1) == "Mix";
        if (!known) zel::op::RcpMgr::add("Mix", "Speed,Time", "Speed:mix_speed,Time:mix_time");
        // Its variable (type 4) holds the records; a table shows it by name.
        auto* recipe = dynamic_cast<zel::data::TRecipe*>(mVarMgr->add("Mix", 4, "{}"));
        if (recipe && recipe->size() == 0) {
            recipe->addRow(std::vector<zel::KV_Str_Str>{{"LID", "0"}, {"LNAME", "Slow"}, {"Speed", "600"}, {"Time", "120"}});
            recipe->addRow(std::vector<zel::KV_Str_Str>{{"LID", "1"}, {"LNAME", "Fast"}, {"Speed", "1400"}, {"Time", "45"}});
            recipe->save();
        }
        // The records change in memory (an edit in a cell, an import) and
        // reach the database only with save(): saved whenever they changed.
        if (recipe) recipe->changed.connect(this, &RecipeApp::onRecipeChanged, zel::CONNECT_QUEUED);
        guide::later(this, [this] { visit(); });
    }
    // guide: end declare

    // guide: begin save
    void onRecipeChanged(zel::ZelObject* sender, zel::IVariable* variable) {
        // A selection names who made it and changes no record; a change of
        // the records has no sender. An import changes them record by record:
        // the save waits for the last change of this pass.
        if (sender || saveDue_) return;
        saveDue_ = true;
        guide::later(this, [this, variable] {
            saveDue_ = false;
            if (auto* recipe = dynamic_cast<zel::data::TRecipe*>(variable)) recipe->save();
        });
    }
    // guide: end save

private:
    // Each step in a pass of its own, as the user's taps would come, after
    // the saves the step before queued.
    void visit() {
        page_ = dynamic_cast<RecipePage*>(mPageMgr->getCurrentPage());
        recipe_ = page_ ? dynamic_cast<zel::data::TRecipe*>(page_->table()->getData()) : nullptr;
        if (!recipe_) {
            guide::expect(false, "the recipe page is open");
            return quit();
        }
        guide::expect(recordsOf(recipe_) == "Slow 600 120; Fast 1400 45", "the table shows the two records");
        // What the cell editor does with a confirmed value: the cell takes it.
        recipe_->setValue(0, recipe_->hasColumn("Speed"), std::string("650"));
        afterSaves([this] {
            guide::expect(storedRecords() == "Slow 650 120; Fast 1400 45", "an edited cell is saved");
            guide::expect(page_->exportRecipes(), "the recipe exported to ./data/mix.csv");
            // The file edited elsewhere: Fast runs 50 s; imported back.
            editFile("./data/mix.csv", ",Fast,1400,45", ",Fast,1400,50");
            guide::expect(page_->importRecipes(), "the edited file imported");
            afterSaves([this] { afterImport(); });
        });
    }
    void afterImport() {
        guide::expect(storedRecords() == "Slow 650 120; Fast 1400 50", "the imported records are saved");
        // A file with a speed beyond the column's limits changes nothing.
        editFile("./data/mix.csv", ",Fast,1400,50", ",Fast,2000,50");
        guide::expect(!page_->importRecipes() && recordsOf(recipe_) == "Slow 650 120; Fast 1400 50",
                      "a file with a cell outside its limits is refused");
        guide::expect(page_->apply(1) && mVarMgr->get("mix_speed")->toStr(0) == "1400" &&
                          mVarMgr->get("mix_time")->toStr(0) == "50",
                      "Fast applied to mix_speed and mix_time");
        recipe_->setValue(0, recipe_->hasColumn("Time"), std::string("900"));
        guide::expect(!page_->apply(0) && mVarMgr->get("mix_time")->toStr(0) == "50",
                      "a record outside the limits is not applied");
        recipe_->setValue(0, recipe_->hasColumn("Time"), std::string("120"));
        guide::expect(page_->exportRecipes(), "exported again");
        page_->countFileRecords();
        waitForCount(std::chrono::steady_clock::now() + std::chrono::seconds(10));
    }
    // The count comes back on this thread once the job has ended.
    void waitForCount(std::chrono::steady_clock::time_point deadline) {
        const std::string shown = page_->result()->getText();
        if (shown.empty() && std::chrono::steady_clock::now() < deadline)
            return later([this, deadline] { waitForCount(deadline); });
        guide::expect(shown == "The file holds 2 records", "the page's job counted the file's records");
        quit();
    }
    template <class Fn>
    void later(Fn fn) {
        guide::later(this, std::move(fn));
    }
    // After the change's delivery and the save it queues.
    template <class Fn>
    void afterSaves(Fn fn) {
        later([this, fn] { later(fn); });
    }

    bool saveDue_ = false;
    RecipePage* page_ = nullptr;
    zel::data::TRecipe* recipe_ = nullptr;
};

int main() {
    zel::util::DEBUG::set(3, false);
    zel_simboard_init(800, 480, 0);
    (new RecipeApp())->init();
    return guide::result("recipes");
}
