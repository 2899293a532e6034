#include "dump/config_folder.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <new>

#include "dump/dump_defect.h"
#include "dump/dump_header.h"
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

config_folder::config_folder(stream& file) : file_(file) {}

config_folder::~config_folder() = default;

outcome config_folder::open() {
  uint8_t header[kDumpHeaderSize] = {};
  const size_t got = file_.read_at(0, header, sizeof header);
  bytes_read_ += got;
  switch (check_dump_header({header, got})) {
    case dump_header_status::dump:
      layout_ = static_cast<char>(header[kDumpHeaderSize - 1]);
      return succeeded();
    case dump_header_status::not_dump:
      return failure(u"Файл не является выгрузкой информационной базы (сигнатура не равна \"1CIBDmpF\")");
    case dump_header_status::unknown_layout:
      break;
  }
  const uint8_t digit = header[kDumpHeaderSize - 1];
  return failure(u"Неподдерживаемая версия формата выгрузки информационной базы", u"Версия",
                 digit >= 0x20 && digit < 0x7F ? std::u16string(1, digit) : decimal_text(uint64_t{digit}));
}

void config_folder::met(failure defect) {
  if (defect_met_) return;
  defect_met_ = true;
  pending_.add(std::move(defect));
}

const folder_record* config_folder::kept(std::u16string_view name) const {
  for (const auto& record : kept_)
    if (equal_ignore_case(record->head.name, name)) return record.get();
  return nullptr;
}

config_folder::record_use config_folder::use_of(const record_head& head, std::u16string_view name, walk_pass pass) {
  const bool sought = equal_ignore_case(head.name, name);
  if (pass == walk_pass::for_name) return sought ? record_use::keep : record_use::pass_over;
  // The first pass keeps the first record of each name it keeps.
  if (seen_->add(head.name)) return record_use::pass_over;
  if (sought || is_kept_name(head.name)) return record_use::keep;
  const bool candidate = candidates_ < kMaxCandidates && classify_value(head.name) == nt_guid;
  return candidate ? record_use::probe : record_use::pass_over;
}

std::unique_ptr<folder_record> config_folder::gather(config_walker& walker, const record_head& head,
                                                     record_use use) {
  auto record = std::make_unique<folder_record>();
  record->data.reserve(static_cast<size_t>(std::min<int64_t>(head.size, int64_t{4} << 20)));
  bool probing = use == record_use::probe;
  if (probing) probe_->start();
  std::span<const uint8_t> chunk;
  while (walker.next_chunk(chunk)) {
    record->held.grow_to(record->data.size() + chunk.size());
    record->data.insert(record->data.end(), chunk.begin(), chunk.end());
    if (!probing) continue;
    const head_probe::verdict verdict = probe_->feed(chunk);
    if (verdict == head_probe::verdict::undecided) continue;
    probing = false;
    if (verdict == head_probe::verdict::no) return nullptr;
    ++candidates_;
  }
  // A record whose data ended before the probe could tell is no candidate.
  return probing ? nullptr : std::move(record);
}

config_folder::walk_end config_folder::walk(std::u16string_view name, walk_pass pass) {
  if (pass == walk_pass::first) {
    seen_ = std::make_unique<name_filter>();
    probe_ = std::make_unique<head_probe>();
  }
  ++passes_;
  config_walker walker(file_, kDumpHeaderSize);
  walk_end end = walk_end::complete;
  try {
    record_head head;
    while (walker.next_record(head)) {
      const record_use use = use_of(head, name, pass);
      if (use == record_use::pass_over) continue;
      std::unique_ptr<folder_record> record = gather(walker, head, use);
      if (record == nullptr) continue;  // the rest of its data is skipped by next_record
      record->head = std::move(head);
      kept_.push_back(std::move(record));
      if (pass == walk_pass::for_name) {
        end = walk_end::found;
        break;
      }
    }
    if (walker.folder_missing()) {
      met(failure(u"В выгрузке нет папки Config"));
      end = walk_end::failed;
    } else if (pass == walk_pass::first && end == walk_end::complete && read_on_) {
      read_on_(walker.tokens());
    }
  } catch (const fault& defect) {
    if (!is_dump_defect(defect)) throw;
    met(defect.what_failed());
    end = walk_end::failed;
  }
  bytes_read_ += walker.bytes_read();
  return end;
}

record_lookup config_folder::find(std::u16string_view name) {
  record_lookup lookup = look_up(name);
  lookup.met = std::move(pending_);
  pending_ = {};
  return lookup;
}

record_lookup config_folder::look_up(std::u16string_view name) {
  if (layout_ == 0) return {lookup_status::failed, nullptr, {}};
  if (const folder_record* record = kept(name)) return {lookup_status::found, record, {}};
  if (first_pass_ == first_pass::not_begun) {
    first_pass_ = walk(name, walk_pass::first) == walk_end::failed ? first_pass::failed : first_pass::complete;
    if (const folder_record* record = kept(name)) return {lookup_status::found, record, {}};
  }
  // Not kept: either no record of that name was met, or one was passed over.
  if (!seen_->may_contain(name)) {
    return {first_pass_ == first_pass::failed ? lookup_status::failed : lookup_status::not_found, nullptr, {}};
  }
  switch (walk(name, walk_pass::for_name)) {
    case walk_end::found:
      return {lookup_status::found, kept_.back().get(), {}};
    case walk_end::complete:
      return {lookup_status::not_found, nullptr, {}};
    case walk_end::failed:
      break;
  }
  return {lookup_status::failed, nullptr, {}};
}

}  // namespace idscout
