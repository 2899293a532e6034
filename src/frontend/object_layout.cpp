/*
 * Fills in the table rows that tell the readers where each kind of object keeps its head file, its
 * metadata pointer and its identity. The initializers follow the member order of object_layout,
 * and neighbouring members often share a type, so two swapped values would still compile.
 */
#include "frontend/object_layout.h"

namespace idscout {

namespace {

// Each number is a zero-based child index, taken from the root down: {0, 1} is the second child of
// the first child. The layouts keep only spans over these arrays, so the arrays must have static
// storage.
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
    u"конфигурации", u"version", kVersionFormatList, u"root", kRootPointer, u"", kConfigurationName,
    kConfigurationSynonyms, true, true};

// Head and pointer file are the same here, so one "configinfo" tree gives both the format list at
// [0, 1] and the metadata GUID at [1, 1].
const object_layout kExtensionLayout{u"расширения конфигурации",
                                     u"configinfo",
                                     kConfiginfoFormatList,
                                     u"configinfo",
                                     kConfiginfoPointer,
                                     u"9cd510cd-abfc-11d4-9434-004095e12fc7",
                                     kConfigurationName,
                                     kConfigurationSynonyms,
                                     true,
                                     false};

// Name and synonyms lie under [3, 1] of the property list, not under [1, 1] as in a configuration.
const object_layout kDataProcessorLayout{u"внешней обработки",
                                         u"version",
                                         kVersionFormatList,
                                         u"root",
                                         kRootPointer,
                                         u"c3831ec8-d8d5-4f93-8a22-f9bfae07327f",
                                         kExternalObjectName,
                                         kExternalObjectSynonyms,
                                         false,
                                         false};

// Differs from the data processor's row only in its words and class GUID.
const object_layout kReportLayout{u"внешнего отчета",
                                  u"version",
                                  kVersionFormatList,
                                  u"root",
                                  kRootPointer,
                                  u"e41aff26-25cf-4bb6-b6c1-3f478a75f374",
                                  kExternalObjectName,
                                  kExternalObjectSynonyms,
                                  false,
                                  false};

}  // namespace idscout
