// The write check and the write process are not part of the engine yet.
// Until they are, the slots that lead to them answer as a drive that cannot
// do it: no buffer, and a refusal.
#include "engine/disc.h"
#include "engine/drive.h"

namespace zelk {

ICD* Drive::CreateDisc(uint32_t flags) {
  Ref<ICD> disc = MakeDisc(manager_.get(), device());
  if ((flags & kCreateDiscNoAttach) == kCreateDiscNoAttach)
    return disc.detach();
  if (disc->Attach() || (flags & kCreateDiscKeepUnattached))
    return disc.detach();
  return nullptr;
}

bool Drive::CanCDBeWritten(ICD*, const WriteSettings*, uint32_t) {
  return false;
}

bool Drive::WriteCD(ICD*, const WriteSettings*) {
  return false;
}

bool Drive::WritePart(uint32_t*, IBuffer*) {
  return false;
}

IBuffer* Drive::CreateWriteBuffer(uint32_t, uint32_t) {
  return nullptr;
}

}  // namespace zelk
