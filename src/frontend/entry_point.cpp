#include "frontend/entry_point.h"

#include "frontend/identify_container.h"
#include "frontend/identify_database.h"
#include "platform/fault.h"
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

// Reads the file with the reader its extension names. Returns false when the
// extension is not supported.
bool dispatch(const std::u16string& path, Messager& sink) {
  std::u16string extension = path_extension(path);
  if (path_has_forbidden_characters(path)) return false;
  if (equal_ignore_case(extension, u".1cd")) {
    identify_database_at(path, sink);
    return true;
  }
  if (equal_ignore_case(extension, u".cf")) {
    identify_container_at(path, sink);
    return true;
  }
  return false;
}

}  // namespace

int run_idscout(const std::vector<std::u16string>& arguments, Messager& sink) {
  MessageRegistrator* previous = active_registrator;
  active_registrator = &sink;
  int code = kExitCommandLine;
  if (arguments.size() <= 1) {
    sink.AddMessage(std::u16string(kUsageHead) + kUsageLines, Plain, nullptr);
  } else if (arguments.size() >= 3) {
    report_command_line_error(sink, u"Слишком много параметров");
  } else {
    const std::u16string& path = arguments[1];
    bool supported = false;
    try {
      supported = dispatch(path, sink);
    } catch (const fault& failure) {
      supported = true;
      sink.AddError(u"Ошибка чтения файла", u"Файл", path, u"Причина", failure.description());
    } catch (const std::bad_alloc&) {
      supported = true;
      sink.AddError(u"Ошибка чтения файла", u"Файл", path, u"Причина", u"Недостаточно памяти");
    }
    if (supported) {
      code = sink.error_reported ? kExitReported : kExitSuccess;
    } else {
      report_command_line_error(sink, u"Неподдерживаемое расширение файла");
    }
  }
  active_registrator = previous;
  return code;
}

}  // namespace idscout
