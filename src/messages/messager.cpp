#include "messages/messager.h"

#include "platform/descriptor_output.h"
#include "platform/text.h"

namespace idscout {

namespace {

const char* tag_of(MessageKind kind) {
  switch (kind) {
    case Warning: return "<Warning> ";
    case Info: return "<Info> ";
    case Error: return "<Error> ";
    case Wait: return "<Wait> ";
    case Hint: return "<Hint> ";
    // Plain messages, the answer lines, are printed without a tag.
    default: return "";
  }
}

}  // namespace

std::string to_console_text(std::u16string_view text, const std::string& charset) {
  return utf16_to_charset(text, charset, kMaxConsoleTextBytes);
}

std::string Messager::console_charset_name() { return console_charset(); }

Messager::Messager(std::ostream& out, std::string charset) : out_(out), charset_(std::move(charset)) {}

void Messager::AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) {
  if (kind == Warning || kind == Error) error_reported = true;
  std::string block = tag_of(kind);
  block += to_console_text(text, charset_);
  block += '\n';
  if (parameters != nullptr) {
    for (const std::u16string& line : *parameters) {
      block += '\t';
      block += to_console_text(line, charset_);
      block += '\n';
    }
  }
  if (failed_) return;
  out_ << block;
  out_.flush();
  failed_ = !out_;
}

bool Messager::finish() {
  if (!failed_) failed_ = !out_.flush();
  return !failed_;
}

std::u16string Messager::failure_reason() const { return write_failure_reason(out_); }

void report_output_failure(std::ostream& err, const std::u16string& reason, const std::string& charset) {
  Messager(err, charset).AddError(kOutputFailureText, u"Причина", reason);
}

// Progress texts are dropped, so they never mix with the printed messages.
void Messager::ReportStatus(const std::u16string&) {}

}  // namespace idscout
