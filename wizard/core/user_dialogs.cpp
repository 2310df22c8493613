#include "wizard/core/user_dialogs.h"

#include "wizard/debug_output.h"

namespace tesmond {
namespace {

class NoPleaseWait final : public IPleaseWait {
 public:
  bool IsCancelled() override { return false; }
  // No window to keep drawing: the work runs on the caller's thread.
  void RunOnWorker(const std::function<void()>& work) override { work(); }
};

}  // namespace

void SilentDialogs::ShowMessage(const std::string& caption, const std::string& text, MessageIcon) {
  // Nobody to show it to: whoever watches the debug output still learns it.
  WriteDebugOutput((caption + ": " + text + "\n").c_str());
}

std::unique_ptr<IPleaseWait> SilentDialogs::OpenPleaseWait(const std::string&, uint32_t, bool) {
  return std::make_unique<NoPleaseWait>();
}

}  // namespace tesmond
