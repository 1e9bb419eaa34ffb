// What the preview's analysis found, as the scanner front end tells it: the
// name of an image type, one line a found image, and the JSON list written
// with --regions.
#pragma once

#include <string>
#include <vector>

#include "tools/scan/ScanJob.h"

#include "tools/scan/OutputFiles.h"

namespace vxscan {

// "colour", "grey", "black and white", "indexed colour", else "type N".
std::string ImageTypeName(long type);

// The kind of zone the page analysis saw: "page" (the whole bed or page), "text", "photo",
// "drawing", "table", "document", else "zone N".
std::string ZoneTypeName(long zone);

// What a region found with `media` on the bed is: "photo", "document",
// "slide" or "frame" (of a film strip). A print scan's region is a document
// where the finder took the page for one (its zone is a document's box).
std::string RegionKind(Media media, long zone);

// "N KINDs" for the regions found ("1 document", "3 photos"), "N regions"
// when they are of more than one kind.
std::string FoundCount(const std::vector<FoundImage>& found);

// "KIND N: L, T in, W x H in, skew S degrees, TYPE", with ", orientation O
// degrees" after the skew where the analysis decided the page's
// orientation, then ", ZONE zone" when the analysis named its kind, and,
// when it was scanned, " -> FILE (W x H pixels)".
std::string FoundImageLine(int number, const FoundImage& image);

// A JSON array, one object a found image, its corners in the preview's
// pixels from the top left, clockwise from the top-left one:
// {"type": NAME, "zone": KIND, "skew": degrees, "orientation": degrees,
// "corners": [[x, y] × 4]}, "zone" only where the analysis named the kind,
// "orientation" only where it decided the page's (0 or 90).
std::string RegionsJson(const std::vector<FoundImage>& found);

// Writes RegionsJson into `staged`, a file made in the staging folder beside
// `path`, for the job to put in place with its other files; false with
// `error`.
bool StageRegionsFile(const std::string& path, const std::vector<FoundImage>& found, StagedFile* staged,
                      std::string* error);

}  // namespace vxscan
