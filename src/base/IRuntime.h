#pragma once
// The process-wide object that owns and hands out the managers (page, font,
// device, variable, language), the application of each thread, the parameter
// map and the current language. Every operation has a default body that does
// nothing and answers null, 0 or an empty text, so a test runtime overrides
// only what it needs; getLanguage() alone must be given.
//
// The order of the virtual operations is part of the exported interface:
// append, never reorder.
#include <string>
#include <thread>

namespace zel {

class HmiAppBase;
class IDeviceManager;
class IFontManager;
class ILanguageManager;
class IPageManager;
class IVarManager;

class IRuntime {
public:
    virtual ~IRuntime() = default;

    virtual void doSndMsg(std::string /*a*/, std::string /*b*/) {}
    // The application's default font (a graphics-library font).
    virtual void* getAppDefaultFnt() { return nullptr; }
    virtual void setAppDefaultFnt(void* /*font*/) {}
    virtual void setIPageMgr(IPageManager* /*manager*/) {}
    virtual IPageManager* getIPageMgr() { return nullptr; }
    virtual void setIFntMgr(IFontManager* /*manager*/) {}
    virtual IFontManager* getIFntMgr() { return nullptr; }
    virtual void setIDvcMgr(IDeviceManager* /*manager*/) {}
    virtual IDeviceManager* getIDvcMgr() { return nullptr; }
    virtual int regDevice(std::string /*id*/, std::string /*settings*/) { return 0; }
    virtual void setIVarMgr(IVarManager* /*manager*/) {}
    virtual IVarManager* getIVarMgr() { return nullptr; }
    virtual void setILanguageMgr(ILanguageManager* /*manager*/) {}
    virtual ILanguageManager* getILanguageMgr() { return nullptr; }
    // The current language code; the body below answers an empty text.
    virtual std::string getLanguage() = 0;
    virtual int setLanguage(std::string /*code*/) { return 0; }
    // Merges the pairs of a JSON object text into the parameter map.
    virtual void setParameter(const std::string& /*json*/) {}
    virtual std::string getParameter(const std::string& /*key*/) { return std::string(); }
    virtual void setAppInstance(const std::thread::id& /*thread*/, HmiAppBase* /*app*/) {}
    virtual HmiAppBase* getAppInstance(const std::thread::id& /*thread*/) { return nullptr; }
};

inline std::string IRuntime::getLanguage() { return std::string(); }

}  // namespace zel
