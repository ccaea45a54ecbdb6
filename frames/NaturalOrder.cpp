#include "frames/NaturalOrder.h"

#include <algorithm>

namespace NaturalOrder {

namespace {

bool isDigit(char ch)
{
    return ch >= '0' && ch <= '9';
}

// Compares by digit runs as numbers and other bytes as unsigned values: <0, 0 or >0.
// Leading zeros are ignored here; "a01" and "a1" compare equal.
int compareNatural(std::string_view a, std::string_view b)
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            std::size_t endA = i, endB = j;
            while (endA < a.size() && isDigit(a[endA]))
                ++endA;
            while (endB < b.size() && isDigit(b[endB]))
                ++endB;
            // Without leading zeros, a longer run is a larger number; equal lengths compare
            // digit by digit. No conversion, so any number of digits works.
            while (i + 1 < endA && a[i] == '0')
                ++i;
            while (j + 1 < endB && b[j] == '0')
                ++j;
            const std::string_view numA = a.substr(i, endA - i);
            const std::string_view numB = b.substr(j, endB - j);
            if (numA.size() != numB.size())
                return numA.size() < numB.size() ? -1 : 1;
            if (const int cmp = numA.compare(numB); cmp != 0)
                return cmp;
            i = endA;
            j = endB;
            continue;
        }
        const auto ca = static_cast<unsigned char>(a[i]);
        const auto cb = static_cast<unsigned char>(b[j]);
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    return aLeft == bLeft ? 0 : (aLeft ? 1 : -1);
}

} // namespace

bool less(std::string_view a, std::string_view b)
{
    const int natural = compareNatural(a, b);
    return natural != 0 ? natural < 0 : a < b;
}

void sort(std::vector<std::string> &names)
{
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string &a, const std::string &b) { return less(a, b); });
}

} // namespace NaturalOrder
