/*
 * Implements UTF-16 string lists. TUniStrings builds the general behaviour on its virtual item
 * accessors: joining and splitting text, searching, moving, and file and stream input and output.
 * TUniStringList stores the items in a vector, with optional sorting and duplicate rules. Changes
 * are announced through Changing and Changed, which stay silent while an update is open; updates
 * nest, so a batch fires one pair. TAnsiStringsForWideStringsAdapter shows a wide list as narrow
 * strings converted by code page.
 */
#include "unicode/unistrings.h"
#include "platform/rtl/scope.h"

#include <unistd.h>

#include <cstdio>

const char* const SListIndexError = "List index out of bounds (%d)";
const char* const SDuplicateString = "String list does not allow duplicates";
const char* const SSortedListError = "Operation not allowed on sorted list";
const char* const SFCreateErrorWide = "Cannot create file %s";
const char* const SFOpenErrorWide = "Cannot open file %s";

namespace {

// Puts the UTF-8 form of name in place of the first "%s" in fmt; a format without "%s" comes back
// unchanged, so "Cannot open file %s" with a.txt gives "Cannot open file a.txt".
std::string FormatName(const char* fmt, const WideString& name) {
    const std::string n = WideToUtf8(name);
    std::string out(fmt);
    const auto at = out.find("%s");
    return at == std::string::npos ? out : out.replace(at, 2, n);
}

// Keeps an update open for the life of a scope, also when it raises.
class UpdateScope {
public:
    explicit UpdateScope(TUniStrings& s) : FStrings(s) { FStrings.BeginUpdate(); }
    ~UpdateScope() { FStrings.EndUpdate(); }

private:
    TUniStrings& FStrings;
};

} // namespace

// ---- TUniFileStream ---------------------------------------------------------

TUniFileStream::TUniFileStream(const WideString& FileName, unsigned Mode)
    : THandleStream(Mode == 0xFFFF ? WideFileCreate(FileName) : WideFileOpen(FileName, Mode)) {
    // Mode 0xFFFF selects creating rather than opening; a negative handle means the call failed,
    // and the raised error names the file.
    if (FHandle < 0) {
        if (Mode == 0xFFFF)
            throw EFCreateError(FormatName(SFCreateErrorWide, FileName));
        throw EFOpenError(FormatName(SFOpenErrorWide, FileName));
    }
}

TUniFileStream::~TUniFileStream() {
    if (FHandle >= 0)
        ::close(FHandle);
}

// Looks for a byte-order mark at the current position. On a match the stream is left just after
// the mark; otherwise it is wound back to where it started. Because the two-byte test runs first,
// EF BB BF is read as two bytes, rejected, wound back and read again as three. A stream with
// exactly 2 bytes left is never tested for the UTF-8 mark.
unsigned char DetectStreamBom(TStream& Stream) {
    unsigned char b[3];
    const int64_t left = Stream.Size() - Stream.Position();
    if (left > 1) {
        const int64_t got = Stream.Read(b, 2);
        if (got == 2 && b[0] == 0xFF && b[1] == 0xFE)
            return boUtf16LE;
        if (got == 2 && b[0] == 0xFE && b[1] == 0xFF)
            return boUtf16BE;
        Stream.Seek(-got, soCurrent);
    }
    if (left > 2) {
        const int64_t got = Stream.Read(b, 3);
        if (got == 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
            return boUtf8;
        Stream.Seek(-got, soCurrent);
    }
    return boNone;
}

// ---- TAnsiStringsForWideStringsAdapter ---------------------------------------

int TAnsiStringsForWideStringsAdapter::Count() const { return FWideStrings.GetCount(); }

std::string TAnsiStringsForWideStringsAdapter::Get(int Index) const {
    return WideToAnsiCodePage(FWideStrings.Get(Index), AdapterCodePage());
}

void TAnsiStringsForWideStringsAdapter::Put(int Index, const std::string& S) {
    FWideStrings.Put(Index, AnsiToWideCodePage(S, AdapterCodePage()));
}

TObject* TAnsiStringsForWideStringsAdapter::GetObject(int Index) const { return FWideStrings.GetObject(Index); }

void TAnsiStringsForWideStringsAdapter::PutObject(int Index, TObject* Obj) { FWideStrings.PutObject(Index, Obj); }

void TAnsiStringsForWideStringsAdapter::Insert(int Index, const std::string& S) {
    FWideStrings.Insert(Index, AnsiToWideCodePage(S, AdapterCodePage()));
}

void TAnsiStringsForWideStringsAdapter::Delete(int Index) { FWideStrings.Delete(Index); }

void TAnsiStringsForWideStringsAdapter::Clear() { FWideStrings.Clear(); }

// Reads from the current position to the end, converts the bytes with the given code page and
// replaces the list's text; the scope guard closes the update also when reading raises.
void TAnsiStringsForWideStringsAdapter::LoadFromStreamEx(TStream& Stream, std::uint32_t CodePage) {
    FWideStrings.BeginUpdate();
    rtl::TScopeExit EndUpdateAtExit([&] { FWideStrings.EndUpdate(); });
    const int64_t n = Stream.Size() - Stream.Position();
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (!bytes.empty())
        Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    FWideStrings.SetTextStr(AnsiToWideCodePage(bytes, CodePage));
}

void TAnsiStringsForWideStringsAdapter::SaveToStreamEx(TStream& Stream, std::uint32_t CodePage) {
    const std::string bytes = WideToAnsiCodePage(FWideStrings.GetTextStr(), CodePage);
    if (!bytes.empty())
        Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

// ---- TUniStrings ------------------------------------------------------------

void TUniStrings::Assign(TPersistent* Source) {
    // From another TUniStrings, the lines, their objects and the name-value separator are copied
    // inside one update; any other source goes to TPersistent::Assign.
    if (auto* s = dynamic_cast<TUniStrings*>(Source)) {
        UpdateScope u(*this);
        Clear();
        FNameValueSeparator = s->FNameValueSeparator;
        AddStrings(*s);
        return;
    }
    TPersistent::Assign(Source);
}

// Every line, the last included, ends in CR LF: lines "a" and "b" give "a\r\nb\r\n", and an empty
// list gives an empty string.
WideString TUniStrings::GetTextStr() const {
    WideString out;
    for (int i = 0; i < GetCount(); ++i) {
        out += Get(i);
        out += u"\r\n";
    }
    return out;
}

// Done as a delete followed by an insert at the same index, which keeps the line's object.
void TUniStrings::Put(int Index, const WideString& S) {
    TObject* obj = GetObject(Index);
    Delete(Index);
    InsertObject(Index, S, obj);
}

void TUniStrings::SetTextStr(const WideString& Value) {
    UpdateScope u(*this);
    Clear();
    // Text after a NUL is not read.
    const std::size_t end = std::min(Value.find(u'\0'), Value.size());
    std::size_t p = 0;
    // Each pass takes a line up to a CR, LF or U+2028, then skips at most one of each in that
    // order, so CR LF counts as one break. "a\r\n\nb" gives a, an empty line and b, and a break at
    // the very end adds no empty line.
    while (p < end) {
        std::size_t q = p;
        while (q < end && Value[q] != u'\r' && Value[q] != u'\n' && Value[q] != u'\u2028')
            ++q;
        Add(Value.substr(p, q - p));
        p = q;
        if (p < end && Value[p] == u'\r')
            ++p;
        if (p < end && Value[p] == u'\n')
            ++p;
        if (p < end && Value[p] == u'\u2028')
            ++p;
    }
}

int TUniStrings::CompareStrings(const WideString& S1, const WideString& S2) const { return WideCompareText(S1, S2); }

int TUniStrings::Add(const WideString& S) {
    const int i = GetCount();
    Insert(i, S);
    return i;
}

int TUniStrings::AddObject(const WideString& S, TObject* Obj) {
    const int i = Add(S);
    PutObject(i, Obj);
    return i;
}

// Copies each line with its object inside one update, so listeners see one Changing and Changed
// pair.
void TUniStrings::AddStrings(const TUniStrings& Strings) {
    UpdateScope u(*this);
    for (int i = 0; i < Strings.GetCount(); ++i)
        AddObject(Strings.Get(i), Strings.GetObject(i));
}

// The first item's text and object are saved before Put and PutObject overwrite them.
void TUniStrings::Exchange(int Index1, int Index2) {
    UpdateScope u(*this);
    const WideString s = Get(Index1);
    TObject* o = GetObject(Index1);
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s);
    PutObject(Index2, o);
}

WideChar* TUniStrings::GetText() const {
    const WideString s = GetTextStr();
    return WideStrNew(s.c_str());
}

int TUniStrings::IndexOf(const WideString& S) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), S) == 0)
            return i;
    return -1;
}

// A line matches when the part before its first separator compares equal to Name; lines without
// the separator are skipped.
int TUniStrings::IndexOfName(const WideString& Name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const WideString s = Get(i);
        const auto at = s.find(FNameValueSeparator);
        if (at != WideString::npos && CompareStrings(s.substr(0, at), Name) == 0)
            return i;
    }
    return -1;
}

int TUniStrings::IndexOfObject(TObject* Obj) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == Obj)
            return i;
    return -1;
}

void TUniStrings::InsertObject(int Index, const WideString& S, TObject* Obj) {
    Insert(Index, S);
    PutObject(Index, Obj);
}

// The mark found is kept in FLastFileCharSet; the stream is then rewound so that LoadFromStream
// detects and skips the mark itself.
void TUniStrings::LoadFromFile(const WideString& FileName) {
    TUniFileStream stream(FileName, fmOpenRead | fmShareDenyWrite);
    FLastFileCharSet = DetectStreamBom(stream);
    stream.SetPosition(0);
    LoadFromStream(stream, /*Detect=*/true);
}

void TUniStrings::LoadFromStream(TStream& Stream, bool Detect) {
    UpdateScope u(*this);
    const unsigned char kind = Detect ? DetectStreamBom(Stream) : static_cast<unsigned char>(boUtf16LE);
    const int64_t n = Stream.Size() - Stream.Position();
    std::string bytes(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (!bytes.empty())
        Stream.ReadBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    WideString text;
    if (kind == boUtf16LE || kind == boUtf16BE) {
        // Units are read in the file's stated order whatever the host's.
        const std::size_t hi = kind == boUtf16BE ? 0 : 1;
        text.resize(bytes.size() / 2);
        for (std::size_t i = 0; i < text.size(); ++i)
            text[i] = static_cast<WideChar>(static_cast<unsigned char>(bytes[2 * i + hi]) << 8 |
                                            static_cast<unsigned char>(bytes[2 * i + 1 - hi]));
    } else {
        // The ANSI code page is UTF-8 here.
        text = Utf8ToWide(bytes);
    }
    SetTextStr(text);
}

// The item is removed before the insert, so NewIndex counts positions in the list without it.
void TUniStrings::Move(int CurIndex, int NewIndex) {
    if (CurIndex == NewIndex)
        return;
    UpdateScope u(*this);
    const WideString s = Get(CurIndex);
    TObject* o = GetObject(CurIndex);
    Delete(CurIndex);
    InsertObject(NewIndex, s, o);
}

void TUniStrings::SaveToFile(const WideString& FileName) {
    TUniFileStream stream(FileName, 0xFFFF);
    SaveToStream(stream, /*WithBom=*/true);
}

void TUniStrings::SaveToStream(TStream& Stream, bool WithBom) {
    if (WithBom)
        Stream.WriteBuffer("\xFF\xFE", 2);
    const WideString s = GetTextStr();
    // Units are written little-endian whatever the host's order.
    std::string bytes;
    bytes.reserve(s.size() * 2);
    // For example 'A' (0x0041) is written as the bytes 41 00.
    for (WideChar c : s) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    if (!bytes.empty())
        Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void TUniStrings::BeginUpdate() {
    // The state is set while the count is still 0, so the list's Changing fires.
    if (FUpdateCount == 0)
        SetUpdateState(true);
    ++FUpdateCount;
}

// The count is lowered before the test, so only the outermost EndUpdate calls
// SetUpdateState(false), with the count at 0 so that Changed can fire.
void TUniStrings::EndUpdate() {
    if (--FUpdateCount == 0)
        SetUpdateState(false);
}

// Texts are compared exactly, whatever CompareStrings does, and objects are not compared.
bool TUniStrings::Equals(const TUniStrings& Strings) const {
    if (GetCount() != Strings.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != Strings.Get(i))
            return false;
    return true;
}

// Msg is formatted with Data into a 256-byte buffer, with longer messages cut short, and raised as
// EStringListError; messages without %d ignore Data.
void TUniStrings::Error(const char* Msg, int Data) const {
    char buf[256];
    std::snprintf(buf, sizeof buf, Msg, Data);
    throw EStringListError(buf);
}

// ---- TUniStringList ---------------------------------------------------------

TUniStringList::~TUniStringList() {
    // The handlers are cleared first, so Changing and Changed calls made during the rest of the
    // destruction reach no handler.
    OnChange = nullptr;
    OnChanging = nullptr;
}

WideString TUniStringList::Get(int Index) const {
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
    return FList[static_cast<std::size_t>(Index)].FString;
}

TObject* TUniStringList::GetObject(int Index) const {
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
    return FList[static_cast<std::size_t>(Index)].FObject;
}

void TUniStringList::Put(int Index, const WideString& S) {
    if (FSorted)
        Error(SSortedListError, 0);
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
    Changing();
    FList[static_cast<std::size_t>(Index)].FString = S;
    Changed();
}

void TUniStringList::PutObject(int Index, TObject* Obj) {
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
    Changing();
    FList[static_cast<std::size_t>(Index)].FObject = Obj;
    Changed();
}

// FList.size() is the capacity, not the count; slots from FCount on hold empty items ready for
// InsertItem.
void TUniStringList::SetCapacity(int NewCapacity) {
    // Never below the count: the items would be lost.
    FList.resize(static_cast<std::size_t>(std::max(NewCapacity, FCount)));
}

void TUniStringList::SetUpdateState(bool Updating) {
    if (Updating)
        Changing();
    else
        Changed();
}

int TUniStringList::CompareStrings(const WideString& S1, const WideString& S2) const {
    return FCaseSensitive ? WideCompareStr(S1, S2) : WideCompareText(S1, S2);
}

// An unsorted list appends at FCount, and a sorted one inserts where Find points. For a string
// already present, dupIgnore returns the existing index, dupError raises, and any other rule
// inserts beside the existing item.
int TUniStringList::AddObject(const WideString& S, TObject* Obj) {
    int index = FCount;
    if (FSorted && Find(S, index)) {
        if (FDuplicates == dupIgnore)
            return index;
        if (FDuplicates == dupError)
            Error(SDuplicateString, 0);
    }
    InsertItem(index, S, Obj);
    return index;
}

void TUniStringList::Clear() {
    if (FCount == 0)
        return;
    Changing();
    FList.clear();
    FCount = 0;
    Changed();
}

// An empty item is appended after the erase, so FList keeps its size, which is the capacity.
void TUniStringList::Delete(int Index) {
    if (Index < 0 || Index >= FCount)
        Error(SListIndexError, Index);
    Changing();
    FList.erase(FList.begin() + Index);
    FList.emplace_back();
    --FCount;
    Changed();
}

void TUniStringList::Exchange(int Index1, int Index2) {
    if (Index1 < 0 || Index1 >= FCount)
        Error(SListIndexError, Index1);
    if (Index2 < 0 || Index2 >= FCount)
        Error(SListIndexError, Index2);
    Changing();
    ExchangeItems(Index1, Index2);
    Changed();
}

void TUniStringList::ExchangeItems(int Index1, int Index2) {
    std::swap(FList[static_cast<std::size_t>(Index1)], FList[static_cast<std::size_t>(Index2)]);
}

int TUniStringList::IndexOf(const WideString& S) const {
    if (!FSorted)
        return TUniStrings::IndexOf(S);
    int index;
    return Find(S, index) ? index : -1;
}

// On a sorted list, Name plus the separator is searched, and the line at the found position is
// checked for that prefix; Name "k" with separator "=" looks for a line beginning "k=".
int TUniStringList::IndexOfName(const WideString& Name) const {
    if (!FSorted)
        return TUniStrings::IndexOfName(Name);
    const WideString key = Name + NameValueSeparator();
    int index;
    Find(key, index);
    if (index < FCount && CompareStrings(FList[static_cast<std::size_t>(index)].FString.substr(0, key.size()), key) == 0)
        return index;
    return -1;
}

void TUniStringList::InsertObject(int Index, const WideString& S, TObject* Obj) {
    if (FSorted)
        Error(SSortedListError, 0);
    if (Index < 0 || Index > FCount)
        Error(SListIndexError, Index);
    InsertItem(Index, S, Obj);
}

// Grows first when every slot is used, then moves the items from Index up by one, last first, so
// none is overwritten before it has moved.
void TUniStringList::InsertItem(int Index, const WideString& S, TObject* Obj) {
    Changing();
    if (FCount == static_cast<int>(FList.size()))
        Grow();
    for (int i = FCount; i > Index; --i)
        FList[static_cast<std::size_t>(i)] = std::move(FList[static_cast<std::size_t>(i - 1)]);
    FList[static_cast<std::size_t>(Index)] = TUniStringItem{S, Obj};
    ++FCount;
    Changed();
}

// From 0 the capacity steps to 4, 8, 12, 28, 44, 60 and 76, then grows by a quarter each time (76
// to 95).
void TUniStringList::Grow() {
    const int cap = static_cast<int>(FList.size());
    const int delta = cap > 64 ? cap / 4 : cap > 8 ? 16 : 4;
    SetCapacity(cap + delta);
}

void TUniStringList::Changed() {
    if (UpdateCount() == 0 && OnChange)
        OnChange(this);
}

void TUniStringList::Changing() {
    if (UpdateCount() == 0 && OnChanging)
        OnChanging(this);
}

// Binary search in which Index ends at the place S would be inserted, or at a match. With
// dupAccept, a match keeps the search going left, so Index becomes the first equal item; otherwise
// the search stops at the first match it meets. For [a, b, c] and "bb", mid 1 gives b < bb and mid
// 2 gives c > bb, so Index is 2.
bool TUniStringList::Find(const WideString& S, int& Index) const {
    bool found = false;
    int lo = 0, hi = FCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareStrings(FList[static_cast<std::size_t>(mid)].FString, S);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                if (FDuplicates != dupAccept)
                    lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}

void TUniStringList::Sort() {
    CustomSort([](TUniStringList& list, int a, int b) {
        return list.CompareStrings(list.FList[static_cast<std::size_t>(a)].FString,
                                   list.FList[static_cast<std::size_t>(b)].FString);
    });
}

// Does nothing on a sorted list or on one with fewer than 2 items; the whole sort is announced as
// one change.
void TUniStringList::CustomSort(const TUniStringListSortCompare& Compare) {
    if (FSorted || FCount < 2)
        return;
    Changing();
    QuickSort(0, FCount - 1, Compare);
    Changed();
}

// Partitions by index: since Compare works on positions, p follows the pivot item whenever that
// item is exchanged. The left part is sorted by recursion and the right part by the loop.
void TUniStringList::QuickSort(int L, int R, const TUniStringListSortCompare& Compare) {
    while (L < R) {
        int i = L, j = R, p = (L + R) / 2;
        do {
            while (Compare(*this, i, p) < 0)
                ++i;
            while (Compare(*this, j, p) > 0)
                --j;
            if (i <= j) {
                if (i != j)
                    ExchangeItems(i, j);
                if (p == i)
                    p = j;
                else if (p == j)
                    p = i;
                ++i;
                --j;
            }
        } while (i <= j);
        if (L < j)
            QuickSort(L, j, Compare);
        L = i;
    }
}

// Turning sorting on runs Sort while FSorted is still false, so CustomSort does not return early.
void TUniStringList::SetSorted(bool Value) {
    if (FSorted == Value)
        return;
    if (Value)
        Sort();
    FSorted = Value;
}

// A sorted list is sorted again under the new comparison, with FSorted dropped for the call so
// that CustomSort runs.
void TUniStringList::SetCaseSensitive(bool Value) {
    if (FCaseSensitive == Value)
        return;
    FCaseSensitive = Value;
    if (FSorted) {
        FSorted = false;
        Sort();
        FSorted = true;
    }
}

// The same binary search as TUniStringList::Find, over objects with the caller's comparison. On a
// match it always stops at the first equal item it meets; otherwise Index is the insertion point.
bool SortedListFind(const std::vector<TObject*>& List, const std::function<int(TObject* Item, const void* Key)>& Compare,
                    const void* Key, int& Index) {
    bool found = false;
    int lo = 0, hi = static_cast<int>(List.size()) - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = Compare(List[static_cast<std::size_t>(mid)], Key);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0) {
                found = true;
                lo = mid;
            }
        }
    }
    Index = lo;
    return found;
}
