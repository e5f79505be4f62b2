// The packet times read beside the window: one file after another, the one
// whose turn has come at once beside them, and a file whose read or look
// hangs holding only itself; kept for the version of the file they were read
// from, which the reader's own threads look at; forgotten files never heard;
// the reader's end never waits for a read.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pipeline/stream_times_reader.h"
#include "platform/classlib/threads.h"
#include "tests/held_read.h"
#include "tests/require_tool.h"
#include "tests/temp_folder.h"

namespace {

using TState = TStreamTimesReader::TState;

std::string TextOf(const std::string& Path) {
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

void Write(const std::string& Path, const std::string& Text) {
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
}

class StreamTimesReader : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetMainThread(); }
    static void TearDownTestSuite() { ShutdownThreadSynchronization(); }

    // Serves the reads' ends (this is the GUI thread) until Done holds.
    template <typename F>
    bool PumpUntil(F Done, int Ms = 60000) {
        const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
        while (!Done()) {
            if (std::chrono::steady_clock::now() > End) return false;
            CheckSynchronize(20);
        }
        return true;
    }
    // A read of a file's text in place of its packets, noted by the times it filled.
    TStreamTimesReader::TReadCall TextRead() {
        return [this](const std::string& File, media::TStreamTimes& Times, std::string&) {
            std::lock_guard<std::mutex> G(Lock);
            ContentOf[&Times] = TextOf(File);
            return true;
        };
    }
    // One read at a time, each holding its lane for HeldMs (by default past any test's end).
    std::unique_ptr<TStreamTimesReader> Make(const THeldRead& Gate, int64_t HeldMs = 3600000) {
        return std::make_unique<TStreamTimesReader>([this](const std::string& Path) { Heard.push_back(Path); },
                                                    Gate.Call(), 1, HeldMs);
    }
    // What the kept times of Path were read from; "" when none are kept.
    std::string KeptText(TStreamTimesReader& Reader, const std::string& Path) {
        std::shared_ptr<const media::TStreamTimes> Times;
        if (Reader.Times(Path, Times) != TState::Read) return "";
        std::lock_guard<std::mutex> G(Lock);
        return ContentOf[Times.get()];
    }
    std::string File(const std::string& Name, const std::string& Text) {
        Write(Folder / Name, Text);
        return Folder / Name;
    }

    TTempFolder Folder{"tessaro_times_reader"};
    std::mutex Lock;
    std::map<const media::TStreamTimes*, std::string> ContentOf;
    std::vector<std::string> Heard;
};

TEST_F(StreamTimesReader, ReadsOneFileAfterAnotherAndLooksAgainOnlyWhenWanted) {
    const std::string A = File("a.ts", "a"), B = File("b.ts", "b"), C = File("c.ts", "c");
    THeldRead Gate(TextRead());
    auto Reader = Make(Gate);
    for (const std::string& P : {A, B, C}) Reader->Want(P);
    ASSERT_TRUE(Gate.WaitForArrivals(1));
    // A asked again is not read twice.
    Reader->Want(A);
    EXPECT_EQ(Gate.Arrivals(), std::vector<std::string>{A});
    Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 3; })) << Heard.size();
    EXPECT_EQ(Gate.Arrivals(), (std::vector<std::string>{A, B, C}));
    EXPECT_EQ(Heard, (std::vector<std::string>{A, B, C}));
    for (const std::string& P : {A, B, C}) EXPECT_EQ(KeptText(*Reader, P), TextOf(P)) << P;
    // Kept: wanted again (a run's start), each is looked at and none read again.
    for (const std::string& P : {A, B, C}) Reader->Want(P);
    std::shared_ptr<const media::TStreamTimes> Times;
    EXPECT_EQ(Reader->Times(B, Times), TState::Pending);
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 6; })) << Heard.size();
    EXPECT_EQ(KeptText(*Reader, B), "b");
    const std::string D = File("d.ts", "d");
    Reader->Want(D);
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 7; }));
    EXPECT_EQ(Gate.Arrivals(), (std::vector<std::string>{A, B, C, D}));
}

// A title's turn: its read, queued behind another under way, begins at once
// beside it, however long that one holds its lane; and a file never wanted
// is read at once too.
TEST_F(StreamTimesReader, AReadPutFirstBeginsBesideTheOneUnderWay) {
    const std::string A = File("a.ts", "a"), B = File("b.ts", "b"), C = File("c.ts", "c"), E = File("e.ts", "e");
    THeldRead Gate(TextRead());
    auto Reader = Make(Gate);
    for (const std::string& P : {A, B, C}) Reader->Want(P);
    ASSERT_TRUE(Gate.WaitForArrivals(1));
    std::shared_ptr<const media::TStreamTimes> Times;
    EXPECT_EQ(Reader->Times(C, Times), TState::Pending);
    EXPECT_EQ(Times, nullptr);
    ASSERT_TRUE(Gate.WaitForArrivals(2));
    EXPECT_EQ(Reader->Times(E, Times), TState::Pending);
    ASSERT_TRUE(Gate.WaitForArrivals(3));
    // B waits for the lane A holds.
    EXPECT_EQ(Gate.Arrivals(), (std::vector<std::string>{A, C, E}));
    Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 4; })) << Heard.size();
    EXPECT_EQ(Gate.Arrivals(), (std::vector<std::string>{A, C, E, B}));
    for (const std::string& P : {A, B, C, E}) EXPECT_EQ(KeptText(*Reader, P), TextOf(P)) << P;
}

// A file whose disk hangs (its read, or the look at its version before it)
// holds only its own read: once it has held its lane past the bound, the
// files after it are read, each looked at on the reader's threads, and their
// times handed out while it still hangs.
class AFileThatHangs : public StreamTimesReader, public ::testing::WithParamInterface<bool /*its look*/> {};

TEST_P(AFileThatHangs, HoldsOnlyItsOwnRead) {
    const std::string A = File("a.ts", "a"), B = File("b.ts", "b"), C = File("c.ts", "c");
    const bool Look = GetParam();
    THeldRead Held(TextRead(), [A](const std::string& F) { return F == A; });
    TStreamTimesReader Reader([this](const std::string& Path) { Heard.push_back(Path); },
                              Look ? TextRead() : Held.Call(), 1, /*HeldMs=*/20,
                              Look ? Held.LookCall() : TStreamTimesReader::TLookCall(ReadFileVersion));
    for (const std::string& P : {A, B, C}) Reader.Want(P);
    // Each past the bound beside the one before it: in either order.
    const auto Sorted = [](std::vector<std::string> V) {
        std::sort(V.begin(), V.end());
        return V;
    };
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 2; })) << "the files after the one that hangs were not read";
    EXPECT_EQ(Sorted(Heard), (std::vector<std::string>{B, C}));
    EXPECT_EQ(KeptText(Reader, B), "b");
    EXPECT_EQ(KeptText(Reader, C), "c");
    std::shared_ptr<const media::TStreamTimes> Times;
    EXPECT_EQ(Reader.Times(A, Times), TState::Pending);
    EXPECT_EQ(Sorted(Held.Ends()), (std::vector<std::string>{B, C}));
    EXPECT_FALSE(Held.CameOn(std::this_thread::get_id())) << "a file was looked at on the window's thread";
    Held.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 3; }));
    EXPECT_EQ(KeptText(Reader, A), "a");
}

INSTANTIATE_TEST_SUITE_P(, AFileThatHangs, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& I) { return I.param ? "ItsLook" : "ItsRead"; });

// The times belong to the file as it was read: a file changed since (or while
// it was read) is read again before its times are handed out.
struct TChangeRow {
    const char* Name;
    std::function<void(const std::string& Path, const std::string& Folder)> Change;
    const char* Text;  // what the times handed out were read from
};
void PrintTo(const TChangeRow& Row, std::ostream* Os) { *Os << Row.Name; }
class AFileChanged : public StreamTimesReader, public ::testing::WithParamInterface<TChangeRow> {};

TEST_P(AFileChanged, IsReadAgainBeforeItsTimesAreHandedOut) {
    const std::string Clip = File("clip.ts", "first");
    THeldRead Gate(TextRead());
    auto Reader = Make(Gate);
    Reader->Want(Clip);
    Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 1; }));
    GetParam().Change(Clip, Folder.Path());
    // Until it is looked at again (a run's start wants every file), its turn
    // takes what was kept: nothing of the file is looked at there.
    EXPECT_EQ(KeptText(*Reader, Clip), "first");
    Reader->Want(Clip);
    std::shared_ptr<const media::TStreamTimes> Times;
    EXPECT_EQ(Reader->Times(Clip, Times), TState::Pending);
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 2; }));
    EXPECT_EQ(KeptText(*Reader, Clip), GetParam().Text);
    // Read again only where it changed.
    EXPECT_EQ(Gate.Arrivals().size(), std::string(GetParam().Text) == "first" ? 1u : 2u);
}

INSTANTIATE_TEST_SUITE_P(, AFileChanged,
                         ::testing::Values(TChangeRow{"LeftAsItWas", [](const std::string&, const std::string&) {},
                                                      "first"},
                                           TChangeRow{"ReplacedByAnotherOfTheSameSizeAndTime",
                                                      [](const std::string& Path, const std::string& Folder) {
                                                          const std::string Other = Folder + "/other";
                                                          Write(Other, "other");
                                                          struct stat St {};
                                                          stat(Path.c_str(), &St);
                                                          const timespec Times[2] = {St.st_atim, St.st_mtim};
                                                          utimensat(AT_FDCWD, Other.c_str(), Times, 0);
                                                          std::rename(Other.c_str(), Path.c_str());
                                                      },
                                                      "other"},
                                           TChangeRow{"WrittenInPlaceItsTimeSetBack",
                                                      [](const std::string& Path, const std::string&) {
                                                          struct stat St {
                                                          }, Now{};
                                                          stat(Path.c_str(), &St);
                                                          Write(Path, "again");
                                                          // Until the change time has moved on from the first write's (the clock's tick).
                                                          const timespec Times[2] = {St.st_atim, St.st_mtim};
                                                          do {
                                                              utimensat(AT_FDCWD, Path.c_str(), Times, 0);
                                                              stat(Path.c_str(), &Now);
                                                          } while (Now.st_ctim.tv_sec == St.st_ctim.tv_sec &&
                                                                   Now.st_ctim.tv_nsec == St.st_ctim.tv_nsec);
                                                      },
                                                      "again"},
                                           TChangeRow{"Grown",
                                                      [](const std::string& Path, const std::string&) {
                                                          std::ofstream(Path, std::ios::binary | std::ios::app)
                                                              << " and more";
                                                      },
                                                      "first and more"}),
                         [](const ::testing::TestParamInfo<TChangeRow>& I) { return std::string(I.param.Name); });

TEST_F(StreamTimesReader, AFileWrittenWhileItIsReadIsReadAgain) {
    const std::string Clip = File("clip.ts", "first");
    THeldRead Gate(TextRead());
    auto Reader = Make(Gate);
    Reader->Want(Clip);
    ASSERT_TRUE(Gate.WaitForArrivals(1));
    std::ofstream(Clip, std::ios::binary | std::ios::app) << " grown";
    Gate.Open();
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 1; }));
    Reader->Want(Clip);
    std::shared_ptr<const media::TStreamTimes> Times;
    EXPECT_EQ(Reader->Times(Clip, Times), TState::Pending);
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 2; }));
    EXPECT_EQ(KeptText(*Reader, Clip), "first grown");
}

TEST_F(StreamTimesReader, AForgottenFileIsNeitherReadNorHeard) {
    const std::string A = File("a.ts", "a"), B = File("b.ts", "b"), C = File("c.ts", "c");
    THeldRead Gate(TextRead());
    auto Reader = Make(Gate);
    Reader->Want(A);
    Reader->Want(B);
    ASSERT_TRUE(Gate.WaitForArrivals(1));
    // A under way, B queued: both leave the list.
    Reader->Forget(A);
    Reader->Forget(B);
    Reader->Want(C);
    Gate.Open();
    // The reads' ends come in order: once C's is heard, A's has been dropped.
    ASSERT_TRUE(PumpUntil([&] { return !Heard.empty(); }));
    EXPECT_EQ(Heard, std::vector<std::string>{C});
    EXPECT_EQ(Gate.Arrivals(), (std::vector<std::string>{A, C}));
    // The list cleared: nothing is kept, its next turn reads it again.
    Reader->ForgetAll();
    std::shared_ptr<const media::TStreamTimes> Times;
    EXPECT_EQ(Reader->Times(C, Times), TState::Pending);
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 2; }));
    EXPECT_EQ(Gate.Arrivals().size(), 3u);
}

// The program closing mid-read: the reader goes at once, the read ends
// later, unheard, and its thread then lets go of everything it held.
TEST_F(StreamTimesReader, ItsEndDoesNotWaitForAReadUnderWay) {
    const std::string A = File("a.ts", "a"), B = File("b.ts", "b");
    THeldRead Gate(TextRead());
    auto Reader = Make(Gate);
    Reader->Want(A);
    Reader->Want(B);
    ASSERT_TRUE(Gate.WaitForArrivals(1));
    // Should the reader wait for its read, the gate's bound lets it go and the test fails.
    Reader.reset();
    EXPECT_TRUE(Gate.Ends().empty()) << "the reader's end waited for its read";
    Gate.Open();
    EXPECT_TRUE(PumpUntil([&] { return Gate.CallsGone(); })) << "the reader's thread still holds its read call";
    CheckSynchronize(0);
    EXPECT_TRUE(Heard.empty());
    EXPECT_EQ(Gate.Arrivals(), std::vector<std::string>{A});
}

// A pipe is never read (its bytes read would be lost to the converter), nor
// a file that is gone; a file that is no video reads as unreadable.
TEST_F(StreamTimesReader, AFileThatIsNoVideoIsGoneOrIsAPipeIsUnreadableAndAClipIsRead) {
    REQUIRE_PROGRAM("ffmpeg", "ffmpeg");
    const std::string Clip = Folder / "clip.mp4", Text = File("notes.mp4", "not a video"), Gone = Folder / "gone.mp4",
                      Pipe = Folder / "pipe.mp4";
    ASSERT_EQ(std::system(("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=64x48:rate=25:duration=1 -c:v mpeg4 '" +
                           Clip + "'")
                              .c_str()),
              0);
    ASSERT_EQ(::mkfifo(Pipe.c_str(), 0600), 0);
    THeldRead Reads;
    Reads.Open();
    TStreamTimesReader Reader([this](const std::string& Path) { Heard.push_back(Path); }, Reads.Call());
    std::shared_ptr<const media::TStreamTimes> Times;
    for (const std::string& P : {Gone, Clip, Text, Pipe}) EXPECT_EQ(Reader.Times(P, Times), TState::Pending) << P;
    ASSERT_TRUE(PumpUntil([&] { return Heard.size() == 4; }));
    EXPECT_EQ(Reader.Times(Clip, Times), TState::Read);
    EXPECT_NE(Times, nullptr);
    for (const std::string& P : {Gone, Text, Pipe}) {
        EXPECT_EQ(Reader.Times(P, Times), TState::Unreadable) << P;
        EXPECT_EQ(Times, nullptr);
    }
    std::vector<std::string> Read = Reads.Arrivals();
    std::sort(Read.begin(), Read.end());
    EXPECT_EQ(Read, (std::vector<std::string>{Clip, Text}));
}

}  // namespace
