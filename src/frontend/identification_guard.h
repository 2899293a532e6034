#pragma once

#include <string>
#include <string_view>

#include "messages/message_registrator.h"
#include "platform/failure.h"

namespace idscout {

// The texts of the reports of a failed read of a file and of a server infobase.
inline constexpr char16_t kFileReadFailure[] = u"Ошибка чтения файла";
inline constexpr char16_t kServerReadFailure[] = u"Ошибка чтения информационной базы на сервере СУБД";

// What a guarded step reads, for the report made when it fails: the report's
// text ("Ошибка чтения файла") and the parameter naming what was read
// ("Файл" and its path); with an empty `name` the report has no such
// parameter. `value` is read only when the report is made, so it may be
// filled in by the step itself.
struct guarded_subject {
  std::u16string_view failure_text;
  std::u16string_view name;
  const std::u16string& value;
};

// The failure the exception being handled stands for (call it inside a
// catch block); rethrows what is no std::exception:
//   a fault with parameters (a defect of a dump)
//                          its own text, the subject, its parameters;
//   any other fault        subject.failure_text, the subject, Причина = the
//                          fault's description;
//   std::bad_alloc,
//   std::length_error      the same with Причина = "Недостаточно памяти" (a
//                          buffer asked to grow past what the process can
//                          address is a lack of memory too);
//   other std::exception   the same with Причина = its own words.
failure current_exception_failure(const guarded_subject& subject);

// Reports the exception being handled through `registrator` as one Error:
// current_exception_failure(subject).
void report_current_exception(const guarded_subject& subject, MessageRegistrator& registrator);

// Runs `step()`. Every exception a reader can raise becomes a report instead
// (see report_current_exception), after whatever the step reported before
// it. The one guard of every identification: files, dumps, server
// infobases, the items of a scan.
template <class Step>
void guard_identification(const guarded_subject& subject, MessageRegistrator& registrator, Step&& step) {
  try {
    step();
  } catch (...) {
    report_current_exception(subject, registrator);
  }
}

}  // namespace idscout
