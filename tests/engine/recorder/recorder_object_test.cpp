// The recorder object over a descriptor of test entries: its three faces and
// their one count, the entries each slot calls with the drive's handle, what
// a descriptor without an entry answers, and the order of the teardown.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/manager.h"
#include "engine/recorder/drive.h"
#include "tests/engine/core/core_fakes.h"
#include "zelk/idisc.h"

namespace zelk {
namespace {

using drivers::DeviceInfoRecord;
using drivers::DriverDescriptor;
using drivers::DriverHandle;
using drivers::ReadBlocksRequest;
using drivers::WriterCapsRecord;

// What the test entries saw: the entry's number and the handle it was given.
struct EntryCall {
  // These numbers tie an expected call to the lambda that TestDescriptor installs: 1 is the close,
  // 24 the reset. They must agree with the numbers passed to Note.
  int entry;
  // Compared by address only. The close entry deletes the handle, so after a teardown this pointer
  // must not be dereferenced.
  DriverHandle* handle;
  // Lets a test compare the whole list of calls in one expectation, which checks number, order and
  // handle together.
  bool operator==(const EntryCall&) const = default;
};
// The entries are lambdas without captures, so what they see goes into globals. These outlive a
// test, and the fixture's constructor clears this one.
std::vector<EntryCall> g_calls;
// The answer the entries give. When it is false, the entries that return objects answer null
// instead of their sentinel.
bool g_result = true;
// Starts at a value that is neither 0 nor 1, the two arguments the lock test expects.
uint8_t g_lockArgument = 0xFF;
// Sentinels the object-returning entries hand back unchanged.
IModePage* const kModePage = reinterpret_cast<IModePage*>(uintptr_t{0x1000});
// The address belongs to no object, so code under test may pass it on and compare it but must not
// call through it.
IDiscContents* const kContents = reinterpret_cast<IDiscContents*>(uintptr_t{0x2000});

// Records the call before answering, so an entry that is told to fail still shows up in the list.
bool Note(int entry, DriverHandle* handle) {
  g_calls.push_back({entry, handle});
  return g_result;
}

DriverDescriptor TestDescriptor() {
  // Value initialization leaves the slots that are not assigned below empty.
  DriverDescriptor d{};
  // Ends the life of the handle that Make allocated. The call is noted first, while the handle
  // still exists.
  d.Close = [](DriverHandle* h) {
    Note(1, h);
    delete h;
  };
  d.GetWriterCaps = [](DriverHandle* h, WriterCapsRecord*) { return Note(2, h); };
  d.GetCapabilityFlag = [](DriverHandle* h, WriterCapsRecord*) { return Note(3, h); };
  d.GetDeviceInfo = [](DriverHandle* h, DeviceInfoRecord*) { return Note(4, h); };
  d.ReadDiscContents = [](DriverHandle* h) { return Note(15, h) ? kContents : nullptr; };
  d.ModeSense = [](DriverHandle* h, int32_t, int32_t) { return Note(17, h) ? kModePage : nullptr; };
  d.ModeSelect = [](DriverHandle* h, IModePage*) { return Note(18, h); };
  d.OpenTray = [](DriverHandle* h) { return Note(19, h); };
  d.CloseTray = [](DriverHandle* h) { return Note(20, h); };
  d.LockTray = [](DriverHandle* h, uint8_t lock) {
    g_lockArgument = lock;
    return Note(21, h);
  };
  d.ReadBlocks = [](DriverHandle* h, void*, uint32_t, const ReadBlocksRequest*, uint32_t*,
                    uint32_t*) { return Note(22, h); };
  d.ResetDevice = [](DriverHandle* h) { Note(24, h); };
  return d;
}

// The shape of the identity-only descriptor: open, close, identity, buffer
// and reset, nothing else.
DriverDescriptor IdentityOnlyDescriptor() {
  // Copying the entries from the full descriptor keeps their numbers the same in both, so
  // expectations read alike for either.
  const DriverDescriptor full = TestDescriptor();
  DriverDescriptor d{};
  d.Close = full.Close;
  d.GetDeviceInfo = full.GetDeviceInfo;
  d.ResetDevice = full.ResetDevice;
  return d;
}

// AddRef returns the count before it and Release the count after it, so the result is the count
// without the temporary reference. With 3 references, AddRef raises it to 4 and Release returns 3.
int32_t CountOf(IObject* object) {
  object->AddRef();
  return object->Release();
}

class RecorderObjectTest : public ::testing::Test {
 protected:
  RecorderObjectTest() {
    g_calls.clear();
    g_result = true;
    CreateManager(kIdManager, manager_.put_void());
    hub_ = manager_.query<IMessageHub>(kIdMessageHub);
    sink_ = adopt(new testing::RecordingSink);
    // All zero, so no message kind is filtered at the start and the tests see each report unless
    // they set a filter themselves.
    const uint8_t noFilters[kMessageKindCount] = {};
    manager_->SetEventSink(sink_.get(), noFilters);
  }
  // The fixture's own references go before the cleanup. Drives are locals of the test bodies and
  // are gone by then. A test that has already reset these members does no harm, since resetting an
  // empty reference does nothing.
  ~RecorderObjectTest() override {
    sink_.reset();
    hub_.reset();
    manager_.reset();
    CleanupManager();
  }

  // Each call overwrites handle_, so a test with two drives must save the first handle before
  // making the second. The handle passes to the drive and is freed by the descriptor's close
  // entry, which a descriptor given here therefore needs.
  Ref<Drive> Make(const DriverDescriptor& descriptor) {
    handle_ = new DriverHandle;
    return MakeDrive(manager_.get(), hub_.get(), descriptor, handle_);
  }

  Ref<IManager> manager_;
  Ref<IMessageHub> hub_;
  Ref<testing::RecordingSink> sink_;
  // Not owned. It keeps its value after the drive has gone, when it serves only for comparing
  // addresses.
  DriverHandle* handle_ = nullptr;
};

TEST_F(RecorderObjectTest, FacesAnswerTheirIdentifiersAndShareOneCount) {
  Ref<Drive> drive = Make(TestDescriptor());
  struct Case {
    int32_t id;
    void* face;
  };
  // A null face marks an identifier the drive must refuse, among them those of the manager and the
  // disc.
  const Case cases[] = {{kIdMain, drive->recorder()},
                        {kIdRecorder, drive->recorder()},
                        {kIdRecorder2, drive->recorder()},
                        {kIdDevice, drive->device()},
                        {kIdDevice2, drive->device()},
                        {kIdMessageSource, drive->source()},
                        {kIdManager, nullptr},
                        {kIdCD, nullptr},
                        {kIdDiscContents, nullptr},
                        {kIdMessageHub, nullptr}};
  for (const Case& c : cases) {
    // Starts as a non-null value, so a refused query passes only if it actually writes null.
    void* out = reinterpret_cast<void*>(uintptr_t{1});
    EXPECT_EQ(drive->QueryInterface(c.id, &out), c.face != nullptr) << c.id;
    EXPECT_EQ(out, c.face) << c.id;
    // The reference is given back through the recorder face whichever face was returned. This
    // works only because the faces share a count, and the count of 1 assumed below depends on it.
    if (out)
      static_cast<IRecorder*>(drive->recorder())->Release();
  }
  EXPECT_FALSE(drive->QueryInterface(kIdRecorder, nullptr));

  // Every face reaches the one count, and AddRef tells the count before it.
  IObject* faces[] = {drive->recorder(), drive->device(), drive->source()};
  // The one reference is the one held by drive. The three AddRef calls return 1, 2 and 3, leaving
  // 4, and the three Release calls then return 3, 2 and 1.
  int32_t count = 1;
  for (IObject* face : faces) {
    EXPECT_EQ(face->AddRef(), count);
    ++count;
  }
  for (IObject* face : faces)
    EXPECT_EQ(face->Release(), --count);
  // Queries and counting must not touch the unit, and no close may have run while drive still
  // holds its reference.
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(RecorderObjectTest, ConstructionLinksTheHandleToTheDrivesOwnCopy) {
  const int32_t before = CountOf(manager_.get());
  DriverDescriptor original = TestDescriptor();
  std::snprintf(original.name.data(), original.name.size(), "TEST-DRV");
  Ref<Drive> drive = Make(original);
  // The handle must point into the drive, not at the caller's descriptor. Other tests pass a
  // temporary to Make, which is destroyed as soon as that statement ends.
  EXPECT_EQ(handle_->descriptor, &drive->descriptor());
  EXPECT_NE(handle_->descriptor, &original);
  EXPECT_STREQ(handle_->descriptor->name.data(), "TEST-DRV");
  EXPECT_EQ(handle_->messageSource, drive->source());
  EXPECT_EQ(drive->handle(), handle_);
  // One reference for the manager and one for its hub, the same object.
  EXPECT_EQ(CountOf(manager_.get()), before + 2);
  drive.reset();
  EXPECT_EQ(CountOf(manager_.get()), before);
}

TEST_F(RecorderObjectTest, EachSlotCallsItsEntryWithTheHandleAndPassesTheResultOn) {
  Ref<Drive> drive = Make(TestDescriptor());
  IRecorder* recorder = drive->recorder();
  IDevice* device = drive->device();
  DeviceInfoRecord info{};
  WriterCapsRecord caps{};
  ReadBlocksRequest request{};
  uint32_t bytes = 0;
  uint32_t perSector = 0;
  struct Case {
    const char* slot;
    int entry;
    // Reduces each slot to success or failure. Slots that return an object compare it with the
    // sentinel, so a null answer counts as false.
    std::function<bool()> call;
  };
  const std::vector<Case> cases = {
      {"GetDeviceInfo", 4, [&] { return recorder->GetDeviceInfo(&info); }},
      {"IDevice GetDeviceInfo", 4, [&] { return device->GetDeviceInfo(&info); }},
      {"GetCapabilityFlag", 3, [&] { return recorder->GetCapabilityFlag(&caps); }},
      {"OpenTray", 19, [&] { return recorder->OpenTray(); }},
      {"CloseTray", 20, [&] { return device->CloseTray(); }},
      {"LockTray", 21, [&] { return recorder->LockTray(true); }},
      {"GetWriterCaps", 2, [&] { return recorder->GetWriterCaps(&caps); }},
      {"ModeSense", 17, [&] { return device->ModeSense(0x2A, 0) == kModePage; }},
      {"ModeSelect", 18, [&] { return device->ModeSelect(kModePage); }},
      {"ReadDiscContents", 15, [&] { return device->ReadDiscContents() == kContents; }},
      {"ReadBlocks", 22,
       [&] { return device->ReadBlocks(nullptr, 0, &request, &bytes, &perSector); }},
  };
  // Both answers are tried, so a slot that ignored its entry's result and returned a constant
  // would fail in one of the two rounds.
  for (const bool result : {true, false}) {
    g_result = result;
    for (const Case& c : cases) {
      // Clearing before each case makes the comparison below demand exactly one call, with no
      // extra entries touched.
      g_calls.clear();
      EXPECT_EQ(c.call(), result) << c.slot;
      EXPECT_EQ(g_calls, (std::vector<EntryCall>{{c.entry, handle_}})) << c.slot;
    }
  }
  g_calls.clear();
  // Kept out of the table because this slot has no result to pass on.
  recorder->ResetDevice();
  EXPECT_EQ(g_calls, (std::vector<EntryCall>{{24, handle_}}));
  recorder->LockTray(false);
  EXPECT_EQ(g_lockArgument, 0);
  recorder->LockTray(true);
  EXPECT_EQ(g_lockArgument, 1);
}

TEST_F(RecorderObjectTest, SlotsWithoutAnEntryFailWithoutCallingAnything) {
  Ref<Drive> drive = Make(IdentityOnlyDescriptor());
  IRecorder* recorder = drive->recorder();
  IDevice* device = drive->device();
  WriterCapsRecord caps{};
  ReadBlocksRequest request{};
  uint32_t bytes = 0;
  uint32_t perSector = 0;
  // g_result is still true here, so a failure can come only from the empty slot and not from an
  // entry that answered false.
  EXPECT_FALSE(recorder->GetWriterCaps(&caps));
  EXPECT_FALSE(recorder->GetCapabilityFlag(&caps));
  EXPECT_FALSE(recorder->OpenTray());
  EXPECT_FALSE(recorder->CloseTray());
  EXPECT_FALSE(recorder->LockTray(true));
  EXPECT_EQ(device->ModeSense(0x2A, 0), nullptr);
  EXPECT_FALSE(device->ModeSelect(kModePage));
  EXPECT_EQ(device->ReadDiscContents(), nullptr);
  EXPECT_FALSE(device->ReadBlocks(nullptr, 0, &request, &bytes, &perSector));
  EXPECT_TRUE(g_calls.empty());
  DeviceInfoRecord info{};
  // The one slot tested here that does have an entry shows that the drive itself works with so
  // sparse a descriptor.
  EXPECT_TRUE(recorder->GetDeviceInfo(&info));
  EXPECT_EQ(g_calls.size(), 1u);
}

// The disc object reads the medium through entry 15; here the unit answers
// with no contents, as a drive without a disc does.
TEST_F(RecorderObjectTest, CreateDiscAttachesUnlessAskedForABareDisc) {
  Ref<Drive> drive = Make(TestDescriptor());
  g_result = false;
  // With this flag the medium is not consulted at all, so the failing entry cannot matter and no
  // call is recorded.
  Ref<ICD> bare = adopt(drive->recorder()->CreateDisc(kCreateDiscNoAttach));
  EXPECT_TRUE(bare);
  EXPECT_TRUE(g_calls.empty());
  // Here the attach is tried and fails, which the recorded call proves, yet the caller still gets
  // a disc.
  Ref<ICD> kept = adopt(drive->recorder()->CreateDisc(kCreateDiscKeepUnattached));
  EXPECT_TRUE(kept);
  EXPECT_FALSE(g_calls.empty());
  g_calls.clear();
  // Without flags, the same failed attach yields no disc.
  EXPECT_EQ(drive->device()->CreateDisc(0), nullptr);
  EXPECT_FALSE(g_calls.empty());
  for (const EntryCall& call : g_calls)
    EXPECT_EQ(call.handle, handle_);
}

TEST_F(RecorderObjectTest, TheLastReleaseResetsThenClosesTheUnit) {
  Ref<Drive> drive = Make(TestDescriptor());
  IRecorder* recorder = drive->recorder();
  // A reference taken through a face must keep the whole drive alive once the Ref has let go.
  recorder->AddRef();
  drive.reset();
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(recorder->Release(), 0);
  // The reset has to come first, because the close entry deletes the handle that the reset entry
  // is given.
  EXPECT_EQ(g_calls, (std::vector<EntryCall>{{24, handle_}, {1, handle_}}));
}

// A reset that reports while the drive goes: the hub asks the sender for its
// recorder face and lets go of it again, which must not end the drive twice.
TEST_F(RecorderObjectTest, ReportsDuringTheTeardownReachTheSinkOnce) {
  DriverDescriptor descriptor = TestDescriptor();
  descriptor.ResetDevice = [](DriverHandle* h) {
    Note(24, h);
    h->messageSource->ReportMessage(Operation::Trace, Phase::Trace, 59, nullptr);
  };
  Ref<Drive> drive = Make(descriptor);
  // Holds no reference. After the reset below it is only an address to compare with the sender the
  // sink recorded.
  IRecorder* recorder = drive->recorder();
  drive.reset();
  ASSERT_EQ(sink_->messages.size(), 1u);
  EXPECT_EQ(sink_->messages[0].recorder, recorder);
  EXPECT_EQ(sink_->messages[0].code, 59);
  EXPECT_EQ(g_calls, (std::vector<EntryCall>{{24, handle_}, {1, handle_}}));
}

// The manager keeps a recorder's last error under the recorder's address; a
// drive of a later scan given the same address must start without one, even
// when the unit's close reported an error on the way out.
TEST_F(RecorderObjectTest, ADriveThatGoesTakesItsLastErrorWithIt) {
  DriverDescriptor descriptor = TestDescriptor();
  descriptor.ResetDevice = [](DriverHandle* h) {
    Note(24, h);
    h->messageSource->ReportMessage(Operation::Write, Phase::Failed, -25, nullptr);
  };
  Ref<Drive> drive = Make(descriptor);
  // Kept as a number because the object will be gone. The manager is later asked about the address
  // as a mere key.
  const auto address = reinterpret_cast<uintptr_t>(drive->recorder());
  drive->source()->ReportMessage(Operation::Write, Phase::Failed, -46, nullptr);
  EXPECT_EQ(manager_->GetLastErrorCode(drive->recorder()), -46);
  drive.reset();
  // One report is the -46 sent above, the other the -25 sent by the reset entry. The stored error
  // must therefore be dropped after the reset has run, or -25 would remain under this address.
  EXPECT_EQ(sink_->messages.size(), 2u);
  EXPECT_EQ(manager_->GetLastErrorCode(reinterpret_cast<IRecorder*>(address)), 0);
}

TEST_F(RecorderObjectTest, ReportsReachTheSinkWithTheRecorderAsSender) {
  Ref<Drive> drive = Make(TestDescriptor());
  IMessageSource* source = drive->source();
  Ref<IValueBag> params = adopt(source->CreateParams());
  ASSERT_TRUE(params);
  EXPECT_EQ(params->GetCount(), 0);
  source->ReportMessage(Operation::Write, Phase::Failed, -46, params.get());
  source->ReportProgress(ProgressKind::Writing, 42);
  source->ReportBuffer(0, 77);
  // Makes the sink answer the abort query with yes, so the true result below must have come from
  // the sink.
  sink_->abort = true;
  EXPECT_TRUE(source->QueryAbort(ProgressKind::Writing));

  ASSERT_EQ(sink_->messages.size(), 1u);
  const testing::SeenMessage& seen = sink_->messages[0];
  EXPECT_EQ(seen.recorder, drive->recorder());
  EXPECT_EQ(seen.op, Operation::Write);
  EXPECT_EQ(seen.phase, Phase::Failed);
  EXPECT_EQ(seen.code, -46);
  EXPECT_EQ(seen.params, params.get());
  EXPECT_EQ(sink_->progress, std::vector<int32_t>{42});
  EXPECT_EQ(sink_->buffer, std::vector<int32_t>{77});
  EXPECT_EQ(sink_->abort_askers, std::vector<IRecorder*>{drive->recorder()});
}

TEST_F(RecorderObjectTest, KindFiltersBelongToOneDrive) {
  Ref<Drive> first = Make(TestDescriptor());
  // The second Make replaces handle_, so the first drive's handle is saved here.
  DriverHandle* firstHandle = handle_;
  Ref<Drive> second = Make(TestDescriptor());
  first->SetKindFiltered(MessageKind::FrequentDebug, true);
  EXPECT_TRUE(first->IsKindFiltered(MessageKind::FrequentDebug));
  // Code 67 belongs to the frequent debug kind and 59 does not, so the one filter set above stops
  // only the former.
  EXPECT_TRUE(first->IsMessageFiltered(67));
  EXPECT_FALSE(first->IsMessageFiltered(59));
  EXPECT_FALSE(second->IsMessageFiltered(67));

  // The driver's traces arrive through the handle's source.
  firstHandle->messageSource->ReportMessage(Operation::Trace, Phase::Trace, 67, nullptr);
  handle_->messageSource->ReportMessage(Operation::Trace, Phase::Trace, 67, nullptr);
  firstHandle->messageSource->ReportMessage(Operation::Trace, Phase::Trace, 59, nullptr);
  // Three reports were sent and two arrive: the first drive's 67 is held back, while the second
  // drive's 67 and the first drive's 59 pass.
  ASSERT_EQ(sink_->messages.size(), 2u);
  EXPECT_EQ(sink_->messages[0].recorder, second->recorder());
  EXPECT_EQ(sink_->messages[0].code, 67);
  EXPECT_EQ(sink_->messages[1].recorder, first->recorder());
  EXPECT_EQ(sink_->messages[1].code, 59);

  // Kinds beyond the five neither filter nor can be set.
  const auto beyond = static_cast<MessageKind>(kMessageKindCount);
  // A kind outside the range, above or below, must be ignored rather than used as an index.
  first->SetKindFiltered(beyond, true);
  EXPECT_FALSE(first->IsKindFiltered(beyond));
  EXPECT_FALSE(first->IsKindFiltered(static_cast<MessageKind>(-1)));
}

TEST_F(RecorderObjectTest, ARegisteredDriveFollowsTheClientsFilters) {
  Ref<Drive> drive = Make(TestDescriptor());
  hub_->AddMessageSource(drive->source());
  Ref<IMessageSource> managerSource = manager_.query<IMessageSource>(kIdMessageSource);
  managerSource->SetKindFiltered(MessageKind::Debug, true);
  EXPECT_TRUE(drive->IsKindFiltered(MessageKind::Debug));
  hub_->RemoveMessageSource(drive->source());
  managerSource->SetKindFiltered(MessageKind::Debug, false);
  // Once removed, the drive no longer hears of changes and keeps the last filter it was given, so
  // switching it off at the manager leaves it on here.
  EXPECT_TRUE(drive->IsKindFiltered(MessageKind::Debug));
}

// The engine's cleanup while a client still holds a recorder: the recorder
// goes quietly when the client lets go of it, resetting and closing its unit.
TEST_F(RecorderObjectTest, ARecorderHeldPastTheCleanupStillClosesItsUnit) {
  Ref<Drive> drive = Make(TestDescriptor());
  hub_->AddMessageSource(drive->source());
  sink_.reset();
  hub_.reset();
  manager_.reset();
  CleanupManager();
  // With the client's references dropped and the cleanup done, a report must still return
  // normally, as a driver may send one while its unit closes.
  drive->source()->ReportMessage(Operation::Trace, Phase::Trace, 59, nullptr);
  drive.reset();
  EXPECT_EQ(g_calls, (std::vector<EntryCall>{{24, handle_}, {1, handle_}}));
}

}  // namespace
}  // namespace zelk
