#include "pipeline/converted_titles.h"

#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/ui_texts.h"
#include "platform/rtl/sysutils.h"

bool NumberConvertedTitles(const std::string& Folder, const std::vector<int>& Converted, std::string& Why) {
    for (size_t Title = 0; Title < Converted.size(); ++Title) {
        const int Position = Converted[Title];
        // Ascending, so each new name is free: its own file went earlier or failed.
        assert(Position >= static_cast<int>(Title) && (Title == 0 || Position > Converted[Title - 1]));
        if (Position == static_cast<int>(Title)) continue;
        for (const char* Ext : {".mpg", ".jpg"}) {
            const std::string From = Folder + IntToStr(Position) + Ext, To = Folder + IntToStr(Title) + Ext;
            if (std::rename(From.c_str(), To.c_str()) != 0) {
                const int Error = errno;
                Why = Format(IDS_main_MSG_CannotNumberTitle, {From, To, std::string(std::strerror(Error))});
                return false;
            }
        }
    }
    return true;
}
