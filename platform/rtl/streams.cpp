/*
 * Byte streams over file descriptors and memory buffers. TStream builds whole-buffer reads and
 * writes, size and copying on the Read, Write and Seek each subclass gives. THandleStream does
 * these with POSIX calls, and TFileStream opens the descriptor and closes it. A failed write keeps
 * its errno so that WriteFailureText can name the file, the reason and, on a full disk, the space
 * wanted and free, in a wording the program may replace.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/rtl/classes.h"
#include "platform/rtl/sysutils.h"

void Abort() { throw EAbort("Operation aborted"); }

// ---- TStream --------------------------------------------------------------

int64_t TStream::Size() {
    // Finds the end by seeking there, then returns to the saved position, so the caller's position
    // is unchanged.
    int64_t pos = Seek(0, soCurrent);
    int64_t end = Seek(0, soEnd);
    Seek(pos, soBeginning);
    return end;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
    auto* p = static_cast<unsigned char*>(Buffer);
    while (Count > 0) {
        int64_t n = Read(p, Count);
        // Read may return fewer bytes than asked, so the loop goes on; zero means end of data or a
        // failed read and raises.
        if (n <= 0) throw EReadError("Stream read error");
        p += n;
        Count -= n;
    }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
    const auto* p = static_cast<const unsigned char*>(Buffer);
    while (Count > 0) {
        int64_t n = Write(p, Count);
        // Count is what is still unwritten here: of 100 bytes, if 60 went out and the next write
        // fails, the text is built for 40.
        if (n <= 0) throw EWriteError(WriteFailureText(Count));
        p += n;
        Count -= n;
    }
}

std::string TStream::WriteFailureText(int64_t) { return "Stream write error"; }

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
    // A Count of zero copies the whole source from its start, not from its current position.
    if (Count == 0) {
        Source.SetPosition(0);
        Count = Source.Size();
    }
    int64_t total = Count;
    // At most 1 MiB plus one byte: 10 bytes asked gives an 11-byte buffer, used once.
    std::vector<unsigned char> buf(static_cast<std::size_t>(std::min<int64_t>(Count, 1 << 20)) + 1);
    while (Count > 0) {
        int64_t n = std::min<int64_t>(Count, static_cast<int64_t>(buf.size()));
        Source.ReadBuffer(buf.data(), n);
        WriteBuffer(buf.data(), n);
        Count -= n;
    }
    return total;
}

// ---- THandleStream / TFileStream -----------------------------------------

int64_t THandleStream::Read(void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    for (;;) {
        ssize_t n = ::read(FHandle, Buffer, static_cast<size_t>(Count));
        // An interrupted call is tried again; any other error is reported as zero bytes, which
        // ReadBuffer takes as failure.
        if (n < 0 && errno == EINTR) continue;
        return n < 0 ? 0 : n;
    }
}

int64_t THandleStream::Write(const void* Buffer, int64_t Count) {
    if (Count <= 0) return 0;
    for (;;) {
        ssize_t n = ::write(FHandle, Buffer, static_cast<size_t>(Count));
        if (n < 0 && errno == EINTR) continue;
        // Keeps the reason for WriteFailureText: errno on error, EIO when nothing was written
        // without an error, zero on success.
        FWriteError = n < 0 ? errno : n == 0 ? EIO : 0;
        return n < 0 ? 0 : n;
    }
}

int64_t THandleStream::Seek(int64_t Offset, TSeekOrigin Origin) {
    int whence = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
    off_t r = ::lseek(FHandle, static_cast<off_t>(Offset), whence);
    return r < 0 ? -1 : static_cast<int64_t>(r);
}

void THandleStream::SetSize(int64_t NewSize) {
    if (::ftruncate(FHandle, static_cast<off_t>(NewSize)) != 0)
        throw EStreamError(std::string("Stream size cannot be changed. ") + std::strerror(errno));
    if (Position() > NewSize) Seek(NewSize, soBeginning);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : THandleStream(-1), FFileName(FileName) {
    // fmCreate lives in the high byte; the file is made or emptied, with permissions 0666 less the
    // process umask.
    if ((Mode & 0xFF00) == fmCreate) {
        FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (FHandle < 0)
            throw EFCreateError("Cannot create file \"" + FileName + "\". " + std::strerror(errno));
        return;
    }
    // Only the two low bits choose the access; share flags such as fmShareDenyWrite do not change
    // the open.
    int access = (Mode & 3) == fmOpenWrite ? O_WRONLY : (Mode & 3) == fmOpenReadWrite ? O_RDWR : O_RDONLY;
    FHandle = ::open(FileName.c_str(), access | O_CLOEXEC);
    if (FHandle < 0) throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(errno));
    struct stat st;
    // Opening a directory read-only succeeds on POSIX, so it is caught here and reported as
    // EISDIR.
    if (::fstat(FHandle, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(FHandle);
        FHandle = -1;
        throw EFOpenError("Cannot open file \"" + FileName + "\". " + std::strerror(EISDIR));
    }
}

namespace {

std::string EnglishFullDiskNote(const TFullDiskNote& Note) {
    return SizeText(Note.Needed) + " more needed, " + SizeText(Note.Free) + " free in " + Note.Folder;
}
// Read by a writing thread while the program sets it at start.
std::atomic<TFullDiskWording> FullDiskWording{EnglishFullDiskNote};

}  // namespace

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

std::string TFileStream::WriteFailureText(int64_t Unwritten) {
    const int Error = FWriteError ? FWriteError : EIO;
    std::string Text = "Cannot write file \"" + FFileName + "\". " + std::strerror(Error);
    struct statvfs Fs {};
    if ((Error == ENOSPC || Error == EDQUOT) && ::fstatvfs(FHandle, &Fs) == 0) {
        // As a full disk is told elsewhere: what the write wanted, what is there.
        std::string Folder = FFileName.substr(0, FFileName.find_last_of('/') + 1);
        while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
        // Free space is the blocks open to unprivileged users times the fragment size.
        const TFullDiskNote Note{Unwritten, static_cast<int64_t>(Fs.f_bavail) * static_cast<int64_t>(Fs.f_frsize),
                                 Folder.empty() ? std::string(".") : Folder};
        Text += ": " + FullDiskWording.load()(Note);
    }
    return Text;
}

// A null wording puts the English one back.
void SetFullDiskWording(TFullDiskWording Wording) { FullDiskWording = Wording ? Wording : EnglishFullDiskNote; }

// ---- Memory streams -------------------------------------------------------

template <class Bytes>
int64_t TBufferStream<Bytes>::Read(void* Buffer, int64_t Count) {
    assert(FPosition >= 0);
    int64_t avail = static_cast<int64_t>(FData.size()) - FPosition;
    // A position at or past the end reads nothing: size 10 at position 12 gives avail -2, clamped
    // to 0.
    int64_t n = std::max<int64_t>(0, std::min(Count, avail));
    if (n > 0) std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(n));
    FPosition += n;
    return n;
}

template <class Bytes>
int64_t TBufferStream<Bytes>::Write(const void* Buffer, int64_t Count) {
    assert(FPosition >= 0);
    if (Count <= 0) return 0;
    int64_t end = FPosition + Count;
    // Writing past the end grows the buffer; resize zero-fills any gap before the position.
    if (end > static_cast<int64_t>(FData.size())) FData.resize(static_cast<size_t>(end));
    std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
    FPosition = end;
    return Count;
}

// A position before the start is refused with -1 and the position kept.
template <class Bytes>
int64_t TBufferStream<Bytes>::Seek(int64_t Offset, TSeekOrigin Origin) {
    int64_t base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPosition : static_cast<int64_t>(FData.size());
    int64_t np = base + Offset;
    if (np < 0) return -1;
    FPosition = np;
    return FPosition;
}

template <class Bytes>
void TBufferStream<Bytes>::SetSize(int64_t NewSize) {
    NewSize = std::max<int64_t>(0, NewSize);  // a negative size must not leave a negative position
    FData.resize(static_cast<size_t>(NewSize));
    if (FPosition > NewSize) FPosition = NewSize;
}

// The member templates are defined only in this file, so both buffer types are instantiated here.
template class TBufferStream<std::vector<unsigned char>>;
template class TBufferStream<std::string>;

void TMemoryStream::Clear() {
    FData.clear();
    FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Stream) {
    // Always reads the source from its start, and leaves this stream at position 0.
    Stream.SetPosition(0);
    int64_t n = Stream.Size();
    SetSize(n);
    if (n > 0) Stream.ReadBuffer(FData.data(), n);
    FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Stream) {
    // Writes the whole buffer at the target's current position, whatever this stream's own
    // position is.
    if (!FData.empty()) Stream.WriteBuffer(FData.data(), static_cast<int64_t>(FData.size()));
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
    TFileStream f(FileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
    TFileStream f(FileName, fmCreate);
    SaveToStream(f);
}

std::string TStringStream::ReadString(int64_t Count) {
    std::string s(static_cast<size_t>(std::max<int64_t>(0, Count)), '\0');
    // Shrinks to what was read, so asking past the end returns fewer bytes and a negative Count
    // returns an empty string.
    s.resize(static_cast<size_t>(Read(s.data(), Count)));
    return s;
}
