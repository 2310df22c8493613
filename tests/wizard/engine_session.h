// The real engine manager for the tests of stream chains: created as the
// wizard creates it and handed to the wizard for the test's duration.
#pragma once

#include <cstdint>

#include "wizard/engine_manager.h"
#include "zelk/imanager.h"

extern "C" bool ZELK_CreateManager(int32_t id, void** out);

namespace tesmond::testkit {

class EngineSession {
 public:
  EngineSession() {
    if (!ZELK_CreateManager(zelk::kIdManager, manager_.put_void()))
      return;
    // The manager may outlive an earlier test; its errors are not this one's.
    manager_->ClearLastError(nullptr);
    SetManager(manager_.get());
  }
  ~EngineSession() { SetManager(nullptr); }
  EngineSession(const EngineSession&) = delete;
  EngineSession& operator=(const EngineSession&) = delete;

  zelk::IManager* manager() const { return manager_.get(); }

 private:
  zelk::Ref<zelk::IManager> manager_;
};

// Everything an engine data stream delivers, in calls of `chunk` bytes.
inline std::vector<uint8_t> ReadEngineStream(zelk::IDataStream* stream, uint32_t chunk = 60000) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> buf(chunk);
  while (!stream->IsEOF() && !stream->HasError()) {
    const uint32_t got = stream->ReadSome(buf.data(), chunk);
    if (got == 0)
      break;
    out.insert(out.end(), buf.begin(), buf.begin() + got);
  }
  return out;
}

}  // namespace tesmond::testkit
