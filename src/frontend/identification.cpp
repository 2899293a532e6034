/*
 * Identifies one file by handing it to the reader for its kind and gathers what the reader says
 * and finds into one result. The reader reports through a report_collector, which writes straight
 * into the result's messages, while the guard around the call turns exceptions into one more
 * message. Parameter lines are split when collected and joined again by replay_reports, so the
 * messages can be passed on to another registrator.
 */
#include "frontend/identification.h"

#include "frontend/identification_guard.h"
#include "frontend/identify_container.h"
#include "frontend/identify_database.h"
#include "frontend/identify_dump.h"
#include "frontend/object_layout.h"

namespace idscout {

namespace {

// The parts of a parameter line "name = value", split at its first " = ".
report_parameter split_parameter(const std::u16string& line) {
  static constexpr std::u16string_view kSeparator = u" = ";
  // The first separator wins: "a = b = c" gives the name "a" and the value "b = c". A line without
  // one becomes a name with an empty value.
  const size_t at = line.find(kSeparator);
  if (at == std::u16string::npos) return {line, {}};
  return {line.substr(0, at), line.substr(at + kSeparator.size())};
}

// The main metadata of each kind of container.
const object_layout& layout_of(input_kind kind) {
  switch (kind) {
    case input_kind::configuration_extension: return kExtensionLayout;
    case input_kind::external_data_processor: return kDataProcessorLayout;
    case input_kind::external_report: return kReportLayout;
    // Configuration files land here. Databases and dumps do not get this far, because
    // identify_file sends them to their own readers.
    default: return kConfigurationLayout;
  }
}

}  // namespace

// Keeps a reference, so the vector must outlive the collector.
report_collector::report_collector(std::vector<report>& messages) : messages_(messages) {}

void report_collector::AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) {
  report message{kind, text, {}};
  if (parameters != nullptr) {
    message.parameters.reserve(parameters->size());
    for (const std::u16string& line : *parameters) message.parameters.push_back(split_parameter(line));
  }
  messages_.push_back(std::move(message));
}

bool has_version(input_kind kind) {
  return kind != input_kind::external_data_processor && kind != input_kind::external_report;
}

bool identification::identified() const {
  return name.has_value() && synonym.has_value() && (version.has_value() || !has_version(kind));
}

void identification::take_identity(configuration_identity identity) {
  name = std::move(identity.name);
  synonym = std::move(identity.synonym);
  version = std::move(identity.version);
  vendor = std::move(identity.vendor);
  compatibility_mode = std::move(identity.compatibility_mode);
  // Depends on kind, which must therefore be set before this call; for other kinds purpose keeps
  // the value it had.
  if (kind == input_kind::configuration_extension) purpose = identity.purpose;
}

bool identification::error_reported() const {
  for (const report& message : messages) {
    if (message.kind == Warning || message.kind == Error) return true;
  }
  return false;
}

identification identify_file(const std::u16string& path, input_kind kind, identify_options options) {
  identification found;
  found.kind = kind;
  // Bound to the result itself, so reports made before an exception stay in it, as do the fields
  // the reader has already set.
  report_collector collector(found.messages);
  guard_identification({kFileReadFailure, u"Файл", path}, collector, [&] {
    if (kind == input_kind::database) {
      identify_database_at(path, collector, options, found);
    } else if (kind == input_kind::infobase_dump) {
      identify_dump_at(path, collector, options, found);
    } else {
      identify_container_at(path, collector, options.mode, found, layout_of(kind));
    }
  });
  return found;
}

void replay_reports(const std::vector<report>& messages, MessageRegistrator& registrator) {
  ParameterLines lines;
  for (const report& message : messages) {
    lines.clear();
    for (const report_parameter& parameter : message.parameters) lines.push_back(parameter.name + u" = " + parameter.value);
    registrator.AddMessage(message.text, message.kind, lines.empty() ? nullptr : &lines);
  }
}

}  // namespace idscout
