#include "frontend/identify_dump.h"

#include <memory>

#include "dump/config_folder.h"
#include "frontend/record_source.h"
#include "platform/fault.h"
#include "platform/stream.h"

namespace idscout {

namespace {

// The records of a dump's Config folder, asked by name.
class folder_records : public record_source {
 public:
  explicit folder_records(config_folder& folder) : folder_(folder) {}

  std::optional<std::span<const uint8_t>> read_stored(const std::u16string& name, memory_stream&,
                                                      MessageRegistrator& registrator) override {
    const record_lookup lookup = folder_.find(name);
    if (lookup.status == record_status::found) return std::span<const uint8_t>(lookup.record->data);
    // A defect of the dump has been reported by the folder already.
    if (lookup.status == record_status::not_found) registrator.AddError(u"Не найдена запись " + name + where());
    return std::nullopt;
  }
  std::u16string where() const override { return u" в папке Config"; }
  std::u16string of_where() const override { return u" папки Config"; }
  std::u16string label() const override { return u"Config"; }

 private:
  config_folder& folder_;
};

}  // namespace

void identify_dump_at(const std::u16string& path, MessageRegistrator& registrator, identification* found) {
  std::unique_ptr<file_stream> file;
  try {
    file = std::make_unique<file_stream>(path, file_mode::read_shared);
  } catch (const fault& failure) {
    registrator.AddError(u"Ошибка открытия файла", u"Файл", path, u"Причина", failure.description());
    return;
  }
  config_folder folder(*file, path, registrator);
  if (!folder.open()) return;
  if (found != nullptr) found->layout = std::string(1, folder.layout());
  folder_records records(folder);
  configuration_identity identity = identify_records(records, registrator);
  if (found != nullptr) found->take_identity(std::move(identity));
}

}  // namespace idscout
