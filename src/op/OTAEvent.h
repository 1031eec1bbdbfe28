#pragma once
// The over-the-air update commands the OTA page sends to the device's
// system service: cancel, download, upgrade and config, each one request
// {"c":"call","p":"OTA","t":...} (SysMsg). The service reports progress in
// "$otastatus" and "$otamag", which the page follows itself.
namespace zel {

class IRuntime;

namespace op {

class OTAEvent {
public:
    // The one instance, made on the first call from any thread and never
    // deleted. The runtime is not used.
    static OTAEvent* getInstance(IRuntime* runtime);

    // Each sends its request once.
    void Cancel_Event();
    void Download_Event();
    void Upgrade_Event();
    void Config_Event();

    // The value of "$otastatus" (0 when it cannot be read).
    int getUpgrade();

private:
    explicit OTAEvent(IRuntime*) {}
};

}  // namespace op
}  // namespace zel
