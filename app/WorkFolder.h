#pragma once

#include <filesystem>
#include <optional>
#include <string>

// The folder the viewer works in, where its live and frozen files go. Started from a terminal
// it works in the current directory. Started from the desktop menu the current directory is
// usually the home folder (or "/"), so it works in "Kelvra 23" inside the user's pictures
// folder instead.
class WorkFolder
{
public:
    static constexpr const char *kFolderName = "Kelvra 23";

    // The desktop's work folder. picturesAnswer is what `xdg-user-dir PICTURES` printed
    // (nothing when the tool is missing); home is $HOME. A missing, relative or home-folder
    // answer (the tool answers $HOME when no pictures folder is set) means <home>/Pictures.
    static std::filesystem::path forDesktop(const std::string &picturesAnswer,
                                            const std::filesystem::path &home);

    // What `xdg-user-dir PICTURES` prints, without the line end; nothing when it cannot run.
    static std::string askPicturesFolder();

    // Creates folder if missing and makes it the working directory. Returns the reason
    // ("<folder>: Permission denied") when that fails; the working directory then stays.
    static std::optional<std::string> enter(const std::filesystem::path &folder);
};
