// The layer's entry points, found by name by the engine's transport.
#include "platform/aspi.h"
#include "platform/aspi_sg/sg_layer.h"

namespace {

aspi_sg::SgLayer& Layer() {
  // Ends when the library is unloaded, joining the unit workers.
  static aspi_sg::SgLayer layer(aspi_sg::RealSgSystem());
  return layer;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32SupportInfo() {
  return Layer().GetSupportInfo();
}

extern "C" __attribute__((visibility("default"))) uint32_t SendASPI32Command(void* srb) {
  return Layer().SendCommand(srb);
}

extern "C" __attribute__((visibility("default"))) const char* GetASPI32LayerDescription() {
  return Layer().GetDescription();
}

extern "C" __attribute__((visibility("default"))) uint32_t GetASPI32BusyReason(uint8_t hostAdapter,
                                                                               uint8_t target,
                                                                               char* text,
                                                                               uint32_t size) {
  return aspi::CopyReason(Layer().GetFailureReason(hostAdapter, target), text, size);
}
