// The disc object on the emulated recorder: attached to what the unit holds,
// through the recorder object and the MMC disc contents, planning a session
// on it and reading its tracks back.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/devlib/models/dev_atapi_recorder.h"
#include "engine/disc/disc.h"
#include "engine/disc/track_layout.h"
#include "engine/drivers/disc_contents.h"
#include "engine/recorder/drive.h"
#include "tests/engine/drivers/emulated_disc_bench.h"
#include "zelk/idisc.h"
#include "zelk/object_impl.h"

namespace {

using disc_test::DiscWith;
using disc_test::kAudio;
using disc_test::kData;
using disc_test::kFreeBlocks;
using disc_test::LastSession;
using disc_test::TrackPlan;
using zelk::adopt;
using zelk::ICD;
using zelk::IDataStream;
using zelk::ISession;
using zelk::ITrack;
using zelk::Operation;
using zelk::Phase;
using zelk::Ref;

using Said = std::tuple<Operation, Phase, int32_t>;

// Every report that reaches the client, with its integer parameters.
class KeepingSink final : public zelk::Object<zelk::IEventSink, zelk::kIdEventSink> {
 public:
  struct Seen {
    Operation op;
    Phase phase;
    int32_t code;
    std::map<std::string, int32_t> params;
  };
  bool OnMessage(zelk::IRecorder*, Operation op, Phase phase, int32_t code,
                 zelk::IValueBag* params) override {
    Seen seen{op, phase, code, {}};
    // The bag may be null. Only integer parameters are kept, as copies, so they can be checked
    // after the call has returned. Going through uint32_t takes the low 32 bits, which brings a
    // negative value back: 0xFFFFFFF9 becomes -7.
    for (int32_t i = 0; params && i < params->GetCount(); ++i)
      if (params->GetType(i) == zelk::kValueInt)
        seen.params[params->GetName(i)->GetText()] =
            static_cast<int32_t>(static_cast<uint32_t>(params->GetValue(i)));
    seen_.push_back(seen);
    return true;
  }
  bool OnProgress(zelk::IRecorder*, zelk::ProgressKind, int32_t) override { return true; }
  bool OnBuffer(zelk::IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(zelk::IRecorder*, zelk::ProgressKind) override { return false; }

  // The disc model's own reports and the contents' detection, debug reports
  // of the unit and the tray lock left out.
  std::vector<Said> Take() {
    // Empties the store as well, so the next call returns only what was reported in between.
    std::vector<Said> coded;
    for (const Seen& s : seen_)
      if (s.op != Operation::LockTray && s.op != Operation::Trace)
        coded.emplace_back(s.op, s.phase, s.code);
    seen_.clear();
    return coded;
  }
  // Searches the unfiltered reports, so it must run before Take() clears them. The pointer leads
  // into seen_ and does not survive the next report or Take().
  const Seen* Find(int32_t code) const {
    for (const Seen& s : seen_)
      if (s.code == code)
        return &s;
    return nullptr;
  }

 private:
  std::vector<Seen> seen_;
};

class DiscAttachTest : public disc_test::EmulatedDiscBench {
 protected:
  DiscAttachTest() {
    const uint8_t noFilters[zelk::kMessageKindCount] = {};
    manager_->SetEventSink(sink_.get(), noFilters);
  }

  // The unit, read through the ATAPI recorder class, behind a recorder
  // object that owns the handle.
  void Open(const emu::Medium* disc) {
    // A null disc means an empty tray. The contents reader has to be in the descriptor before
    // MakeDrive receives it. handle_ is given away at the end, so a test can call this only once.
    // Clearing the log and the sink keeps the traffic of opening the unit out of the later checks.
    Start(disc);
    auto recorder = std::make_unique<devlib::Dev_ATAPIRecorder>(aspi_);
    recorder->UseMessageFile(devlib::ProfileFile(folder_ + "/SCSI.MSG", ".MSG", folder_ + "/x"));
    recorder->UseSettingsStore(platform::SettingsStore(folder_));
    ASSERT_TRUE(recorder->OpenDevice(0, 0));
    handle_->device = std::move(recorder);
    descriptor_.ReadDiscContents = drivers::ReadMmcDiscContents;
    Ref<zelk::IMessageHub> hub = manager_.query<zelk::IMessageHub>(zelk::kIdMessageHub);
    drive_ = zelk::MakeDrive(manager_.get(), hub.get(), descriptor_, handle_.release());
    ASSERT_TRUE(drive_);
    unit_->log().Clear();
    sink_->Take();
  }
  // Takes over the reference CreateDisc returns; the result is empty when no disc object was made.
  Ref<ICD> Disc(uint32_t flags = 0) { return adopt(drive_->recorder()->CreateDisc(flags)); }

  // The length of the stream decides the length of the track: 4500 blocks of 2352 bytes make a
  // track of 4500 blocks. EXPECT is used because a fatal assertion cannot stand in a function that
  // returns a value, hence the test for null before attaching.
  Ref<ITrack> AddTrack(ISession* session, int32_t blocks) {
    Ref<ITrack> track = adopt(session->CreateTrack(zelk::kTrackTypeAudio, zelk::kIdTrack2));
    EXPECT_TRUE(track);
    Ref<IDataStream> stream =
        adopt(manager_->CreateZeroFillStream(static_cast<uint32_t>(blocks) * 2352));
    if (track) {
      EXPECT_TRUE(track->AttachDataStream(stream.get()));
    }
    return track;
  }

  // Block address and count of every READ CD the unit was sent.
  std::vector<std::pair<uint32_t, uint32_t>> BlockReads() const {
    std::vector<std::pair<uint32_t, uint32_t>> reads;
    for (const std::string& line : unit_->log().lines()) {
      // Reads up to twelve hexadecimal words as the command bytes and ignores the rest of the
      // line; a line with fewer is skipped. The address is in bytes 2 to 5 and the count in bytes
      // 6 to 8, highest byte first: 00 00 12 2A is block 4650.
      std::istringstream in(line);
      std::vector<uint32_t> cdb;
      std::string word;
      while (cdb.size() < 12 && in >> word)
        cdb.push_back(std::stoul(word, nullptr, 16));
      if (cdb.size() == 12 && cdb[0] == 0xBE)
        reads.emplace_back(cdb[2] << 24 | cdb[3] << 16 | cdb[4] << 8 | cdb[5],
                           cdb[6] << 16 | cdb[7] << 8 | cdb[8]);
    }
    return reads;
  }

  Ref<KeepingSink> sink_ = adopt(new KeepingSink);
  // Destroyed before the members of the base fixture, among them the emulated unit it works on.
  Ref<zelk::Drive> drive_;
};

// The detection reports that come first whenever the unit holds a disc; with an empty tray, code 8
// follows 6 instead.
const std::vector<Said> kDetected = {{Operation::Attach, Phase::Begin, 6},
                                     {Operation::Attach, Phase::Done, 7}};

std::vector<Said> Then(std::vector<Said> first, const std::vector<Said>& more) {
  first.insert(first.end(), more.begin(), more.end());
  return first;
}

TEST_F(DiscAttachTest, BlankDiscIsPlannedFromBlockZero) {
  const emu::Medium blank = emu::Medium::Blank(emu::MediumKind::BlankCdr74, std::nullopt);
  Open(&blank);
  Ref<ICD> cd = Disc();
  ASSERT_TRUE(cd);
  // Has to come before Take(), which drops the reports. The unit counts one session even on a
  // blank disc, while the disc object lists none.
  EXPECT_EQ(sink_->Find(5)->params.at("SESSIONS"), 1);
  EXPECT_EQ(sink_->Take(), Then(kDetected, {{Operation::Attach, Phase::Progress, 1},
                                            {Operation::Attach, Phase::Progress, 5}}));
  EXPECT_TRUE(cd->IsAttached());
  EXPECT_TRUE(cd->IsEmpty());
  EXPECT_FALSE(cd->IsFinalized());
  EXPECT_EQ(cd->GetSessionCount(), 0);
  // -1 as long as no new session has been planned.
  EXPECT_EQ(cd->FirstNewSessionIndex(), -1);
  EXPECT_EQ(cd->GetRemainingBlocks(), static_cast<int32_t>(kFreeBlocks));

  Ref<ISession> session = adopt(cd->CreateSession());
  ASSERT_TRUE(session);
  Ref<ITrack> one = AddTrack(session.get(), 4500);
  Ref<ITrack> two = AddTrack(session.get(), 3000);
  EXPECT_EQ(one->GetStartLBA(), 0);
  // The second track starts behind the first and a gap of 150 blocks: 4500 + 150 = 4650. Its 3000
  // blocks bring the total to the 7650 subtracted below.
  EXPECT_EQ(two->GetStartLBA(), 4650);
  EXPECT_EQ(two->GetTrackNumber(), 2);
  // A disc left open for more sessions keeps a reserve back; closing it lets the remaining figure
  // be exactly the free blocks less the planned ones.
  ASSERT_TRUE(cd->SetMultisession(false));
  EXPECT_EQ(cd->GetRemainingBlocks(), static_cast<int32_t>(kFreeBlocks) - 7650);
  // A planned session is no change, since nothing on the medium differs.
  EXPECT_FALSE(cd->IsDiscChanged());
}

// The unit names the invisible track by its real number; its record is the
// last of the contents, and its next writable address is where the new
// session's first track goes.
TEST_F(DiscAttachTest, AppendableDiscTakesASessionBehindTheLastOne) {
  const emu::Medium disc = DiscWith({{kAudio, kAudio}}, LastSession::kClosed);
  Open(&disc);
  Ref<ICD> cd = Disc();
  ASSERT_TRUE(cd);
  // The closing Failed report does not undo the attachment: the object exists and lists the
  // session it read.
  EXPECT_EQ(sink_->Take(), Then(kDetected, {{Operation::Attach, Phase::Progress, 2},
                                            {Operation::Attach, Phase::Progress, 5},
                                            {Operation::Attach, Phase::Progress, 17},
                                            {Operation::Attach, Phase::Progress, 17},
                                            {Operation::Attach, Phase::Failed, 18}}));
  EXPECT_TRUE(cd->IsMultisession());
  EXPECT_FALSE(cd->IsFinalized());
  ASSERT_EQ(cd->GetSessionCount(), 1);
  Ref<ITrack> last = adopt(cd->FindTrack(2));
  ASSERT_TRUE(last);
  EXPECT_EQ(last->GetStartLBA(), disc.track(2)->start);
  EXPECT_EQ(last->GetLength(), disc.track(2)->length);
  EXPECT_TRUE(last->IsReadOnly());
  EXPECT_EQ(last->GetPregap(), 0);

  Ref<ISession> session = adopt(cd->CreateSession());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->GetNumber(), 2);
  // The index counts from zero and the session number from one, so session 2 is at index 1.
  EXPECT_EQ(cd->FirstNewSessionIndex(), 1);
  Ref<ITrack> three = AddTrack(session.get(), 1000);
  // Track numbers run on across sessions, after the two already on the disc.
  EXPECT_EQ(three->GetTrackNumber(), 3);
  EXPECT_EQ(three->GetStartLBA(), *disc.nextWritable());
  EXPECT_EQ(cd->GetRemainingBlocks(),
            static_cast<int32_t>(kFreeBlocks) - 1000 - zelk::kOpenSessionReserve);
  // Finalizing leaves no room to keep for another session, so the reserve counts as free again.
  ASSERT_TRUE(cd->SetFinalized(true));
  EXPECT_EQ(cd->GetRemainingBlocks(), static_cast<int32_t>(kFreeBlocks) - 1000);
}

TEST_F(DiscAttachTest, FinalizedDiscOfTwoSessionsIsReadOnly) {
  // Tracks 1 and 2 form the first session and track 3 the second.
  const emu::Medium disc = DiscWith({{kAudio, kAudio}, {kData}}, LastSession::kFinalized);
  Open(&disc);
  Ref<ICD> cd = Disc();
  ASSERT_TRUE(cd);
  EXPECT_EQ(sink_->Find(5)->params.at("SESSIONS"), 2);
  EXPECT_TRUE(cd->IsFinalized());
  EXPECT_TRUE(cd->IsMultisession());
  EXPECT_FALSE(cd->IsEmpty());
  EXPECT_EQ(cd->FirstNewSessionIndex(), -1);
  ASSERT_EQ(cd->GetSessionCount(), 2);
  Ref<ISession> second = adopt(cd->GetSession(1));
  EXPECT_TRUE(second->IsReadOnly());
  ASSERT_EQ(second->GetTrackCount(), 1);
  Ref<ITrack> data = adopt(second->GetTrack(0));
  EXPECT_EQ(data->GetTrackNumber(), 3);
  EXPECT_TRUE(data->IsData());
  EXPECT_EQ(data->GetTrackType(), zelk::kTrackTypeMode1);
  // The second track interface is answered by audio tracks only; the data track refuses it.
  EXPECT_FALSE(data.query<ITrack>(zelk::kIdTrack2));
  Ref<ITrack> audio = adopt(cd->FindTrack(2));
  EXPECT_TRUE(audio.query<ITrack>(zelk::kIdTrack2));
  EXPECT_EQ(audio->GetSessionNumber(), 1);

  // Drops the attach reports, so that the list below holds just the two refused calls. Each of
  // them reports its beginning and then a failure with -22.
  sink_->Take();
  EXPECT_EQ(cd->CreateSession(), nullptr);
  EXPECT_FALSE(cd->SetFinalized(false));
  EXPECT_EQ(sink_->Take(), (std::vector<Said>{{Operation::CreateSession, Phase::Begin, 24},
                                              {Operation::CreateSession, Phase::Failed, -22},
                                              {Operation::SetFinalized, Phase::Begin, 22},
                                              {Operation::SetFinalized, Phase::Failed, -22}}));
}

TEST_F(DiscAttachTest, TrackReadsBackWhatTheDiscHoldsAndNoMore) {
  const emu::Medium disc =
      DiscWith({{kAudio, TrackPlan{emu::TrackMode::Audio, 0, 40}, kAudio}}, LastSession::kClosed);
  Open(&disc);
  const emu::Track& middle = *disc.track(2);
  std::vector<uint8_t> block(2352);
  // Fills ten blocks on either side of the track as well, so a read that strays over a border
  // returns plausible but wrong bytes. Neighbouring blocks differ by 7 in each byte: block 100,
  // byte 3 holds 703 mod 256 = 191.
  for (int32_t lba = middle.start - 10; lba < middle.end() + 10; ++lba) {
    for (uint32_t i = 0; i < block.size(); ++i)
      block[i] = static_cast<uint8_t>(lba * 7 + i);
    unit_->store().Write(lba, block.data());
  }
  Ref<ICD> cd = Disc();
  ASSERT_TRUE(cd);
  Ref<ITrack> track = adopt(cd->FindTrack(2));
  ASSERT_TRUE(track);
  Ref<IDataStream> stream = adopt(track->GetDataStream());
  ASSERT_TRUE(stream);
  ASSERT_EQ(stream->GetLength(), uint64_t{2352} * middle.length);
  unit_->log().Clear();

  // Asks for five blocks more than the track has; the stream must stop at the track's end and
  // report the shorter count.
  std::vector<uint8_t> all(2352 * (middle.length + 5));
  ASSERT_EQ(stream->ReadSome(all.data(), static_cast<uint32_t>(all.size())), 2352u * middle.length);
  // Counts the mismatches, so a shifted read gives one failure and not thousands.
  int32_t wrong = 0;
  for (int32_t b = 0; b < middle.length; ++b)
    for (uint32_t i = 0; i < 2352; ++i)
      wrong += all[b * 2352 + i] != static_cast<uint8_t>((middle.start + b) * 7 + i);
  EXPECT_EQ(wrong, 0);
  EXPECT_TRUE(stream->IsEOF());
  const auto reads = BlockReads();
  // Without this check the loop below would pass on an empty list and prove nothing about the
  // range.
  ASSERT_FALSE(reads.empty());
  for (const auto& [lba, count] : reads) {
    EXPECT_GE(lba, static_cast<uint32_t>(middle.start));
    EXPECT_LE(lba + count, static_cast<uint32_t>(middle.end()));
  }
}

TEST_F(DiscAttachTest, WithoutADiscOnlyAnUnattachedObjectIsMade) {
  Open(nullptr);
  // With no flags a failed attachment gives no object at all.
  EXPECT_FALSE(Disc(0));
  EXPECT_EQ(sink_->Take(), (std::vector<Said>{{Operation::Attach, Phase::Begin, 6},
                                              {Operation::Attach, Phase::Failed, 8}}));
  // The flag keeps the object although attaching failed; it reports the disc as changed and has no
  // room.
  Ref<ICD> kept = Disc(zelk::kCreateDiscKeepUnattached);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->IsAttached());
  EXPECT_TRUE(kept->IsDiscChanged());
  EXPECT_EQ(kept->GetRemainingBlocks(), 0);

  unit_->log().Clear();
  sink_->Take();
  // With this flag no attachment is even tried: the unit gets no command and the client no report.
  Ref<ICD> bare = Disc(zelk::kCreateDiscNoAttach);
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->IsPseudoAttached());
  EXPECT_TRUE(unit_->log().lines().empty());
  EXPECT_TRUE(sink_->Take().empty());
}

TEST_F(DiscAttachTest, AnotherDiscInTheTrayIsAChange) {
  const emu::Medium first = DiscWith({{kAudio}}, LastSession::kClosed);
  Open(&first);
  Ref<ICD> cd = Disc();
  ASSERT_TRUE(cd);
  Ref<ISession> planned = adopt(cd->CreateSession());
  EXPECT_FALSE(cd->IsDiscChanged());
  // Swaps the medium behind the object's back; the new one has two sessions where the old had one.
  unit_->medium() = DiscWith({{kAudio}, {kAudio}}, LastSession::kClosed);
  EXPECT_TRUE(cd->IsDiscChanged());
  // Putting the first disc back clears the change, so the answer comes from comparing the medium
  // now in the unit, not from a flag that stays set.
  unit_->medium() = first;
  EXPECT_FALSE(cd->IsDiscChanged());
}

}  // namespace
