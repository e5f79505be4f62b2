// Menu page composition: each page of two titles drawn from the template's
// pictures and the title thumbnails, with its select (blue) and highlight (red)
// masks. Runs on a worker thread; it touches files and its own bitmaps only.
#pragma once

#include <functional>
#include <string>

// Draw Overlay unscaled with its top-left corner at (X, Y) onto Base and write the
// result in Base's kind to Output (which may be Base). JPEG results are baseline
// at quality 90. Raise when a picture cannot be read or written.
void OverlayJpegOnJpeg(const std::string& Base, const std::string& Overlay, const std::string& Output, int X, int Y);
void OverlayPngOnJpeg(const std::string& Base, const std::string& Overlay, const std::string& Output, int X, int Y);
void OverlayPngOnPng(const std::string& Base, const std::string& Overlay, const std::string& Output, int X, int Y);

// The template's page background and mask background for Options.VideoFormat;
// "" for a format other than PAL and NTSC.
std::string MenuBackgroundFile();
std::string MenuBackgroundMaskFile();

// Composes every page of Options.TitleCount titles into Options.RunDir and
// deletes the thumbnails; false when a picture failed (the pages after it are
// skipped), with Failure (when given) naming the picture and why
// ("<file>: <reason>"). Progress gets the step's fixed values in order as the work reaches
// them: 0 to 50 once the layout is read, each page's share once its three
// pictures are written, 60 to 100 once the thumbnails are gone. Nothing waits
// between them: the bar moves only when the work does.
bool BuildMenuImages(const std::function<void(int)>& Progress, std::string* Failure = nullptr);

// The same for TitleCount titles, without touching Options.TitleCount (for a
// worker started while the conversion may still change it), keeping the
// thumbnails when KeepThumbnails: a run whose numbering may change needs them.
// Stopped (when given) is asked before each page: once it says so, no page
// more is composed and the result is false, with no Failure.
bool BuildMenuImages(const std::function<void(int)>& Progress, std::string* Failure, int TitleCount,
                     bool KeepThumbnails, const std::function<bool()>& Stopped = {});

// Deletes the thumbnails of titles 0 .. TitleCount - 1 from Options.RunDir.
void DeleteThumbnails(int TitleCount);
