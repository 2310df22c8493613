// The length a write announces for each track is its playing time, as the
// user counts it, not the address two seconds later that GetLengthMSF gives:
// the status log shows this line as it is.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/streams/zero_fill_stream.h"
#include "tests/devlib/write_cd_bench.h"

namespace write_bench {
namespace {

struct LengthCase {
  const char* what;
  uint32_t blocks;
  const char* logged;
};

// One disc, in this order; a track shorter than two seconds is written padded
// to two, and said so.
const LengthCase kLengths[] = {
    {"4 s", 4 * 75, "Writing track: 01 (Length: 00:04:00)"},
    {"2 s 1 frame", 2 * 75 + 1, "Writing track: 02 (Length: 00:02:01)"},
    {"1 s 1 frame, padded", 75 + 1, "Writing track: 03 (Length: 00:02:00)"},
    {"74 min", 74 * 60 * 75, "Writing track: 04 (Length: 74:00:00)"},
};

class WritingTrackLength : public WriteCdBench {};

TEST_F(WritingTrackLength, TheAnnouncedLengthIsThePlayingTime) {
  emu::UnitConfig config = GenericRecorder();
  config.medium.kind = emu::MediumKind::BlankCdr80;
  ASSERT_NO_FATAL_FAILURE(Start(config));
  disc = zelk::adopt(recorder->CreateDisc(0));
  ASSERT_TRUE(disc);
  // As the wizard plans an audio CD: one closed session.
  ASSERT_TRUE(disc->SetMultisession(false));
  ASSERT_TRUE(disc->SetFinalized(true));
  zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
  ASSERT_TRUE(session);
  for (const LengthCase& c : kLengths) {
    zelk::Ref<zelk::IDataStream> silence = zelk::MakeZeroFillStream(nullptr, c.blocks, kBlock);
    ASSERT_NO_FATAL_FAILURE(AttachTrack(session.get(), silence.get()));
  }

  // The write stops once the last track is announced, so the long one is
  // never sent.
  std::vector<std::string> announced;
  std::atomic<bool> allSeen{false};
  sink->onReport = [&](int32_t code, zelk::IValueBag* params) {
    if (code != zelk::kMsgWritingTrack)
      return;
    zelk::Ref<zelk::IString> text = zelk::adopt(manager->FormatMessageText(code, params));
    announced.push_back(text ? text->GetText() : "");
    allSeen = announced.size() == std::size(kLengths);
  };
  sink->abortWhen = [&allSeen] { return allSeen.load(); };
  Write(Settings());
  sink->onReport = nullptr;

  ASSERT_EQ(announced.size(), std::size(kLengths));
  for (size_t i = 0; i < announced.size(); ++i)
    EXPECT_EQ(announced[i], kLengths[i].logged) << kLengths[i].what;
  EXPECT_EQ(sink->Count(53), 1) << "the padding is told";
}

}  // namespace
}  // namespace write_bench
