#pragma once

#include <iostream>
#include <string>

#include "messages/message_registrator.h"

namespace idscout {

// Longest text, in bytes of the console's character set, printed for one
// message text or parameter line; longer texts are cut on a character boundary.
constexpr size_t kMaxConsoleTextBytes = 1023;

// Converts a text to the console character set, "?" for characters it lacks,
// at most kMaxConsoleTextBytes bytes.
std::string to_console_text(std::u16string_view text, const std::string& charset);

// The text of the one report a program makes when its standard output
// cannot be written (full disk, closed descriptor, closed pipe).
constexpr char16_t kOutputFailureText[] = u"Ошибка записи в стандартный вывод";

// Writes to `err`, as the console sink writes an Error in `charset`, that the
// standard output could not be written, with the reason (Причина).
void report_output_failure(std::ostream& err, const std::u16string& reason, const std::string& charset);

// The console sink: prints every message to `out` in `charset`, each flushed
// at once, and remembers whether a warning or an error was reported and
// whether the stream failed. `out` is not owned.
class Messager : public MessageRegistrator {
 public:
  explicit Messager(std::ostream& out = std::cout, std::string charset = console_charset_name());

  void AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) override;
  void ReportStatus(const std::u16string& text) override;

  // Flushes the stream; true when every message reached it whole.
  bool finish();
  // Why the stream failed (see finish), in the system's words where it has them.
  std::u16string failure_reason() const;

  bool error_reported = false;

 private:
  static std::string console_charset_name();

  std::ostream& out_;
  std::string charset_;
  bool failed_ = false;
};

}  // namespace idscout
