/*
 * Routes the recorder operations of one class to shared page-05 bodies, in place of the vendor
 * commands its base would send. Settings and the track page go out first, blocks follow through
 * Write_1, then Flush ends the track and Fixation closes the session. PrepareDAO and EndDAO
 * bracket a disc-at-once session instead.
 */
#include "engine/devlib/models/jvc_teac/jvc_teac_classes.h"
#include "engine/devlib/models/page5/page5_bodies.h"
#include "engine/devlib/models/shared_bodies.h"

namespace devlib {
namespace {

constexpr std::string_view kName = "Dev_TEAC56S";

}  // namespace

// The lookup returns null for a name without a row and is dereferenced unchecked, so the table
// must keep a row spelled exactly like this.
Dev_TEAC56S::Dev_TEAC56S(zelk::AspiManager& manager)
    : Dev_TEAC(manager, *FindJvcTeacModel("Dev_TEAC56S")) {}

uint16_t Dev_TEAC56S::ReadConfig(int, CwConfig& config) {
  return ReadConfigBehindDescriptor(*this, rememberedPause_, config, kName);
}

uint16_t Dev_TEAC56S::SetConfig(const CwConfig& config, int) {
  return SendConfigBehindDescriptor(*this, rememberedPause_, config, kName);
}

int32_t Dev_TEAC56S::FirstWriteAdress(uint8_t, uint8_t, uint32_t, uint8_t) {
  return NextWritableAddressInSession(*this, TrackCounter(), RememberedAddress());
}

uint16_t Dev_TEAC56S::WriteTrack(uint8_t kind, uint8_t mode, uint8_t track, uint8_t, uint8_t,
                                 uint32_t, int32_t, uint8_t) {
  return SendTrackPageBehindDescriptor(*this, kind, mode, track, kName);
}

uint16_t Dev_TEAC56S::Write_1(uint32_t lba, uint32_t count, uint8_t, uint16_t blockSize) {
  // Tested ahead of the resend loop, so a run refused here sends no block to the unit.
  if (SimulationUnconfirmed())
    return kStatusFailed;
  // The unit is still writing its buffer and has not taken these blocks; they
  // go to it again, for a bounded time.
  return SendRunResendingWhileBusy(*this,
                                   [&] { return WriteBlocksOnce(*this, lba, count, blockSize); });
}

uint16_t Dev_TEAC56S::Flush(uint8_t, uint8_t, uint8_t, uint32_t, uint8_t, uint8_t) {
  return SynchronizeCache(*this);
}

uint16_t Dev_TEAC56S::Fixation(uint8_t, uint8_t, int32_t, int32_t track) {
  // The cast keeps only the low byte: track 257 would be passed on as 1.
  return CloseSessionAndWait(*this, static_cast<uint8_t>(track));
}

bool Dev_TEAC56S::PrepareDAO(CwLayout& layout, uint8_t) {
  SessionAtOnceBody body;
  body.className = kName;
  body.longPage = true;
  return PrepareSessionAtOnce(*this, layout, body);
}

bool Dev_TEAC56S::EndDAO(CwLayout&) {
  return EndSessionAtOnce(*this);
}

uint32_t Dev_TEAC56S::GetFreeBlocks() {
  return FreeBlocksFromDiscInformation(*this);
}

}  // namespace devlib
