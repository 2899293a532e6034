/*
 * Holds the constant tables that tell the shared readers where each kind of object keeps its
 * format number, metadata name, own name and synonyms. Each array is a path of child indexes, and
 * the layouts only view these arrays and literals, which have static storage.
 */
#include "frontend/object_layout.h"

namespace idscout {

namespace {

// The readers add the last index themselves: child 0 is the format number and child 2 the mark's
// list, so this path leads to [0, 0, 0] and [0, 0, 2].
constexpr int32_t kVersionFormatList[] = {0, 0};
constexpr int32_t kConfiginfoFormatList[] = {0, 1};
constexpr int32_t kRootPointer[] = {0, 1};
constexpr int32_t kConfiginfoPointer[] = {1, 1};
constexpr int32_t kConfigurationName[] = {1, 1, 2};
constexpr int32_t kConfigurationSynonyms[] = {1, 1, 3};
constexpr int32_t kExternalObjectName[] = {3, 1, 2};
constexpr int32_t kExternalObjectSynonyms[] = {3, 1, 3};

}  // namespace

const object_layout kConfigurationLayout{
    .words = u"конфигурации",
    .head_file = u"version",
    .format_list = kVersionFormatList,
    .pointer_file = u"root",
    .pointer_position = kRootPointer,
    .class_guid = u"",
    .name_position = kConfigurationName,
    .synonyms_position = kConfigurationSynonyms,
    .versioned = true,
    .marked_part_is_placeholder = true};

// Head and pointer are the same file here, so one tree gives both the format number at [0, 1, 0]
// and the metadata name at [1, 1].
const object_layout kExtensionLayout{
    .words = u"расширения конфигурации",
    .head_file = u"configinfo",
    .format_list = kConfiginfoFormatList,
    .pointer_file = u"configinfo",
    .pointer_position = kConfiginfoPointer,
    .class_guid = u"9cd510cd-abfc-11d4-9434-004095e12fc7",
    .name_position = kConfigurationName,
    .synonyms_position = kConfigurationSynonyms,
    .versioned = true,
    .marked_part_is_placeholder = false};

const object_layout kDataProcessorLayout{
    .words = u"внешней обработки",
    .head_file = u"version",
    .format_list = kVersionFormatList,
    .pointer_file = u"root",
    .pointer_position = kRootPointer,
    .class_guid = u"c3831ec8-d8d5-4f93-8a22-f9bfae07327f",
    .name_position = kExternalObjectName,
    .synonyms_position = kExternalObjectSynonyms,
    .versioned = false,
    .marked_part_is_placeholder = false};

// Differs from the data processor's layout only in the words and the class GUID.
const object_layout kReportLayout{
    .words = u"внешнего отчета",
    .head_file = u"version",
    .format_list = kVersionFormatList,
    .pointer_file = u"root",
    .pointer_position = kRootPointer,
    .class_guid = u"e41aff26-25cf-4bb6-b6c1-3f478a75f374",
    .name_position = kExternalObjectName,
    .synonyms_position = kExternalObjectSynonyms,
    .versioned = false,
    .marked_part_is_placeholder = false};

}  // namespace idscout
