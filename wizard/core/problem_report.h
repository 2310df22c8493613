// The problem report: the chosen recorder and write options, the engine's
// system information and the wizard's whole log, put into an HTML form page
// that is saved as a private temporary file and opened in the browser, where
// the user adds a few words and submits it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "zelk/device_records.h"
#include "zelk/write_settings.h"

namespace tesmond {

class CTesmondApp;

// Where the form is submitted: the setting Beta\ReportURL, when it holds an
// http or https address, else this.
inline constexpr const char* kDefaultReportAddress = "https://www.velmoria.example/report";

struct ReportFacts {
  // The chosen recorder, when there is one.
  std::optional<drivers::DeviceInfoRecord> device;
  zelk::WriteSettings settings{};
  bool bufferData = false;
  std::string systemInformation;
  std::string log;
};

// "Write Options:\n", the recorder lines, the options, the system
// information and "Log File:\n" with the log.
std::string BuildReportText(const ReportFacts& facts);

// The text as page content: invalid UTF-8 shown as U+FFFD, "<", ">" and
// "&" as character references.
std::string HtmlText(std::string_view text);

// The form page with "#REPORT#", "#THOUGHTS#" and "#ADDRESS#" replaced in
// one pass, so that a placeholder inside an inserted text stays as it is.
std::string FillReportPage(std::string_view page, std::string_view report,
                           std::string_view thoughts, std::string_view address);
// The form page of the wizard library.
std::string_view ReportPageTemplate();

// Writes the page to a new file "Flarex<random>.htm" in the temporary
// folder, made exclusively with mode 0600; its path, or empty.
std::string WriteReportFile(std::string_view page);

// The whole of SendReport: ask (when `ask`), gather (the engine's part on
// the please-wait box's worker), write and open.
void SendProblemReport(CTesmondApp& app, bool ask, const std::string& thoughts);

}  // namespace tesmond
