// The sink a new manager starts with: it writes every report's text to the
// debug output, which is stderr when ZELK_DEBUG_OUTPUT is set and nowhere
// otherwise.
#pragma once

#include "zelk/imanager.h"
#include "zelk/object_impl.h"

namespace zelk {

class DebugEventSink final : public Object<IEventSink, kIdEventSink> {
 public:
  // Holds a reference on the manager until it is released.
  explicit DebugEventSink(IManager* manager);

  bool OnMessage(IRecorder* recorder, Operation op, Phase phase, int32_t code,
                 IValueBag* params) override;
  bool OnProgress(IRecorder* recorder, ProgressKind kind, int32_t value) override;
  bool OnBuffer(IRecorder* recorder, int32_t kind, int32_t value) override;
  bool IsAborted(IRecorder* recorder, ProgressKind kind) override;

 private:
  Ref<IManager> manager_;
  Ref<IString> last_error_name_;
};

}  // namespace zelk
