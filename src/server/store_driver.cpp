/*
 * Picks a DBMS driver for an address or a registry entry by asking the drivers in list order and
 * taking the first that accepts. The default list is a static array, so a span over it stays valid
 * after the call that returned it.
 */
#include "server/store_driver.h"

#include "platform/text.h"
#include "server/postgresql/postgresql_driver.h"

namespace idscout {

std::span<const store_driver* const> store_drivers() {
  static const store_driver* const kDrivers[] = {&postgresql_driver()};
  return kDrivers;
}

const store_driver* driver_for_address(std::u16string_view text, std::span<const store_driver* const> drivers) {
  for (const store_driver* driver : drivers) {
    if (driver->takes_address(text)) return driver;
  }
  return nullptr;
}

const store_driver* driver_for_registry_dbms(std::u16string_view dbms,
                                             std::span<const store_driver* const> drivers) {
  for (const store_driver* driver : drivers) {
    if (driver->takes_registry_dbms(dbms)) return driver;
  }
  return nullptr;
}

std::u16string read_dbms_names(std::span<const store_driver* const> drivers) {
  std::u16string names;
  for (const store_driver* driver : drivers) {
    if (!names.empty()) names += u", ";
    names += utf8_to_utf16(driver->layout());
  }
  return names;
}

const store_driver& driver_of(const server_target& target) {
  if (target.driver != nullptr) return *target.driver;
  if (const store_driver* driver = driver_for_address(utf8_to_utf16(target.address))) return *driver;
  // Reached when the target has no driver and none takes its address; front() needs a non-empty
  // list, which the entry in kDrivers guarantees.
  return *store_drivers().front();
}

}  // namespace idscout
