#pragma once

// What a driver entry test stands on: the device bench (scripted ASPI layer,
// fake clock, private folder), the live engine manager for text objects, and
// a message source that keeps every report the entries post.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/manager.h"
#include "engine/core/value_bag.h"
#include "engine/drivers/driver_handle.h"
#include "tests/devlib/device_test_bench.h"
#include "zelk/object_impl.h"

namespace drivers_test {

struct Posted {
  zelk::Operation op;
  zelk::Phase phase;
  int32_t code;
  std::string message;  // the MESSAGE text of a debug report
  bool hasCount;        // "%_COUNT%" of the tray lock reports
  int32_t count;
  int32_t bagSize;
};

inline bool IsLocation(const Posted& p) {
  return p.code == 59 && p.message.find('@') != std::string::npos && p.message.ends_with(":\n") &&
         p.message.find('\n') == p.message.size() - 1;
}

class RecordingSource final : public zelk::Object<zelk::IMessageSource, zelk::kIdMessageSource> {
 public:
  void SetKindFiltered(zelk::MessageKind, bool) override {}
  bool IsKindFiltered(zelk::MessageKind) override { return false; }
  bool IsMessageFiltered(int32_t code) override { return filtered.count(code) != 0; }
  void ReportMessage(zelk::Operation op, zelk::Phase phase, int32_t code,
                     zelk::IValueBag* params) override {
    Posted p{op, phase, code, {}, false, 0, 0};
    if (params) {
      p.bagSize = params->GetCount();
      for (int32_t i = 0; i < params->GetCount(); ++i) {
        const std::string name = params->GetName(i)->GetText();
        if (name == "MESSAGE" && params->GetType(i) == zelk::kValueObject) {
          auto* object = reinterpret_cast<zelk::IObject*>(params->GetValue(i));
          zelk::Ref<zelk::IString> text =
              zelk::share(object).template query<zelk::IString>(zelk::kIdString);
          if (text)
            p.message = text->GetText();
        }
        if (name == "%_COUNT%" && params->GetType(i) == zelk::kValueInt) {
          p.hasCount = true;
          p.count = static_cast<int32_t>(params->GetValue(i));
        }
      }
    }
    posted.push_back(p);
  }
  void ReportProgress(zelk::ProgressKind, int32_t) override {}
  void ReportBuffer(int32_t, int32_t) override {}
  bool QueryAbort(zelk::ProgressKind) override { return false; }
  zelk::IValueBag* CreateParams() override { return zelk::MakeValueBag().detach(); }

  std::vector<Posted> Take() { return std::exchange(posted, {}); }

  std::set<int32_t> filtered;
  std::vector<Posted> posted;
};

// The manager's count as it stands, read without changing it.
inline int32_t RefCount(zelk::IManager* manager) {
  manager->AddRef();
  return manager->Release();
}

class DriverBench : public devlib_test::DeviceBench {
 protected:
  DriverBench() {
    // Devices that Open builds read their settings from the default store.
    setenv("VELMORIA_CONFIG_DIR", (folder_ + "/settings").c_str(), 1);
    zelk::CreateManager(zelk::kIdManager, manager.put_void());
    source = zelk::adopt(new RecordingSource);
  }
  ~DriverBench() override {
    handle.reset();
    manager.reset();
    zelk::CleanupManager();
    unsetenv("VELMORIA_CONFIG_DIR");
  }

  // A handle on an opened device of class Device (target 1) answering
  // INQUIRY with `inquiry`, reporting through `source`.
  template <class Device>
  void MakeHandle(const devlib_test::Bytes& inquiry,
                  const drivers::DriverDescriptor* descriptor = nullptr) {
    handle = std::make_unique<drivers::DriverHandle>();
    auto device = std::make_unique<Device>(manager_);
    ASSERT_TRUE(Open(*device, inquiry));
    handle->device = std::move(device);
    handle->transport = std::make_unique<zelk::AspiTransport>(0, 1, 0);
    handle->manager = manager;
    handle->messageSource = source.get();
    handle->descriptor = descriptor;
  }

  zelk::Ref<zelk::IManager> manager;
  zelk::Ref<RecordingSource> source;
  std::unique_ptr<drivers::DriverHandle> handle;
};

}  // namespace drivers_test
