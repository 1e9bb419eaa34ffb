/*
 * Packs and unpacks a calendar date held as one 32-bit number, both in a scanner NVRAM item and in
 * a registry value named after the model number. The two readers unpack into a SYSTEMTIME and
 * finish with ValidDate, so the methods built on them treat a missing date and an out-of-range one
 * alike. SetBornOnDate tries the scanner, then the registry, then the clock, and the text getters
 * pass the date they read to ConvertBODdata.
 */
#include "device/calibration/BornOnDate.h"

#include <cstdio>
#include <cstring>

CZQSWBornOnDate::CZQSWBornOnDate(const char* modelNumber, INVRAMItemAccess* nvram, DWORD handle)
    : m_modelNumber(modelNumber ? modelNumber : ""), m_nvram(nvram), m_handle(handle) {}

bool CZQSWBornOnDate::ValidDate(unsigned short month, unsigned short day, unsigned short year) {
  return month >= 1 && month <= 12 && day >= 1 && day <= 31 && year >= 2000 && year <= 2100;
}

bool CZQSWBornOnDate::GetDateFromRegistry(SYSTEMTIME* date, const char* key,
                                          const char* valueName) {
  if (!date) return false;
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
  BYTE data[4] = {};
  DWORD type = 0, size = sizeof data;
  const LONG rc = RegQueryValueEx(h, valueName, nullptr, &type, data, &size);
  RegCloseKey(h);
  // A value longer than four bytes already fails the query; the size test rejects shorter ones,
  // whose missing bytes would otherwise read as zero.
  if (rc != ERROR_SUCCESS || size != sizeof data) return false;
  DWORD value;
  std::memcpy(&value, data, sizeof value);  // a number in memory, host order
  std::memset(date, 0, sizeof *date);
  // For example 0x030F07D4 unpacks to year 0x07D4 = 2004, day 0x0F = 15 and month 3.
  date->wYear = static_cast<WORD>(value & 0xFFFF);
  date->wDay = static_cast<WORD>((value >> 16) & 0xFF);
  date->wMonth = static_cast<WORD>((value >> 24) & 0xFF);
  return ValidDate(date->wMonth, date->wDay, date->wYear);
}

bool CZQSWBornOnDate::WriteDateToRegistry(SYSTEMTIME, const char*, const char*) { return true; }

bool CZQSWBornOnDate::GetBornOnDateFromScanner(SYSTEMTIME* date) {
  if (!date || !m_nvram) return false;
  DWORD value = 0, status = 0;
  if (FAILED(m_nvram->ReadItem(m_handle, kNVRAMItem, &value, &status))) return false;
  if (value == 0) return false;
  std::memset(date, 0, sizeof *date);
  // The layout differs from the registry's: 15 March 2004 is 0x07D40F03 here, so neither number
  // can be copied to the other place without repacking.
  date->wMonth = static_cast<WORD>(value & 0xFF);
  date->wDay = static_cast<WORD>((value >> 8) & 0xFF);
  date->wYear = static_cast<WORD>(value >> 16);
  return ValidDate(date->wMonth, date->wDay, date->wYear);
}

bool CZQSWBornOnDate::WriteBornOnDateToScanner(SYSTEMTIME date) {
  if (!m_nvram) return false;
  const DWORD value = (DWORD(date.wMonth) | DWORD(date.wDay) << 8) | DWORD(date.wYear) << 16;
  DWORD status = 0;
  return SUCCEEDED(m_nvram->WriteItem(m_handle, kNVRAMItem, value, &status));
}

bool CZQSWBornOnDate::SetBornOnDate() {
  SYSTEMTIME held;
  // A valid date already in the scanner is kept, so repeated calls do not move it.
  if (GetBornOnDateFromScanner(&held)) return true;
  SYSTEMTIME date;
  if (!GetDateFromRegistry(&date, kRegistryKey, m_modelNumber.c_str())) {
    // A rejected registry date may still be in the struct; GetLocalTime overwrites all of it.
    GetLocalTime(&date);
    if (!ValidDate(date.wMonth, date.wDay, date.wYear)) return false;
  }
  return WriteBornOnDateToScanner(date);
}

bool CZQSWBornOnDate::SetSWBornOnDate() {
  SYSTEMTIME date;
  if (!GetDateFromRegistry(&date, kRegistryKey, m_modelNumber.c_str())) GetLocalTime(&date);
  return true;
}

bool CZQSWBornOnDate::GetBornOnDate(DWORD& date) {
  date = 0;
  SYSTEMTIME st;
  if (!GetBornOnDateFromScanner(&st)) return false;
  date = DWORD(st.wDay) | DWORD(st.wMonth) << 8 | DWORD(st.wYear) << 16;
  return true;
}

bool CZQSWBornOnDate::GetBornOnDate(std::string& code) {
  SYSTEMTIME st;
  if (!GetBornOnDateFromScanner(&st)) return false;
  code = ConvertBODdata(st.wMonth, st.wDay, int(st.wYear) - 1990);
  return true;
}

bool CZQSWBornOnDate::GetSWBornOnDate(std::string& code) {
  SYSTEMTIME st;
  if (!GetDateFromRegistry(&st, kRegistryKey, m_modelNumber.c_str())) return false;
  code = ConvertBODdata(st.wMonth, st.wDay, int(st.wYear) - 1990);
  return true;
}

std::string CZQSWBornOnDate::ConvertBODdata(int month, int day, int yearsSince1990) {
  static const int kDaysBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int year = 1990 + yearsSince1990;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int dayOfYear = day;
  if (month >= 1 && month <= 12) {
    dayOfYear += kDaysBefore[month - 1];
    // 1 March 2004 becomes 1 + 59 + 1 = 61 and the code 14061. January and February dates come
    // before the leap day or are it, so they get no extra day.
    if (leap && month > 2) ++dayOfYear;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d%03d", yearsSince1990, dayOfYear);
  return buf;
}
