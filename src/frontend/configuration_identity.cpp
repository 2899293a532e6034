/*
 * Turns the tree of an object's main metadata into its name, synonym, version and related values,
 * and prints the answer line. The reader finds the properties node once and picks each value from
 * it by position, so a value that is absent leaves only its own field empty. Two things cut the
 * reading short: no properties node, and, for versioned objects, no readable format number, since
 * later positions depend on it. The printer checks the object's class first, then reads, destroys
 * the tree and reports from the copied strings.
 */
#include "frontend/configuration_identity.h"

#include <optional>

#include "frontend/tree_positions.h"
#include "platform/text.h"

namespace idscout {

namespace {

// The synonym: the text paired with "ru" (any case), else the first pair's
// text, else (no pairs declared) the object's name.
std::optional<std::u16string> synonym_of(const tree* properties, const tree* synonyms, const object_layout& layout) {
  // The list is laid out as count, language, text, language, text and so on. A count that cannot
  // be parsed is taken as 0 and so leads to the object's name.
  std::optional<int32_t> declared = parse_int32(synonyms->first_child()->value_text());
  int32_t count = declared.value_or(0);
  if (count == 0) {
    const tree* name = node_at(properties, layout.name_position);
    if (name == nullptr) return std::nullopt;
    return std::u16string(name->value_text());
  }
  // A list declaring more pairs than it holds is damaged, even when a "ru"
  // pair comes before the missing ones.
  if (count > (synonyms->child_count() - 1) / 2) return std::nullopt;
  // Child 1 is the first language. For {2, "en", "A", "ru", "B"} the child count is 5, so (5 - 1)
  // / 2 = 2 pairs fit; the loop passes "en" and returns "B".
  const tree* language = child_at(synonyms, 1);
  for (int32_t i = 0; i < count; ++i) {
    if (language == nullptr) return std::nullopt;  // fewer pairs than declared
    const tree* text = language->next_sibling();
    if (equal_ignore_case(language->value_text(), u"ru")) {
      if (text == nullptr) return std::nullopt;
      return std::u16string(text->value_text());
    }
    // Steps over the text to the next pair's language. A missing text gives null here, which the
    // check at the top of the next pass catches.
    language = text == nullptr ? nullptr : text->next_sibling();
  }
  // No "ru" among the pairs: child 2 is the text of the first one.
  const tree* first_text = child_at(synonyms, 2);
  if (first_text == nullptr) return std::nullopt;
  return std::u16string(first_text->value_text());
}

// The format numbers from which the property list holds the vendor, and the
// compatibility mode.
constexpr int32_t kFirstFormatWithVendor = 16;
constexpr int32_t kFirstFormatWithCompatibilityMode = 36;
// Positions count from 0 among the children of the properties node, and are used only once the
// format number has reached the matching limit above.
constexpr int32_t kVendorIndex = 14;
constexpr int32_t kCompatibilityModeIndex = 26;
// An extension's own compatibility mode and its purpose.
constexpr int32_t kExtensionCompatibilityIndex = 43;
constexpr int32_t kExtensionPurposeIndex = 44;

}  // namespace

std::optional<std::u16string> compatibility_mode_text(int64_t stored) {
  constexpr int64_t kPlatformEight = 80000;
  if (stored == 2) return u"8.2.13";
  // Accepts 80000 to 89999, which keeps both numbers below within 0 to 99.
  if (stored < kPlatformEight || stored >= kPlatformEight + 100 * 100) return std::nullopt;
  // For 80314 the remainder over 80000 is 314: 314 / 100 = 3 and 314 % 100 = 14, giving "8.3.14".
  const int64_t minor = (stored - kPlatformEight) / 100;
  const int64_t release = (stored - kPlatformEight) % 100;
  return u"8." + decimal_text(minor) + u"." + decimal_text(release);
}

configuration_identity read_configuration_identity(const tree* root, const object_layout& layout) {
  configuration_identity found;
  const tree* properties = node_at(root, {0, 3, 1, 1});
  if (properties == nullptr) return found;
  if (const tree* name = node_at(properties, layout.name_position)) found.name = std::u16string(name->value_text());
  const tree* synonyms = node_at(properties, layout.synonyms_position);
  // synonym_of dereferences the first child without a check, so this condition must hold before it
  // is called.
  if (synonyms != nullptr && synonyms->value_type() == nt_list && synonyms->first_child() != nullptr &&
      synonyms->first_child()->value_type() == nt_number) {
    found.synonym = synonym_of(properties, synonyms, layout);
  }
  // Name and synonym are read before this point because objects without a version stop here.
  if (!layout.versioned) return found;
  const tree* format_node = properties->first_child();
  std::optional<int32_t> format =
      format_node == nullptr ? std::nullopt : parse_int32(std::u16string_view(format_node->value_text()));
  if (!format) return found;
  // The version moved with the format: format 15 has it at child 12, format 16 at child 15.
  if (const tree* version = child_at(properties, *format > 15 ? 15 : 12)) found.version = std::u16string(version->value_text());
  if (*format >= kFirstFormatWithVendor) {
    const tree* vendor = child_at(properties, kVendorIndex);
    // A list at this position carries no vendor text, so the field stays empty.
    if (vendor != nullptr && vendor->value_type() != nt_list) found.vendor = std::u16string(vendor->value_text());
  }
  if (*format >= kFirstFormatWithCompatibilityMode) {
    const tree* mode = child_at(properties, kCompatibilityModeIndex);
    // The node may be absent; it is dereferenced only after its type has proved to be a number.
    std::optional<int32_t> stored =
        value_type_of(mode) == nt_number ? parse_int32(mode->value_text()) : std::nullopt;
    if (stored) found.compatibility_mode = compatibility_mode_text(*stored);
  }
  // Compares addresses, not contents: a copy of kExtensionLayout would not be recognised, so
  // callers must pass the object itself.
  if (&layout == &kExtensionLayout) {
    const tree* mode = child_at(properties, kExtensionCompatibilityIndex);
    std::optional<int32_t> stored = value_type_of(mode) == nt_number ? parse_int32(mode->value_text()) : std::nullopt;
    if (stored) found.extension_compatibility_mode = compatibility_mode_text(*stored);
    const tree* purpose = child_at(properties, kExtensionPurposeIndex);
    if (value_type_of(purpose) == nt_number) found.purpose = parse_int32(purpose->value_text());
  }
  return found;
}

configuration_identity print_configuration_identity(std::unique_ptr<tree> metadata, MessageRegistrator& registrator,
                                                    const object_layout& layout) {
  // A layout with an empty class_guid accepts a tree of whatever class.
  if (!layout.class_guid.empty()) {
    const tree* kind = node_at(metadata.get(), {0, 3, 0});
    if (value_type_of(kind) != nt_guid || !equal_ignore_case(kind->value_text(), layout.class_guid)) {
      // Copied out first, because the report is made after the tree has been destroyed.
      const std::u16string found_class(value_text_of(kind));
      metadata.reset();
      registrator.AddError(u"Класс файла метаданных не соответствует виду файла", u"Класс", found_class,
                           u"Ожидаемый класс", std::u16string(layout.class_guid));
      return {};
    }
  }
  configuration_identity found = read_configuration_identity(metadata.get(), layout);
  metadata.reset();
  // Guarantees the values dereferenced below: the synonym in both cases, the version for versioned
  // layouts. A missing version alone therefore also ends in the synonym report, and the parts that
  // were read are still returned.
  const bool complete = layout.versioned ? found.complete() : found.synonym.has_value();
  if (!complete) {
    registrator.AddError(u"Ошибка получения синонима имени " + std::u16string(layout.words));
    return found;
  }
  std::u16string answer = *found.synonym;
  if (layout.versioned) answer += u" (" + *found.version + u")";
  registrator.AddMessage(answer, Plain, nullptr);
  return found;
}

}  // namespace idscout
