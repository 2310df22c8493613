#include "platform/emu/unit.h"

#include <unistd.h>

#include <algorithm>

#include "platform/emu/bytes.h"
#include "platform/emu/dialects.h"
#include "platform/emu/image_files.h"
#include "platform/emu/medium_state.h"
#include "platform/emu/mmc_core.h"

namespace emu {

namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kRequestSense = 0x03;
constexpr uint8_t kStartStopUnit = 0x1B;
constexpr uint8_t kPreventAllow = 0x1E;

// The commands that change the disc, and so need the image to themselves:
// WRITE(10), WRITE(12), CLOSE TRACK/SESSION and SEND CUE SHEET. A vendor
// dialect's own write commands take it when they store blocks or a session.
constexpr uint8_t kImageWriters[] = {0x2A, 0xAA, 0x5B, 0x5D};

bool ChangesTheDisc(uint8_t opcode) {
  return std::find(std::begin(kImageWriters), std::end(kImageWriters), opcode) !=
         std::end(kImageWriters);
}

// The blocks a read or write command touches, for faults by address.
void BlockRange(const Command& c, int32_t& first, int32_t& count) {
  const uint8_t* b = c.cdb;
  switch (b[0]) {
    case 0x28:
    case 0x2A:
      first = static_cast<int32_t>(Get32(b + 2));
      count = Get16(b + 7);
      break;
    case 0xA8:
    case 0xAA:
      first = static_cast<int32_t>(Get32(b + 2));
      count = static_cast<int32_t>(Get32(b + 6));
      break;
    case 0xBE:
      first = static_cast<int32_t>(Get32(b + 2));
      count = static_cast<int32_t>(Get24(b + 6));
      break;
    default:
      first = count = 0;
  }
}

std::string BaseName(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Unit::Unit(UnitConfig config, platform::Clock* clock)
    : config_(std::move(config)),
      clock_(clock),
      pages_(config_),
      buffer_(clock, config_.bufferKb * 1024) {
  dialects_.push_back(MakeMmcCore());
  const DialectEntry* vendor = FindDialect(config_.dialect);
  if (vendor && vendor->make)
    AddDialect(vendor->make());
  for (const auto& rule : config_.faults)
    faults_.Add(rule);
  if (!config_.image.empty()) {
    storageError_ = ImageStorageProblem(config_.image);
    if (storageError_.empty())
      log_.Open(config_.image + ".log", &storageError_);
  }
  LoadMedium(config_.medium);
  buffer_.SetSpeed(pages_.writeKbps() * 1000u);
}

Unit::~Unit() {
  ReleaseImage();
}

void Unit::LoadMedium(const MediumSpec& spec) {
  simulation_.reset();
  const uint32_t blockLength = write_.blockLength;
  write_ = WriteState{};
  write_.blockLength = blockLength;
  hasMedium_ = spec.kind != MediumKind::None;
  blankPending_ = false;
  loadedState_.clear();
  // A saved disc keeps its own image; any other disc goes where the unit's
  // image goes.
  const std::string base =
      spec.kind == MediumKind::Saved && !spec.savedImage.empty() ? spec.savedImage : config_.image;
  imageBase_ = base;
  if (!base.empty() && storageError_.empty()) {
    if (base != config_.image)
      storageError_ = ImageStorageProblem(base);
    if (storageError_.empty() &&
        !store_.Open(base + ".bin", static_cast<uint64_t>(config_.imageLimitKb) * 1024))
      storageError_ = store_.error();
  }
  if ((spec.kind == MediumKind::Saved || spec.kind == MediumKind::Kept) && !base.empty() &&
      storageError_.empty()) {
    std::string why;
    auto saved = LoadMediumState(base + ".state", &why);
    if (saved) {
      disc_ = std::move(*saved);
      loadedState_ = ReadMediumStateText(base + ".state");
      ForgetUnclosedWrite();
      return;
    }
    // A state file that is there but refused is never taken for a blank
    // disc: the next write would put a new disc over the saved one.
    if (!why.empty()) {
      storageError_ = why;
      hasMedium_ = false;
      disc_ = Medium::Blank(MediumKind::BlankCdr74, std::nullopt);
      return;
    }
  }
  if (spec.kind == MediumKind::Saved) {
    findings_.push_back("no saved disc at " + base + ".state");
    hasMedium_ = false;
    disc_ = Medium::Blank(MediumKind::BlankCdr74, std::nullopt);
    return;
  }
  disc_ = Medium::Blank(spec.kind, spec.leadIn);
  if (base.empty()) {
    store_.Truncate(kStoreOrigin);
  } else {
    blankPending_ = true;
    loadedState_ = ReadMediumStateText(base + ".state");
  }
}

bool Unit::SaveImage(bool onDisk) {
  if (imageBase_.empty() || !hasMedium_ || !imageLock_ || blankPending_)
    return true;
  // The blocks go into the file before the state that describes them. The
  // run-out and link blocks the unit makes itself are never sent; they are
  // kept as silence, so that a cue/bin reader finds every track as long as
  // the table of contents says.
  const bool stored = disc_.sessions.empty()
                          ? store_.Flush()
                          : store_.Extend(disc_.provisionalLeadOut(disc_.sessions.back()));
  if (!stored) {
    storageError_ = store_.error();
    return false;
  }
  const std::string text = MediumStateText(disc_);
  // Closing a session and letting the disc go come one after the other.
  if (onDisk && text == stateOnDisk_)
    return true;
  const auto durability = onDisk ? platform::Durability::kOnDisk : platform::Durability::kReplaced;
  std::string error;
  const std::string state = imageBase_ + ".state";
  if (!SaveMediumState(disc_, state, &error, durability) ||
      !WriteCueSheet(disc_, imageBase_ + ".cue", BaseName(imageBase_) + ".bin", &error,
                     durability)) {
    stateOnDisk_.clear();
    storageError_ = error;
    return false;
  }
  stateOnDisk_ = onDisk ? text : std::string();
  loadedState_ = ReadMediumStateText(state);
  return true;
}

bool Unit::TakeImage(Command& c) {
  if (imageBase_.empty())
    return true;
  if (!imageLock_ && !LockImage(c))
    return false;
  // A test write leaves the image as it is, the blank disc included.
  if (blankPending_ && !pages_.testWrite())
    return StartImageAfresh(c);
  return true;
}

bool Unit::LockImage(Command& c) {
  if (!storageError_.empty()) {
    Fail(c, sense::kWriteError);
    return false;
  }
  imageLock_.emplace(imageBase_, platform::FileLock::Wait::kNo);
  if (!imageLock_->locked()) {
    if (imageLock_->busy())
      c.inUse = true;
    else
      Fail(c, sense::kWriteError);
    imageLock_.reset();
    return false;
  }
  // The disc in the drive is the one in the image: when another program
  // wrote to it since this unit looked, that disc is the one now in the
  // drive, and the drive says so as it does after a disc change.
  const std::string now = ReadMediumStateText(imageBase_ + ".state");
  if (hasMedium_ && !now.empty() && now != loadedState_) {
    std::string why;
    auto changed = ParseMediumState(now, &why);
    if (!changed) {
      storageError_ = imageBase_ + ".state: " + why;
      imageLock_.reset();
      Fail(c, sense::kWriteError);
      return false;
    }
    disc_ = std::move(*changed);
    loadedState_ = now;
    blankPending_ = false;
    ForgetUnclosedWrite();
    simulation_.reset();
    Fail(c, sense::kMediumChanged);
    return false;
  }
  return true;
}

bool Unit::StartImageAfresh(Command& c) {
  if (!store_.Truncate(kStoreOrigin)) {
    storageError_ = store_.error();
    Fail(c, sense::kWriteError);
    return false;
  }
  blankPending_ = false;
  if (!SaveImage()) {
    Fail(c, sense::kWriteError);
    return false;
  }
  return true;
}

void Unit::ReleaseImage() {
  if (!imageLock_)
    return;
  SaveImage(true);
  imageLock_.reset();
  stateOnDisk_.clear();
  ForgetUnclosedWrite();
}

void Unit::ForgetUnclosedWrite() {
  if (imageBase_.empty() || !hasMedium_ || disc_.status() != DiscStatus::Blank)
    return;
  disc_.sessions.clear();
  disc_.written.clear();
  blankPending_ = true;
}

void Unit::StorageFailed(Command& c, int32_t lba) {
  Fail(c, sense::kWriteError, static_cast<uint32_t>(lba));
}

std::vector<uint8_t> Unit::ReadBlock(int32_t lba) const {
  std::vector<uint8_t> block(kSectorBytes);
  store_.Read(lba, block.data());
  return block;
}

void Unit::OpenTray() {
  trayOpen_ = true;
  simulation_.reset();
  write_.cue.reset();
  write_.raw.reset();
  ReleaseImage();
}

void Unit::CloseTray() {
  if (!trayOpen_)
    return;
  trayOpen_ = false;
  if (hasMedium_)
    unitAttention_ = sense::kMediumChanged;
}

void Unit::Insert(const MediumSpec& spec) {
  ReleaseImage();
  LoadMedium(spec);
  unitAttention_ = sense::kMediumChanged;
}

void Unit::AddDialect(std::unique_ptr<Dialect> dialect) {
  dialects_.insert(dialects_.begin(), std::move(dialect));
}

void Unit::BeginSimulation() {
  if (!simulation_)
    simulation_ = disc_;
}

void Unit::EndSimulation() {
  simulation_.reset();
}

void Unit::BusyUntil(uint64_t untilMs, const Sense& sense) {
  busyUntil_ = std::max(busyUntil_, untilMs);
  busySense_ = sense;
}

Sense Unit::ReadySense() {
  if (trayOpen_)
    return sense::kNoMediumTrayOpen;
  if (!hasMedium_)
    return sense::kNoMediumTrayClosed;
  if (clock().NowMs() < busyUntil_)
    return busySense_;
  return sense::kNone;
}

Sense Unit::TakeRequestSense(std::optional<uint32_t>* information) {
  const Sense s = requestSense_.good() ? ReadySense() : requestSense_;
  *information = requestSense_.good() ? std::nullopt : requestInformation_;
  requestSense_ = sense::kNone;
  requestInformation_.reset();
  return s;
}

void Unit::AddRawCheck(const std::vector<std::string>& findings, const std::string& report) {
  findings_.insert(findings_.end(), findings.begin(), findings.end());
  if (imageBase_.empty() || simulation_)
    return;
  std::string error;
  const int fd = OpenImageFileForAppend(imageBase_ + ".subq", &error);
  if (fd < 0)
    return;
  for (size_t done = 0; done < report.size();) {
    const ssize_t n = write(fd, report.data() + done, report.size() - done);
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  close(fd);
}

void Unit::Answer(Command& c, const uint8_t* bytes, size_t n, size_t allocation) {
  const size_t count = std::min({n, allocation, static_cast<size_t>(c.length)});
  if (count && c.data)
    std::copy(bytes, bytes + count, c.data);
  c.transferred = static_cast<uint32_t>(count);
}

void Unit::Fail(Command& c, const Sense& sense, std::optional<uint32_t> information) {
  c.check = true;
  c.sense = sense;
  c.information = information;
}

void Unit::Violate(Command& c, const Sense& sense, std::string what) {
  Fail(c, sense);
  violations_.push_back({c.cdb[0], sense, std::move(what)});
}

void Unit::RecordViolation(uint8_t opcode, std::string what) {
  violations_.push_back({opcode, sense::kNone, std::move(what)});
}

void Unit::ApplyFaults(Command& c, bool& answered) {
  int32_t first = 0;
  int32_t count = 0;
  BlockRange(c, first, count);
  for (const FaultRule& r : faults_.Match(c.cdb[0], first, count)) {
    switch (r.action) {
      case FaultAction::Check:
        if (!answered)
          Fail(c, r.sense);
        answered = true;
        break;
      case FaultAction::BecomingReady:
        BusyUntil(clock().NowMs() + r.ms, sense::kBecomingReady);
        break;
      case FaultAction::Pending:
        c.pendingPolls = r.polls;
        break;
      case FaultAction::PendingForever:
        c.pendingForever = true;
        break;
      case FaultAction::SwapDisc:
        Insert(r.swapTo);
        break;
      case FaultAction::TrayOpen:
        OpenTray();
        break;
      case FaultAction::Slow:
        clock().SleepMs(r.ms);
        break;
      case FaultAction::Vanish:
        Unplug();
        break;
      case FaultAction::LoseTrack:
        loseTrackAfter_ = true;
        break;
      case FaultAction::WriteFail:
        break;
    }
  }
}

void Unit::Dispatch(Command& c) {
  const uint8_t op = c.cdb[0];
  if (unitAttention_ && op != kInquiry) {
    if (op == kRequestSense) {
      requestSense_ = *unitAttention_;
      requestInformation_.reset();
    } else {
      Fail(c, *unitAttention_);
      unitAttention_.reset();
      return;
    }
    unitAttention_.reset();
  }
  if (ChangesTheDisc(op) && !TakeImage(c))
    return;
  for (auto& dialect : dialects_) {
    if (dialect->Execute(*this, c)) {
      LetGoAfter(c);
      return;
    }
  }
  Fail(c, sense::kInvalidOpcode);
}

// ALLOW MEDIUM REMOVAL and an eject or load end what a writer was doing with
// the disc; the image is free for another program after them.
void Unit::LetGoAfter(const Command& c) {
  const uint8_t op = c.cdb[0];
  const bool allowed = op == kPreventAllow && !(c.cdb[4] & 0x01);
  const bool loadEject = op == kStartStopUnit && (c.cdb[4] & 0x02);
  if (!c.check && (allowed || loadEject))
    ReleaseImage();
}

void Unit::Execute(Command& c) {
  c.check = false;
  c.sense = sense::kNone;
  c.information.reset();
  c.transferred = 0;
  c.pendingPolls = 0;
  c.pendingForever = false;
  c.inUse = false;
  c.parameterList = c.blockWrite = false;
  bool answered = false;
  ApplyFaults(c, answered);
  // Gone before this command: it never arrived, so it is neither answered
  // nor logged.
  if (unplugged_)
    return;
  if (!answered)
    Dispatch(c);
  // A unit whose table of contents disagrees with what it wrote: from now
  // on it tells its disc without the last track.
  if (loseTrackAfter_ && !c.check && !disc().tracks.empty())
    disc().tracks.pop_back();
  loseTrackAfter_ = false;
  if (c.cdb[0] != kRequestSense) {
    requestSense_ = c.check ? c.sense : sense::kNone;
    requestInformation_ = c.check ? c.information : std::nullopt;
  }
  Log(c);
}

void Unit::Log(const Command& c) {
  LoggedCommand entry;
  entry.cdb = c.cdb;
  entry.cdbLength = c.cdbLength;
  entry.direction = c.direction == DataDirection::In    ? 0x08
                    : c.direction == DataDirection::Out ? 0x10
                                                        : 0;
  entry.length = c.length;
  entry.dataOut = c.parameterList && c.direction == DataDirection::Out ? c.data : nullptr;
  entry.checkCondition = c.check;
  entry.sense = c.sense;
  entry.blockWrite = c.blockWrite;
  entry.first = c.firstBlock;
  entry.blocks = c.blockCount;
  log_.Add(entry);
}

}  // namespace emu
