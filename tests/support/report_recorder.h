#pragma once

#include <string>
#include <vector>

#include "messages/message_registrator.h"
#include "platform/failure.h"

namespace idscout::testing {

// One message as it reached the registrator.
struct recorded_message {
  std::u16string text;
  MessageKind kind;
  ParameterLines parameters;
};

// The recorder of the test running on this thread, which the suite's
// helpers report into (see reported_failures); null when there is none. The
// program itself has no such thing: it hands its registrator down.
extern thread_local MessageRegistrator* current_recorder;

// Keeps every message it receives. While it lives it is current_recorder;
// the previous one is put back when it is destroyed.
class report_recorder : public MessageRegistrator {
 public:
  report_recorder();
  ~report_recorder() override;
  report_recorder(const report_recorder&) = delete;
  report_recorder& operator=(const report_recorder&) = delete;

  void AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) override;
  void ReportStatus(const std::u16string&) override {}

  // Receives every failure of `met`, in order, as the errors the frontend
  // reports them as, and empties `met`.
  void report(failures& met);

  const std::vector<recorded_message>& messages() const { return messages_; }
  // Each message as UTF-8: its text, then " | " and each parameter line.
  std::vector<std::string> lines() const;

 private:
  MessageRegistrator* previous_;
  std::vector<recorded_message> messages_;
};

// A list for one read that takes one, reported to `current_recorder` (when
// one is installed) as it goes: at the end of the expression that made it,
// where the read's own reports stood.
class reported_failures {
 public:
  reported_failures() = default;
  ~reported_failures();
  reported_failures(const reported_failures&) = delete;
  reported_failures& operator=(const reported_failures&) = delete;
  operator failures&() { return met_; }

 private:
  failures met_;
};

}  // namespace idscout::testing
