#include "dump/config_folder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "dump/dump_fault.h"
#include "dump/dump_header.h"
#include "messages/message_registrator.h"
#include "platform/text.h"
#include "tree/value_classifier.h"

namespace idscout {

namespace {

// The records the identification reads by their own names.
constexpr std::u16string_view kKeptNames[] = {u"version", u"root", u"metadata"};
// The configuration class, at [0,3,0] of the main metadata record.
constexpr std::string_view kConfigurationClass = "9cd510cd-abfc-11d4-9434-004095e12fc7";

bool is_kept_name(std::u16string_view name) {
  return std::any_of(std::begin(kKeptNames), std::end(kKeptNames),
                     [&](std::u16string_view kept) { return equal_ignore_case(name, kept); });
}

}  // namespace

// A set of names of fixed size that can tell for sure that a name is not in
// it: two bits of a 2^20-bit table per name. Names are folded as
// equal_ignore_case compares ASCII; every name with a code unit beyond ASCII
// takes one key, so that names equal under the full folding share it.
class config_folder::name_filter {
 public:
  name_filter() : bits_(kBits / 64) {}

  // Adds `name`; true when it may have been added before.
  bool add(std::u16string_view name) {
    const auto [first, second] = places(name);
    const bool present = test(first) && test(second);
    set(first);
    set(second);
    return present;
  }
  bool may_contain(std::u16string_view name) const {
    const auto [first, second] = places(name);
    return test(first) && test(second);
  }

 private:
  static constexpr size_t kBits = size_t{1} << 20;

  static std::pair<size_t, size_t> places(std::u16string_view name) {
    uint64_t hash = 0xcbf29ce484222325ULL;  // FNV-1a
    for (char16_t c : name) {
      if (c >= 0x80) {
        hash = 0x9E3779B97F4A7C15ULL;
        break;
      }
      if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + (u'a' - u'A'));
      hash = (hash ^ c) * 0x100000001b3ULL;
    }
    hash ^= hash >> 29;
    return {static_cast<size_t>(hash % kBits), static_cast<size_t>((hash >> 32) % kBits)};
  }
  bool test(size_t bit) const { return (bits_[bit / 64] >> (bit % 64) & 1) != 0; }
  void set(size_t bit) { bits_[bit / 64] |= uint64_t{1} << (bit % 64); }

  std::vector<uint64_t> bits_;
};

// Tells, from a record's stored bytes fed chunk by chunk, whether their first
// kCandidateHead inflated bytes hold the configuration class's GUID, in UTF-8
// or UTF-16 (zero bytes are passed over) and in either letter case.
class config_folder::head_probe {
 public:
  enum class verdict { undecided, yes, no };

  head_probe() {
    if (inflateInit2(&z_, -MAX_WBITS) != Z_OK) throw std::bad_alloc();
  }
  ~head_probe() { inflateEnd(&z_); }

  void start() {
    inflateReset(&z_);
    head_.clear();
    inflated_ = 0;
  }

  verdict feed(std::span<const uint8_t> chunk) {
    z_.next_in = const_cast<Bytef*>(chunk.data());
    z_.avail_in = static_cast<uInt>(chunk.size());
    z_.next_out = out_.data() + inflated_;
    z_.avail_out = static_cast<uInt>(out_.size() - inflated_);
    const int code = inflate(&z_, Z_NO_FLUSH);
    const size_t end = out_.size() - z_.avail_out;
    for (size_t i = inflated_; i < end; ++i) {
      uint8_t c = out_[i];
      if (c == 0) continue;
      if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + ('a' - 'A'));
      head_.push_back(static_cast<char>(c));
    }
    inflated_ = end;
    if (head_.find(kConfigurationClass) != std::string::npos) return verdict::yes;
    const bool more = code == Z_OK && inflated_ < out_.size();
    return more ? verdict::undecided : verdict::no;
  }

 private:
  z_stream z_{};
  std::array<uint8_t, kCandidateHead> out_{};
  size_t inflated_ = 0;
  std::string head_;  // the inflated bytes, zero bytes left out, lower case
};

config_folder::config_folder(stream& file, std::u16string path, MessageRegistrator& registrator)
    : file_(file), path_(std::move(path)), registrator_(&registrator) {}

config_folder::~config_folder() = default;

bool config_folder::open() {
  uint8_t header[kDumpHeaderSize] = {};
  const size_t got = file_.read_at(0, header, sizeof header);
  bytes_read_ += got;
  switch (check_dump_header({header, got})) {
    case dump_header_status::dump:
      layout_ = static_cast<char>(header[kDumpHeaderSize - 1]);
      return true;
    case dump_header_status::not_dump:
      registrator_->AddError(u"Файл не является выгрузкой информационной базы (сигнатура не равна \"1CIBDmpF\")",
                             u"Файл", path_);
      return false;
    case dump_header_status::unknown_layout:
      break;
  }
  const uint8_t digit = header[kDumpHeaderSize - 1];
  registrator_->AddError(u"Неподдерживаемая версия формата выгрузки информационной базы", u"Файл", path_,
                         u"Версия", digit >= 0x20 && digit < 0x7F ? std::u16string(1, digit) : decimal_text(uint64_t{digit}));
  return false;
}

void config_folder::report(const dump_fault& defect) {
  if (reported_) return;
  reported_ = true;
  const std::u16string position = decimal_text(defect.position());
  const bool placed = defect.position() != kNoPosition;
  const bool detailed = !defect.detail_name().empty();
  if (placed && detailed) {
    registrator_->AddError(defect.description(), u"Файл", path_, u"Позиция", position, defect.detail_name(),
                           defect.detail_value());
  } else if (placed) {
    registrator_->AddError(defect.description(), u"Файл", path_, u"Позиция", position);
  } else {
    registrator_->AddError(defect.description(), u"Файл", path_);
  }
}

const folder_record* config_folder::kept(std::u16string_view name) const {
  for (const auto& record : kept_)
    if (equal_ignore_case(record->head.name, name)) return record.get();
  return nullptr;
}

config_folder::walk_end config_folder::walk(std::u16string_view name, bool first_pass) {
  if (first_pass) {
    seen_ = std::make_unique<name_filter>();
    probe_ = std::make_unique<head_probe>();
  }
  ++passes_;
  config_walker walker(file_, kDumpHeaderSize);
  walk_end end = walk_end::complete;
  try {
    record_head head;
    while (walker.next_record(head)) {
      const bool sought = equal_ignore_case(head.name, name);
      bool keep = sought && !first_pass;
      bool probing = false;
      if (first_pass && !seen_->add(head.name)) {
        keep = sought || is_kept_name(head.name);
        probing = !keep && candidates_ < kMaxCandidates && classify_value(head.name) == nt_guid;
      }
      if (!keep && !probing) continue;
      auto record = std::make_unique<folder_record>();
      record->data.reserve(static_cast<size_t>(std::min<int64_t>(head.size, int64_t{4} << 20)));
      if (probing) probe_->start();
      std::span<const uint8_t> chunk;
      while (walker.next_chunk(chunk)) {
        record->held.grow_to(record->data.size() + chunk.size());
        record->data.insert(record->data.end(), chunk.begin(), chunk.end());
        if (!probing) continue;
        const head_probe::verdict verdict = probe_->feed(chunk);
        if (verdict == head_probe::verdict::undecided) continue;
        probing = false;
        if (verdict == head_probe::verdict::no) break;
        ++candidates_;
        keep = true;
      }
      if (!keep) continue;  // the rest of its data is skipped by next_record
      record->head = std::move(head);
      kept_.push_back(std::move(record));
      if (!first_pass) {
        end = walk_end::found;
        break;
      }
    }
    if (first_pass && end == walk_end::complete && read_on_) read_on_(walker.tokens());
  } catch (const dump_fault& defect) {
    report(defect);
    end = walk_end::failed;
  }
  bytes_read_ += walker.bytes_read();
  return end;
}

record_lookup config_folder::find(std::u16string_view name) {
  if (layout_ == 0) return {record_status::failed, nullptr};
  if (const folder_record* record = kept(name)) return {record_status::found, record};
  if (first_pass_ == first_pass::not_begun) {
    first_pass_ = walk(name, true) == walk_end::failed ? first_pass::failed : first_pass::complete;
    if (const folder_record* record = kept(name)) return {record_status::found, record};
  }
  // Not kept: either no record of that name was met, or one was passed over.
  if (!seen_->may_contain(name)) {
    return {first_pass_ == first_pass::failed ? record_status::failed : record_status::not_found, nullptr};
  }
  switch (walk(name, false)) {
    case walk_end::found:
      return {record_status::found, kept_.back().get()};
    case walk_end::complete:
      return {record_status::not_found, nullptr};
    case walk_end::failed:
      break;
  }
  return {record_status::failed, nullptr};
}

}  // namespace idscout
