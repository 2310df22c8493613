// A recorder and a disc for the disc model's tests: contents built from a
// short description of the disc, and a device that serves them and the
// track blocks, with the failures a test asks for.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/devlib/byte_order.h"
#include "engine/drivers/driver_descriptor.h"
#include "tests/engine/streams/stream_test_support.h"
#include "zelk/idisc.h"
#include "zelk/idisc_contents.h"
#include "zelk/imanager.h"
#include "zelk/irecorder.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);
extern "C" void ZELK_Cleanup();

namespace zelk::testing {

using Bytes = std::vector<uint8_t>;

// Parts as the drive returned them; a count never promises more than its
// part holds.
class FakeContents final : public IDiscContents {
 public:
  int32_t AddRef() override { return refs_++; }
  int32_t Release() override {
    if (--refs_ > 0)
      return refs_;
    delete this;
    return 0;
  }
  bool QueryInterface(int32_t id, void** out) override {
    if (id == kIdMain || id == kIdDiscContents) {
      AddRef();
      *out = static_cast<IDiscContents*>(this);
      return true;
    }
    *out = nullptr;
    return false;
  }
  IDiscContents* Clone() override { return new FakeContents(*this); }
  bool AllocPart(int32_t kind, int32_t) override {
    if (kind != kPartSessionInfo || sessionInfo)
      return false;
    sessionInfo = Bytes(12, 0xEE);
    return true;
  }
  uint8_t* GetDiscInformation() override { return Data(discInformation); }
  uint8_t* GetSessionInfo() override { return Data(sessionInfo); }
  int32_t GetPmaCount() override { return Count(pma, 11); }
  uint8_t* GetPma() override { return Data(pma); }
  int32_t GetTocCount() override { return Count(toc, 8); }
  uint8_t* GetToc() override { return Data(toc); }
  int32_t GetTrackInfoCount() override {
    return trackInfo ? static_cast<int32_t>(trackInfo->size() / 34) : 0;
  }
  uint8_t* GetTrackInfo() override { return Data(trackInfo); }
  int32_t GetFreeBlocks() override { return freeBlocks; }
  int32_t GetFullTocCount() override { return Count(fullToc, 11); }
  uint8_t* GetFullToc() override { return Data(fullToc); }

  std::optional<Bytes> discInformation, sessionInfo, pma, toc, trackInfo, fullToc;
  int32_t freeBlocks = 0;

 private:
  FakeContents() = default;
  FakeContents(const FakeContents& o)
      : IDiscContents(),
        discInformation(o.discInformation),
        sessionInfo(o.sessionInfo),
        pma(o.pma),
        toc(o.toc),
        trackInfo(o.trackInfo),
        fullToc(o.fullToc),
        freeBlocks(o.freeBlocks) {}
  ~FakeContents() override = default;
  static uint8_t* Data(std::optional<Bytes>& part) { return part ? part->data() : nullptr; }
  static int32_t Count(const std::optional<Bytes>& part, size_t entry) {
    return part && part->size() >= 4 ? static_cast<int32_t>((part->size() - 4) / entry) : 0;
  }

  int32_t refs_ = 1;
  friend Ref<FakeContents> NewContents();
};

inline Ref<FakeContents> NewContents() {
  return adopt(new FakeContents);
}

struct TrackSpec {
  uint8_t number;
  uint8_t session;
  int32_t start;
  int32_t size;          // track size in the track information
  uint8_t control = 0;   // 0 audio, 4 data
  uint8_t dataMode = 0;  // track information byte 6 bits 0-3
  bool pma = true;
  bool info = true;
};

// A disc as a drive describes it. Tracks are numbered consecutively across
// the sessions; the TOC ends in the last session's lead-out.
struct DiscSpec {
  int state = 0;                // 0 empty, 1 appendable, 2 complete
  bool lastSessionOpen = true;  // appendable: the next session is still empty
  std::vector<TrackSpec> tracks;
  int32_t leadOut = 0;        // TOC lead-out start
  int32_t firstLeadOut = -1;  // full-TOC A2 of session 1; -1: no full TOC
  int32_t nextWritable = -1;  // invisible track; -1: none is writable
  int32_t freeBlocks = 359849;
  uint8_t sessionsOnDisc() const {
    uint8_t n = 0;
    for (const TrackSpec& t : tracks)
      n = std::max(n, t.session);
    return n;
  }
};

inline Ref<FakeContents> BuildContents(const DiscSpec& d) {
  Ref<FakeContents> c = NewContents();
  c->freeBlocks = d.freeBlocks;
  Bytes info(35, 0);
  const uint8_t sessions = d.sessionsOnDisc();
  const uint8_t lastTrack = d.tracks.empty() ? 0 : d.tracks.back().number;
  info[2] = static_cast<uint8_t>(d.state | (d.lastSessionOpen ? 0 : 0x0C));
  info[4] = static_cast<uint8_t>(sessions + (d.state == 2 || d.state == 0 ? 0 : 1));
  if (d.state == 0)
    info[4] = 1;
  if (d.lastSessionOpen) {
    info[5] = info[6] = static_cast<uint8_t>(lastTrack + 1);
  } else {
    uint8_t first = lastTrack;
    for (const TrackSpec& t : d.tracks)
      if (t.session == sessions)
        first = std::min(first, t.number);
    info[5] = first;
    info[6] = lastTrack;
  }
  c->discInformation = info;

  Bytes pma(4, 0);
  for (const TrackSpec& t : d.tracks) {
    if (!t.pma)
      continue;
    Bytes e(11, 0);
    e[1] = static_cast<uint8_t>(0x10 | t.control);
    e[3] = t.number;
    pma.insert(pma.end(), e.begin(), e.end());
  }
  devlib::PutBE16(pma.data(), static_cast<uint32_t>(pma.size() - 2));
  c->pma = pma;
  if (d.state == 0)
    return c;

  Bytes session(12, 0);
  devlib::PutBE16(session.data(), 10);
  session[2] = 1;
  session[3] = sessions;
  c->sessionInfo = session;

  Bytes toc(4, 0);
  Bytes records;
  auto addToc = [&](uint8_t number, uint8_t control, int32_t start) {
    Bytes e(8, 0);
    e[1] = static_cast<uint8_t>(0x10 | control);
    e[2] = number;
    devlib::PutBE32(e.data() + 4, static_cast<uint32_t>(start));
    toc.insert(toc.end(), e.begin(), e.end());
  };
  for (const TrackSpec& t : d.tracks) {
    addToc(t.number, t.control, t.start);
    Bytes r(34, 0);
    if (t.info) {
      r[2] = t.number;
      r[3] = t.session;
      r[6] = t.dataMode;
      devlib::PutBE32(r.data() + 8, static_cast<uint32_t>(t.start));
      devlib::PutBE32(r.data() + 24, static_cast<uint32_t>(t.size));
    }
    records.insert(records.end(), r.begin(), r.end());
  }
  addToc(0xAA, d.tracks.empty() ? 0 : d.tracks.back().control, d.leadOut);
  records.insert(records.end(), 34, 0);  // the lead-out's record
  Bytes invisible(34, 0);
  if (d.nextWritable >= 0) {
    invisible[2] = static_cast<uint8_t>(lastTrack + 1);  // as drives answer track FFh
    invisible[3] = static_cast<uint8_t>(sessions + 1);
    invisible[6] = 0x40;
    devlib::PutBE32(invisible.data() + 12, static_cast<uint32_t>(d.nextWritable));
  }
  records.insert(records.end(), invisible.begin(), invisible.end());
  devlib::PutBE16(toc.data(), static_cast<uint32_t>(toc.size() - 2));
  c->toc = toc;
  c->trackInfo = records;

  if (d.firstLeadOut >= 0) {
    Bytes full(4, 0);
    Bytes a2(11, 0);
    a2[0] = 1;
    a2[1] = 0x10;
    a2[3] = 0xA2;
    const int32_t frames = d.firstLeadOut + 150;
    a2[8] = static_cast<uint8_t>(frames / 4500);
    a2[9] = static_cast<uint8_t>(frames % 4500 / 75);
    a2[10] = static_cast<uint8_t>(frames % 75);
    full.insert(full.end(), a2.begin(), a2.end());
    devlib::PutBE16(full.data(), static_cast<uint32_t>(full.size() - 2));
    c->fullToc = full;
  }
  return c;
}

// Blank 80-minute CD-R.
inline DiscSpec BlankDisc() {
  return {};
}

// One closed session of audio tracks of the given sizes, the disc still
// open for another session.
inline DiscSpec AppendableAudioDisc(const std::vector<int32_t>& sizes) {
  DiscSpec d;
  d.state = 1;
  int32_t start = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    d.tracks.push_back({static_cast<uint8_t>(i + 1), 1, start, sizes[i]});
    start += sizes[i] + 150;
  }
  d.leadOut = start - 150;
  d.firstLeadOut = d.leadOut;
  d.nextWritable = d.leadOut + 11400;
  d.freeBlocks = 359849 - d.nextWritable;
  return d;
}

// Byte i of block lba as the fake device delivers it.
inline uint8_t BlockByte(uint32_t lba, uint32_t i) {
  return static_cast<uint8_t>(lba * 131u + i * 7u + (i >> 8) + (lba >> 8));
}

// The recorder's IDevice face, with its message source beside it. Serves
// copies of its contents and blocks whose bytes name their address.
class FakeDevice final : public IDevice {
 public:
  FakeDevice() : source(MakeFakeSource()) {}

  int32_t AddRef() override { return refs++; }
  int32_t Release() override {
    if (--refs > 0)
      return refs;
    delete this;
    return 0;
  }
  bool QueryInterface(int32_t id, void** out) override {
    if (id == kIdMain || id == kIdDevice || id == kIdDevice2) {
      AddRef();
      *out = static_cast<IDevice*>(this);
      return true;
    }
    if (id == kIdMessageSource && source)
      return source->QueryInterface(id, out);
    *out = nullptr;
    return false;
  }
  bool GetDeviceInfo(drivers::DeviceInfoRecord*) override { return false; }
  ICD* CreateDisc(uint32_t) override { return nullptr; }
  bool GetCapabilityFlag(drivers::WriterCapsRecord*) override { return false; }
  bool OpenTray() override { return false; }
  bool CloseTray() override { return false; }
  bool LockTray(bool) override { return false; }
  void ResetDevice() override {}
  IModePage* ModeSense(int32_t, int32_t) override { return nullptr; }
  bool ModeSelect(IModePage*) override { return false; }
  IDiscContents* ReadDiscContents() override {
    ++contentReads;
    lastRead = contents ? static_cast<FakeContents*>(contents->Clone()) : nullptr;
    return lastRead;
  }
  bool ReadBlocks(void* destination, uint32_t maxBytes, const drivers::ReadBlocksRequest* request,
                  uint32_t* bytesRead, uint32_t* bytesPerSector) override {
    const uint32_t bps = request->sectorType == drivers::kSectorCdda ? 2352 : 2048;
    if (bytesPerSector)
      *bytesPerSector = bps;
    if (!destination)
      return probeWorks;
    requests.push_back(*request);
    ++readCalls;
    if (readCalls == failOnCall)
      return false;
    const uint32_t blocks = std::min({maxBytes / bps, request->count, blocksPerCall});
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t b = 0; b < blocks; ++b)
      for (uint32_t i = 0; i < bps; ++i)
        out[b * bps + i] = BlockByte(request->lba + b, i);
    if (bytesRead)
      *bytesRead = blocks * bps;
    if (answer)
      answer(bytesRead, bytesPerSector);
    return true;
  }

  Ref<FakeSource> source;
  Ref<FakeContents> contents;
  int32_t refs = 1;
  bool probeWorks = true;
  uint32_t blocksPerCall = 27;
  int failOnCall = -1;
  int readCalls = 0;
  int contentReads = 0;
  FakeContents* lastRead = nullptr;  // the copy handed out last, not held
  std::vector<drivers::ReadBlocksRequest> requests;
  // Rewrites a successful answer, as a misbehaving drive would.
  void (*answer)(uint32_t* bytesRead, uint32_t* bytesPerSector) = nullptr;

 private:
  ~FakeDevice() = default;
};

// The engine's manager for the read-ahead streams of disc tracks.
class ManagerFixture {
 public:
  ManagerFixture() { EXPECT_TRUE(ZELK_CreateManager(kIdManager, manager_.put_void())); }
  ~ManagerFixture() {
    manager_.reset();
    ZELK_Cleanup();
  }
  IManager* manager() const { return manager_.get(); }

 private:
  Ref<IManager> manager_;
};

// What a report said, for comparing sequences.
struct Said {
  Operation op;
  Phase phase;
  int32_t code;
  bool operator==(const Said&) const = default;
};

inline std::vector<Said> SaidBy(FakeSource* source) {
  std::vector<Said> out;
  for (const Reported& r : source->Reports())
    out.push_back({r.op, r.phase, r.code});
  return out;
}

inline void PrintTo(const Said& s, std::ostream* os) {
  *os << "(" << static_cast<int>(s.op) << ", " << static_cast<int>(s.phase) << ", " << s.code
      << ")";
}

}  // namespace zelk::testing
