/*
 * Chooses and enters the viewer's work folder. askPicturesFolder runs xdg-user-dir and returns its
 * output without line ends. forDesktop turns that answer and home into a folder named kFolderName.
 * enter creates that folder and changes into it.
 */
#include "app/WorkFolder.h"

#include <cstdio>
#include <system_error>

#include <sys/wait.h>

namespace fs = std::filesystem;

fs::path WorkFolder::forDesktop(const std::string &picturesAnswer, const fs::path &home)
{
    fs::path pictures(picturesAnswer);
    // The comparison with home / "" catches a trailing slash: "/home/a/" normalises to itself, not
    // to "/home/a".
    if (picturesAnswer.empty() || !pictures.is_absolute()
        || pictures.lexically_normal() == home.lexically_normal()
        || pictures.lexically_normal() == (home / "").lexically_normal())
        pictures = home / "Pictures";
    return pictures / kFolderName;
}

std::string WorkFolder::askPicturesFolder()
{
    FILE *tool = ::popen("xdg-user-dir PICTURES 2>/dev/null", "r");
    if (!tool)
        return {};
    std::string answer;
    char chunk[512];
    while (const std::size_t n = std::fread(chunk, 1, sizeof chunk, tool))
        answer.append(chunk, n);
    const int status = ::pclose(tool);
    // Output from a run that failed or ended by a signal is discarded, so forDesktop falls back to
    // home/Pictures.
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r'))
        answer.pop_back();
    return answer;
}

std::optional<std::string> WorkFolder::enter(const fs::path &folder)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The working directory changes only after creation succeeds, and either error becomes the
    // message.
    if (!ec)
        fs::current_path(folder, ec);
    if (ec)
        return folder.string() + ": " + ec.message();
    return std::nullopt;
}
