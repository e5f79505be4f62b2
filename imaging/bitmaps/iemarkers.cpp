// JPEG markers, IPTC records and image annotations.
#include "imaging/bitmaps/iemarkers.h"

#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "imaging/bitmaps/iebitmap.h"
#include "imaging/processing/dibconv.h"

// Screen resolution used when annotations are saved and loaded: it fills the image-mark resolution
// fields and converts text font heights. Zero or less stands for 96 through Dpi.
int32_t IEAnnotScreenDpiX = 0;
int32_t IEAnnotScreenDpiY = 0;

namespace {
// Falls back to 96 for unset or invalid values, so the divisions by it below never divide by zero
// or by a negative.
int32_t Dpi(int32_t v) { return v > 0 ? v : 96; }
}  // namespace

// ---- TIEMarkerList ------------------------------------------------------------------
int32_t TIEMarkerList::IndexOf(uint8_t Type) const {
    // Linear scan that returns the first marker of that type when several share it.
    for (size_t i = 0; i < MarkerTypes.size(); ++i)
        if (MarkerTypes[i] == Type) return static_cast<int32_t>(i);
    return -1;
}

// MarkerData and MarkerTypes are parallel vectors. Every method changes both at the same index, so
// they keep equal sizes. A null Data adds an empty marker of the given type.
void TIEMarkerList::AddMarker(uint8_t Type, const void* Data, uint16_t Length) {
    auto* p = static_cast<const uint8_t*>(Data);
    MarkerData.emplace_back(p, p + (p ? Length : 0));
    MarkerTypes.push_back(Type);
}

// Replaces in place and keeps the marker's position. at() throws std::out_of_range on a bad index,
// unlike DeleteMarker's EListError.
void TIEMarkerList::SetMarker(int32_t Index, uint8_t Type, const void* Data, uint16_t Length) {
    auto* p = static_cast<const uint8_t*>(Data);
    MarkerData.at(Index).assign(p, p + (p ? Length : 0));
    MarkerTypes.at(Index) = Type;
}

void TIEMarkerList::DeleteMarker(int32_t Index) {
    if (Index < 0 || Index >= GetCount()) throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
    MarkerData.erase(MarkerData.begin() + Index);
    MarkerTypes.erase(MarkerTypes.begin() + Index);
}

void TIEMarkerList::Clear() {
    MarkerData.clear();
    MarkerTypes.clear();
}

void TIEMarkerList::Assign(const TIEMarkerList* Source) {
    // A null source or the list itself leaves the contents unchanged; otherwise both vectors are
    // replaced by copies.
    if (!Source || Source == this) return;
    MarkerData = Source->MarkerData;
    MarkerTypes = Source->MarkerTypes;
}

// ---- TIEIPTCInfoList ------------------------------------------------------------------
std::string TIEIPTCInfoList::GetItemString(int32_t Index) const {
    // Returns the raw bytes as they are, embedded zeros included.
    const auto& d = IPTCData.at(Index);
    return std::string(d.begin(), d.end());
}

int32_t TIEIPTCInfoList::AddItem(int32_t Record, int32_t DataSet, int32_t Length, const void* Data) {
    auto* p = static_cast<const uint8_t*>(Data);
    // A negative length or null data stores an empty item, and the recorded Length is then 0 as
    // well.
    if (Length < 0 || !p) Length = 0;
    IPTCData.emplace_back(p, p + Length);
    IPTCInfo.push_back(TIEIPTCInfo{Record, DataSet, Length});
    // Every change sets Changed. LoadFromBuffer resets it afterwards, because a list just read
    // matches its source.
    Changed = true;
    return GetCount() - 1;
}

void TIEIPTCInfoList::Clear() {
    IPTCData.clear();
    IPTCInfo.clear();
    Changed = true;
}

void TIEIPTCInfoList::Assign(const TIEIPTCInfoList* Source) {
    if (!Source || Source == this) return;
    IPTCData = Source->IPTCData;
    IPTCInfo = Source->IPTCInfo;
    Changed = true;
}

std::vector<uint8_t> TIEIPTCInfoList::SaveToBuffer(bool WithPhotoshopHeader) const {
    // An empty list gives an empty buffer, with no header at all.
    if (IPTCInfo.empty()) return {};
    // "Photoshop 3.0" with its 0 byte, then one 8BIM resource 0x0404 (empty name, the size
    // patched in below); without it, the record-version data set.
    static constexpr uint8_t psHeader[] = {'P', 'h', 'o', 't', 'o', 's',  'h',  'o', 'p', ' ', '3', '.', '0',
                                           0,   '8', 'B', 'I', 'M', 0x04, 0x04, 0,   0,   0,   0,   0,   0};
    static constexpr uint8_t iptcHeader[] = {0x1C, 0x02, 0x00, 0x00, 0x02, 0x00, 0x02};
    std::vector<uint8_t> b = WithPhotoshopHeader ? std::vector<uint8_t>(std::begin(psHeader), std::end(psHeader))
                                                 : std::vector<uint8_t>(std::begin(iptcHeader), std::end(iptcHeader));
    uint32_t total = 0;
    for (size_t i = 0; i < IPTCInfo.size(); ++i) {
        const TIEIPTCInfo& in = IPTCInfo[i];
        const auto& d = IPTCData[i];
        // Data set 2:0 and empty items are never written.
        if ((in.Record == 2 && in.DataSet == 0) || d.empty()) continue;
        uint32_t len = static_cast<uint32_t>(d.size());
        b.push_back(0x1C);
        b.push_back(static_cast<uint8_t>(in.Record));
        b.push_back(static_cast<uint8_t>(in.DataSet));
        // Lengths below 32768 fit the two-byte form with the top bit clear. Longer data uses
        // marker 0x80 0x04 and a four-byte big-endian length. Example: 40000 bytes are written as
        // 80 04 00 00 9C 40 and add 40009 to total; a 10-byte item adds 15.
        if (len < 32768) {
            b.push_back(static_cast<uint8_t>(len >> 8));
            b.push_back(static_cast<uint8_t>(len));
            total += len + 5;
        } else {
            b.insert(b.end(), {0x80, 0x04, static_cast<uint8_t>(len >> 24), static_cast<uint8_t>(len >> 16),
                               static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(len)});
            total += len + 9;
        }
        b.insert(b.end(), d.begin(), d.end());
    }
    // Pads the whole buffer to an even length. The pad byte is not counted in total.
    if (b.size() % 2) b.push_back(0);
    // Indices 22 to 25 are the last four bytes of the Photoshop header, the resource size, written
    // big-endian.
    if (WithPhotoshopHeader) {
        b[22] = static_cast<uint8_t>(total >> 24);
        b[23] = static_cast<uint8_t>(total >> 16);
        b[24] = static_cast<uint8_t>(total >> 8);
        b[25] = static_cast<uint8_t>(total);
    }
    return b;
}

void TIEIPTCInfoList::LoadFromBuffer(const void* Buffer, int64_t Length) {
    // Clear sets Changed, so it is reset here and again at the end.
    Clear();
    Changed = false;
    if (Length <= 0 || !Buffer) return;
    auto* p = static_cast<const uint8_t*>(Buffer);
    int64_t i = 0;
    while (i < Length && p[i] != 0x1C) ++i;
    // Every length comes from the file: each field is checked to lie inside the block
    // before it is read, in 64 bits so that no sum wraps round.
    while (i < Length) {
        // Parsing stops at the first byte that is not a record marker, or at a record head cut off
        // by the end. Items read before that point are kept.
        if (p[i] != 0x1C || i + 5 > Length) break;
        int32_t record = p[i + 1], dataset = p[i + 2];
        int64_t start, len;
        // The top bit of the length's first byte selects the extended form. Its four-byte length
        // sits at i+5..i+8, and the data follows at i+9.
        if (p[i + 3] & 0x80) {
            if (i + 9 > Length) break;
            // The first byte is widened to 64 bits so that a value of 0x80 or more, shifted by 24,
            // does not overflow int.
            len = (static_cast<int64_t>(p[i + 5]) << 24) | (p[i + 6] << 16) | (p[i + 7] << 8) | p[i + 8];
            start = i + 9;
        } else {
            len = (p[i + 3] << 8) | p[i + 4];
            start = i + 5;
        }
        // Data reaching past the block, or longer than an int32 can hold, ends the parse. Example:
        // a short-form head at i = 0 with length 16 puts the data at 5..20 and the next record at
        // 21.
        if (start + len > Length || len > 0x7FFFFFFF) break;
        AddItem(record, dataset, static_cast<int32_t>(len), p + start);
        i = start + len;
    }
    Changed = false;
}

// ---- Annotations ------------------------------------------------------------------------
TIEImagingObject::TIEImagingObject() { std::memset(Attributes, 0, sizeof Attributes); }
TIEImagingObject::~TIEImagingObject() = default;

// Attributes is a raw 164-byte block. The mark type is its first four bytes and the font height
// the four at offset 48, both copied in native byte order through memcpy so no alignment is
// assumed.
int32_t TIEImagingObject::MarkType() const {
    int32_t t;
    std::memcpy(&t, Attributes, 4);
    return t;
}

int32_t TIEImagingObject::FontHeight() const {
    int32_t h;
    std::memcpy(&h, Attributes + 48, 4);
    return h;
}

void TIEImagingObject::SetFontHeight(int32_t Height) { std::memcpy(Attributes + 48, &Height, 4); }

// Deep copy: each object gets its own attributes, points and text. When the source has an image,
// the copy gets a new bitmap assigned from it, so the two lists share no objects.
void TIEImagingAnnot::Assign(const TIEImagingAnnot* Source) {
    if (!Source || Source == this) return;
    Clear();
    for (const auto& s : Source->Objects) {
        auto o = std::make_unique<TIEImagingObject>();
        std::memcpy(o->Attributes, s->Attributes, sizeof o->Attributes);
        o->Points = s->Points;
        o->Text = s->Text;
        o->HasText = s->HasText;
        if (s->Image) {
            o->Image = std::make_unique<TIEBitmap>();
            o->Image->Assign(s->Image.get());
        }
        Objects.push_back(std::move(o));
    }
}

namespace {
// Appends v little-endian, lowest byte first, whatever the host byte order.
void PutI32(std::vector<uint8_t>& b, int32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}
// Overwrites four bytes already in b at offset at, little-endian, so b must hold at least at+4
// bytes.
void PatchI32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
// A named-block record: type, length 12, the 8-byte name, the data size, the data.
// The name is zero-padded to 8 bytes; an 8-character name ("OiAnoDat") has no terminator.
void PutNamed(std::vector<uint8_t>& b, int32_t Type, std::string_view Name, const std::vector<uint8_t>& Data) {
    // Example: a type-2 block named OiGroup holding "0" and its zero appends 4+4+8+4+2 = 22 bytes,
    // with 2 in the size field.
    PutI32(b, Type);
    PutI32(b, 12);
    Name = Name.substr(0, 8);
    b.insert(b.end(), Name.begin(), Name.end());
    b.insert(b.end(), 8 - Name.size(), uint8_t{0});
    size_t sizeAt = b.size();
    PutI32(b, 0);
    b.insert(b.end(), Data.begin(), Data.end());
    // The size is measured after appending, so it always equals Data.size().
    PatchI32(b, sizeAt, static_cast<int32_t>(b.size() - sizeAt - 4));
}
// The terminating zero is kept as part of the block's data.
std::vector<uint8_t> CStr(const std::string& s) {
    std::vector<uint8_t> v(s.begin(), s.end());
    v.push_back(0);
    return v;
}
}  // namespace

std::vector<uint8_t> TIEImagingAnnot::SaveToBuffer() const {
    std::vector<uint8_t> b;
    if (Objects.empty()) return b;
    PutI32(b, 0);
    // Integer-size flag 1, so the loader reads 12-byte block heads with no extra four bytes.
    PutI32(b, 1);
    PutNamed(b, 2, "OiGroup", CStr("0"));
    PutNamed(b, 2, "OiIndex", CStr("1"));
    for (size_t k = 0; k < Objects.size(); ++k) {
        const TIEImagingObject& o = *Objects[k];
        // Each mark starts with a type-5 record of 164 attribute bytes, which the loader takes as
        // the start of a new mark. The mark's named blocks follow as type 6.
        PutI32(b, 5);
        PutI32(b, 164);
        b.insert(b.end(), o.Attributes, o.Attributes + 164);
        int32_t t = o.MarkType();
        // Type 1 marks carry an image, types 3 and 4 a point list, and 7 to 10 text. Other types
        // write only their attributes, group and index.
        if (t == 1) {
            std::vector<uint8_t> d;
            PutI32(d, 1);
            PutI32(d, 1000);
            for (int k = 0; k < 2; ++k) {
                PutI32(d, Dpi(IEAnnotScreenDpiX));
                PutI32(d, Dpi(IEAnnotScreenDpiY));
            }
            PutI32(d, 0);
            PutI32(d, 0);
            // Eight integers make 32 bytes, and the block is zero-padded to 56.
            d.resize(56, 0);
            PutNamed(b, 6, "OiAnoDat", d);
            std::vector<uint8_t> dib;
            // With no image, an empty one, or a failed DIB conversion, OiDIB is written with no
            // data.
            if (o.Image && !o.Image->IsEmpty()) {
                if (HGLOBAL h = BitmapToDIBHandle(o.Image.get(), 0, 0, 0, 0)) {
                    auto* p = static_cast<const uint8_t*>(IEGlobalLock(h));
                    if (p) dib.assign(p, p + IEGlobalSize(h));
                    IEGlobalUnlock(h);
                    IEGlobalFree(h);
                }
            }
            PutNamed(b, 6, "OiDIB", dib);
        } else if (t == 3 || t == 4) {
            std::vector<uint8_t> d;
            // The count is written twice. The loader reads the second count and takes the points
            // from offset 8. Example: two points give a 24-byte block.
            PutI32(d, static_cast<int32_t>(o.Points.size()));
            PutI32(d, static_cast<int32_t>(o.Points.size()));
            for (auto p : o.Points) {
                PutI32(d, p.x);
                PutI32(d, p.y);
            }
            PutNamed(b, 6, "OiAnoDat", d);
        } else if (t >= 7 && t <= 10) {
            std::vector<uint8_t> d;
            PutI32(d, 0);
            PutI32(d, 1000);
            // The scale is stored at offset 8; at 96 dpi it is 72000 / 96 = 750. The loader
            // multiplies the font height by 72000 / scale / dpi, which is 1 at the same
            // resolution, so the stored height comes back unchanged.
            PutI32(d, 72000 / Dpi(IEAnnotScreenDpiY));
            PutI32(d, static_cast<int32_t>(o.Text.size()));
            d.insert(d.end(), o.Text.begin(), o.Text.end());
            d.push_back(0);
            PutNamed(b, 6, "OiAnText", d);
        }
        PutNamed(b, 6, "OiGroup", CStr("0"));
        // The index written is the object's position in Objects, counting from 0.
        PutNamed(b, 6, "OiIndex", CStr(std::to_string(k)));
    }
    return b;
}

void TIEImagingAnnot::LoadFromBuffer(const void* Buffer, int64_t Length) {
    Clear();
    if (Length <= 0 || !Buffer) return;
    auto* p = static_cast<const uint8_t*>(Buffer);
    // Reads a little-endian int32 at offset at. Each call below is preceded by a check that at+4
    // lies within Length.
    auto i32 = [&](int64_t at) {
        return static_cast<int32_t>(p[at] | (p[at + 1] << 8) | (p[at + 2] << 16) | (static_cast<uint32_t>(p[at + 3]) << 24));
    };
    if (Length < 8) return;
    bool wide = i32(4) == 0;  // integer-size flag 0: four more bytes after each size
    // Collects one mark's attributes and blocks. finish turns them into an object when the next
    // type-5 record or the end of the buffer arrives.
    struct Mark {
        bool present = false;
        uint8_t attrs[164] = {};
        std::vector<TIEAnnotPoint> points;
        std::vector<uint8_t> text;
        bool hasText = false;
        std::vector<uint8_t> dib;
    } mark;
    auto finish = [&] {
        if (!mark.present) return;
        auto o = std::make_unique<TIEImagingObject>();
        std::memcpy(o->Attributes, mark.attrs, 164);
        int32_t t = o->MarkType();
        // Marks whose type is below 1 are dropped along with their blocks.
        if (t < 1) {
            mark = Mark{};
            return;
        }
        if (t == 3 || t == 4) o->Points = mark.points;
        if (t == 1 && !mark.dib.empty()) {
            auto img = std::make_unique<TIEBitmap>();
            // The DIB comes from the file: it is read within its block only.
            if (PackedDIBToIEBitmap(mark.dib.data(), mark.dib.size(), img.get()) != 0) o->Image = std::move(img);
        }
        // The text block needs more than its 16-byte head. The text runs from offset 16 to the
        // first zero or to the block's end.
        if (t >= 7 && t <= 10 && mark.hasText && mark.text.size() > 16) {
            const uint8_t* d = mark.text.data();
            size_t n = mark.text.size() - 16;
            const void* z = std::memchr(d + 16, 0, n);
            o->Text.assign(reinterpret_cast<const char*>(d + 16), z ? static_cast<const uint8_t*>(z) - (d + 16) : n);
            o->HasText = true;
            uint32_t s = d[8] | (d[9] << 8) | (d[10] << 16) | (static_cast<uint32_t>(d[11]) << 24);
            // A scale of 0 would divide by zero, and a height no int holds cannot be
            // converted: the height is then kept as stored.
            const double h = s != 0 ? std::nearbyint(72000.0 / s * o->FontHeight() / Dpi(IEAnnotScreenDpiY)) : 0;
            if (s != 0 && h >= INT32_MIN && h <= INT32_MAX) o->SetFontHeight(static_cast<int32_t>(h));
        }
        Objects.push_back(std::move(o));
        mark = Mark{};
    };
    int64_t pos = 8;
    while (pos + 8 <= Length) {
        int32_t type = i32(pos);
        int64_t recLen = static_cast<uint32_t>(i32(pos + 4));
        pos += 8;
        // A type-5 record flushes the previous mark and reads 164 attribute bytes, whatever its
        // stated length.
        if (type == 5) {
            finish();
            if (pos + 164 > Length) break;
            mark.present = true;
            std::memcpy(mark.attrs, p + pos, 164);
            pos += 164;
        } else if (type == 2 || type == 6) {
            // The head is an 8-byte name plus a 4-byte size, and four more bytes when the wide
            // flag is set. name[9] keeps an 8-character name terminated for the comparisons.
            int64_t head = 12 + (wide ? 4 : 0);
            if (pos + head > Length) break;
            char name[9] = {};
            std::memcpy(name, p + pos, 8);
            int64_t size = static_cast<uint32_t>(i32(pos + 8));
            int64_t data = pos + head;
            if (data + size > Length) break;  // a block may not reach past the end
            // Type-2 blocks, and blocks before the first mark, are skipped by their size.
            if (type == 6 && mark.present) {
                int32_t t;
                std::memcpy(&t, mark.attrs, 4);
                std::string n(name);
                if (n == "OiAnoDat" && (t == 3 || t == 4) && size >= 8) {
                    int64_t count = static_cast<uint32_t>(i32(data + 4));
                    // The count is capped to what the block holds: a 24-byte block yields at most
                    // (24 - 8) / 8 = 2 points, whatever count it claims.
                    count = std::min<int64_t>(count, (size - 8) / 8);
                    for (int64_t k = 0; k < count; ++k)
                        mark.points.push_back(TIEAnnotPoint{i32(data + 8 + 8 * k), i32(data + 12 + 8 * k)});
                } else if (n == "OiDIB") {
                    mark.dib.assign(p + data, p + data + size);
                } else if (n == "OiAnText") {
                    mark.text.assign(p + data, p + data + size);
                    mark.hasText = true;
                }
            }
            pos = data + size;
        } else {
            // Records of other types are skipped by their length, not read as headers.
            if (recLen > Length - pos) break;
            pos += recLen;
        }
    }
    // Flushes the last mark, which no later type-5 record closes.
    finish();
    Loaded = false;
}
