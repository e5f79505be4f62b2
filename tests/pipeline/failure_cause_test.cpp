// The lines in which the menu and DVD-structure tools say why they failed, as
// the installed tools and our launchers print them, and the cause added to a
// step's message.
#include <gtest/gtest.h>

#include "pipeline/failure_cause.h"

namespace {

TEST(FailureCause, ToolFailureLinesAreTheToolsErrorsAndStartFailures) {
    struct TCase {
        const char* Line;
        bool Failure;
    };
    // Lines printed by mjpegtools, dvdauthor, spumux, our launchers and our
    // command processor.
    const TCase Cases[] = {
        {"**ERROR: [mpeg2enc] Could not read YUV4MPEG2 header: system error (failed read/write)!", true},
        {"**ERROR: [mplex] Unable to open file /tmp/w/menu_back_0.m2v for reading.", true},
        {"ERR:  2 opening XML file \"/tmp/w/dvd.xml\" -- No such file or directory", true},
        {"ERR: Cannot open file /tmp/w/menu_0.mpg", true},
        {"launcher: cannot run mpeg2enc: No such file or directory", true},
        {"launcher: cannot start spumux: Resource temporarily unavailable", true},
        {"/tmp/w/menu.bat:2: cannot run \"/app/plexora.dll\": Permission denied", true},
        {"   INFO: [mplex] mplex version 2.1.0 (2.2.7 $Date: 2012/11/17 01:55:16 $)", false},
        {"INFO: no default video format, must explicitly specify NTSC or PAL", false},
        {"WARN: Skipping sector, waiting for first VOBU...", false},
        {"STAT: Processing /tmp/w/0.mpg...", false},
        {"++ WARN: [mpeg2enc] Frame rate is not a standard rate", false},
        {"", false},
    };
    for (const TCase& C : Cases) EXPECT_EQ(IsToolFailureLine(C.Line), C.Failure) << C.Line;
}

TEST(FailureCause, TheCauseFollowsTheMessageAfterABlankLine) {
    EXPECT_EQ(WithCause("Burning failed.", "No space left on device: 9.00 MB needed, 4.00 MB free in /home/u/Videos"),
              "Burning failed.\n\nNo space left on device: 9.00 MB needed, 4.00 MB free in /home/u/Videos");
    EXPECT_EQ(WithCause("Burning failed.", ""), "Burning failed.");
}

}  // namespace
