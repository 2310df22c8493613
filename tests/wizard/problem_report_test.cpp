/*
 * Checks the problem report from its plain text up to the page file handed to the browser. The
 * first two tests call BuildReportText and FillReportPage directly with literal input. The
 * SendReport tests go through CTesmondApp with recording dialogs and shell, and read back the file
 * whose path the shell was given; what must happen during a run sits in frame_.during. The last
 * test swaps in a fake manager whose scan blocks on an event, which shows the order of scanning
 * and writing.
 */
#include "wizard/core/problem_report.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "platform/event.h"
#include "wizard_run_fixture.h"
#include "wizard_test_support.h"

namespace tesmond {
namespace {

using namespace testkit;

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa". The part must not be empty, as an empty one matches at every position and gives
// the length plus one.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
    ++n;
  return n;
}

TEST(ProblemReport, TextListsTheOptionsTheSystemAndTheLog) {
  ReportFacts facts;
  facts.systemInformation = "SYSTEM\n";
  facts.log = "T:(!)WriteCD: Failed\n";
  // Without a device the Device, Driver and Speed lines are left out, while the remaining options
  // still print as 0.
  EXPECT_EQ(BuildReportText(facts),
            "Write Options:\nDiskAtOnce:0\nCaching:0\nSimulation:0\nBuffer Size:0\n\n"
            "SYSTEM\nLog File:\nT:(!)WriteCD: Failed\n");

  drivers::DeviceInfoRecord device{};
  // Exactly the 24 characters are copied, without the literal's terminator, so the next line has
  // to set it at index 24.
  std::memcpy(device.vendorProduct, "PLEXTOR CD-R   PX-W4012A", 24);
  device.vendorProduct[24] = '\0';
  std::strcpy(device.driverLabel, "MMC GenericMMC");
  device.hostAdapter = 1;
  device.target = 2;
  device.lun = 0;
  facts.device = device;
  // The first two members show up as the buffer size and the speed. Caching does not come from
  // here: it prints 1 because of bufferData below, although the last member is 0.
  facts.settings = {16777216, 16, 1, 1, 0};
  facts.bufferData = true;
  EXPECT_EQ(BuildReportText(facts),
            "Write Options:\nDevice:PLEXTOR CD-R   PX-W4012A(1/2/0)\nDriver:MMC GenericMMC\n"
            "Speed:16\nDiskAtOnce:1\nCaching:1\nSimulation:1\nBuffer Size:16777216\n\n"
            "SYSTEM\nLog File:\nT:(!)WriteCD: Failed\n");
}

TEST(ProblemReport, PageIsFilledInOnePassAsPlainText) {
  // The report text contains the thoughts placeholder and the thoughts contain the report
  // placeholder, so a second replacing pass would expand them and fail the comparison. The byte FF
  // is not valid UTF-8 and has to come out as the replacement character, EF BF BD. An unknown
  // placeholder stays as it is.
  const std::string page = FillReportPage(
      "<a href=\"#ADDRESS#\">#THOUGHTS#|#REPORT#|#REPORT#</a>#UNKNOWN#",
      "log <b>bold</b> & #THOUGHTS# \xFF", "my #REPORT# words", "https://x.example/r?a=1&b=2");
  EXPECT_EQ(page,
            "<a href=\"https://x.example/r?a=1&amp;b=2\">my #REPORT# words|"
            "log &lt;b&gt;bold&lt;/b&gt; &amp; #THOUGHTS# \xEF\xBF\xBD|"
            "log &lt;b&gt;bold&lt;/b&gt; &amp; #THOUGHTS# \xEF\xBF\xBD</a>#UNKNOWN#");

  // The wizard's own page carries every field, and each placeholder once.
  const std::string_view own = ReportPageTemplate();
  for (const char* part : {"name=\"name_data\"", "maxlength=\"255\"", "name=\"connection_data\"",
                           "<option>56KBit Modem</option>", "<option>more than 1 MBit</option>",
                           "name=\"thoughts\" cols=\"50\" rows=\"8\">#THOUGHTS#</textarea>",
                           "name=\"report\" cols=\"70\" rows=\"15\">#REPORT#</textarea>",
                           "name=\"Submit\" value=\"Submit\"", "Velmoria Problem Report",
                           "method=\"post\" action=\"#ADDRESS#\" enctype=\"text/plain\""})
    EXPECT_NE(own.find(part), std::string_view::npos) << part;
  const std::string filled = FillReportPage(own, "R", "T", "https://a.example/");
  // None of the three inserted values has a hash sign, so one found here would come from the
  // template itself.
  EXPECT_EQ(filled.find('#'), std::string::npos);
}

class SendReport : public WizardRunFixture {
 protected:
  // The string is built from the byte range rather than from a C string, so a zero byte would not
  // cut the page short.
  std::string ReadWhole(const std::string& path) {
    const auto bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
  }
};

TEST_F(SendReport, ANoCreatesNoFile) {
  CTesmondApp app(Services());
  // The first argument makes SendReport ask before it does anything. No answer is queued here, and
  // the test expects that to count as a No.
  frame_.during = [&](CTesmondApp& a) { a.SendReport(true, ""); };
  app.RunWizard(Params());
  ASSERT_EQ(dialogs_.questions.size(), 1u);
  EXPECT_EQ(dialogs_.questions[0].text, "Would you like to send a report to Velmoria?");
  EXPECT_EQ(dialogs_.questions[0].caption, "Velmoria Burner");
  EXPECT_TRUE(TmpFiles().empty());
  EXPECT_TRUE(shell_.files.empty());
}

TEST_F(SendReport, ThePageIsAPrivateFileOpenedInTheBrowser) {
  dialogs_.answers = {true};
  // Declared before the app, so it is still alive when the end of the run gives back the
  // recorder's reference.
  FakeRecorder recorder("SONY CD-RW  CRX160E", 0, 3, "ATAPI Sony");
  CTesmondApp app(Services());
  frame_.during = [&](CTesmondApp& a) {
    // This failure is logged with the time stamp and the error mark, the trace message after it as
    // bare text. The log check further down relies on both forms and on their order.
    a.GetEventSink()->OnMessage(nullptr, zelk::Operation::Write, zelk::Phase::Failed, -43, nullptr);
    a.GetEventSink()->OnMessage(nullptr, zelk::Operation::Trace, zelk::Phase::Trace, 9, nullptr);
    a.GetWriteSettings() = {16777216, 8, 0, 1, 0};
    a.SetRecorder(&recorder);
    a.SendReport(true, "It <stopped> & #REPORT#");
  };
  app.RunWizard(Params());
  EXPECT_TRUE(dialogs_.messages.empty());
  ASSERT_EQ(shell_.files.size(), 1u);
  const std::string path = shell_.files[0];
  // The folder holds just the file that was opened, so no second or half-written one is left
  // beside it.
  EXPECT_EQ(TmpFiles(), std::vector<std::string>{path});
  const std::string name = path.substr(path.rfind('/') + 1);
  // A reverse search that starts at position 0 can only match there, which makes this a test for a
  // prefix.
  EXPECT_EQ(name.rfind("Flarex", 0), 0u) << name;
  EXPECT_EQ(name.substr(name.size() - 4), ".htm");
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits, leaving the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  const std::string page = ReadWhole(path);
  EXPECT_NE(page.find(">It &lt;stopped&gt; &amp; #REPORT#</textarea>"), std::string::npos);
  EXPECT_NE(page.find(">Write Options:\nDevice:SONY CD-RW  CRX160E(0/3/0)\nDriver:ATAPI Sony\n"
                      "Speed:8\nDiskAtOnce:1\nCaching:0\nSimulation:0\nBuffer Size:16777216\n\n"),
            std::string::npos);
  EXPECT_NE(page.find("Log File:\nTIME:(!)WriteCD: Failed\nOpening tray\n</textarea>"),
            std::string::npos);
  EXPECT_NE(page.find(std::string("action=\"") + kDefaultReportAddress + "\""), std::string::npos);
  // The report placeholder typed by the user survives as text, as checked above, but the
  // template's own thoughts placeholder must be gone.
  EXPECT_EQ(Count(page, "#THOUGHTS#"), 0u);
  // A run shows two boxes of its own while it starts and checks the playlist, so the report's box
  // is the third, at index 2.
  ASSERT_EQ(dialogs_.waits.size(), 3u);
  EXPECT_EQ(dialogs_.waits[2].text, "One moment please!\nGathering system information");
  EXPECT_EQ(dialogs_.waits[2].delayMs, 1500u);
  EXPECT_TRUE(dialogs_.waits[2].closed);
}

TEST_F(SendReport, FailuresAreToldPlainly) {
  CTesmondApp app(Services());
  // The shell still records the path it was asked to open, but says that opening failed.
  shell_.succeed = false;
  app.RunWizard(Params());
  app.SendReport(false, "");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  ASSERT_EQ(shell_.files.size(), 1u);
  // The box says where the report can still be found.
  EXPECT_EQ(dialogs_.messages[0].text,
            "Could not launch browser\nThe report is kept in " + shell_.files[0]);
  EXPECT_TRUE(std::filesystem::exists(shell_.files[0]));

  // No temporary folder to write to.
  setenv("TMPDIR", (root_ / "gone").c_str(), 1);
  dialogs_.messages.clear();
  app.SendReport(false, "");
  ASSERT_EQ(dialogs_.messages.size(), 1u);
  EXPECT_EQ(dialogs_.messages[0].text, "Could not create temporary file for beta test report");
  // The list was not cleared, so a count still at one shows that the second attempt opened
  // nothing.
  EXPECT_EQ(shell_.files.size(), 1u);
}

TEST_F(SendReport, OutsideARunTheReportStillTellsTheSystem) {
  CTesmondApp app(Services());
  app.SendReport(false, "");
  ASSERT_EQ(shell_.files.size(), 1u);
  const std::string page = ReadWhole(shell_.files[0]);
  const size_t options = page.find("Buffer Size:0\n\n");
  const size_t log = page.find("Log File:\n</textarea>");
  ASSERT_NE(options, std::string::npos);
  ASSERT_NE(log, std::string::npos);
  // The distance includes the 15 characters of the options text that was searched for, so more
  // than 85 are left for the system information.
  EXPECT_GT(log - options, 100u);  // the engine's system information between them
}

TEST_F(SendReport, TheFormAddressIsASettingForWebAddressesOnly) {
  // The scheme may be in either case, and an ampersand is escaped for the attribute. Another
  // scheme, a quote or space in the address, or nothing after the slashes leads to the default
  // address.
  const struct {
    const char* setting;
    const char* action;
  } cases[] = {
      {"https://reports.example.org/in?a=1&b=2", "https://reports.example.org/in?a=1&amp;b=2"},
      {"HTTP://reports.example.org/", "HTTP://reports.example.org/"},
      {"javascript:alert(1)", kDefaultReportAddress},
      {"file:///etc/passwd", kDefaultReportAddress},
      {"https://x.example/\" onmouseover=\"x", kDefaultReportAddress},
      {"https://", kDefaultReportAddress},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    AppSettings settings(Services().settingsDirectory);
    settings.SetRegistryKey(kTestRegistryKey);
    ASSERT_TRUE(settings.WriteString("Beta", "ReportURL", c.setting));
    shell_.files.clear();
    CTesmondApp app(Services());
    // The report is sent inside a run because the app's settings have their key only then; outside
    // one the stored address would not be looked up under it.
    frame_.during = [&](CTesmondApp& a) { a.SendReport(false, ""); };
    app.RunWizard(Params());
    ASSERT_EQ(shell_.files.size(), 1u);
    EXPECT_NE(ReadWhole(shell_.files[0]).find(std::string("action=\"") + c.action + "\""),
              std::string::npos);
  }
}

// The system information rescans the buses, which lasts as long as the
// slowest unit takes. Here the scan waits until the test lets it go.
class ProblemReportThreads : public SendReport {
 protected:
  // Only a window thread that never comes back waits this long.
  static constexpr uint32_t kWatchdogMs = 3000;

  // Only the creation of the manager is replaced; everything else stays as in the fixture.
  WizardServices FakeServices() {
    WizardServices s = Services();
    s.createManager = &FakeCreateManager;
    return s;
  }

  // With manual reset the event stays set, so it does not matter whether the scan or the waiting
  // thread gets there first.
  platform::Event scanning_{platform::Event::Mode::kManualReset};
  platform::Event release_{platform::Event::Mode::kManualReset};
};

TEST_F(ProblemReportThreads, TheScanRunsOnTheBoxsWorkerAndTheReportWaitsForIt) {
  CTesmondApp app(FakeServices());
  bool released = false;
  std::thread::id scannedOn;
  frame_.during = [&](CTesmondApp& a) {
    // The cast holds only because FakeServices had the app create a FakeManager.
    auto* manager = static_cast<FakeManager*>(a.GetManager().get());
    zelk::Ref<CEngineEventSink> sink = a.GetEventSink();
    manager->duringSystemInformation = [&] {
      // What the engine reports while it scans belongs in the report.
      sink->OnMessage(nullptr, zelk::Operation::Trace, zelk::Phase::Trace, 9, nullptr);
      scanning_.Set();
      // If the scan ran on the caller's thread, nobody could set the event, and the wait would end
      // after 3000 ms with false. The test then fails instead of hanging.
      released = release_.Wait(kWatchdogMs);
    };
    dialogs_.whileWorking = [&] {
      // The caller's thread is free while the drives are scanned, behind the
      // open box, and nothing is written before the scan has ended.
      ASSERT_TRUE(scanning_.Wait(kWatchdogMs));
      EXPECT_FALSE(dialogs_.waits.back().closed);
      EXPECT_TRUE(TmpFiles().empty());
      release_.Set();
    };
    a.SendReport(false, "");
    // Read before the run ends, since the app lets go of the manager there.
    scannedOn = manager->systemInformationOn;
  };
  app.RunWizard(Params());
  EXPECT_TRUE(released);
  EXPECT_NE(scannedOn, std::this_thread::get_id());
  EXPECT_TRUE(dialogs_.waits.back().closed);
  ASSERT_EQ(shell_.files.size(), 1u);
  // The message sent in the middle of the scan is in the log section, so the log must be read
  // after the scan, not before it.
  EXPECT_NE(ReadWhole(shell_.files[0])
                .find("Buffer Size:0\n\nFAKE SYSTEM\nLog File:\nmessage 9\n"
                      "</textarea>"),
            std::string::npos);
}

}  // namespace
}  // namespace tesmond
