// Whether a source's pictures are two fields from two moments, and which
// comes first: from the probe, else read from the pictures by ffmpeg's idet.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class TFileItem;

enum class TFieldOrder { Unknown, Progressive, TopFirst, BottomFirst };

// What the probe's ScanType and ScanOrder say: a field order ("TFF", "BFF")
// makes the source interlaced, whatever the scan type; else "Progressive" is
// progressive, any other scan type interlaced top field first (as high
// definition is); no scan type: unknown.
TFieldOrder SourceFieldOrder(const TFileItem& Item);

// Whether the probe left the fields open: a video without a scan type, or an
// interlaced one without its order.
bool FieldOrderOpen(const TFileItem& Item);

// The frames ffmpeg's idet read as top field first, bottom field first and
// progressive, from its last "Multi frame detection:" line; false when the
// output holds none.
struct TFieldCounts {
    int Tff = 0, Bff = 0, Progressive = 0;
};
bool ReadFieldCounts(const std::string& Output, TFieldCounts& Counts);

// Fills in what the probe left open from idet's counts: when more frames read
// as interlaced than as progressive, ScanType "Interlaced" and ScanOrder "TFF"
// or "BFF" by the larger count, else ScanType "Progressive". A scan type the
// probe gave stays; no frame read changes nothing.
void ApplyFieldCounts(const TFieldCounts& Counts, TFileItem& Item);

// Runs idet through the converter (Options.ConverterFile) over Path's first
// frames and applies its counts; nothing when the converter cannot run, reads
// nothing, or has not ended within half a minute.
void DetectFieldOrder(const std::string& Path, TFileItem& Item);

// The same reading without applying it: false when nothing was read, or when
// Stopped (asked every tenth of a second) said so, the converter then ended.
// A converter that has not ended a few seconds after its kill (held by the
// kernel) is given up on: nothing was read.
bool ReadFieldOrder(const std::string& Path, TFieldCounts& Counts, const std::function<bool()>& Stopped = {});

// Reads the field order of sources one after another on a thread of its own,
// so that adding a file never waits on a decode. Each read's end is handed to
// the GUI thread: OnRead(Ticket, Counts), Counts null when nothing was read.
class TFieldOrderReader {
public:
    using TReadEvent = std::function<void(int64_t Ticket, const TFieldCounts* Counts)>;
    explicit TFieldOrderReader(TReadEvent OnRead);
    // A read under way is ended; no OnRead comes after.
    ~TFieldOrderReader();
    TFieldOrderReader(const TFieldOrderReader&) = delete;
    TFieldOrderReader& operator=(const TFieldOrderReader&) = delete;

    // Queues Path; its ticket names it in OnRead.
    int64_t Add(const std::string& Path);
    // No OnRead comes for Ticket; its read, when under way, is ended.
    void Forget(int64_t Ticket);

private:
    struct TShared;
    class TWorker;
    std::shared_ptr<TShared> FShared;
    std::unique_ptr<TWorker> FWorker;
};
