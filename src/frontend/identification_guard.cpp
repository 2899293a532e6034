/*
 * Turns the exception being handled into a failure that names what was being read, and reports it.
 * The exception is thrown again inside a try block so that the catch clauses can sort it by type;
 * one that matches none of them passes on to the caller.
 */
#include "frontend/identification_guard.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "messages/failure_report.h"
#include "platform/fault.h"
#include "platform/text.h"

namespace idscout {

namespace {

constexpr char16_t kNoMemory[] = u"Недостаточно памяти";

// `text` with the subject's parameter, when it has one, then `more`.
failure about_subject(const guarded_subject& subject, std::u16string text, std::vector<failure_parameter> more) {
  failure met(std::move(text));
  if (!subject.name.empty()) met.parameters.push_back({std::u16string(subject.name), subject.value});
  for (failure_parameter& parameter : more) met.parameters.push_back(std::move(parameter));
  return met;
}

}  // namespace

failure current_exception_failure(const guarded_subject& subject) {
  const std::u16string failure_text(subject.failure_text);
  try {
    // A bare throw needs an exception being handled; without one it ends the program through
    // std::terminate.
    throw;
  } catch (const fault& failure_met) {
    // A fault with parameters reads as its own report (a defect of a dump).
    const failure& whole = failure_met.what_failed();
    if (!whole.parameters.empty()) return about_subject(subject, whole.text, whole.parameters);
    return about_subject(subject, failure_text, {{u"Причина", failure_met.description()}});
  } catch (const std::bad_alloc&) {
    // This clause and the next must stand before the one for std::exception, their base, which
    // would otherwise take both and lose the memory wording.
    return about_subject(subject, failure_text, {{u"Причина", kNoMemory}});
  } catch (const std::length_error&) {
    return about_subject(subject, failure_text, {{u"Причина", kNoMemory}});
  } catch (const std::exception& other) {
    return about_subject(subject, failure_text, {{u"Причина", utf8_to_utf16(other.what())}});
  }
}

void report_current_exception(const guarded_subject& subject, MessageRegistrator& registrator) {
  report_failure(registrator, current_exception_failure(subject));
}

}  // namespace idscout
