/*
 * Drives the process-wide manager through its two exported functions and checks who keeps it
 * alive. Creation hands out a counted reference to the current manager, making one if there is
 * none, and a debug sink holds a further reference. The manager therefore outlives its clients
 * until ZELK_Cleanup is called or another event sink takes the debug sink's place. Its temporary
 * file comes and goes with it, which the tests watch in a private TMPDIR. The last tests cover
 * message texts, message kinds and string conversion.
 */
#include "engine/core/manager.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/engine/core/core_fakes.h"

// C linkage leaves parameter types out of the symbol name, so a declaration that drifts from the
// definition could still link. Change both together.
extern "C" bool ZELK_CreateManager(int32_t id, void** out);
extern "C" void ZELK_Cleanup();

namespace zelk {
namespace {

using testing::RecordingSink;

// Each test starts without a manager and with a private temporary folder.
class ManagerTest : public ::testing::Test {
 protected:
  // Cleanup comes first, so that a manager left by an earlier test goes before TMPDIR changes. The
  // next one created then puts its file in the new folder.
  void SetUp() override {
    ZELK_Cleanup();
    // mkdtemp writes the final name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/zelk-manager-test-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The value is copied because setenv may invalidate the pointer from getenv. The flag tells an
    // unset variable from an empty one.
    const char* old = std::getenv("TMPDIR");
    if (old)
      old_tmpdir_ = old;
    had_tmpdir_ = old != nullptr;
    setenv("TMPDIR", dir_.c_str(), 1);
  }
  // The manager goes first, while the folder holding its file still exists.
  void TearDown() override {
    ZELK_Cleanup();
    if (had_tmpdir_)
      setenv("TMPDIR", old_tmpdir_.c_str(), 1);
    else
      unsetenv("TMPDIR");
    std::filesystem::remove_all(dir_);
  }

  Ref<IManager> Create() {
    Ref<IManager> m;
    EXPECT_TRUE(ZELK_CreateManager(kIdManager, m.put_void()));
    return m;
  }
  size_t FilesInTempDir() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir_))
      ++n;
    return n;
  }

  std::string dir_;
  std::string old_tmpdir_;
  bool had_tmpdir_ = false;
};

// Two references exist after creation, the client's and the debug sink's, so the probing AddRef
// returns 3 and its Release 2.
TEST_F(ManagerTest, FirstCreationHoldsClientDebugSinkAndNewReference) {
  Ref<IManager> m = Create();
  ASSERT_TRUE(m);
  EXPECT_EQ(m->AddRef(), 3);
  EXPECT_EQ(m->Release(), 2);
  EXPECT_EQ(CurrentManager().get(), static_cast<Manager*>(m.get()));
}

TEST_F(ManagerTest, ThreeFacesShareOneCount) {
  Ref<IMessageSource> source;
  ASSERT_TRUE(ZELK_CreateManager(kIdMessageSource, source.put_void()));
  Ref<IMessageHub> hub = source.query<IMessageHub>(kIdMessageHub);
  Ref<IManager> manager = hub.query<IManager>(kIdMain);
  ASSERT_TRUE(hub && manager);
  // This query's temporary reference is gone at the end of the statement, so it does not show in
  // the count below.
  EXPECT_EQ(source.query<IManager>(kIdManager).get(), manager.get());
  // The faces are separate bases of Manager and may have different addresses, so the comparison
  // goes through the concrete type.
  EXPECT_EQ(static_cast<IMessageSource*>(static_cast<Manager*>(manager.get())), source.get());
  // Client's three references plus the debug sink's.
  EXPECT_EQ(hub->AddRef(), 5);
  EXPECT_EQ(source->Release(), 4);

  for (int32_t id : std::initializer_list<int32_t>{kIdEventSink, kIdRecorder, kIdString,
                                                   kIdValueBag, 13, -1, 10000}) {
    // Starts as a non-null pointer, so a null afterwards proves that the failed query cleared it.
    void* out = &out;
    EXPECT_FALSE(manager->QueryInterface(id, &out)) << id;
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_FALSE(manager->QueryInterface(kIdManager, nullptr));
}

// An id the manager does not answer must also undo the creation: no current manager and no
// temporary file remain.
TEST_F(ManagerTest, FailedCreationOnFreshProcessLeavesNothing) {
  void* out = &out;
  EXPECT_FALSE(ZELK_CreateManager(kIdRecorder, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_FALSE(CurrentManager());
  EXPECT_EQ(FilesInTempDir(), 0u);
  EXPECT_FALSE(ZELK_CreateManager(kIdManager, nullptr));
  EXPECT_FALSE(CurrentManager());
}

TEST_F(ManagerTest, LaterCreationsNeverTakeAwayOtherHoldersReferences) {
  Ref<IManager> first = Create();
  // AddRef returns the count including the probe, so subtracting one gives the references held
  // before it.
  const int32_t held = first->AddRef() - 1;
  first->Release();

  void* out = &out;
  EXPECT_FALSE(ZELK_CreateManager(kIdRecorder, &out));
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(CurrentManager().get(), static_cast<Manager*>(first.get()));

  Ref<IManager> second = Create();
  EXPECT_EQ(second.get(), first.get());
  // With 2 held at first, the second client makes 3 and this probe 4, which is held + 2. A
  // reference lost in the failed creation would make it 3.
  EXPECT_EQ(first->AddRef(), held + 2);
  first->Release();
}

TEST_F(ManagerTest, DebugSinkKeepsManagerUntilCleanup) {
  // Drops the client's reference at once; the debug sink's alone keeps the manager current.
  Create().reset();
  ASSERT_TRUE(CurrentManager());
  ZELK_Cleanup();
  EXPECT_FALSE(CurrentManager());
  ZELK_Cleanup();
  EXPECT_EQ(FilesInTempDir(), 0u);
}

TEST_F(ManagerTest, LastClientReleaseDestroysAndNextCreationStartsAfresh) {
  Ref<IManager> m = Create();
  const std::string first_temp = CurrentManager()->OwnTempFile();
  Ref<RecordingSink> sink = adopt(new RecordingSink);
  // Replacing the debug sink drops its reference to the manager, which leaves the client's as the
  // last.
  m->SetEventSink(sink.get(), nullptr);
  // detach gives up ownership without releasing, so this Release is the one that counts and m does
  // not release again.
  EXPECT_EQ(m.detach()->Release(), 0);
  EXPECT_FALSE(CurrentManager());
  EXPECT_FALSE(std::filesystem::exists(first_temp));
  // The sink went with the manager.
  EXPECT_EQ(sink->AddRef(), 2);
  sink->Release();

  Ref<IManager> again = Create();
  ASSERT_TRUE(again);
  EXPECT_NE(CurrentManager()->OwnTempFile(), first_temp);
}

TEST_F(ManagerTest, OwnTemporaryFileIsPrivateAndGoesAtTeardown) {
  Ref<IManager> m = Create();
  const std::string path = CurrentManager()->OwnTempFile();
  // rfind with position 0 matches only at the start, so this is a prefix test.
  ASSERT_EQ(path.rfind(dir_ + "/ZELK", 0), 0u) << path;
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  m.reset();
  // Releasing the client is not enough here, as the debug sink still holds the manager and its
  // file.
  ZELK_Cleanup();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A TMPDIR that does not exist costs the manager its file, not its creation; the path is then
// empty.
TEST_F(ManagerTest, NoTemporaryFolderMeansNoTemporaryFile) {
  setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
  Ref<IManager> m = Create();
  ASSERT_TRUE(m);
  EXPECT_EQ(CurrentManager()->OwnTempFile(), "");
}

// Like a driver handle: holds the manager and lets go of it while the manager
// tears down.
class ManagerHoldingSink final : public Object<IEventSink, kIdEventSink> {
 public:
  // share adds a reference of its own, where adopt would take over the caller's.
  explicit ManagerHoldingSink(IManager* m) : manager_(share(m)) {}
  bool OnMessage(IRecorder*, Operation, Phase, int32_t, IValueBag*) override { return true; }
  bool OnProgress(IRecorder*, ProgressKind, int32_t) override { return true; }
  bool OnBuffer(IRecorder*, int32_t, int32_t) override { return true; }
  bool IsAborted(IRecorder*, ProgressKind) override { return false; }

 private:
  Ref<IManager> manager_;
};

// Manager and sink hold each other, so no client release can end them. Cleanup has to break the
// cycle, and the sink's release then arrives in the middle of the teardown.
TEST_F(ManagerTest, ReleasesDuringTeardownDoNotTearDownAgain) {
  Ref<IManager> m = Create();
  Ref<IEventSink> sink = adopt<IEventSink>(new ManagerHoldingSink(m.get()));
  m->SetEventSink(sink.get(), nullptr);
  sink.reset();
  // The client's reference and the sink's: dropping the client's leaves one.
  EXPECT_EQ(m.detach()->Release(), 1);
  ASSERT_TRUE(CurrentManager());
  ZELK_Cleanup();
  EXPECT_FALSE(CurrentManager());
}

TEST_F(ManagerTest, MessageTextOperations) {
  Ref<IManager> m = Create();
  Ref<IString> text = adopt(m->GetMessageText(-24));
  EXPECT_STREQ(text->GetText(), "Buffer has to hold at least %d_BLOCKS% blocks");

  Ref<IValueBag> bag = adopt(static_cast<Manager*>(m.get())->CreateParams());
  bag->SetValue("%_BLOCKS%", 40, kValueInt);
  bag->SetValue("BLOCKS", 40, kValueInt);
  // The temporary string lives until the comparison is done, so its text pointer stays valid that
  // long.
  EXPECT_STREQ(adopt(m->FormatMessageText(-24, bag.get()))->GetText(),
               "Buffer has to hold at least 40 blocks");
  // Without a bag the placeholder stays in the text as it stands.
  EXPECT_STREQ(adopt(m->FormatMessageText(-24, nullptr))->GetText(), text->GetText());

  // The literal is split because a hex escape takes every hex digit after it: the c of "cke" would
  // join \xB6. The 03 in the placeholder pads 40 to 040.
  Ref<IString> translated =
      adopt(m->CreateString("Puffer: %03d_BLOCKS% Bl\xC3\xB6"
                            "cke"));
  Ref<IString> filled = adopt(m->FormatParamText(translated.get(), bag.get()));
  EXPECT_STREQ(filled->GetText(),
               "Puffer: 040 Bl\xC3\xB6"
               "cke");
  EXPECT_EQ(std::u16string(filled->GetTextW()), u"Puffer: 040 Bl\u00F6cke");
  EXPECT_EQ(m->FormatParamText(nullptr, bag.get()), nullptr);

  EXPECT_TRUE(m->IsErrorMessage(-57));
  EXPECT_TRUE(m->IsErrorMessage(-1));
  EXPECT_FALSE(m->IsErrorMessage(0));
  EXPECT_TRUE(m->IsWarningMessage(42));
  EXPECT_FALSE(m->IsWarningMessage(37));
  EXPECT_TRUE(m->IsInfoMessage(37));
  EXPECT_EQ(m->GetMessageKind(67), MessageKind::FrequentDebug);
}

TEST_F(ManagerTest, CodesOutsideTheTableAreSafe) {
  Ref<IManager> m = Create();
  // The values lie just outside the table, which runs from -57 to 68, and at the ends of int32_t.
  // Text is then empty but not null, and the sign alone picks Error or Debug.
  for (int32_t code : {-58, INT32_MIN, 69, INT32_MAX}) {
    EXPECT_STREQ(adopt(m->GetMessageText(code))->GetText(), "");
    EXPECT_STREQ(adopt(m->FormatMessageText(code, nullptr))->GetText(), "");
    EXPECT_EQ(m->IsErrorMessage(code), code < 0);
    EXPECT_EQ(m->GetMessageKind(code), code < 0 ? MessageKind::Error : MessageKind::Debug);
    EXPECT_FALSE(m->IsWarningMessage(code));
    EXPECT_FALSE(m->IsInfoMessage(code));
  }
}

TEST_F(ManagerTest, StringFactories) {
  Ref<IManager> m = Create();
  // An empty text still gives a string object; a null pointer, tried at the end, gives null.
  Ref<IString> empty = adopt(m->CreateString(""));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetLength(), 0u);
  EXPECT_STREQ(empty->GetText(), "");
  EXPECT_EQ(empty->GetTextW()[0], u'\0');
  EXPECT_STREQ(adopt(m->CreateStringW(u"Tr\u00E4ck"))->GetText(),
               "Tr\xC3\xA4"
               "ck");
  EXPECT_EQ(m->CreateString(nullptr), nullptr);
  EXPECT_EQ(m->CreateStringW(nullptr), nullptr);
}

}  // namespace
}  // namespace zelk
