// Helpers for saving and sending images: creating and deleting the output
// file, the pixel-order swap of BMP rows, the Pascal-string and file-name
// utilities, and handing an image to the photo-export bundle.
//
// Launching and activating other applications, sending them documents,
// finding applications and the mail helper, aliases and Internet Config
// preferences have no counterpart on this system: those helpers answer
// kUnsupported.
#pragma once

#include <cstdint>

class UtilsCIP {
 public:
  // The answer of the helpers this system does not provide.
  static constexpr int kUnsupported = -4;
  // Error codes of the file helpers.
  static constexpr int kFileNotFound = -43;
  static constexpr int kDuplicateName = -48;
  static constexpr int kBadPath = -4960;

  // Creates a new file (0666 less the umask; an existing one is an error,
  // kDuplicateName). kBadPath when the path has no file name or its folder
  // is missing; other failures -errno.
  static int CreateFileAtPath(const char* path);
  // Creates a folder (0777 less the umask); kDuplicateName when it exists.
  static int CreateFolderAtPath(const char* path);
  // kFileNotFound for a null path or a missing file.
  static int DeleteFileAtPath(const char* path);

  // Hands the file to the photo-export bundle "zq2ipho.bundle", found in the
  // bundle roots and loaded only after the bundle checks, through its entry
  // "submit2"(0, path, flags): its 16-bit result; -1 when there is no such
  // bundle; 0 when it does not load or lacks the entry.
  static int SendToIPhoto(const char* path, long flags);

  // Helpers without a counterpart here.
  static int LaunchWithFSSpec(unsigned long, const void*, const void*) { return kUnsupported; }
  static int LaunchAnotherApplication(const void*, void*, unsigned long) { return kUnsupported; }
  static int LaunchWithDocument(const void*, unsigned long, unsigned long, const void*, long, unsigned long) {
    return kUnsupported;
  }
  static int CreateODEvent(const void*, unsigned long, unsigned long, const void*, long) { return kUnsupported; }
  static int FindRunningApp(unsigned long) { return kUnsupported; }
  static bool FindAppFspec(unsigned long, void*) { return false; }
  static bool GetICPref(const unsigned char*, void*) { return false; }
  // The mail helper's signature when it cannot be read: 'emal'.
  static unsigned long GetSignatureForUsersDefaultEmail() { return 0x656D616Cul; }

  // 24 bits: bytes 0 and 2 of every 3-byte pixel (bytes / 3 pixels) are
  // exchanged; 48 bits: the 16-bit samples 0 and 2 of every 6-byte pixel.
  // Other depths leave the buffer. Turns RGB lines into BMP's BGR order.
  static void SwapRGB(unsigned char* buf, long bytes, long bitsPerPixel);

  // Pascal strings: a length byte followed by that many characters.
  static void PStrCpy(unsigned char* dst, unsigned char const* src);
  // `size` is dst's buffer size with its length byte; as many characters
  // of src as fit are appended.
  static unsigned char* PStrCat(unsigned char* dst, unsigned char const* src, short size);
  // Shortens the name to the characters before its last '.'.
  static void StripNameAfterDot(unsigned char* name);
  // Ends the C string at its last '.' when that dot is neither the first
  // character nor followed by fewer than two characters.
  static char* RemoveExtensionCString(char* s);
  // Drops a trailing ".app" (the last dot followed by a, p, p).
  static void RemoveDotApp(unsigned char* name);
};
