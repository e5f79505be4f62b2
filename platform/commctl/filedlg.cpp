// The open and save file dialogs, and the browse-for-folder dialog.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/commctl/cc_internal.h"
#include "platform/commctl/commdlg.h"
#include "platform/commctl/shlobj_dialogs.h"
#include "platform/commctl/shellfolder.h"
#include "platform/commctl/testhooks.h"
#include "platform/rtl/sysutils.h"

namespace fs = std::filesystem;

namespace cc {
namespace {

thread_local DWORD tLastError = 0;
std::string gMountTable;  // empty: the process's own

// True when stat succeeds, so a file, a folder or any other entry counts; the empty string is
// false without calling stat.
bool Exists(const std::string& p) {
    struct stat s{};
    return !p.empty() && ::stat(p.c_str(), &s) == 0;
}
// Adds one '/' unless the text already ends in one; "" becomes "/".
std::string WithSlash(std::string p) {
    if (p.empty() || p.back() != '/') p += '/';
    return p;
}
// Drops every trailing slash but keeps a lone root: "/a//" becomes "/a", and "/" stays "/".
std::string NoSlash(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}
// Without the blanks around it.
std::string TrimBlanks(std::string t) {
    while (!t.empty() && t.back() == ' ') t.pop_back();
    while (!t.empty() && t.front() == ' ') t.erase(0, 1);
    return t;
}
// Returns the parent with a trailing slash: "/a/b/" gives "/a/", "/a" gives "/", and "/" or a name
// with no slash also gives "/".
std::string ParentOf(const std::string& folder) {
    std::string f = NoSlash(folder);
    auto s = f.find_last_of('/');
    if (s == std::string::npos || s == 0) return "/";
    return f.substr(0, s) + "/";
}
// weakly_canonical resolves "." and ".." and the links of the part that exists; on error the input
// comes back unchanged, and an empty result becomes "/".
std::string Normal(const std::string& p) {
    std::error_code ec;
    fs::path n = fs::weakly_canonical(fs::path(p), ec);
    std::string s = ec ? p : n.string();
    return s.empty() ? "/" : s;
}
// The working folder with a trailing slash, or "/" when getcwd fails, for example when the path is
// longer than the 4096-byte buffer.
std::string CurrentDir() {
    char buf[4096];
    return getcwd(buf, sizeof buf) ? WithSlash(buf) : "/";
}

// Lower-cases ASCII A-Z only, so bytes of multi-byte UTF-8 pass through unchanged and matching and
// sorting are case-blind for plain letters only.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Case-blind wildcard match of a name against one mask (* and ?).
bool Match(const char* m, const char* n) {
    // Walks mask and name together; '?' takes any one character and every other mask character
    // must equal the name's, ignoring ASCII case.
    while (*m) {
        if (*m == '*') {
            while (*m == '*') ++m;
            // A mask that ends in stars matches whatever is left of the name, including nothing.
            if (!*m) return true;
            // Tries the rest of the mask at every later start in the name: for "*.txt" against
            // "a.txt", k at "a.txt" fails and k at ".txt" matches.
            for (const char* k = n; *k; ++k)
                if (Match(m, k)) return true;
            // The loop stops before the terminator, so this call covers the empty rest of the
            // name, where "*" followed by more mask can still fail.
            return Match(m, n + std::strlen(n));
        }
        // The name ran out while the mask still needs a character.
        if (!*n) return false;
        if (*m != '?' && Lower(*m) != Lower(*n)) return false;
        ++m;
        ++n;
    }
    // The mask is used up, so the match holds only if the name is too: "a?" does not match "a".
    return !*n;
}

// Masks are ';'-separated and each is trimmed, as in "*.cpp; *.h"; the <= bound also visits the
// empty piece after a trailing ';' or in an empty string, which is skipped.
bool MatchAny(const std::string& masks, const std::string& name) {
    std::size_t s = 0;
    while (s <= masks.size()) {
        auto e = masks.find(';', s);
        if (e == std::string::npos) e = masks.size();
        const std::string m = TrimBlanks(masks.substr(s, e - s));
        // Taken as accepting everything, so a name with no dot still passes "*.*", which Match
        // alone would reject.
        if (m == "*.*" || m == "*") return true;
        if (!m.empty() && Match(m.c_str(), name.c_str())) return true;
        s = e + 1;
    }
    return false;
}

// One entry of the files-of-type combo: its shown name and the mask list that Fill passes to
// MatchAny.
struct TFilter {
    std::string Name, Masks;
};

// ---- The file dialog ---------------------------------------------------------------
struct TFileDlg {
    // Save turns on the default extension and the overwrite and create prompts in Accept, and
    // drops the read-only box.
    bool Save = false;
    // The caller's OFN_* flags, read by Fill, Accept, LayoutFileDlg and RunFileDialog.
    DWORD Flags = 0;
    std::string Folder;  // with a trailing '/'
    std::vector<TFilter> Filters;
    // RunFileDialog sets -1 when there are no filters, and Fill then lists every file.
    int FilterIndex = 0;  // 0-based
    // Takes precedence over the filter's masks until Navigate or a change of type clears it.
    std::string TempMask;  // a mask typed in the name box
    std::string DefExt;
    std::string Title;
    // Set by Accept just before EndDialog(IDOK); RunFileDialog takes an empty list as no result.
    std::vector<std::string> Chosen;  // full paths
    bool ReadOnly = false;
    // What the list's selection last put into the name box, and the names it
    // stands for: names may hold quotes, so the text is not parsed back.
    std::u16string SelectionText;
    // The raw name bytes of each selected file in list order, used by Accept while the box still
    // shows SelectionText.
    std::vector<std::string> SelectionNames;
    // Size and modification time of each row of the file list, in list order.
    struct TRow {
        bool Folder = false;
        std::uintmax_t Size = 0;
        std::time_t Modified = 0;
    };
    // Same index as the file list's rows, including the "../" row at the top below the root, so
    // DrawFileRow reads a row by its itemID.
    std::vector<TRow> Rows;
    // Same index as the places list's rows; the folders carry no trailing slash, since Navigate
    // adds one.
    std::vector<std::string> Places;    // folder of each row of the places list
    // Same index as the look-in combo's rows, root first and the shown folder last.
    std::vector<std::string> Ancestors;  // folder of each row of the look-in list
};

// The state pointer is attached as a window property by RunFileDialog; before that this returns
// null and FileDlgProc leaves messages to the default handling.
TFileDlg* Dlg(HWND h) { return static_cast<TFileDlg*>(GetPropW(h, u"TessaroFileDlg")); }

// The dialogs' texts are names: a byte that is not UTF-8 goes into the lists
// and the name box as U+DC80..U+DCFF (shown as U+FFFD) and comes back as itself.
std::u16string W(const std::string& s) { return Utf8ToUtf16(s); }
// The inverse of W, so a name whose bytes are not UTF-8 comes back out of a control byte for byte.
std::string A(const std::u16string& s) { return Utf16ToNameBytes(s); }

// Declared ahead because Fill refreshes the look-in combo and ListText is needed before its
// definition.
void FillLookIn(HWND h, TFileDlg* d);
std::u16string ListText(HWND list, int i);

// Rebuilds the file list for d->Folder: all folders, then files that match the masks, both sorted,
// with Rows rebuilt in the same order, and finally the look-in combo.
void Fill(HWND h, TFileDlg* d) {
    HWND list = GetDlgItem(h, IDC_FD_FILES);
    // Drawing is off while the list is refilled and turned back on once every row is in.
    SendMessageW(list, WM_SETREDRAW, FALSE, 0);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    // The typed mask wins; otherwise the current filter when its index is in range; otherwise
    // every file.
    std::string masks = !d->TempMask.empty() ? d->TempMask
                        : (d->FilterIndex >= 0 && d->FilterIndex < static_cast<int>(d->Filters.size())) ? d->Filters[d->FilterIndex].Masks
                                                                                                         : "*";
    std::vector<std::string> dirs, files;
    std::error_code ec;
    // The error_code forms never throw: an unreadable folder gives an empty list, and the first
    // iteration error ends the loop.
    for (fs::directory_iterator it(d->Folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // Dot names are hidden unless OFN_FORCESHOWHIDDEN is set; folders are listed whatever the
        // masks.
        if (name.empty() || (name[0] == '.' && !(d->Flags & OFN_FORCESHOWHIDDEN))) continue;
        std::error_code e2;
        // is_directory follows links, so a link to a folder lists as a folder; an error from it
        // files the entry as a file, still subject to the masks.
        if (it->is_directory(e2))
            dirs.push_back(name);
        else if (MatchAny(masks, name))
            files.push_back(name);
    }
    // When one name is a prefix of the other, the shorter comes first: "ab" before "abc".
    auto blind = [](const std::string& a, const std::string& b) {
        // As unsigned bytes: names with accents or other scripts sort after plain ones.
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            const auto x = static_cast<unsigned char>(Lower(a[i])), y = static_cast<unsigned char>(Lower(b[i]));
            if (x != y) return x < y;
        }
        return a.size() < b.size();
    };
    std::sort(dirs.begin(), dirs.end(), blind);
    std::sort(files.begin(), files.end(), blind);
    // Cleared here and refilled by add in the same order as LB_ADDSTRING; the list is created
    // without LBS_SORT, so indices stay paired.
    d->Rows.clear();
    auto add = [&](const std::string& shown, const std::string& name, bool folder) {
        TFileDlg::TRow row;
        row.Folder = folder;
        struct stat st {};
        // The "../" row passes an empty name and is never stat'ed, so its size and time stay 0 and
        // DateText leaves its date blank.
        if (!name.empty() && ::stat((d->Folder + name).c_str(), &st) == 0) {
            row.Size = folder ? 0 : static_cast<std::uintmax_t>(st.st_size);
            row.Modified = st.st_mtime;
        }
        d->Rows.push_back(row);
        std::u16string s = W(shown);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    };
    // The trailing '/' on the up row and on every folder row is how Accept and a double-click tell
    // folders from files.
    if (d->Folder != "/") add("../", "", true);
    for (auto& n : dirs) add(n + "/", n, true);
    for (auto& n : files) add(n, n, false);
    SendMessageW(list, WM_SETREDRAW, TRUE, 0);
    FillLookIn(h, d);
}

// LB_GETTEXTLEN gives the length without the terminator, so the buffer has one unit more, trimmed
// after the copy; LB_ERR for a bad index gives an empty string.
std::u16string ListText(HWND list, int i) {
    LRESULT n = SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    if (n < 0) return {};
    std::u16string s(static_cast<std::size_t>(n) + 1, u'\0');
    SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(s.data()));
    s.resize(static_cast<std::size_t>(n));
    return s;
}

// Returns the selected row indices in list order: a single-selection list answers LB_GETSELCOUNT
// with LB_ERR, so its current row, if any, is used instead.
std::vector<int> ListSelection(HWND list) {
    std::vector<int> sel;
    LRESULT count = SendMessageW(list, LB_GETSELCOUNT, 0, 0);
    if (count == LB_ERR) {
        LRESULT c = SendMessageW(list, LB_GETCURSEL, 0, 0);
        if (c >= 0) sel.push_back(static_cast<int>(c));
        return sel;
    }
    sel.resize(static_cast<std::size_t>(count));
    if (count > 0) SendMessageW(list, LB_GETSELITEMS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(sel.data()));
    return sel;
}

// Enters a folder: the remembered selection and typed mask are dropped, so names from the old
// folder cannot be accepted by Accept here.
void Navigate(HWND h, TFileDlg* d, const std::string& folder) {
    d->Folder = WithSlash(Normal(folder));
    d->TempMask.clear();
    d->SelectionText.clear();
    d->SelectionNames.clear();
    Fill(h, d);
    SetDlgItemTextW(h, IDC_FD_NAME, u"");
}

// The folder shown and every folder above it, the shown one selected.
void FillLookIn(HWND h, TFileDlg* d) {
    HWND combo = GetDlgItem(h, IDC_FD_LOOKIN);
    d->Ancestors.clear();
    // Walks up from the shown folder and inserts at the front: "/a/b/" gives "/a/b", then "/a",
    // then "/", leaving Ancestors as "/", "/a", "/a/b".
    for (std::string f = NoSlash(d->Folder);; f = NoSlash(ParentOf(f))) {
        d->Ancestors.insert(d->Ancestors.begin(), f.empty() ? "/" : f);
        if (f.empty() || f == "/") break;
    }
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (std::size_t i = 0; i < d->Ancestors.size(); ++i) {
        std::u16string s = W(d->Ancestors[i]);
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    }
    // The last row is the shown folder itself.
    SendMessageW(combo, CB_SETCURSEL, d->Ancestors.size() - 1, 0);
}

// Mount points of removable and extra volumes, from the mount table.
std::vector<std::string> MountedVolumes() {
    // Each line holds the device, then the mount point, then more blank-separated fields; only the
    // first two are read.
    std::ifstream in(gMountTable.empty() ? "/proc/self/mounts" : gMountTable);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string device, where;
        if (!(fields >> device >> where)) continue;
        // The table writes blanks and the like as octal escapes.
        std::string path;
        for (std::size_t i = 0; i < where.size(); ++i) {
            // An escape is a backslash and three octal digits: "\040" gives strtol("040", 8),
            // which is 32, a blank.
            if (where[i] == '\\' && i + 3 < where.size() && std::isdigit(static_cast<unsigned char>(where[i + 1]))) {
                path += static_cast<char>(std::strtol(where.substr(i + 1, 3).c_str(), nullptr, 8));
                // Skips the three digits; the loop's ++i then moves past the last of them.
                i += 3;
            } else {
                path += where[i];
            }
        }
        // Keeps mount points strictly below these roots: rfind at 0 is a prefix test, and the
        // length test drops the root itself.
        for (const char* root : {"/media/", "/run/media/", "/mnt/"})
            if (path.rfind(root, 0) == 0 && path.size() > std::strlen(root)) out.push_back(path);
    }
    // Sorted so unique can drop a point mounted more than once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Home, the usual folders in it that exist, the whole file system and the volumes.
void FillPlaces(HWND h, TFileDlg* d) {
    HWND list = GetDlgItem(h, IDC_FD_PLACES);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    d->Places.clear();
    auto add = [&](const std::string& shown, const std::string& folder) {
        d->Places.push_back(folder);
        std::u16string s = W(shown);
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s.c_str()));
    };
    const char* home = std::getenv("HOME");
    if (home && *home && DirectoryExists(home)) {
        add("Home", NoSlash(home));
        // Each of these appears only when it exists.
        for (const char* sub : {"Desktop", "Videos", "Downloads"})
            if (DirectoryExists(WithSlash(home) + sub)) add(sub, WithSlash(home) + sub);
    }
    add("File system", "/");
    // Shows the last part of the mount point: "/media/u/USB" shows as "USB".
    for (auto& v : MountedVolumes()) add(v.substr(v.find_last_of('/') + 1), v);
}

// Below 1024 in bytes; in KB rounded up, so 1025 shows "2 KB"; from one MB on with one decimal, so
// 1572864 shows "1.5 MB".
std::string SizeText(std::uintmax_t n) {
    char buf[32];
    if (n < 1024)
        std::snprintf(buf, sizeof buf, "%ju bytes", n);
    else if (n < 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%ju KB", (n + 1023) / 1024);
    else if (n < 1024ull * 1024 * 1024)
        std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(n) / (1024.0 * 1024));
    else
        std::snprintf(buf, sizeof buf, "%.1f GB", static_cast<double>(n) / (1024.0 * 1024 * 1024));
    return buf;
}

std::string DateText(std::time_t t) {
    // 0 is what a row keeps when stat failed or was skipped, and it shows nothing.
    if (t == 0) return {};
    std::tm tm {};
    localtime_r(&t, &tm);
    char buf[32];
    // Year, month, day, hour and minute in local time.
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// Widths of the size and date columns at the right of the file list.
constexpr int kSizeColumn = 80, kDateColumn = 116;

// A row of the file list: the name, then its size and date in their columns.
void DrawFileRow(TFileDlg* d, const DRAWITEMSTRUCT* dis) {
    // An itemID of -1 has no row to draw.
    if (static_cast<int>(dis->itemID) < 0) return;
    HWND list = dis->hwndItem;
    const bool sel = (dis->itemState & ODS_SELECTED) != 0;
    RECT r = dis->rcItem;
    FillSolid(dis->hDC, r, Sys(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetBkMode(dis->hDC, TRANSPARENT);
    SetTextColor(dis->hDC, Sys(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    const UINT fmt = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
    // The name area stops 8 pixels short of the size column, and DT_END_ELLIPSIS cuts a long name
    // rather than overlapping the columns.
    RECT name{r.left + 2, r.top, r.right - kSizeColumn - kDateColumn - 8, r.bottom};
    // A name's line breaks and other controls as pictures: each name one line.
    Text(dis->hDC, W(ControlsAsPictures(A(ListText(list, static_cast<int>(dis->itemID))))), name,
         fmt | DT_END_ELLIPSIS);
    // Columns are drawn only for rows that have an entry in Rows.
    if (dis->itemID < d->Rows.size()) {
        const auto& row = d->Rows[dis->itemID];
        RECT size{r.right - kSizeColumn - kDateColumn - 4, r.top, r.right - kDateColumn - 8, r.bottom};
        // Folder rows show no size, only a date.
        if (!row.Folder) Text(dis->hDC, W(SizeText(row.Size)), size, fmt | DT_RIGHT);
        RECT date{r.right - kDateColumn, r.top, r.right - 2, r.bottom};
        Text(dis->hDC, W(DateText(row.Modified)), date, fmt);
    }
    // Drawn last so the focus rectangle lies over the fill and text.
    if (dis->itemState & ODS_FOCUS) DrawFocusRect(dis->hDC, &r);
}

// The selected files (not folders) into the name box.
void SelectionToName(HWND h) {
    HWND list = GetDlgItem(h, IDC_FD_FILES);
    std::vector<std::u16string> names;
    // Only rows not ending in '/' count, so a selection of folders or "../" alone leaves the name
    // box as it was.
    for (int i : ListSelection(list)) {
        std::u16string t = ListText(list, i);
        if (!t.empty() && t.back() != u'/') names.push_back(t);
    }
    if (names.empty()) return;
    std::u16string s;
    // One name goes in bare; several are each quoted and joined by blanks, as "\"a\" \"b\"", the
    // form SplitNames reads back.
    if (names.size() == 1)
        s = names[0];
    else
        for (auto& n : names) s += (s.empty() ? u"\"" : u" \"") + n + u"\"";
    SetDlgItemTextW(h, IDC_FD_NAME, s.c_str());
    if (auto* d = Dlg(h)) {
        // As the name box holds it: a one-line box keeps no line break, and a
        // name holding one must still be taken from the list.
        char16_t shown[4096] = {};
        // Read back into a 4096-unit buffer, and that text is what Accept compares with the name
        // box.
        GetDlgItemTextW(h, IDC_FD_NAME, shown, 4096);
        d->SelectionText = shown;
        d->SelectionNames.clear();
        // The list's own names, turned to raw bytes, for Accept to use instead of parsing the box.
        for (auto& n : names) d->SelectionNames.push_back(A(n));
    }
}

// Without quotes the trimmed text is one name, or none if blank; with quotes only text inside each
// pair counts, empty pairs are skipped and an unmatched quote ends the scan: "\"a\" \"b c\"" gives
// "a" and "b c".
std::vector<std::string> SplitNames(const std::string& text) {
    std::vector<std::string> out;
    if (text.find('"') == std::string::npos) {
        std::string t = TrimBlanks(text);
        if (!t.empty()) out.push_back(t);
        return out;
    }
    std::size_t i = 0;
    while ((i = text.find('"', i)) != std::string::npos) {
        auto e = text.find('"', i + 1);
        if (e == std::string::npos) break;
        if (e > i + 1) out.push_back(text.substr(i + 1, e - i - 1));
        i = e + 1;
    }
    return out;
}

// A typed name as a path: "~/" is the home folder, a relative name is in
// the folder shown.
std::string TypedPath(const TFileDlg* d, std::string n) {
    // Expanded only for a "~/" prefix while HOME is set: with HOME=/home/u, "~/x" becomes
    // "/home/u/x", and "~" or "~u" stay as typed.
    if (n.size() > 1 && n[0] == '~' && n[1] == '/' && std::getenv("HOME"))
        n = std::string(std::getenv("HOME")) + n.substr(1);
    // An absolute name stands; anything else is joined to the shown folder, which already ends in
    // '/'.
    return !n.empty() && n[0] == '/' ? n : d->Folder + n;
}

// Shows a message box titled with the dialog's title and returns the button pressed.
int Warn(HWND h, const std::string& text, UINT type) {
    auto* d = Dlg(h);
    return MessageBoxA(h, text.c_str(), d->Title.c_str(), type);
}

void Accept(HWND h) {
    auto* d = Dlg(h);
    // The name box is read into 4096 units, so longer text is cut there.
    char16_t buf[4096] = {};
    GetDlgItemTextW(h, IDC_FD_NAME, buf, 4096);
    std::string text = A(buf);
    HWND list = GetDlgItem(h, IDC_FD_FILES);
    // With an empty box, OK or Enter opens a single selected folder row and otherwise does
    // nothing.
    if (text.empty()) {
        auto sel = ListSelection(list);
        if (sel.size() == 1) {
            std::string t = A(ListText(list, sel[0]));
            if (!t.empty() && t.back() == '/') Navigate(h, d, t == "../" ? ParentOf(d->Folder) : d->Folder + t);
        }
        return;
    }
    // A name box still holding what the list put there means the list's files.
    const bool FromList = !d->SelectionNames.empty() && std::u16string(buf) == d->SelectionText;
    std::vector<std::string> names = FromList ? d->SelectionNames : SplitNames(text);
    // Quotes make a list of names, but a name on disk may hold them too: typed
    // text that names a file or folder as it stands is that one name.
    if (!FromList && text.find('"') != std::string::npos) {
        const std::string t = TrimBlanks(text), full = TypedPath(d, t);
        if (!t.empty() && (Exists(full) || DirectoryExists(full))) names = {t};
    }
    // Several names need OFN_ALLOWMULTISELECT; otherwise the text is refused and the dialog stays
    // open.
    if (names.size() > 1 && !(d->Flags & OFN_ALLOWMULTISELECT)) {
        Warn(h, text + "\nThe file name is not valid.", MB_OK | MB_ICONWARNING);
        return;
    }
    if (names.size() == 1) {
        const std::string n = names[0];
        // A typed name with '*' or '?' and no '/' becomes a temporary filter: "*.txt" refills the
        // list with matching files. Names from the list never do, since real names may hold those
        // characters.
        if (!FromList && n.find_first_of("*?") != std::string::npos && n.find('/') == std::string::npos) {
            d->TempMask = n;
            Fill(h, d);
            return;
        }
        const std::string full = TypedPath(d, n);
        // A folder, typed or from the list, is entered instead of returned.
        if (DirectoryExists(full)) {
            Navigate(h, d, full);
            return;
        }
        names[0] = full;
    } else {
        // With several names, absolute ones stand and the rest are joined to the shown folder.
        for (auto& n : names) n = n[0] == '/' ? n : d->Folder + n;
    }
    // Checks each name in order; the first failed check shows its message and returns with nothing
    // chosen and the dialog still open.
    for (auto& full : names) {
        std::string parent = ParentOf(full);
        std::string base = full.substr(full.find_last_of('/') + 1);
        // The default extension is added only when the base name has no dot at all: "report"
        // becomes "report.txt" with DefExt "txt", but "v1.2" stays as it is.
        if (d->Save && !d->DefExt.empty() && base.find('.') == std::string::npos) {
            full += "." + d->DefExt;
            base += "." + d->DefExt;
        }
        // Either flag requires the parent folder to exist.
        if ((d->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !DirectoryExists(parent)) {
            Warn(h, base + "\nPath does not exist.\nCheck the path and try again.", MB_OK | MB_ICONWARNING);
            return;
        }
        if (!d->Save && (d->Flags & OFN_FILEMUSTEXIST) && !Exists(full)) {
            Warn(h, base + "\nFile not found.\nCheck the file name and try again.", MB_OK | MB_ICONWARNING);
            return;
        }
        // Only Yes goes on; No keeps the dialog open.
        if (d->Save && (d->Flags & OFN_OVERWRITEPROMPT) && Exists(full) &&
            Warn(h, base + " already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONWARNING) != IDYES)
            return;
        if (d->Save && (d->Flags & OFN_CREATEPROMPT) && !Exists(full) &&
            Warn(h, base + "\nThis file does not exist.\nDo you want to create it?", MB_YESNO | MB_ICONQUESTION) != IDYES)
            return;
    }
    // The read-only box is read here, while the dialog and its checkbox still exist.
    d->Chosen = names;
    d->ReadOnly = IsDlgButtonChecked(h, IDC_FD_READONLY) == BST_CHECKED;
    EndDialog(h, IDOK);
}

constexpr int kPlacesWidth = 110;
constexpr int kNameTitle = 0x0444, kSizeTitle = 0x0445, kDateTitle = 0x0446;

// Places every control from the client size; it runs on WM_SIZE and once in RunFileDialog before
// the lists are filled.
void LayoutFileDlg(HWND h) {
    auto* d = Dlg(h);
    RECT rc = ClientRect(h);
    int w = rc.right, hh = rc.bottom;
    // 88 pixels at the bottom leave room for the read-only box below the type row; without it 64
    // are enough.
    int bottomRows = (d->Flags & OFN_HIDEREADONLY) || d->Save ? 64 : 88;
    // The combo's height of 200 is the height of its drop-down.
    MoveWindow(GetDlgItem(h, IDC_FD_LOOKIN), 70, 6, w - 78, 200, TRUE);
    // The lists keep at least 40 pixels on a very small window.
    const int listTop = 52, listHeight = std::max(40, hh - listTop - bottomRows - 8);
    // The places list starts at 34, above the file list's column titles, and ends at the same
    // bottom.
    MoveWindow(GetDlgItem(h, IDC_FD_PLACES), 8, 34, kPlacesWidth, listHeight + listTop - 34, TRUE);
    const int filesLeft = 8 + kPlacesWidth + 6, filesRight = w - 8;
    MoveWindow(GetDlgItem(h, IDC_FD_FILES), filesLeft, listTop, filesRight - filesLeft, listHeight, TRUE);
    // Column titles over the file list; the list has a border of 1 and no scroll bar offset on the left.
    const int inner = filesRight - 1 - GetSystemMetrics(SM_CXVSCROLL);
    MoveWindow(GetDlgItem(h, kNameTitle), filesLeft + 3, 36, 60, 14, TRUE);
    MoveWindow(GetDlgItem(h, kSizeTitle), inner - kSizeColumn - kDateColumn - 4, 36, kSizeColumn - 4, 14, TRUE);
    MoveWindow(GetDlgItem(h, kDateTitle), inner - kDateColumn, 36, kDateColumn, 14, TRUE);
    // The bottom rows: name and OK, then type and Cancel 30 pixels lower, then the read-only box
    // 28 below that.
    int y = hh - bottomRows;
    MoveWindow(GetDlgItem(h, 0x442), 8, y + 4, 80, 16, TRUE);
    MoveWindow(GetDlgItem(h, IDC_FD_NAME), 92, y, w - 92 - 96, 22, TRUE);
    MoveWindow(GetDlgItem(h, IDOK), w - 88, y, 80, 23, TRUE);
    y += 30;
    MoveWindow(GetDlgItem(h, 0x441), 8, y + 4, 80, 16, TRUE);
    MoveWindow(GetDlgItem(h, IDC_FD_TYPES), 92, y, w - 92 - 96, 150, TRUE);
    MoveWindow(GetDlgItem(h, IDCANCEL), w - 88, y, 80, 23, TRUE);
    // GetDlgItem gives null when no read-only box was made, for a save dialog or with
    // OFN_HIDEREADONLY.
    if (HWND ro = GetDlgItem(h, IDC_FD_READONLY)) MoveWindow(ro, 92, y + 28, 200, 18, TRUE);
}

INT_PTR CALLBACK FileDlgProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* d = Dlg(h);
    // Messages before SetPropW, including those sent while the window is created, get the default
    // handling.
    if (!d) return FALSE;
    switch (m) {
    case WM_SIZE: LayoutFileDlg(h); return TRUE;
    case WM_DRAWITEM: {
        auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (dis->CtlID != IDC_FD_FILES) return FALSE;
        DrawFileRow(d, dis);
        return TRUE;
    }
    case WM_VKEYTOITEM:
        // Backspace in either list goes up one folder.
        if (LOWORD(wp) == VK_BACK) {
            // At the root Backspace does nothing but is still taken as handled.
            if (d->Folder != "/") Navigate(h, d, ParentOf(d->Folder));
            return -2;  // handled
        }
        return -1;  // the list's own handling
    // Every notification is tested on its own, with no else, and every command returns TRUE.
    case WM_COMMAND: {
        int id = LOWORD(wp);
        WORD code = HIWORD(wp);
        if (id == IDC_FD_LOOKIN && code == CBN_SELCHANGE) {
            LRESULT i = SendDlgItemMessageW(h, IDC_FD_LOOKIN, CB_GETCURSEL, 0, 0);
            if (i >= 0 && i < static_cast<LRESULT>(d->Ancestors.size())) Navigate(h, d, d->Ancestors[static_cast<std::size_t>(i)]);
        }
        if (id == IDC_FD_PLACES && code == LBN_SELCHANGE) {
            LRESULT i = SendDlgItemMessageW(h, IDC_FD_PLACES, LB_GETCURSEL, 0, 0);
            if (i >= 0 && i < static_cast<LRESULT>(d->Places.size())) Navigate(h, d, d->Places[static_cast<std::size_t>(i)]);
        }
        if (id == IDC_FD_FILES && code == LBN_SELCHANGE) SelectionToName(h);
        if (id == IDC_FD_FILES && code == LBN_DBLCLK) {
            HWND list = GetDlgItem(h, IDC_FD_FILES);
            // The caret row is the one double-clicked, which in extended selection need not be the
            // only selected row.
            LRESULT c = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
            std::string t = c >= 0 ? A(ListText(list, static_cast<int>(c))) : std::string();
            if (!t.empty() && t.back() == '/')
                Navigate(h, d, t == "../" ? ParentOf(d->Folder) : d->Folder + t);
            else if (!t.empty()) {
                SelectionToName(h);
                Accept(h);
            }
        }
        if (id == IDC_FD_TYPES && code == CBN_SELCHANGE) {
            // CB_ERR (-1) when nothing is selected is out of range in Fill, which then lists every
            // file.
            d->FilterIndex = static_cast<int>(SendDlgItemMessageW(h, IDC_FD_TYPES, CB_GETCURSEL, 0, 0));
            d->TempMask.clear();
            Fill(h, d);
        }
        if (id == IDOK && code == BN_CLICKED) Accept(h);
        if (id == IDCANCEL && code == BN_CLICKED) EndDialog(h, IDCANCEL);
        return TRUE;
    }
    default: return FALSE;
    }
}

// Creates the window, attaches d, makes the controls, lays them out, fills the lists and runs the
// modal loop; d->Folder must already be set, since Fill reads it.
bool RunFileDialog(TFileDlg& d, HWND owner, const std::string& initialFile) {
    CommctlStartup();
    tLastError = 0;
    // With OFN_ENABLESIZING the frame can be dragged, and WM_SIZE lays the controls out again.
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | ((d.Flags & OFN_ENABLESIZING) ? WS_THICKFRAME : 0);
    HWND h = CreateDialogWindow(style, WS_EX_DLGMODALFRAME, W(d.Title), 600, 380, owner, FileDlgProc);
    if (!h) {
        tLastError = CDERR_DIALOGFAILURE;
        return false;
    }
    SetPropW(h, u"TessaroFileDlg", &d);
    HFONT font = DefaultFont();
    // Each control starts at a 10 by 10 placeholder that LayoutFileDlg moves, and gets the
    // dialog's font.
    auto make = [&](const char16_t* cls, const char16_t* text, DWORD s, int id) {
        HWND c = CreateWindowExW(0, cls, text, WS_CHILD | WS_VISIBLE | s, 0, 0, 10, 10, h,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), /*hInstance=*/nullptr,
                                 /*lpParam=*/nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    };
    make(u"Static", u"Look &in:", SS_LEFT, 0x443);
    // Placed once here because LayoutFileDlg does not move this label.
    MoveWindow(GetDlgItem(h, 0x443), 8, 10, 60, 16, FALSE);
    make(u"ComboBox", u"", WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | WS_VSCROLL, IDC_FD_LOOKIN);
    make(u"ListBox", u"", WS_TABSTOP | WS_GROUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_WANTKEYBOARDINPUT, IDC_FD_PLACES);
    make(u"Static", u"Name", SS_LEFT, kNameTitle);
    make(u"Static", u"Size", SS_RIGHT, kSizeTitle);
    make(u"Static", u"Modified", SS_LEFT, kDateTitle);
    // Owner-drawn rows that keep their strings so ListText works; extended selection only for
    // multi-select, which makes ListSelection take the LB_GETSELCOUNT path.
    make(u"ListBox", u"", WS_TABSTOP | WS_GROUP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | LBS_WANTKEYBOARDINPUT | ((d.Flags & OFN_ALLOWMULTISELECT) ? LBS_EXTENDEDSEL : 0), IDC_FD_FILES);
    make(u"Static", u"File &name:", SS_LEFT, 0x442);
    make(u"Edit", u"", WS_TABSTOP | WS_GROUP | WS_BORDER | ES_AUTOHSCROLL, IDC_FD_NAME);
    make(u"Static", u"Files of &type:", SS_LEFT, 0x441);
    HWND types = make(u"ComboBox", u"", WS_TABSTOP | WS_GROUP | CBS_DROPDOWNLIST | WS_VSCROLL, IDC_FD_TYPES);
    make(u"Button", d.Save ? u"&Save" : u"&Open", WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, IDOK);
    make(u"Button", u"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);
    // The read-only box exists only for an open dialog without OFN_HIDEREADONLY, checked at first
    // when OFN_READONLY is set.
    if (!(d.Flags & OFN_HIDEREADONLY) && !d.Save) {
        make(u"Button", u"Open as &read-only", WS_TABSTOP | WS_GROUP | BS_AUTOCHECKBOX, IDC_FD_READONLY);
        if (d.Flags & OFN_READONLY) CheckDlgButton(h, IDC_FD_READONLY, BST_CHECKED);
    }
    for (auto& f : d.Filters) {
        std::u16string n = W(f.Name);
        SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(n.c_str()));
    }
    // -1 leaves the type combo with no selection and makes Fill list every file.
    if (d.Filters.empty()) d.FilterIndex = -1;
    SendMessageW(types, CB_SETCURSEL, static_cast<WPARAM>(d.FilterIndex), 0);
    LayoutFileDlg(h);
    FillPlaces(h, &d);
    Fill(h, &d);
    std::u16string init = W(initialFile);
    // Only the base name, since FileDialog has split off any folder part.
    SetDlgItemTextW(h, IDC_FD_NAME, init.c_str());
    SendMessageW(h, DM_SETDEFID, IDOK, 0);
    // Through the dialog manager, which selects the name it opens with: what
    // the user types replaces it.
    SendMessageW(h, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(h, IDC_FD_NAME)), TRUE);
    INT_PTR r = RunModalDialog(h, owner, MSGF_DIALOGBOX);
    // Cancel or closing the window gives false, with tLastError still 0.
    return r == IDOK && !d.Chosen.empty();
}

// Pairs the pieces as name then masks; an odd last piece is dropped.
std::vector<TFilter> FiltersOf(const std::vector<std::string>& parts) {
    std::vector<TFilter> out;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) out.push_back(TFilter{parts[i], parts[i + 1]});
    return out;
}

// Splits "a\0b\0\0" into "a" and "b": the first empty string ends the list, and null gives no
// strings.
template <class Ch>
std::vector<std::basic_string<Ch>> DoubleNul(const Ch* p) {
    std::vector<std::basic_string<Ch>> out;
    if (!p) return out;
    while (*p) {
        std::basic_string<Ch> s(p);
        p += s.size() + 1;
        out.push_back(s);
    }
    return out;
}

// Builds the result buffer: full path, or folder NUL names NUL NUL.
std::string ResultBuffer(const TFileDlg& d, WORD& offset, WORD& extension) {
    // Single path: offset just past the last slash, extension just past a dot in the base name or
    // 0; "/home/a.txt" gives offset 6 and extension 8.
    offset = extension = 0;
    if (d.Chosen.size() == 1) {
        const std::string& p = d.Chosen[0];
        auto slash = p.find_last_of('/');
        offset = static_cast<WORD>(slash + 1);
        auto dot = p.find_last_of('.');
        extension = (dot != std::string::npos && dot > slash) ? static_cast<WORD>(dot + 1) : static_cast<WORD>(0);
        return p;
    }
    // Several paths: the first one's folder without its slash, a NUL, then each base name with a
    // NUL; "/d" with a and b gives "/d\0a\0b\0" and offset 3.
    std::string folder = NoSlash(ParentOf(d.Chosen[0]));
    std::string out = folder;
    out += '\0';
    offset = static_cast<WORD>(out.size());
    for (auto& p : d.Chosen) {
        out += p.substr(p.find_last_of('/') + 1);
        out += '\0';
    }
    return out;  // the final NUL is added when copied out
}

template <class OFN, class Ch>
BOOL FileDialog(OFN* o, bool save) {
    tLastError = 0;
    // Accepts lStructSize down to the full size less one pointer and two DWORDs; null or anything
    // smaller fails with CDERR_STRUCTSIZE.
    if (!o || o->lStructSize < sizeof(OFN) - sizeof(void*) - 2 * sizeof(DWORD)) {
        tLastError = CDERR_STRUCTSIZE;
        return FALSE;
    }
    constexpr bool wide = sizeof(Ch) == 2;
    auto toA = [](const Ch* s) -> std::string {
        if (!s) return {};
        if constexpr (wide)
            return A(reinterpret_cast<const char16_t*>(s));
        else
            return std::string(reinterpret_cast<const char*>(s));
    };
    TFileDlg d;
    d.Save = save;
    d.Flags = o->Flags;
    // Without lpstrTitle the title is "Save As" or "Open".
    d.Title = o->lpstrTitle ? toA(o->lpstrTitle) : std::string(save ? "Save As" : "Open");
    d.DefExt = toA(o->lpstrDefExt);
    std::vector<std::string> parts;
    // The filter is double-NUL-terminated pairs of shown name and masks.
    for (auto& s : DoubleNul(o->lpstrFilter)) {
        if constexpr (wide)
            parts.push_back(Utf16ToUtf8(std::u16string(s.begin(), s.end())));
        else
            parts.push_back(std::string(s.begin(), s.end()));
    }
    d.Filters = FiltersOf(parts);
    // nFilterIndex is 1-based; 0 and any index past the last filter map to the first filter.
    d.FilterIndex = o->nFilterIndex > 0 ? static_cast<int>(o->nFilterIndex) - 1 : 0;
    if (d.FilterIndex >= static_cast<int>(d.Filters.size())) d.FilterIndex = 0;
    std::string initial = o->lpstrFile ? toA(o->lpstrFile) : std::string();
    std::string folder = toA(o->lpstrInitialDir);
    // A path in lpstrFile gives the starting folder only when lpstrInitialDir is empty and the
    // folder exists; the name box always gets the base name: "/tmp/x.txt" gives "/tmp/" and
    // "x.txt".
    if (!initial.empty() && initial.find('/') != std::string::npos) {
        std::string dir = initial.substr(0, initial.find_last_of('/') + 1);
        if (folder.empty() && DirectoryExists(dir)) folder = dir;
        initial = initial.substr(initial.find_last_of('/') + 1);
    }
    // A missing or non-folder start falls back to the working folder.
    if (folder.empty() || !DirectoryExists(folder)) folder = CurrentDir();
    d.Folder = WithSlash(Normal(folder));
    if (!RunFileDialog(d, o->hwndOwner, initial)) return FALSE;
    WORD off, ext;
    std::string result = ResultBuffer(d, off, ext);
    // With OFN_ALLOWMULTISELECT a second NUL ends the list, even for a single path.
    if (o->Flags & OFN_ALLOWMULTISELECT) result += '\0';
    std::basic_string<Ch> out;
    if constexpr (wide) {
        // Offsets count UTF-16 units for the wide call.
        std::u16string w = Utf8ToUtf16(std::string(result.data(), result.size()));
        out.assign(w.begin(), w.end());
        // Offsets are recounted as UTF-16 units of the prefix: "/é/" is 4 bytes of UTF-8 but 3
        // units, so offset 4 becomes 3.
        off = static_cast<WORD>(Utf8ToUtf16(result.substr(0, off)).size());
        ext = ext ? static_cast<WORD>(Utf8ToUtf16(result.substr(0, ext)).size()) : static_cast<WORD>(0);
    } else {
        out.assign(result.begin(), result.end());
    }
    // The text plus its terminator must fit in nMaxFile characters.
    if (!o->lpstrFile || out.size() + 1 > o->nMaxFile) {
        // The size needed goes into the first two characters, as callers expect.
        if (o->lpstrFile && o->nMaxFile >= 2) {
            DWORD need = static_cast<DWORD>(out.size() + 1);
            // Writes the needed count into the first two characters, at most 4 bytes: two units
            // for the wide call, two bytes for the narrow one.
            std::memcpy(o->lpstrFile, &need, sizeof(Ch) * 2 <= 4 ? sizeof(Ch) * 2 : 4);
        }
        tLastError = FNERR_BUFFERTOOSMALL;
        return FALSE;
    }
    std::copy(out.begin(), out.end(), o->lpstrFile);
    o->lpstrFile[out.size()] = 0;
    o->nFileOffset = off;
    o->nFileExtension = ext;
    // Returned 1-based; with no filters the -1 index is clamped so 1 comes back.
    o->nFilterIndex = static_cast<DWORD>(std::max(d.FilterIndex, 0) + 1);
    if (d.ReadOnly)
        o->Flags |= OFN_READONLY;
    else
        o->Flags &= ~OFN_READONLY;
    // lpstrFileTitle gets the base name of the first chosen path, cut to nMaxFileTitle.
    if (o->lpstrFileTitle && o->nMaxFileTitle) {
        std::string title = d.Chosen[0].substr(d.Chosen[0].find_last_of('/') + 1);
        if constexpr (wide)
            CopyW(Utf8ToUtf16(title), reinterpret_cast<LPWSTR>(o->lpstrFileTitle), static_cast<int>(o->nMaxFileTitle));
        else
            CopyA(title, reinterpret_cast<LPSTR>(o->lpstrFileTitle), static_cast<int>(o->nMaxFileTitle));
    }
    return TRUE;
}

// ---- Item lists -----------------------------------------------------------------
// A block: the size, then the path's UTF-8 bytes and a NUL.
struct TBlockHead {
    // Size keeps the count asked of CoTaskMemAlloc, which GetSize returns and Realloc copies up
    // to.
    std::size_t Size;
    // Set to kMagic on allocation and to 0 on free; CoTaskMemFree ignores a pointer whose header
    // lacks it.
    std::size_t Magic;
};
constexpr std::size_t kMagic = 0x7E55A80C;

// The shell namespace's lists (shellfolder.h).
std::string PathOfList(LPCITEMIDLIST p) { return p ? ShellPathFromIDList(p) : std::string(); }

using TItems = std::vector<std::string>;

// An absolute path is turned into a list directly; any other text, or one that fails, goes through
// the desktop's ParseDisplayName. ok tells which lists stand for a found item.
TItems ItemsOfPath(const std::string& path, bool& ok) {
    ok = false;
    if (path.empty()) return {};
    // As bytes: a folder whose name is not UTF-8 is found all the same.
    LPITEMIDLIST l = path[0] == '/' ? ShellIDListFromPath(path) : nullptr;
    if (!l) {
        IShellFolder* desktop = nullptr;
        SHGetDesktopFolder(&desktop);
        const std::u16string w = Utf8ToUtf16(path);
        if (desktop->ParseDisplayName(/*Owner=*/nullptr, /*BindContext=*/nullptr, w.c_str(), /*Eaten=*/nullptr, &l,
                                      /*Attributes=*/nullptr) != S_OK)
            l = nullptr;
        desktop->Release();
    }
    ok = l != nullptr;
    TItems items = ShellIDListItems(l);
    // The list is freed once its items are copied into the returned strings.
    CoTaskMemFree(l);
    return items;
}

// A new list for the caller to free with ILFree, or null when the path was not found.
LPITEMIDLIST ListOfPath(const std::string& path) {
    bool ok = false;
    TItems items = ItemsOfPath(path, ok);
    return ok ? ShellIDListOf(items) : nullptr;
}

// Name (normal, or the path for parsing) and attributes of an absolute item list.
std::string NameOfItems(const TItems& items, DWORD flags = SHGDN_NORMAL) {
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    LPITEMIDLIST l = ShellIDListOf(items);
    STRRET s;
    std::string out;
    if (desktop->GetDisplayNameOf(l, flags, &s) == S_OK && s.pOleStr) {
        out = A(s.pOleStr);
        CoTaskMemFree(s.pOleStr);
    }
    CoTaskMemFree(l);
    desktop->Release();
    return out;
}

// No items is the desktop, counted as a folder without asking it; any other list is a folder when
// the desktop reports SFGAO_FOLDER for it.
bool IsFolderItems(const TItems& items) {
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    LPITEMIDLIST l = ShellIDListOf(items);
    ULONG a = SFGAO_FOLDER;
    LPCITEMIDLIST one[] = {l};
    const bool folder = items.empty() || (desktop->GetAttributesOf(1, one, &a) == S_OK && (a & SFGAO_FOLDER));
    CoTaskMemFree(l);
    desktop->Release();
    return folder;
}

// ---- The folder browser ----------------------------------------------------------
// It shows one namespace folder's items; ".." leads up, to the desktop at last.
struct TBrowse {
    TItems Root;      // the top it does not go above
    TItems Folder;    // shown
    TItems Selected;  // the chosen item
    // Row n of the list is Rows[n - 1] while ".." is shown, else Rows[n]; RowItem does the shift.
    TItems Rows;      // the list's items after "..", one each
    // Indexed by list row directly, ".." included with an empty name, for WM_DRAWITEM.
    std::vector<std::string> RowIcons;  // every row's icon, ".." included
    // One loaded icon per icon name, shared by rows and destroyed when Browse ends.
    std::map<std::string, HICON> Icons;
    BFFCALLBACK Callback = nullptr;
    LPARAM Data = 0;
    UINT Flags = 0;
    bool Wide = false;
    // Until set, BrowseSelChanged does not call the callback, so calls made during
    // BFFM_INITIALIZED send no BFFM_SELCHANGED.
    bool Ready = false;  // BFFM_INITIALIZED was sent
};

TBrowse* Bd(HWND h) { return static_cast<TBrowse*>(GetPropW(h, u"TessaroBrowse")); }

// True when head is a prefix of items; an empty head is a prefix of any list.
bool StartsWith(const TItems& items, const TItems& head) {
    return items.size() >= head.size() && std::equal(head.begin(), head.end(), items.begin());
}

// Shows the selection's file-system path, or its display name when it has none, fills the edit box
// if any, and tells the callback.
void BrowseSelChanged(HWND h, TBrowse* b) {
    std::string path = PathOfList(nullptr);
    {
        LPITEMIDLIST l = ShellIDListOf(b->Selected);
        path = PathOfList(l);
        CoTaskMemFree(l);
    }
    const std::string shown = path.empty() ? NameOfItems(b->Selected) : path;
    SetDlgItemTextW(h, IDC_BFF_PATH, W(shown).c_str());
    if (b->Flags & BIF_EDITBOX) SetDlgItemTextW(h, IDC_BFF_EDIT, W(NameOfItems(b->Selected)).c_str());
    if (b->Callback && b->Ready) {
        LPITEMIDLIST p = ShellIDListOf(b->Selected);
        // The list passed is freed as soon as the callback returns.
        b->Callback(h, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(p), b->Data);
        ILFree(p);
    }
}

// Lists the items of b->Folder: folders, plus files under BIF_BROWSEINCLUDEFILES, with ".." first
// below the root; the row whose item equals select is selected, else none.
void BrowseFill(HWND h, TBrowse* b, const std::string& select) {
    HWND list = GetDlgItem(h, IDC_BFF_FOLDERS);
    SendMessageW(list, LB_RESETCONTENT, 0, 0);
    b->Rows.clear();
    b->RowIcons.clear();
    if (b->Folder != b->Root) {
        SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u".."));
        b->RowIcons.push_back("");
    }
    IShellFolder* desktop = nullptr;
    SHGetDesktopFolder(&desktop);
    IShellFolder* folder = nullptr;
    if (b->Folder.empty()) {
        folder = desktop;
        // The desktop itself is shown when Folder is empty; AddRef balances the Release of folder
        // below.
        folder->AddRef();
    } else {
        LPITEMIDLIST l = ShellIDListOf(b->Folder);
        desktop->BindToObject(l, /*BindContext=*/nullptr, /*Iid=*/nullptr, reinterpret_cast<void**>(&folder));
        CoTaskMemFree(l);
    }
    int selIndex = -1;
    IEnumIDList* e = nullptr;
    const DWORD flags = SHCONTF_FOLDERS | ((b->Flags & BIF_BROWSEINCLUDEFILES) ? SHCONTF_NONFOLDERS : 0);
    if (folder && folder->EnumObjects(h, flags, &e) == S_OK && e) {
        LPITEMIDLIST item = nullptr;
        ULONG got = 0;
        // One item per call until the enumeration ends.
        while (e->Next(1, &item, &got) == S_OK && got == 1) {
            STRRET s;
            std::u16string name;
            if (folder->GetDisplayNameOf(item, SHGDN_NORMAL, &s) == S_OK && s.pOleStr) {
                name = s.pOleStr;
                CoTaskMemFree(s.pOleStr);
            }
            const TItems one = ShellIDListItems(item);
            CoTaskMemFree(item);
            // Only single-level child items get a row, so Rows and RowIcons stay in step with the
            // list.
            if (one.size() != 1) continue;
            LRESULT i = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
            b->Rows.push_back(one[0]);
            TItems abs = b->Folder;
            abs.push_back(one[0]);
            LPITEMIDLIST al = ShellIDListOf(abs);
            b->RowIcons.push_back(ShellIconName(al));
            CoTaskMemFree(al);
            if (one[0] == select) selIndex = static_cast<int>(i);
        }
        e->Release();
    }
    if (folder) folder->Release();
    desktop->Release();
    // -1 leaves no row selected.
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(selIndex), 0);
    // Without a match the shown folder itself is the selection.
    b->Selected = b->Folder;
    if (selIndex >= 0) b->Selected.push_back(select);
    BrowseSelChanged(h, b);
}

// The item of a list row ("" for ".." and no row).
std::string RowItem(HWND h, TBrowse* b, LRESULT row) {
    // With ".." at row 0, row 1 is Rows[0]; the ".." row and any row past the end give "".
    const LRESULT first = b->Folder != b->Root ? 1 : 0;
    if (row < first || row - first >= static_cast<LRESULT>(b->Rows.size())) return {};
    return b->Rows[static_cast<std::size_t>(row - first)];
}

// Shows the parent of items with their last item selected, so a list [A, B] shows A with B
// selected; the root itself, or anything outside it, shows the root with nothing selected.
void BrowseTo(HWND h, TBrowse* b, TItems items) {
    // Keep within the root.
    if (!StartsWith(items, b->Root)) items = b->Root;
    if (items == b->Root) {
        b->Folder = b->Root;
        BrowseFill(h, b, "");
        return;
    }
    const std::string last = items.back();
    items.pop_back();
    b->Folder = items;
    BrowseFill(h, b, last);
}

INT_PTR CALLBACK BrowseProc(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    auto* b = Bd(h);
    if (!b) return FALSE;
    switch (m) {
    case WM_COMMAND: {
        int id = LOWORD(wp);
        WORD code = HIWORD(wp);
        HWND list = GetDlgItem(h, IDC_BFF_FOLDERS);
        // A click only moves the selection; a double-click goes into a folder or up.
        if (id == IDC_BFF_FOLDERS && (code == LBN_SELCHANGE || code == LBN_DBLCLK)) {
            LRESULT c = SendMessageW(list, LB_GETCURSEL, 0, 0);
            const bool up = c == 0 && b->Folder != b->Root;
            const std::string item = c >= 0 ? RowItem(h, b, c) : std::string();
            if (code == LBN_DBLCLK) {
                if (up) {
                    // Showing the current folder from its parent goes up one level with it
                    // selected.
                    BrowseTo(h, b, b->Folder);
                } else if (!item.empty()) {
                    TItems next = b->Folder;
                    next.push_back(item);
                    // Only folders are entered; a double-clicked file does nothing.
                    if (IsFolderItems(next)) {
                        b->Folder = next;
                        BrowseFill(h, b, "");
                    }
                }
            } else if (!up) {
                b->Selected = b->Folder;
                if (!item.empty()) b->Selected.push_back(item);
                BrowseSelChanged(h, b);
            }
        }
        if (id == IDOK && code == BN_CLICKED) {
            // OK disabled by BFFM_ENABLEOK does nothing, even through Enter on the default button.
            if (!IsWindowEnabled(GetDlgItem(h, IDOK))) return TRUE;
            if (b->Flags & BIF_EDITBOX) {
                char16_t buf[1024] = {};
                GetDlgItemTextW(h, IDC_BFF_EDIT, buf, 1024);
                std::string t = A(buf);
                // Edit text other than the selection's display name is a path: absolute, or joined
                // to the shown folder's path; a folder with no file-system path gives "" and the
                // lookup fails.
                if (!t.empty() && t != NameOfItems(b->Selected)) {
                    LPITEMIDLIST fl = ShellIDListOf(b->Folder);
                    std::string base = PathOfList(fl);
                    CoTaskMemFree(fl);
                    std::string full = t[0] == '/' ? t : (base.empty() ? std::string() : WithSlash(base) + t);
                    bool ok = false;
                    TItems items = ItemsOfPath(Normal(full), ok);
                    // A typed folder becomes the result.
                    if (ok && IsFolderItems(items))
                        b->Selected = items;
                    else if (b->Flags & BIF_VALIDATE) {
                        bool keep = false;
                        if (b->Callback) {
                            if (b->Wide) {
                                std::u16string wt = W(t);
                                keep = b->Callback(h, BFFM_VALIDATEFAILEDW, reinterpret_cast<LPARAM>(wt.c_str()), b->Data) != 0;
                            } else {
                                keep = b->Callback(h, BFFM_VALIDATEFAILEDA, reinterpret_cast<LPARAM>(t.c_str()), b->Data) != 0;
                            }
                        }
                        if (keep) return TRUE;
                        EndDialog(h, IDCANCEL);
                        return TRUE;
                    }
                }
            }
            EndDialog(h, IDOK);
        }
        if (id == IDCANCEL && code == BN_CLICKED) EndDialog(h, IDCANCEL);
        return TRUE;
    }
    case BFFM_SETSELECTIONA:
    case BFFM_SETSELECTIONW: {
        TItems items;
        bool ok = true;
        // A non-zero wParam means lp is a path, otherwise an item list, which is always taken.
        if (!wp)
            items = ShellIDListItems(reinterpret_cast<LPCITEMIDLIST>(lp));
        else if (m == BFFM_SETSELECTIONW)
            items = ItemsOfPath(Normal(A(lp ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : std::u16string())), ok);
        else
            items = ItemsOfPath(Normal(lp ? reinterpret_cast<LPCSTR>(lp) : ""), ok);
        if (ok) BrowseTo(h, b, items);
        // The result goes back through DWLP_MSGRESULT: 1 when the path was found and shown.
        SetWindowLongPtrW(h, DWLP_MSGRESULT, ok);
        return TRUE;
    }
    case BFFM_SETSTATUSTEXTA:
    case BFFM_SETSTATUSTEXTW: {
        // Narrow text is converted and a null lp clears the status line.
        std::u16string s = !lp ? std::u16string() : m == BFFM_SETSTATUSTEXTW ? std::u16string(reinterpret_cast<LPCWSTR>(lp)) : W(reinterpret_cast<LPCSTR>(lp));
        SetDlgItemTextW(h, IDC_BFF_STATUS, s.c_str());
        return TRUE;
    }
    case WM_MEASUREITEM:
        // 18 pixels fit a 16-pixel icon with a pixel to spare above.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lp)->itemHeight = 18;
        return TRUE;
    case WM_DRAWITEM: {
        auto* d = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        if (d->CtlID != IDC_BFF_FOLDERS) return FALSE;
        const bool sel = d->itemState & ODS_SELECTED;
        FillRect(d->hDC, &d->rcItem, GetSysColorBrush(sel ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // The background is filled even for an itemID of -1, which has no row to draw.
        if (static_cast<int>(d->itemID) < 0) return TRUE;
        const std::size_t row = d->itemID;
        if (row < b->RowIcons.size() && !b->RowIcons[row].empty()) {
            // operator[] adds a null handle the first time, so each icon name is loaded once and
            // then reused.
            HICON& icon = b->Icons[b->RowIcons[row]];
            if (!icon) icon = LoadIconFromResource(b->RowIcons[row].c_str(), 16, 16);
            if (icon)
                DrawIconEx(d->hDC, d->rcItem.left + 2, d->rcItem.top + 1, icon, 16, 16, 0,
                           /*hbrFlickerFreeDraw=*/nullptr, DI_NORMAL);
        }
        const std::u16string text = ListText(d->hwndItem, static_cast<int>(row));
        RECT r = d->rcItem;
        // Text starts 22 pixels in: a 2-pixel margin, the 16-pixel icon and a gap of 4.
        r.left += 22;
        SetBkMode(d->hDC, TRANSPARENT);
        SetTextColor(d->hDC, GetSysColor(sel ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        DrawTextW(d->hDC, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
        return TRUE;
    }
    case BFFM_ENABLEOK: EnableWindow(GetDlgItem(h, IDOK), lp != 0); return TRUE;
    case BFFM_SETOKTEXT:
        // lp is read as wide text whichever form the caller used.
        if (lp) SetDlgItemTextW(h, IDOK, reinterpret_cast<LPCWSTR>(lp));
        return TRUE;
    default: return FALSE;
    }
}

// Builds the dialog at the root, sends BFFM_INITIALIZED before setting Ready, then reports the
// current selection once unless the window is gone, and runs the modal loop.
LPITEMIDLIST Browse(HWND owner, PCIDLIST_ABSOLUTE root, const std::string& title, UINT flags, BFFCALLBACK cb, LPARAM data,
                    bool wide, std::string& displayName) {
    CommctlStartup();
    TBrowse b;
    b.Root = root ? ShellIDListItems(root) : TItems();
    b.Callback = cb;
    b.Data = data;
    b.Flags = flags;
    b.Wide = wide;
    DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | ((flags & BIF_NEWDIALOGSTYLE) ? WS_THICKFRAME : 0);
    HWND h = CreateDialogWindow(style, WS_EX_DLGMODALFRAME, u"Browse for Folder", 320, 340, owner, BrowseProc);
    if (!h) return nullptr;
    SetPropW(h, u"TessaroBrowse", &b);
    HFONT font = DefaultFont();
    auto make = [&](const char16_t* cls, const std::u16string& text, DWORD s, int id, int x, int y, int w, int hh) {
        HWND c = CreateWindowExW(0, cls, text.c_str(), WS_CHILD | WS_VISIBLE | s, x, y, w, hh, h,
                                 reinterpret_cast<HMENU>(static_cast<intptr_t>(id)), /*hInstance=*/nullptr,
                                 /*lpParam=*/nullptr);
        SendMessageW(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        return c;
    };
    make(u"Static", W(title), SS_LEFT | SS_NOPREFIX, IDC_BFF_TITLE, 10, 8, 300, 30);
    make(u"Static", u"", SS_LEFT | SS_NOPREFIX, IDC_BFF_STATUS, 10, 40, 300, 16);
    make(u"Static", u"", SS_LEFT | SS_NOPREFIX | SS_PATHELLIPSIS | SS_SUNKEN, IDC_BFF_PATH, 10, 60, 300, 18);
    // With an edit box the list ends 30 pixels higher to make room for it.
    int listBottom = (flags & BIF_EDITBOX) ? 270 : 300;
    make(u"ListBox", u"", WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, IDC_BFF_FOLDERS, 10, 84, 300, listBottom - 84);
    if (flags & BIF_EDITBOX) make(u"Edit", u"", WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, IDC_BFF_EDIT, 10, 276, 300, 20);
    make(u"Button", u"OK", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK, 150, 308, 75, 23);
    make(u"Button", u"Cancel", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL, 235, 308, 75, 23);
    b.Folder = b.Root;
    BrowseFill(h, &b, "");
    SendMessageW(h, DM_SETDEFID, IDOK, 0);
    SetFocus(GetDlgItem(h, IDC_BFF_FOLDERS));
    if (cb) cb(h, BFFM_INITIALIZED, 0, data);
    b.Ready = true;
    if (IsWindow(h)) BrowseSelChanged(h, &b);
    INT_PTR r = RunModalDialog(h, owner, MSGF_DIALOGBOX);
    // Cached icons are destroyed whatever the dialog's result.
    for (auto& icon : b.Icons)
        if (icon.second) DestroyIcon(icon.second);
    if (r != IDOK) return nullptr;
    // The caller owns the returned list and frees it with ILFree.
    displayName = NameOfItems(b.Selected);
    return ShellIDListOf(b.Selected);
}

// The concrete type of the one static allocator that SHGetMalloc hands out; its methods are
// IMalloc's, defined below.
class TShellMalloc : public IMalloc {};

}  // namespace
}  // namespace cc

using namespace cc;

// Points MountedVolumes at another mount table; an empty path goes back to the process's own.
void TestHookSetMountTable(const std::string& path) { cc::gMountTable = path; }

BOOL GetOpenFileNameA(LPOPENFILENAMEA o) { return FileDialog<OPENFILENAMEA, char>(o, /*save=*/false); }
BOOL GetOpenFileNameW(LPOPENFILENAMEW o) { return FileDialog<OPENFILENAMEW, char16_t>(o, /*save=*/false); }
BOOL GetSaveFileNameA(LPOPENFILENAMEA o) { return FileDialog<OPENFILENAMEA, char>(o, /*save=*/true); }
BOOL GetSaveFileNameW(LPOPENFILENAMEW o) { return FileDialog<OPENFILENAMEW, char16_t>(o, /*save=*/true); }
// The code from this thread's last file dialog call; 0 after a success or a cancel.
DWORD CommDlgExtendedError() { return tLastError; }

LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* bi) {
    if (!bi) return nullptr;
    std::string name;
    LPITEMIDLIST r = Browse(bi->hwndOwner, bi->pidlRoot, bi->lpszTitle ? bi->lpszTitle : "", bi->ulFlags, bi->lpfn,
                            bi->lParam, /*wide=*/false, name);
    // The display name is copied into a buffer taken to hold 260 characters.
    if (r && bi->pszDisplayName) CopyA(name, bi->pszDisplayName, 260);
    return r;
}
LPITEMIDLIST SHBrowseForFolderW(BROWSEINFOW* bi) {
    if (!bi) return nullptr;
    std::string name;
    LPITEMIDLIST r = Browse(bi->hwndOwner, bi->pidlRoot, bi->lpszTitle ? Utf16ToUtf8(bi->lpszTitle) : "", bi->ulFlags,
                            bi->lpfn, bi->lParam, /*wide=*/true, name);
    if (r && bi->pszDisplayName) CopyW(Utf8ToUtf16(name), bi->pszDisplayName, 260);
    return r;
}

// out is taken to hold 260 characters; an empty path, or one of 260 bytes or more, gives FALSE
// with out left empty.
BOOL SHGetPathFromIDListA(LPCITEMIDLIST p, LPSTR out) {
    if (!out) return FALSE;
    out[0] = 0;
    std::string s = PathOfList(p);
    if (s.empty() || s.size() >= 260) return FALSE;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return TRUE;
}
// As the form above, with the buffer's size given by the caller.
BOOL SHGetPathFromIDListExA(LPCITEMIDLIST p, LPSTR out, DWORD size) {
    if (!out || size == 0) return FALSE;
    out[0] = 0;
    const std::string s = PathOfList(p);
    if (s.empty() || s.size() >= size) return FALSE;
    std::memcpy(out, s.c_str(), s.size() + 1);
    return TRUE;
}
BOOL SHGetPathFromIDListW(LPCITEMIDLIST p, LPWSTR out) {
    if (!out) return FALSE;
    out[0] = 0;
    // The 260 limit counts UTF-16 units, not bytes.
    std::u16string s = Utf8ToUtf16(PathOfList(p));
    if (s.empty() || s.size() >= 260) return FALSE;
    std::copy(s.begin(), s.end(), out);
    out[s.size()] = 0;
    return TRUE;
}
// Null or empty text gives no list.
LPITEMIDLIST ILCreateFromPathA(LPCSTR p) { return p && *p ? ListOfPath(p) : nullptr; }
LPITEMIDLIST ILCreateFromPathW(LPCWSTR p) { return p && *p ? ListOfPath(A(p)) : nullptr; }
void ILFree(LPITEMIDLIST p) { CoTaskMemFree(p); }

void* CoTaskMemAlloc(std::size_t cb) {
    // The header comes first and the caller gets the memory after it; a request for 0 still gets
    // one byte, so a distinct pointer comes back.
    auto* head = static_cast<TBlockHead*>(std::malloc(sizeof(TBlockHead) + std::max<std::size_t>(cb, 1)));
    if (!head) return nullptr;
    head->Size = cb;
    head->Magic = kMagic;
    return head + 1;
}
void CoTaskMemFree(void* pv) {
    if (!pv) return;
    // The header sits just before the pointer the caller holds.
    auto* head = static_cast<TBlockHead*>(pv) - 1;
    if (head->Magic != kMagic) return;  // not a block of ours: leave it alone
    head->Magic = 0;
    std::free(head);
}

void* IMalloc::Alloc(std::size_t cb) { return CoTaskMemAlloc(cb); }
// Always makes a new block and copies the smaller of the new size and the old one; when that
// allocation fails, null comes back and the old block is left as it was.
void* IMalloc::Realloc(void* pv, std::size_t cb) {
    if (!pv) return CoTaskMemAlloc(cb);
    void* n = CoTaskMemAlloc(cb);
    if (!n) return nullptr;
    std::memcpy(n, pv, std::min(cb, GetSize(pv)));
    CoTaskMemFree(pv);
    return n;
}
void IMalloc::Free(void* pv) { CoTaskMemFree(pv); }
std::size_t IMalloc::GetSize(void* pv) { return pv ? (static_cast<TBlockHead*>(pv) - 1)->Size : 0; }
// The counts are fixed at 1, since the one allocator is static and never destroyed.
ULONG IMalloc::AddRef() { return 1; }
ULONG IMalloc::Release() { return 1; }

// Every call hands out the same static allocator; a null pp gets an error code and nothing is
// written.
long SHGetMalloc(LPMALLOC* pp) {
    static TShellMalloc shellMalloc;
    if (!pp) return static_cast<long>(0x80070057L);
    *pp = &shellMalloc;
    return 0;
}
