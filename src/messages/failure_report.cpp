#include "messages/failure_report.h"

namespace idscout {

void report_failure(MessageRegistrator& registrator, const failure& met, MessageKind kind) {
  if (met.parameters.empty()) {
    registrator.AddMessage(met.text, kind, nullptr);
    return;
  }
  ParameterLines lines;
  lines.reserve(met.parameters.size());
  for (const failure_parameter& parameter : met.parameters) lines.push_back(parameter.name + u" = " + parameter.value);
  registrator.AddMessage(met.text, kind, &lines);
}

void report_failures(MessageRegistrator& registrator, const failures& met, MessageKind kind) {
  for (const failure& one : met.all()) report_failure(registrator, one, kind);
}

}  // namespace idscout
