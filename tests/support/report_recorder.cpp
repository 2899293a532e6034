#include "support/report_recorder.h"

#include "messages/failure_report.h"
#include "platform/text.h"

namespace idscout::testing {

thread_local MessageRegistrator* current_recorder = nullptr;

report_recorder::report_recorder() : previous_(current_recorder) { current_recorder = this; }

report_recorder::~report_recorder() { current_recorder = previous_; }

void report_recorder::AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) {
  messages_.push_back({text, kind, parameters != nullptr ? *parameters : ParameterLines()});
}

void report_recorder::report(failures& met) {
  report_failures(*this, met);
  met.take();
}

std::vector<std::string> report_recorder::lines() const {
  std::vector<std::string> result;
  for (const recorded_message& m : messages_) {
    std::string line = utf16_to_utf8(m.text);
    for (const std::u16string& p : m.parameters) line += " | " + utf16_to_utf8(p);
    result.push_back(std::move(line));
  }
  return result;
}

reported_failures::~reported_failures() {
  if (current_recorder != nullptr) report_failures(*current_recorder, met_);
}

}  // namespace idscout::testing
