#pragma once

#include <string>

#include "messages/message_registrator.h"

namespace idscout {

// Passes every message on to `target` as a Warning, except Plain ones (answer
// lines), which it drops: for reading that may add to a result but never
// decide it, such as the tables of a base besides its configuration. Owns
// nothing.
class warning_registrator : public MessageRegistrator {
 public:
  explicit warning_registrator(MessageRegistrator& target) : target_(target) {}
  warning_registrator(const warning_registrator&) = delete;
  warning_registrator& operator=(const warning_registrator&) = delete;

  void AddMessage(const std::u16string& text, MessageKind kind, const ParameterLines* parameters) override {
    if (kind == Plain) return;
    target_.AddMessage(text, kind == Error ? Warning : kind, parameters);
  }
  void ReportStatus(const std::u16string& text) override { target_.ReportStatus(text); }

 private:
  MessageRegistrator& target_;
};

}  // namespace idscout
