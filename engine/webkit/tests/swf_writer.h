// Flash movies for the tests, written byte by byte after the SWF file format document
// (version 19: "Basic data types", "The SWF header", "Shapes"), so no binary from elsewhere
// enters the tests.
#pragma once

#include <cstdint>
#include <string>

namespace korvane::webkit::testing {

// An uncompressed SWF 10 movie of 550 x 400 pixels and one frame: a `background` stage with a
// solid `fill` rectangle from (100, 100) to (300, 250), colours as 0xRRGGBB.
std::string RectangleMovie(uint32_t background, uint32_t fill);

// A movie file's bytes ("" when it cannot be read).
std::string ReadMovie(const char* path);

// Whether this build plays Flash (configured without -DKORVANE_FLASH=OFF). A test of Flash
// skips itself, saying why, where it does not:
//   if (!kFlashBuilt) GTEST_SKIP() << kNoFlash;
inline constexpr bool kFlashBuilt = KORVANE_FLASH_BUILT;
inline constexpr char kNoFlash[] = "Flash is off in this build (configured with -DKORVANE_FLASH=OFF)";

// The ActionScript 3 test movie (KORVANE_AS3_MOVIE), compiled with haxe where the build found
// it. A test that plays it skips itself, saying why, where it was not built:
//   if (!kAs3MovieBuilt) GTEST_SKIP() << kNoAs3Movie;
inline constexpr bool kAs3MovieBuilt = KORVANE_AS3_MOVIE[0] != '\0';
inline constexpr char kNoAs3Movie[] = "no ActionScript 3 test movie in this build (haxe was not found)";

}  // namespace korvane::webkit::testing
