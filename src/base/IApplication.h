#pragma once
// The application as the page manager and the asynchronous workers see it.
//
// The order of the virtual operations is part of the exported interface:
// append, never reorder.
#include <string>

namespace zel {

class IPage;
class IRuntime;
class ZELWidget;

class IApplication {
public:
    virtual ~IApplication() = default;
    // Brings the system up and runs the user-interface loop until quit().
    virtual void init() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    virtual void quit() = 0;
    virtual IRuntime* getRuntime() = 0;
    // The page factory: constructs the project page `name`; only the project
    // application knows its pages.
    virtual IPage* buildPage(const std::string& name, int kind, ZELWidget* parent) = 0;
};

}  // namespace zel
