#include "wizard/core/problem_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/temp_file.h"
#include "wizard/core/tesmond_app.h"
#include "wizard/lang/language_pack_list.h"
#include "wizard/lang/utf8.h"
#include "wizard/ui_text.h"

namespace tesmond {
namespace {

constexpr uint32_t kGatheringDelayMs = 1500;

struct Placeholder {
  std::string_view name;
  int which;  // 0 report, 1 thoughts, 2 address
};

constexpr Placeholder kPlaceholders[] = {
    {"#REPORT#", 0},
    {"#THOUGHTS#", 1},
    {"#ADDRESS#", 2},
};

// A fixed-size name field of the device record, up to its NUL.
template <size_t N>
std::string_view Field(const char (&field)[N]) {
  return {field, strnlen(field, N)};
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
  const int n = std::snprintf(nullptr, 0, format, args...);
  if (n <= 0)
    return {};
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(out.data(), out.size(), format, args...);
  out.pop_back();
  return out;
}

std::string ReportAddress(CTesmondApp& app) {
  const std::string address = app.Settings().ReadString("Beta", "ReportURL", kDefaultReportAddress);
  return IsWebAddress(address) ? address : kDefaultReportAddress;
}

}  // namespace

std::string BuildReportText(const ReportFacts& facts) {
  std::string out = "Write Options:\n";
  if (facts.device) {
    const drivers::DeviceInfoRecord& d = *facts.device;
    out += "Device:";
    out += Field(d.vendorProduct);
    out += Format("(%d/%d/%d)\nDriver:", d.hostAdapter, d.target, d.lun);
    out += Field(d.driverLabel);
    out += Format("\nSpeed:%d\n", static_cast<int>(facts.settings.speed));
  }
  out += Format("DiskAtOnce:%d\nCaching:%d\nSimulation:%d\nBuffer Size:%d\n\n", facts.settings.dao,
                facts.bufferData ? 1 : 0, facts.settings.simulation,
                static_cast<int>(facts.settings.bufferSize));
  out += facts.systemInformation;
  out += "Log File:\n";
  out += facts.log;
  return out;
}

std::string HtmlText(std::string_view text) {
  const std::string valid = ValidUtf8(text);
  std::string out;
  out.reserve(valid.size());
  for (char c : valid) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string FillReportPage(std::string_view page, std::string_view report,
                           std::string_view thoughts, std::string_view address) {
  const std::string values[] = {HtmlText(report), HtmlText(thoughts), HtmlText(address)};
  std::string out;
  size_t pos = 0;
  while (pos < page.size()) {
    const Placeholder* found = nullptr;
    if (page[pos] == '#') {
      for (const Placeholder& p : kPlaceholders) {
        if (page.substr(pos, p.name.size()) == p.name)
          found = &p;
      }
    }
    if (found) {
      out += values[found->which];
      pos += found->name.size();
    } else {
      out += page[pos++];
    }
  }
  return out;
}

std::string WriteReportFile(std::string_view page) {
  auto file = platform::CreateTempFile("Flarex", ".htm");
  if (!file)
    return {};
  size_t done = 0;
  while (done < page.size()) {
    const ssize_t n = ::write(file->fd, page.data() + done, page.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  const bool closed = ::close(file->fd) == 0;
  if (done != page.size() || !closed) {
    ::unlink(file->path.c_str());
    return {};
  }
  return file->path;
}

void SendProblemReport(CTesmondApp& app, bool ask, const std::string& thoughts) {
  if (ask && !app.AskYesNo(
                 LangText("CTesmondApp.AskReport", "Would you like to send a report to Velmoria?")))
    return;
  std::string path;
  {
    auto wait = app.OpenPleaseWait(
        LangText("Beta.PleaseWait", "One moment please!\nGathering system information"),
        kGatheringDelayMs, false);
    zelk::Ref<zelk::IManager> manager = app.GetManager();
    // Outside a run (the export of its own) the report still tells the
    // system: a manager is made for it.
    if (!manager && app.GetServices().createManager)
      app.GetServices().createManager(zelk::kIdManager, manager.put_void());
    const zelk::Ref<zelk::IRecorder> recorder = zelk::share(app.GetRecorder());
    ReportFacts facts;
    // The system information rescans every bus, which lasts as long as the
    // slowest unit takes to answer or to time out: it runs on the box's
    // worker, so the windows and the box go on drawing meanwhile.
    wait->RunOnWorker([&facts, &manager, &recorder] {
      if (manager) {
        zelk::Ref<zelk::IString> info = zelk::adopt(manager->GetSystemInformation());
        if (info && info->GetText())
          facts.systemInformation.assign(info->GetText(), info->GetLength());
      }
      if (recorder) {
        drivers::DeviceInfoRecord device{};
        if (recorder->GetDeviceInfo(&device))
          facts.device = device;
      }
    });
    facts.settings = app.GetWriteSettings();
    facts.bufferData = app.GetBufferData();
    // Taken after the scan, so the log holds what the scan itself reported.
    if (auto sink = app.GetEventSink())
      facts.log = sink->GetLog();
    path = WriteReportFile(
        FillReportPage(ReportPageTemplate(), BuildReportText(facts), thoughts, ReportAddress(app)));
  }
  if (path.empty()) {
    app.ShowMessage(
        LangText("Beta.no_temp_file", "Could not create temporary file for beta test report"));
    return;
  }
  std::string error;
  // The report stays where it was written: without a browser the user can
  // still open or send it by hand, so the box says where it is.
  if (!app.Shell().OpenFile(path, &error)) {
    app.ShowMessage(
        LangText("Beta.UnableTobrowser", "Could not launch browser") + "\n" +
        FormatUiText(LangText("Beta.ReportKeptAt", "The report is kept in %s"), {path}));
  }
}

}  // namespace tesmond
