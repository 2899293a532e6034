#pragma once

#include <string>

#include "messages/failure_report.h"
#include "messages/message_registrator.h"
#include "platform/failure.h"

namespace idscout {

// Reports an error with up to five (name, value) pairs through
// `active_registrator`; does nothing while no registrator is installed.
template <class... Pairs>
void report_error(const std::u16string& text, const Pairs&... pairs) {
  if (active_registrator != nullptr) active_registrator->AddError(text, pairs...);
}

// Reports `met` as an error through `active_registrator`, as report_error
// does, for readers that report rather than give their failures back.
inline void report_error(const failure& met) {
  if (active_registrator != nullptr) report_failure(*active_registrator, met);
}

// Reports each failure of `met`, in order, as report_error(failure) does.
inline void report_errors(const failures& met) {
  if (active_registrator != nullptr) report_failures(*active_registrator, met);
}

// A list for a read that takes one, reported as report_errors reports it
// when the list goes: at the end of the expression that made it.
class reported_failures {
 public:
  reported_failures() = default;
  ~reported_failures() { report_errors(met_); }
  reported_failures(const reported_failures&) = delete;
  reported_failures& operator=(const reported_failures&) = delete;
  operator failures&() { return met_; }

 private:
  failures met_;
};

}  // namespace idscout
