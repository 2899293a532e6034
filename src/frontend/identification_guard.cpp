#include "frontend/identification_guard.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "dump/dump_fault.h"
#include "platform/fault.h"
#include "platform/text.h"

namespace idscout {

namespace {

constexpr char16_t kNoMemory[] = u"Недостаточно памяти";

// Adds the Error `text` with the subject's parameter, when it has one, and
// the pair (`name`, `value`) after it, when `name` is not empty.
void add_report(MessageRegistrator& registrator, const guarded_subject& subject, const std::u16string& text,
                std::u16string_view name, std::u16string_view value, std::u16string_view detail_name = {},
                std::u16string_view detail_value = {}) {
  ParameterLines lines;
  const auto add = [&lines](std::u16string_view n, std::u16string_view v) {
    if (n.empty()) return;
    std::u16string line(n);
    line += u" = ";
    line += v;
    lines.push_back(std::move(line));
  };
  add(subject.name, subject.value);
  add(name, value);
  add(detail_name, detail_value);
  registrator.AddMessage(text, Error, lines.empty() ? nullptr : &lines);
}

}  // namespace

void report_current_exception(const guarded_subject& subject, MessageRegistrator& registrator) {
  const std::u16string failure(subject.failure_text);
  try {
    throw;
  } catch (const dump_fault& defect) {
    const bool placed = defect.position() != kNoPosition;
    add_report(registrator, subject, defect.description(), placed ? u"Позиция" : u"",
               placed ? decimal_text(defect.position()) : u"", defect.detail_name(), defect.detail_value());
  } catch (const fault& failure_met) {
    add_report(registrator, subject, failure, u"Причина", failure_met.description());
  } catch (const std::bad_alloc&) {
    add_report(registrator, subject, failure, u"Причина", kNoMemory);
  } catch (const std::length_error&) {
    add_report(registrator, subject, failure, u"Причина", kNoMemory);
  } catch (const std::exception& other) {
    add_report(registrator, subject, failure, u"Причина", utf8_to_utf16(other.what()));
  }
}

}  // namespace idscout
