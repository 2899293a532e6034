/*
 * Checks the command line, picks the reader by the path's extension and turns the outcome into an
 * exit code. identify_file gathers its messages first, and they reach the sink only once it has
 * returned. Whichever branch is taken, sink.finish() follows, and its failure overrides the code
 * chosen before.
 */
#include "frontend/entry_point.h"

#include <optional>

#include "frontend/identification.h"
#include "platform/path.h"
#include "platform/text.h"
#include "version.h"

namespace idscout {

namespace {

constexpr char16_t kUsageHead[] =
    u"idscout: Определение имени и версии конфигурации файловых баз *.1cd и файлов конфигураций *.cf\n"
    u"Версия " IDSCOUT_VERSION u". (c) 2026 разработчики idscout, лицензия MIT\n"
    u"\n";
constexpr char16_t kUsageLines[] =
    u"Использование:\n"
    u"idscout.exe <1CD-file>\n"
    u"idscout.exe <CF-file>";

void report_command_line_error(Messager& sink, const std::u16string& text) {
  sink.AddError(text + u"\n\n" + kUsageLines);
}

// The kind of file the path's extension names; empty when the extension is
// not supported or the path cannot name a file.
std::optional<input_kind> kind_of(const std::u16string& path) {
  std::u16string extension = path_extension(path);
  if (path_has_forbidden_characters(path)) return std::nullopt;
  // Letter case does not matter: "BASE.1CD" is a database as well.
  if (equal_ignore_case(extension, u".1cd")) return input_kind::database;
  if (equal_ignore_case(extension, u".cf")) return input_kind::configuration_file;
  return std::nullopt;
}

}  // namespace

int run_idscout(const std::vector<std::u16string>& arguments, Messager& sink, std::ostream& err) {
  // Kept unless a file of a supported kind is identified, so a call without a path prints the
  // usage as a Plain message and still returns 2.
  int code = kExitCommandLine;
  if (arguments.size() <= 1) {
    sink.AddMessage(std::u16string(kUsageHead) + kUsageLines, Plain, nullptr);
  } else if (arguments.size() >= 3) {
    report_command_line_error(sink, u"Слишком много параметров");
  } else {
    const std::u16string& path = arguments[1];
    if (std::optional<input_kind> kind = kind_of(path)) {
      replay_reports(identify_file(path, *kind, {open_mode::tool}).messages, sink);
      // Read after the replay, since the messages reach the sink only there.
      code = sink.error_reported ? kExitReported : kExitSuccess;
    } else {
      report_command_line_error(sink, u"Неподдерживаемое расширение файла");
    }
  }
  if (!sink.finish()) {
    report_output_failure(err, sink.failure_reason(), console_charset());
    return kExitReported;
  }
  return code;
}

}  // namespace idscout
