#include "scan/cluster_registry.h"

#include "messages/failure_report.h"
#include "platform/text.h"
#include "tree/file_tree.h"
#include "tree/parser.h"
#include "tree/tree.h"

namespace idscout::scan {

namespace {

// At most this many problems are kept for one registry, so that a hostile
// file cannot flood the output; one more report says how many were left out.
constexpr size_t kMaxProblems = 100;
// Elements of the registry's text parsed at most: a registry of thousands of
// infobases holds far fewer.
constexpr size_t kMaxElements = size_t{1} << 22;
// The fields of an infobase's entry that are read (the eighth, the password, is not).
constexpr int32_t kNameField = 1;
constexpr int32_t kDbmsField = 3;
constexpr int32_t kServerField = 4;
constexpr int32_t kDatabaseField = 5;
constexpr int32_t kUserField = 6;

report numbered(MessageKind kind, std::u16string text, size_t number) {
  return report{kind, std::move(text), {{u"Номер", decimal_text(static_cast<uint64_t>(number))}}};
}

// A quoted string at `index` of `list`, or empty when there is none.
std::optional<std::u16string> string_at(const tree& list, int32_t index) {
  const tree* node = list.child_at(index);
  if (node == nullptr || node->value_type() != nt_string) return std::nullopt;
  return std::u16string(node->value_text());
}

// "host port=5433" split into the host and the port.
void split_server(std::u16string_view text, registry_infobase& infobase) {
  const size_t at = text.find(u" port=");
  if (at == std::u16string_view::npos) {
    infobase.db_server = text;
    return;
  }
  infobase.db_server = text.substr(0, at);
  std::u16string_view port = text.substr(at + 6);
  while (!port.empty() && port.back() == u' ') port.remove_suffix(1);
  infobase.db_port = std::u16string(port);
}

std::optional<registry_infobase> read_infobase(const tree& entry, size_t number, std::vector<report>& problems) {
  if (entry.value_type() != nt_list) {
    problems.push_back(numbered(Warning, u"Запись информационной базы в реестре кластера не является списком", number));
    return std::nullopt;
  }
  registry_infobase infobase;
  std::optional<std::u16string> name = string_at(entry, kNameField);
  std::optional<std::u16string> dbms = string_at(entry, kDbmsField);
  std::optional<std::u16string> server = string_at(entry, kServerField);
  std::optional<std::u16string> database = string_at(entry, kDatabaseField);
  std::optional<std::u16string> user = string_at(entry, kUserField);
  if (!name || !dbms || !server || !database || !user) {
    problems.push_back(numbered(Warning, u"Запись информационной базы в реестре кластера не разобрана: нет имени, СУБД, "
                                         u"сервера, базы данных или пользователя",
                                number));
    return std::nullopt;
  }
  infobase.name = std::move(*name);
  infobase.dbms = std::move(*dbms);
  split_server(*server, infobase);
  infobase.db_name = std::move(*database);
  infobase.db_user = std::move(*user);
  return infobase;
}

// The texts of the complete entries of the infobases' list (the third element
// of the outer list), found by matching braces with quoted strings passed
// over, up to where the text breaks off: what a registry cut short or damaged
// further on still holds.
std::vector<std::u16string_view> entry_texts(std::u16string_view text) {
  std::vector<std::u16string_view> entries;
  int depth = 0;
  size_t top_element = 0;   // of the outer list
  size_t list_element = 0;  // of the infobases' list
  bool in_list = false;
  size_t start = std::u16string_view::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t ch = text[i];
    if (ch == u'"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] != u'"') continue;
        if (i + 1 < text.size() && text[i + 1] == u'"') {
          ++i;
          continue;
        }
        break;
      }
    } else if (ch == u'{') {
      ++depth;
      if (depth == 2 && top_element == 2) in_list = true;
      if (depth == 3 && in_list && list_element >= 1) start = i;
    } else if (ch == u'}') {
      if (depth == 3 && start != std::u16string_view::npos) {
        entries.push_back(text.substr(start, i + 1 - start));
        start = std::u16string_view::npos;
      }
      if (depth <= 1 || (depth == 2 && in_list)) break;
      --depth;
    } else if (ch == u',') {
      if (depth == 1) ++top_element;
      if (depth == 2 && in_list) ++list_element;
    }
  }
  return entries;
}

// Reports a count of infobases other than the number of entries read.
void check_count(const tree* list, size_t number, cluster_registry& registry) {
  const tree* count = list->child_at(0);
  const std::optional<int32_t> stated =
      count != nullptr && count->value_type() == nt_number ? parse_int32(count->value_text()) : std::nullopt;
  if (!stated || *stated < 0 || static_cast<size_t>(*stated) != number) {
    registry.problems.push_back({Warning, u"Число информационных баз в реестре кластера не равно числу записей",
                                 {{u"Записей", decimal_text(static_cast<uint64_t>(number))}}});
  }
}

// The registry's text: its bytes after a byte-order mark, else taken as
// UTF-8 (a problem in `registry` when they are not).
std::u16string registry_text(std::span<const uint8_t> bytes, cluster_registry& registry) {
  if (std::optional<std::u16string> text = decode_marked_text(bytes)) return std::move(*text);
  std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::u16string text = utf8_to_utf16(raw);
  if (utf16_to_utf8(text) != raw) {
    registry.problems.push_back({Warning, u"Реестр кластера содержит байты, не составляющие текст UTF-8", {}});
  }
  return text;
}

// The bracket text `text` parsed, the parser's reports added to `problems`;
// null when it does not parse.
std::unique_ptr<tree> parsed(const std::u16string& text, std::vector<report>& problems) {
  parsed_tree read = parse_bracket_text(text, u"1CV8Clst.lst", kMaxElements);
  report_collector collector(problems);
  report_failures(collector, read.met);
  return std::move(read.root);
}

// One read of a registry: its entries numbered as they come, their problems
// kept in `registry` up to kMaxProblems.
class registry_reading {
 public:
  explicit registry_reading(cluster_registry& registry) : registry_(registry) {}

  // Reads the entries of the infobases' list `list` of the parsed registry
  // `top`, and the cluster's name.
  void read_list(const tree& top, const tree& list) {
    if (const tree* cluster = top.child_at(1); cluster != nullptr && cluster->value_type() == nt_list) {
      if (std::optional<std::u16string> name = string_at(*cluster, 1)) registry_.cluster = std::move(*name);
    }
    for (const tree* entry = list.child_at(1); entry != nullptr; entry = entry->next_sibling()) {
      take(entry);
      keep_problems();
    }
    check_count(&list, number_, registry_);
  }

  // Reads each of `entries` (the texts of complete entries) on its own.
  void read_alone(const std::vector<std::u16string_view>& entries) {
    for (std::u16string_view entry : entries) {
      std::unique_ptr<tree> alone = parsed(std::u16string(entry), problems_);
      take(alone != nullptr ? alone->child_at(0) : nullptr);
      if (alone == nullptr) {
        problems_.push_back(numbered(Warning, u"Запись информационной базы в реестре кластера не разобрана", number_));
      }
      keep_problems();
    }
  }

  // Holds `problems` (the parser's) to be kept with the next entry's.
  void hold(std::vector<report>&& problems) {
    for (report& problem : problems) problems_.push_back(std::move(problem));
    problems.clear();
  }
  // Moves the problems met and held to the registry, as many as it may keep.
  void keep_problems() {
    for (report& problem : problems_) {
      if (kept_ < kMaxProblems) {
        registry_.problems.push_back(std::move(problem));
        ++kept_;
      } else {
        ++dropped_;
      }
    }
    problems_.clear();
  }

  // Adds the count of problems left out, when any were.
  void finish() {
    if (dropped_ == 0) return;
    registry_.problems.push_back({Warning, u"Прочие ошибки реестра кластера не показаны",
                                  {{u"Количество", decimal_text(static_cast<uint64_t>(dropped_))}}});
  }

 private:
  // Counts one more entry and reads it (null: one that did not parse).
  void take(const tree* entry) {
    ++number_;
    if (entry == nullptr) return;
    if (std::optional<registry_infobase> infobase = read_infobase(*entry, number_, problems_)) {
      registry_.infobases.push_back(std::move(*infobase));
    }
  }

  cluster_registry& registry_;
  std::vector<report> problems_;  // met and not yet kept
  size_t kept_ = 0;
  size_t dropped_ = 0;
  size_t number_ = 0;  // of the entries met
};

}  // namespace

cluster_registry read_cluster_registry(std::span<const uint8_t> bytes) {
  cluster_registry registry;
  const std::u16string text = registry_text(bytes, registry);
  registry_reading reading(registry);
  std::vector<report> problems;
  std::unique_ptr<tree> root = parsed(text, problems);
  const tree* top = root != nullptr ? root->child_at(0) : nullptr;
  const tree* list = top != nullptr && top->value_type() == nt_list ? top->child_at(2) : nullptr;
  if (list == nullptr || list->value_type() != nt_list) {
    // Read on where it can be: each complete entry on its own.
    const std::vector<std::u16string_view> entries = root == nullptr ? entry_texts(text) : std::vector<std::u16string_view>{};
    registry.problems.push_back({Warning, entries.empty() ? u"Реестр кластера не разобран: в нем нет списка информационных баз"
                                                          : u"Реестр кластера не разобран целиком: прочитаны записи до места ошибки",
                                 {}});
    reading.hold(std::move(problems));
    reading.keep_problems();
    reading.read_alone(entries);
  } else {
    // The parser's problems go with the first entry's.
    reading.hold(std::move(problems));
    reading.read_list(*top, *list);
  }
  reading.finish();
  return registry;
}

bool is_cluster_registry(std::u16string_view path) {
  const size_t slash = path.find_last_of(u"/\\");
  return equal_ignore_case(slash == std::u16string_view::npos ? path : path.substr(slash + 1), u"1CV8Clst.lst");
}

std::string registry_address(const registry_infobase& infobase, const store_driver& driver) {
  registered_database database{utf16_to_utf8(infobase.db_server), std::nullopt, utf16_to_utf8(infobase.db_name),
                               utf16_to_utf8(infobase.db_user)};
  if (infobase.db_port) database.port = utf16_to_utf8(*infobase.db_port);
  return driver.registry_address(database);
}

}  // namespace idscout::scan
