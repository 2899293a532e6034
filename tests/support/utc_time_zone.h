#pragma once

#include <string>

namespace idscout::testing {

// Makes local time equal UTC for the object's lifetime and restores the previous
// zone afterwards. Where the zone belongs to the whole system (Windows) nothing
// is changed; `in_effect()` then tells whether the system's zone is UTC already.
class utc_time_zone {
 public:
  utc_time_zone();
  ~utc_time_zone();
  utc_time_zone(const utc_time_zone&) = delete;
  utc_time_zone& operator=(const utc_time_zone&) = delete;

  // True when local file times equal UTC ones while the object lives.
  bool in_effect() const { return in_effect_; }

 private:
  bool in_effect_ = false;
  bool had_zone_ = false;
  std::string saved_zone_;
};

}  // namespace idscout::testing
