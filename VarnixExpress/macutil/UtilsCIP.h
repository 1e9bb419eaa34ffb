// Helpers for saving and sending images: creating and deleting the output
// file, the pixel-order swap of BMP rows, the Pascal-string and file-name
// utilities, numbering file names, four-character codes, system-version
// tests, numbers with the local decimal separator, and handing an image to
// the photo-export bundle.
//
// Files are named by paths (UTF-8, the system encoding here): a URL and a
// file spec are both a path string. An `FSRef` is a path too, kept in its
// own small type because some helpers answer differently for a reference
// than for a URL.
//
// Launching and activating other applications, sending them documents or
// events, finding applications and the mail helper, aliases and Internet
// Config preferences have no counterpart on this system: those helpers
// answer kUnsupported (or false, or the unknown signature '????').
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

class UtilsCIP {
 public:
  // The answer of the helpers this system does not provide.
  static constexpr int kUnsupported = -4;
  // Error codes of the file helpers.
  static constexpr int kBadName = -37;
  static constexpr int kFileNotFound = -43;
  static constexpr int kDuplicateName = -48;
  static constexpr int kBadPath = -4960;
  // The signature of a file whose creator cannot be read: '????'.
  static constexpr std::uint32_t kUnknownSignature = 0x3F3F3F3Fu;

  // A reference to an existing file or folder: its path.
  struct FSRef {
    std::string path;
  };

  // ---- Saving files ---------------------------------------------------------

  // Creates a new file (0666 less the umask; an existing one is an error,
  // kDuplicateName). kBadPath when the path has no file name or its folder
  // is missing; other failures -errno.
  static int CreateFileAtPath(const char* path);
  // The same for a URL, filling `out` (when given) with the new file. The
  // creator and type are not kept: files here have no such codes.
  static int CreateFileUsingCFURL(FSRef* out, const std::string& url, std::uint32_t creator, std::uint32_t type);
  // Creates a folder (0777 less the umask); kDuplicateName when it exists.
  static int CreateFolderAtPath(const char* path);
  // Creates the folder `name` inside `folder` (0777 less the umask).
  // kDuplicateName when it exists, `out` then naming the existing folder;
  // kBadPath when `folder` is not an existing folder; kBadName when `name`
  // is not one path component (empty, ".", ".." or holding a '/'); other
  // failures -errno.
  static int CreateFolderUsingCFURL(FSRef* out, const std::string& folder, const std::string& name);
  // kFileNotFound for a null path or a missing file.
  static int DeleteFileAtPath(const char* path);
  static int DeleteFileFromCFURLRef(const std::string& url) { return DeleteFileAtPath(url.c_str()); }

  // 24 bits: bytes 0 and 2 of every 3-byte pixel (bytes / 3 pixels) are
  // exchanged; 48 bits: the 16-bit samples 0 and 2 of every 6-byte pixel.
  // Other depths leave the buffer. Turns RGB lines into BMP's BGR order.
  static void SwapRGB(unsigned char* buf, long bytes, long bitsPerPixel);

  // The path of "RawFile.raw" in the temporary root.
  static void GetRawFileURL(std::string* out);

  // ---- Files and folders ----------------------------------------------------

  // Whether the file exists.
  static bool ValidFile(const std::string& spec);
  // `out` takes the reference's path; true when the file exists.
  static bool GetFSSpecFromFSRef(const FSRef& ref, std::string& out);
  // True when the owner-write bit of the folder's mode is clear; a folder
  // whose mode cannot be read counts as read-only.
  static bool IsFolderReadOnly(const FSRef& folder);
  // As above, but false when the folder cannot be found.
  static bool IsFolderReadOnly(const std::string& url);
  // There is no Finder to show or refresh the folder of a file: opening it
  // answers 0 when the folder exists, kBadPath when the path has no folder
  // and kFileNotFound when the folder is missing; refreshing does nothing.
  static int LaunchFolderFromFileURLRef(const std::string& fileUrl);
  static void UpdateFolderFromFileURLRef(const std::string& fileUrl);
  // The path of the running program; 0, or kFileNotFound (`out` empty) when
  // it cannot be read.
  static int GetActiveDir(std::string* out);

  // The file's own name (the last path component). False, `out` untouched,
  // when the file does not exist.
  static bool GetDisplayNameCF(const std::string& file, std::string* out);
  // The same as a Pascal string (at most 255 bytes) with a trailing ".app"
  // removed as by RemoveDotApp.
  static bool GetDisplayName(const std::string& file, unsigned char* out);

  // ---- File-name suffixes and numbering --------------------------------------
  //
  // Every search looks for the last '.' of the name only.

  // `out` is made empty, then takes the last '.' and all after it. False
  // when the name holds no '.' or is longer than 254 bytes.
  static bool GetSuffixFromCFString(const std::string& name, std::string& out);
  // The same on a Pascal string into the C string `out` (256 bytes); `out`
  // is written only when a '.' is found.
  static bool GetSuffix(const unsigned char* name, char* out);
  // Shortens the name to the characters before its last '.'.
  static void StripNameAfterDot(unsigned char* name);
  // Ends the C string at its last '.' when that dot is neither the first
  // character nor followed by fewer than two characters.
  static char* RemoveExtensionCString(char* s);
  // The same rule on a name; nothing when it is longer than 254 bytes.
  static std::optional<std::string> RemoveExtension(const std::string& name);
  // Drops a trailing ".app" (the last dot followed by a, p, p).
  static void RemoveDotApp(unsigned char* name);

  // The sibling of `url` numbered n: stem + two-digit n + suffix, the stem
  // being RemoveExtension of the file name (scan.bmp, 3 → scan03.bmp). n = 0
  // gives `url`; nothing for n < 0 or a path without a usable file name.
  static std::optional<std::string> GetCFURLRefFromBase(const std::string& url, std::int32_t n);
  // The same numbering of a file spec; n below 1 copies the base. `out` is
  // empty when the base cannot be numbered.
  static void GetFSSpecFromBase(std::string& out, const std::string& base, std::int32_t n);

  // ---- Pascal strings and byte order ----------------------------------------
  //
  // A Pascal string is a length byte followed by that many characters.

  static void PStrCpy(unsigned char* dst, unsigned char const* src);
  // `size` is dst's buffer size with its length byte; as many characters
  // of src as fit are appended.
  static unsigned char* PStrCat(unsigned char* dst, unsigned char const* src, short size);
  // Drops the first n characters; n outside 0 … length leaves the string.
  static void PStrShiftLeft(unsigned char* s, std::int32_t n);
  // In place, C string to Pascal string; at most 255 characters are kept.
  static unsigned char* C2Pstr(char* s);
  // In place, Pascal string to C string (the buffer needs length + 1 bytes).
  static char* P2Cstr(unsigned char* s);
  static std::uint16_t Swap16bits(std::uint16_t v) { return static_cast<std::uint16_t>((v >> 8) | (v << 8)); }
  static std::uint32_t Swap32bits(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
  }

  // ---- Four-character codes --------------------------------------------------

  // The code of a string of exactly four bytes, the first the most
  // significant ("TEXT" → 0x54455854); 0 for any other string.
  static std::uint32_t FourCharCodeToOSType(const std::string& s);
  // The four bytes of the code, most significant first; empty for 0.
  static std::string OsTypeToFourCharCode(std::uint32_t code);

  // ---- System version and numbers --------------------------------------------

  // System version (Gestalt) above 0x999, 0x101F, 0x102F and 0x103F.
  static bool IsOSX();
  static bool JaguarOrGreater();
  static bool PantherOrGreater();
  static bool TigerOrGreater();
  // True unless the system version lies in 0x1030 … 0x103F.
  static bool NotPanther();
  // The engine runs as native code here.
  static bool IsRunningNatively() { return true; }

  // x truncated toward zero after `places` decimals (negative places count
  // as 0); x itself when the scaled value is not finite.
  static double FormatDouble(double x, std::int32_t places);
  // x as "%10.0f", "%10.1f" or (2 and more places) "%10.2f", leading spaces
  // removed, the decimal point made local by ReplaceDecimal. `outSize` is
  // the size of `out`; false (and `out` empty) when the text does not fit.
  static bool FixDecimalToCString(char* out, double x, std::int32_t places, std::size_t outSize);
  // Replaces the first '.' by the decimal separator of the C library's
  // numeric locale ('.' when it has none).
  static void ReplaceDecimal(char* s);

  // ---- The photo-export bundle ----------------------------------------------

  // Hands the file to the photo-export bundle "zq2ipho.bundle", found in the
  // bundle roots and loaded only after the bundle checks, through its entry
  // "submit2"(0, path, flags): its 16-bit result; -1 when there is no such
  // bundle; 0 when it does not load or lacks the entry.
  static int SendToIPhoto(const char* path, long flags);

  // ---- Helpers without a counterpart here -----------------------------------

  static int LaunchWithFSSpec(std::uint32_t, const void*, const void*) { return kUnsupported; }
  static int LaunchAnotherApplication(const void*, void*, std::uint32_t) { return kUnsupported; }
  static int LaunchWithDocument(const void*, std::uint32_t, std::uint32_t, const void*, std::int32_t, std::uint32_t) {
    return kUnsupported;
  }
  static int CreateODEvent(const void*, std::uint32_t, std::uint32_t, const void*, std::int32_t) {
    return kUnsupported;
  }
  static int LaunchAppByRef(const FSRef&) { return kUnsupported; }
  static int FindRunningProcess(void*, std::uint32_t, unsigned char*) { return kUnsupported; }
  static int FindRunningApp(std::uint32_t) { return kUnsupported; }
  static void SetFrontProcessByCreator(std::uint32_t) {}
  static void SetDirectory(const std::string&, std::uint32_t) {}
  static std::uint32_t GetSignature(const std::string&) { return kUnknownSignature; }
  static bool FindOSXFSRef(std::uint32_t, FSRef&) { return false; }
  static bool FindOSXFSSpec(std::uint32_t, std::string*) { return false; }
  // Clears `out`, then searches as FindOSXFSSpec.
  static bool FindAppFspec(std::uint32_t creator, std::string* out) {
    if (out) out->clear();
    return FindOSXFSSpec(creator, out);
  }
  static bool GetICPref(const unsigned char*, void*) { return false; }
  // The mail helper's signature when it cannot be read: 'emal'.
  static std::uint32_t GetSignatureForUsersDefaultEmail() { return 0x656D616Cu; }
};
