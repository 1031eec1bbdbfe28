#pragma once
// The panel's own dictionary (English source texts, Chinese translations)
// next to the built-in one, and the language switch.
#include <string>

class PlantText {
public:
    // Registers the dictionary with the language manager.
    static void install();
    // The marker of a source text: widgets show it in the current language
    // and follow a language change by themselves.
    static std::string tag(const std::string& source);
    // The source text in the current language, now.
    static std::string now(const std::string& source);
    // Chinese <-> English.
    static void toggleLanguage();
    static std::string language();

    // The set-point field's question; the number, its unit and the question
    // mark kept on one line (no-break space), so that a line break never
    // leaves "%?" alone.
    static constexpr const char* kConfirmSetpoint = "Write the new set-point {value}\u00A0%?";
};
