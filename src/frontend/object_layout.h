#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace idscout {

// What the main metadata of one kind of object is, where a container keeps
// the way to it, and where its properties hold its identity. One table row per
// kind; the readers take every position from here.
struct object_layout {
  // The words that name the object in reports, in the genitive: "конфигурации",
  // "расширения конфигурации", "внешней обработки", "внешнего отчета".
  std::u16string_view words;
  // The file read first: "version", or an extension's "configinfo".
  std::u16string_view head_file;
  // Where the head's tree holds the list of the format number and, next to it,
  // the compatibility mark: [0, 0] in "version", [0, 1] in "configinfo".
  std::span<const int32_t> format_list;
  // The file whose tree names the main metadata file ("root", or the head
  // itself), and the position of that GUID in it.
  std::u16string_view pointer_file;
  std::span<const int32_t> pointer_position;
  // The class GUID the main metadata tree must hold at [0, 3, 0]; empty when
  // it is not checked.
  std::u16string_view class_guid;
  // The positions of the name and of the synonym list in the property list.
  std::span<const int32_t> name_position;
  std::span<const int32_t> synonyms_position;
  // True when the object has a version, a vendor and a compatibility mode.
  bool versioned;
  // True when a classic part whose head carries the compatibility mark holds
  // only a placeholder, so that the object must be read from the part after it
  // (a configuration file). Otherwise such a part is itself read when no part
  // follows it: external data processors and reports saved by newer platforms
  // carry the mark in a single classic container.
  bool marked_part_is_placeholder;
};

// A configuration: of a configuration file, a database or a dump.
extern const object_layout kConfigurationLayout;
// A configuration extension (*.cfe).
extern const object_layout kExtensionLayout;
// An external data processor (*.epf).
extern const object_layout kDataProcessorLayout;
// An external report (*.erf).
extern const object_layout kReportLayout;

}  // namespace idscout
