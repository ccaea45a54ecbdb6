#include "camera/PortTarget.h"

#include "camera/PortPaths.h"

#include <algorithm>
#include <system_error>

namespace fs = std::filesystem;

PortTarget PortTarget::forPick(std::string_view picked, const std::vector<PortEntry> &entries)
{
    PortTarget target;
    target.picked = std::string(picked);
    if (comPortNumber(picked)) {
        target.kind = Kind::ComName;
        target.key = target.picked;
        return target;
    }
    const auto entry = std::find_if(entries.begin(), entries.end(),
                                    [&](const PortEntry &e) { return e.name == picked; });
    if (entry != entries.end() && !entry->byIdName.empty()) {
        target.kind = Kind::ById;
        target.key = entry->byIdName;
        return target;
    }
    target.kind = Kind::DevicePath;
    target.key = entry != entries.end() ? entry->devicePath : resolvePortDevice(picked, fs::path());
    return target;
}

std::optional<std::string> PortTarget::locate(const fs::path &portFolder,
                                              const fs::path &byIdFolder) const
{
    std::string path;
    switch (kind) {
    case Kind::ComName:
        path = resolvePortDevice(key, portFolder);
        break;
    case Kind::ById: {
        std::error_code ec;
        const fs::path link = byIdFolder / key;
        const fs::path target = fs::read_symlink(link, ec);
        if (ec)
            return std::nullopt;
        path = (target.is_absolute() ? target : byIdFolder / target).lexically_normal().string();
        break;
    }
    case Kind::DevicePath:
        path = key;
        break;
    }
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec) || ec)
        return std::nullopt;
    return path;
}
