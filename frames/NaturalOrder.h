#pragma once

#include <string>
#include <string_view>
#include <vector>

// Natural order of names: runs of ASCII digits compare as numbers (live_2 before live_10),
// everything else byte by byte. Names that differ only in leading zeros ("a01", "a1") fall
// back to plain byte order, so the order is total and the same on every run.
namespace NaturalOrder {

// True when a comes before b. A strict weak order: usable with std::sort.
bool less(std::string_view a, std::string_view b);

// Sorts names into natural order; equal names keep their relative order.
void sort(std::vector<std::string> &names);

} // namespace NaturalOrder
