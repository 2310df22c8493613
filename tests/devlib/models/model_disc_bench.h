#pragma once

// A disc of three audio tracks written through WriteCD and the whole engine
// to an emulated unit that poses as a model class's units (its profile), for
// a table of model classes with a row each. The manager enumerates the unit
// and the factory picks its class by the driver number the identification
// table gives; the disc's TOC is read back in formats 0 and 2, every track's
// audio must stand at the address its TOC entry announces, block for block,
// with silence in the gaps, the image must split with bchunk into the tracks
// that went in, and the unit's protocol-violation list must stay empty. A
// family adds its rows in its own test file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <typeinfo>
#include <vector>

#include "engine/recorder/drive.h"
#include "platform/emu/profiles.h"
#include "tests/devlib/write_cd_bench.h"

namespace model_bench {

using write_bench::kBlock;

// What a model class writes and how its units answer.
struct ModelRow {
  const char* className;
  int driver;
  const std::type_info* type;
  // The descriptor the driver choice gives the number ("CW2-DRV").
  const char* descriptor;
  bool discAtOnce;
  // Silent blocks the class writes after the last track's audio and before
  // the lead-out, disc-at-once.
  int32_t postGap = 0;
  // Further changes to the unit of the profile (faults and the like).
  void (*unit)(emu::UnitConfig&) = nullptr;
  // How long a unit that finishes the session by itself after the write
  // stays busy; the disc is read back after that.
  uint32_t settleMs = 0;
};

inline void PrintTo(const ModelRow& row, std::ostream* out) {
  *out << row.className;
}

inline std::string RowName(const ::testing::TestParamInfo<ModelRow>& info) {
  return info.param.className;
}

enum class Mode { TrackAtOnce, Simulation, DiscAtOnce, DiscAtOnceSimulation };

// Audio whose every 32-bit word names its track, its block and its place.
inline std::vector<uint8_t> TaggedAudio(int track, uint64_t bytes) {
  std::vector<uint8_t> audio(bytes);
  for (uint64_t at = 0; at + 4 <= bytes; at += 4) {
    const auto block = static_cast<uint32_t>(at / kBlock);
    const uint32_t word = 0x80000000u | static_cast<uint32_t>(track) << 26 | block << 10 |
                          static_cast<uint32_t>(at % kBlock / 4);
    std::memcpy(&audio[at], &word, 4);
  }
  return audio;
}

struct TocTrack {
  int number = 0;
  int32_t start = 0;
};

class ModelDiscBench : public write_bench::WriteCdBench {
 protected:
  // The unit of the class's profile, enumerated by the manager; the class
  // and descriptor the engine chose for it.
  void StartModel(const ModelRow& row) {
    emu::UnitConfig config = emu::DefaultUnit();
    ASSERT_TRUE(emu::ApplyProfile(row.className, config)) << row.className;
    if (row.unit)
      row.unit(config);
    ASSERT_NO_FATAL_FAILURE(Start(config));
    auto* drive = dynamic_cast<zelk::Drive*>(recorder.get());
    ASSERT_NE(drive, nullptr);
    ASSERT_NE(drive->handle()->device, nullptr);
    devlib::ScsiDevice& device = *drive->handle()->device;
    EXPECT_EQ(typeid(device), *row.type);
    EXPECT_EQ(device.GetDriverId(), row.driver);
    drivers::DeviceInfoRecord info{};
    ASSERT_TRUE(recorder->GetDeviceInfo(&info));
    EXPECT_EQ(std::string(info.driverLabel).substr(0, std::strlen(row.descriptor)), row.descriptor);
    drivers::WriterCapsRecord caps{};
    ASSERT_TRUE(recorder->GetWriterCaps(&caps));
    EXPECT_EQ(caps.daoSupported != 0, row.discAtOnce);
  }

  // How many SET CD SPEED the unit was sent from the first that starts with
  // `first` on; every one of them must start with `each`. (A write check
  // before the write hands the unit its own speed back.)
  int ExpectEverySpeedFrom(const std::string& first, const std::string& each) {
    int set = 0;
    for (const std::string& line : unit_->log().lines()) {
      if (!line.starts_with("BB ") || (set == 0 && !line.starts_with(first)))
        continue;
      ++set;
      EXPECT_EQ(line.substr(0, each.size()), each) << line;
    }
    return set;
  }

  // Three tracks, the first and last ending inside a block.
  void PlanThreeTracks() {
    disc = zelk::adopt(recorder->CreateDisc(0));
    ASSERT_TRUE(disc);
    ASSERT_TRUE(disc->SetMultisession(false));
    zelk::Ref<zelk::ISession> session = zelk::adopt(disc->CreateSession());
    ASSERT_TRUE(session);
    const uint64_t lengths[] = {3 * write_bench::kSecond + 1000, 2 * write_bench::kSecond,
                                4 * write_bench::kSecond + 2348};
    for (int t = 0; t < 3; ++t)
      AddTrack(session.get(), TaggedAudio(t + 1, lengths[t]));
  }

  zelk::WriteSettings SettingsFor(Mode mode, uint32_t speed = 4) const {
    const bool dao = mode == Mode::DiscAtOnce || mode == Mode::DiscAtOnceSimulation;
    zelk::WriteSettings settings = write_bench::Settings(
        mode == Mode::Simulation || mode == Mode::DiscAtOnceSimulation, dao, true);
    settings.speed = speed;
    return settings;
  }

  // A command straight to the unit, as a reader of the disc would send it.
  std::vector<uint8_t> Ask(std::vector<uint8_t> cdb, uint32_t length) {
    std::vector<uint8_t> data(length);
    emu::Command c;
    c.cdb = cdb.data();
    c.cdbLength = static_cast<uint8_t>(cdb.size());
    c.direction = emu::DataDirection::In;
    c.data = data.data();
    c.length = length;
    unit_->Execute(c);
    EXPECT_FALSE(c.check) << emu::ToString(c.sense);
    data.resize(c.transferred);
    return data;
  }

  // READ TOC format 0 in LBA form: the tracks and the lead-out (AAh).
  std::vector<TocTrack> ReadToc() {
    const auto toc = Ask({0x43, 0, 0, 0, 0, 0, 0, 0x03, 0x24, 0}, 804);
    std::vector<TocTrack> tracks;
    EXPECT_GE(toc.size(), 4u);
    const size_t end = std::min<size_t>(toc.size(), emu::Get16(toc.data()) + 2u);
    for (size_t at = 4; at + 8 <= end; at += 8)
      tracks.push_back({toc[at + 2], static_cast<int32_t>(emu::Get32(&toc[at + 4]))});
    return tracks;
  }

  // READ TOC format 2: every point of the session's full TOC must agree
  // with format 0.
  void ExpectFullTocAgrees(const std::vector<TocTrack>& toc) {
    const auto full = Ask({0x43, 0x02, 0x02, 0, 0, 0, 1, 0x03, 0x24, 0}, 804);
    ASSERT_GE(full.size(), 4u);
    const size_t end = std::min<size_t>(full.size(), emu::Get16(full.data()) + 2u);
    int seen = 0;
    for (size_t at = 4; at + 11 <= end; at += 11) {
      const uint8_t* d = &full[at];
      if ((d[1] >> 4) != 1)
        continue;
      const int32_t pointTime = emu::MsfToLba({d[8], d[9], d[10]});
      if (d[3] == 0xA0) {
        EXPECT_EQ(d[8], toc.front().number);
      } else if (d[3] == 0xA1) {
        EXPECT_EQ(d[8], toc[toc.size() - 2].number);
      } else if (d[3] == 0xA2) {
        EXPECT_EQ(pointTime, toc.back().start) << "lead-out";
      } else {
        ASSERT_GE(d[3], 1);
        ASSERT_LT(static_cast<size_t>(d[3]), toc.size());
        EXPECT_EQ(pointTime, toc[d[3] - 1].start) << "track " << int{d[3]};
      }
      ++seen;
    }
    EXPECT_EQ(seen, static_cast<int>(toc.size()) + 2);
  }

  std::vector<uint8_t> ImageBlock(int32_t lba) {
    std::ifstream bin(folder_ + "/disc.bin", std::ios::binary);
    std::vector<uint8_t> block(kBlock);
    bin.seekg(static_cast<std::streamoff>(lba + 150) * kBlock);
    bin.read(reinterpret_cast<char*>(block.data()), kBlock);
    if (!bin)
      ADD_FAILURE() << "image block " << lba << " cannot be read";
    return block;
  }

  // Each track's audio at its TOC address in the unit's store and the image,
  // silence from its end to the next track (run-out, pregap) and before the
  // first, the gaps as long as the mode makes them, nothing left out or
  // written twice.
  void ExpectDiscAsPlanned(Mode mode, const ModelRow& row) {
    const std::vector<TocTrack> toc = ReadToc();
    ASSERT_EQ(toc.size(), audio.size() + 1);
    EXPECT_EQ(toc.back().number, 0xAA);
    ASSERT_NO_FATAL_FAILURE(ExpectFullTocAgrees(toc));
    const std::vector<uint8_t> silence(kBlock, 0);
    const int32_t runOut = mode == Mode::DiscAtOnce ? 0 : emu::kRunOutBlocks;
    for (int32_t lba = -150; lba < toc.front().start; ++lba)
      ASSERT_EQ(ImageBlock(lba), silence) << "first pregap block " << lba;
    for (size_t t = 0; t < audio.size(); ++t) {
      SCOPED_TRACE("track " + std::to_string(t + 1));
      EXPECT_EQ(toc[t].number, static_cast<int>(t + 1));
      const auto blocks = static_cast<int32_t>((audio[t].size() + kBlock - 1) / kBlock);
      std::vector<uint8_t> expected = audio[t];
      expected.resize(static_cast<size_t>(blocks) * kBlock, 0);
      for (int32_t b = 0; b < blocks; ++b) {
        const std::vector<uint8_t> sent(expected.begin() + b * kBlock,
                                        expected.begin() + (b + 1) * kBlock);
        ASSERT_EQ(unit_->ReadBlock(toc[t].start + b), sent) << "block " << b;
        ASSERT_EQ(ImageBlock(toc[t].start + b), sent) << "image block " << b;
      }
      const bool last = t + 1 == audio.size();
      const int32_t gap = last ? runOut + (mode == Mode::DiscAtOnce ? row.postGap : 0)
                               : runOut + emu::kPregapBlocks;
      EXPECT_EQ(toc[t + 1].start - (toc[t].start + blocks), gap);
      for (int32_t lba = toc[t].start + blocks; lba < toc[t + 1].start && !last; ++lba)
        ASSERT_EQ(ImageBlock(lba), silence) << "gap block " << lba;
    }
    ExpectBchunkSplitsIt();
  }

  void ExpectBchunkSplitsIt() {
    if (std::system("command -v bchunk >/dev/null 2>&1") != 0)
      GTEST_SKIP() << "bchunk is not installed";
    const std::string command =
        "cd '" + folder_ + "' && bchunk disc.bin disc.cue part >bchunk.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (size_t t = 0; t < audio.size(); ++t) {
      char name[32];
      std::snprintf(name, sizeof name, "/part%02zu.cdr", t + 1);
      std::ifstream in(folder_ + name, std::ios::binary);
      const std::vector<uint8_t> track{std::istreambuf_iterator<char>(in),
                                       std::istreambuf_iterator<char>()};
      ASSERT_GE(track.size(), audio[t].size()) << name;
      EXPECT_TRUE(std::equal(audio[t].begin(), audio[t].end(), track.begin())) << name;
      EXPECT_TRUE(std::all_of(track.begin() + static_cast<long>(audio[t].size()), track.end(),
                              [](uint8_t b) { return b == 0; }))
          << name;
    }
  }

  // The whole run: plan, write in the mode, and look at the disc.
  void WriteAndCheck(const ModelRow& row, Mode mode) {
    ASSERT_NO_FATAL_FAILURE(StartModel(row));
    ASSERT_NO_FATAL_FAILURE(PlanThreeTracks());
    ASSERT_TRUE(Write(SettingsFor(mode)));
    if (row.settleMs != 0)
      clock_.SleepMs(row.settleMs);
    if (mode == Mode::Simulation || mode == Mode::DiscAtOnceSimulation) {
      EXPECT_TRUE(unit_->medium().tracks.empty());
      EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Blank);
      return;
    }
    EXPECT_EQ(unit_->medium().status(), emu::DiscStatus::Complete);
    ExpectDiscAsPlanned(mode, row);
  }
};

}  // namespace model_bench
