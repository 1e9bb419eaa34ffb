// Tone map: a table of 16-bit output values indexed by an input value.
//
// A map of N entries maps inputs 0 .. N-1 to outputs normally in the same
// range (M = N - 1 below). Curves are drawn from fixed-point straight
// segments (Q15 in interpolate(), Q12 in applyGamma()); four bookkeeping flags
// let the map skip rebuilding a gamma curve it already holds, take short cuts
// for the identity and choose binary search when inverting a monotonic curve.
//
// A map is a plain value owned by one stage or analysis; it takes no locks.
#pragma once

#include <cstdint>

// How gamma(double) builds its curve.
enum GAMMA_FORMULA : std::int32_t {
  GAMMA_VIDEO = 0,       // power curve with offset and a linear toe
  GAMMA_POWER = 1,       // pure power curve, sampled every N / 256 entries
  GAMMA_POWER_FINE = 2,  // pure power curve, sampled every 2 entries
  GAMMA_SRGB = 3,        // sRGB curve, built once by the constructor
  GAMMA_AIO = 4          // all-in-one device curve, built by the constructor
};

class Ttonemap {
 public:
  Ttonemap(int size, GAMMA_FORMULA formula);
  // A map of `size` entries drawn through `count` (x, y) pairs (formula 1).
  Ttonemap(int size, unsigned short* points, short count);
  // Deep copy: same size, same entries and bookkeeping.
  Ttonemap(const Ttonemap& other);
  virtual ~Ttonemap();

  // Copies another map, resampling when the sizes differ.
  Ttonemap& operator=(const Ttonemap& src);
  // Copies the entries index by index; the sizes must agree (else nothing).
  void copy(Ttonemap& other);
  bool operator==(const Ttonemap& other) const;
  bool operator!=(const Ttonemap& other) const;

  // --- curve makers -------------------------------------------------------
  virtual void gamma(double g);
  virtual void gamma(double g, double maxSlope);
  virtual void applyGamma(double g);
  virtual void piecewiseLinear(unsigned short* points, short count);
  // The sRGB curve; a full-size map copies sharedSRGBMap().
  void sRGBgamma();
  void aioToneCurve();
  void identity();
  void zero();
  void line(int a, int b);

  // --- editing ------------------------------------------------------------
  void stretch(int inLo, int inHi, int outLo, int outHi);
  Ttonemap& operator*=(const double& k);
  void signedMult(const double& k);
  // Composition: result(x) = other(this(x)).
  Ttonemap& operator*=(const Ttonemap& other);
  void weightedAverage(const Ttonemap& a, const Ttonemap& b, double w);
  void smooth(short n);
  void scannerPolarity();
  void interpolate(int x0, int y0, int x1, int y1, unsigned char clampToSize);

  // --- lookups and conversions ---------------------------------------------
  unsigned short inverse(unsigned short x);
  void inverse(Ttonemap& other);
  unsigned short binSearchLookup(unsigned short x) const;
  // binSearchLookup of every x in [first, first + count) into out[0 ..
  // count): the same searches, several at a time, so that their reads of
  // the map overlap instead of following one another.
  void binSearchLookups(int first, int count, unsigned short* out) const;
  // inverse(x) of every entry index x into out[0 .. size()).
  void invertInto(unsigned short* out);
  void testMonotonic();

  static unsigned short convRange(unsigned short x, unsigned short lo, unsigned short hi,
                                  unsigned short outLo, unsigned short outHi);
  static int convRange(int x, int lo, int hi, int outLo, int outHi);
  static double convRange(double x, double lo, double hi, double outLo, double outHi);
  static int piecewiseLinear(double t, int a, int b);
  static int straightenDarkCurve(int v, int fallback);

  // Device tone tables: 256 (8-bit input) or 1024 (10-bit input) one-byte
  // entries, written from the highest input down.
  void scannerFormat8(unsigned char* out) const;
  void scannerFormat10(unsigned char* out) const;

  // Entries of a full 16-bit map.
  static constexpr int kFullMapEntries = 65536;
  // True when the kFullMapEntries entries at `entries` are each their own
  // index (whatever the flags of the map holding them say).
  static bool fullMapIsIdentity(const unsigned short* entries);
  // Parts a shared full-size table is computed in (each a whole number of
  // the searches binSearchLookups() runs side by side).
  static constexpr int kSharedTableParts = 16;
  // The full-size sRGB map (entries and bookkeeping as sRGBgamma() leaves
  // a map of kFullMapEntries), computed once per process on first use and
  // never written again; null when its memory cannot be had. Safe to call
  // from several threads at once: callers share the parts still to do and
  // wait for the rest.
  static const Ttonemap* sharedSRGBMap();

  // --- direct access ----------------------------------------------------------
  int size() const { return m_size; }
  unsigned short* map() { return m_map; }
  const unsigned short* map() const { return m_map; }
  unsigned short& operator[](int i) { return m_map[i]; }
  unsigned short operator[](int i) const { return m_map[i]; }

  GAMMA_FORMULA formula() const { return m_formula; }
  void setFormula(GAMMA_FORMULA f) { m_formula = f; }
  double getGamma() const { return m_gamma; }
  bool isGammaValid() const { return m_gammaValid != 0; }
  bool isIdentity() const { return m_identity != 0; }
  void setIdentity(bool on) { m_identity = on ? 1 : 0; }
  bool isMonotonic() const { return m_monotonic != 0; }
  bool isMonotonicTestPending() const { return m_testPending != 0; }
  // Callers that write entries directly call this afterwards: the map is no
  // longer known to be a gamma curve or the identity, and its monotonic test
  // must be run again.
  void entriesChanged();

 protected:
  void curveFromFunction(int which);  // shared body of sRGBgamma()/aioToneCurve()
  void curveFromFunction(int which, int first, int end);  // entries first .. end - 1 only
  void markSRGB();  // the bookkeeping of a map holding the sRGB curve

  std::int32_t m_size = 0;
  unsigned short* m_map = nullptr;
  GAMMA_FORMULA m_formula = GAMMA_POWER;
  unsigned char m_gammaValid = 0;
  unsigned char m_identity = 0;
  double m_gamma = 1.0;
  unsigned char m_monotonic = 0;
  unsigned char m_testPending = 0;
};
