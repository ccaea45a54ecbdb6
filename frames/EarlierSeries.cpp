#include "frames/EarlierSeries.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <stdio.h> // renameat2
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kMaxNameTries = 100; // earlier-<time>, earlier-<time>-2, ... -100

std::string errnoText(int error)
{
    return std::generic_category().message(error);
}

EarlierSeries::Result failure(int error, std::string what)
{
    EarlierSeries::Result result;
    result.error = error;
    result.reason = std::move(what) + ": " + errnoText(error);
    return result;
}

} // namespace

EarlierSeries::EarlierSeries(std::string folder)
    : m_folder(std::move(folder))
{
}

std::string EarlierSeries::folderName(std::time_t now)
{
    std::tm local {};
    ::localtime_r(&now, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "earlier-%Y-%m-%d_%H-%M-%S", &local);
    return text;
}

bool EarlierSeries::isSeriesName(const std::string &stem, const std::string &extension,
                                 const std::string &name)
{
    if (name.size() <= stem.size() + extension.size() || name.rfind(stem, 0) != 0
        || !name.ends_with(extension))
        return false;
    const auto first = name.begin() + std::ptrdiff_t(stem.size());
    const auto last = name.end() - std::ptrdiff_t(extension.size());
    return std::all_of(first, last, [](char ch) { return ch >= '0' && ch <= '9'; });
}

EarlierSeries::Result EarlierSeries::makeFolder(const std::string &kind, std::time_t now)
{
    Result made;
    if (!m_movedTo.empty()) {
        struct stat info
        {
        };
        if (::lstat((m_folder + "/" + m_movedTo).c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
            made.movedTo = m_movedTo;
            return made;
        }
    }
    // A new folder of our own: one that exists (a second run in the same second) is never used.
    const std::string base = folderName(now);
    for (int attempt = 1; attempt <= kMaxNameTries; ++attempt) {
        const std::string name = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (::mkdir((m_folder + "/" + name).c_str(), 0777) == 0) {
            m_movedTo = name;
            made.movedTo = name;
            return made;
        }
        if (errno != EEXIST || attempt == kMaxNameTries)
            return failure(errno,
                           "can't make the folder " + name + " for the earlier " + kind + " files");
    }
    return made; // not reached
}

EarlierSeries::Result EarlierSeries::prepare(const std::string &stem, const std::string &extension,
                                             std::time_t now)
{
    if (settled(stem))
        return {};
    const std::string kind = stem + "n" + extension;

    // What holds a name of the kind, whatever it is: the run will write those names.
    std::vector<std::string> earlier;
    std::error_code ec;
    fs::directory_iterator it(m_folder, ec);
    if (ec == std::errc::no_such_file_or_directory) {
        m_settled.insert(stem);
        return {};
    }
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (isSeriesName(stem, extension, name))
            earlier.push_back(name);
    }
    if (ec)
        return failure(ec.value(), "can't list the earlier " + kind + " files in " + m_folder);
    if (earlier.empty()) {
        m_settled.insert(stem);
        return {};
    }

    Result result = makeFolder(kind, now);
    if (!result.ok())
        return result;
    const std::string target = result.movedTo;

    // rename(2) within one file system: each file moves whole or not at all, and
    // RENAME_NOREPLACE never lets it replace a file already in the target folder.
    std::sort(earlier.begin(), earlier.end());
    const auto move = [this](const std::string &from, const std::string &to) {
        return ::renameat2(AT_FDCWD, (m_folder + "/" + from).c_str(), AT_FDCWD,
                           (m_folder + "/" + to).c_str(), RENAME_NOREPLACE)
            == 0;
    };
    for (std::size_t i = 0; i < earlier.size(); ++i) {
        if (!move(earlier[i], target + "/" + earlier[i])) {
            Result failed = failure(errno, "can't move " + earlier[i] + " into " + target);
            // Put back what was moved, so the earlier series stays whole in one place.
            for (std::size_t j = 0; j < i; ++j)
                move(target + "/" + earlier[j], earlier[j]);
            ::rmdir((m_folder + "/" + target).c_str()); // only if empty: another kind's files stay
            return failed;
        }
    }
    m_settled.insert(stem);
    return result;
}
