/*
 * Builds one self-contained HTML page from the scan's records. html_report makes a page_writer,
 * whose constructor sorts record indices into current_ and trouble_, and whose write() appends the
 * sections one after another to out_. A record's index in `records` is its identity across the
 * page: links, row ids and the script's list of troubled rows use it, so the vector must not be
 * reordered between sections. Values are first made visible and then escaped where they enter
 * HTML; the same cells also go into a JSON island that the page's script reads.
 */
#include "scan/html_report.h"

#include <boost/archive/iterators/base64_from_binary.hpp>
#include <boost/archive/iterators/transform_width.hpp>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/text.h"
#include "platform/visible_text.h"
#include "report_page.h"
#include "scan/record_format.h"
#include "scan/version_order.h"

namespace idscout::scan {

namespace {

using json = nlohmann::json;

// The base64 of the bytes that `hex` spells, as a CSP hash source needs.
std::string base64_of_hex(std::string_view hex) {
  std::string bytes;
  // Two digits make one byte, so an odd last digit is dropped. std::stoi throws on a pair that
  // does not start with a hex digit, so `hex` must be a plain digest.
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  }
  using encoder = boost::archive::iterators::base64_from_binary<
      boost::archive::iterators::transform_width<std::string::const_iterator, 6, 8>>;
  std::string text(encoder(bytes.begin()), encoder(bytes.end()));
  // Base64 pads its text to a multiple of four characters. A SHA-256 digest has 32 bytes: 32 % 3
  // is 2, so one '=' follows the 43 characters and makes 44.
  text.append((3 - bytes.size() % 3) % 3, '=');
  return text;
}

// A value as the page shows it: visible on one line, escaped for HTML.
std::string shown(std::u16string_view text) { return html_escape(utf16_to_utf8(visible_text(text))); }
// Needed for overload resolution: a std::u16string converts equally well to a view and to an
// optional, so without this exact match such calls would be ambiguous.
std::string shown(const std::u16string& text) { return shown(std::u16string_view(text)); }
// An absent value and an empty one look the same here; callers that want a dash for none test for
// it themselves.
std::string shown(const std::optional<std::u16string>& text) { return text ? shown(*text) : std::string(); }
// Text of several lines, each made visible on its own.
std::u16string visible_lines(std::u16string_view text) {
  // The text is cut at each line feed before visible_text sees it, so the breaks survive. "a\nb"
  // gives the pieces at 0 and 2; a text ending in a line feed keeps it, followed by an empty
  // piece.
  std::u16string out;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(u'\n', start);
    out += visible_text(text.substr(start, end == std::u16string_view::npos ? end : end - start));
    if (end == std::u16string_view::npos) break;
    out += u'\n';
    start = end + 1;
  }
  return out;
}

// A count in the page.
std::string number_text(uint64_t count) { return std::to_string(count); }

// True for an earlier record met again nowhere, which this run did not make.
bool gone(const scan_record& record) { return record.change && record.change->kind == change_kind::gone; }

// The record's kind and status as the JSON names them; "" for no kind.
std::u16string kind_text(const scan_record& record) {
  return record.kind ? utf8_to_utf16(input_kind_name(*record.kind)) : u"";
}

std::u16string status_text(record_status status) { return utf8_to_utf16(status_name(status)); }

// An extension's purpose as the JSON names it ("patch"); "" for none.
std::u16string purpose_text(const std::optional<int32_t>& purpose) {
  // A purpose that purpose_name has no name for gives the same empty text as an absent one.
  std::optional<std::string> name = purpose ? purpose_name(*purpose) : std::nullopt;
  return name ? utf8_to_utf16(*name) : u"";
}

// The reports as idscout prints them, each line made visible: the tag and
// the text, then a tab-indented "name = value" line per parameter.
std::u16string reports_lines(const std::vector<report>& reports) {
  // The separator goes before each report but the first, so the result has no trailing line feed
  // and is empty when there are no reports, which cells_of turns into an absent cell.
  std::u16string text;
  for (const report& message : reports) {
    if (!text.empty()) text += u'\n';
    text += utf8_to_utf16("<" + std::string(kind_name(message.kind)) + "> ") + visible_lines(message.text);
    for (const report_parameter& parameter : message.parameters) {
      // Names and values go through visible_text whole, unlike the message's text, so a line feed
      // inside a value cannot look like another parameter or report.
      text += u"\n\t" + visible_text(parameter.name) + u" = " + visible_text(parameter.value);
    }
  }
  return text;
}

// The installed extensions, one a line, every field of each: "name
// (synonym) version, purpose, compatibility mode", the absent ones left out.
std::u16string extensions_lines(const scan_record& record) {
  std::u16string text;
  if (!record.inventory) return text;
  for (const installed_extension& e : record.inventory->extensions) {
    if (!text.empty()) text += u'\n';
    text += visible_text(e.name.value_or(u"?"));
    if (e.synonym && !e.synonym->empty()) text += u" (" + visible_text(*e.synonym) + u")";
    if (e.version && !e.version->empty()) text += u" " + visible_text(*e.version);
    if (e.purpose) text += u", " + purpose_text(e.purpose);
    if (e.compatibility_mode) text += u", " + visible_text(*e.compatibility_mode);
  }
  return text;
}

// The main configuration saved and not applied, every field of it:
// "synonym (version), name, vendor, compatibility mode, сохранена saved_at".
std::u16string main_configuration_text(const scan_record& record) {
  // A synonym "Trade", version "11.5" and name "UT" with nothing else give "Trade (11.5), UT". An
  // empty result means that no configuration waits to be applied, or that there is no inventory.
  if (!record.inventory || !record.inventory->main_configuration) return u"";
  const configuration_identity& main = *record.inventory->main_configuration;
  std::u16string text = visible_text(main.synonym.value_or(u""));
  if (main.version) text += u" (" + visible_text(*main.version) + u")";
  for (const std::optional<std::u16string>* part : {&main.name, &main.vendor, &main.compatibility_mode}) {
    if (*part && !(*part)->empty()) text += u", " + visible_text(**part);
  }
  if (record.inventory->saved_at) text += u", сохранена " + visible_text(*record.inventory->saved_at);
  return text;
}

// The columns of the table of all records: the JSON keys, their headings
// and how the script compares their values.
struct column {
  // The key becomes the heading cell's data-key and the island's column name; the type travels to
  // the script in the island's "types". The shape matters just to the HTML table written here,
  // where it selects the cell's class.
  const char* key;
  const char* heading;
  const char* type;  // "text", "version", "number"
  enum shape { one_line, lines } shape = one_line;  // lines: a value of several lines
};
// The order is shared with the list that cells_of returns, and nothing checks that the two agree:
// a column must be added to both at the same place. The two change columns must stay last, because
// all_records drops them by count when there is no earlier scan.
constexpr column kColumns[] = {
    {"path", "Путь", "text"},
    {"list_entry", "Элемент списка", "text"},
    {"kind", "Вид", "text"},
    {"status", "Состояние", "text"},
    {"layout", "Формат", "version"},
    {"page_size", "Страница", "number"},
    {"name", "Имя", "text"},
    {"synonym", "Синоним", "text"},
    {"version", "Версия", "version"},
    {"vendor", "Поставщик", "text"},
    {"compatibility_mode", "Режим совместимости", "version"},
    {"reports", "Сообщения", "text", column::lines},
    {"main_configuration", "Сохранённая конфигурация", "text"},
    {"extensions", "Расширения", "text", column::lines},
    {"purpose", "Назначение", "text"},
    {"platform_required", "Требуемая платформа", "version"},
    {"users", "Пользователи", "number"},
    {"locale", "Локаль", "text"},
    {"infobase_id", "ID информационной базы", "text"},
    {"change", "Изменение", "text"},
    {"changed_fields", "Изменённые поля", "text"},
};

// The visible values of a record's cells, in the order of kColumns; empty
// when absent. The last two are the change's, empty without a comparison.
std::vector<std::optional<std::u16string>> cells_of(const scan_record& record) {
  const base_inventory* inventory = record.inventory ? &*record.inventory : nullptr;
  // The two helpers differ on empty text: `visible` keeps a present but empty value as an empty
  // cell, while `present` makes an empty text absent, which reaches the island as null.
  const auto visible = [](const std::optional<std::u16string>& text) -> std::optional<std::u16string> {
    if (!text) return std::nullopt;
    return visible_text(*text);
  };
  const auto present = [](std::u16string text) -> std::optional<std::u16string> {
    if (text.empty()) return std::nullopt;
    return text;
  };
  std::u16string changed;
  if (record.change) {
    for (const field_change& field : record.change->fields) {
      changed += (changed.empty() ? u"" : u", ") + utf8_to_utf16(field.key);
    }
  }
  // The cells are visible text but not yet escaped: all_records escapes them once for the table
  // and passes them unescaped to the JSON, where HTML entities would show up literally.
  return {
      visible_text(record.path),
      visible(record.list_entry),
      present(kind_text(record)),
      status_text(record.status),
      present(utf8_to_utf16(record.layout)),
      record.page_size ? std::optional<std::u16string>(decimal_text(uint64_t{*record.page_size})) : std::nullopt,
      visible(record.name),
      visible(record.synonym),
      visible(record.version),
      visible(record.vendor),
      visible(record.compatibility_mode),
      present(reports_lines(record.reports)),
      present(main_configuration_text(record)),
      present(extensions_lines(record)),
      present(purpose_text(record.purpose)),
      inventory ? visible(inventory->platform_required) : std::nullopt,
      inventory && inventory->users ? std::optional<std::u16string>(decimal_text(*inventory->users)) : std::nullopt,
      inventory ? visible(inventory->locale) : std::nullopt,
      inventory ? visible(inventory->infobase_id) : std::nullopt,
      record.change ? std::optional<std::u16string>(utf8_to_utf16(change_name(record.change->kind))) : std::nullopt,
      present(changed),
  };
}

// The page, written piece by piece.
class page_writer {
 public:
  // The writer keeps references to both arguments, so they must outlive it. Gone records enter
  // neither list, which keeps the counts and most sections about this run; changes() and
  // all_records() walk records_ itself and so do see them.
  page_writer(const std::vector<scan_record>& records, const report_context& context)
      : records_(records), context_(context) {
    for (size_t i = 0; i < records.size(); ++i) {
      if (!gone(records[i])) current_.push_back(i);
      if (!gone(records[i]) && record_in_trouble(records[i])) trouble_.push_back(i);
    }
  }

  // The whole page; the writer is spent.
  std::string write() {
    // The browser runs the inline script and applies the inline style just when their hashes match
    // these. A changed script or style therefore needs its digest renewed. Style attributes are
    // not covered by such a hash, which is why the chart is drawn with SVG attributes.
    const std::string csp = "default-src 'none'; script-src 'sha256-" + base64_of_hex(kReportScriptSha256) +
                            "'; style-src 'sha256-" + base64_of_hex(kReportStyleSha256) +
                            "'; img-src 'none'; form-action 'none'; base-uri 'none'";
    out_ += "<!DOCTYPE html>\n<html lang=\"ru\">\n<head>\n<meta charset=\"utf-8\">\n";
    out_ += "<meta http-equiv=\"Content-Security-Policy\" content=\"" + csp + "\">\n";
    out_ += "<meta name=\"referrer\" content=\"no-referrer\">\n";
    out_ += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    out_ += "<title>Обзор баз: " + shown(context_.host) + ", " + html_escape(local_time_text(context_.scanned_at)) +
            "</title>\n<style>";
    // The hash covers each byte between the tags, so not even a line feed may be added around the
    // style here or around the script below.
    out_ += kReportStyle;
    out_ += "</style>\n</head>\n<body>\n";
    head();
    // changes() dereferences earlier_path, so this test is its precondition; all_records uses the
    // same test to decide on the change columns.
    if (context_.earlier_path) changes();
    configurations();
    copies();
    extensions();
    trouble();
    all_records();
    // The script comes last, so that the sections and the data island above are already parsed
    // when it runs.
    out_ += "<script>";
    out_ += kReportScript;
    out_ += "</script>\n</body>\n</html>\n";
    // out_ is a member, not a local variable, so without std::move the whole page would be copied.
    return std::move(out_);
  }

 private:
  // A link to record `i`'s row in the table of all records, its path as text.
  void record_link(size_t i) {
    // `i` is an index into records_, not a place in current_ or in a group; all_records gives the
    // row of the same record the id "r" plus that index.
    out_ += "<a href=\"#r" + number_text(i) + "\">" + shown(records_[i].path) + "</a>";
    if (records_[i].list_entry) out_ += " [" + shown(records_[i].list_entry) + "]";
  }

  // A table of `counts` by name ("—" for none), rows keyed by data-key.
  void count_table(const char* id, const char* heading, const std::map<std::u16string, size_t>& counts) {
    // `id` and `heading` are written as they come, so they must be literals of this code; the
    // names in `counts` are data and go through shown(). The map's order puts the empty name
    // first.
    out_ += "<table id=\"" + std::string(id) + "\"><thead><tr><th>" + heading +
            "</th><th>Записей</th></tr></thead><tbody>\n";
    for (const auto& [name, count] : counts) {
      out_ += "<tr data-key=\"" + shown(name) + "\"><td>" + (name.empty() ? "—" : shown(name)) +
              "</td><td class=\"n\">" + number_text(count) + "</td></tr>\n";
    }
    out_ += "</tbody></table>\n";
  }

  // The sections of the page, in order.
  void head() {
    out_ += "<header id=\"head\">\n<h1>Обзор баз 1С:Предприятия</h1>\n<dl class=\"head\">\n";
    out_ += "<dt>Время сканирования</dt><dd id=\"scanned-at\">" + html_escape(local_time_text(context_.scanned_at)) +
            "</dd>\n";
    out_ += "<dt>Компьютер</dt><dd id=\"host\">" + shown(context_.host) + "</dd>\n";
    out_ += "<dt>Пути</dt><dd><ul id=\"paths\">";
    for (const std::u16string& path : context_.paths) out_ += "<li>" + shown(path) + "</li>";
    out_ += "</ul></dd>\n";
    out_ += "<dt>Программа</dt><dd>idscout-scan " + html_escape(context_.program_version) + "</dd>\n";
    out_ += "<dt>Записей</dt><dd id=\"record-count\">" + number_text(current_.size()) + "</dd>\n";
    out_ += "<dt>В беде</dt><dd><a id=\"trouble-count\" href=\"#trouble\">" + number_text(trouble_.size()) +
            "</a></dd>\n</dl>\n";
    std::map<std::u16string, size_t> kinds;
    std::map<std::u16string, size_t> statuses;
    // Each current record adds one to both maps, so each table's counts add up to the number of
    // records shown above it.
    for (size_t i : current_) {
      ++kinds[kind_text(records_[i])];
      ++statuses[status_text(records_[i].status)];
    }
    count_table("counts-by-kind", "Вид", kinds);
    count_table("counts-by-status", "Состояние", statuses);
    out_ += "</header>\n";
  }

  // Writes one group for each listed kind of change, even an empty one, whose count is then 0.
  // Call it only when the context names an earlier scan.
  void changes() {
    out_ += "<section id=\"changes\">\n<h2>Изменения с прошлого сканирования</h2>\n<p>Прошлое сканирование: ";
    out_ += shown(*context_.earlier_path);
    if (context_.earlier_scanned_at) {
      out_ += ", <span id=\"earlier-scanned-at\">" + html_escape(local_time_text(*context_.earlier_scanned_at)) +
              "</span> (время изменения файла)";
    }
    out_ += "</p>\n";
    const std::pair<change_kind, const char*> groups[] = {{change_kind::new_record, "Новые"},
                                                          {change_kind::gone, "Исчезли"},
                                                          {change_kind::moved, "Перемещены"},
                                                          {change_kind::changed, "Изменились"}};
    for (const auto& [kind, heading] : groups) {
      std::vector<size_t> members;
      // Walks records_ rather than current_, since the group of gone records would otherwise be
      // empty.
      for (size_t i = 0; i < records_.size(); ++i)
        if (records_[i].change && records_[i].change->kind == kind) members.push_back(i);
      const std::string name(change_name(kind));
      out_ += "<h3>" + std::string(heading) + ": <span class=\"change-count\" data-change=\"" + name + "\">" +
              number_text(members.size()) + "</span></h3>\n<ul class=\"changes change-" + name + "\">\n";
      for (size_t i : members) {
        const scan_record& record = records_[i];
        out_ += "<li data-change=\"" + name + "\">";
        if (kind == change_kind::moved) out_ += shown(record.change->earlier_path) + " → ";
        record_link(i);
        // A new or gone record has no counterpart to compare with, so its configuration is named
        // instead: by synonym, else by name, with the version when there is one.
        if (kind == change_kind::new_record || kind == change_kind::gone) {
          out_ += ": " + shown(record.synonym.value_or(record.name.value_or(u"")));
          if (record.version) out_ += " (" + shown(*record.version) + ")";
        }
        // Tested apart from the kind, so a moved record also lists the fields that changed on the
        // way.
        if (!record.change->fields.empty()) {
          out_ += "<ul>";
          for (const field_change& f : record.change->fields) {
            out_ += "<li data-field=\"" + html_escape(f.key) + "\"><b>" + html_escape(f.key) + "</b>: " +
                    field_value(f.before) + " → " + field_value(f.after) + "</li>";
          }
          out_ += "</ul>";
        }
        out_ += "</li>\n";
      }
      out_ += "</ul>\n";
    }
    out_ += "</section>\n";
  }

  // A value of a changed field, as code; "—" for none.
  static std::string field_value(const std::string& text) {
    // The dash stands outside a code element, so a value that really is a dash can still be told
    // from no value.
    if (text.empty()) return "<span class=\"muted\">—</span>";
    return "<code>" + shown(utf8_to_utf16(text)) + "</code>";
  }

  // Groups the identified records of this run by configuration name and vendor and writes a block
  // for each group. Records without a name or kind, and those of kinds other than the four tested,
  // stay out.
  void configurations() {
    struct block {
      std::u16string name;
      std::u16string vendor;
      std::vector<size_t> members;
    };
    // The blocks keep the order in which configurations are first met; `index` maps a key to its
    // place in `blocks`. For A, B, A the places are 0 and 1, and the third emplace leaves A's 0 in
    // place, so that record joins the first block.
    std::vector<block> blocks;
    std::map<std::pair<std::u16string, std::u16string>, size_t> index;
    for (size_t i : current_) {
      const scan_record& record = records_[i];
      if (!record.kind || !record.name || record.status != record_status::identified) continue;
      if (*record.kind != input_kind::database && *record.kind != input_kind::configuration_file &&
          *record.kind != input_kind::infobase_dump && *record.kind != input_kind::server_infobase) {
        continue;
      }
      // An absent vendor and an empty one give the same key and so share a block.
      const auto key = std::make_pair(*record.name, record.vendor.value_or(u""));
      auto [it, added] = index.emplace(key, blocks.size());
      if (added) blocks.push_back({key.first, key.second, {}});
      blocks[it->second].members.push_back(i);
    }
    out_ += "<section id=\"configurations\">\n<h2>Конфигурации: " + number_text(blocks.size()) + "</h2>\n";
    for (size_t b = 0; b < blocks.size(); ++b) configuration_block(b, blocks[b].name, blocks[b].vendor, blocks[b].members);
    out_ += "</section>\n";
  }

  // One configuration's block: its records `members`, by version.
  void configuration_block(size_t number, const std::u16string& name, const std::u16string& vendor,
                           const std::vector<size_t>& members) {
    // Newest first; versions that compare the same ("1.02", "1.2") kept apart.
    const auto newer = [](const std::u16string& a, const std::u16string& b) {
      // A greater version sorts first, which makes versions.begin() the newest. Without the
      // fallback to plain text order the map would treat versions that compare the same as one key
      // and add up their counts under one spelling.
      const int order = compare_versions(a, b);
      return order != 0 ? order > 0 : a < b;
    };
    std::map<std::u16string, size_t, decltype(newer)> versions(newer);
    std::map<std::u16string, size_t> modes;
    std::map<std::u16string, size_t> platforms;
    for (size_t i : members) {
      const scan_record& record = records_[i];
      // A missing version or mode is counted under the empty text and shown as a dash. A missing
      // platform requirement is not counted at all, so `platforms` can be empty while the other
      // two cannot.
      ++versions[record.version.value_or(u"")];
      ++modes[record.compatibility_mode.value_or(u"")];
      if (record.inventory && record.inventory->platform_required) ++platforms[*record.inventory->platform_required];
    }
    // Relies on `members` not being empty: configurations() creates a block together with its
    // first record.
    const std::u16string newest = versions.begin()->first;
    std::u16string synonym;
    // The heading takes the synonym from the first record with the newest version, so after a
    // renaming the block bears the newer title.
    for (size_t i : members)
      if (records_[i].version.value_or(u"") == newest) {
        synonym = records_[i].synonym.value_or(u"");
        break;
      }
    out_ += "<article class=\"block configuration\" id=\"cfg" + number_text(number) + "\" data-name=\"" +
            shown(name) + "\" data-vendor=\"" + shown(vendor) + "\" data-records=\"" + number_text(members.size()) +
            "\">\n<h3>" + shown(synonym) + "</h3>\n<p>Имя: <code>" + shown(name) + "</code>; поставщик: " +
            (vendor.empty() ? "—" : shown(vendor)) + "; записей: " + number_text(members.size()) + "</p>\n";
    // The chart: a bar per version, newest first.
    size_t most = 1;
    // Starting from 1 keeps the divisor of the bar widths from being zero.
    for (const auto& [v, count] : versions) most = std::max(most, count);
    const size_t bar_height = 18;
    // Each version takes 18 units, with 2 left above and below: three versions give 58, with rows
    // at 2, 20 and 38.
    const size_t height = versions.size() * bar_height + 4;
    out_ += "<svg class=\"chart\" width=\"420\" height=\"" + number_text(height) + "\" viewBox=\"0 0 420 " +
            number_text(height) + "\" role=\"img\" aria-label=\"Записи по версиям\">";
    size_t row = 0;
    for (const auto& [v, count] : versions) {
      const size_t y = row++ * bar_height + 2;
      // Multiplying before dividing keeps the integer division from losing short bars. With a
      // highest count of 200, that count gives 240 and a count of 1 gives 1, raised to 2 so that
      // the bar is seen. The longest bar ends at 370, leaving room for its number within 420.
      const size_t width = std::max<size_t>(2, count * 240 / most);
      out_ += "<text x=\"0\" y=\"" + number_text(y + 13) + "\">" + (v.empty() ? "—" : shown(v)) + "</text>";
      out_ += "<rect x=\"130\" y=\"" + number_text(y) + "\" width=\"" + number_text(width) + "\" height=\"" +
              number_text(bar_height - 4) + "\" fill=\"" + (v == newest ? "#2da44e" : "#bf8700") + "\"></rect>";
      out_ += "<text x=\"" + number_text(134 + width) + "\" y=\"" + number_text(y + 13) + "\">" + number_text(count) +
              "</text>";
    }
    out_ += "</svg>\n<table class=\"versions\"><thead><tr><th>Версия</th><th>Записей</th></tr></thead><tbody>\n";
    for (const auto& [v, count] : versions) {
      out_ += "<tr data-version=\"" + shown(v) + "\" data-count=\"" + number_text(count) + "\"><td>" +
              (v.empty() ? "—" : shown(v));
      if (v == newest) out_ += " <span class=\"newest\">новейшая</span>";
      out_ += "</td><td class=\"n\">" + number_text(count) + "</td></tr>\n";
    }
    out_ += "</tbody></table>\n";
    // Compares the texts exactly, with a missing version taken as empty, so this list holds just
    // the records not counted in the row marked as newest.
    std::vector<size_t> behind;
    for (size_t i : members)
      if (records_[i].version.value_or(u"") != newest) behind.push_back(i);
    if (!behind.empty()) {
      out_ += "<p class=\"behind\">Отстают от новейшей версии: " + number_text(behind.size()) +
              "</p>\n<ul class=\"behind-list\">";
      for (size_t i : behind) {
        out_ += "<li>";
        record_link(i);
        out_ += " — " + (records_[i].version && !records_[i].version->empty() ? shown(*records_[i].version) : "—") +
                "</li>";
      }
      out_ += "</ul>\n";
    }
    // Writes nothing for an empty map, so the platforms' line vanishes when no record states one.
    // `heading` and `cls` are written unescaped and must be literals.
    const auto small_list = [this](const char* heading, const char* cls, const std::map<std::u16string, size_t>& m) {
      if (m.empty()) return;
      out_ += "<p class=\"" + std::string(cls) + "\">" + heading + ": ";
      bool first = true;
      for (const auto& [value, count] : m) {
        out_ += std::string(first ? "" : ", ") + (value.empty() ? "—" : shown(value)) + " (" + number_text(count) + ")";
        first = false;
      }
      out_ += "</p>\n";
    };
    small_list("Режимы совместимости", "modes", modes);
    small_list("Требуемые платформы", "platforms", platforms);
    out_ += "</article>\n";
  }

  // Groups this run's records by infobase ID, in the order the IDs are first met, and shows the
  // groups of two or more. The first record of a group is the measure for the configuration's
  // name, the greatest version the measure for age.
  void copies() {
    std::vector<std::pair<std::u16string, std::vector<size_t>>> groups;
    std::map<std::u16string, size_t> index;
    for (size_t i : current_) {
      const scan_record& record = records_[i];
      // Without the test for an empty ID, unrelated bases lacking one would be shown as copies of
      // each other.
      if (!record.inventory || !record.inventory->infobase_id || record.inventory->infobase_id->empty()) continue;
      auto [it, added] = index.emplace(*record.inventory->infobase_id, groups.size());
      if (added) groups.push_back({*record.inventory->infobase_id, {}});
      groups[it->second].second.push_back(i);
    }
    // A group's size is known only after all records are placed. Erasing shifts the places stored
    // in `index`, so `index` must not be used past this point.
    std::erase_if(groups, [](const auto& g) { return g.second.size() < 2; });
    out_ += "<section id=\"copies\">\n<h2>Копии одной базы: " + number_text(groups.size()) + "</h2>\n";
    for (const auto& [id, members] : groups) {
      std::u16string newest;
      std::set<input_kind> kinds;
      for (size_t i : members) {
        const std::u16string version = records_[i].version.value_or(u"");
        if (compare_versions(version, newest) > 0) newest = version;
        if (records_[i].kind) kinds.insert(*records_[i].kind);
      }
      const std::u16string first_name = records_[members.front()].name.value_or(u"");
      out_ += "<article class=\"block copy-group\" data-infobase-id=\"" + shown(id) + "\" data-records=\"" +
              number_text(members.size()) + "\">\n<h3>ID информационной базы <code>" + shown(id) + "</code></h3>\n";
      // Shown when the group has a server infobase together with a database file or a dump;
      // records without a kind do not count.
      if (kinds.count(input_kind::server_infobase) &&
          (kinds.count(input_kind::database) || kinds.count(input_kind::infobase_dump))) {
        out_ += "<p class=\"differs\">Копия на сервере СУБД и в файлах</p>\n";
      }
      out_ += "<table><thead><tr><th>Вид</th><th>Путь</th><th>Конфигурация</th><th>Версия</th><th>Отличие</th></tr>"
              "</thead><tbody>\n";
      for (size_t i : members) {
        const scan_record& record = records_[i];
        std::string difference;
        if (record.name.value_or(u"") != first_name) difference = "другая конфигурация";
        // Both differences can apply and are then joined by "; ". With copies at 11.5.2 and 11.5.1
        // the second is marked as older, with wording of its own for a dump; a missing version is
        // compared as empty text.
        if (compare_versions(record.version.value_or(u""), newest) < 0) {
          difference += std::string(difference.empty() ? "" : "; ") +
                        (record.kind == input_kind::infobase_dump ? "выгрузка старее базы" : "версия старее других копий");
        }
        out_ += "<tr><td>" + shown(kind_text(record)) + "</td><td>";
        record_link(i);
        out_ += "</td><td>" + shown(record.synonym.value_or(record.name.value_or(u""))) + "</td><td>" + shown(record.version) +
                "</td><td class=\"differs\">" + difference + "</td></tr>\n";
      }
      out_ += "</tbody></table>\n</article>\n";
    }
    out_ += "</section>\n";
  }

  // Turns the records' lists of extensions around: one row per extension, with the bases that hold
  // it.
  void extensions() {
    struct held {
      installed_extension extension;
      std::vector<size_t> bases;
    };
    std::vector<held> list;
    for (size_t i : current_) {
      if (!records_[i].inventory) continue;
      for (const installed_extension& e : records_[i].inventory->extensions) {
        // Name, version and purpose together identify an extension, and two absent values count as
        // equal. The synonym is not compared, so the row shows the one met first.
        auto it = std::find_if(list.begin(), list.end(), [&](const held& h) {
          return h.extension.name == e.name && h.extension.version == e.version && h.extension.purpose == e.purpose;
        });
        // Inserting may move the vector's storage, so `it` must be taken anew from insert before
        // it is used below.
        if (it == list.end()) it = list.insert(list.end(), held{e, {}});
        it->bases.push_back(i);
      }
    }
    out_ += "<section id=\"extensions\">\n<h2>Установленные расширения: " + number_text(list.size()) +
            "</h2>\n<table><thead><tr><th>Имя</th><th>Синоним</th><th>Версия</th><th>Назначение</th>"
            "<th>Базы</th></tr></thead><tbody>\n";
    for (const held& h : list) {
      out_ += "<tr data-bases=\"" + number_text(h.bases.size()) + "\"><td>" + shown(h.extension.name) + "</td><td>" +
              shown(h.extension.synonym) + "</td><td>" + shown(h.extension.version) + "</td><td>" +
              shown(purpose_text(h.extension.purpose)) + "</td><td><ul>";
      for (size_t i : h.bases) {
        out_ += "<li>";
        record_link(i);
        out_ += "</li>";
      }
      out_ += "</ul></td></tr>\n";
    }
    out_ += "</tbody></table>\n</section>\n";
  }

  // Lists the records that record_in_trouble picked, each with its reasons. The reasons mirror the
  // conditions of that function: a condition added there needs a reason here, or its item would
  // show none.
  void trouble() {
    out_ += "<section id=\"trouble\">\n<h2>В беде: " + number_text(trouble_.size()) +
            "</h2>\n<ul class=\"trouble-list\">\n";
    for (size_t i : trouble_) {
      const scan_record& record = records_[i];
      std::vector<std::string> why;
      if (record.status == record_status::failed) why.push_back("не опознано");
      bool errors = false;
      bool warnings = false;
      bool incomplete = false;
      for (const report& m : record.reports) {
        errors = errors || m.kind == Error;
        warnings = warnings || m.kind == Warning;
        // Recognizes the report by the beginning of its Russian text, so rewording that message
        // makes this reason disappear without an error. It adds a reason but does not by itself
        // bring a record into the list.
        incomplete = incomplete || m.text.starts_with(u"Расширение прочитано не полностью");
      }
      if (errors) why.push_back("ошибки");
      if (warnings) why.push_back("предупреждения");
      if (incomplete) why.push_back("расширение прочитано не полностью");
      if (record.inventory && record.inventory->main_configuration) why.push_back("конфигурация сохранена, но не применена");
      out_ += "<li class=\"trouble-item\" data-record=\"" + number_text(i) + "\">";
      record_link(i);
      out_ += ": ";
      for (size_t k = 0; k < why.size(); ++k) out_ += (k ? ", " : "") + why[k];
      // The pre element keeps the line feeds and tabs of reports_lines. The joined text is escaped
      // as a whole, so that the "<kind>" tags appear as text.
      if (!record.reports.empty()) out_ += "<pre class=\"reports\">" + html_escape(utf16_to_utf8(reports_lines(record.reports))) + "</pre>";
      out_ += "</li>\n";
    }
    out_ += "</ul>\n</section>\n";
  }

  // Writes each record twice in one pass, as a table row and as a row of the JSON island, so that
  // both views hold the same values in the same order.
  void all_records() {
    const size_t column_count = context_.earlier_path ? std::size(kColumns) : std::size(kColumns) - 2;
    std::set<std::u16string> kinds;
    // Takes the kinds from all records, gone ones included, because the table being filtered holds
    // them too.
    for (const scan_record& record : records_) kinds.insert(kind_text(record));
    out_ += "<section id=\"all-records\">\n<h2>Все записи: " + number_text(records_.size()) + "</h2>\n";
    // The filters start hidden, so a reader without scripts does not see controls that do nothing.
    out_ += "<div class=\"filters\" id=\"filters\" hidden>"
            "<label>Поиск <input type=\"search\" id=\"filter-text\" autocomplete=\"off\"></label>"
            "<label>Вид <select id=\"filter-kind\"><option value=\"\">все</option>";
    for (const std::u16string& kind : kinds)
      if (!kind.empty()) out_ += "<option value=\"" + shown(kind) + "\">" + shown(kind) + "</option>";
    out_ += "</select></label><label>Состояние <select id=\"filter-status\"><option value=\"\">все</option>"
            "<option value=\"identified\">опознаны (identified)</option>"
            "<option value=\"failed\">не опознаны (failed)</option>"
            "<option value=\"skipped\">пропущены (skipped)</option><option value=\"trouble\">в беде</option>"
            "</select></label>"
            "<span>Показано: <output id=\"shown-count\">" +
            number_text(records_.size()) + "</output></span></div>\n";
    // The table as it stands, for a browser without scripts; the script
    // builds it anew from the island, in the view.
    out_ += "<div id=\"records-view\" hidden></div>\n<noscript><table id=\"records\"><thead><tr>";
    for (size_t c = 0; c < column_count; ++c) {
      out_ += "<th data-key=\"" + std::string(kColumns[c].key) + "\">" + kColumns[c].heading + "</th>";
    }
    out_ += "</tr></thead><tbody>\n";
    json rows = json::array();
    json trouble = json::array();
    for (size_t i = 0; i < records_.size(); ++i) {
      const scan_record& record = records_[i];
      std::vector<std::optional<std::u16string>> cells = cells_of(record);
      // Cuts off the two change cells when there is no earlier scan, matching the 19 of 21 columns
      // written in the heading.
      cells.resize(column_count);
      // Repeats the constructor's test, so the indices sent to the script are the same as those in
      // trouble_.
      const bool in_trouble = !gone(record) && record_in_trouble(record);
      if (in_trouble) trouble.push_back(i);
      out_ += "<tr id=\"r" + number_text(i) + "\"" + (in_trouble ? " class=\"trouble\"" : "") + ">";
      json row = json::array();
      for (size_t c = 0; c < column_count; ++c) {
        out_ += kColumns[c].shape == column::lines && cells[c] ? "<td class=\"multi\">" : "<td>";
        if (cells[c]) out_ += html_escape(utf16_to_utf8(*cells[c]));
        out_ += "</td>";
        // An absent cell becomes null and a present one a string, even for numbers such as
        // page_size; the script learns from "types" how to compare them.
        row.push_back(cells[c] ? json(utf16_to_utf8(*cells[c])) : json());
      }
      out_ += "</tr>\n";
      rows.push_back(std::move(row));
    }
    out_ += "</tbody></table></noscript>\n</section>\n";
    json columns = json::array();
    json headings = json::array();
    json types = json::array();
    for (size_t c = 0; c < column_count; ++c) {
      columns.push_back(kColumns[c].key);
      headings.push_back(kColumns[c].heading);
      types.push_back(kColumns[c].type);
    }
    json island = {{"columns", std::move(columns)}, {"headings", std::move(headings)}, {"types", std::move(types)},
                   {"rows", std::move(rows)}, {"trouble", std::move(trouble)}};
    // By default dump() throws on invalid UTF-8; `replace` puts U+FFFD there instead, so one bad
    // value cannot cost the whole page. The JSON type marks a data block that is not executed, so
    // it needs no hash in the policy.
    out_ += "<script type=\"application/json\" id=\"records-data\">" +
            script_data(island.dump(-1, ' ', false, json::error_handler_t::replace)) + "</script>\n";
  }

  const std::vector<scan_record>& records_;
  const report_context& context_;
  std::vector<size_t> current_;  // the records of this run, not gone ones
  // A subset of current_, in rising order; like it, indices into records_.
  std::vector<size_t> trouble_;
  std::string out_;
};

}  // namespace

// The writer is a temporary that borrows both arguments just until write() returns.
std::string html_report(const std::vector<scan_record>& records, const report_context& context) {
  return page_writer(records, context).write();
}

// Does not look at the record's change, so callers that want this run's troubles must rule out
// gone records first. A saved but unapplied configuration is enough on its own, without any
// report.
bool record_in_trouble(const scan_record& record) {
  if (record.status == record_status::failed) return true;
  if (record.inventory && record.inventory->main_configuration) return true;
  for (const report& message : record.reports)
    if (message.kind == Error || message.kind == Warning) return true;
  return false;
}

// Working byte by byte is sound in UTF-8, since each byte of a multi-byte character is above the
// ASCII range. Both quotes are replaced, so the result fits attribute values too. Escaping twice
// would show entities as text: "&lt;" would become "&amp;lt;".
std::string html_escape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string script_data(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size());
  for (char c : json_text) {
    switch (c) {
      case '<': out += "\\u003c"; break;
      case '>': out += "\\u003e"; break;
      case '&': out += "\\u0026"; break;
      default: out += c;
    }
  }
  return out;
}

// Formats a moment, in seconds since the Unix epoch, as local time with its UTC offset. The offset
// is worked out from the moment itself, so daylight saving is that of the date shown, not of
// today.
std::string local_time_text(int64_t seconds) {
  const std::time_t moment = static_cast<std::time_t>(seconds);
  std::tm local{};
  std::tm utc{};
#ifdef _WIN32
  localtime_s(&local, &moment);
  gmtime_s(&utc, &moment);
#else
  localtime_r(&moment, &local);
  gmtime_r(&moment, &utc);
#endif
  // The local date is at most one day from the UTC date. Day numbers restart at New Year, so
  // across it their difference would be about 364 the wrong way; the years then decide the sign.
  int day = local.tm_yday - utc.tm_yday;
  if (local.tm_year != utc.tm_year) day = local.tm_year > utc.tm_year ? 1 : -1;
  // Minutes east of UTC. At 22:30 UTC on 31 December and 01:30 local time on 1 January, day is 1
  // and the sum is 1440 - 1260 + 0 = 180, printed as UTC+03:00.
  const int offset = day * 1440 + (local.tm_hour - utc.tm_hour) * 60 + (local.tm_min - utc.tm_min);
  char text[64];
  // The sign is printed separately because quotient and remainder both turn negative: -210 gives
  // -3 and -30, shown as -03:30. For offsets under an hour the hours alone would lose the sign.
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d (UTC%c%02d:%02d)", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                std::abs(offset) / 60, std::abs(offset) % 60);
  return text;
}

}  // namespace idscout::scan
