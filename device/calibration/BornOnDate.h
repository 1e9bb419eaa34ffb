// A scanner's born-on date: the day the product was first put to use, kept
// in the scanner's non-volatile memory (item 8) and read back as a number or
// as a five-digit date code (two digits of years since 1990, three of the
// day of the year). A date kept in the preferences is the one stored when
// the scanner has none yet.
#pragma once

#include <string>

#include "VarnixExpress/foundation/Portability.h"
#include "VarnixExpress/foundation/WinTypes.h"

// The part of the scanner's NVRAM interface the born-on date needs: one
// 32-bit item read and written by number. The device layer's NVRAM wrapper
// (over the bundle's INVRAMWrapper) implements it; tests give a fake.
class INVRAMItemAccess {
 public:
  virtual ~INVRAMItemAccess() = default;
  // Results as the bundle gives them: negative on failure.
  virtual HRESULT ReadItem(DWORD handle, DWORD item, DWORD* value, DWORD* status) = 0;
  virtual HRESULT WriteItem(DWORD handle, DWORD item, DWORD value, DWORD* status) = 0;
};

class CZQSWBornOnDate {
 public:
  static constexpr DWORD kNVRAMItem = 8;
  static constexpr const char* kRegistryKey = "SOFTWARE\\Quexlund\\BOD";

  // modelNumber names the preference value; the NVRAM access is not owned.
  CZQSWBornOnDate(const char* modelNumber, INVRAMItemAccess* nvram, DWORD handle);
  virtual ~CZQSWBornOnDate() = default;

  // Month 1..12, day 1..31, year 2000..2100.
  static bool ValidDate(unsigned short month, unsigned short day, unsigned short year);

  // The preference copy: year in bits 0-15, day 16-23, month 24-31.
  bool GetDateFromRegistry(SYSTEMTIME* date, const char* key, const char* valueName);
  bool WriteDateToRegistry(SYSTEMTIME date, const char* key, const char* valueName);
  // The scanner copy (item 8): month in bits 0-7, day 8-15, year 16-31.
  bool GetBornOnDateFromScanner(SYSTEMTIME* date);
  bool WriteBornOnDateToScanner(SYSTEMTIME date);

  // Stores a date in the scanner when it holds none: the preference date
  // when valid, else today's.
  bool SetBornOnDate();
  bool SetSWBornOnDate();

  // The scanner's date as day | month << 8 | year << 16 (0 when none).
  bool GetBornOnDate(DWORD& date);
  // The scanner's date as a date code.
  bool GetBornOnDate(std::string& code);
  // The preference date as a date code.
  bool GetSWBornOnDate(std::string& code);

  // The date code: years since 1990 and the day of the year (1 on 1
  // January, 29 February counted in Gregorian leap years).
  static std::string ConvertBODdata(int month, int day, int yearsSince1990);

 private:
  std::string m_modelNumber;
  INVRAMItemAccess* m_nvram;
  DWORD m_handle;
};
