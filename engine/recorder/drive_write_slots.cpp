// The disc the recorder models, and the slots that check and write it. The
// write slots run one WriteProcess each; only the kept buffer lives on in the
// drive between them.
#include "engine/disc/disc.h"
#include "engine/recorder/drive.h"
#include "engine/write/write_check.h"
#include "engine/write/write_process.h"

namespace zelk {

ICD* Drive::CreateDisc(uint32_t flags) {
  Ref<ICD> disc = MakeDisc(manager_.get(), device());
  if ((flags & kCreateDiscNoAttach) == kCreateDiscNoAttach)
    return disc.detach();
  if (disc->Attach() || (flags & kCreateDiscKeepUnattached))
    return disc.detach();
  return nullptr;
}

bool Drive::CanCDBeWritten(ICD* cd, const WriteSettings* settings, uint32_t checkFlags) {
  return CheckDiscCanBeWritten(source(), descriptor_, handle_, cd, settings, checkFlags);
}

bool Drive::WriteCD(ICD* cd, const WriteSettings* settings) {
  return WriteProcess(source(), descriptor_, handle_, cachedBuffer_).WriteCD(cd, settings);
}

// Outside a WriteCD there is no total to measure progress against: blocks go
// out and are reported, the progress percentage is not.
bool Drive::WritePart(uint32_t* writeAddress, IBuffer* buffer) {
  return WriteProcess(source(), descriptor_, handle_, cachedBuffer_)
      .WritePart(writeAddress, buffer);
}

// A buffer reports through the drive and holds it; outside a write the drive
// keeps none in turn, or the two would hold each other for ever.
IBuffer* Drive::CreateWriteBuffer(uint32_t bufferBytes, uint32_t blockSize) {
  Ref<IBuffer> notKept;
  return WriteProcess(source(), descriptor_, handle_, notKept)
      .CreateWriteBuffer(bufferBytes, blockSize)
      .detach();
}

}  // namespace zelk
