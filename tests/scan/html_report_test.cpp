// The HTML report's escaping: values from files reach the page only as
// escaped text, and the script only as data.
#include <gtest/gtest.h>

#include "scan/html_report.h"

namespace idscout::scan {
namespace {

TEST(HtmlReport, EscapesForTextAttributesAndScriptData) {
  EXPECT_EQ(html_escape("<img src=x onerror='a()'> & \"q\""),
            "&lt;img src=x onerror=&#39;a()&#39;&gt; &amp; &quot;q&quot;");
  EXPECT_EQ(script_data(R"(["</script><script>x()</script>","<!--","a&b"])"),
            R"(["\u003c/script\u003e\u003cscript\u003ex()\u003c/script\u003e","\u003c!--","a\u0026b"])");
}

TEST(HtmlReport, HostileValuesStayInertAndEveryRecordIsInTheTable) {
  const std::u16string hostile[] = {u"<img src=x onerror=alert(1)>", u"</script><script>alert(2)</script>",
                                    u"\"'&amp;\u202e"};
  std::vector<scan_record> records;
  for (const std::u16string& value : hostile) {
    // Each value goes into every text field set here, the report's parameter name and value
    // included, so each way into the page is tried.
    scan_record record;
    record.path = u"/srv/" + value + u".cf";
    record.list_entry = value;
    record.kind = input_kind::configuration_file;
    record.status = record_status::identified;
    record.name = value;
    record.synonym = value;
    record.version = value;
    record.reports = {{Warning, value, {{value, value}}}};
    records.push_back(record);
  }
  report_context context;
  context.host = u"<b>host</b>";
  context.paths = {u"</title><script>alert(3)</script>"};
  context.program_version = "1.0.0";
  const std::string page = html_report(records, context);
  // These are the values as they would look unescaped. An escaped copy of the last one reads
  // &quot;&#39;&amp;amp; and so does not match.
  for (const char* raw : {"<img", "<script>alert", "</script><script>", "<b>host", "</title><script>", "\"'&amp;"}) {
    EXPECT_EQ(page.find(raw), std::string::npos) << raw;
  }
  // The inline script, the JSON island and nothing else.
  size_t scripts = 0;
  for (size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1)) ++scripts;
  EXPECT_EQ(scripts, 2u);
  // With this policy a browser runs only an inline script whose hash is listed.
  EXPECT_NE(page.find("Content-Security-Policy\" content=\"default-src 'none'; script-src 'sha256-"), std::string::npos);
  EXPECT_NE(page.find("\\u202E"), std::string::npos);  // the override shown, not applied
  for (size_t i = 0; i < records.size(); ++i) {
    // The row's id is the record's index, and the warning each record carries marks it as trouble,
    // which also gives the count of 3 below.
    EXPECT_NE(page.find("<tr id=\"r" + std::to_string(i) + "\" class=\"trouble\">"), std::string::npos) << i;
  }
  EXPECT_NE(page.find("<a id=\"trouble-count\" href=\"#trouble\">3</a>"), std::string::npos);
}

TEST(HtmlReport, LocalTimeCarriesItsOffset) {
  // The zone depends on the machine, so only the shape is checked: 19 characters of date and time,
  // " (UTC", then seven more make 31.
  const std::string text = local_time_text(0);
  ASSERT_EQ(text.size(), 31u) << text;
  EXPECT_EQ(text.substr(19, 5), " (UTC");
}

}  // namespace
}  // namespace idscout::scan
