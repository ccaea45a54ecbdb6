/*
 * Builds a saved picture's file name from its count, and the notice that reports it.
 */
#include "view/ViewPicture.h"

namespace ViewPicture {

std::string fileName(std::int32_t n)
{
    return "view_" + std::to_string(n) + ".png";
}

std::string savedNotice(const std::string &fileName)
{
    return "View saved as " + fileName;
}

} // namespace ViewPicture
