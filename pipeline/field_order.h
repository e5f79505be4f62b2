// Whether a source's pictures are two fields from two moments, and which
// comes first: decided once from what its first pictures carry (the decoded
// frames' own flags, else ffmpeg's idet), the probe's word only where they
// agree with it or nothing could be read.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TFileItem;
class TReadLanes;

enum class TFieldOrder { Unknown, Progressive, TopFirst, BottomFirst };

// What the item's ScanType and ScanOrder say (the probe's, until the
// pictures were read: ApplyFieldCounts): a field order ("TFF", "BFF") makes
// the source interlaced, whatever the scan type; else "Progressive" is
// progressive, any other scan type interlaced top field first (as high
// definition is); no scan type: unknown.
TFieldOrder SourceFieldOrder(const TFileItem& Item);

// Whether the source's pictures are to be read for its fields: every video,
// as the probe's word (the container's or the stream's) can be wrong.
bool FieldsToBeRead(const TFileItem& Item);

// What the first pictures carry: the frames ffmpeg's idet read as top field
// first, bottom field first and progressive (its "Multi frame detection:"
// lines, one a filter graph: the converter builds a new one where the
// picture's size changes), and the first FieldDetectionFrames decoded frames
// flagged so (showinfo's "i:T", "i:B", "i:P", read before idet, which sets
// the flags it reads; Frames counts them, whatever their flag).
struct TFieldCounts {
    int Tff = 0, Bff = 0, Progressive = 0;
    int FlaggedTff = 0, FlaggedBff = 0, FlaggedProgressive = 0;
    int Frames = 0;
};
// The pictures read of a file.
constexpr int FieldDetectionFrames = 120;
// Those read where no idet is asked and the stream's own parameters say its
// pictures are whole, as its decoder reads them (a phone's or a progressive
// camera's H.264): its first second's flags confirm them, or say fields.
constexpr int FieldConfirmFrames = 24;

// Reads a read's output into Counts: false when Idet and the output holds no
// idet line, or when not Idet and no frame was told; Counts is then left.
bool ReadFieldCounts(const std::string& Output, TFieldCounts& Counts, bool Idet);

// Whether the read of a source probed so needs idet: not where the probe says
// progressive, as frames flagged progressive then leave the probe's word and
// idet is never asked (ApplyFieldCounts).
bool FieldsReadWithIdet(const TFileItem& Item);

// Whether the frames read so far (Counts.Frames of Total) decide what
// ApplyFieldCounts makes of the whole read, whatever the later frames carry
// and idet reads: the read may then end. Idet: as FieldsReadWithIdet.
bool FieldCountsDecided(const TFieldCounts& Counts, int Total, bool Idet);

// Decides the fields from what the pictures carry, in ScanType and ScanOrder:
// frames flagged interlaced (more than progressive) give "Interlaced" in
// their own order, whatever the probe said. Frames flagged progressive say
// nothing where the probe does not agree ("Progressive" without an order):
// idet decides then, "Interlaced" with its order when it read more frames
// as interlaced than as progressive, else "Progressive". No frame read
// changes nothing.
void ApplyFieldCounts(const TFieldCounts& Counts, TFileItem& Item);

// Reads Path's first pictures and applies what they carry: their flags alone
// decoded here where no idet is asked (media::ReadFrameFlags), else, or where
// the libraries here read nothing of the file, through the converter
// (Options.ConverterFile); nothing when neither reads anything, or when no
// frame came for half a minute. The read ends as soon as its frames decide
// (FieldCountsDecided).
void DetectFieldOrder(const std::string& Path, TFileItem& Item);

// The same reading without applying it, with idet or not (FieldsReadWithIdet):
// false when nothing was read, or when Stopped (asked every tenth of a
// second) said so, the converter then ended.
// A converter that has not ended a few seconds after its kill (held by the
// kernel) is given up on: nothing was read.
bool ReadFieldOrder(const std::string& Path, bool Idet, TFieldCounts& Counts,
                    const std::function<bool()>& Stopped = {});
// The converter's read alone, as ReadFieldOrder makes it where the libraries
// here cannot read the file, or idet is asked.
bool ReadFieldOrderThroughConverter(const std::string& Path, bool Idet, TFieldCounts& Counts,
                                    const std::function<bool()>& Stopped = {});

// How a file's fields are read beside the window: one read at a time in the
// order the files were added; a read under way for longer than this (a
// stalled share, a large picture on a busy machine) has the next started
// beside it, so that one file holds only its own read.
constexpr int64_t FieldReadHeldMs = 3000;

// Reads the field order of sources beside the window, each read on a thread
// of its own (TReadLanes), so that adding a file never waits on a decode. Each
// read's end is handed to the GUI thread: OnRead(Ticket, Counts), Counts null
// when nothing was read.
class TFieldOrderReader {
public:
    using TReadEvent = std::function<void(int64_t Ticket, const TFieldCounts* Counts)>;
    // How a file is read (ReadFieldOrder; tests hold it).
    using TReadCall = std::function<bool(const std::string& Path, bool Idet, TFieldCounts& Counts,
                                         const std::function<bool()>& Stopped)>;
    explicit TFieldOrderReader(TReadEvent OnRead, TReadCall Read = ReadFieldOrder, int64_t HeldMs = FieldReadHeldMs);
    // Every read under way is ended (its converter killed, or given up on a
    // few seconds later when the kernel holds it); no OnRead comes after.
    ~TFieldOrderReader();
    TFieldOrderReader(const TFieldOrderReader&) = delete;
    TFieldOrderReader& operator=(const TFieldOrderReader&) = delete;

    // Queues Path, read with idet or not (FieldsReadWithIdet); its ticket names it in OnRead.
    int64_t Add(const std::string& Path, bool Idet);
    // Ticket's read, when queued, begins now, beside any under way (a title
    // whose turn has come waits for it).
    void PutFirst(int64_t Ticket);
    // No OnRead comes for Ticket; its read, when under way, is ended.
    void Forget(int64_t Ticket);

private:
    struct TShared;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TReadLanes> FLanes;
};
