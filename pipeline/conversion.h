// The conversion step's files and its reading of the converter's output, apart
// from the windows that show it.
#pragma once

#include <cstdint>
#include <string>

class TFileItem;

// The converter's access code, passed on every converter line.
constexpr const char* ConverterAccessCode = "4702385";

// "-target pal-dvd -b 6400k -aspect 4:3 " for the current Options.
std::string ConverterOptions();

// Whether Source is converted through the DirectShow script: UseDirectShow, or its
// extension (with the dot, letter case included) is one of AvsExtList.
bool UsesDirectShowScript(const std::string& Source);

// Writes Options.TempDir + "DirectShow.avs" from ProfileDir's template with every
// "<%InputFile%>" (any letter case) replaced by Source; raises when the template
// cannot be read.
void WriteDirectShowScript(const std::string& Source);

// The display aspect (width / height as shown) of a probed source: the probe's
// aspect ratio, sample aspect included, else width / height; a quarter turn
// swaps it. 0 when nothing reads.
double SourceDisplayAspect(const TFileItem& Item);

// The filter that keeps a source's shape on the disc's frame for the current
// VideoFormat and VideoAspect: a source more than 5 % wider than the disc is
// letterboxed, one more than 5 % narrower pillarboxed ("-vf scale=720:432,
// pad=720:576:0:72 ", ending with a blank); "" for a source within 5 %, an
// unknown aspect, or a norm without a frame size.
std::string ShapeFilter(double SourceAspect);

// Whether a name can stand between the double quotes of a batch line (and of
// the script's source line): no double quote, no line break.
bool BatchCanHoldName(const std::string& Name);

// The name the converter is handed for Source as output number Number: Source
// itself when the batch can hold it, else TempDir + "src-<Number><ext>", a
// symbolic link to it that the caller makes (MakeSourceLink).
std::string ToolSourceName(const std::string& Source, int Number);
// Makes the link ToolSourceName answered (when it is one); raises when it
// cannot be made.
void MakeSourceLink(const std::string& Source, const std::string& ToolSource);

// The two lines of ~convert.bat for Source as output number Number. ToolSource
// is what the converter reads (Source, or its link); SourceAspect as for
// ShapeFilter.
std::string ConvertBatchText(const std::string& Source, int Number, const std::string& ToolSource,
                             double SourceAspect);
std::string ConvertBatchText(const std::string& Source, int Number);
// Writes ~convert.bat (and the script and the source's link when needed) for
// Options.CurrentSource as Options.OutputNumber, handing the converter
// Options.CurrentToolSource with Options.CurrentSourceAspect.
void WriteConvertBatch();
// True when the converter left no program stream for the current file: the
// file failed, whatever its output said.
bool ConvertedFileMissing();
// Deletes ~convert.bat, the script and the current source's link.
void DeleteConvertFiles();
// A converter line as the user is shown it: the source's link, where there is
// one, named by the source's own name.
std::string ShownConverterLine(const std::string& Line);

// What one converter line changed, for the conversion dialog.
struct TConverterLineResult {
    bool Progress = false;       // the file's percent and times were computed
    bool BatchProgress = false;  // and the batch's
    bool Error = false;          // the line reports a failure; show it
    double FileRemaining = 0;    // TDateTime spans
    double BatchEstimated = 0;
    double BatchRemaining = 0;
};

// Applies one line of the converter's output to the run state in Options (input
// name, duration, position, percents, failure). Now is the current time.
TConverterLineResult ParseConverterLine(const std::string& Line, const std::string& Predecessor, double Now);

// Terminates (exit code 0) every process below this one (started by it, or by
// what it started) whose program file name or full program path equals Name,
// letter case ignored; the outcome of the last termination (false when there was
// none). A process of that name that this program did not start is left alone.
bool KillProcessesByName(const std::string& Name);
