// String lists: TStrings and the sorted/unsorted TStringList.
#include <algorithm>

#include "platform/rtl/classes.h"
#include "platform/rtl/scope.h"

namespace {

// Always throws EStringListError naming the rejected index; being noreturn, callers use it as a
// one-line guard with no return after it.
[[noreturn]] void IndexError(int Index) {
    throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

// Raised by Put and Insert on a sorted list, because writing a string to a chosen index could
// break the order that Find relies on.
[[noreturn]] void SortedError() { throw EStringListError("Operation not allowed on sorted list"); }

// True for bytes 1 to 32 but not NUL; bytes 0x80 and above count as non-blank because of the
// unsigned cast. SetDelimitedText uses it to skip blanks when StrictDelimiter is false.
bool BlankNotNul(char c) { return static_cast<unsigned char>(c) <= ' ' && c != '\0'; }

}  // namespace

// ---- TStrings -------------------------------------------------------------

int TStrings::Add(const std::string& S) {
    // Appends by inserting at the current count, so the returned index is the new last position.
    int i = Count();
    Insert(i, S);
    return i;
}

int TStrings::AddObject(const std::string& S, TObject* Obj) {
    // The object is stored at whatever index Add reports, so it lands beside its string.
    int i = Add(S);
    PutObject(i, Obj);
    return i;
}

// Linear scan that always ignores case through SameText; returns the first match or -1.
int TStrings::IndexOf(const std::string& S) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (SameText(Get(i), S)) return i;
    return -1;
}

void TStrings::Assign(const TStrings& Source) {
    // Without this guard Clear would empty the source before AddStrings could read it.
    if (&Source == this) return;
    BeginUpdate();
    Clear();
    AddStrings(Source);
    EndUpdate();
}

void TStrings::AddStrings(const TStrings& Source) {
    // Source may be this list: take the count first.
    for (int i = 0, n = Source.Count(); i < n; ++i) AddObject(Source.Get(i), Source.GetObject(i));
}

// Both strings and objects are swapped. On a sorted TStringList the first Put throws SortedError,
// and at that point nothing has been changed yet.
void TStrings::Exchange(int A, int B) {
    std::string s = Get(A);
    TObject* o = GetObject(A);
    Put(A, Get(B));
    PutObject(A, GetObject(B));
    Put(B, s);
    PutObject(B, o);
}

// To is an index into the list after the removal, e.g. a,b,c with Move(0,2) deletes a to give b,c
// and inserts at 2 to give b,c,a.
void TStrings::Move(int From, int To) {
    if (From == To) return;
    std::string s = Get(From);
    TObject* o = GetObject(From);
    Delete(From);
    Insert(To, s);
    PutObject(To, o);
}

// Only the first '=' splits, so "a=b=c" gives the name "a" here and the value "b=c" from
// ValueFromIndex; a line with no '=' gives an empty string.
std::string TStrings::Names(int Index) const {
    std::string s = Get(Index);
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(0, p);
}

std::string TStrings::ValueFromIndex(int Index) const {
    std::string s = Get(Index);
    size_t p = s.find('=');
    return p == std::string::npos ? std::string() : s.substr(p + 1);
}

// The length test rejects lines whose first '=' is not exactly after Name.size() bytes before any
// comparison, so a name containing '=' never matches; the comparison then ignores case.
int TStrings::IndexOfName(const std::string& Name) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        std::string s = Get(i);
        size_t p = s.find('=');
        if (p != std::string::npos && p == Name.size() && CompareText(s.substr(0, p), Name) == 0) return i;
    }
    return -1;
}

std::string TStrings::Values(const std::string& Name) const {
    int i = IndexOfName(Name);
    return i < 0 ? std::string() : ValueFromIndex(i);
}

// An empty Value removes the entry, or does nothing if Name is absent. Otherwise the line is
// rebuilt with the caller's spelling of Name, either appended or written over the existing line.
void TStrings::SetValue(const std::string& Name, const std::string& Value) {
    int i = IndexOfName(Name);
    if (!Value.empty()) {
        if (i < 0) Add(Name + "=" + Value);
        else Put(i, Name + "=" + Value);
    } else if (i >= 0) {
        Delete(i);
    }
}

// Compares pointers only, so a nullptr argument finds the first item that has no object.
int TStrings::IndexOfObject(const TObject* Obj) const {
    for (int i = 0, n = Count(); i < n; ++i)
        if (GetObject(i) == Obj) return i;
    return -1;
}

// Every line, including the last, is followed by LineBreak; an empty list gives an empty string.
std::string TStrings::Text() const {
    std::string r;
    for (int i = 0, n = Count(); i < n; ++i) {
        r += Get(i);
        r += LineBreak;
    }
    return r;
}

// Splits on CR, LF or CRLF. For "a\r\nb\n": "a" ends at the CR, the LF right after it is skipped,
// "b" ends at the final LF, and the loop stops at the end, so a trailing break adds no empty line.
// "\n\r" counts as two breaks.
void TStrings::SetText(const std::string& S) {
    BeginUpdate();
    Clear();
    size_t i = 0;
    while (i < S.size()) {
        size_t j = S.find_first_of("\r\n", i);
        if (j == std::string::npos) {
            Add(S.substr(i));
            break;
        }
        Add(S.substr(i, j - i));
        i = j + 1;
        if (S[j] == '\r' && i < S.size() && S[i] == '\n') ++i;
    }
    EndUpdate();
}

// A list holding one empty string becomes two quote characters, which keeps it distinct from an
// empty list (empty text). An item is quoted if it holds the delimiter or the quote character, or,
// when StrictDelimiter is off, any byte up to space. With ',' and '"', the items "a b" and "c"
// give "a b" in quotes, then ,c.
std::string TStrings::DelimitedText() const {
    int n = Count();
    if (n == 1 && Get(0).empty()) return std::string(2, QuoteChar);
    std::string r;
    for (int i = 0; i < n; ++i) {
        std::string s = Get(i);
        bool quote = false;
        for (char c : s) {
            if (c == Delimiter || c == QuoteChar || (!StrictDelimiter && static_cast<unsigned char>(c) <= ' ')) {
                quote = true;
                break;
            }
        }
        if (i > 0) r += Delimiter;
        r += quote ? AnsiQuotedStr(s, QuoteChar) : s;
    }
    return r;
}

// When StrictDelimiter is off, blanks also end an unquoted item, so a b yields two items. An
// unterminated quote takes the rest of S. A leading delimiter yields an empty first item, and
// empty S leaves the list empty.
void TStrings::SetDelimitedText(const std::string& S) {
    BeginUpdate();
    Clear();
    const size_t n = S.size();
    size_t p = 0;
    auto skipBlanks = [&] {
        if (!StrictDelimiter)
            while (p < n && BlankNotNul(S[p])) ++p;
    };
    skipBlanks();
    while (p < n) {
        std::string item;
        if (S[p] == QuoteChar) {
            // quoted item: a doubled quote stands for one
            ++p;
            while (p < n) {
                if (S[p] == QuoteChar) {
                    if (p + 1 < n && S[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += S[p++];
            }
        } else {
            size_t b = p;
            while (p < n && S[p] != Delimiter && (StrictDelimiter || !BlankNotNul(S[p]))) ++p;
            item = S.substr(b, p - b);
        }
        Add(item);
        skipBlanks();
        // Text that follows a closing quote but comes before a delimiter does not join the quoted
        // item; the next loop pass starts a new item from it.
        if (p < n && S[p] == Delimiter) {
            ++p;
            if (p == n) Add(std::string());  // a trailing delimiter ends with an empty item
            skipBlanks();
        }
    }
    EndUpdate();
}

// DelimitedText reads these settings from the object, so they are changed on the list itself for
// the duration of the call.
std::string TStrings::CommaText() const {
    // CommaText always uses ',' and '"' with blanks as separators too.
    struct Saver {
        TStrings& L;
        char D, Q;
        bool S;
        ~Saver() {
            L.Delimiter = D;
            L.QuoteChar = Q;
            L.StrictDelimiter = S;
        }
    };
    // The const_cast lets a const method change the settings, and Saver puts them back in its
    // destructor. That runs after the returned string is built, and also if DelimitedText throws.
    auto& self = const_cast<TStrings&>(*this);
    Saver keep{self, Delimiter, QuoteChar, StrictDelimiter};
    self.Delimiter = ',';
    self.QuoteChar = '"';
    self.StrictDelimiter = false;
    return DelimitedText();
}

void TStrings::SetCommaText(const std::string& S) {
    // The old settings are captured before they are overwritten, so the Cleanup lambda writes back
    // the caller's values rather than the comma defaults.
    char d = Delimiter, q = QuoteChar;
    bool s = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    rtl::TScopeExit Cleanup([&] {
        Delimiter = d;
        QuoteChar = q;
        StrictDelimiter = s;
    });
    SetDelimitedText(S);
}

void TStrings::LoadFromStream(TStream& Stream) {
    std::string data;
    // Reads in 64 KiB chunks until Read returns zero or a negative count, so the whole stream is
    // gathered before splitting.
    char buf[65536];
    for (;;) {
        int64_t n = Stream.Read(buf, sizeof buf);
        if (n <= 0) break;
        data.append(buf, static_cast<size_t>(n));
    }
    // A byte-order mark written by some editors is not part of the first line.
    if (data.compare(0, 3, "\xEF\xBB\xBF") == 0) data.erase(0, 3);
    SetText(data);
}

void TStrings::SaveToStream(TStream& Stream) const {
    // Writes Text as it is, with no byte-order mark, and the last line keeps its LineBreak.
    std::string t = Text();
    Stream.WriteBuffer(t.data(), static_cast<int64_t>(t.size()));
}

void TStrings::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TStrings::SaveToFile(const std::string& FileName) const {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

// ---- TStringList ----------------------------------------------------------

TStringList::~TStringList() {
    // Deletes owned objects only; when OwnsObjects is false the pointers are left to the caller.
    if (OwnsObjects)
        for (auto& it : FItems) delete it.O;
}

std::string TStringList::Get(int Index) const {
    if (Index < 0 || Index >= Count()) IndexError(Index);
    return FItems[static_cast<size_t>(Index)].S;
}

// The sorted check comes before the bounds check, so a sorted list reports SortedError even for an
// invalid index.
void TStringList::Put(int Index, const std::string& S) {
    if (FSorted) SortedError();
    if (Index < 0 || Index >= Count()) IndexError(Index);
    FItems[static_cast<size_t>(Index)].S = S;
}

TObject* TStringList::GetObject(int Index) const {
    if (Index < 0 || Index >= Count()) IndexError(Index);
    return FItems[static_cast<size_t>(Index)].O;
}

// Allowed on sorted lists because the order depends only on the strings; the previous pointer is
// overwritten without being deleted.
void TStringList::PutObject(int Index, TObject* Obj) {
    if (Index < 0 || Index >= Count()) IndexError(Index);
    FItems[static_cast<size_t>(Index)].O = Obj;
}

void TStringList::Insert(int Index, const std::string& S) {
    if (FSorted) SortedError();
    // Index may equal Count, which appends.
    if (Index < 0 || Index > Count()) IndexError(Index);
    FItems.insert(FItems.begin() + Index, Item{S, nullptr});
}

void TStringList::Delete(int Index) {
    if (Index < 0 || Index >= Count()) IndexError(Index);
    // The item is erased before its object is deleted, so the list no longer refers to the object
    // while the object is destroyed.
    TObject* o = FItems[static_cast<size_t>(Index)].O;
    FItems.erase(FItems.begin() + Index);
    if (OwnsObjects) delete o;
}

void TStringList::Clear() {
    // Swapping first leaves FItems empty before any owned object is deleted.
    std::vector<Item> old;
    old.swap(FItems);
    if (OwnsObjects)
        for (auto& it : old) delete it.O;
}

// Unsorted lists append. Sorted lists insert at Find's position, which is ahead of any equal
// strings. For example, adding "b" to a,b with a Duplicates setting that is neither dupIgnore nor
// dupError puts the new "b" at index 1.
int TStringList::Add(const std::string& S) {
    if (!FSorted) {
        FItems.push_back(Item{S, nullptr});
        return Count() - 1;
    }
    int i;
    if (Find(S, i)) {
        if (Duplicates == dupIgnore) return i;
        if (Duplicates == dupError) throw EStringListError("String list does not allow duplicates");
    }
    FItems.insert(FItems.begin() + i, Item{S, nullptr});
    return i;
}

// Unlike TStrings::IndexOf this honours CaseSensitive through CompareStrings, and on a sorted list
// it uses a binary search.
int TStringList::IndexOf(const std::string& S) const {
    if (FSorted) {
        int i;
        return Find(S, i) ? i : -1;
    }
    for (int i = 0, n = Count(); i < n; ++i)
        if (CompareStrings(FItems[static_cast<size_t>(i)].S, S) == 0) return i;
    return -1;
}

// Lower-bound binary search that is only meaningful while items are ordered by CompareStrings.
// Index is set even on a miss: for a,c,e and "d", mid=1 ("c" is less) gives lo=2, then mid=2 ("e")
// gives hi=2, so Index=2 and the result is false.
bool TStringList::Find(const std::string& S, int& Index) const {
    // The first position not below S; equal items come first.
    int lo = 0, hi = Count();
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (CompareStrings(FItems[static_cast<size_t>(mid)].S, S) < 0) lo = mid + 1;
        else hi = mid;
    }
    Index = lo;
    return lo < Count() && CompareStrings(FItems[static_cast<size_t>(lo)].S, S) == 0;
}

// The whole list is ordered, searched and deduplicated with this one comparison.
int TStringList::CompareStrings(const std::string& A, const std::string& B) const {
    return FCaseSensitive ? CompareStr(A, B) : CompareText(A, B);
}

// Stable, so strings that compare equal keep their previous order; each object moves with its
// string because both live in one Item.
void TStringList::Sort() {
    std::stable_sort(FItems.begin(), FItems.end(),
                     [this](const Item& a, const Item& b) { return CompareStrings(a.S, b.S) < 0; });
}

// Compare receives the list and two indexes, so it may read the strings or the objects. FSorted is
// left unchanged.
void TStringList::CustomSort(int (*Compare)(TStringList& List, int A, int B)) {
    // Binary insertion: Compare sees the items at their current indexes.
    for (int i = 1; i < Count(); ++i) {
        int lo = 0, hi = i;
        while (lo < hi) {
            int mid = lo + (hi - lo) / 2;
            // Ties go right (lo = mid + 1), so equal items keep their earlier order.
            if (Compare(*this, i, mid) < 0) hi = mid;
            else lo = mid + 1;
        }
        // Rotating [lo, i] moves item i to lo and shifts lo..i-1 right by one, which keeps the
        // prefix 0..i ordered for the next pass.
        if (lo < i) std::rotate(FItems.begin() + lo, FItems.begin() + i, FItems.begin() + i + 1);
    }
}

void TStringList::SetSorted(bool Value) {
    // Turning sorting off keeps the current order; only turning it on sorts.
    if (Value && !FSorted) Sort();
    FSorted = Value;
}

void TStringList::SetCaseSensitive(bool Value) {
    if (Value == FCaseSensitive) return;
    // An order valid under one comparison may be invalid under the other, so a sorted list is
    // sorted again.
    FCaseSensitive = Value;
    if (FSorted) Sort();
}
