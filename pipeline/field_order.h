// Whether a source's pictures are two fields from two moments, and which
// comes first: from the probe, else read from the pictures by ffmpeg's idet.
#pragma once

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
