// Every writer saving into a stream that takes no bytes (a full disk, a closed
// pipe) reports it, whichever way its bytes leave it: its own writes, a codec's
// output callbacks, or a buffer written at the end. The image writers set the
// abort flag and say why; the PostScript and PDF writers write their text lines
// through the stream's all-or-nothing write, which raises the stream's error.
#include <gtest/gtest.h>

#include <string>

#include "imaging/bitmaps/iesupport.h"
#include "imaging/io/ieimageio.h"
#include "iotest_util.h"

using namespace iotest;

static auto* const kEnv = ::testing::AddGlobalTestEnvironment(new IOStartup);

TEST(WriterShortWrite, EveryWriterReportsAStreamThatTakesNothing) {
    const struct {
        const char* name;
        TIOFormatCode format;
        bool raises;  // the stream's write error, instead of the abort flag
    } writers[] = {
        {"BMP", ioBMP, false}, {"PNG", ioPNG, false},   {"JPEG", ioJPEG, false}, {"TIFF", ioTIFF, false},
        {"GIF", ioGIF, false}, {"PCX", ioPCX, false},   {"DCX", ioDCX, false},   {"TGA", ioTGA, false},
        {"PNM", ioPXM, false}, {"WBMP", ioWBMP, false}, {"ICO", ioICO, false},   {"JP2", ioJP2, false},
        {"J2K", ioJ2K, false}, {"PS", ioPS, true},      {"PDF", ioPDF, true},
    };
    for (const auto& w : writers) {
        SCOPED_TRACE(w.name);
        TIEImageIO io;
        FillPattern(*io.IEBitmap(), 40, 30);
        TIEMemStream full(nullptr, 0);
        if (w.raises) {
            EXPECT_THROW(io.SaveToStream(full, w.format), EWriteError);
            continue;
        }
        io.SaveToStream(full, w.format);
        EXPECT_TRUE(io.Aborting);
        EXPECT_NE(io.AbortReason.Text().find("the stream cannot be written"), std::string::npos)
            << "reason: \"" << io.AbortReason.Text() << "\"";
    }
}
