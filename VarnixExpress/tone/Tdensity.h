// Shared conversion tables between linear 16-bit values (radiance,
// transmittance) and optical density on a 16-bit scale, where code 65535
// stands for density 4.9 (density = -log10(value / 65535)).
//
// The two tables are built once and shared by every Tdensity; a reference
// count of live objects frees them when the last one goes. Construction,
// destruction and building are serialised by one lock, so users on several
// pipe threads may create objects and build the tables at the same time.
// Users read the tables directly by index after buildTables() has returned
// true, while they hold a live Tdensity.
#pragma once

#include <cstdint>

class Tdensity {
 public:
  Tdensity();
  Tdensity(const Tdensity&);
  Tdensity& operator=(const Tdensity&) { return *this; }
  ~Tdensity();

  // Builds the density table, then the radiance table; true when both exist.
  static bool buildTables();
  // Each returns true at once when its table exists, false when it cannot be
  // allocated, else builds it and returns true.
  static bool buildDensityTable();
  static bool buildRadianceTable();

  static std::int32_t m_refCount;
  static unsigned short* m_toDensity;   // linear value -> density code
  static unsigned short* m_toRadiance;  // density code -> linear value
};
