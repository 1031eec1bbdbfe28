#pragma once
// The plant panel as a project application: its field device and variables,
// its alarms, sampling, recipes and users, and its pages.
#include <functional>
#include <string>

#include "base/HmiAppBase.h"
#include "base/IVariable.h"

class PlantController;

class PlantApp : public zel::HmiAppBase {
public:
    // `ready` runs on the user-interface thread once the home page is up.
    PlantApp(PlantController* controller, std::function<void(PlantApp*)> ready);

    // The alarm and sampling definitions in the project database, before the
    // application opens it.
    static void prepareDatabase();
    // The users' passwords: the settings Demo_OperatorPassword and
    // Demo_AdminPassword (defaults "operator" and "admin").
    static std::string operatorPassword();
    static std::string adminPassword();
    // The operator's user id once the users exist.
    static const std::string& operatorUid();

    zel::IPage* buildPage(const std::string& name, int kind, zel::ZELWidget* parent) override;
    void construct() override;
    void onReady() override;
    void onQuit() override;

    // The recipe changed (a confirmed cell edit, an import): it is saved
    // once the changes of this pass are in, whatever page is shown by then.
    void onRecipeChanged(zel::ZelObject* sender, zel::IVariable* variable);

private:
    void makeUsers();
    void makeRecipes();
    void saveRecipe();

    PlantController* controller_;
    std::function<void(PlantApp*)> ready_;
    bool recipeSaveDue_ = false;
};
