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

// The console sink: prints every message to `out` in `charset` and remembers
// whether a warning or an error was reported. `out` is not owned.
class Messager : public MessageRegistrator {
 public:
  explicit Messager(std::ostream& out = std::cout, std::string charset = console_charset_name());

  void AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) override;
  void ReportStatus(const std::u16string& text) override;

  bool error_reported = false;

 private:
  static std::string console_charset_name();

  std::ostream& out_;
  std::string charset_;
};

}  // namespace idscout
