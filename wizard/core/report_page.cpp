/*
 * Supplies the HTML form that FillReportPage completes, as one literal built into the library.
 */
#include "wizard/core/problem_report.h"

namespace tesmond {

// The view points at a string literal, so it never expires. Two placeholders sit inside textareas,
// where the escaping of "<" by HtmlText keeps a log line with "</textarea>" from ending the field.
// "#ADDRESS#" sits in a double-quoted attribute; HtmlText leaves quotes alone, but ReportAddress
// passes on just addresses without them.
std::string_view ReportPageTemplate() {
  return R"(<!DOCTYPE html>
<html>
<head>
<meta charset="utf-8">
<title>Velmoria Problem Report</title>
<style>
body { font-family: sans-serif; margin: 2em; }
td { vertical-align: top; padding: 0.3em; }
</style>
</head>
<body>
<h1>Velmoria Problem Report</h1>
<p>Please tell us who you are and what happened, then press Submit.</p>
<form method="post" action="#ADDRESS#" enctype="text/plain">
<table>
<tr><td>Name:</td><td><input type="text" name="name_data" maxlength="255" size="50"></td></tr>
<tr><td>Internet connection:</td><td><select name="connection_data">
<option>56KBit Modem</option>
<option>64KBit ISDN</option>
<option>256KBit</option>
<option>more than 1 MBit</option>
</select></td></tr>
<tr><td>Your remarks:</td><td><textarea name="thoughts" cols="50" rows="8">#THOUGHTS#</textarea></td></tr>
<tr><td>Report:</td><td><textarea name="report" cols="70" rows="15">#REPORT#</textarea></td></tr>
<tr><td></td><td><input type="submit" name="Submit" value="Submit"></td></tr>
</table>
</form>
</body>
</html>
)";
}

}  // namespace tesmond
