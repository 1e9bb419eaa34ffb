// Windows-style services of the engine on a Unix-like host: registry reads
// (backed by the engine's preferences domain), stdio-backed file handles,
// temporary files, file mapping, memory, string conversions, time, critical
// sections and a few system queries.
//
// Narrow text is UTF-8; wide characters are 32-bit. Conversion results that
// come back in a buffer of this layer (A2W, W2A, ...) live in a buffer of the
// calling thread and stay valid until that thread's next conversion.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "VarnixExpress/foundation/WinTypes.h"

// ---------------------------------------------------------------------------
// Handle and pointer types.

using HANDLE = void*;
using HGLOBAL = void*;
using HWND = void*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using PLONG = LONG*;
using REGSAM = DWORD;
using errno_t = int;
using SIZE_T = std::size_t;
using DWORD_PTR = std::uintptr_t;

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000u});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001u});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002u});
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(std::uintptr_t{0x80000003u});

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(~std::uintptr_t{0});

constexpr int MAX_PATH = 260;

constexpr LONG ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_NO_MORE_FILES = 18;

// Registry value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_QWORD = 11;

// Registry access rights (ignored: every key opens).
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;

// File access, creation and positioning.
constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD DELETE = 0x00010000u;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_SHARE_READ = 1;
constexpr DWORD FILE_SHARE_WRITE = 2;
constexpr DWORD FILE_BEGIN = 0;
constexpr DWORD FILE_CURRENT = 1;
constexpr DWORD FILE_END = 2;
constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFFu;
constexpr int OF_READ = 0;
constexpr int OF_WRITE = 1;
constexpr int OF_READWRITE = 2;

// File mapping.
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0xF001F;

// Memory.
constexpr DWORD MEM_COMMIT = 0x1000;
constexpr DWORD MEM_RESERVE = 0x2000;
constexpr DWORD MEM_RELEASE = 0x8000;
constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

struct SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
};
using _SECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES;
using LPSECURITY_ATTRIBUTES = SECURITY_ATTRIBUTES*;

struct OVERLAPPED;

struct WIN32_FIND_DATA {
  DWORD dwFileAttributes;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  char cFileName[MAX_PATH];
};

struct SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
};
using _SYSTEMTIME = SYSTEMTIME;
static_assert(sizeof(SYSTEMTIME) == 16);

struct OSVERSIONINFO {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  char szCSDVersion[128];
};

struct SYSTEM_INFO {
  WORD wProcessorArchitecture;
  WORD wReserved;
  DWORD dwPageSize;
  LPVOID lpMinimumApplicationAddress;
  LPVOID lpMaximumApplicationAddress;
  DWORD_PTR dwActiveProcessorMask;
  DWORD dwNumberOfProcessors;
  DWORD dwProcessorType;
  DWORD dwAllocationGranularity;
  WORD wProcessorLevel;
  WORD wProcessorRevision;
};

// A critical section: a re-entrant lock (a thread may enter a section it
// already holds; each entry needs its leave).
struct CRITICAL_SECTION {
  void* region;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

// ---------------------------------------------------------------------------
// Registry. Values live in one preferences domain (kRegistryDomain); key
// paths and root keys are ignored and a value is found by its name alone.
// Nothing can be written.

extern const char* const kRegistryDomain;

LONG RegOpenKeyEx(HKEY root, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result);
LONG RegOpenKey(HKEY root, LPCSTR subKey, PHKEY result);
LONG RegCloseKey(HKEY key);
LONG RegCreateKeyEx(HKEY root, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options, REGSAM access,
                    LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
LONG RegDeleteValue(HKEY key, LPCSTR name);
// Always 1: the preferences are read-only to the engine.
LONG RegSetValueEx(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
LONG RegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);

// Reads the preference `name`: type starts at 0 (REG_NONE). Missing: size 0,
// result 1. A string is copied (at most *size bytes with its terminator;
// *size becomes its length, or 0 and an empty string when it does not fit),
// type stays 0. A boolean is one byte 0 or 1, size 1, type 0. A number gives
// type 4 and size 4: an 8-byte number yields its low 32 bits when *size was 4
// and its low byte otherwise; a shorter number is written in its own size.
// Result 0 when found.
LONG GetRegValue(const char* name, DWORD* type, unsigned char* data, DWORD* size);

UINT GetPrivateProfileInt(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR file);

// ---------------------------------------------------------------------------
// Files and folders. File handles are stdio streams; null and the all-ones
// value mean "no file". Files are opened without following a symbolic link
// in the last component; new files under the temporary root are private.

FILE* _lopen(const char* path, int mode);
FILE* _lcreat(const char* path, int attribute);
FILE* _lclose(FILE* file);
UINT _lread(FILE* file, void* buffer, UINT count);
UINT _lwrite(FILE* file, const void* buffer, UINT count);
LONG _llseek(FILE* file, LONG offset, int origin);
// Copies `in` dropping every backslash; a ':' at position 1 becomes '_'.
void CleanName(char* out, const char* in);

HANDLE CreateDefaultFile(const char* path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                         DWORD creation, DWORD flags, HANDLE templateFile);
DWORD GetFileSize(HANDLE file, LPDWORD high);
DWORD SetFilePointer(HANDLE file, LONG distance, PLONG high, DWORD method);
BOOL ReadFileIO(HANDLE file, void* buffer, DWORD count, LPDWORD done, OVERLAPPED* overlapped);
BOOL WriteFileIO(HANDLE file, const void* buffer, DWORD count, LPDWORD done, OVERLAPPED* overlapped);
BOOL SetEndOfFile(HANDLE file);
BOOL CloseFile(HANDLE file);
errno_t fopen_s(FILE** file, const char* path, const char* mode);
int _get_errno(int* value);

int _unlink(const char* path);
int _wunlink(const wchar_t* path);
BOOL DeleteFile(const char* path);
BOOL CopyFile(const char* from, const char* to, BOOL failIfExists);
BOOL PathFileExists(const char* path);
char* GetFileNameFromPath(char* out, int size, const char* path);

HANDLE FindFirstFile(const char* pattern, WIN32_FIND_DATA* data);
BOOL FindNextFile(HANDLE find, WIN32_FIND_DATA* data);
BOOL FindClose(HANDLE find);

// Creates a folder: private (0700) under the temporary root, 0777 less the
// process mask elsewhere. 0 on success, -1 otherwise.
int _mkdir(const char* path);
int _wmkdir(const wchar_t* path);
BOOL CreateDirectory(const char* path, LPSECURITY_ATTRIBUTES security);
// Removes the folder and everything in it, then makes it again with
// _mkdir and returns that result. Never follows a symbolic link: links
// inside are removed as links, and a folder that is itself a link is left
// alone (-1).
int RemoveDirContentW(const wchar_t* path);
int RemoveDirContent(const char* path);

BOOL SetCurrentDirectory(const char* path);
BOOL SetFileAttributes(const char* path, DWORD attributes);
UINT GetSystemDirectory(char* buffer, UINT size);
UINT GetWindowsDirectory(char* buffer, UINT size);

// Copies the temporary root (vxplat::TempRoot(), "/tmp/" by default) into
// `buffer` when `size` holds it with its terminator; returns its length in
// every case.
DWORD GetTempPath(DWORD size, char* buffer);
DWORD GetTempPathW(DWORD size, wchar_t* buffer);

// Names "<folder>/<prefix><8 hex digits>.TMP" in `out` (MAX_PATH characters).
// With `unique` 0 the digits come from the microsecond clock and the file is
// created (exclusively, mode 0600; another number is tried on a clash); the
// result is then 1, or 0 when no file could be created. A non-zero `unique`
// only names the file and is returned.
UINT GetTempFileName(const char* folder, const char* prefix, UINT unique, char* out);
UINT GetTempFileNameW(const wchar_t* folder, const wchar_t* prefix, UINT unique, wchar_t* out);

// ---------------------------------------------------------------------------
// File mapping: the whole file read into a block of memory.

HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES security, DWORD protection, DWORD sizeHigh,
                         DWORD sizeLow, const wchar_t* name);
void* MapViewOfFile(HANDLE mapping, DWORD access, DWORD offsetHigh, DWORD offsetLow, SIZE_T bytes);
// Frees the block; changes are not written back.
BOOL UnmapViewOfFile(const void* view);
// Releases a mapping handle (its block stays until unmapped).
BOOL CloseHandle(HANDLE handle);

// ---------------------------------------------------------------------------
// Memory.

void* VirtualAlloc(void* address, SIZE_T size, DWORD type, DWORD protection);
BOOL VirtualFree(void* address, SIZE_T size, DWORD type);
HGLOBAL GlobalAlloc(UINT flags, SIZE_T size);
void* GlobalLock(HGLOBAL handle);
BOOL GlobalUnlock(HGLOBAL handle);
HGLOBAL GlobalFree(HGLOBAL handle);
SIZE_T GlobalSize(HGLOBAL handle);
void* GlobalAllocPtr(UINT flags, SIZE_T size);
HGLOBAL GlobalFreePtr(void* pointer);
int _CrtIsValidPointer(const void* pointer, unsigned int size, int access);
BOOL IsBadReadPtr(const void* pointer, SIZE_T size);
BOOL IsBadWritePtr(void* pointer, SIZE_T size);
void MemoryDebug();

// ---------------------------------------------------------------------------
// Strings, characters and byte order.

int lstrcmp(const char* a, const char* b);
int lstrcmpi(const char* a, const char* b);
std::size_t _mbstrlen(const char* s);
char* _mbscpy(char* out, const char* in);

errno_t wcstombs_s(std::size_t* done, char* out, std::size_t room, const wchar_t* in, std::size_t count);
errno_t mbstowcs_s(std::size_t* done, wchar_t* out, std::size_t room, const char* in, std::size_t count);
// Copy or append; when `in` and its terminator need more than `room`
// characters only `room` characters are written (no terminator) and the
// result is 1, else 0.
errno_t wcscpy_s(wchar_t* out, std::size_t room, const wchar_t* in);
errno_t wcscat_s(wchar_t* out, std::size_t room, const wchar_t* in);
errno_t _tcscpy_s(char* out, std::size_t room, const char* in);
errno_t _tcsncpy_s(char* out, std::size_t room, const char* in, std::size_t count);

// Conversions into the calling thread's buffers (256 characters each).
wchar_t* A2W(const char* text);
char* W2A(const wchar_t* text);
char* W2T(const wchar_t* text);
char* CW2A(const wchar_t* text);
wchar_t* T2OLE(const char* text);
// Character-by-character widening and narrowing, terminated.
wchar_t* T2OLEcpy(wchar_t* out, const char* in);
wchar_t* T2OLEncpy(wchar_t* out, const char* in, int count);
char* OLE2Acpy(char* out, const wchar_t* in, int count);

// Length-prefixed strings (at most 255 characters), converted in place.
unsigned char* C2Pstr(char* s);
char* P2Cstr(unsigned char* s);
unsigned char* PStrCat(unsigned char* dst, const unsigned char* src);

// The two decimal digits (tens, units) of `value` into out[0], out[1].
void Get2Char(short value, char* out);

constexpr WORD MAKEWORD(unsigned low, unsigned high) {
  return static_cast<WORD>(((high & 0xFFu) << 8) | (low & 0xFFu));
}
constexpr DWORD MAKELONG(unsigned low, unsigned high) {
  return ((high & 0xFFFFu) << 16) | (low & 0xFFFFu);
}

// A new block of 2 * count bytes, each word low byte first.
unsigned char* CreateByteStreamFromWord(const unsigned short* words, int count);
void DisposeByteStream(unsigned char* stream);

// Whether the host stores integers most significant byte first.
bool PPC();
WORD SWAPWORD(WORD value);
DWORD SWAPDWORD(DWORD value);
void Swab(void* buffer, int count);

// ---------------------------------------------------------------------------
// Time.

void GetLocalTime(SYSTEMTIME* out);
void GetSystemTime(SYSTEMTIME* out);
DWORD GetCurrentTime();
DWORD GetTickCount();
void Sleep(DWORD milliseconds);
char* _strdate(char* out);
char* _strtime(char* out);

// ---------------------------------------------------------------------------
// Threads and synchronisation.

void InitializeCriticalSection(CRITICAL_SECTION* section);
void DeleteCriticalSection(CRITICAL_SECTION* section);
void EnterCriticalSection(CRITICAL_SECTION* section);
void LeaveCriticalSection(CRITICAL_SECTION* section);
LONG InterlockedExchange(LONG volatile* target, LONG value);
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, const char* name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
HANDLE CreateWaitableTimer(LPSECURITY_ATTRIBUTES security, BOOL manualReset, const char* name);
BOOL SetWaitableTimer(HANDLE timer, const LONGLONG* dueTime, LONG period, void* routine, void* arg, BOOL resume);
BOOL CancelWaitableTimer(HANDLE timer);
DWORD GetCurrentProcessId();
DWORD GetCurrentThreadId();
void SetThreadExecutionState(DWORD flags);
void CancelIo(HANDLE file);

// ---------------------------------------------------------------------------
// System and diagnostics.

DWORD GetLastError();
void SetLastError(DWORD error);
int MessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL MessageBeep(UINT type);
void OutputDebugString(const char* text);
void OutputDebugStr(const unsigned char* text);
inline void ATLTRACE(const char*, ...) {}
void L_FreeBitmap(void* bitmap);
BOOL GetVersionEx(OSVERSIONINFO* info);
void GetSystemInfo(SYSTEM_INFO* info);
bool IsOS_X();
bool IsJaguarOrGreater();

// ---------------------------------------------------------------------------
// An owned wide string of 256 characters (terminator included).

class CComBSTR {
 public:
  static constexpr int kCapacity = 256;

  CComBSTR();
  explicit CComBSTR(const wchar_t* text);
  CComBSTR(const CComBSTR& other);
  CComBSTR& operator=(const CComBSTR& other);
  ~CComBSTR();

  void Assign(const char* text);
  void Append(const char* text);
  void Assign(wchar_t c);
  void Assign(char c);
  void Append(wchar_t c);
  void Append(char c);
  void Assign(const CComBSTR& other);
  void Assign(const void* text, int n);
  void Append(const void* text, int n);

  wchar_t* m_str;
  operator wchar_t*() const { return m_str; }
  int Length() const;
};
