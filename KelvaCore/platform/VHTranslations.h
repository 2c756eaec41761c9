#pragma once

class QCoreApplication;

// Kelva's texts are written in English in the code; the English translation
// it installs only gives each text with a count its singular and plural
// ("1 minute", "5 minutes" for "%n minute(s)").
class VHTranslations final
{
public:
    VHTranslations() = delete;

    // Installs the translation on the application; false when it is missing
    // from the program's resources.
    static bool install(QCoreApplication *application);
};
