#include "tools/langgen/english_file.h"

#include <fstream>

#include "core/ui_texts.h"
#include "platform/rtl/sysutils.h"

bool WriteEnglishLanguageFile(const std::string& FileName) {
    if (FileExists(FileName) && !DeleteFile(FileName)) return false;
    InitUITexts();
    // The program writes the texts and, into a file that has none, the filters.
    SaveLanguageTexts(FileName);

    // The extension list is empty in English; the section is there to be filled.
    std::string Eol = "\n";
    {
        std::ifstream In(FileName, std::ios::binary);
        std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
        if (Text.find("\r\n") != std::string::npos) Eol = "\r\n";
    }
    std::ofstream Out(FileName, std::ios::binary | std::ios::app);
    Out << Eol << "[QZAPP_AVSExt]" << Eol;
    return static_cast<bool>(Out.flush());
}
