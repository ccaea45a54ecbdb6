#pragma once

#include <cstdint>
#include <string>

// Pictures of the view that Ctrl+S saves: PNG files named view_<n>.png in the working
// folder, n counting from 0 in every run (ViewState::viewPictureCount).
namespace ViewPicture {

// "view_<n>.png", n in decimal without leading zeros; n >= 0.
std::string fileName(std::int32_t n);

// The notice after a save: "View saved as <fileName>".
std::string savedNotice(const std::string &fileName);

} // namespace ViewPicture
