// Loads the engine library by name at run time, as the wizard does.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "zelk/imanager.h"

namespace zelk {
namespace {

class ExportsDlopenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = dlopen(kPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle_, nullptr) << dlerror();
  }
  void TearDown() override {
    if (handle_) {
      EXPECT_EQ(dlclose(handle_), 0);
    }
  }

  const std::string kPath = VELMORIA_BIN_DIR "/libzelk.so";
  void* handle_ = nullptr;
};

TEST_F(ExportsDlopenTest, CreatesManagerFormatsAMessageAndReleasesIt) {
  auto create = reinterpret_cast<ZelkCreateManagerFn>(dlsym(handle_, "ZELK_CreateManager"));
  auto cleanup = reinterpret_cast<ZelkCleanupFn>(dlsym(handle_, "ZELK_Cleanup"));
  ASSERT_NE(create, nullptr);
  ASSERT_NE(cleanup, nullptr);

  IManager* raw = nullptr;
  ASSERT_TRUE(create(kIdManager, reinterpret_cast<void**>(&raw)));
  Ref<IManager> manager = adopt(raw);
  Ref<IMessageSource> source = manager.query<IMessageSource>(kIdMessageSource);
  ASSERT_TRUE(source);
  Ref<IValueBag> params = adopt(source->CreateParams());
  ASSERT_TRUE(params);
  params->SetValue("%_TRACK%", 10, kValueInt);
  Ref<IString> text = adopt(manager->FormatMessageText(18, params.get()));
  ASSERT_TRUE(text);
  EXPECT_STREQ(text->GetText(), "Track 0ah: TrackInformation not found");
  EXPECT_EQ(std::u16string(text->GetTextW()), u"Track 0ah: TrackInformation not found");

  void* out = &out;
  EXPECT_FALSE(create(kIdRecorder, &out));
  EXPECT_EQ(out, nullptr);

  text.reset();
  params.reset();
  source.reset();
  manager.reset();
  cleanup();
  cleanup();
}

// Only the two exports are visible; the engine's own names stay inside.
TEST_F(ExportsDlopenTest, ExportsNothingElse) {
  EXPECT_EQ(dlsym(handle_, "_ZN4zelk13CreateManagerEiPPv"), nullptr);
  EXPECT_EQ(dlsym(handle_, "_ZN4zelk14CleanupManagerEv"), nullptr);
}

// A client that never calls ZELK_Cleanup: when the library goes, at unload or
// at process exit, the manager is torn down and its temporary file removed.
TEST_F(ExportsDlopenTest, ExitWithoutCleanupTearsDown) {
  char dir[] = "/tmp/zelk-unload-test-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  auto create = reinterpret_cast<ZelkCreateManagerFn>(dlsym(handle_, "ZELK_CreateManager"));
  ASSERT_NE(create, nullptr);
  EXPECT_EXIT(
      {
        setenv("TMPDIR", dir, 1);
        void* manager = nullptr;
        if (!create(kIdManager, &manager))
          std::_Exit(2);
        static_cast<IManager*>(manager)->Release();
        if (std::filesystem::is_empty(dir))
          std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::is_empty(dir));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace zelk
