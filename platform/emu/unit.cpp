#include "platform/emu/unit.h"

#include <algorithm>
#include <fstream>

#include "platform/emu/bytes.h"
#include "platform/emu/dialects.h"
#include "platform/emu/image_files.h"
#include "platform/emu/mmc_core.h"

namespace emu {

namespace {

constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kRequestSense = 0x03;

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
  if (!config_.image.empty())
    log_.Open(config_.image + ".log");
  LoadMedium(config_.medium);
  buffer_.SetSpeed(pages_.writeKbps() * 1000u);
}

Unit::~Unit() {
  SaveImage();
}

void Unit::LoadMedium(const MediumSpec& spec) {
  simulation_.reset();
  const uint32_t blockLength = write_.blockLength;
  write_ = WriteState{};
  write_.blockLength = blockLength;
  hasMedium_ = spec.kind != MediumKind::None;
  // A saved disc keeps its own image; any other disc goes where the unit's
  // image goes.
  const std::string base =
      spec.kind == MediumKind::Saved && !spec.savedImage.empty() ? spec.savedImage : config_.image;
  imageBase_ = base;
  if (!base.empty())
    store_.Open(base + ".bin");
  if (spec.kind == MediumKind::Saved || spec.kind == MediumKind::Kept) {
    auto saved = base.empty() ? std::nullopt : LoadMediumState(base + ".state");
    if (saved) {
      disc_ = std::move(*saved);
      return;
    }
    if (spec.kind == MediumKind::Saved) {
      findings_.push_back("no saved disc at " + base + ".state");
      hasMedium_ = false;
      disc_ = Medium::Blank(MediumKind::BlankCdr74, std::nullopt);
      return;
    }
  }
  disc_ = Medium::Blank(spec.kind, spec.leadIn);
  store_.Truncate(kStoreOrigin);
}

bool Unit::SaveImage() {
  if (imageBase_.empty() || !hasMedium_)
    return true;
  // The blocks go into the file before the state that describes them.
  if (!store_.Flush())
    return false;
  return SaveMediumState(disc_, imageBase_ + ".state") &&
         WriteCueSheet(disc_, imageBase_ + ".cue", BaseName(imageBase_) + ".bin");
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
  SaveImage();
}

void Unit::CloseTray() {
  if (!trayOpen_)
    return;
  trayOpen_ = false;
  if (hasMedium_)
    unitAttention_ = sense::kMediumChanged;
}

void Unit::Insert(const MediumSpec& spec) {
  SaveImage();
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
  std::ofstream file(imageBase_ + ".subq", std::ios::app);
  file << report;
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
  for (auto& dialect : dialects_) {
    if (dialect->Execute(*this, c))
      return;
  }
  Fail(c, sense::kInvalidOpcode);
}

void Unit::Execute(Command& c) {
  c.check = false;
  c.sense = sense::kNone;
  c.information.reset();
  c.transferred = 0;
  c.pendingPolls = 0;
  c.pendingForever = false;
  c.parameterList = c.blockWrite = false;
  bool answered = false;
  ApplyFaults(c, answered);
  if (!answered)
    Dispatch(c);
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
